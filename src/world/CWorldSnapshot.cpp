#include "world/CWorldSnapshot.h"

#include "landscape/CLandscapeData.h"
#include "lights/CLightManager.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "things/CUpdateManager.h"
#include "world/CWorldHost.h"

CWorldSnapshot::CWorldSnapshot()
    : m_bLoaded(0), m_aQueuedEntities(10), m_pThingGrid(nullptr), m_pMobileGrid(nullptr), m_aPlayerGrids(16),
      m_pUpdateManager(nullptr), m_pSoundEmitters(nullptr), m_pAIRivalManager(nullptr), m_pHost(nullptr),
      m_pLandscape(new CLandscapeData), m_pLights(new SLightSnapshot)
{
}

CWorldSnapshot::~CWorldSnapshot()
{
    delete m_pLandscape;
    if (!m_bLoaded)
    {
        delete m_pLights;
        return;
    }
    // The stored containers give their records back to the pools they came from: those pools
    // are swapped in for the time it takes, with whatever the current world holds set aside.
    CWorldPoolSnapshot current;
    const bool bSetAside = current.Store();
    m_Pools.Restore();
    // Effects deleted with the parked things below must not reach into the current world's lights.
    m_pLights->DetachLights();
    for (CThing* pEntity : m_aQueuedEntities)
        pEntity->Release();
    m_aQueuedEntities.RemoveAll();
    delete m_pUpdateManager;
    for (CThingGrid* pGrid : m_aPlayerGrids)
        delete pGrid;
    m_aPlayerGrids.RemoveAll();
    delete m_pMobileGrid;
    delete m_pThingGrid;
    delete m_pLights; // its tree's nodes go back to the stored pools
    if (m_pHost != nullptr && m_pSoundEmitters != nullptr)
        m_pHost->DeleteSoundEmitters(m_pSoundEmitters);
    if (m_pHost != nullptr && m_pAIRivalManager != nullptr)
        m_pHost->DeleteAIRivalManager(m_pAIRivalManager, true);
    {
        CWorldPoolSnapshot stored; // frees the stored world's blocks as it goes
        stored.Store();
    }
    if (bSetAside)
        current.Restore();
}
