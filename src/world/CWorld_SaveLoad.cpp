// The world's part of a saved game: the terrain and the containers that hold the things (grids,
// scheduler, lights, sounds, death effects, water, computer players, fires, sky). The things
// themselves are the saved game's objects; they file themselves back into these containers when
// their records are read after this section.

#include "core/CBinaryFile.h"
#include "effects/CFireManager.h"
#include "effects/CGrimReaper.h"
#include "landscape/CLandscape.h"
#include "lights/CLightManager.h"
#include "sky/CSky.h"
#include "things/CThingGrid.h"
#include "things/CUpdateManager.h"
#include "water/CNeptune.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

namespace
{
// The player numbers of the player grids, gathered for each save; kept for the whole run.
CDynArray<int32_t> g_aPlayerGridKeys(16);

// The scenery file a saved game may name: none, or the one of the area whose terrain it loaded.
// A save never chooses a path of its own.
bool IsAreaSceneryFile(const CStr& strScenery, const CLandscape& landscape)
{
    return strScenery.IsEmpty() || strScenery == landscape.m_strLandFile.ChangeExtension("scen");
}
} // namespace

bool CWorld::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (bSave && !m_bLoaded)
        return false;
    CStr strScenery = bSave ? m_strSceneryFile : CStr();
    if (!file.SaveLoadString(strScenery, bSave) || !file.SaveLoadValue(m_vWind, bSave) ||
        !m_pLandscape->SaveLoad(file, bSave))
        return false;
    if (!bSave)
    {
        if (!IsAreaSceneryFile(strScenery, *m_pLandscape))
            return false;
        m_strSceneryFile = strScenery;
    }

    int32_t bMobileGrid = m_pMobileGrid != nullptr ? 1 : 0;
    if (!file.SaveLoadInt(bMobileGrid, bSave))
        return false;
    if (bSave)
    {
        // Made afresh: the list's capacity is written too, and one left by an earlier load (a
        // refused one included) would make the same game save other bytes.
        g_aPlayerGridKeys = CDynArray<int32_t>(16);
        int32_t nKey = 0;
        for (CThingGrid** ppGrid = m_PlayerGrids.First(&nKey); ppGrid != nullptr;
             ppGrid = m_PlayerGrids.Next(&nKey))
            if (g_aPlayerGridKeys.Add(nKey) < 0)
                return false;
        if (!g_aPlayerGridKeys.SaveLoad(file, true))
            return false;
    }
    else if (!CreateLoadedContainers(file, bMobileGrid != 0))
        return false;

    if (!m_pThingGrid->SaveLoad(file, bSave) ||
        (m_pMobileGrid != nullptr && !m_pMobileGrid->SaveLoad(file, bSave)))
        return false;
    for (int32_t nKey : g_aPlayerGridKeys)
    {
        auto* pNode = m_PlayerGrids.Find(nKey);
        if (pNode == nullptr || !pNode->m_Value->SaveLoad(file, bSave))
            return false;
    }
    return m_pUpdateManager->SaveLoad(file, bSave) && m_pLightManager->SaveLoad(file, bSave) &&
           m_pHost->SaveLoadSoundEmitters(m_pSoundEmitters, file, bSave) && m_pGrimReaper != nullptr &&
           m_pGrimReaper->SaveLoad(file, bSave) && m_pNeptune != nullptr &&
           m_pNeptune->SaveLoad(file, bSave) &&
           m_pHost->SaveLoadAIRivalManager(m_pAIRivalManager, file, bSave) &&
           m_pFireManager->SaveLoad(file, bSave) && m_pSky->SaveLoad(file, bSave);
}

bool CWorld::CreateLoadedContainers(CBinaryFile& file, bool bMobileGrid)
{
    // The saved game's loader emptied the world first; containers left over would leak.
    if (m_pThingGrid != nullptr || m_pUpdateManager != nullptr || m_pMobileGrid != nullptr ||
        m_PlayerGrids.GetCount() != 0)
        return false;
    ComputeBounds();
    // Every container Clear empties is made before anything more is read, in the order a scenery
    // load makes them: from here on a load that fails (a refused grid key included) leaves a world
    // that Clear can empty (see AbandonLoad). The player grids come last; Clear takes any number.
    m_pThingGrid = NewGrid(GRID_KEY_MAIN);
    if (bMobileGrid)
        m_pMobileGrid = NewGrid(GRID_KEY_MOBILE);
    m_pUpdateManager = new CUpdateManager;
    m_pSoundEmitters = m_pHost->CreateSoundEmitters();
    m_pLightManager->ResetForTerrain(0);
    m_pLandscape->SetGroundPass(RunGroundPass, this);
    m_pAIRivalManager = m_pHost->CreateAIRivalManager();
    if (m_pNeptune == nullptr)
    {
        m_pNeptune = new CNeptune;
        m_pNeptune->SetWorldLinks(m_pLandscape, m_pLightManager);
        m_pNeptune->Prepare();
    }
    m_bLoaded = 1;
    g_aPlayerGridKeys.RemoveAll();
    if (!g_aPlayerGridKeys.SaveLoad(file, false))
        return false;
    for (int32_t nKey : g_aPlayerGridKeys)
    {
        // Player numbers (-1 neutral) only, each once: the main and mobile keys are not player
        // grids.
        if (nKey == GRID_KEY_MAIN || nKey == GRID_KEY_MOBILE)
            return false;
        CThingGrid* pGrid = NewGrid(nKey);
        if (!m_PlayerGrids.Insert(nKey, pGrid))
        {
            delete pGrid;
            return false;
        }
    }
    return true;
}

void CWorld::AbandonLoad()
{
    if (m_bLoaded)
    {
        Clear(false);
        return;
    }
    // The terrain may have been read before the section broke off.
    m_pLandscape->FreeData();
    m_pLandscape->SetGroundPass(nullptr, nullptr);
    m_strSceneryFile.Empty();
}
