#pragma once

// The core: strings, containers, binary streams, files, resource packs, text tables, the console,
// math and images. It may use only the platform layer below it.
//
// This header is the door through which every layer below the application asks about the running
// program: which state runs (game, menu or video), that state's clocks, and the program-wide answers
// that only the application can give. The application implements IAppHost and sets g_pAppHost at
// start-up; a test that runs no application leaves it null and every caller treats null as "no
// state runs". Main thread only.

#include <cstdint>

// State kinds of IAppHost::GetStateKind and the application's state switches (2 is not used).
enum EAppStateKind
{
    askGAME = 0,
    askMENU = 1,
    askVIDEO = 3,
    askNONE = 4,
};

// The clocks and frame counters of one application state. The state itself (its update, drawing
// and switches) is the application's; the layers below only read these.
class CStateClock
{
public:
    explicit CStateClock(bool b3D);
    ~CStateClock();
    CStateClock(const CStateClock&) = delete;
    CStateClock& operator=(const CStateClock&) = delete;

    void RequestReset() { m_bResetRequested = 1; }
    void SetDayTime(double dSeconds) { m_dDayTime = dSeconds; }
    void SetDayTimeSpeed(double dSpeed) { m_dDayTimeSpeed = dSpeed; }
    double GetGameTime() const { return m_dGameTime; }
    double GetDayTime() const { return m_dDayTime; }
    double GetGameFrameTime() const { return m_dGameFrameTime; }
    double GetSmoothFrameTime() const { return m_dSmoothFrameTime; }
    bool IsEntered() const { return m_bEntered != 0; }
    // Adds the seconds to the game time and moves the day time with them; with a target hour
    // (0 to 24; negative: none) the day time then goes on to the next time the clock shows that hour.
    void SkipTime(double dSeconds, double dTargetHour = -1.0);
    bool IsUpdated() const { return m_bUpdated != 0; }

    // The longest history a saved game may give; the ring is a few frames in practice.
    static constexpr int32_t MAX_HISTORY_SIZE = 1000;

    int32_t m_bEntered;
    int32_t m_bTemporary;
    int32_t m_b3D;
    int32_t m_bUpdated;
    int32_t m_bRendering;
    int32_t m_bResetRequested;
    double m_dGameSpeed;    // negative: the state keeps the speed setting
    double m_dDayTimeSpeed; // negative: the day runs at the area's speed
    double* m_pTimeHistory; // m_nHistorySize entries; null when smoothing is off
    int32_t m_nHistorySize;
    int32_t m_nHistoryIndex;
    int32_t m_bHistoryFull;
    double m_dSmoothFrameTime;
    double m_dGameFrameTime;
    double m_dGameTime;
    double m_dDayTime;
    int32_t m_bDayTimePaused;
    int32_t m_nFrameCount;
};

class IAppHost
{
public:
    virtual ~IAppHost() = default;

    // The running state, null between states.
    virtual CStateClock* GetState() const = 0;
    // The state of that kind whether it runs or not; null for askNONE or a state not made.
    virtual CStateClock* GetStateOfKind(int nKind) const = 0;
    virtual int GetStateKind() const = 0;
    virtual bool IsInGameState() const = 0;
    // A mission script's scene (its camera flight, its pictures) holds the player's controls.
    virtual bool IsInScriptScene() const = 0;
    virtual bool IsTutorial() const = 0;
    // Ends the program with a message box: for a state the program cannot go on from.
    [[noreturn]] virtual void CriticalError(const char* pszText) = 0;
    virtual void RequestClose() = 0;
    // Lets the application answer one window message, as its message loop would.
    virtual int64_t WindowProc(uint32_t nMessage, uint32_t nWParam, int32_t nLParam) = 0;
    // A temporary switch into a state and back (the game's first frame under the menu).
    virtual void PushState(int nKind) = 0;
    virtual void PopState() = 0;
    virtual void SetLoadingScreenProgress(float fProgress) = 0;
    // A saved game is being read: what its load makes must not act as if new (no scheduling, no
    // announcements).
    virtual bool IsLoadingSavedGame() const = 0;
};

extern IAppHost* g_pAppHost;

// Shorthands that answer "no state runs" while there is no host.
CStateClock* GetRunningState();
int GetRunningStateKind();
bool IsInGameState();
bool IsInScriptScene();
// The host's critical error, or a message on the terminal and an exit when there is none.
[[noreturn]] void CriticalError(const char* pszText);
