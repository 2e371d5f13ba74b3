// The lobby's session over the in-memory network: a host and a client made, found and joined
// through it, the lobby's records and chat travelling both ways, the host's start reaching the
// client's listener; the host's choices clamped, the own record's bounds, the connection check, an
// unbound listener, and a lobby with no manager or no session.

#include "core/CoreServices.h"
#include "net/CNetClient.h"
#include "net/CNetLobbySession.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "platform/NetTransportFake.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// The network's lobby session with the application's answers fixed.
class CTestLobbySession final : public CNetLobbySession
{
public:
    // The manager comes as a reference to the caller's pointer variable, so that variable should
    // outlive the session. The fixture and the last test both declare it ahead of the session.
    CTestLobbySession(CNetworkManager* const& rpManager, std::string strName)
        : CNetLobbySession(rpManager), m_strName(std::move(strName))
    {
    }
    std::string GetPlayerName() const override { return m_strName; }
    void SetPlayerName(const std::string& strName) override { m_strName = strName; }
    std::string GetConnectAddress() const override { return std::string(); }
    void ClearConnectAddress() override {}

protected:
    // Differs from 1.0 on purpose of the tests: GetMaxGameSpeed gives 1.5 at network speed 0 and
    // 1.0 at speed 1, so the result shows which limit was used.
    float GetPowerSpeedLimit() const override { return 1.5f; }

private:
    std::string m_strName;
};

// What a lobby screen would hear.
class CHeard final : public ILobbyListener
{
public:
    void OnServerInfoChanged() override { ++m_nChanges; }
    void OnChat(int nSlot, const std::u16string& strText) override { m_aChats.emplace_back(nSlot, strText); }
    // The list is replaced, not extended, so a host reported in several rounds of the search still
    // counts once.
    void OnHostsEnumerated(const std::vector<SLobbyHost>& aHosts) override { m_aHosts = aHosts; }
    void OnStartGame() override { ++m_nStarts; }

    int m_nChanges = 0;
    std::vector<std::pair<int, std::u16string>> m_aChats;
    std::vector<SLobbyHost> m_aHosts;
    int m_nStarts = 0;
};

// Both sides run in one process over one fake network and share the global clock. Time moves only
// through Frames, so a test decides when messages travel.
class NetLobbySessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is a global that other tests in the same program may use, so it is saved here
        // and put back in TearDown.
        m_SavedClock = g_AppClock;
        g_AppClock = SAppClock{};
        g_AppClock.dTime = 100.0;
        // Both managers draw their transports from the same m_Network, which lets the two sides
        // meet. This has to be set before a session is created and needs its transport.
        for (CNetworkManager* pManager : {&m_HostManager, &m_ClientManager})
            pManager->m_pfnCreateTransport = [this] { return m_Network.CreateTransport(); };
    }
    void TearDown() override
    {
        // The sessions end while the managers, the network and the test's clock are still in
        // place. A test may have ended its session already, or never made one, so the call has to
        // bear that.
        m_Host.DestroySession();
        m_Client.DestroySession();
        g_AppClock = m_SavedClock;
    }

    // One frame of both sessions, then the network moves.
    void Frames(int nFrames)
    {
        // The clock and the network take the same step, 0.033 s and 33 ms. What a session sends in
        // its update is moved by Advance afterwards, so a request and its answer need more than
        // one frame; the tests mostly allow five.
        for (int i = 0; i < nFrames; ++i)
        {
            g_AppClock.dFrameTime = 0.033;
            g_AppClock.dTime += g_AppClock.dFrameTime;
            // Either side may be absent: before Join there is no client, and some tests never make
            // one.
            if (m_HostManager.m_pServer != nullptr)
                m_HostManager.m_pServer->Update();
            if (m_ClientManager.m_pClient != nullptr)
                m_ClientManager.m_pClient->Update();
            m_Network.Advance(33);
        }
    }

    // The client found the host through its search and joined it as "Bob", nation 2, colour 5.
    void Join()
    {
        ASSERT_TRUE(m_Client.CreateClient(""));
        // Bound before the first frame runs, so the list of found hosts cannot pass unheard.
        m_Client.SetListener(&m_ClientHeard);
        // At most 100 frames, or 3.3 s of test time, and it stops as soon as a host is found. A
        // failed search therefore ends in the assertion below instead of an endless loop.
        for (int i = 0; i < 100 && m_ClientHeard.m_aHosts.empty(); ++i)
            Frames(1);
        ASSERT_EQ(m_ClientHeard.m_aHosts.size(), 1u);
        // Nation and colour are chosen before connecting, so the tests can see whether they
        // survive the join.
        SLobbySlot own = m_Client.GetLocalPlayer();
        own.m_nNation = 2;
        own.m_nColor = 5;
        m_Client.SetLocalPlayer(own);
        ASSERT_TRUE(m_Client.Connect(m_ClientHeard.m_aHosts.front()));
        Frames(5);
        ASSERT_TRUE(m_Client.IsConnected());
    }

    SAppClock m_SavedClock;
    // Declared ahead of the managers and sessions: members are destroyed in reverse order, so the
    // network goes after them.
    Platform::CFakeNetwork m_Network{11};
    CNetworkManager m_HostManager;
    CNetworkManager m_ClientManager;
    // The sessions take a reference to a pointer, so they are given these members, which live as
    // long as they do, rather than the temporary result of &m_HostManager.
    CNetworkManager* m_pHostManager = &m_HostManager;
    CNetworkManager* m_pClientManager = &m_ClientManager;
    CTestLobbySession m_Host{m_pHostManager, "Alice"};
    CTestLobbySession m_Client{m_pClientManager, "Bob"};
    CHeard m_HostHeard;
    CHeard m_ClientHeard;
};

TEST_F(NetLobbySessionTest, AHostAndAClientMeetChatAndStartThroughTheirLobbies)
{
    ASSERT_TRUE(m_Host.CreateServer(false));
    m_Host.SetListener(&m_HostHeard);
    ASSERT_TRUE(m_Host.HasServer());
    SLobbySettings settings = m_Host.GetSettings();
    // The host's own record takes slot 0 on creation, so the table has one slot before anyone
    // joins, and the client becomes slot 1.
    ASSERT_EQ(settings.m_aSlots.size(), 1u);
    EXPECT_EQ(settings.m_aSlots[0].m_strName, "Alice");
    EXPECT_EQ(settings.m_nNetworkSpeed, 1) << "a new host plays at network speed 1";
    EXPECT_FLOAT_EQ(m_Host.GetMaxGameSpeed(), 1.0f);

    // An ASSERT inside Join leaves only Join. This wrapper ends the test as well, so front() below
    // is not called on an empty list.
    ASSERT_NO_FATAL_FAILURE(Join());
    const SLobbyHost& found = m_ClientHeard.m_aHosts.front();
    EXPECT_EQ(found.m_strName, "Alice");
    EXPECT_EQ(found.m_wPort, Platform::NET_DEFAULT_PORT) << "a hosted game listens on the settings' port";
    const SLobbySlot own = m_Client.GetLocalPlayer();
    EXPECT_EQ(own.m_strName, "Bob");
    EXPECT_EQ(own.m_nNation, 2) << "the lobby's choices outlive the connection's fresh record";
    EXPECT_EQ(own.m_nColor, 5);

    // The client's record reaches the host's slot table, and the host's settings the client.
    m_Client.SendSettings();
    Frames(5);
    settings = m_Host.GetSettings();
    ASSERT_EQ(settings.m_aSlots.size(), 2u);
    EXPECT_EQ(settings.m_aSlots[1].m_strName, "Bob");
    EXPECT_EQ(settings.m_aSlots[1].m_nNation, 2);
    EXPECT_EQ(settings.m_aSlots[1].m_nColor, 5);
    EXPECT_TRUE(settings.m_aSlots[1].m_bConnected);
    EXPECT_GT(m_HostHeard.m_nChanges, 0);
    m_Host.SendSettings();
    Frames(5);
    ASSERT_EQ(m_Client.GetSettings().m_aSlots.size(), 2u);
    EXPECT_EQ(m_Client.GetSettings().m_aSlots[0].m_strName, "Alice");
    EXPECT_GT(m_ClientHeard.m_nChanges, 0);
    EXPECT_TRUE(m_Client.CheckConnection()) << "one program on both sides";

    // Chat with the sender's slot: the host passes a client's line on to every client, the sender's
    // own lobby too, which shows its line from there.
    m_Host.SendChat(u"hello");
    m_Client.SendChat(u"hi");
    Frames(5);
    // The host's line was sent first and arrives first. The number in each pair is the sender's
    // slot: 0 for the host, 1 for the client.
    EXPECT_EQ(m_ClientHeard.m_aChats,
              (std::vector<std::pair<int, std::u16string>>{{0, u"hello"}, {1, u"hi"}}));
    // The host's listener gets the client's line but not the host's own.
    EXPECT_EQ(m_HostHeard.m_aChats, (std::vector<std::pair<int, std::u16string>>{{1, u"hi"}}));

    // The host's start reaches the client's listener once.
    EXPECT_FALSE(m_Host.IsGameStarted());
    m_Host.StartServerGame();
    Frames(5);
    EXPECT_TRUE(m_Host.IsGameStarted());
    EXPECT_TRUE(m_Client.IsGameStarted());
    EXPECT_EQ(m_ClientHeard.m_nStarts, 1);
    EXPECT_EQ(m_HostHeard.m_nStarts, 0) << "the host starts itself";

    m_Client.DestroySession();
    EXPECT_FALSE(m_Client.HasClient());
    // Frames relies on this pointer being null to leave out the client's update.
    EXPECT_EQ(m_ClientManager.m_pClient, nullptr);
}

// No client and no frames are needed: the calls act on the host's own table, and their result can
// be read back at once.
TEST_F(NetLobbySessionTest, TheHostsChoicesAreClampedAndTheOwnRecordKeepsItsBounds)
{
    ASSERT_TRUE(m_Host.CreateServer(true));
    ASSERT_TRUE(m_Host.AddComputerPlayer("Computer 1", 3));
    SLobbySettings settings = m_Host.GetSettings();
    ASSERT_EQ(settings.m_aSlots.size(), 2u);
    EXPECT_TRUE(settings.m_aSlots[1].m_bComputer);
    EXPECT_EQ(settings.m_aSlots[1].m_nColor, 3);

    settings.m_strArea = "CastelonSkirmish";
    // Values out of range move to the nearest end instead of being refused: type 9 reads back as 3
    // and condition -4 as 0.
    settings.m_nGameType = 9;
    settings.m_nCondition = -4;
    settings.m_nNetworkSpeed = 0;
    settings.m_fGameSpeed = 1.25f;
    settings.m_aSlots[1].m_nNation = 2;
    settings.m_aSlots[1].m_nColor = 6;
    settings.m_aSlots[1].m_bGone = true;
    settings.m_aSlots.push_back(settings.m_aSlots[1]); // a slot the table does not have
    m_Host.SetSettings(settings);
    SLobbySettings read = m_Host.GetSettings();
    EXPECT_EQ(read.m_strArea, "CastelonSkirmish");
    EXPECT_EQ(read.m_nGameType, 3);
    EXPECT_EQ(read.m_nCondition, 0);
    EXPECT_EQ(read.m_nNetworkSpeed, 0);
    EXPECT_FLOAT_EQ(read.m_fGameSpeed, 1.25f);
    ASSERT_EQ(read.m_aSlots.size(), 2u);
    EXPECT_EQ(read.m_aSlots[1].m_nNation, 2);
    EXPECT_EQ(read.m_aSlots[1].m_nColor, 6);
    EXPECT_TRUE(read.m_aSlots[1].m_bGone);
    EXPECT_FLOAT_EQ(m_Host.GetMaxGameSpeed(), 1.5f) << "network speed 0: the computer players' limit";
    // Speed 7 ends at 1, the upper end, while 0 was kept above. The two speeds also switch the
    // game speed limit between 1.5 and 1.0.
    settings.m_nNetworkSpeed = 7;
    m_Host.SetSettings(settings);
    EXPECT_EQ(m_Host.GetSettings().m_nNetworkSpeed, 1);
    EXPECT_FLOAT_EQ(m_Host.GetMaxGameSpeed(), 1.0f);

    // The own record: a nation or colour out of range keeps the old one; the host's publishing
    // copies it into slot 0.
    struct SCase
    {
        int32_t m_nNation, m_nColor;
        int32_t m_nKeptNation, m_nKeptColor;
    };
    // The order matters, since a refused value keeps what an earlier case set. After 2 and 7 are
    // taken, nations 3 and 0 and colours 8 and -1 change nothing; then 1 and 0 are taken, so 0 is
    // a valid colour but not a valid nation.
    for (const SCase& c : {SCase{2, 7, 2, 7}, SCase{3, 8, 2, 7}, SCase{0, -1, 2, 7}, SCase{1, 0, 1, 0}})
    {
        SLobbySlot own = m_Host.GetLocalPlayer();
        own.m_strName = "Carol";
        own.m_nNation = c.m_nNation;
        own.m_nColor = c.m_nColor;
        own.m_bReady = true;
        m_Host.SetLocalPlayer(own);
        m_Host.SendSettings();
        const SLobbySlot first = m_Host.GetSettings().m_aSlots[0];
        // Name and ready state get through in each case: a refused nation or colour does not throw
        // away the rest of the record.
        EXPECT_EQ(first.m_strName, "Carol");
        EXPECT_EQ(first.m_nNation, c.m_nKeptNation) << c.m_nNation;
        EXPECT_EQ(first.m_nColor, c.m_nKeptColor) << c.m_nColor;
        EXPECT_TRUE(first.m_bReady);
    }

    // The table takes computer players up to its size.
    int nAdded = 0;
    // The loop should end when the table is full and the call answers false. The bound of 20 stops
    // it if that answer never comes.
    while (m_Host.AddComputerPlayer("Computer", 1) && nAdded < 20)
        ++nAdded;
    EXPECT_EQ(m_Host.GetSettings().m_aSlots.size(), static_cast<size_t>(NET_SLOTS));
}

TEST_F(NetLobbySessionTest, AnotherGameOnTheHostFailsTheCheckAndAFailedConnectionSearchesAgain)
{
    ASSERT_TRUE(m_Host.CreateServer(false));
    ASSERT_NO_FATAL_FAILURE(Join());
    // Starts from this program's own values and changes the version alone, so that one difference
    // has to be enough to fail the check.
    SConnectionCheck other = GetLocalConnectionCheck();
    other.m_dwVersion += 1;
    m_HostManager.m_pServer->SetConnectionCheck(other);
    // The changed values reach the client with the host's settings, so they are sent again before
    // the client is asked.
    m_Host.SendSettings();
    Frames(5);
    EXPECT_FALSE(m_Client.CheckConnection());

    // A host that cannot be reached: the connection fails at once and the search starts again.
    m_ClientHeard.m_aHosts.clear();
    EXPECT_FALSE(m_Client.Connect(SLobbyHost{"Nobody", "", 1, 0}));
    // The test does not start a search itself: the failed Connect must have done so. The host from
    // Join is still running and is the one found.
    for (int i = 0; i < 100 && m_ClientHeard.m_aHosts.empty(); ++i)
        Frames(1);
    EXPECT_EQ(m_ClientHeard.m_aHosts.size(), 1u);
}

TEST_F(NetLobbySessionTest, AnUnboundListenerHearsNothingMore)
{
    ASSERT_TRUE(m_Host.CreateServer(false));
    m_Host.SetListener(&m_HostHeard);
    ASSERT_NO_FATAL_FAILURE(Join());
    m_Client.SendChat(u"one");
    Frames(5);
    // Shows that the listener was bound and heard chat, so the silence after unbinding means
    // something.
    ASSERT_EQ(m_HostHeard.m_aChats.size(), 1u);
    m_Host.SetListener(nullptr);
    m_Client.SetListener(nullptr);
    // Taken after unbinding, because joining may already have raised the count; only later changes
    // would make a difference.
    const int nChanges = m_HostHeard.m_nChanges;
    // Each of these calls would reach a bound listener: the chat and the record on the host, the
    // start on the client.
    m_Client.SendChat(u"two");
    m_Client.SendSettings();
    m_Host.StartServerGame();
    Frames(5);
    EXPECT_EQ(m_HostHeard.m_aChats.size(), 1u);
    EXPECT_EQ(m_HostHeard.m_nChanges, nChanges);
    EXPECT_EQ(m_ClientHeard.m_nStarts, 0);
    EXPECT_TRUE(m_Client.IsGameStarted()) << "the session itself went on";
}

TEST_F(NetLobbySessionTest, WithoutAManagerOrASessionEveryCallAnswersNothing)
{
    CNetworkManager* pNone = nullptr;
    CTestLobbySession absent(pNone, "Dave");
    // The first session has no manager at all; the second has one but no server or client. Both
    // must give the same answers.
    for (CTestLobbySession* pLobby : {&absent, &m_Host})
    {
        EXPECT_FALSE(pLobby->HasServer());
        EXPECT_FALSE(pLobby->HasClient());
        EXPECT_FALSE(pLobby->IsConnected());
        EXPECT_TRUE(pLobby->GetSettings().m_aSlots.empty());
        EXPECT_FALSE(pLobby->AddComputerPlayer("Computer", 1));
        EXPECT_FALSE(pLobby->EnumHosts(""));
        EXPECT_FALSE(pLobby->Connect(SLobbyHost{"Alice", "127.0.0.1", Platform::NET_DEFAULT_PORT, 0}));
        EXPECT_FALSE(pLobby->CheckConnection());
        EXPECT_FALSE(pLobby->IsGameStarted());
        EXPECT_TRUE(pLobby->GetHostAddress().empty());
        // These calls return nothing to compare, so the test is that they get through without a
        // session.
        pLobby->SetListener(&m_HostHeard);
        pLobby->SetSettings(SLobbySettings{});
        pLobby->SetLocalPlayer(SLobbySlot{});
        pLobby->SendSettings();
        pLobby->SendChat(u"nobody");
        pLobby->StartServerGame();
        pLobby->ReportChanged();
        pLobby->ReportStarted();
        pLobby->DestroySession();
    }
    // Tried only without a manager: m_Host has one, and creating a server would succeed there.
    EXPECT_FALSE(absent.CreateServer(false));
    EXPECT_FALSE(absent.CreateClient(""));
    EXPECT_FLOAT_EQ(absent.GetMaxGameSpeed(), 1.5f);
}

} // namespace
