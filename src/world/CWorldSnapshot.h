#pragma once

#include "core/CDynArray.h"
#include "core/CStr.h"
#include "core/CVector3.h"
#include "things/WorldPools.h"

#include <cstdint>

class CAIRivalManager;
class CLandscapeData;
struct SLightSnapshot;
class CSoundEmitterRegistry;
class CThing;
class CThingGrid;
class CUpdateManager;
class CWorldHost;

// The loaded world set aside while the game state is left, so that a game in progress survives a
// visit to the menu without being saved or reloaded. Storing and restoring move pointers and the
// world's pool blocks only. A snapshot deleted while it still holds a world deletes that world's
// containers, which lets its things go, and frees its pool blocks.
class CWorldSnapshot
{
public:
    CWorldSnapshot();
    virtual ~CWorldSnapshot();
    CWorldSnapshot(const CWorldSnapshot&) = delete;
    CWorldSnapshot& operator=(const CWorldSnapshot&) = delete;

    bool IsFull() const { return m_bLoaded != 0; }

    int32_t m_bLoaded; // the snapshot holds a world
    CStr m_strSceneryFile;
    CVector3 m_vWind;
    CDynArray<CThing*> m_aQueuedEntities; // counted
    CThingGrid* m_pThingGrid;
    // The grids of entities go with the main grid: their trees live in the moved pools, so a
    // snapshot deleted while full must delete them while its pools are swapped in.
    CThingGrid* m_pMobileGrid;
    CDynArray<CThingGrid*> m_aPlayerGrids; // in the world's insertion order; each knows its key
    CUpdateManager* m_pUpdateManager;
    CSoundEmitterRegistry* m_pSoundEmitters;
    CAIRivalManager* m_pAIRivalManager;
    CWorldPoolSnapshot m_Pools;
    CWorldHost* m_pHost;          // the world's host, which deletes the sounds and the computer players
    CLandscapeData* m_pLandscape; // owned: the parked terrain
    SLightSnapshot* m_pLights;    // owned: the parked light tree (its nodes live in m_Pools)
};
