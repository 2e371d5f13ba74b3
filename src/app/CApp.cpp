/*
 * Builds and tears down the application object, reads the command-line switches and chooses
 * between the game, menu and video states. The constructor parks the values of the lower layers'
 * doors, publishes the object through globals and installs the links; the destructor deletes the
 * managers in a fixed order and then gives the doors back. RequestState only notes the wanted
 * state in m_pRequestedState, while PushState and PopState change m_pState at once and call Leave
 * and Enter themselves. PlayVideo builds on RequestState and keeps the state to return to until
 * ApplyDeferredStateRequest asks for it.
 */
#include "app/CApp.h"
#include "app/AppDoors.h"
#include "app/AudioLinks.h"
#include "app/CAppControlDoors.h"
#include "app/CAppMenuHost.h"
#include "app/CAppNetworkPanelSession.h"
#include "app/CAppOverheadHost.h"
#include "app/CommandInputHost.h"
#include "app/RenderLinks.h"

#include "audio/AudioServices.h"
#include "control/ControlServices.h"
#include "core/CoreServices.h"
#include "hud/HudServices.h"
#include "net/Session.h"
#include "render/RenderServices.h"
#include "script/ScriptScreenHold.h"
#include "script/ScriptServices.h"
#include "ui/UIServices.h"
#include "units/UnitLife.h"
#include "world/CGameClock.h"
#include "world/CGameTables.h"

#include "app/AutoLog.h"
#include "app/CAppLobbySession.h"
#include "app/CAppTerrainHost.h"
#include "app/CGameState.h"
#include "app/EnvironmentLinks.h"
#include "app/UnitLifeLinks.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CSoundManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/CInput.h"
#include "core/CConsole.h"
#include "core/CFileCache.h"
#include "core/CPerfCounters.h"
#include "core/CStringTable.h"
#include "core/FileOpenLog.h"
#include "core/LocalizedText.h"
#include "effects/CFireSettings.h"
#include "hud/COverhead.h"
#include "net/CNetClient.h"
#include "net/CNetworkManager.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "platform/TextCodePage.h"
#include "platform/Window.h"
#include "render/CModelManager.h"
#include "render/D3DWrapper.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/CMissionScriptManager.h"
#include "things/CThingRegistry.h"
#include "ui/CGUIManager.h"
#include "ui/menus/CMenuManager.h"
#include "units/CAIDescriptionManager.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CWorld.h"

#include <cstring>

// Null until the constructor sets it, so code that can run earlier has to test it.
CApp* g_pApp = nullptr;

namespace
{
// Deletes a manager and nulls its member, telling the trace hook.
template <class T>
void Release(T*& pObject, const char* pszName)
{
    // Does nothing for a null member, so managers that were never made need no test at the call.
    // The member is nulled after the delete: code run by the object's destructor still sees the
    // old pointer.
    if (!pObject)
        return;
    delete pObject;
    pObject = nullptr;
    if (g_pApp && g_pApp->m_pfnTrace)
        g_pApp->m_pfnTrace(pszName);
}
} // namespace

CApp::CApp()
    : m_pfnUserName(nullptr), m_pfnStartSeed(nullptr), m_nFrameLimit(0), m_nFramesCompleted(0),
      m_pfnReadCounter(nullptr), m_pfnCounterFrequency(nullptr), m_pfnReadMilliseconds(nullptr),
      m_pfnTrace(g_pfnTrace), m_nNetMode(g_nNetMode), m_pD3DWrapper(g_pD3DWrapper), m_pInput(g_pInput),
      m_pSoundManager(g_pSoundManager), m_pDirectShow(g_pDirectShow), m_pNetworkManager(g_pNetworkManager),
      m_pGlobalWorld(g_pGlobalWorld), m_pAutoLog(nullptr), m_pCamera(g_pCamera),
      m_pPerfCounters(g_pPerfCounters), m_pConsole(g_pConsole), m_pCursor(g_pCursor), m_pWorld(g_pWorld),
      m_pModelManager(g_pModelManager), m_pUnitDescriptions(g_GameTables.m_pUnitDescriptions),
      m_pFireSettings(g_GameTables.m_pFireSettings), m_pThingRegistry(g_GameTables.m_pThingRegistry),
      m_pStringTable(g_pStringTable), m_pAIDescriptions(g_GameTables.m_pAIDescriptions),
      m_pGUIManager(g_pGUIManager), m_pOverhead(g_pOverhead), m_pMenuManager(g_pMenuManager),
      m_pMissionScriptManager(g_pMissionScriptManager), m_pFileCache(g_pFileCache), m_bVortikMode(false),
      m_bInvulnerability(g_bInvulnerability), m_nVideoOptionsMode(1), m_nQuickSaveCountdown(0),
      m_bLoadingSavedGame(0), m_nLoadedVersion(0), m_SaveObjects(1024), m_pWindow(Platform::g_pMainWindow),
      m_bActive(false), m_bWindowed(Platform::g_bMainWindowed), m_bCloseRequested(false),
      m_bFirstMenuFrame(true), m_bReplayingMessages(false), m_bInScriptScene(false), m_pState(nullptr),
      m_pGameState(nullptr), m_pMenuState(nullptr), m_pVideoState(nullptr), m_pRequestedState(nullptr),
      m_bStatePushed(false), m_pPushedFromState(nullptr), m_nDeferredStateKind(askNONE), m_bPendingIsSave(0),
      m_bQuickLoadRequested(false), m_bHoldFrameTime(true), m_bUseQPC(false), m_nCounterFrequency(0),
      m_nLastCounter(0), m_dTime(g_AppClock.dTime), m_dFrameTime(g_AppClock.dFrameTime),
      m_dRawTime(g_AppClock.dRawTime), m_dRawFrameTime(g_AppClock.dRawFrameTime), m_nLastMilliseconds(0),
      m_bWaitForSavePicture(false), m_bSavePictureReady(false), m_pSaveHeader(nullptr), m_bCapturing(false),
      m_bScreenshotRequested(false), m_pVideoCapture(nullptr), m_nCaptureSleep(10), m_bCaptureLimitFPS(true),
      m_PlayerSlots(g_Session.aPlayerSlots), m_fAIPower(g_Session.fAIPower), m_nQuitCode(0)
{
    // The members above are the doors of the layers below: start them as a new program would, and
    // keep what an application made before this one put there.
    m_pParkedDoors = ParkAppDoors();
    // From here on the constructor writes its own starting values, so all of this has to follow
    // the parking above.
    g_pGameSession = &GetNetworkSession();
    g_GameClock.SetScriptHold(&GetMissionScriptScreenHold());
    // Each of the ten slots starts out holding its own index.
    for (int i = 0; i < 10; ++i)
        m_PlayerSlots[i] = static_cast<uint8_t>(i);
    // Until a frame has been measured the frame times hold a thirtieth of a second, so early users
    // do not get zero.
    m_dFrameTime = 1.0 / 30.0;
    m_dRawFrameTime = 1.0 / 30.0;
    g_pSettings = &m_Settings;
    // Set before the Install calls below, so that whatever they reach already finds this
    // application.
    g_pAppHost = this;
    g_pApp = this;
    InstallEnvironmentLinks();
    InstallUnitLifeLinks();
    InstallAudioLinks();
    InstallRenderLinks();
    InstallControlDoors();
    InstallCommandInputHost();
    InstallMenuHost();
    m_pLobbySession = std::make_unique<CAppLobbySession>(*this);
    InstallOverheadHost();
    InstallNetworkPanelSession();
}

CApp::~CApp()
{
    // Ends a running capture while the window, the device and the managers still exist.
    if (m_bCapturing)
        ToggleVideoCapture();
    // The world is emptied while the other managers are alive; the object itself is deleted
    // further down.
    if (m_pWorld && m_pWorld->IsLoaded())
        m_pWorld->Clear(true);

    // These three only point at the states owned by the members released below, so they are nulled
    // and not deleted. From here on GetStateKind answers askNONE.
    m_pState = nullptr;
    m_pRequestedState = nullptr;
    m_pPushedFromState = nullptr;
    Release(m_pGameState, "CGameState");
    Release(m_pMenuState, "CMenuState");
    Release(m_pVideoState, "CVideoState");
    Release(m_pMenuManager, "CMenuManager");

    Release(m_pAutoLog, "AutoLog");
    Release(m_pCamera, "CCamera");
    Release(m_pGlobalWorld, "CGlobalWorld");
    Release(m_pModelManager, "CModelManager");
    Release(m_pUnitDescriptions, "CUnitDescriptionManager");
    Release(m_pFireSettings, "CFireSettings");
    Release(m_pAIDescriptions, "CAIDescriptionManager");
    Release(m_pThingRegistry, "CThingRegistry");
    // The text lookup may be using this very table, so it is detached before the table is deleted.
    // A table set by someone else is left in place.
    if (GetLocalizedTextTable() == m_pStringTable)
        SetLocalizedTextTable(nullptr);
    Release(m_pStringTable, "CStringTable");
    Release(m_pMissionScriptManager, "CMissionScriptManager");
    Release(m_pFileCache, "CFileCache");
    Release(m_pConsole, "CConsole");
    Release(m_pCursor, "CCursor");
    Release(m_pWorld, "CWorld");
    // The streams report every open to the in-game interface: stop before it goes.
    SetFileOpenObserver(nullptr);
    Release(m_pOverhead, "COverhead");
    Release(m_pGUIManager, "CGUIManager");
    Release(m_pNetworkManager, "CNetworkManager");
    Release(m_pDirectShow, "CDirectShowWrapper");
    RemoveVoiceCommands();
    Release(m_pSoundManager, "CSoundManager");

    if (m_pWindow)
        m_pWindow->Destroy();
    Release(m_pWindow, "CWindow");

    // The device goes after every manager that holds resources through it; the input manager's
    // destructor ends the input thread.
    CAppTerrainHost::Uninstall();
    Release(m_pD3DWrapper, "D3DWrapper");
    Release(m_pInput, "CInput");
    Release(m_pPerfCounters, "CPerfCounters");

    // Comes after the last Release, because Release nulls members and reads the trace hook through
    // g_pApp, and both must still belong to this object then.
    RestoreAppDoors(m_pParkedDoors);
    m_pParkedDoors = nullptr;
    delete[] m_pSaveHeader;
    m_pSaveHeader = nullptr;
    // The single-instance lock is held to the very end.
    m_pInstanceLock.reset();
}

// Switches are found wherever their text occurs, even inside a longer word, so a new switch must
// not contain the text of an old one. The address and the name are appended to their members, so a
// second call would add to them.
void CApp::ParseCommandLine(const char* pszCommandLine)
{
    if (!pszCommandLine)
        return;
    const char* pText = pszCommandLine;
    auto skipBlanks = [](const char* p)
    {
        while (*p == ' ' || *p == '\t')
            ++p;
        return p;
    };

    // "-host" wins when both switches are given; the address after "-connect" is then ignored.
    if (std::strstr(pText, "-host"))
        m_nNetMode = 1;
    else if (const char* pConnect = std::strstr(pText, "-connect"))
    {
        m_nNetMode = 2;
        // The 8 skips the switch itself, and the address runs to the next blank. "-connect server1
        // -name "Player"" gives mode 2, address server1 and name Player.
        for (const char* p = skipBlanks(pConnect + 8); *p && *p != ' ' && *p != '\t'; ++p)
            m_strConnectAddress += CStr(*p);
    }
    // The name is read only for a network game, and only in quotes; without a closing quote it
    // runs to the end of the text.
    if (m_nNetMode != 0)
    {
        if (const char* pName = std::strstr(pText, "-name"))
        {
            const char* p = skipBlanks(pName + 5);
            if (*p == '"')
                for (++p; *p && *p != '"'; ++p)
                    m_strNetName += CStr(*p);
        }
    }

    // Test and headless-demo runs: "-frames N" ends the run with exit code 0 after N frames.
    if (const char* pFrames = std::strstr(pText, "-frames"))
    {
        const char* p = skipBlanks(pFrames + 7);
        int32_t nFrames = 0;
        // The bound is tested before each digit, so the largest result is 99999999 * 10 + 9 =
        // 999999999, which fits 32 bits. Without digits the limit is 0, the value it has when the
        // switch is absent.
        for (; *p >= '0' && *p <= '9' && nFrames < 100000000; ++p)
            nFrames = nFrames * 10 + (*p - '0');
        m_nFrameLimit = nFrames;
    }
}

void CApp::CriticalError(const char* pszText)
{
    // A full-screen window is taken out of the way first, so that it does not cover the message.
    if (m_pWindow && m_pWindow->IsCreated() && !m_bWindowed)
    {
        m_pWindow->Minimize();
        m_pWindow->Hide();
    }
    const std::string strText = Platform::NarrowToUtf8(pszText ? pszText : "");
    // The window is passed along only once it has been created; an error during startup goes
    // without one.
    Platform::FatalExit(strText.c_str(), "Critical Error", 3,
                        m_pWindow && m_pWindow->IsCreated() ? m_pWindow : nullptr);
}

// Null for an unknown kind and also for a state that has not been made yet, so callers have to
// allow for null.
CAppState* CApp::GetStateOfKind(int nKind) const
{
    switch (nKind)
    {
    case askGAME:
        return m_pGameState;
    case askMENU:
        return m_pMenuState;
    case askVIDEO:
        return m_pVideoState;
    default:
        return nullptr;
    }
}

bool CApp::IsInGameState() const
{
    return GetStateKind() == askGAME;
}

int CApp::GetStateKind() const
{
    // Must come first: with no current state and no game state made, both pointers are null and
    // the comparison below would answer askGAME.
    if (!m_pState)
        return askNONE;
    if (m_pState == m_pGameState)
        return askGAME;
    if (m_pState == m_pMenuState)
        return askMENU;
    if (m_pState == m_pVideoState)
        return askVIDEO;
    return askNONE;
}

CGameState* CApp::GetGameState() const
{
    // The cast is unchecked and relies on m_pGameState holding nothing but a CGameState. Null
    // stays null.
    return static_cast<CGameState*>(m_pGameState);
}

void CApp::RequestState(int nKind)
{
    // A later request replaces an earlier one, and a kind without a state clears it.
    m_pRequestedState = GetStateOfKind(nKind);
    if (nKind == askMENU)
        ArmSavePicture();
}

void CApp::PushState(int nKind)
{
    // The state beneath gets (false, true) here and again on its Enter in PopState; the pushed
    // state gets (true, false) on its Enter and on its later Leave. m_pState changes between the
    // two calls, so each state sees itself as the current one.
    if (m_pState)
        m_pState->Leave(false, true);
    // There is one place to remember the state beneath, so pushes do not nest: a second one before
    // PopState would lose the first.
    m_pPushedFromState = m_pState;
    m_pState = GetStateOfKind(nKind);
    if (m_pState)
        m_pState->Enter(true, false);
    m_bStatePushed = true;
}

void CApp::PopState()
{
    if (m_pState)
        m_pState->Leave(true, false);
    m_pState = m_pPushedFromState;
    m_pPushedFromState = nullptr;
    if (m_pState)
        m_pState->Enter(false, true);
    m_bStatePushed = false;
}

void CApp::PlayVideo(const char* pszFile, int nReturnKind)
{
    // askNONE means "come back to where we are now", and it has to be resolved here because
    // askNONE in m_nDeferredStateKind means that nothing is waiting.
    if (nReturnKind == askNONE)
        nReturnKind = GetStateKind();
    m_nDeferredStateKind = nReturnKind;
    RequestState(askVIDEO);
    // A video that cannot be played has ended at once: otherwise nothing would ever leave the
    // video state.
    if (!m_pDirectShow || !m_pDirectShow->PlayVideo(pszFile ? pszFile : ""))
        ApplyDeferredStateRequest();
}

void CApp::ApplyDeferredStateRequest()
{
    if (m_nDeferredStateKind != askNONE)
        RequestState(m_nDeferredStateKind);
    // Cleared after use, so a second call requests nothing.
    m_nDeferredStateKind = askNONE;
}

void CApp::RequestLoadGlobalWorld(const char* pszAreaFile)
{
    // The first area asked for wins; later requests are dropped until the pending name has been
    // emptied.
    if (m_strPendingAreaFile.IsEmpty())
        m_strPendingAreaFile = pszAreaFile;
}

bool CApp::IsNetworkGame() const
{
    // The leading :: picks the free function; without it this method would call itself without
    // end.
    return ::IsNetworkGame();
}

bool CApp::IsSinglePlayerGame() const
{
    return m_pGameState && GetGameState()->IsSinglePlayerGame();
}

bool CApp::IsTutorial() const
{
    // The tutorial is recognised by its area's name alone, so renaming that area changes the
    // answer.
    return m_pGlobalWorld && m_pGlobalWorld->m_pCurrentArea &&
           m_pGlobalWorld->m_pCurrentArea->GetName() == "Tutorial";
}

// Returns whether a picture is now awaited. With neither setting present it is, as the defaults
// are false and 0.
bool CApp::ArmSavePicture()
{
    // Cleared in both outcomes, so a picture from an earlier request is not taken for the new one.
    m_bSavePictureReady = false;
    if (m_Settings.GetBool("Debug/DisableCapture", false) ||
        m_Settings.GetInt("Graphics/MultiSampling", 0) != 0)
    {
        m_bWaitForSavePicture = false;
        return false;
    }
    m_bWaitForSavePicture = true;
    return true;
}
