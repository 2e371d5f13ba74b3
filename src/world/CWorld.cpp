#include "world/CWorld.h"

#include "core/CConsole.h"
#include "core/CSettings.h"
#include "core/GameSession.h"
#include "core/Random.h"
#include "effects/CFireManager.h"
#include "effects/CGrimReaper.h"
#include "landscape/CLandscape.h"
#include "lightmaps/CLightmapProcessor.h"
#include "lightmaps/LightmapsStorage.h"
#include "lights/CLightManager.h"
#include "lights/CSunHalo.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/MorphManager.h"
#include "morphs/MorphScheduler.h"
#include "sky/CSky.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "things/CUpdateManager.h"
#include "things/WorldLinks.h"
#include "things/WorldPools.h"
#include "water/CNeptune.h"
#include "world/CWorldHost.h"
#include "world/WorldTerrainLayers.h"

namespace
{
// Stands in for a program that offers the world nothing.
CWorldHost g_NullWorldHost;

bool ReadSetting(CSettings* pSettings, const char* pszKey, bool bDefault)
{
    return pSettings != nullptr ? pSettings->GetBool(pszKey, bDefault) : bDefault;
}
} // namespace

CWorld::CWorld()
    : m_pMobileGrid(nullptr), m_pLandscape(nullptr), m_pThingGrid(nullptr), m_pFireManager(nullptr),
      m_pSky(nullptr), m_pSunHalo(nullptr), m_pUpdateManager(nullptr), m_pGrimReaper(nullptr),
      m_pLightManager(nullptr), m_pSoundEmitters(nullptr), m_pAIRivalManager(nullptr), m_pNeptune(nullptr),
      m_bDrawBoundVolumes(false), m_bDrawMPBounds(false), m_bDisplayPasses(false), m_nDrawGridLevel(-1),
      m_bGridStatistics(false), m_bMorphStatistics(false), m_nDrawDirtyLightmap(-1),
      m_bLightmapProcessing(true), m_bOverlord(false), m_bQuickBuild(false), m_bFreeBuild(false),
      m_bDrawSky(false), m_bDrawLandscape(true), m_bDrawAreaMarkers(false), m_bDrawWater(true),
      m_PlayerGrids(127), m_bLoaded(0), m_aAIMapQueue(64), m_aHeldTemplates(1000), m_pHost(&g_NullWorldHost),
      m_nTeleportUnitCounter(0), m_nTestCarId(0)
{
}

CWorld::~CWorld()
{
    if (m_bLoaded)
        Clear(true);
    DropHeldReferences();
    delete m_pGrimReaper;
    m_pGrimReaper = nullptr;
    DeleteGrids();
    delete m_pNeptune;
    delete m_pLandscape;
    delete m_pThingGrid;
    delete m_pFireManager;
    delete m_pUpdateManager;
    delete m_pSky;
    // The lights first: test lights still queued on the halo leave its queue.
    delete m_pLightManager;
    delete m_pSunHalo;
    if (m_pSoundEmitters != nullptr)
        m_pHost->DeleteSoundEmitters(m_pSoundEmitters);
    if (m_pAIRivalManager != nullptr)
        m_pHost->DeleteAIRivalManager(m_pAIRivalManager, true);
    m_aFilteredNames.DeleteAll();
    m_aHeldTemplates.DeleteAll();
    m_aAIMapQueue.DeleteAll();
}

void CWorld::Init(CWorldHost* pHost)
{
    m_pHost = pHost != nullptr ? pHost : &g_NullWorldHost;
    CSettings* pSettings = m_pHost->GetSettings();
    CConsole* pConsole = m_pHost->GetConsole();

    m_bDrawAreaMarkers = ReadSetting(pSettings, "Debug/DrawAreaMarkers", false);
    m_bDrawLandscape = ReadSetting(pSettings, "Debug/DrawLandscape", true);
    m_bDrawSky = ReadSetting(pSettings, "Options/Video/Sky", true);
    g_LightmapsStorage.ReadShadowQuality();
    m_bDrawWater = ReadSetting(pSettings, "Debug/DrawWater", true);
    m_bQuickBuild = ReadSetting(pSettings, "Debug/QuickBuild", false);
    if (pConsole != nullptr)
        pConsole->AddVariable(CONSOLE_BOOL, "FreeBuild", &m_bFreeBuild, false, nullptr, nullptr, true);
    m_bFreeBuild = ReadSetting(pSettings, "Debug/FreeBuild", false);
    m_vWind = CVector3();

    InstallTerrainLayers();
    m_pLandscape = new CLandscape;
    m_pLandscape->Init(pConsole, pSettings);
    m_pFireManager = new CFireManager;
    m_pFireManager->Init(pSettings, pConsole);
    m_pSky = new CSky;
    m_pSky->Init();
    m_pSunHalo = new CSunHalo;
    m_pSunHalo->SetLinks(m_pSky, this);
    m_pSunHalo->Init();
    m_pGrimReaper = new CGrimReaper;
    m_pGrimReaper->Init();

    RegisterConsoleEntries(pConsole);

    m_pLightManager = new CLightManager;
    m_pLightManager->SetWorldLinks(m_pSky, m_pLandscape, &g_LightmapsStorage);
    m_pLightManager->SetHalo(m_pSunHalo);
    m_pLightManager->Init();
}

// The world's variables. Its commands are registered by the code that carries them out.
void CWorld::RegisterConsoleEntries(CConsole* pConsole)
{
    if (pConsole != nullptr)
    {
        pConsole->AddVariable(CONSOLE_BOOL, "Sky", &m_bDrawSky, false, nullptr, nullptr, false);
        pConsole->AddVariable(CONSOLE_BOOL, "Landscape", &m_bDrawLandscape, false, nullptr, nullptr, false);
        pConsole->AddVariable(CONSOLE_BOOL, "DrawAreaMarkers", &m_bDrawAreaMarkers, false, nullptr, nullptr,
                              false);
        pConsole->AddVariable(CONSOLE_BOOL, "Water", &m_bDrawWater, false, nullptr, nullptr, false);
        pConsole->AddVariable(CONSOLE_BOOL, "DrawBoundVolumes", &m_bDrawBoundVolumes, false, nullptr, nullptr,
                              false);
        pConsole->AddVariable(CONSOLE_BOOL, "DrawMPBounds", &m_bDrawMPBounds, false, nullptr, nullptr, false);
        pConsole->AddVariable(CONSOLE_INT, "DrawGridLevel", &m_nDrawGridLevel, false, nullptr, nullptr,
                              false);
        pConsole->AddVariable(CONSOLE_BOOL, "GridStatistics", &m_bGridStatistics, false, nullptr, nullptr,
                              false);
        pConsole->AddVariable(CONSOLE_BOOL, "MorphStatistics", &m_bMorphStatistics, false, nullptr, nullptr,
                              false);
        pConsole->AddVariable(CONSOLE_INT, "DrawDirtyLightmap", &m_nDrawDirtyLightmap, false, nullptr,
                              nullptr, false);
        pConsole->AddVariable(CONSOLE_BOOL, "LightmapProcessing", &m_bLightmapProcessing, false, nullptr,
                              nullptr, false);
        pConsole->AddVariable(CONSOLE_BOOL, "QuickBuild", &m_bQuickBuild, false, nullptr, nullptr, true);
        pConsole->AddVariable(CONSOLE_BOOL, "DisplayPasses", &m_bDisplayPasses, false, nullptr, nullptr,
                              false);
        pConsole->AddEntry(CONSOLE_STRING, "TeleportToPlace", "", OnTeleportToPlace, false, nullptr, nullptr,
                           this, false);
        pConsole->AddEntry(CONSOLE_STRING, "CreateEntity", "", OnCreateEntity, false, nullptr, nullptr, this,
                           false);
        pConsole->AddCommand("Populate", OnPopulate, this, false);
        pConsole->AddCommand("CheckAABBs", OnCheckAABBs, this, false);
        pConsole->AddCommand("CheckVariance", OnCheckVariance, this, false);
        pConsole->AddCommand("CheckLightmap", OnCheckLightmap, this, false);
        RegisterDebugCommands(pConsole);
        RegisterUnitCommands(pConsole);
    }
    m_bOverlord = ReadSetting(m_pHost->GetSettings(), "Debug/Overlord", false);
    if (pConsole != nullptr)
        pConsole->AddVariable(CONSOLE_BOOL, "Overlord", &m_bOverlord, false, nullptr, nullptr, false);
}

CThingGrid* CWorld::NewGrid(int32_t nKey)
{
    CThingGrid* pGrid = new CThingGrid(this, nKey);
    pGrid->SetDepth();
    return pGrid;
}

void CWorld::LoadScenery()
{
    if (m_bLoaded)
        Clear(false);
    m_pHost->EvictManagedResources();
    if (!m_pLandscape->LoadArea(false, false))
        return;

    ComputeBounds();
    m_pThingGrid = NewGrid(GRID_KEY_MAIN);
    m_pUpdateManager = new CUpdateManager;
    m_pSoundEmitters = m_pHost->CreateSoundEmitters();
    m_pLightManager->ResetForTerrain(0);
    m_pLandscape->SetGroundPass(RunGroundPass, this);

    m_pAIRivalManager = m_pHost->CreateAIRivalManager();
    if (m_pHost->IsNetworkHost())
        m_pHost->FormTeamAlliances();
    if (m_pNeptune == nullptr)
    {
        m_pNeptune = new CNeptune;
        m_pNeptune->SetWorldLinks(m_pLandscape, m_pLightManager);
        m_pNeptune->Prepare();
    }
    m_pNeptune->LoadWater(m_pLandscape->m_strLandFile.GetString());

    // A network client gets its scenery later, when the host announces the ids it reserved.
    if (ReadSetting(m_pHost->GetSettings(), "Debug/LoadScenery", true) && !m_pHost->IsMenuStateCurrent() &&
        !m_pHost->IsNetworkClient())
    {
        // Each scenery thing is filed where it is made and moved once placed: its grid keeps the
        // height ranges wide meanwhile and makes them exact once at the end, so that a move does
        // not walk a crowded cell's references again.
        m_pThingGrid->GetTree().DeferRanges();
        LoadSceneryEntities();
        m_pThingGrid->GetTree().SettleRanges();
    }
    LayOutSceneryRecords();

    if (m_pHost->HasCurrentArea())
        m_pHost->MarkCurrentAreaVisited();
    CVector3 vCamera;
    if (m_pHost->GetCameraPosition(vCamera))
    {
        const float fGround = m_pLandscape->GetHeight(vCamera) + 1.0f;
        if (fGround > vCamera.z)
            m_pHost->RaiseCamera(fGround);
    }
    if (m_pSky != nullptr && !m_pSky->m_bUnderground)
    {
        // The first number drawn gives y, the second x.
        const float fA = static_cast<float>(NextRandom()) * (1.0f / 32768.0f);
        const float fB = static_cast<float>(NextRandom()) * (1.0f / 32768.0f);
        m_vWind = CVector3(5.0f * fB, 5.0f * fA, 0.0f);
    }
    else
        m_vWind = CVector3();
    m_bLoaded = 1;
}

void CWorld::ComputeBounds()
{
    float fLowest = 0.0f, fHighest = 0.0f;
    m_pLandscape->GetHeightRange(CVector3(0.0f, 0.0f, 0.0f),
                                 CVector3(m_pLandscape->m_fWidth, m_pLandscape->m_fHeight, 0.0f), true,
                                 fLowest, fHighest);
    m_Bounds.m_vMin = CVector3(0.0f, 0.0f, fLowest - 10.0f);
    m_Bounds.m_vMax = CVector3(m_pLandscape->m_fWidth, m_pLandscape->m_fHeight, fHighest + 100.0f);
}

void CWorld::RunGroundPass(void* pWorld)
{
    CWorld* pThis = static_cast<CWorld*>(pWorld);
    if (pThis->m_bLoaded && pThis->m_pThingGrid != nullptr)
        pThis->m_pThingGrid->RenderGroundParts();
}

void CWorld::Clear(bool bFinal)
{
    if (!m_bLoaded)
        return;
    // The lightmaps' cached model shadows hold their things: they let go before the world does.
    g_LightmapsStorage.ClearShadowCache();
    ReleaseModels();
    if (!bFinal)
        m_pHost->HoldModelTemplates(m_aHeldTemplates);

    // Every holder lets go and every agent frees its references; the grids still hold theirs
    // and release them when they are deleted below, which deletes the things. The corpses go
    // with the world they lie in.
    m_pHost->ReleaseNetworkUnits();
    m_pHost->ReleaseCursorHold();
    if (m_pGrimReaper != nullptr)
        m_pGrimReaper->Clear();
    CUpdateManager* pScheduler = m_pUpdateManager;
    pScheduler->ReleaseAll();
    m_pUpdateManager = nullptr;
    delete pScheduler;

    m_pLandscape->FreeData();
    m_pLandscape->SetGroundPass(nullptr, nullptr);
    m_pLightManager->Clear(0);
    // Effects may outlive the world's pools; their lights leave the tree while the pools exist.
    m_pLightManager->DetachLights();
    if (m_pSoundEmitters != nullptr)
        m_pHost->DeleteSoundEmitters(m_pSoundEmitters);
    m_pSoundEmitters = nullptr;
    if (m_pAIRivalManager != nullptr)
        m_pHost->DeleteAIRivalManager(m_pAIRivalManager, false);
    m_pAIRivalManager = nullptr;

    // The world answers "no grid" while a grid's things are being let go.
    CThingGrid* pGrid = m_pThingGrid;
    m_pThingGrid = nullptr;
    pGrid->ResetDepth();
    delete pGrid;
    ClearGrids();

    m_pHost->ResetCameraState();
    m_pHost->EvictManagedResources();
    // Every record of the world's pools is gone now: the blocks go as a whole.
    ClearWorldPools();
    m_bLoaded = 0;
}

void CWorld::ClearGrids()
{
    int32_t nKey = 0;
    for (CThingGrid** ppGrid = m_PlayerGrids.First(&nKey); ppGrid != nullptr;
         ppGrid = m_PlayerGrids.Next(&nKey))
    {
        (*ppGrid)->ResetDepth();
        delete *ppGrid;
    }
    m_PlayerGrids.Clear();
    if (m_pMobileGrid != nullptr)
    {
        CThingGrid* pGrid = m_pMobileGrid;
        m_pMobileGrid = nullptr;
        pGrid->ResetDepth();
        delete pGrid;
    }
}

void CWorld::DeleteGrids()
{
    ClearGrids();
}

void CWorld::ReleaseQueuedEntities()
{
    // Emptied first: a release may delete an entity whose destruction looks at the queue.
    CDynArray<CThing*> aQueued(std::move(m_aAIMapQueue));
    m_aAIMapQueue = CDynArray<CThing*>(64);
    for (CThing* pEntity : aQueued)
        pEntity->Release();
}

void CWorld::DropHeldReferences()
{
    ReleaseQueuedEntities();
    if (m_pGrimReaper != nullptr)
        m_pGrimReaper->Clear();
    if (m_pThingGrid != nullptr)
        m_pThingGrid->Clear();
    if (m_pMobileGrid != nullptr)
        m_pMobileGrid->Clear();
    int32_t nKey = 0;
    for (CThingGrid** ppGrid = m_PlayerGrids.First(&nKey); ppGrid != nullptr;
         ppGrid = m_PlayerGrids.Next(&nKey))
        (*ppGrid)->Clear();
}

void CWorld::ReleaseModels()
{
    for (void* pTemplate : m_aHeldTemplates)
        m_pHost->ReleaseModelTemplate(pTemplate);
    m_aHeldTemplates.RemoveAll();
}

CThingGrid* CWorld::GetThingGrid(int32_t nKey, bool bCreate)
{
    // The area's scenery is made after the main grid and before the world counts as loaded: its
    // things join the mobile and the players' grids as they are made, as every later thing does
    // (a ramp that is in no mobile grid is a surface no unit ever steps onto).
    if (!m_bLoaded && m_pThingGrid == nullptr)
        return nullptr;
    if (nKey == GRID_KEY_MAIN)
        return m_pThingGrid;
    if (nKey == GRID_KEY_MOBILE)
    {
        if (m_pMobileGrid == nullptr && bCreate)
            m_pMobileGrid = NewGrid(GRID_KEY_MOBILE);
        return m_pMobileGrid;
    }
    if (auto* pNode = m_PlayerGrids.Find(nKey))
        return pNode->m_Value;
    if (!bCreate)
        return nullptr;
    CThingGrid* pGrid = NewGrid(nKey);
    if (!m_PlayerGrids.Insert(nKey, pGrid))
    {
        delete pGrid;
        return nullptr;
    }
    return pGrid;
}

void CWorld::Update()
{
    if (!m_bLoaded)
        return;
    const CSessionClientPin clientPin;
    m_pLandscape->UpdateLightmapStages();
    if (m_pLandscape->m_pMorphScheduler != nullptr)
        m_pLandscape->m_pMorphScheduler->Update();
    if (m_pLandscape->m_pMorphManager != nullptr)
        m_pLandscape->m_pMorphManager->Update();
    if (m_pLandscape->m_pBitmapMorphManager != nullptr)
        m_pLandscape->m_pBitmapMorphManager->Update();
    if (m_pLandscape->m_pMorphScheduler != nullptr)
        m_pLandscape->m_pMorphScheduler->UpdateSequences();
    if (m_pAIRivalManager != nullptr)
        m_pHost->UpdateAIRivalManager(m_pAIRivalManager, static_cast<float>(ReadWorldClock().dGameFrameTime));
    m_pThingGrid->BeginFrame();
    if (m_pGrimReaper != nullptr)
        m_pGrimReaper->Update();
    m_pUpdateManager->Tick();
    m_pFireManager->Update();
    m_pSky->Update();
    m_pSunHalo->Update();
    if (m_pNeptune != nullptr)
        m_pNeptune->Update(m_bDrawWater);
    if (m_pSoundEmitters != nullptr)
        m_pHost->UpdateSoundEmitters(m_pSoundEmitters);
}

void CWorld::Render()
{
    if (!m_bLoaded)
        return;
    if (m_bDrawSky)
        m_pSky->Render();
    if (m_bDrawLandscape)
    {
        m_pLandscape->Render();
        if (CLightmapProcessor* pProcessor = g_LightmapsStorage.GetProcessor())
            pProcessor->PrintStatistics();
    }
    m_pLightManager->Render();
    if (m_pNeptune != nullptr)
        m_pNeptune->Render(m_bDrawWater);
    m_pThingGrid->RenderPass();
    m_pSunHalo->Render(m_bDrawSky);
    if (m_bDrawAreaMarkers && m_pHost->HasCurrentArea())
        DrawAreaMarkers();
}

void CWorld::OnDeviceLost()
{
    NotifyDevice(false);
}

void CWorld::OnDeviceReset()
{
    NotifyDevice(true);
}

uint32_t CWorld::GetSkyColor(uint32_t dwNoSky) const
{
    return m_pSky != nullptr ? m_pSky->m_dwSkyColor : dwNoSky;
}

void CWorld::OnProjectionChanged()
{
    if (m_pSky != nullptr)
        m_pSky->RebuildCloudDome();
}

void CWorld::NotifyDevice(bool bReset)
{
    if (m_pLandscape != nullptr)
        bReset ? m_pLandscape->OnDeviceReset() : m_pLandscape->OnDeviceLost();
    if (m_pFireManager != nullptr)
        bReset ? m_pFireManager->OnDeviceReset() : m_pFireManager->ReleaseBuffers();
    if (m_pSky != nullptr)
        bReset ? m_pSky->OnDeviceReset() : m_pSky->OnDeviceLost();
    if (m_pSunHalo != nullptr)
        bReset ? m_pSunHalo->OnDeviceReset() : m_pSunHalo->OnDeviceLost();
    if (m_pLightManager != nullptr)
        bReset ? m_pLightManager->OnDeviceReset() : m_pLightManager->OnDeviceLost();
    if (m_pNeptune != nullptr)
        bReset ? m_pNeptune->CreateGridBuffers() : m_pNeptune->ReleaseGridBuffers();
}

void CWorld::ReadVideoSettings()
{
    CSettings* pSettings = m_pHost->GetSettings();
    m_bDrawSky = ReadSetting(pSettings, "Options/Video/Sky", true);
    g_LightmapsStorage.ReadShadowQuality();
    m_bDrawWater = ReadSetting(pSettings, "Debug/DrawWater", true);
    if (m_pSky != nullptr)
        m_pSky->ReadCloudsQuality();
    if (m_pFireManager != nullptr)
        m_pFireManager->ReadQualitySetting(pSettings);
}
