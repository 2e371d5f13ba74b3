// Two network managers meeting without the lobby's screens over the in-memory network: the client
// finds and joins the first host, says it is ready, and both start the host's area; a client whose
// machine lacks the host's area does not start it; a peer that connected first and never spoke
// has no part in the game.

#include "SilentPeer.h"
#include "core/CoreServices.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "platform/NetTransportFake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class NetQuickStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedClock = g_AppClock;
        g_AppClock = SAppClock{};
        g_AppClock.dTime = 10.0;
        for (CNetworkManager* pManager : {&m_Host, &m_Client})
        {
            pManager->m_pfnCreateTransport = [this] { return m_Network.CreateTransport(); };
            pManager->m_pfnStartGame = [this, pManager](const std::string& strArea)
            {
                m_aStarted.push_back({pManager, strArea});
                return true;
            };
            pManager->m_pfnIsPlayableArea = [this](const std::string& strArea)
            { return strArea == m_strOurArea; };
        }
    }
    void TearDown() override { g_AppClock = m_SavedClock; }

    void Frames(int nFrames)
    {
        for (int i = 0; i < nFrames; ++i)
        {
            g_AppClock.dFrameTime = 0.05;
            g_AppClock.dTime += 0.05;
            m_Host.Update();
            m_Client.Update();
            m_Network.Advance(50);
        }
    }

    SAppClock m_SavedClock;
    Platform::CFakeNetwork m_Network{3};
    CNetworkManager m_Host;
    CNetworkManager m_Client;
    std::string m_strOurArea = "CastelonSkirmish";
    std::vector<std::pair<const CNetworkManager*, std::string>> m_aStarted;
};

TEST_F(NetQuickStart, TheClientJoinsTheFirstHostAndBothStartItsArea)
{
    ASSERT_TRUE(m_Host.BeginQuickStart(1, "Alice", ""));
    ASSERT_TRUE(m_Client.BeginQuickStart(2, "Bob", "127.0.0.1"));
    EXPECT_FALSE(m_Client.BeginQuickStart(2, "Bob", "127.0.0.1")) << "one session at a time";
    Frames(60); // the query goes out once a second
    ASSERT_NE(m_Client.m_pClient, nullptr);
    EXPECT_TRUE(m_Client.m_pClient->IsConnected());
    EXPECT_STREQ(m_Host.m_pServer->GetSlot(1).m_szName, "Bob");
    EXPECT_TRUE(m_Host.m_pServer->IsGameStarted());
    EXPECT_TRUE(m_Client.m_pClient->IsGameStarted());
    const std::vector<std::pair<const CNetworkManager*, std::string>> aExpected = {
        {&m_Host, "CastelonSkirmish"}, {&m_Client, "CastelonSkirmish"}};
    EXPECT_EQ(m_aStarted, aExpected);
}

TEST_F(NetQuickStart, APeerThatNeverSpeaksTakesNoPartInTheGame)
{
    ASSERT_TRUE(m_Host.BeginQuickStart(1, "Alice", ""));
    CSilentPeer silent;
    auto pSilent = m_Network.CreateTransport();
    ASSERT_TRUE(pSilent->Connect("127.0.0.1", m_Host.m_pServer->GetPort(), &silent));
    Frames(40); // two seconds before the real client
    ASSERT_TRUE(silent.m_bConnected);
    ASSERT_TRUE(m_Client.BeginQuickStart(2, "Bob", "127.0.0.1"));
    Frames(60);
    ASSERT_TRUE(m_Host.m_pServer->IsGameStarted());
    ASSERT_TRUE(m_Client.m_pClient->IsGameStarted());
    const SPlayerInfo quiet = m_Host.m_pServer->GetSlot(1);
    EXPECT_TRUE(quiet.m_bGone);
    EXPECT_EQ(-1, quiet.m_nPlayerId) << "no player whose start the mission would wait for";
    EXPECT_EQ(1, m_Host.m_pServer->GetSlot(2).m_nPlayerId);
    EXPECT_EQ(2, m_Host.m_pServer->GetNumberOfTeams());
    EXPECT_FALSE(silent.m_bConnected);
}

TEST_F(NetQuickStart, AnAreaTheClientLacksIsNotStarted)
{
    ASSERT_TRUE(m_Host.BeginQuickStart(1, "Alice", ""));
    m_strOurArea = "SomewhereElse";
    ASSERT_TRUE(m_Client.BeginQuickStart(2, "Bob", "127.0.0.1"));
    Frames(60);
    ASSERT_EQ(m_aStarted.size(), 1u);
    EXPECT_EQ(m_aStarted[0].first, &m_Host);
}
} // namespace
