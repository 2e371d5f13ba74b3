// The session door: a null door is single play whatever the slots say; a door answers the role,
// and a player's slot follows the session's table only while a session's game runs.

#include "core/GameSession.h"
#include "support/FakeSession.h"

#include <gtest/gtest.h>

namespace
{
class GameSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_OldSession = g_Session;
        // A table that is not the identity, so that a slot read from it shows.
        for (int i = 0; i < 10; ++i)
            g_Session.aPlayerSlots[i] = static_cast<uint8_t>(9 - i);
    }
    void TearDown() override { g_Session = m_OldSession; }

    SSession m_OldSession;
};

TEST_F(GameSession, ANullDoorIsSinglePlay)
{
    CSessionDoorScope scope(nullptr);
    EXPECT_FALSE(IsSessionClient());
    EXPECT_FALSE(IsSessionHost());
    EXPECT_FALSE(IsSessionShared());
    EXPECT_FALSE(IsSessionGame());
    EXPECT_FALSE(IsNetworkGame());
    for (const int nPlayer : {0, 3, 9, 105, 42, -3})
        EXPECT_EQ(GetPlayerSlot(nPlayer), nPlayer % 100) << nPlayer;
}

TEST_F(GameSession, TheDoorAnswersTheRoleAndSlotsFollowTheSessionOnlyInItsGame)
{
    CFakeSession session;
    CSessionDoorScope scope(&session);
    struct SCase
    {
        bool m_bRunning;
        bool m_bShared;
        bool m_bNetworkGame;
        int m_nSlotOfPlayer2;
    };
    // A session's game on one machine (a host with computer players only) still takes the
    // session's slots; only one that others share is a network game.
    const SCase aCases[] = {
        {false, false, false, 2},
        {false, true, false, 2},
        {true, false, false, 7},
        {true, true, true, 7},
    };
    for (const SCase& c : aCases)
    {
        session.m_bGameRunning = c.m_bRunning;
        session.m_bShared = c.m_bShared;
        EXPECT_EQ(IsSessionGame(), c.m_bRunning);
        EXPECT_EQ(IsNetworkGame(), c.m_bNetworkGame) << c.m_bRunning << c.m_bShared;
        EXPECT_EQ(GetPlayerSlot(2), c.m_nSlotOfPlayer2) << c.m_bRunning << c.m_bShared;
        EXPECT_EQ(GetPlayerSlot(102), c.m_nSlotOfPlayer2);
    }
    // A number beyond the table keeps itself.
    EXPECT_EQ(GetPlayerSlot(42), 42);
    session.m_bClient = true;
    EXPECT_TRUE(IsSessionClient());
    EXPECT_FALSE(IsSessionHost());
}

// A pin holds the answer it read for its scope, a nested one reads the held answer, and the door
// answers again once the outer pin has gone.
TEST_F(GameSession, APinHoldsTheClientAnswerForItsScopeOnly)
{
    CFakeSession session;
    CSessionDoorScope scope(&session);
    session.m_bClient = true;
    {
        const CSessionClientPin pin;
        session.m_bClient = false;
        EXPECT_TRUE(IsSessionClient());
        {
            const CSessionClientPin inner;
            EXPECT_TRUE(IsSessionClient());
        }
        EXPECT_TRUE(IsSessionClient());
    }
    EXPECT_FALSE(IsSessionClient());
    {
        const CSessionClientPin pin;
        session.m_bClient = true;
        EXPECT_FALSE(IsSessionClient());
    }
    EXPECT_TRUE(IsSessionClient());
}

TEST_F(GameSession, PlayerColoursFollowTheTableAndOthersAreWhite)
{
    EXPECT_EQ(GetPlayerColor(0), 0xFF00C800u);
    EXPECT_EQ(GetPlayerColor(7), 0xFFDC6E00u);
    for (const int nSlot : {-1, 8, 255})
        EXPECT_EQ(GetPlayerColor(nSlot), 0xFFFFFFFFu) << nSlot;
}
} // namespace
