#pragma once

#include "app/CAppState.h"
#include "core/AppHost.h"
#include "core/CDynArray.h"
#include "core/CSettings.h"
#include "core/CStr.h"
#include "things/CRefCounted.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform
{
class CWindow;
class CInstanceLock;
} // namespace Platform

namespace SavedGridOrder
{
struct SBlock;
} // namespace SavedGridOrder

class CBinaryFile;
class D3DWrapper;
class CInput;
class CSoundManager;
class CDirectShowWrapper;
class CNetworkManager;
class CGlobalWorld;
class AutoLog;
class CCamera;
class CPerfCounters;
class CConsole;
class CCursor;
class CWorld;
class CModelManager;
class CUnitDescriptionManager;
class CFireSettings;
class CThingRegistry;
class CStringTable;
class CAIDescriptionManager;
class CGUIManager;
class COverhead;
class CMenuManager;
class CMissionScriptManager;
class CFileCache;
class CGameState;
class CAppLobbySession;
class CVideoCapture;
struct SAppDoors;

// Processor flags, set once at start-up.

// The one application object: owns every manager by pointer and runs the start-up, the message
// and frame loop and the application states. Reached everywhere through g_pApp; a manager that is
// not there (no world loaded, no network session) is null. Main thread only, except m_CaptureLock.
class CApp : public IAppHost
{
public:
    // Sets every member to its initial value and stores itself in g_pApp; creates nothing.
    CApp();
    // Releases everything in the fixed release order.
    virtual ~CApp();
    CApp(const CApp&) = delete;
    CApp& operator=(const CApp&) = delete;

    // Start-up, then the loop. 0 for a second instance, 1 for a refused start, else the exit code
    // carried by the quit message.
    int Run(const char* pszCommandLine);
    // Run in three steps, for tests and benchmarks that drive the loop themselves: Start is the
    // start-up (false with the exit code when the program must not go on), RunOnePass one pass of
    // the loop (false once the quit message has been taken), Finish the end of the loop with the
    // quit message's exit code.
    bool Start(const char* pszCommandLine, int& nExitCode);
    bool RunOnePass();
    int Finish();

    // The command line's network start (-host, -connect, -name) and the frame limit of test runs.
    void ParseCommandLine(const char* pszCommandLine);
    // The window procedure; the window's messages and the recorder's replayed ones arrive here.
    int64_t WindowProc(uint32_t nMessage, uint32_t nWParam, int32_t nLParam) override;
    // Shows the "Critical Error" box and ends the process with exit code 3 at once: nothing is
    // saved or released, and the crash handler is not involved.
    [[noreturn]] void CriticalError(const char* pszText) override;

    int GetStateKind() const override;
    bool IsInGameState() const override;
    // The application's real (unscaled) time of the last frame, in seconds.
    float GetFrameTime() const { return static_cast<float>(m_dFrameTime); }
    CAppState* GetState() const override { return m_pState; }
    CAppState* GetStateOfKind(int nKind) const override;
    CGameState* GetGameState() const;
    void RequestState(int nKind);
    // Enters a state temporarily (work that needs the game state from another state).
    void PushState(int nKind) override;
    void PopState() override;
    // Plays a video and returns to the state of the given kind (4: the current one) when it ends.
    void PlayVideo(const char* pszFile, int nReturnKind);
    // Called by the player when a video ends.
    void ApplyDeferredStateRequest();
    void RequestClose() override { m_bCloseRequested = true; }
    void RequestLoadGlobalWorld(const char* pszAreaFile);
    bool IsNetworkGame() const;
    bool IsSinglePlayerGame() const;
    bool IsInScriptScene() const override { return m_bInScriptScene; }
    bool IsTutorial() const override;

    // Frame timing.
    void InitTimer();
    // The next frame keeps the present frame time instead of measuring: a frame that loaded a game
    // or an area took seconds that no clock of the interface (a fade, a window's timer) should see
    // pass at once.
    void HoldFrameTime() { m_bHoldFrameTime = true; }
    void MeasureFrameTime();
    double GetTimeSinceFrameStart() const;

    // Saved games (CApp_SavedGames.cpp, CApp_SavedGames_Requests.cpp). The header's picture is
    // taken at the end of the next drawn frame; false when the settings forbid it.
    bool ArmSavePicture();
    // The whole saved game, written or read in the loop's queued work. Refused in network play. A
    // save goes through a temporary file that replaces the target only when whole (then the queued
    // rotation moves the older files up). A load checks the file's header, markers and object table
    // before it touches the running game, and a load that fails later puts the running game back;
    // both report a failure on the console and as the screen notice.
    bool SaveLoadGame(const char* pszFile, bool bSave);
    // Queues a save or load for the loop; dropped in network play and while one is queued.
    void RequestSaveLoadGame(const char* pszFile, bool bSave);
    // The rotating saves "Saves\<name>1.sav" to "3.sav" of the autosave and the quick save.
    void Autosave();
    void Quicksave();
    // Key handlers: the quick save is written QUICK_SAVE_FRAMES frames later with the game stopped;
    // the quick load queues the quick save's first file.
    void RequestQuickSave();
    void RequestQuickLoad();
    // In a game other people share (no saves there) shows the refusal notice and answers true.
    bool RefuseInNetworkGame();
    // "Saves\" + the newest ".sav" file's name, or empty; LoadLatestSave queues it.
    CStr GetLatestSaveName();
    void LoadLatestSave();
    // The header block of a saved game for the menus' preview, with or without the large picture;
    // true only when the magic is right.
    bool ReadSaveGameHeader(const char* pszFile, bool bWithLargePicture, uint8_t* pBuffer);
    // The locked back buffer as the header's pictures (or zeros when forbidden).
    void TakeSavePicture(int32_t nPitch, const uint8_t* pBits);
    // Draws one loading picture at once: the menu background and the loading text.
    void ShowLoadingScreen();
    static constexpr int32_t QUICK_SAVE_FRAMES = 5;
    // One reference between saved objects, as the object's position in m_SaveObjects (-1 for
    // null). Saving an object that is not in the list writes -1: the reference is then lost, but
    // the file stays readable. Loading adds one reference to the object it gives; a short read
    // or a position outside the list gives null and false.
    bool SaveLoadThingRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave);
    // Before a save: every object of m_SaveObjects gets its position in m_SaveIndex.
    void IndexSaveObjects();
    // After a save or load: both tables empty (the objects stay with their owners).
    void ClearSaveObjects();

    // Starts or stops the AVI capture.
    void ToggleVideoCapture();
    // End-of-frame hooks of the graphics wrapper: the locked back buffer (top row first) while a
    // screenshot or a saved game's picture is wanted, and one frame of a running video capture.
    void GrabFrame(int32_t nPitch, const uint8_t* pBits);
    void CaptureFrame();

    // The memory the start-up check reports missing when only nBlocks blocks of 8 MB could be had:
    // 850 MB less 8 MB a block, rounded down to ten.
    static int GetMissingMemoryMegabytes(int nBlocks);

    // Loading-screen hooks of the application: nothing is shown.
    void ShowLoadingScreen(const char* pszBackground, const char* pszProgressBar);
    void SetLoadingScreenProgress(float fProgress) override;
    bool IsLoadingSavedGame() const override { return m_bLoadingSavedGame != 0; }
    bool IsLoadingScreenShown() const { return false; }
    void CloseLoadingScreen();

    // The player's name: the "PlayerName" setting, which starts as the account name ("Player"
    // when there is none).
    CStr GetPlayerName();
    void SetPlayerName(const char* pszName);
    // Player colours as packed ARGB (alpha 255); players outside 0..7 are white.
    static uint32_t GetPlayerColor(int nPlayer);
    // A player number (taken modulo 100) as its network slot in a network game.
    int GetPlayerSlot(int nPlayer) const;
    void UpdatePlayerSlots();
    // The upper limit of the game speed offered in a game: 1.0, 1.5 or 2.0 from "Game/AIpower".
    float GetAIPowerFactor() const;
    // The stored "Game/AIpower" value.
    float GetAIPower() const { return m_fAIPower; }
    void SetAIPower(float fValue);
    void SetInScriptScene(bool bFlag);
    // The managers re-read the options the options screens change.
    void ApplyAudioOptions();
    void ApplyControlOptions();
    // Ends the game and returns to the menu.
    void ExitToMainMenu();
    // Applies a display mode at the refresh rate (0: the default rate; a window always takes the
    // default) and resizes the window; false (window and mode unchanged) on failure.
    bool ChangeResolution(int nWidth, int nHeight, int nRefresh);

    // Screenshots and video capture.
    void RequestScreenshot();
    bool IsScreenshotRequested() const { return m_bScreenshotRequested; }
    bool IsCapturingVideo() const { return m_bCapturing; }
    // The microphone's peak meters, 0 to 1.
    void GetCaptureLevels(float& fLeft, float& fRight) const;
    // How much faster than real time the game runs while capturing (1 when it keeps pace).
    double GetCaptureTimeScale() const;
    // Capture pacing of the frame timer: sleeps so the game keeps up with the capture's frame rate,
    // and fixes the frame time to one capture frame.
    void PaceCapture();
    // Test hook for the account name (Platform::GetUserName when null).
    std::string (*m_pfnUserName)();
    // Test hook for the random generator's seed at start-up (the wall clock's seconds when null):
    // the idle animations' phases and paces, the wind and the like follow from it, so a test that
    // compares pictures or positions fixes it.
    uint32_t (*m_pfnStartSeed)();

    // Test and headless-demo infrastructure: the run ends with exit code 0 after this many
    // completed frames (0: no limit).
    int32_t m_nFrameLimit;
    int32_t m_nFramesCompleted;
    // Clock of the frame timer: counts and counts per second. Tests replace it with a fake one.
    int64_t (*m_pfnReadCounter)();
    int64_t (*m_pfnCounterFrequency)();
    uint32_t (*m_pfnReadMilliseconds)();
    // Told the name of each manager as start-up creates it and as the destructor releases it.
    void (*&m_pfnTrace)(const char* pszWhat);

    int32_t& m_nNetMode; // 0 none, 1 -host, 2 -connect
    CStr m_strNetName;
    CStr m_strConnectAddress;
    D3DWrapper*& m_pD3DWrapper;
    CInput*& m_pInput;
    CSoundManager*& m_pSoundManager;
    CDirectShowWrapper*& m_pDirectShow;
    CNetworkManager*& m_pNetworkManager;
    CGlobalWorld*& m_pGlobalWorld; // null while the game state is not entered
    CSettings m_Settings;
    AutoLog* m_pAutoLog;
    CCamera*& m_pCamera; // null while the game state is not entered
    CPerfCounters*& m_pPerfCounters;
    CConsole*& m_pConsole;
    CCursor*& m_pCursor;
    CWorld*& m_pWorld;
    CModelManager*& m_pModelManager;
    CUnitDescriptionManager*& m_pUnitDescriptions;
    CFireSettings*& m_pFireSettings;
    CThingRegistry*& m_pThingRegistry;
    CStringTable*& m_pStringTable;
    CAIDescriptionManager*& m_pAIDescriptions;
    CGUIManager*& m_pGUIManager;
    COverhead*& m_pOverhead;
    CMenuManager*& m_pMenuManager; // only while the menu state is entered
    // The lobby's session over the network manager, which every menu manager is given.
    std::unique_ptr<CAppLobbySession> m_pLobbySession;
    CMissionScriptManager*& m_pMissionScriptManager;
    CFileCache*& m_pFileCache;
    bool m_bVortikMode;
    bool& m_bInvulnerability;
    int32_t m_nVideoOptionsMode;
    int32_t m_nQuickSaveCountdown;
    int32_t m_bLoadingSavedGame;
    int32_t m_nLoadedVersion;
    // The object list of the save or load in progress (position = index in the file; not owned)
    // and, during a save, each object's position.
    CDynArray<CRefCounted*> m_SaveObjects;
    std::unordered_map<const CRefCounted*, int32_t> m_SaveIndex;
    Platform::CWindow*& m_pWindow;
    CStr m_strPlayerName;
    bool m_bActive;
    bool& m_bWindowed;
    bool m_bCloseRequested;
    bool m_bFirstMenuFrame;
    bool m_bReplayingMessages;
    bool m_bInScriptScene;
    CAppState* m_pState;
    CAppState* m_pGameState;
    CAppState* m_pMenuState;
    CAppState* m_pVideoState;
    CAppState* m_pRequestedState;
    bool m_bStatePushed;
    CAppState* m_pPushedFromState;
    int32_t m_nDeferredStateKind;
    CStr m_strPendingSaveFile;
    int32_t m_bPendingIsSave;
    CStr m_strPendingRotation; // the rotation base of the queued save; empty for a plain file
    CStr m_strPendingAreaFile;
    bool m_bQuickLoadRequested;
    bool m_bHoldFrameTime;
    bool m_bUseQPC;
    int64_t m_nCounterFrequency;
    int64_t m_nLastCounter;
    double& m_dTime;
    double& m_dFrameTime;
    double& m_dRawTime;
    double& m_dRawFrameTime;
    uint32_t m_nLastMilliseconds;
    bool m_bWaitForSavePicture;
    bool m_bSavePictureReady;
    uint8_t* m_pSaveHeader; // SAVE_HEADER_SIZE bytes
    bool m_bCapturing;
    bool m_bScreenshotRequested;
    std::mutex m_CaptureLock;
    CVideoCapture* m_pVideoCapture; // while capturing
    int32_t m_nCaptureSleep;        // milliseconds of capture pacing
    bool m_bCaptureLimitFPS;
    uint8_t (&m_PlayerSlots)[10];
    float& m_fAIPower;
    SAppDoors* m_pParkedDoors = nullptr; // the doors of the application made before this one

    static constexpr size_t SAVE_HEADER_SIZE = 323600; // SavedGame::HEADER_SIZE
    static constexpr uint32_t SAVE_HEADER_MAGIC = 0x20030926;

private:
    // The start-up, in order: the one-copy lock, the graphics check, the settings and the Data
    // folder, the input recorder and the texts, the memory and adapter checks, the window, the
    // managers, the console entries and the first state; false with the exit code when the program
    // must not go on.
    bool Startup(int& nExitCode);
    bool CheckMemory(int& nExitCode);
    void DetectCpuFeatures();
    void ShowVideoOptionsDialog();
    bool CreateMainWindow();
    void CreateManagers();
    void RegisterConsoleEntries();
    void EnterFirstState();
    // The unit of "Debug/CreateUnit", bound to the camera.
    void CreateDebugUnit();
    void RunFrame();
    void DoQueuedWork();
    // The saved game's steps (CApp_SavedGames.cpp).
    bool SaveGame(const char* pszFile);
    // The contents, and the order of the grids' cells by the positions of the saved objects.
    bool SaveContents(CBinaryFile& file, SavedGridOrder::SBlock& gridOrder);
    bool LoadGame(const char* pszFile);
    // The managers' sections, the world's among them, in the file's order.
    bool SaveLoadSections(CBinaryFile& file, bool bSave);
    // The object count and class ids; false for a count the file cannot hold or an id this program
    // cannot make.
    bool ReadObjectTable(CBinaryFile& file, std::vector<int32_t>& aClassIds);
    // The console line and the screen's notice of a failed save or load; a reason, when given,
    // follows the file's name.
    void ReportSavedGameFailure(const char* pszFile, bool bSave, const char* pszReason = nullptr);
    void QueueRotatingSave(const char* pszTextKey);
    // F6 quick save and F9 quick load while no bindings exist (the defaults of those actions).
    void OnSavedGameKey(uint32_t nVirtualKey);
    int64_t OnKeyDown(uint32_t nMessage, uint32_t nWParam, int32_t nLParam);
    // WM_CHAR: typed text for the input manager, recorded and replayed like key presses.
    int64_t OnCharMessage(uint32_t nMessage, uint32_t nWParam, int32_t nLParam);

    std::unique_ptr<Platform::CInstanceLock> m_pInstanceLock;
    int m_nQuitCode;
};

extern CApp* g_pApp;
