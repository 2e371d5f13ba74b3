// The matchmaking keys as a client's search hears them: the host's discovery answer follows the
// lobby's settings (area, game type, the occupied slots, the maximum) and stops once the game starts.

#include "core/CoreServices.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "platform/Matchmaking.h"
#include "platform/NetTransportFake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class NetMatchmaking : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedClock = g_AppClock;
        g_AppClock = SAppClock{};
        m_Host.m_pfnCreateTransport = [this] { return m_Network.CreateTransport(); };
        m_Host.SetUpMatchmaking(1);
        ASSERT_NE(m_Host.m_pPeer, nullptr);
        auto pServer = std::make_unique<CNetServer>();
        pServer->m_pMatchmaking = m_Host.m_pPeer.get();
        ASSERT_TRUE(pServer->Host(m_Host.CreateTransport(), 24730, "Alice"));
        m_Host.m_pServer = pServer.release();
        m_Host.m_pPeer->Host("Alice", 9);
    }
    void TearDown() override { g_AppClock = m_SavedClock; }

    // The report the client's search hears now.
    Platform::SMatchmakingReport Heard()
    {
        CNetClient client;
        EXPECT_TRUE(client.EnumHosts(m_Network.CreateTransport(), "", "127.255.255.255", 24730));
        for (int i = 0; i < 30 && client.GetHosts().empty(); ++i)
            m_Network.Advance(100);
        Platform::SMatchmakingReport report;
        const std::vector<CNetClient::SHost> aHosts = client.GetHosts();
        if (aHosts.empty())
        {
            ADD_FAILURE() << "no answer";
            return report;
        }
        const std::string& strReport = aHosts.front().m_Answer.m_strReport;
        m_bHeardEmpty = strReport.empty();
        EXPECT_TRUE(Platform::ParseMatchmakingReport(strReport.data(), strReport.size(), report));
        return report;
    }

    SAppClock m_SavedClock;
    Platform::CFakeNetwork m_Network{5};
    CNetworkManager m_Host;
    bool m_bHeardEmpty = false;
};

TEST_F(NetMatchmaking, TheAnswerFollowsTheLobby)
{
    m_Host.ReportMatchmakingState();
    Platform::SMatchmakingReport report = Heard();
    EXPECT_EQ(report.m_strGameVersion, "v.1.2.5");
    EXPECT_EQ(report.m_nPlayers, 1);
    EXPECT_EQ(report.m_wHostPort, 24730);
    EXPECT_EQ(report.m_strMapName, "");

    // An area, a game type, two computer players (one left out) and the area's maximum.
    SServerInfo choices = m_Host.m_pServer->CopyServerInfo();
    std::strcpy(choices.m_szArea, "CastelonTest");
    choices.m_nGameType = 3;
    m_Host.m_pServer->SetGameChoices(choices);
    ASSERT_TRUE(m_Host.m_pServer->AddPlayer("Computer 1", 1));
    ASSERT_TRUE(m_Host.m_pServer->AddPlayer("Computer 2", 2));
    m_Host.m_pServer->SetSlotChoices(2, true, 1, 2);
    m_Host.ReportMatchmakingMaxPlayers(2);
    m_Host.ReportMatchmakingState();
    report = Heard();
    EXPECT_EQ(report.m_strMapName, "CastelonTest") << "no display name in the table: the folder's";
    EXPECT_FALSE(report.m_strGameType.empty());
    EXPECT_EQ(report.m_nPlayers, 2) << "the occupied slots, the left-out one not counted";
    EXPECT_EQ(report.m_nMaxPlayers, 2);

    // Once started the game is not offered any more.
    m_Host.ReportMatchmakingStarted();
    Heard();
    EXPECT_TRUE(m_bHeardEmpty);
}
} // namespace
