// Saved games: the whole file in one symmetric pass, the object table with the references between
// its objects, and the guard that keeps the running game when a load fails.
//
// A saved game is a file people exchange, so a load trusts nothing in it: the header, the markers
// and the object table are checked before anything of the running game changes, the running world
// is then parked in a snapshot (with the thing registry, the clocks and the camera) while the file
// is read into an empty world, and a load that fails half way empties what it built and puts the
// parked game back. A save writes a temporary file that replaces the target only when it is whole.

#include "app/CApp.h"
#include "app/CGameState.h"
#include "app/SavedGame.h"
#include "app/SavedSessionBlock.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CSoundManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/CFileCache.h"
#include "core/Math.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "effects/CGrimReaper.h"
#include "hud/COverhead.h"
#include "lightmaps/LightmapsStorage.h"
#include "navigation/CAIMap.h"
#include "navigation/CEntityContourMaps.h"
#include "navigation/SavedNavigation.h"
#include "platform/FileSystem.h"
#include "platform/TextCodePage.h"
#include "render/CModelManager.h"
#include "render/D3DWrapper.h"
#include "script/CGlobalWorld.h"
#include "script/CMissionScriptManager.h"
#include "sky/CSky.h"
#include "things/CAgent.h"
#include "things/CThing.h"
#include "things/CThingRegistry.h"
#include "things/CUpdateManager.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "water/CNeptune.h"
#include "water/CWater.h"
#include "world/CWorld.h"
#include "world/CWorldSnapshot.h"
#include "world/SavedGridOrder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace
{
// Model instances of the objects' records are made in blocks of this many.
constexpr int OBJECT_ALLOCATION_STEP = 500;

// An entity whose part of the navigation map a loaded game builds again, and what it brings.
struct SNavigationEntry
{
    uint32_t m_dwId;
    CEntity* m_pEntity;
    bool m_bSurfaces; // the load built its surfaces' maps
    bool m_bQueued;   // its footprint waits in the world's queue, which holds a reference
};

// The surfaces' maps a load builds as it reads each entity serve the load itself (a unit standing
// on a ramp is placed on it), but they came in the saved object order, before every footprint. The
// running game entered each entity's footprint and then built its surfaces, one entity after the
// other by thing id; the nodes and links of the map, their order, and so the paths of equal cost a
// search tells apart, come out of that order. So the load's maps go, and every footprint and
// surface is built again in that order.
void RebuildLoadedNavigation(CWorld& world)
{
    CAIMap* pAIMap = GetAIMap();
    if (pAIMap == nullptr || pAIMap->GetVectorMap() == nullptr)
    {
        world.FlushAIMapQueue();
        if (pAIMap != nullptr)
            pAIMap->LinkEntitySurfaces();
        return;
    }
    std::vector<CEntity*> aSurfaced;
    CEntityContourMaps::CollectOwnersOfStore(&pAIMap->GetNodeStore(), aSurfaced);
    std::vector<SNavigationEntry> aEntries;
    for (CEntity* pEntity : aSurfaced)
        aEntries.push_back({pEntity->m_dwId, pEntity, true, false});
    std::stable_sort(aEntries.begin(), aEntries.end(),
                     [](const SNavigationEntry& a, const SNavigationEntry& b)
                     { return a.m_dwId < b.m_dwId; });
    const auto nSurfaced = static_cast<std::ptrdiff_t>(aEntries.size());
    CDynArray<CThing*> aQueued(64);
    world.TakeAIMapQueue(aQueued);
    for (CThing* pThing : aQueued)
    {
        CEntity* pEntity = dynamic_cast<CEntity*>(pThing);
        if (pEntity == nullptr)
        {
            world.EnterAIMap(pThing);
            pThing->Release();
            continue;
        }
        const auto it = std::lower_bound(aEntries.begin(), aEntries.begin() + nSurfaced, pEntity->m_dwId,
                                         [](const SNavigationEntry& entry, uint32_t dwId)
                                         { return entry.m_dwId < dwId; });
        if (it != aEntries.begin() + nSurfaced && it->m_pEntity == pEntity)
            it->m_bQueued = true;
        else
            aEntries.push_back({pEntity->m_dwId, pEntity, false, true});
    }
    // Ids are unique among live entities; the stable sort keeps the outcome fixed all the same.
    std::stable_sort(aEntries.begin(), aEntries.end(),
                     [](const SNavigationEntry& a, const SNavigationEntry& b)
                     { return a.m_dwId < b.m_dwId; });

    CEntityContourMaps::ReleaseMapsOfStore(&pAIMap->GetNodeStore());
    pAIMap->ForgetPendingSurfaces();
    for (const SNavigationEntry& entry : aEntries)
    {
        if (entry.m_bQueued)
            world.EnterAIMap(entry.m_pEntity);
        if (entry.m_bSurfaces)
            entry.m_pEntity->UpdateContourMaps(false);
        if (entry.m_bQueued)
            entry.m_pEntity->Release();
    }
    // Obstacles read without their links get them now.
    pAIMap->LinkEntitySurfaces();
}

// The camera's whole saved state (its things counted by the copy) waits beside the parked world.
void TakeCameraState(CCamera* pCamera, std::unique_ptr<CCamera>& pParked)
{
    if (pCamera == nullptr)
        return;
    pParked = std::make_unique<CCamera>();
    pParked->CopySavedState(*pCamera);
    pCamera->ReleaseWorldObjects();
}

void GiveCameraStateBack(CCamera* pCamera, std::unique_ptr<CCamera>& pParked)
{
    if (pCamera != nullptr && pParked != nullptr)
        pCamera->CopySavedState(*pParked);
    pParked.reset();
}
// A state's clock record, taken before a load and put back when it fails. Loading never changes
// the size of a state's history ring, so the entries go back as they were.
struct SStateClock
{
    double m_dGameSpeed = 0.0, m_dDayTimeSpeed = 0.0, m_dGameFrameTime = 0.0, m_dGameTime = 0.0,
           m_dDayTime = 0.0, m_dSmoothFrameTime = 0.0;
    int32_t m_bDayTimePaused = 0, m_nFrameCount = 0, m_nHistoryIndex = 0, m_bHistoryFull = 0;
    std::vector<double> m_aHistory;

    void Take(const CAppState& state)
    {
        m_dGameSpeed = state.m_dGameSpeed;
        m_dDayTimeSpeed = state.m_dDayTimeSpeed;
        m_dGameFrameTime = state.m_dGameFrameTime;
        m_dGameTime = state.m_dGameTime;
        m_dDayTime = state.m_dDayTime;
        m_dSmoothFrameTime = state.m_dSmoothFrameTime;
        m_bDayTimePaused = state.m_bDayTimePaused;
        m_nFrameCount = state.m_nFrameCount;
        m_nHistoryIndex = state.m_nHistoryIndex;
        m_bHistoryFull = state.m_bHistoryFull;
        if (state.m_pTimeHistory != nullptr)
            m_aHistory.assign(state.m_pTimeHistory, state.m_pTimeHistory + state.m_nHistorySize);
    }
    void GiveBack(CAppState& state) const
    {
        state.m_dGameSpeed = m_dGameSpeed;
        state.m_dDayTimeSpeed = m_dDayTimeSpeed;
        state.m_dGameFrameTime = m_dGameFrameTime;
        state.m_dGameTime = m_dGameTime;
        state.m_dDayTime = m_dDayTime;
        state.m_dSmoothFrameTime = m_dSmoothFrameTime;
        state.m_bDayTimePaused = m_bDayTimePaused;
        state.m_nFrameCount = m_nFrameCount;
        state.m_nHistoryIndex = m_nHistoryIndex;
        state.m_bHistoryFull = m_bHistoryFull;
        if (state.m_pTimeHistory != nullptr &&
            static_cast<int32_t>(m_aHistory.size()) == state.m_nHistorySize)
            std::copy(m_aHistory.begin(), m_aHistory.end(), state.m_pTimeHistory);
    }
};

// The running game while a saved game is read: its world parked in a snapshot (the terrain with
// its lightmaps and morphs, the lights with the test lights' places), its thing ids in their own
// registry, its clocks, its script-scene flag, its camera, and the sections read into objects
// that stay in place: the sky's, the effects' load factors, the water's bodies, the corpses with
// their clock and the wrapper's view, fog and projection.
struct SParkedGame
{
    double m_dTime = 0.0, m_dFrameTime = 0.0;
    bool m_bInScriptScene = false;
    bool m_bSinglePlayer = false;
    int32_t m_nLoadedVersion = 0;
    SStateClock m_aStates[3];
    std::unique_ptr<CCamera> m_pCamera;            // the running camera's saved state
    std::optional<CCursor::SSavedFields> m_Cursor; // with counted references to parked things
    std::optional<CSky::SSavedFields> m_Sky;
    std::optional<CFireManager::SSavedFields> m_Fires;
    std::optional<D3DWrapper::SSavedView> m_View;
    CDynArray<CWater*> m_aWater{10 | CDynArray<CWater*>::OWNS_ELEMENTS};
    std::optional<CDirectShowWrapper::SParked> m_Music;   // the running streams, stopped
    std::optional<CGrimReaper::SParkedCorpses> m_Corpses; // counted references to parked things
    std::unique_ptr<CWorldSnapshot> m_pWorld;
    CThingRegistry* m_pRegistry = nullptr; // owned while parked
};

// The thing id counter closes the file, after "CApp2": the loaded things alone would set it past
// the highest id still alive, and the game read back would name its next things otherwise than the
// saved game went on to (ids order the computer players' lists and key their caches).
bool WriteIdCounter(CBinaryFile& file, uint32_t nNextId)
{
    return file.WriteMarker("CThingRegistry") && file.WriteInt(nNextId) && file.WriteMarker("CThingRegistry");
}

// nNextId is 0 when the file ends at "CApp2", as files written before the counter was saved do.
// A counter of 0 or past the ids' 28 bits is damage.
bool ReadIdCounter(CBinaryFile& file, uint32_t& nNextId)
{
    nNextId = 0;
    if (file.GetRemaining() == 0)
        return true;
    return file.CheckMarker("CThingRegistry") && file.ReadInt(nNextId) && nNextId != 0 &&
           nNextId <= CThingRegistry::ID_COUNTER_MASK + 1 && file.CheckMarker("CThingRegistry");
}

CAppState* GetRecordState(CApp& app, int i)
{
    CAppState* apStates[3] = {app.m_pGameState, app.m_pMenuState, app.m_pVideoState};
    return apStates[i];
}

void ParkRunningGame(CApp& app, SParkedGame& parked)
{
    parked.m_dTime = app.m_dTime;
    parked.m_dFrameTime = app.m_dFrameTime;
    parked.m_bInScriptScene = app.m_bInScriptScene;
    parked.m_bSinglePlayer = app.GetGameState()->m_bSinglePlayer;
    parked.m_nLoadedVersion = app.m_nLoadedVersion;
    for (int i = 0; i < 3; ++i)
        if (CAppState* pState = GetRecordState(app, i))
            parked.m_aStates[i].Take(*pState);
    TakeCameraState(app.m_pCamera, parked.m_pCamera);
    if (app.m_pDirectShow != nullptr)
        app.m_pDirectShow->TakeSavedState(parked.m_Music.emplace());
    if (app.m_pCursor != nullptr)
        parked.m_Cursor = app.m_pCursor->TakeSavedFields();
    if (app.m_pWorld->m_pSky != nullptr)
        parked.m_Sky = app.m_pWorld->m_pSky->TakeSavedFields();
    if (app.m_pWorld->m_pFireManager != nullptr)
        parked.m_Fires = app.m_pWorld->m_pFireManager->TakeSavedFields();
    if (app.m_pD3DWrapper != nullptr)
        parked.m_View = app.m_pD3DWrapper->TakeSavedView();
    if (app.m_pWorld->m_pNeptune != nullptr)
        parked.m_aWater = app.m_pWorld->m_pNeptune->TakeBodies();
    if (app.m_pWorld->m_pGrimReaper != nullptr)
        parked.m_Corpses = app.m_pWorld->m_pGrimReaper->TakeCorpses();
    if (app.m_pWorld->IsLoaded())
    {
        parked.m_pWorld = std::make_unique<CWorldSnapshot>();
        app.m_pWorld->StoreSnapshot(parked.m_pWorld.get());
    }
    parked.m_pRegistry = app.m_pThingRegistry;
    app.m_pThingRegistry = new CThingRegistry;
    if (app.m_pFileCache != nullptr)
        app.m_pFileCache->Clear();
}

// After a load that worked: the parked world goes, its things leaving the registry they were
// filed in.
void DropParkedGame(CApp& app, SParkedGame& parked)
{
    CThingRegistry* pLoaded = app.m_pThingRegistry;
    app.m_pThingRegistry = parked.m_pRegistry;
    parked.m_pCamera.reset();
    if (parked.m_Music && app.m_pDirectShow != nullptr)
        app.m_pDirectShow->DropSavedState(*parked.m_Music);
    parked.m_Music.reset();
    if (parked.m_Cursor)
        CCursor::ReleaseSavedFields(*parked.m_Cursor);
    parked.m_Cursor.reset();
    parked.m_Corpses.reset();
    parked.m_pWorld.reset();
    app.m_pThingRegistry = pLoaded;
    delete parked.m_pRegistry;
    parked.m_pRegistry = nullptr;
}

// After a load that failed: what it built goes, and the parked game comes back as it was.
void RestoreParkedGame(CApp& app, SParkedGame& parked)
{
    if (app.m_pCamera != nullptr)
        app.m_pCamera->ReleaseWorldObjects();
    app.m_pWorld->AbandonLoad();
    delete app.m_pThingRegistry;
    app.m_pThingRegistry = parked.m_pRegistry;
    parked.m_pRegistry = nullptr;
    if (parked.m_pWorld != nullptr)
        app.m_pWorld->RestoreSnapshot(parked.m_pWorld.get());
    parked.m_pWorld.reset();
    if (parked.m_Corpses && app.m_pWorld->m_pGrimReaper != nullptr)
        app.m_pWorld->m_pGrimReaper->GiveCorpses(std::move(*parked.m_Corpses));
    parked.m_Corpses.reset();
    app.m_dTime = parked.m_dTime;
    app.m_dFrameTime = parked.m_dFrameTime;
    app.m_bInScriptScene = parked.m_bInScriptScene;
    app.GetGameState()->m_bSinglePlayer = parked.m_bSinglePlayer;
    app.m_nLoadedVersion = parked.m_nLoadedVersion;
    for (int i = 0; i < 3; ++i)
        if (CAppState* pState = GetRecordState(app, i))
            parked.m_aStates[i].GiveBack(*pState);
    GiveCameraStateBack(app.m_pCamera, parked.m_pCamera);
    if (parked.m_Music && app.m_pDirectShow != nullptr)
        app.m_pDirectShow->GiveSavedState(*parked.m_Music);
    parked.m_Music.reset();
    if (parked.m_Cursor && app.m_pCursor != nullptr)
        app.m_pCursor->GiveSavedFields(std::move(*parked.m_Cursor));
    parked.m_Cursor.reset();
    if (parked.m_Sky && app.m_pWorld->m_pSky != nullptr)
        app.m_pWorld->m_pSky->GiveSavedFields(*parked.m_Sky);
    if (parked.m_Fires && app.m_pWorld->m_pFireManager != nullptr)
        app.m_pWorld->m_pFireManager->GiveSavedFields(*parked.m_Fires);
    if (parked.m_View && app.m_pD3DWrapper != nullptr)
        app.m_pD3DWrapper->GiveSavedView(*parked.m_View);
    if (app.m_pWorld->m_pNeptune != nullptr)
        app.m_pWorld->m_pNeptune->GiveBodies(std::move(parked.m_aWater));
}

// What a save or a load reaches beyond the world, in the game state: the name of the first part
// missing, or null when all are there. The strategic map and the camera are the game state's and
// are parked while another state runs.
const char* MissingSavedGamePart(const CApp& app)
{
    const struct
    {
        bool m_bThere;
        const char* m_pszName;
    } aParts[] = {
        {app.m_pWorld != nullptr && app.m_pThingRegistry != nullptr, "the world"},
        {app.m_pGlobalWorld != nullptr, "the strategic map"},
        {app.m_pMissionScriptManager != nullptr, "the mission scripts"},
        {app.m_pCamera != nullptr, "the camera"},
        {app.m_pOverhead != nullptr && app.m_pCursor != nullptr, "the game's interface"},
        {app.m_pGameState != nullptr && app.m_pMenuState != nullptr && app.m_pVideoState != nullptr,
         "the application's states"},
        {app.m_pFireSettings != nullptr && app.m_pUnitDescriptions != nullptr, "the game's tables"},
        {app.m_pD3DWrapper != nullptr && app.m_pSoundManager != nullptr && app.m_pDirectShow != nullptr,
         "the picture and sound"},
    };
    for (const auto& part : aParts)
        if (!part.m_bThere)
            return part.m_pszName;
    return nullptr;
}
} // namespace

bool CApp::SaveLoadThingRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave)
{
    if (bSave)
    {
        int32_t nIndex = -1;
        if (pObject != nullptr)
        {
            const auto it = m_SaveIndex.find(pObject);
            if (it != m_SaveIndex.end())
                nIndex = it->second;
        }
        return file.WriteInt(nIndex);
    }

    pObject = nullptr;
    int32_t nIndex = -1;
    if (!file.ReadInt(nIndex))
        return false;
    if (nIndex == -1)
        return true;
    // A position outside the list comes from a damaged file: the load stops here.
    if (nIndex < 0 || nIndex >= m_SaveObjects.GetSize() || m_SaveObjects[nIndex] == nullptr)
        return false;
    pObject = m_SaveObjects[nIndex];
    pObject->AddRef();
    return true;
}

void CApp::IndexSaveObjects()
{
    m_SaveIndex.clear();
    m_SaveIndex.reserve(static_cast<size_t>(m_SaveObjects.GetSize()));
    // An object listed twice keeps its first position, the one its record is read back at.
    for (int32_t i = 0; i < m_SaveObjects.GetSize(); ++i)
        m_SaveIndex.emplace(m_SaveObjects[i], i);
}

void CApp::ClearSaveObjects()
{
    m_SaveIndex.clear();
    m_SaveObjects.RemoveAll();
}

bool CApp::SaveLoadGame(const char* pszFile, bool bSave)
{
    // Refused in network play without a word, before any file is opened.
    if (IsNetworkGame() || pszFile == nullptr || *pszFile == '\0' || m_pWorld == nullptr ||
        m_pSaveHeader == nullptr)
        return false;
    if (m_pGameState == nullptr)
    {
        ReportSavedGameFailure(pszFile, bSave, "no game can run yet");
        return false;
    }
    // The whole save or load runs in the game state, the closing steps of a load included: the
    // strategic map, the camera and the world's things are only in place there. Asked from
    // another state (the menus, with or without a game behind them, or a video), the game state
    // stands in for the while, and whatever was loaded is parked with it afterwards.
    const bool bPush = m_pState != m_pGameState;
    if (bPush)
        PushState(askGAME);
    bool bDone = false;
    if (const char* pszMissing = MissingSavedGamePart(*this))
        ReportSavedGameFailure(pszFile, bSave, FormatString("%s is not there", pszMissing).c_str());
    else
        bDone = bSave ? SaveGame(pszFile) : LoadGame(pszFile);
    if (bPush)
        PopState();
    if (bDone)
        DebugTrace("Game %s: %s\n", bSave ? "saved" : "loaded", Platform::ResolvePath(pszFile).c_str());
    m_strPendingRotation.Empty();
    if (m_pD3DWrapper != nullptr)
        m_pD3DWrapper->EvictManagedResources();
    return bDone;
}

bool CApp::SaveGame(const char* pszFile)
{
    const std::string strTemporary = SavedGame::TemporaryName(pszFile);
    CBinaryFile file;
    if (!file.Open(strTemporary.c_str(), CBinaryFile::OPEN_WRITE_FOLDERS))
    {
        ReportSavedGameFailure(pszFile, true);
        return false;
    }
    const double dGameTime = m_pState != nullptr ? m_pState->GetGameTime() : 0.0;
    std::memcpy(m_pSaveHeader + SavedGame::HEADER_GAME_TIME, &dGameTime, sizeof(dGameTime));
    if (!m_bSavePictureReady)
        SavedGame::ClearPictures(m_pSaveHeader);
    const uint32_t dwMagic = SavedGame::HEADER_MAGIC;
    std::memcpy(m_pSaveHeader, &dwMagic, sizeof(dwMagic));

    SavedGridOrder::SBlock gridOrder;
    bool bDone = file.WriteInt(SavedGame::VERSION) && file.WriteMarker("CApp1") &&
                 file.Write(m_pSaveHeader, SavedGame::HEADER_SIZE);
    bDone = bDone && SaveContents(file, gridOrder) && file.WriteMarker("CApp2") &&
            WriteIdCounter(file, m_pThingRegistry->GetNextId()) && SavedNavigation::Write(file, *m_pWorld) &&
            SavedGridOrder::Write(file, gridOrder) &&
            SavedSessionBlock::Write(file, SavedSessionBlock::Capture());
    // Close reports what the buffer could not write out (a full disk shows here).
    bDone = file.Close() && bDone;
    if (!bDone)
    {
        Platform::DeleteFile(strTemporary);
        ReportSavedGameFailure(pszFile, true);
        return false;
    }
    if (!SavedGame::CommitFile(strTemporary, pszFile, m_strPendingRotation.GetView()))
    {
        ReportSavedGameFailure(pszFile, true);
        return false;
    }
    return true;
}

bool CApp::SaveContents(CBinaryFile& file, SavedGridOrder::SBlock& gridOrder)
{
    CUpdateManager* pScheduler = m_pWorld->IsLoaded() ? m_pWorld->m_pUpdateManager : nullptr;
    if (pScheduler == nullptr)
        return false;
    // The queued entities are entered into the navigation map first: the queue is not saved. The
    // lightmaps' cached model shadows go too: they hold references to the things being saved.
    m_pWorld->FlushAIMapQueue();
    g_LightmapsStorage.ClearShadowCache();
    CDynArray<CAgent*> aAgents(1024);
    pScheduler->GetAllAgents(aAgents);
    m_SaveObjects.RemoveAll();
    for (CAgent* pAgent : aAgents)
        m_SaveObjects.Add(pAgent);
    IndexSaveObjects();
    gridOrder = SavedGridOrder::Capture(*m_pWorld,
                                        [this](const CThing* pThing) -> int32_t
                                        {
                                            const auto it = m_SaveIndex.find(pThing);
                                            return it != m_SaveIndex.end() ? it->second : -1;
                                        });

    bool bDone = file.WriteInt(aAgents.GetSize());
    for (int i = 0; bDone && i < aAgents.GetSize(); ++i)
    {
        // An object of a class the file has no id for could not be read back: no file at all
        // is better than one that cannot be loaded.
        const int32_t nClassId = static_cast<int32_t>(aAgents[i]->m_dwClassBits);
        bDone = SavedGame::IsClassId(nClassId) && file.WriteInt(nClassId);
    }
    bDone = bDone && file.SaveLoadValue(m_dTime, true) && file.SaveLoadValue(m_dFrameTime, true) &&
            SaveLoadSections(file, true);
    if (bDone)
    {
        if (m_pModelManager != nullptr)
            m_pModelManager->SetInstanceAllocationStep(OBJECT_ALLOCATION_STEP);
        for (int i = 0; bDone && i < m_SaveObjects.GetSize(); ++i)
            bDone = m_SaveObjects[i]->SaveLoad(file, true);
        if (m_pModelManager != nullptr)
            m_pModelManager->SetInstanceAllocationStep(1);
    }
    bDone = bDone && m_pOverhead->SaveLoad2(file, true);
    ClearSaveObjects();
    return bDone;
}

bool CApp::SaveLoadSections(CBinaryFile& file, bool bSave)
{
    if (MissingSavedGamePart(*this) != nullptr)
        return false;
    uint8_t bInScriptScene = m_bInScriptScene ? 1 : 0;
    if (!m_pFireSettings->SaveLoad(file, bSave) || !file.SaveLoadValue(bInScriptScene, bSave))
        return false;
    m_bInScriptScene = bInScriptScene != 0;
    if (!bSave)
        m_pOverhead->UpdateVisibility();
    return m_pUnitDescriptions->SaveLoad(file, bSave) && m_pGameState->SaveLoad(file, bSave) &&
           m_pMenuState->SaveLoad(file, bSave) && m_pVideoState->SaveLoad(file, bSave) &&
           m_pD3DWrapper->SaveLoad(file, bSave) && m_pSoundManager->SaveLoad(file, bSave) &&
           m_pDirectShow->SaveLoad(file, bSave) && m_pCamera->SaveLoad(file, bSave) &&
           m_pGlobalWorld->SaveLoad(file, bSave) && m_pWorld->SaveLoad(file, bSave) &&
           m_pOverhead->SaveLoad(file, bSave) && m_pCursor->SaveLoad(file, bSave) &&
           m_pMissionScriptManager->SaveLoad(file, bSave);
}

bool CApp::ReadObjectTable(CBinaryFile& file, std::vector<int32_t>& aClassIds)
{
    int32_t nCount = 0;
    if (!file.ReadInt(nCount))
        return false;
    // Every id takes 4 bytes: a count the rest of the file cannot hold is damage, not a reason
    // to make millions of objects.
    const int64_t nRemaining = file.GetRemaining();
    if (nCount < 0 || nRemaining < 0 || static_cast<int64_t>(nCount) * 4 > nRemaining)
        return false;
    aClassIds.resize(static_cast<size_t>(nCount));
    if (nCount != 0 && !file.Read(aClassIds.data(), aClassIds.size() * sizeof(int32_t)))
        return false;
    // Classes this program cannot make yet are refused here too, before anything changes.
    for (int32_t nClassId : aClassIds)
        if (!SavedGame::IsClassId(nClassId) || !SavedGame::CanCreateObject(nClassId))
            return false;
    return true;
}

bool CApp::LoadGame(const char* pszFile)
{
    // Everything before the contents is checked first: a file that fails here changes nothing.
    CBinaryFile file;
    std::vector<uint8_t> aHeader(SavedGame::HEADER_SIZE);
    std::vector<int32_t> aClassIds;
    int32_t nVersion = 0;
    if (!file.Open(pszFile, CBinaryFile::OPEN_READ) || !file.ReadInt(nVersion) ||
        !file.CheckMarker("CApp1") || !file.Read(aHeader.data(), aHeader.size()) ||
        !ReadObjectTable(file, aClassIds))
    {
        ReportSavedGameFailure(pszFile, false);
        return false;
    }
    if (!SavedGame::IsReadableVersion(nVersion))
    {
        ReportSavedGameFailure(pszFile, false, "it was written by an earlier version of the game");
        return false;
    }

    SParkedGame parked;
    ParkRunningGame(*this, parked);
    // The model records' events and tweening states are shared with the parked game's units: they
    // wait until the load is accepted.
    if (m_pModelManager != nullptr)
        m_pModelManager->BeginLoadStaging();
    // The strategic map and the scripts read theirs aside too: a later section may still refuse.
    m_pGlobalWorld->BeginLoadStaging();
    m_pMissionScriptManager->BeginLoadStaging();
    m_bLoadingSavedGame = 1;
    m_nLoadedVersion = nVersion;
    m_SaveObjects.RemoveAll();
    m_SaveObjects.SetCapacity(static_cast<int>(aClassIds.size()));
    for (int32_t nClassId : aClassIds)
    {
        CRefCounted* pObject = SavedGame::CreateObject(nClassId);
        pObject->AddRef();
        m_SaveObjects.Add(pObject);
    }

    bool bDone = !m_pWorld->IsLoaded() && file.SaveLoadValue(m_dTime, false) &&
                 file.SaveLoadValue(m_dFrameTime, false) && SaveLoadSections(file, false);
    if (bDone)
    {
        if (m_pModelManager != nullptr)
            m_pModelManager->SetInstanceAllocationStep(OBJECT_ALLOCATION_STEP);
        for (int i = 0; bDone && i < m_SaveObjects.GetSize(); ++i)
            bDone = m_SaveObjects[i]->SaveLoad(file, false);
        if (m_pModelManager != nullptr)
            m_pModelManager->SetInstanceAllocationStep(1);
    }
    uint32_t nSavedNextId = 0;
    SNavigationLayer navigation;
    bool bNavigation = false;
    SavedGridOrder::SBlock gridOrder;
    bool bGridOrder = false;
    SavedSessionBlock::SBlock session;
    bool bSession = false;
    int nMismatchedCells = 0;
    bDone = bDone && m_pOverhead->SaveLoad2(file, false) && file.CheckMarker("CApp2") &&
            ReadIdCounter(file, nSavedNextId) && SavedNavigation::Read(file, navigation, bNavigation) &&
            SavedGridOrder::Read(file, gridOrder, bGridOrder) &&
            (!bGridOrder || SavedSessionBlock::Read(file, session, bSession)) && m_pWorld->IsLoaded() &&
            m_pWorld->Validate() &&
            SavedGridOrder::Apply(
                *m_pWorld, gridOrder,
                [this](int32_t nIndex) -> CThing* {
                    return nIndex < m_SaveObjects.GetSize() ? dynamic_cast<CThing*>(m_SaveObjects[nIndex])
                                                            : nullptr;
                },
                nMismatchedCells);
    if (bDone)
        m_pThingRegistry->RaiseNextId(nSavedNextId);
    file.Close();
    // The interface's game part holds objects of both games: the one that stays is decided here,
    // while the parked world and the loaded objects are still there to let go of.
    m_pOverhead->EndLoad(bDone);

    // The list's references go last, so that a failed load can still reach every object it made:
    // each lets go of what it holds first, which also breaks the loops a damaged file can make.
    if (!bDone)
        for (CRefCounted* pObject : m_SaveObjects)
            if (CAgent* pAgent = dynamic_cast<CAgent*>(pObject))
                pAgent->FreeReferences();
    CDynArray<CRefCounted*> aObjects(std::move(m_SaveObjects));
    m_SaveObjects = CDynArray<CRefCounted*>(1024);
    ClearSaveObjects();
    for (CRefCounted* pObject : aObjects)
        pObject->Release();
    m_bLoadingSavedGame = 0;

    if (!bDone)
    {
        if (m_pModelManager != nullptr)
            m_pModelManager->DiscardLoadStaging();
        m_pGlobalWorld->EndLoadStaging(false);
        m_pMissionScriptManager->EndLoadStaging(false);
        RestoreParkedGame(*this, parked);
        ReportSavedGameFailure(pszFile, false);
        return false;
    }
    std::memcpy(m_pSaveHeader, aHeader.data(), aHeader.size());
    DropParkedGame(*this, parked);
    if (m_pModelManager != nullptr)
        m_pModelManager->CommitLoadStaging();
    m_pGlobalWorld->EndLoadStaging(true);
    m_pMissionScriptManager->EndLoadStaging(true);
    // The loaded game's lobby settings and losses replace the running game's (none in a file
    // written before they were saved, and in a single-player game).
    SavedSessionBlock::Apply(session);
    // The loaded buildings' surfaces and footprints enter the new navigation map; until then
    // nothing walks on a building.
    RebuildLoadedNavigation(*m_pWorld);
    // The saved map takes the place of the one built from the standing buildings; one that does not
    // fit them leaves the built one.
    if (bNavigation && !SavedNavigation::Restore(*m_pWorld, navigation))
        DebugTrace("The saved navigation map of \"%s\" was not put back.\n", pszFile);
    if (nMismatchedCells > 0)
        DebugTrace("%d grid cells of \"%s\" keep the order they were loaded in.\n", nMismatchedCells,
                   pszFile);
    // A loaded game resumes through the game state's prewarm.
    m_pGameState->RequestReset();
    return true;
}

void CApp::ReportSavedGameFailure(const char* pszFile, bool bSave, const char* pszReason)
{
    // The player reads the path as the system writes it, not as the data paths are written.
    std::string strText = FormatString(bSave ? "The game could not be saved to \"%s\""
                                             : "The saved game \"%s\" could not be loaded",
                                       Platform::ResolvePath(pszFile).c_str());
    if (pszReason != nullptr)
        strText += std::string(": ") + pszReason;
    strText += ".\n";
    DebugTrace("%s", strText.c_str());
    if (m_pConsole != nullptr)
        m_pConsole->Print(strText.c_str());
    if (m_pD3DWrapper != nullptr)
    {
        m_pD3DWrapper->m_strNotice = Platform::NarrowToWide(strText.substr(0, strText.size() - 1));
        m_pD3DWrapper->m_fNoticeTime = 5.0f;
    }
}
