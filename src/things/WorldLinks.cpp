/*
 * Defines the door pointer and shorthands that turn a null door into null pointers or a default
 * clock.
 */
#include "things/WorldLinks.h"

IWorldLinks* g_pWorldLinks = nullptr;

bool IWorldLinks::SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave)
{
    (void)pObject;
    (void)file;
    (void)bSave;
    return false;
}

CUpdateManager* GetWorldUpdateManager()
{
    return g_pWorldLinks != nullptr ? g_pWorldLinks->GetUpdateManager() : nullptr;
}

CThingGrid* GetWorldMainGrid()
{
    return g_pWorldLinks != nullptr ? g_pWorldLinks->GetMainGrid() : nullptr;
}

SWorldClock ReadWorldClock()
{
    // Without a door the defaults stand: times of 0, game speed 1.
    SWorldClock clock;
    if (g_pWorldLinks != nullptr)
        g_pWorldLinks->ReadClock(clock);
    return clock;
}
