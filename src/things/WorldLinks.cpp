#include "things/WorldLinks.h"

SWorldLinks g_WorldLinks;

CUpdateManager* GetWorldUpdateManager()
{
    return g_WorldLinks.pfnGetUpdateManager != nullptr ? g_WorldLinks.pfnGetUpdateManager() : nullptr;
}

CThingGrid* GetWorldMainGrid()
{
    return g_WorldLinks.pfnGetMainGrid != nullptr ? g_WorldLinks.pfnGetMainGrid() : nullptr;
}

SWorldClock ReadWorldClock()
{
    SWorldClock clock;
    if (g_WorldLinks.pfnReadClock != nullptr)
        g_WorldLinks.pfnReadClock(clock);
    return clock;
}
