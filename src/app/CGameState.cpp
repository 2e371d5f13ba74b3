#include "app/CGameState.h"

#include "app/CApp.h"
#include "app/CAppMultiplayerSession.h"
#include "app/NetDigest.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CSoundManager.h"
#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/CInput.h"
#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/CPerfCounters.h"
#include "core/Math.h"
#include "core/PlainName.h"
#include "effects/CGrimReaper.h"
#include "hud/COverhead.h"
#include "lightmaps/LightmapsStorage.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/NetworkDebugDraw.h"
#include "net/Session.h"
#include "platform/Timer.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/CModelManager.h"
#include "render/D3DWrapper.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/CMissionScriptManager.h"
#include "ui/CGUIManager.h"
#include "ui/MultiplayerScripts.h"
#include "world/CWorld.h"
#include "world/CWorldSnapshot.h"

namespace
{
// The game runs 15 % faster than the interface's nominal speed (the single-precision factor).
const double GAME_SPEED_FACTOR = static_cast<double>(1.15f);
// The frame limiter's carry from one frame to the next.
float g_fFrameLimitCarry = 0.0f;
constexpr int PREWARM_FRAMES = 24;
} // namespace

CGameState::CGameState()
    : CAppState(true), m_pParkedGlobalWorld(nullptr), m_pWorldSnapshot(nullptr), m_pParkedCamera(nullptr),
      m_pParkedGrimReaper(nullptr), m_bNewGame(0), m_nRivalTraceFrames(0), m_bSinglePlayer(false),
      m_bPrewarming(0), m_nPrewarmFrame(-1), m_fLoadingProgress(-1.0f), m_bHideLoadingScreen(0),
      m_fMaxFPS(0.0f), m_fDifficultyA(1.0f), m_fDifficultyB(1.0f), m_fDifficultyC(1.0f)
{
    CSettings& settings = g_pApp->m_Settings;
    m_dGameSpeed = static_cast<double>(settings.GetFloat("Game/TimeSpeed", 1.15f)) * GAME_SPEED_FACTOR;
    m_dDayTimeSpeed = settings.GetFloat("Game/DayTimeSpeed", 100.0f);
    m_dDayTime = static_cast<double>(settings.GetFloat("Game/StartTime", 13.0f)) * 3600.0;
    ApplyDifficulty();
    m_fMaxFPS = settings.GetFloat("Debug/MaxFPS", 0.0f);
    if (g_pApp->m_pConsole)
        g_pApp->m_pConsole->AddVariable(CONSOLE_FLOAT, "MaxFPS", &m_fMaxFPS, false, SConsoleValue(),
                                        SConsoleValue(), false);
}

CGameState::~CGameState()
{
    if (g_pApp && g_pApp->m_pConsole)
        g_pApp->m_pConsole->RemoveEntry("MaxFPS");
    // The camera may hold a thing of the stored world: it lets go while that world still exists.
    delete m_pParkedCamera;
    delete m_pWorldSnapshot;
    delete m_pParkedGlobalWorld;
    delete m_pParkedGrimReaper;
}

void CGameState::ApplyDifficulty()
{
    const float d = static_cast<float>(g_pApp->m_Settings.GetInt("Options/Game/Difficulty", 2)) * 0.25f;
    if (d < 0.5f)
    {
        m_fDifficultyA = 3.0f - 4.0f * d;
        m_fDifficultyC = m_fDifficultyA;
        m_fDifficultyB = 1.5f * d + 0.25f;
    }
    else
    {
        const float t = 2.0f * (d - 0.5f);
        m_fDifficultyA = 1.0f - 0.14999998f * t;
        m_fDifficultyB = 1.0f + 0.29999995f * t;
        m_fDifficultyC = 1.0f;
    }
}

float CGameState::GetDifficultyFactorA() const
{
    if (g_pApp->IsInScriptScene())
        return 1.0f;
    return g_pApp->IsTutorial() ? 1.5f : m_fDifficultyA;
}

float CGameState::GetDifficultyFactorB() const
{
    if (g_pApp->IsInScriptScene())
        return 1.0f;
    return g_pApp->IsTutorial() ? 0.5f : m_fDifficultyB;
}

float CGameState::GetDifficultyFactorC() const
{
    if (g_pApp->IsInScriptScene())
        return 1.0f;
    return g_pApp->IsTutorial() ? 2.0f : m_fDifficultyC;
}

void CGameState::RequestNewGame()
{
    m_bNewGame = 1;
    // A lobby's game that no other person shares plays as a single-player game: it saves, loads
    // and leaves for the menu as one.
    m_bSinglePlayer = !IsSessionShared();
    ForgetKeptSessionSettings();
    m_dDayTimeSpeed = g_pApp->m_Settings.GetFloat("Game/DayTimeSpeed", 100.0f);
}

bool CGameState::IsSinglePlayerGame() const
{
    return !g_pApp->IsNetworkGame() && m_bSinglePlayer;
}

void CGameState::Enter(bool bTemporary, bool bResumed)
{
    CAppState::Enter(bTemporary, bResumed);
    const bool bFull = !bTemporary && !bResumed;

    // Give back what Leave kept, but never over something the application holds meanwhile.
    CWorld* pWorld = g_pApp->m_pWorld;
    if (pWorld && !pWorld->m_pGrimReaper)
    {
        pWorld->m_pGrimReaper = m_pParkedGrimReaper;
        m_pParkedGrimReaper = nullptr;
    }
    if (!g_pApp->m_pCamera)
    {
        g_pApp->m_pCamera = m_pParkedCamera;
        m_pParkedCamera = nullptr;
    }
    if (!g_pApp->m_pGlobalWorld)
    {
        g_pApp->m_pGlobalWorld = m_pParkedGlobalWorld;
        m_pParkedGlobalWorld = nullptr;
    }

    if (g_pApp->m_pOverhead)
        g_pApp->m_pOverhead->Activate(bTemporary || bResumed);
    if (bFull && g_pApp->m_pInput)
        g_pApp->m_pInput->SetMode(1);
    if (m_pWorldSnapshot && pWorld)
    {
        pWorld->RestoreSnapshot(m_pWorldSnapshot);
        delete m_pWorldSnapshot;
        m_pWorldSnapshot = nullptr;
    }
    if (m_bNewGame && bFull)
        StartNewGame();
    if (g_pApp->m_pOverhead)
        g_pApp->m_pOverhead->RebuildLayoutIfResized();
    if (bFull && g_pApp->m_pD3DWrapper)
        g_pApp->m_pD3DWrapper->m_bMouseLagFix = g_pApp->m_Settings.GetBool("Debug/MouseLagFixInGame", false);
}

std::string CGameState::ChooseMissionScript() const
{
    const CNetworkManager* pNet = g_pApp->m_pNetworkManager;
    const CGlobalWorld* pGlobalWorld = g_pApp->m_pGlobalWorld;
    const CArea* pArea = pGlobalWorld ? pGlobalWorld->m_pCurrentArea : nullptr;
    const std::string strArea = pArea ? pArea->GetName() : std::string();

    if (pNet && pNet->m_pServer)
        return IsPlainName(strArea) ? GetMultiplayerScriptPath(strArea, pNet->m_pServer->GetGameType())
                                    : std::string();
    if (pNet && pNet->m_pClient)
        return "Data\\Scripts\\MPWait.dsc";
    if (pGlobalWorld && pGlobalWorld->IsGlobalMission())
        return "Data\\Scripts\\GlobalMission.dsc";
    // The area name comes from the strategic map's files or a saved game: it may only name a
    // script inside the scripts folder.
    if (!IsPlainName(strArea))
        return std::string();
    if (pGlobalWorld && pGlobalWorld->IsDemoMode())
        return "Data\\Scripts\\" + strArea + "_Demo.dsc";
    return "Data\\Scripts\\" + strArea + ".dsc";
}

void CGameState::StartNewGame()
{
    // The players' colours over a network come from the session's settings.
    g_pApp->UpdatePlayerSlots();
    if (g_pApp->m_pDirectShow)
        g_pApp->m_pDirectShow->ResetPlaylist();
    if (g_pApp->m_pCamera)
    {
        g_pApp->m_pCamera->Reset();
        g_pApp->m_pCamera->ResetBinding();
    }
    if (g_pApp->m_pOverhead)
        g_pApp->m_pOverhead->StartNewGame();
    if (g_pApp->m_pGlobalWorld)
        g_pApp->m_pGlobalWorld->StartNewGame();
    if (g_pApp->m_pMissionScriptManager)
        g_pApp->m_pMissionScriptManager->StopAllScripts();

    // The area's minimap pictures load before the mission script starts: loading them hides the
    // whole map again, and a script that opens part of it in its first lines would lose that.
    if (g_pApp->m_pOverhead != nullptr && g_pApp->m_pGlobalWorld != nullptr &&
        g_pApp->m_pGlobalWorld->m_pCurrentArea != nullptr)
        g_pApp->m_pOverhead->SetArea(g_pApp->m_pGlobalWorld->m_pCurrentArea->GetName().c_str());

    CSettings& settings = g_pApp->m_Settings;
    if (settings.GetBool("Debug/MainMission", true))
    {
        const std::string strScript = ChooseMissionScript();
        if (!strScript.empty() && g_pApp->m_pMissionScriptManager)
            g_pApp->m_pMissionScriptManager->StartScript(strScript);
        else if (strScript.empty())
            DebugTrace("No mission script can be started for this area\n");
    }
    else if (g_pApp->m_pNetworkManager && g_pApp->m_pNetworkManager->m_pServer)
    {
        const CVector3 vTarget = settings.GetVector("Debug/Camera/Target", CVector3(635.0f, 1486.0f, 165.0f));
        const CVector3 vPosition =
            settings.GetVector("Debug/Camera/Position", CVector3(623.0f, 1622.0f, 181.0f));
        g_pApp->m_pNetworkManager->m_pServer->SendCameraPosition(vTarget, vPosition, false);
    }
    // A mission script may place the player's camera; where none did, an area opens over its town
    // or start place rather than wherever the settings' start eye happens to fall.
    if (g_pApp->m_pCamera && g_pApp->m_pWorld)
        g_pApp->m_pWorld->StartViewOverArea(g_pApp->m_pCamera->m_vEye);
    TraceAreaEntered();
    m_bNewGame = 0;
    // The load took its time inside this frame: the interface's clock does not jump by it, or a
    // script's opening fade would be over before the first picture.
    g_pApp->HoldFrameTime();
}

void CGameState::TraceAreaEntered()
{
    const CGlobalWorld* pGlobalWorld = g_pApp->m_pGlobalWorld;
    const CArea* pArea = pGlobalWorld ? pGlobalWorld->m_pCurrentArea : nullptr;
    DebugTrace("Area entered: %s\n", pArea ? pArea->GetName().c_str() : "(none)");
    m_nRivalTraceFrames = RIVAL_TRACE_FRAMES;
}

void CGameState::TraceComputerPlayers()
{
    if (m_nRivalTraceFrames <= 0)
        return;
    // The computer players take their towns at their manager's first update after the area's units
    // are made: the line waits for that, or for the frames to run out in an area without any.
    const CAIRivalManager* pRivals = g_pApp->m_pWorld ? g_pApp->m_pWorld->m_pAIRivalManager : nullptr;
    const int nGenerals = pRivals ? pRivals->GetGeneralCount() : 0;
    if (nGenerals == 0 && --m_nRivalTraceFrames > 0)
        return;
    int nComputerPlayers = 0;
    for (int i = 0; i < nGenerals; ++i)
        if (!pRivals->IsHumanPlayer(pRivals->GetGeneralAt(i)->GetPlayer()))
            ++nComputerPlayers;
    DebugTrace("Computer players: %d\n", nComputerPlayers);
    m_nRivalTraceFrames = 0;
}

void CGameState::Leave(bool bTemporary, bool bSuspended)
{
    CAppState::Leave(bTemporary, bSuspended);
    if (g_pApp->m_pOverhead)
        g_pApp->m_pOverhead->Deactivate(bTemporary);

    // Park what only a game needs, so code running in the other states finds null members.
    if (g_pApp->m_pGlobalWorld)
    {
        delete m_pParkedGlobalWorld;
        m_pParkedGlobalWorld = g_pApp->m_pGlobalWorld;
        g_pApp->m_pGlobalWorld = nullptr;
    }
    if (g_pApp->m_pCamera)
    {
        delete m_pParkedCamera;
        m_pParkedCamera = g_pApp->m_pCamera;
        g_pApp->m_pCamera = nullptr;
    }
    CWorld* pWorld = g_pApp->m_pWorld;
    if (pWorld && pWorld->m_pGrimReaper)
    {
        delete m_pParkedGrimReaper;
        m_pParkedGrimReaper = pWorld->m_pGrimReaper;
        pWorld->m_pGrimReaper = nullptr;
    }
    if (pWorld && pWorld->IsLoaded())
    {
        delete m_pWorldSnapshot;
        m_pWorldSnapshot = new CWorldSnapshot;
        pWorld->StoreSnapshot(m_pWorldSnapshot);
    }
}

void CGameState::Update()
{
    SetFpuMode();
    if (!m_bPrewarming && g_pApp->m_pInput)
        g_pApp->m_pInput->Update();
    if (g_pApp->m_pNetworkManager)
        g_pApp->m_pNetworkManager->Update();
    if (g_pApp->m_pOverhead)
        g_pApp->m_pOverhead->Update();
    if (g_pApp->m_pGUIManager)
        g_pApp->m_pGUIManager->Update();
    UpdateAudio();
    if (g_pApp->m_pConsole)
        g_pApp->m_pConsole->Update();
    if (g_pApp->m_pGlobalWorld)
        g_pApp->m_pGlobalWorld->Update();

    // A quick save waits for its picture with the game stopped.
    if (g_pApp->m_nQuickSaveCountdown != 0)
        m_dGameSpeed = 0.0;
    else if (g_pApp->m_pOverhead)
        m_dGameSpeed = static_cast<double>(g_pApp->m_pOverhead->GetGameSpeed()) * GAME_SPEED_FACTOR;

    if (g_pApp->m_pMissionScriptManager)
        g_pApp->m_pMissionScriptManager->UpdateWaits();
    if (g_pApp->m_pWorld && g_pApp->m_pWorld->m_pAIRivalManager)
        GetInputManager(g_pApp->m_pWorld->m_pAIRivalManager)->Update();
    if (g_pApp->m_pModelManager)
        g_pApp->m_pModelManager->UpdateSkyLights();
    if (g_pApp->m_pWorld)
        g_pApp->m_pWorld->Update();
    TraceComputerPlayers();
    UpdateNetDigest();
    if (g_pApp->m_pCursor)
        g_pApp->m_pCursor->Update();
    LimitFrameRate();
}

void CGameState::LimitFrameRate()
{
    if (m_fMaxFPS < 0.1f)
        return;
    const float t = static_cast<float>(1.0 / m_fMaxFPS - (g_pApp->m_dFrameTime - g_fFrameLimitCarry));
    if (t > 0.0f)
        Platform::Sleep(static_cast<uint32_t>(t * 1000.0f));
    g_fFrameLimitCarry = t;
}

void CGameState::Render()
{
    SetFpuMode();
    if (g_pApp->m_pWorld)
        g_pApp->m_pWorld->Render();
    if (g_pApp->m_pCamera)
        g_pApp->m_pCamera->GetDebugText();
    if (g_pApp->m_pSoundManager)
        g_pApp->m_pSoundManager->DrawStatistics();
    if (g_pApp->m_pNetworkManager)
        DrawNetworkDebugInfo(*g_pApp->m_pNetworkManager);
    if (g_pApp->m_pOverhead)
        g_pApp->m_pOverhead->Render();
    if (g_pApp->m_pGUIManager)
        g_pApp->m_pGUIManager->Render();
    RenderPerfCounters();
    RenderCursorAndConsole();
    if (g_pApp->m_pD3DWrapper)
        g_pApp->m_pD3DWrapper->DrawGraphs();
    if (m_fLoadingProgress >= 0.0f)
    {
        g_pApp->SetLoadingScreenProgress(m_fLoadingProgress);
        m_fLoadingProgress = -1.0f;
    }
    if (m_bHideLoadingScreen)
    {
        g_pApp->CloseLoadingScreen();
        m_bHideLoadingScreen = 0;
    }
}

void CGameState::Reset()
{
    if (g_pApp->m_pWorld)
        g_pApp->m_pWorld->ReleaseModels();
    if (g_pApp->m_Settings.GetBool("Debug/DisablePrewarm", true))
    {
        g_pApp->SetLoadingScreenProgress(1.0f);
        return;
    }
    m_bPrewarming = 1;
    if (g_pApp->m_pD3DWrapper)
        g_pApp->m_pD3DWrapper->EvictManagedResources();
    m_dGameSpeed = 0.0;
    g_LightmapsStorage.PrewarmTextures();
    for (int i = 0; i < PREWARM_FRAMES; ++i)
    {
        m_nPrewarmFrame = i;
        m_fLoadingProgress = static_cast<float>(i + 1) / PREWARM_FRAMES;
        if (!g_pApp->IsNetworkGame() && i == PREWARM_FRAMES - 1)
            m_bHideLoadingScreen = 1;
        Frame();
        if (!m_bUpdated)
            g_pApp->MeasureFrameTime();
    }
    m_nPrewarmFrame = -1;
    m_bPrewarming = 0;
}

bool CGameState::SaveLoad(CBinaryFile& file, bool bSave)
{
    // Saved games are refused in network play, before the stream is touched.
    if (g_pApp->IsNetworkGame())
        return false;
    if (!CAppState::SaveLoad(file, bSave))
        return false;
    // Four bytes that mean nothing; the record's success is the clock record's.
    int32_t nUnused = 0;
    file.SaveLoadInt(nUnused, bSave);
    if (!bSave)
        m_bSinglePlayer = true;
    return true;
}
