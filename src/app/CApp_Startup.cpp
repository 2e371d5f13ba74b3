// Start-up of the application object: the checks in their fixed order, the main window and the
// managers in their fixed creation order, and the window procedure.

#include "app/AppServices.h"
#include "app/AudioLinks.h"
#include "app/AutoLog.h"
#include "app/CApp.h"
#include "app/CAppCameraHost.h"
#include "app/CAppCampaignHost.h"
#include "app/CAppConsoleHost.h"
#include "app/CAppMultiplayerSession.h"
#include "app/CAppPerfCountersView.h"
#include "app/CAppTerrainHost.h"
#include "app/CAppWorldHost.h"
#include "app/CGameState.h"
#include "app/CMenuState.h"
#include "app/CVideoState.h"
#include "app/ScriptScreens.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CSoundManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "core/CConsole.h"
#include "core/CFileCache.h"
#include "core/CPerfCounters.h"
#include "core/CStringTable.h"
#include "core/CoreServices.h"
#include "core/FileOpenLog.h"
#include "core/LocalizedText.h"
#include "core/Math.h"
#include "core/PlainName.h"
#include "core/Random.h"
#include "effects/CFireSettings.h"
#include "effects/SpeechListener.h"
#include "hud/COverhead.h"
#include "navigation/GameNavigationLinks.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/NetworkDebugDraw.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "platform/SystemInfo.h"
#include "platform/TextCodePage.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "render/CModelDrawQueue.h"
#include "render/CModelManager.h"
#include "render/D3DWrapper.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/CMissionScriptManager.h"
#include "things/CThingRegistry.h"
#include "ui/CGUIManager.h"
#include "ui/menus/CMainMenuScreen.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/UnitLife.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
const char* const INSTANCE_LOCK_NAME = "{7816554F-0D12-473f-A471-860A13707510}";
const char* const SETTINGS_ROOT = "Software\\Tarvel\\Castelon";
constexpr int MEMORY_TEST_BLOCKS = 100;
constexpr size_t MEMORY_TEST_BLOCK_SIZE = 8388608;

CAppConsoleHost g_ConsoleHost;
CAppWorldHost g_WorldHost;

// The end of a speech ends the scripts' SpeechIsOver waits; a load's parked game tells nothing.
class CScriptSpeechListener final : public ISpeechListener
{
public:
    void OnSpeechOver() override
    {
        if (g_pApp != nullptr && g_pApp->m_pMissionScriptManager != nullptr && !g_pApp->IsLoadingSavedGame())
            g_pApp->m_pMissionScriptManager->OnSpeechIsOver();
    }
};
CScriptSpeechListener g_SpeechListener;

void Trace(const char* pszWhat)
{
    if (g_pApp->m_pfnTrace)
        g_pApp->m_pfnTrace(pszWhat);
}

// Creates a manager into its member at once (later managers may reach it through g_pApp while they
// initialise) and tells the trace hook.
template <class T, class TBase>
T* CreateAs(TBase*& pMember, const char* pszName)
{
    T* pObject = new T;
    pMember = pObject;
    Trace(pszName);
    return pObject;
}

template <class T>
T* Create(T*& pMember, const char* pszName)
{
    return CreateAs<T>(pMember, pszName);
}

// A start-up box without owner; narrow code-page text.
int ShowStartupBox(const std::string& strText, const char* pszCaption, uint32_t nStyle, int nHeadless = 0)
{
    return Platform::MessageBox(Platform::NarrowToUtf8(strText).c_str(), pszCaption, nStyle, nullptr,
                                nHeadless);
}

// The memory check's warnings: Abort refuses the start, Retry checks again, Ignore goes on (the
// answer when no one can see the box).
int AskMemoryWarning(const std::string& strText)
{
    return ShowStartupBox(strText, "", Platform::MB_ABORTRETRYIGNORE | Platform::MB_ICONWARNING,
                          Platform::IDIGNORE);
}

std::string LocalizedNarrow(const char* pszKey)
{
    return Platform::WideToNarrow(GetLocalizedText(pszKey));
}

void OnFileOpened(const char* pszPath, int nKind)
{
    if (g_pApp && g_pApp->m_pOverhead)
        g_pApp->m_pOverhead->LogFileOpen(pszPath, nKind);
}

void OnDayTime(void* pValue, void*)
{
    if (pValue && g_pApp->GetState())
        g_pApp->GetState()->SetDayTime(static_cast<double>(*static_cast<float*>(pValue)) * 3600.0);
}

void OnDayTimeSpeed(void* pValue, void*)
{
    if (pValue && g_pApp->GetState())
        g_pApp->GetState()->SetDayTimeSpeed(*static_cast<float*>(pValue));
}

// The build's identification number, from its compilation time.
int32_t GetBuildId()
{
    const char* pszBuild = __DATE__ " " __TIME__;
    uint32_t nId = 0;
    for (const char* p = pszBuild; *p; ++p)
        nId = nId * 31u + static_cast<unsigned char>(*p);
    return static_cast<int32_t>(nId & 0x7FFFFFFFu);
}

void OnId(void*, void*)
{
    if (g_pApp->m_pConsole)
        g_pApp->m_pConsole->Print(FormatString("ID: %i\n", GetBuildId()).c_str());
}

// The campaign's ways to the application and the interfaces above the scripts.
void InstallCampaignDoors()
{
    InstallCampaignHost();
    InstallScriptScreens();
    InstallMultiplayerSession();
    RegisterNetworkDebugVariables();
    g_pSpeechListener = &g_SpeechListener;
}

// What a run that its frame limit ended has done ("ran 300 frames of CastelonTest off screen"), so
// that a headless run says it worked; empty when the run ended otherwise (Quit, the window closed).
// Asked before Finish, which unloads the area.
std::string DescribeFrameLimitedRun(const CApp& app)
{
    if (app.m_nFrameLimit <= 0 || app.m_nFramesCompleted < app.m_nFrameLimit)
        return std::string();
    const CArea* pArea = app.m_pGlobalWorld != nullptr ? app.m_pGlobalWorld->m_pCurrentArea : nullptr;
    const std::string strWhat = pArea != nullptr && !pArea->GetName().empty() ? pArea->GetName() : "the menu";
    const char* pszWhere = app.m_pWindow == nullptr      ? ""
                           : app.m_pWindow->IsHeadless() ? " off screen"
                                                         : " in a window";
    return FormatString("ran %d frames of %s%s", int(app.m_nFramesCompleted), strWhat.c_str(), pszWhere);
}

} // namespace

int CApp::Run(const char* pszCommandLine)
{
    int nExitCode = 0;
    if (!Start(pszCommandLine, nExitCode))
        return nExitCode;
    while (RunOnePass())
    {
    }
    const std::string strRan = DescribeFrameLimitedRun(*this);
    const int nResult = Finish();
    if (!strRan.empty())
        std::printf("castelon: %s; exit %d\n", strRan.c_str(), nResult);
    return nResult;
}

bool CApp::Start(const char* pszCommandLine, int& nExitCode)
{
    ParseCommandLine(pszCommandLine);
    if (!Startup(nExitCode))
        return false;
    InitTimer();
    return true;
}

bool CApp::CheckMemory(int& nExitCode)
{
    for (;;)
    {
        int nAnswer = Platform::IDIGNORE;
        // Without the kernel's figures there is nothing to warn about.
        Platform::SMemoryStatus status = {};
        if (Platform::GetMemoryStatus(status) && status.m_nTotalPageFile - status.m_nAvailPageFile < 1024)
            nAnswer = AskMemoryWarning(LocalizedNarrow("NoSwapFile"));
        if (nAnswer != Platform::IDABORT && nAnswer != Platform::IDRETRY)
        {
            const int nBlocks = Platform::CountMappableBlocks(MEMORY_TEST_BLOCKS, MEMORY_TEST_BLOCK_SIZE);
            if (nBlocks == MEMORY_TEST_BLOCKS)
                return true;
            nAnswer = AskMemoryWarning(Platform::WideToNarrow(
                TextFormatInt("NotEnoughMemory", "@MORE@", GetMissingMemoryMegabytes(nBlocks))));
        }
        if (nAnswer == Platform::IDABORT)
        {
            nExitCode = 1;
            return false;
        }
        // Retry checks again from the page file on; Ignore goes on.
        if (nAnswer != Platform::IDRETRY)
            return true;
    }
}

int CApp::GetMissingMemoryMegabytes(int nBlocks)
{
    return (850 - (nBlocks * 800) / 100) / 10 * 10;
}

bool CApp::Startup(int& nExitCode)
{
    m_pSaveHeader = new uint8_t[SAVE_HEADER_SIZE]();
    const uint32_t nMagic = SAVE_HEADER_MAGIC;
    std::memcpy(m_pSaveHeader, &nMagic, sizeof(nMagic));

    // A second copy leaves at once, silently.
    m_pInstanceLock = std::make_unique<Platform::CInstanceLock>();
    if (m_pInstanceLock->Acquire(INSTANCE_LOCK_NAME) == Platform::CInstanceLock::lrHELD)
    {
        nExitCode = 0;
        return false;
    }

    SetFpuMode();
    // The graphics layer must be able to start at all. Starting it probes the driver, which takes
    // a while: the adapter object is kept for the adapter check below.
    std::unique_ptr<IDirect3D9, void (*)(IDirect3D9*)> pD3D(D3DWrapper::CreateDirect3D(),
                                                            [](IDirect3D9* p)
                                                            {
                                                                if (p)
                                                                    p->Release();
                                                            });
    if (!pD3D)
        CriticalError("DirectX 9 required");
    DetectCpuFeatures();
    SetRandomSeed(m_pfnStartSeed ? m_pfnStartSeed() : static_cast<uint32_t>(std::time(nullptr)));

    m_Settings.Open(SETTINGS_ROOT);
    if (m_Settings.GetString("Installation/Destination", "").IsEmpty())
    {
        ShowStartupBox("Game is not installed properly. Run Setup.", "Error", Platform::MB_ICONERROR);
        nExitCode = 1;
        return false;
    }
    // Every table, texture and model is read from the Data folder beside the program: without it
    // the window would open on nothing.
    if (!Platform::FolderExists("Data"))
    {
        // The path is the file system's own (UTF-8), not code-page text.
        const std::string strText = "The Data folder was not found: " + Platform::GetAbsolutePath("Data");
        Platform::MessageBox(strText.c_str(), "Error", Platform::MB_ICONERROR, nullptr, 0);
        nExitCode = 1;
        return false;
    }

    Create(m_pAutoLog, "AutoLog")->Init(&m_Settings);
    if (m_pAutoLog->IsPlayingBack())
        m_pAutoLog->ReadFrame();

    Create(m_pStringTable, "CStringTable")
        ->Load("Data\\Misc\\Strings.dat", "Data\\Misc\\Strings_Unicode.dat",
               m_Settings.GetString("Language", "Russian").GetString());
    SetLocalizedTextTable(m_pStringTable);

    if (!CheckMemory(nExitCode))
        return false;

    D3DADAPTER_IDENTIFIER9 adapter = {};
    const HRESULT hrAdapter = pD3D->GetAdapterIdentifier(0, 0, &adapter);
    pD3D.reset();
    if (FAILED(hrAdapter))
    {
        ShowStartupBox(LocalizedNarrow("BadD3D"), "", Platform::MB_ICONERROR);
        nExitCode = 1;
        return false;
    }

    m_nVideoOptionsMode = m_Settings.GetInt("Debug/VideoOptionsMode", 1);
    if (m_nVideoOptionsMode == 0)
        m_nVideoOptionsMode = adapter.VendorId == 0x1002 ? 2 : 1;
    if (m_nVideoOptionsMode == 1)
        m_Settings.SetBool("Debug/DisableVideoMode", false);
    else if (m_nVideoOptionsMode == 2)
    {
        m_Settings.SetBool("Debug/DisableVideoMode", true);
        ShowVideoOptionsDialog();
    }

    m_fAIPower = m_Settings.GetFloat("Game/AIpower", 0.5f);
    m_bWindowed = m_Settings.GetBool("Graphics/Windowed", false);
    m_bVortikMode = m_Settings.GetBool("Game/Vortik", false);

    if (!CreateMainWindow())
        CriticalError("DirectX 9 required");
    CreateManagers();

    m_bInvulnerability = m_Settings.GetBool("Debug/Invulnerability", false);
    RegisterConsoleEntries();
    EnterFirstState();
    if (m_pDirectShow)
        m_pDirectShow->ApplyVolume();
    CreateDebugUnit();
    return true;
}

void CApp::CreateDebugUnit()
{
    const CStr strType = m_Settings.GetString("Debug/CreateUnit", "");
    // The unit is bound to the camera, which only the game state has: with the menu first there is
    // no world to put it in either, so the setting waits for "Debug/SkipMenu".
    if (strType.GetLength() == 0 || m_pCamera == nullptr || m_pWorld == nullptr || !m_pWorld->IsLoaded())
        return;
    CEntity* pEntity = new CEntity;
    const int nType = m_pUnitDescriptions->GetIndexByName(strType.GetString());
    // Stood on the ground, where the sample area's southern hill begins: it walks east over it.
    if (pEntity->Create(nType, m_pThingRegistry->NewId(), CEntity::OnGround(CVector3(85.0f, 50.0f, 40.0f)),
                        CMatrix3(), CEntity::SCreateOptions{}))
        m_pCamera->BindToThing(pEntity, true);
    else
        pEntity->Destroy();
}

void CApp::DetectCpuFeatures()
{
    const Platform::SCpuFeatures features = Platform::GetCpuFeatures();
    g_bMMX = features.m_bMMX ? 1 : 0;
    g_bSSE = features.m_bSSE ? 1 : 0;
    g_bSSE2 = features.m_bSSE2 ? 1 : 0;
}

bool CApp::CreateMainWindow()
{
    Platform::SWindowDesc desc;
    desc.m_nClientWidth = m_Settings.GetInt("Graphics/ScreenWidth", 800);
    desc.m_nClientHeight = m_Settings.GetInt("Graphics/ScreenHeight", 600);
    desc.m_bCaptioned = m_bWindowed;
    desc.m_nX = 0;
    desc.m_nY = 0;
    // A second copy started as "client" sits beside the first on one desktop.
    Platform::SExecutableInfo exe;
    std::string strExe = Platform::GetExecutableInfo(exe) ? exe.m_sPath : std::string();
    std::transform(strExe.begin(), strExe.end(), strExe.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const size_t nSlash = strExe.rfind('/');
    if (strExe.find("client", nSlash == std::string::npos ? 0 : nSlash + 1) != std::string::npos)
        desc.m_nX = 1280 - desc.m_nClientWidth;
    desc.m_sCaption =
        m_bVortikMode ? std::string("Vortik") : Platform::WideToUtf8(GetLocalizedText("WindowCaption"));

    return Create(m_pWindow, "CWindow")->Create(desc);
}

void CApp::CreateManagers()
{
    Create(m_pD3DWrapper, "D3DWrapper");
    if (!m_pD3DWrapper->CreateDevice(-1, -1))
        CriticalError("DirectX 9 required");

    Create(m_pConsole, "CConsole")->Init(&m_Settings, &g_ConsoleHost);
    m_pD3DWrapper->RegisterDebugVariables();
    m_pAutoLog->RegisterConsoleCommands(m_pConsole);

    Create(m_pPerfCounters, "CPerfCounters")->Init(&m_Settings, m_pConsole, &g_PerfCountersView);
    m_pPerfCounters->Reset();

    Create(m_pInput, "CInput")->Start();
    m_pInput->SetConsole(m_pConsole);

    Create(m_pDirectShow, "CDirectShowWrapper")->Init();

    Create(m_pSoundManager, "CSoundManager")->RegisterDebugVariables();
    RegisterVoiceCommands();

    // Sessions are made by the lobby screen (which the menu opens at once for -host and -connect).
    Create(m_pNetworkManager, "CNetworkManager");
    m_pNetworkManager->SetUpMatchmaking(m_nNetMode);

    Create(m_pCursor, "CCursor")->Init();
    m_pCursor->Attach(m_pWindow, m_pD3DWrapper);
    m_pCursor->SetPointerSource(GetFreePointerPos);
    m_pD3DWrapper->RegisterDebugKeys(
        [this](int nKeyCode, D3DWrapper::PFNDebugKeyHandler pfnHandler, void* pUser)
        { m_pInput->AddKeyHandler(nKeyCode, pfnHandler, pUser); });

    Create(m_pThingRegistry, "CThingRegistry");

    Create(m_pModelManager, "CModelManager")->Init();
    m_pD3DWrapper->SetupFog();

    Create(m_pFireSettings, "CFireSettings")->LoadList();

    Create(m_pUnitDescriptions, "CUnitDescriptionManager")->Load();

    Create(m_pAIDescriptions, "CAIDescriptionManager")->Load();
    m_pUnitDescriptions->AssignUnitClasses(m_pAIDescriptions);
    m_pUnitDescriptions->ResolveReferences(m_pAIDescriptions);
    // The model overlays name animations by the unit tables' names.
    if (CModelDrawQueue* pQueue = m_pModelManager->GetDrawQueue())
        pQueue->SetAnimationNameSource(&CUnitDescriptionManager::GetAnimationName);

    Create(m_pCamera, "CCamera")->Init();
    // The camera tells the mission scripts of the player's turns, shifts and zoom clicks.
    InstallCameraHost();

    Create(m_pMissionScriptManager, "CMissionScriptManager")->Init();

    Create(m_pFileCache, "CFileCache");

    CreateAs<CGameState>(m_pGameState, "CGameState");
    CreateAs<CMenuState>(m_pMenuState, "CMenuState");
    CreateAs<CVideoState>(m_pVideoState, "CVideoState");
    // The world and the interfaces see a current state while they initialise.
    m_pState = m_pGameState;

    // The terrain makes its buffers and tile textures on the device as the world starts.
    CAppTerrainHost::Install();
    Create(m_pWorld, "CWorld")->Init(&g_WorldHost);
    CAppTerrainHost::AttachLandscape();
    CAppWorldHost::InstallWorldLinks();
    InstallGameNavigationLinks();

    InstallCampaignDoors();
    Create(m_pGlobalWorld, "CGlobalWorld")->Init();

    Create(m_pGUIManager, "CGUIManager")->Init();

    Create(m_pOverhead, "COverhead")->Init();
    SetFileOpenObserver(OnFileOpened);
}

void CApp::RegisterConsoleEntries()
{
    m_pConsole->AddVariable(CONSOLE_BOOL, "Invulnerability", &m_bInvulnerability, false, SConsoleValue(),
                            SConsoleValue(), true);
    m_pConsole->AddEntry(CONSOLE_FLOAT, "DayTime", SConsoleValue(13.0f), OnDayTime, false, SConsoleValue(),
                         SConsoleValue(), nullptr, false);
    m_pConsole->AddEntry(CONSOLE_FLOAT, "DayTimeSpeed", SConsoleValue(0.0f), OnDayTimeSpeed, false,
                         SConsoleValue(), SConsoleValue(), nullptr, false);
    m_pConsole->AddCommand("ID", OnId, nullptr, false);
    m_pConsole->AddVariable(CONSOLE_INT, "SSE", &g_bSSE, false, SConsoleValue(), SConsoleValue(), false);
}

void CApp::EnterFirstState()
{
    m_bActive = true;
    // Entering and leaving the game state once parks the strategic map, the camera and the death
    // effects inside it until a game starts.
    m_pState = nullptr;
    m_pGameState->Enter(true, false);
    m_pGameState->Leave(true, false);

    if (m_Settings.GetBool("Debug/SkipMenu", false))
    {
        GetGameState()->RequestNewGame();
        m_pState = m_pGameState;
    }
    else
        m_pState = m_pMenuState;
    m_pRequestedState = m_pState;
    m_pState->Enter(false, false);
}

int64_t CApp::WindowProc(uint32_t nMessage, uint32_t nWParam, int32_t nLParam)
{
    switch (nMessage)
    {
    case Platform::WM_SIZE:
        m_bActive = nWParam != Platform::SIZE_MINIMIZED && nWParam != Platform::SIZE_MAXHIDE;
        return 0;
    case Platform::WM_ACTIVATE:
        if ((nWParam & 0xFFFF) == Platform::WA_INACTIVE && m_pWindow)
            m_pWindow->ClipCursor(false);
        return 1;
    case Platform::WM_CLOSE:
        Platform::CWindow::PostQuitMessage(0);
        return 0;
    case Platform::WM_SETCURSOR:
        if (m_pWindow)
            m_pWindow->ShowCursor(false);
        return 1;
    case Platform::WM_KEYDOWN:
    case Platform::WM_SYSKEYDOWN:
        return OnKeyDown(nMessage, nWParam, nLParam);
    case Platform::WM_CHAR:
        return OnCharMessage(nMessage, nWParam, nLParam);
    case Platform::WM_LBUTTONDOWN:
    case Platform::WM_LBUTTONUP:
        // The select button: the interface sees it first. Once the game map holds bindings the button
        // comes as the mouse device's item instead.
        if (m_pCursor && (m_pInput == nullptr || m_pInput->m_aGameMap.empty()))
            m_pCursor->OnSelectButton(nMessage == Platform::WM_LBUTTONDOWN, int16_t(nLParam & 0xFFFF),
                                      int16_t((uint32_t(nLParam) >> 16) & 0xFFFF),
                                      CInput::ClockMilliseconds());
        return 0;
    case Platform::WM_MOUSEWHEEL:
        // The signed delta in the high word of wParam, 120 a notch.
        if (m_pInput)
            m_pInput->OnWheel(static_cast<float>(static_cast<int16_t>((nWParam >> 16) & 0xFFFF)));
        return 0;
    case Platform::WM_RBUTTONDOWN:
    case Platform::WM_RBUTTONUP:
        // The order button; the point is in client pixels, x in the low word and y in the high. As
        // the select button, only while the game map holds no bindings.
        if (m_pCursor && (m_pInput == nullptr || m_pInput->m_aGameMap.empty()))
            m_pCursor->OnOrderButton(nMessage == Platform::WM_RBUTTONDOWN, int16_t(nLParam & 0xFFFF),
                                     int16_t((uint32_t(nLParam) >> 16) & 0xFFFF),
                                     CInput::ClockMilliseconds());
        return 0;
    case Platform::WM_KEYUP:
    case Platform::WM_SYSKEYUP:
        if (m_pInput)
            m_pInput->OnWindowsKey(nWParam, static_cast<uint32_t>(nLParam) >> 16, false, false);
        return 0;
    case Platform::WM_APP + 1:
        if (m_pDirectShow)
            m_pDirectShow->OnGraphNotify(nLParam);
        return 0;
    default:
        return 0;
    }
}

namespace
{
// Only while a world with its effects exists: running effects are what shows the change.
void ReloadChangedEffects(CApp& app)
{
    if (app.m_pFireSettings == nullptr || app.m_pWorld == nullptr || app.m_pWorld->m_pFireManager == nullptr)
        return;
    if (app.m_pFileCache != nullptr)
        app.m_pFileCache->Clear();
    app.m_pFireSettings->ReloadChanged();
}
} // namespace

int64_t CApp::OnKeyDown(uint32_t nMessage, uint32_t nWParam, int32_t nLParam)
{
    const bool bPlayingBack = m_pAutoLog && m_pAutoLog->IsPlayingBack();
    // Real keys do not reach the game while a recording plays; the player's own F11 and F4 still
    // capture and end it. A replayed F11 is the recording's: the capture it started comes back with
    // its keyboard item, as it came then, and must not be toggled twice.
    if (bPlayingBack && !m_bReplayingMessages)
    {
        if (nWParam == Platform::VK_F11)
            ToggleVideoCapture();
        else if (nWParam == Platform::VK_F4)
            m_bCloseRequested = true;
        return 0;
    }
    if (m_pAutoLog && m_pAutoLog->IsRecording())
        m_pAutoLog->RecordMessage(nMessage, nWParam, nLParam);
    // The quick save and quick load keys until the input manager's actions exist: only in the game,
    // only while the console is closed (it takes every key then), and not on the key's repeats.
    const bool bRepeat = ((nLParam >> 30) & 1) != 0;
    const bool bConsoleOpen = m_pConsole != nullptr && m_pConsole->GetState() != CConsole::STATE_CLOSED;
    if (m_pInput)
        m_pInput->OnWindowsKey(nWParam, static_cast<uint32_t>(nLParam) >> 16, true, bRepeat);
    // Once the game map holds bindings the saved-game keys are its actions alone: handled here as
    // well, a key would act twice.
    const bool bKeysAreActions = m_pInput != nullptr && !m_pInput->m_aGameMap.empty();
    if (!bRepeat && !bConsoleOpen && m_pState == m_pGameState && !bKeysAreActions)
        OnSavedGameKey(nWParam);
    // The developer key L (with "Debug 1"): effect files edited while the game runs are read again.
    if (!bRepeat && !bConsoleOpen && nWParam == 'L' && m_pConsole != nullptr && m_pConsole->IsDebug())
        ReloadChangedEffects(*this);
    return 0;
}
