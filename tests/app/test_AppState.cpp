// The application states' clocks, frames, Enter/Leave rules and saved records, driven on a fake
// clock without a window.

#include "AppTestEnvironment.h"

#include "app/CGameState.h"
#include "app/CMenuState.h"
#include "app/CVideoState.h"
#include "control/CCamera.h"
#include "core/CBinaryFile.h"
#include "effects/CGrimReaper.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "platform/Timer.h"
#include "render/D3DWrapper.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The fake clocks stand still until a test moves them, so elapsed times come out exact. They are
// globals that keep their value from one test to the next, so each timer test sets its start value
// before InitTimer.
int64_t g_nFakeCounter = 0;
uint32_t g_nFakeMilliseconds = 0;
int64_t ReadFakeCounter()
{
    return g_nFakeCounter;
}
int64_t FakeFrequency()
{
    // One million ticks a second makes each counter step a microsecond: adding 20000 is 0.02
    // seconds.
    return 1000000;
}
uint32_t ReadFakeMilliseconds()
{
    return g_nFakeMilliseconds;
}

// A 3D state that counts its updates and renders and logs its Enter and Leave flags.
class CProbeState : public CAppState
{
public:
    explicit CProbeState(bool b3D, std::vector<std::string>* pLog = nullptr, const char* pszName = "")
        : CAppState(b3D), m_pLog(pLog), m_pszName(pszName)
    {
    }
    void Update() override { ++m_nUpdates; }
    void Render() override { ++m_nRenders; }
    void Enter(bool bTemporary, bool bResumed) override
    {
        // The base class runs first, so the state's own bookkeeping is done before the call is
        // logged; Leave keeps the same order.
        CAppState::Enter(bTemporary, bResumed);
        // Each flag has a fixed place and leaves a dash when it is not set: a temporary Enter that
        // is not a resume reads "game.Enter(t-)".
        if (m_pLog)
            m_pLog->push_back(std::string(m_pszName) + ".Enter(" + (bTemporary ? "t" : "-") +
                              (bResumed ? "r" : "-") + ")");
    }
    void Leave(bool bTemporary, bool bSuspended) override
    {
        CAppState::Leave(bTemporary, bSuspended);
        if (m_pLog)
            m_pLog->push_back(std::string(m_pszName) + ".Leave(" + (bTemporary ? "t" : "-") +
                              (bSuspended ? "s" : "-") + ")");
    }
    int m_nUpdates = 0;
    int m_nRenders = 0;
    // Not owned, and null turns the logging off. States that share one log show the order of their
    // calls relative to each other.
    std::vector<std::string>* m_pLog;
    // Only the pointer is kept, so the name must outlive the state; the tests pass string
    // literals.
    const char* m_pszName;
};

// Each test builds by hand just those parts of m_pApp that it needs, and sets the settings before
// it creates the state or starts the timer that reads them.
class AppStateTest : public ::testing::Test, public CAppFixtureBase
{
protected:
    // Makes the game state current in a network game hosted here.
    void MakeNetworkGame()
    {
        // The pointers are overwritten without a delete, so a caller that runs this more than once
        // must free and clear the previous manager and game state first.
        m_pApp->m_pNetworkManager = new CNetworkManager;
        m_pApp->m_pNetworkManager->m_pServer = new CNetServer;
        m_pApp->m_pNetworkManager->m_pServer->m_ServerInfo.m_dwPlayers = 2; // a client's slot
        m_pApp->m_pGameState = new CGameState;
        m_pApp->m_pState = m_pApp->m_pGameState;
    }
};
} // namespace

TEST_F(AppStateTest, FrameTimerOnCounter)
{
    // The fakes go in before InitTimer, so that no reading of the real counter is mixed with the
    // fake ones.
    m_pApp->m_pfnReadCounter = ReadFakeCounter;
    m_pApp->m_pfnCounterFrequency = FakeFrequency;
    g_nFakeCounter = 5000000;
    m_pApp->InitTimer();

    // The first frame has nothing to measure against.
    g_nFakeCounter += 250000;
    m_pApp->MeasureFrameTime();
    // A quarter of a second has passed since InitTimer, yet the frame is given the fixed thirtieth
    // of a second.
    EXPECT_DOUBLE_EQ(m_pApp->m_dFrameTime, 1.0 / 30.0);

    g_nFakeCounter += 20000;
    m_pApp->MeasureFrameTime();
    EXPECT_DOUBLE_EQ(m_pApp->m_dFrameTime, 0.02);

    // A clock that does not advance never gives a zero frame time.
    m_pApp->MeasureFrameTime();
    // The frame time is raised to a microsecond, while the raw time keeps the measured zero.
    EXPECT_DOUBLE_EQ(m_pApp->m_dFrameTime, 1e-6);
    EXPECT_DOUBLE_EQ(m_pApp->m_dRawFrameTime, 0.0);
    // The running clock adds up the frame times as given out, so it holds the first frame's 1/30
    // and not the 0.25 seconds that really passed.
    EXPECT_NEAR(m_pApp->m_dTime, 1.0 / 30.0 + 0.02 + 1e-6, 1e-12);

    g_nFakeCounter += 7000;
    // This reads the counter anew against the last MeasureFrameTime and starts no frame: 7000
    // ticks are 0.007 seconds.
    EXPECT_DOUBLE_EQ(m_pApp->GetTimeSinceFrameStart(), 0.007);
}

TEST_F(AppStateTest, TheFrameAfterANewGamesLoadKeepsItsFrameTime)
{
    m_pApp->m_pfnReadCounter = ReadFakeCounter;
    m_pApp->m_pfnCounterFrequency = FakeFrequency;
    g_nFakeCounter = 5000000;
    m_pApp->InitTimer();
    // The first measurement only sets the starting point, so the second one is the first to give a
    // real length, 0.02.
    m_pApp->MeasureFrameTime();
    g_nFakeCounter += 20000;
    m_pApp->MeasureFrameTime();
    ASSERT_DOUBLE_EQ(m_pApp->m_dFrameTime, 0.02);

    // The new game's area took three seconds to load: the interface's clock (a script's opening
    // fade) does not see them pass in one frame.
    CGameState* pGame = new CGameState;
    m_pApp->m_pGameState = pGame;
    pGame->RequestNewGame();
    pGame->Enter(false, false);
    const double dBefore = m_pApp->m_dTime;
    // The counter stood still during Enter, so the three seconds are added here, before the next
    // measurement, as if the load had taken them.
    g_nFakeCounter += 3000000;
    m_pApp->MeasureFrameTime();
    // The previous frame's 0.02 is given again in place of the measured 3.0, and m_dTime moves on
    // by that same 0.02.
    EXPECT_DOUBLE_EQ(m_pApp->m_dFrameTime, 0.02);
    EXPECT_DOUBLE_EQ(m_pApp->m_dTime, dBefore + 0.02);
    // The frames after it are measured again.
    g_nFakeCounter += 50000;
    m_pApp->MeasureFrameTime();
    // The skipped measurement still moved the starting point: 50000 ticks give 0.05 seconds, not
    // 3.05.
    EXPECT_DOUBLE_EQ(m_pApp->m_dFrameTime, 0.05);
}

TEST_F(AppStateTest, FrameTimerOnWrappingMilliseconds)
{
    // This setting turns the timer to the millisecond clock, and must be in place before InitTimer
    // makes that choice.
    m_Settings.SetBool("Debug/DisableQPF", true);
    m_pApp->m_pfnReadMilliseconds = ReadFakeMilliseconds;
    // Sixteen milliseconds before the 32-bit value wraps. Adding 32 leaves 0x10, and the unsigned
    // difference is still 32, which gives 0.032 seconds.
    g_nFakeMilliseconds = 0xFFFFFFF0u;
    m_pApp->InitTimer();
    EXPECT_FALSE(m_pApp->m_bUseQPC);
    m_pApp->MeasureFrameTime();
    g_nFakeMilliseconds += 32; // wraps past zero
    m_pApp->MeasureFrameTime();
    EXPECT_DOUBLE_EQ(m_pApp->m_dFrameTime, 0.032);
}

TEST_F(AppStateTest, SmoothingAveragesTheLastFramesAndClamps)
{
    struct SCase
    {
        const char* m_pszName;
        int m_nSmoothing;
        bool m_bNetwork;
        std::vector<double> m_aRaw;
        std::vector<double> m_aSmoothed;
    };
    // The average covers as many frames as there are so far: the second value is (0.01 + 0.02) / 2
    // = 0.015. The seventh has dropped the first raw time, so 0.02 to 0.07 add up to 0.27 over
    // six. After a long frame the clamped value is averaged: (0.1 + 0.02) / 2 = 0.06 alone, (0.3 +
    // 0.02) / 2 = 0.16 in a network game. With smoothing off the clamp still holds.
    const std::vector<SCase> aCases = {
        // The first value is the raw time; from the sixth on, five previous raws and the current.
        {"ring of five",
         5,
         false,
         {0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07},
         {0.01, 0.015, 0.02, 0.025, 0.03, 0.21 / 6, 0.27 / 6}},
        // A long frame is clamped before it enters the ring.
        {"clamped single player", 5, false, {0.5, 0.02}, {0.1, 0.06}},
        {"clamped network game", 5, true, {0.5, 0.02}, {0.3, 0.16}},
        {"never zero", 5, false, {0.0}, {1e-6}},
        {"smoothing off", 0, false, {0.05, 0.5, 0.02}, {0.05, 0.1, 0.02}},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszName);
        m_Settings.SetInt("TimeSmoothing", c.m_nSmoothing);
        // The previous case's network game must go, or its higher clamp would carry over to the
        // next case. m_pState may point at the deleted game state, so it is cleared too.
        delete m_pApp->m_pNetworkManager;
        m_pApp->m_pNetworkManager = nullptr;
        delete m_pApp->m_pGameState;
        m_pApp->m_pGameState = nullptr;
        m_pApp->m_pState = nullptr;
        if (c.m_bNetwork)
            MakeNetworkGame();
        // A new state for each case starts with an empty ring and takes its size from the setting
        // written above.
        CProbeState state(true);
        state.m_dGameSpeed = 1.0;
        state.m_dDayTimeSpeed = 0.0;
        for (size_t i = 0; i < c.m_aRaw.size(); ++i)
        {
            // The frame time is put in directly, so the timer plays no part and AdvanceTime sees
            // exactly the raw value of the case.
            m_pApp->m_dFrameTime = c.m_aRaw[i];
            state.AdvanceTime();
            EXPECT_NEAR(state.GetSmoothFrameTime(), c.m_aSmoothed[i], 1e-12) << "frame " << i;
        }
    }
}

TEST_F(AppStateTest, GameAndDayClocksFollowTheSmoothedTime)
{
    CProbeState state(true);
    state.m_dGameSpeed = 2.0;
    state.m_dDayTimeSpeed = 100.0;
    state.SetDayTime(46800.0);
    m_pApp->m_dFrameTime = 0.05;
    state.AdvanceTime();
    // 0.05 seconds at double speed are 0.1 of game time. The day clock runs on game time, not on
    // the frame's: 0.1 times 100 adds 10 seconds to 46800.
    EXPECT_DOUBLE_EQ(state.GetGameFrameTime(), 0.1);
    EXPECT_DOUBLE_EQ(state.GetGameTime(), 0.1);
    EXPECT_DOUBLE_EQ(state.GetDayTime(), 46810.0);

    // A running capture records at its own rate: no smoothing.
    m_pApp->m_bCapturing = true;
    m_pApp->m_dFrameTime = 0.01;
    state.AdvanceTime();
    // Averaged with the 0.05 before it, this frame would have come out as 0.03.
    EXPECT_DOUBLE_EQ(state.GetSmoothFrameTime(), 0.01);
}

TEST_F(AppStateTest, SkipTimeGoesOnToTheTargetHour)
{
    CProbeState state(true);
    state.m_dDayTimeSpeed = 1.0;
    state.SetDayTime(13 * 3600.0);
    state.SkipTime(3600.0, 6);
    // Only the 3600 seconds asked for count as game time; the further hours up to the target move
    // the day clock alone.
    EXPECT_DOUBLE_EQ(state.GetGameTime(), 3600.0);
    // 13:00 and the skipped hour make 14:00, which is past six, so the clock runs on to the next
    // morning. Day time is not wrapped at midnight: 24 + 6 gives 30 hours.
    EXPECT_DOUBLE_EQ(state.GetDayTime(), 30 * 3600.0); // 06:00 the next day

    state.SetDayTime(3 * 3600.0);
    state.SkipTime(0.0, 6);
    // Three o'clock is still before the target, so six o'clock of the same day is reached.
    EXPECT_DOUBLE_EQ(state.GetDayTime(), 6 * 3600.0);
}

TEST_F(AppStateTest, DifficultyFactors)
{
    // The tables are indexed by the difficulty setting, 0 to 4. At 2 all three factors are 1.
    const float aA[] = {3.0f, 2.0f, 1.0f, 0.925f, 0.85f};
    const float aB[] = {0.25f, 0.625f, 1.0f, 1.15f, 1.3f};
    const float aC[] = {3.0f, 2.0f, 1.0f, 1.0f, 1.0f};
    for (int d = 0; d <= 4; ++d)
    {
        m_Settings.SetInt("Options/Game/Difficulty", d);
        CGameState state;
        EXPECT_NEAR(state.GetDifficultyFactorA(), aA[d], 1e-6) << d;
        EXPECT_NEAR(state.GetDifficultyFactorB(), aB[d], 1e-6) << d;
        EXPECT_NEAR(state.GetDifficultyFactorC(), aC[d], 1e-6) << d;
    }

    CGameState state;
    m_pApp->m_pGlobalWorld = new CGlobalWorld;
    m_pApp->m_pGlobalWorld->m_pCurrentArea = m_pApp->m_pGlobalWorld->AddArea(new CArea);
    m_pApp->m_pGlobalWorld->m_pCurrentArea->m_strName = "Tutorial";
    // The difficulty is still 4 from the loop, which would give 0.85 here, so the area's name
    // takes precedence over the setting.
    EXPECT_FLOAT_EQ(state.GetDifficultyFactorA(), 1.5f);
    EXPECT_FLOAT_EQ(state.GetDifficultyFactorB(), 0.5f);
    EXPECT_FLOAT_EQ(state.GetDifficultyFactorC(), 2.0f);
    // A script scene in turn takes precedence over the area: all three factors go to 1 while the
    // name is still "Tutorial".
    m_pApp->m_bInScriptScene = true;
    EXPECT_FLOAT_EQ(state.GetDifficultyFactorA(), 1.0f);
    EXPECT_FLOAT_EQ(state.GetDifficultyFactorB(), 1.0f);
    EXPECT_FLOAT_EQ(state.GetDifficultyFactorC(), 1.0f);
}

TEST_F(AppStateTest, PushAndPopPassTheirFlags)
{
    std::vector<std::string> aLog;
    CProbeState* pGame = new CProbeState(true, &aLog, "game");
    CProbeState* pMenu = new CProbeState(true, &aLog, "menu");
    m_pApp->m_pGameState = pGame;
    m_pApp->m_pMenuState = pMenu;
    // The menu is made current without an Enter, so the log begins with the push itself.
    m_pApp->m_pState = pMenu;

    m_pApp->PushState(askGAME);
    EXPECT_EQ(m_pApp->GetStateKind(), askGAME);
    EXPECT_TRUE(m_pApp->m_bStatePushed);
    m_pApp->PopState();
    EXPECT_EQ(m_pApp->GetStateKind(), askMENU);
    EXPECT_FALSE(m_pApp->m_bStatePushed);
    // The state being left always logs before the one entered. The pushed game is temporary on its
    // way in and out, while the menu beneath it is suspended and then resumed.
    EXPECT_EQ(aLog, (std::vector<std::string>{"menu.Leave(-s)", "game.Enter(t-)", "game.Leave(t-)",
                                              "menu.Enter(-r)"}));
}

TEST_F(AppStateTest, LostDeviceKeepsTheUpdatedFrameUntilItIsDrawn)
{
    m_pApp->m_pD3DWrapper = new D3DWrapper;
    ASSERT_TRUE(m_pApp->m_pD3DWrapper->CreateDevice(-1, -1));
    CProbeState state(true);
    m_pApp->m_pState = &state;

    m_pApp->m_pD3DWrapper->m_pDevice->SimulateDeviceLoss(2);
    int nPasses = 0;
    // IsUpdated stays true while the updated frame waits to be drawn, so the later passes must not
    // update again. The limit of ten keeps a device that never returns from hanging the test.
    do
    {
        state.Frame();
        ++nPasses;
        EXPECT_EQ(state.m_nUpdates, 1);
    } while (state.IsUpdated() && nPasses < 10);
    // Two passes find the device lost, one resets it, the next draws.
    EXPECT_EQ(nPasses, 4);
    EXPECT_EQ(state.m_nRenders, 1);
    // The frame count goes by frames drawn, not by passes: four passes made one frame.
    EXPECT_EQ(state.m_nFrameCount, 1);

    state.Frame();
    EXPECT_EQ(state.m_nUpdates, 2);
    EXPECT_EQ(state.m_nRenders, 2);
    // The state lives on the stack, so the application must not keep a pointer to it after the
    // test returns.
    m_pApp->m_pState = nullptr;
}

TEST_F(AppStateTest, GameStateParksTheGameWhileAnotherStateIsCurrent)
{
    m_pApp->m_pWorld = new CWorld;
    m_pApp->m_pWorld->Init();
    m_pApp->m_pCamera = new CCamera;
    m_pApp->m_pGlobalWorld = new CGlobalWorld;
    // Leave clears the application's own pointers, so these copies are kept to check that Enter
    // brings back the same objects and not new ones.
    CCamera* pCamera = m_pApp->m_pCamera;
    CGlobalWorld* pGlobalWorld = m_pApp->m_pGlobalWorld;
    CGrimReaper* pReaper = m_pApp->m_pWorld->m_pGrimReaper;
    CGameState* pGame = new CGameState;
    m_pApp->m_pGameState = pGame;

    // A running game: the world holds an area.
    pGame->Enter(false, false);
    // The flag is set by hand in place of loading an area. It shows whether Leave takes the
    // world's contents away and Enter puts them back.
    m_pApp->m_pWorld->m_bLoaded = 1;
    pGame->Leave(false, false);
    EXPECT_EQ(m_pApp->m_pCamera, nullptr);
    EXPECT_EQ(m_pApp->m_pGlobalWorld, nullptr);
    EXPECT_EQ(m_pApp->m_pWorld->m_pGrimReaper, nullptr);
    EXPECT_FALSE(m_pApp->m_pWorld->IsLoaded());

    // Even a temporary visit restores and stores everything again.
    pGame->Enter(true, false);
    EXPECT_TRUE(m_pApp->m_pWorld->IsLoaded());
    pGame->Leave(true, false);
    EXPECT_FALSE(m_pApp->m_pWorld->IsLoaded());

    pGame->Enter(false, false);
    EXPECT_EQ(m_pApp->m_pCamera, pCamera);
    EXPECT_EQ(m_pApp->m_pGlobalWorld, pGlobalWorld);
    EXPECT_EQ(m_pApp->m_pWorld->m_pGrimReaper, pReaper);
    EXPECT_TRUE(m_pApp->m_pWorld->IsLoaded());
    // No area was really loaded, so the flag set by hand is taken back before the world is torn
    // down.
    m_pApp->m_pWorld->m_bLoaded = 0;
}

TEST_F(AppStateTest, NewGameMissionScriptByRoleAndMap)
{
    CGameState state;
    m_pApp->m_pGameState = &state;
    m_pApp->m_pNetworkManager = new CNetworkManager;
    m_pApp->m_pGlobalWorld = new CGlobalWorld;
    CGlobalWorld* pMap = m_pApp->m_pGlobalWorld;
    pMap->m_pCurrentArea = pMap->AddArea(new CArea);

    struct SCase
    {
        const char* m_pszArea;
        bool m_bClient;
        bool m_bGlobalMission;
        bool m_bDemo;
        const char* m_pszScript;
    };
    // The first row sets all three flags to show the order of the choice: a client waits whatever
    // the map says, then a global mission goes before the area's own script, and demo mode only
    // adds its suffix to the area's name.
    const SCase aCases[] = {
        {"Valley", true, true, true, "Data\\Scripts\\MPWait.dsc"},
        {"Valley", false, true, true, "Data\\Scripts\\GlobalMission.dsc"},
        {"Valley", false, false, true, "Data\\Scripts\\Valley_Demo.dsc"},
        {"Valley", false, false, false, "Data\\Scripts\\Valley.dsc"},
        // Names from the map's files or a saved game never lead outside the scripts folder.
        {"..\\..\\Settings", false, false, false, ""},
        {"/etc/passwd", false, false, true, ""},
        {"", false, false, false, ""},
    };
    for (const SCase& c : aCases)
    {
        pMap->m_pCurrentArea->m_strName = c.m_pszArea;
        pMap->m_bGlobalMission = c.m_bGlobalMission;
        pMap->m_bDemoMode = c.m_bDemo;
        // The client of the previous row is freed before it is replaced; the last row leaves none.
        delete m_pApp->m_pNetworkManager->m_pClient;
        m_pApp->m_pNetworkManager->m_pClient = c.m_bClient ? new CNetClient : nullptr;
        EXPECT_EQ(state.ChooseMissionScript(), c.m_pszScript) << c.m_pszArea;
    }
    m_pApp->m_pGameState = nullptr;
}

TEST_F(AppStateTest, IntroVideoOnlyForPlainLanguageNames)
{
    // The language's name becomes a folder name, so a name with path separators, or an empty one,
    // gives an empty path.
    EXPECT_EQ(CMenuState::GetIntroVideoPath("English"), "English\\Intro.avi");
    EXPECT_EQ(CMenuState::GetIntroVideoPath("../../tmp"), "");
    EXPECT_EQ(CMenuState::GetIntroVideoPath("/tmp"), "");
    EXPECT_EQ(CMenuState::GetIntroVideoPath(""), "");
}

TEST_F(AppStateTest, FrameLimiterSleepsTheRestOfTheFrame)
{
    m_Settings.SetString("Debug/MaxFPS", "30");
    CGameState state;
    // The real clock is read here, because the limiter really sleeps.
    m_pApp->m_dFrameTime = 0.01;
    const int64_t nStart = Platform::GetCounter();
    state.Update();
    const double dElapsed =
        static_cast<double>(Platform::GetCounter() - nStart) / Platform::GetCounterFrequency();
    // A frame at 30 a second lasts 0.0333 seconds and 0.01 of it is used, so about 0.0233 remain.
    // The bound is slightly lower to allow for timer error, and there is no upper one because a
    // sleep may run long.
    EXPECT_GE(dElapsed, 0.022);
}

TEST_F(AppStateTest, SmoothingSettingOutsideSenseIsBounded)
{
    m_Settings.SetInt("TimeSmoothing", -5);
    CProbeState negative(true);
    // A size of zero is the same as smoothing off, so a negative setting does no averaging.
    EXPECT_EQ(negative.m_nHistorySize, 0);
    m_Settings.SetInt("TimeSmoothing", 100000000);
    CProbeState huge(true);
    EXPECT_EQ(huge.m_nHistorySize, CAppState::MAX_HISTORY_SIZE);
}

TEST_F(AppStateTest, VideoThatCannotBePlayedReturnsAtOnce)
{
    m_pApp->m_pGameState = new CGameState;
    m_pApp->m_pMenuState = new CMenuState;
    m_pApp->m_pVideoState = new CVideoState;
    m_pApp->m_pState = m_pApp->m_pMenuState;
    // The menu is both current and requested beforehand, so the checks show that the failed video
    // leaves no other state requested and none deferred.
    m_pApp->m_pRequestedState = m_pApp->m_pMenuState;
    // No player can play it: the video has ended before it began.
    m_pApp->PlayVideo("English\\Intro.avi", askNONE);
    EXPECT_EQ(m_pApp->m_pRequestedState, m_pApp->m_pMenuState);
    EXPECT_EQ(m_pApp->m_nDeferredStateKind, askNONE);
    m_pApp->m_pState = nullptr;
}
