// The game's clock: the order of what sets the speed game time runs at, the speed and pause
// commands and what refuses them (a network game, a script's screen), and a network game held.

#include "world/CGameClock.h"

#include "support/FakeAppHost.h"
#include "support/FakeSession.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Plays the script's screen: a test flips the flag and the clock asks for it through the
// interface.
class CScreenHold : public IScriptScreenHold
{
public:
    bool IsShowingScreen() const override { return m_bShowing; }
    bool m_bShowing = false;
};

class GameClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The former host is kept and put back in TearDown, because the fake one dies with the
        // fixture and the global would be left pointing at it.
        m_pOldHost = g_pAppHost;
        g_pAppHost = &m_Host;
        m_Clock.SetScriptHold(&m_Hold);
    }
    void TearDown() override { g_pAppHost = m_pOldHost; }

    CGameClock m_Clock;
    CScreenHold m_Hold;
    CFakeAppHost m_Host;
    IAppHost* m_pOldHost = nullptr;
};

TEST_F(GameClock, TheSpeedTakesPauseSessionAndScriptSceneInOrder)
{
    CFakeSession session;
    CSessionDoorScope scope(&session);
    session.m_fSpeed = 1.5f;
    m_Clock.SetChosenSpeed(0.5f);
    struct SCase
    {
        bool m_bPaused;
        bool m_bNetwork;
        bool m_bHeld;
        bool m_bScene;
        float m_fExpected;
    };
    // The chosen speed is 0.5, a scene's 1.0 and the session's 1.5, so the result shows which of
    // them won.
    const SCase aCases[] = {
        {false, false, false, false, 0.5f}, // the chosen speed
        {false, false, false, true, 1.0f},  // a scene runs at 1
        {true, false, false, true, 0.0f},   // but not over a pause
        {false, true, false, true, 1.5f},   // a network game runs at the session's speed
        {false, true, true, false, 0.0f},   // or stands while held for a slow client
        {true, true, false, false, 0.0f},
    };
    for (const SCase& c : aCases)
    {
        m_Clock.SetPaused(c.m_bPaused);
        session.m_bGameRunning = c.m_bNetwork;
        session.m_bShared = c.m_bNetwork;
        session.m_bHeld = c.m_bHeld;
        m_Host.m_bScriptScene = c.m_bScene;
        EXPECT_EQ(m_Clock.GetGameSpeed(), c.m_fExpected)
            << c.m_bPaused << c.m_bNetwork << c.m_bHeld << c.m_bScene;
        // Held means a network game standing still, whether by the session's hold or by the pause;
        // the paused single game in the third row does not count.
        EXPECT_EQ(m_Clock.IsNetworkGameHeld(), c.m_bNetwork && c.m_fExpected == 0.0f);
    }
}

TEST_F(GameClock, ANullSessionDoorIsSinglePlayAndTakesTheCommands)
{
    CSessionDoorScope scope(nullptr);
    EXPECT_TRUE(m_Clock.IncreaseSpeed(2.0f));
    // One step is 0.25 up from the starting 1.0; the argument is the largest speed allowed.
    EXPECT_EQ(m_Clock.GetChosenSpeed(), 1.25f);
    EXPECT_TRUE(m_Clock.TogglePause());
    EXPECT_EQ(m_Clock.GetGameSpeed(), 0.0f);
    EXPECT_FALSE(m_Clock.IsNetworkGameHeld()); // a paused single game takes orders
    EXPECT_TRUE(m_Clock.TogglePause());
    // The pause leaves the chosen speed alone, so it returns when the pause ends.
    EXPECT_EQ(m_Clock.GetGameSpeed(), 1.25f);
}

TEST_F(GameClock, ANetworkGameRefusesEveryCommand)
{
    CFakeSession session;
    session.MakeNetworkHost();
    CSessionDoorScope scope(&session);
    EXPECT_FALSE(m_Clock.IncreaseSpeed(2.0f));
    EXPECT_FALSE(m_Clock.DecreaseSpeed());
    EXPECT_FALSE(m_Clock.SetSpeedFraction(2.0f, 0.25f));
    EXPECT_FALSE(m_Clock.TogglePause());
    // A refusal must also change nothing: the speed is still the starting one.
    EXPECT_EQ(m_Clock.GetChosenSpeed(), 1.0f);
    EXPECT_FALSE(m_Clock.IsPaused());
}

TEST_F(GameClock, AScriptScreenKeepsThePauseFromStartingButNotFromEnding)
{
    m_Hold.m_bShowing = true;
    EXPECT_TRUE(m_Clock.IsHeldByScriptScreen());
    EXPECT_FALSE(m_Clock.TogglePause());
    EXPECT_FALSE(m_Clock.IsPaused());
    m_Hold.m_bShowing = false;
    EXPECT_TRUE(m_Clock.TogglePause());
    m_Hold.m_bShowing = true;
    EXPECT_TRUE(m_Clock.TogglePause());
    EXPECT_FALSE(m_Clock.IsPaused());
    m_Clock.SetScriptHold(nullptr);
    EXPECT_FALSE(m_Clock.IsHeldByScriptScreen());
}

TEST_F(GameClock, TheStepsStayWithinZeroAndTheLargestAndBadSpeedsAreZero)
{
    m_Clock.SetChosenSpeed(1.5f);
    // At the largest speed the command still counts as taken, though the speed stays.
    EXPECT_TRUE(m_Clock.IncreaseSpeed(1.5f));
    EXPECT_EQ(m_Clock.GetChosenSpeed(), 1.5f);
    m_Clock.SetChosenSpeed(0.1f);
    EXPECT_TRUE(m_Clock.DecreaseSpeed());
    EXPECT_EQ(m_Clock.GetChosenSpeed(), 0.0f);
    // 0.333 of 2.0 would be 0.666; the 0.66 expected shows that the value is brought down to
    // hundredths on the way.
    EXPECT_TRUE(m_Clock.SetSpeedFraction(2.0f, 0.333f));
    EXPECT_FLOAT_EQ(m_Clock.GetChosenSpeed(), 0.66f);
    // A fraction that is not a number is refused and the old speed kept, while SetChosenSpeed
    // below turns a bad speed into 0.
    EXPECT_FALSE(m_Clock.SetSpeedFraction(2.0f, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FLOAT_EQ(m_Clock.GetChosenSpeed(), 0.66f);
    for (const float fBad :
         {-1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        m_Clock.SetChosenSpeed(fBad);
        EXPECT_EQ(m_Clock.GetChosenSpeed(), 0.0f) << fBad;
    }
    m_Clock.SetPaused(true);
    // Starts from a paused clock at speed 0, so both the pause and the speed have to be reset.
    m_Clock.StartNewGame();
    EXPECT_FALSE(m_Clock.IsPaused());
    EXPECT_EQ(m_Clock.GetChosenSpeed(), 1.0f);
}
} // namespace
