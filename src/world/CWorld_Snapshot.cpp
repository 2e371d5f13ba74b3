#include "landscape/CLandscape.h"
#include "lights/CLightManager.h"
#include "things/CThingGrid.h"
#include "world/CWorld.h"
#include "world/CWorldSnapshot.h"

void CWorld::StoreSnapshot(CWorldSnapshot* pSnapshot)
{
    if (!m_bLoaded || pSnapshot == nullptr || pSnapshot->IsFull())
        return;
    // The lights give up what lives outside the pools before the pools move (their test lights
    // go back to the pools they came from); when the pools cannot move, the world stays loaded
    // and the snapshot empty.
    if (m_pLightManager != nullptr)
        m_pLightManager->StoreSnapshot(*pSnapshot->m_pLights);
    if (!pSnapshot->m_Pools.Store())
    {
        if (m_pLightManager != nullptr)
            m_pLightManager->RestoreSnapshot(*pSnapshot->m_pLights);
        return;
    }
    pSnapshot->m_strSceneryFile = m_strSceneryFile;
    pSnapshot->m_vWind = m_vWind;
    pSnapshot->m_aQueuedEntities.Append(m_aAIMapQueue);
    m_aAIMapQueue.RemoveAll();
    pSnapshot->m_pThingGrid = m_pThingGrid;
    // The grids of entities too: left in the world, they would point into pool blocks that a
    // snapshot deleted while full frees.
    pSnapshot->m_pMobileGrid = m_pMobileGrid;
    m_pMobileGrid = nullptr;
    int32_t nKey = 0;
    for (CThingGrid** ppGrid = m_PlayerGrids.First(&nKey); ppGrid != nullptr;
         ppGrid = m_PlayerGrids.Next(&nKey))
        pSnapshot->m_aPlayerGrids.Add(*ppGrid);
    m_PlayerGrids.Clear();
    pSnapshot->m_pUpdateManager = m_pUpdateManager;
    pSnapshot->m_pSoundEmitters = m_pSoundEmitters;
    pSnapshot->m_pAIRivalManager = m_pAIRivalManager;
    pSnapshot->m_pHost = m_pHost;
    m_pThingGrid = nullptr;
    m_pUpdateManager = nullptr;
    m_pSoundEmitters = nullptr;
    m_pAIRivalManager = nullptr;
    m_pLandscape->SetGroundPass(nullptr, nullptr);
    m_pLandscape->StoreToSnapshot(pSnapshot->m_pLandscape);
    pSnapshot->m_bLoaded = 1;
    m_bLoaded = 0;
}

void CWorld::RestoreSnapshot(CWorldSnapshot* pSnapshot)
{
    // Only into an unloaded world: the pools it takes back must be empty.
    if (m_bLoaded || pSnapshot == nullptr || !pSnapshot->IsFull())
        return;
    pSnapshot->m_Pools.Restore();
    m_strSceneryFile = pSnapshot->m_strSceneryFile;
    m_vWind = pSnapshot->m_vWind;
    m_aAIMapQueue.Append(pSnapshot->m_aQueuedEntities);
    pSnapshot->m_aQueuedEntities.RemoveAll();
    m_pThingGrid = pSnapshot->m_pThingGrid;
    m_pMobileGrid = pSnapshot->m_pMobileGrid;
    pSnapshot->m_pMobileGrid = nullptr;
    for (CThingGrid* pGrid : pSnapshot->m_aPlayerGrids)
        if (!m_PlayerGrids.Insert(pGrid->GetKey(), pGrid))
            delete pGrid;
    pSnapshot->m_aPlayerGrids.RemoveAll();
    m_pUpdateManager = pSnapshot->m_pUpdateManager;
    m_pSoundEmitters = pSnapshot->m_pSoundEmitters;
    m_pAIRivalManager = pSnapshot->m_pAIRivalManager;
    pSnapshot->m_pThingGrid = nullptr;
    pSnapshot->m_pUpdateManager = nullptr;
    pSnapshot->m_pSoundEmitters = nullptr;
    pSnapshot->m_pAIRivalManager = nullptr;
    pSnapshot->m_bLoaded = 0;
    m_pLandscape->RestoreFromSnapshot(pSnapshot->m_pLandscape);
    m_pLandscape->SetGroundPass(RunGroundPass, this);
    if (m_pLightManager != nullptr)
        m_pLightManager->RestoreSnapshot(*pSnapshot->m_pLights);
    m_bLoaded = 1;
}
