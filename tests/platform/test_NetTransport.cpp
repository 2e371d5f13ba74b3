#include "platform/NetTransport.h"
#include "platform/NetTransportFake.h"
#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

using namespace Platform;

namespace
{

// Records what a transport tells; safe from the ENet transport's thread.
class CRecorder : public INetTransportListener
{
public:
    struct SEvent
    {
        char m_cKind; // 'c' connected, 'd' disconnected, 'r' received
        uint32_t m_dwPeer;
        std::vector<uint8_t> m_aBytes;
    };

    bool OnPeerConnecting(uint32_t) override { return m_bAccept; }
    void OnPeerConnected(uint32_t dwPeer) override { Add({'c', dwPeer, {}}); }
    void OnPeerDisconnected(uint32_t dwPeer) override { Add({'d', dwPeer, {}}); }
    void OnReceive(uint32_t dwPeer, const uint8_t* pData, size_t nSize) override
    {
        Add({'r', dwPeer, std::vector<uint8_t>(pData, pData + nSize)});
    }
    bool OnHostQuery(uint32_t& dwSessionId, std::string& strName) override
    {
        dwSessionId = 77;
        strName = m_strName;
        return m_bAnswer;
    }
    void OnHostAnswer(const SNetHostAnswer& answer) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_aAnswers.push_back(answer);
    }

    std::vector<SEvent> Events() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_aEvents;
    }
    std::vector<SNetHostAnswer> Answers() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_aAnswers;
    }
    size_t Count(char cKind) const
    {
        size_t n = 0;
        for (const SEvent& event : Events())
            n += event.m_cKind == cKind ? 1 : 0;
        return n;
    }
    // The first byte of every received message, in arrival order.
    std::vector<int> ReceivedTags() const
    {
        std::vector<int> aTags;
        for (const SEvent& event : Events())
            if (event.m_cKind == 'r' && !event.m_aBytes.empty())
                aTags.push_back(event.m_aBytes[0]);
        return aTags;
    }

    bool m_bAccept = true;
    bool m_bAnswer = true;
    std::string m_strName = "Alice";

private:
    void Add(SEvent event)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_aEvents.push_back(std::move(event));
    }

    mutable std::mutex m_Mutex;
    std::vector<SEvent> m_aEvents;
    std::vector<SNetHostAnswer> m_aAnswers;
};

bool SendTag(INetTransport& transport, uint32_t dwPeer, uint8_t byTag, ENetDelivery eDelivery,
             size_t nSize = 8)
{
    std::vector<uint8_t> aBytes(nSize, 0);
    if (nSize > 0)
        aBytes[0] = byTag;
    return transport.Send(dwPeer, aBytes.data(), aBytes.size(), eDelivery);
}

// ---- The in-memory network ----

class FakeNetTransportTest : public ::testing::Test
{
protected:
    void Join(CRecorder& client, std::unique_ptr<INetTransport>& pClient)
    {
        pClient = m_Network.CreateTransport();
        ASSERT_TRUE(pClient->Connect("127.0.0.1", m_pHost->GetLocalPort(), &client));
        m_Network.Advance(100);
    }

    void SetUp() override
    {
        m_pHost = m_Network.CreateTransport();
        ASSERT_TRUE(m_pHost->Host(0, NET_MAX_CLIENTS, &m_Host));
        ASSERT_NE(0, m_pHost->GetLocalPort());
    }

    CFakeNetwork m_Network{1234};
    CRecorder m_Host;
    std::unique_ptr<INetTransport> m_pHost;
};

TEST_F(FakeNetTransportTest, ConnectExchangeAndDisconnect)
{
    CRecorder client;
    std::unique_ptr<INetTransport> pClient;
    Join(client, pClient);
    ASSERT_EQ(1u, m_Host.Count('c'));
    ASSERT_EQ(1u, client.Count('c'));
    const uint32_t dwPeer = m_Host.Events()[0].m_dwPeer;

    EXPECT_TRUE(SendTag(*pClient, 0, 1, ndRELIABLE));
    EXPECT_TRUE(SendTag(*m_pHost, dwPeer, 2, ndUNRELIABLE));
    EXPECT_FALSE(SendTag(*m_pHost, dwPeer + 1, 3, ndRELIABLE)) << "a peer nobody holds";
    m_Network.Advance(10);
    EXPECT_EQ(std::vector<int>{1}, m_Host.ReceivedTags());
    EXPECT_EQ(std::vector<int>{2}, client.ReceivedTags());

    pClient->DisconnectPeer(0);
    m_Network.Advance(10);
    EXPECT_EQ(1u, m_Host.Count('d'));
    EXPECT_EQ(1u, client.Count('d'));
    EXPECT_FALSE(SendTag(*m_pHost, dwPeer, 4, ndRELIABLE));
}

TEST_F(FakeNetTransportTest, RefusedAndFullConnectionsReportDisconnected)
{
    struct SCase
    {
        const char* m_pszName;
        bool m_bAccept;
        int m_nOthers; // clients already joined
    };
    const SCase aCases[] = {
        {"the listener refuses", false, 0},
        {"every place taken", true, NET_MAX_CLIENTS + 1},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.m_pszName);
        CFakeNetwork network(5);
        CRecorder host;
        auto pHost = network.CreateTransport();
        ASSERT_TRUE(pHost->Host(0, NET_MAX_CLIENTS, &host));
        std::vector<std::unique_ptr<CRecorder>> aOthers;
        std::vector<std::unique_ptr<INetTransport>> aTransports;
        for (int i = 0; i < test.m_nOthers; ++i)
        {
            aOthers.push_back(std::make_unique<CRecorder>());
            aTransports.push_back(network.CreateTransport());
            ASSERT_TRUE(aTransports.back()->Connect("h", pHost->GetLocalPort(), aOthers.back().get()));
        }
        network.Advance(10);
        host.m_bAccept = test.m_bAccept;
        CRecorder client;
        auto pClient = network.CreateTransport();
        ASSERT_TRUE(pClient->Connect("h", pHost->GetLocalPort(), &client));
        network.Advance(10);
        EXPECT_EQ(0u, client.Count('c'));
        EXPECT_EQ(1u, client.Count('d'));
    }
}

TEST_F(FakeNetTransportTest, ReliableKeepsOrderUnreliableLosesAndReorders)
{
    CRecorder client;
    std::unique_ptr<INetTransport> pClient;
    Join(client, pClient);
    const uint32_t dwPeer = m_Host.Events()[0].m_dwPeer;
    m_Network.SetConditions({0.1f, 200, 50});

    for (int i = 0; i < 200; ++i)
    {
        ASSERT_TRUE(SendTag(*pClient, 0, static_cast<uint8_t>(i), ndRELIABLE));
        ASSERT_TRUE(SendTag(*m_pHost, dwPeer, static_cast<uint8_t>(i), ndUNRELIABLE));
        m_Network.Advance(5);
    }
    m_Network.Advance(1000);

    std::vector<int> aExpected;
    for (int i = 0; i < 200; ++i)
        aExpected.push_back(i);
    EXPECT_EQ(aExpected, m_Host.ReceivedTags());

    const std::vector<int> aUnreliable = client.ReceivedTags();
    EXPECT_GT(aUnreliable.size(), 150u);
    EXPECT_LT(aUnreliable.size(), 200u);
    EXPECT_FALSE(std::is_sorted(aUnreliable.begin(), aUnreliable.end())) << "jitter lets messages overtake";
    EXPECT_EQ(200u - aUnreliable.size(), m_Network.GetLostCount());
}

TEST_F(FakeNetTransportTest, SameSeedSameDelivery)
{
    auto run = [](uint64_t qwSeed)
    {
        CFakeNetwork network(qwSeed);
        network.SetConditions({0.2f, 30, 40});
        CRecorder host, client;
        auto pHost = network.CreateTransport();
        auto pClient = network.CreateTransport();
        pHost->Host(0, 2, &host);
        pClient->Connect("h", pHost->GetLocalPort(), &client);
        network.Advance(100);
        for (int i = 0; i < 50; ++i)
        {
            SendTag(*pHost, 0, static_cast<uint8_t>(i), ndUNRELIABLE);
            network.Advance(3);
        }
        network.Advance(500);
        return client.ReceivedTags();
    };
    EXPECT_EQ(run(9), run(9));
    EXPECT_NE(run(9), run(10));
}

TEST_F(FakeNetTransportTest, SendLimitLeavesMessagesWaiting)
{
    CRecorder client;
    std::unique_ptr<INetTransport> pClient;
    Join(client, pClient);
    const uint32_t dwPeer = m_Host.Events()[0].m_dwPeer;
    CFakeNetwork::SetSendLimit(m_pHost.get(), 2);
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(SendTag(*m_pHost, dwPeer, static_cast<uint8_t>(i), ndUNRELIABLE));
    EXPECT_EQ(7u, m_pHost->GetMessagesWaiting(dwPeer));
    m_Network.Advance(1);
    EXPECT_EQ(5u, m_pHost->GetMessagesWaiting(dwPeer));
    m_Network.Advance(1);
    m_Network.Advance(1);
    m_Network.Advance(1);
    EXPECT_EQ(0u, m_pHost->GetMessagesWaiting(dwPeer));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6}), client.ReceivedTags());
}

TEST_F(FakeNetTransportTest, QueueAndSizeBoundsRefuseMore)
{
    CRecorder client;
    std::unique_ptr<INetTransport> pClient;
    Join(client, pClient);
    CFakeNetwork::SetSendLimit(pClient.get(), 1);
    for (size_t i = 0; i < NET_MAX_QUEUED_MESSAGES; ++i)
        ASSERT_TRUE(SendTag(*pClient, 0, 1, ndRELIABLE));
    EXPECT_FALSE(SendTag(*pClient, 0, 1, ndRELIABLE)) << "the queue is full";
    EXPECT_FALSE(SendTag(*pClient, 0, 1, ndRELIABLE, 0)) << "an empty message";
    EXPECT_FALSE(SendTag(*pClient, 0, 1, ndRELIABLE, NET_MAX_PACKET_SIZE + 1)) << "an oversized message";
}

TEST_F(FakeNetTransportTest, FrozenPeerTimesOutUnlessThawedInTime)
{
    m_Network.SetPeerTimeout(30000);
    struct SCase
    {
        uint32_t m_dwFrozenMs;
        bool m_bKill;
        size_t m_nHostDrops;
    };
    const SCase aCases[] = {{29000, false, 0}, {31000, false, 1}, {31000, true, 1}};
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.m_dwFrozenMs);
        CRecorder host;
        auto pHost = m_Network.CreateTransport();
        ASSERT_TRUE(pHost->Host(0, 2, &host));
        CRecorder client;
        auto pClient = m_Network.CreateTransport();
        ASSERT_TRUE(pClient->Connect("h", pHost->GetLocalPort(), &client));
        m_Network.Advance(10);
        if (test.m_bKill)
            CFakeNetwork::Kill(pClient.get());
        else
            CFakeNetwork::SetFrozen(pClient.get(), true);
        SendTag(*pHost, 0, 42, ndRELIABLE);
        for (uint32_t t = 0; t < test.m_dwFrozenMs; t += 1000)
            m_Network.Advance(1000);
        EXPECT_EQ(test.m_nHostDrops, host.Count('d'));
        if (!test.m_bKill)
        {
            CFakeNetwork::SetFrozen(pClient.get(), false);
            m_Network.Advance(10);
            // It hears what waited, then, when it was too late, that it was dropped.
            EXPECT_EQ(std::vector<int>{42}, client.ReceivedTags());
            EXPECT_EQ(test.m_nHostDrops, client.Count('d'));
        }
    }
}

TEST_F(FakeNetTransportTest, HostQueryAnsweredOnlyWhenTheHostSaysSo)
{
    m_Host.m_strName = std::string("Al\x01ice\nwith a name longer than thirty-one bytes");
    CRecorder client;
    auto pClient = m_Network.CreateTransport();
    ASSERT_TRUE(pClient->StartHostQuery("", "127.255.255.255", m_pHost->GetLocalPort(), &client));
    m_Network.Advance(10);
    m_Network.Advance(1000);
    m_Network.Advance(10);
    const auto aAnswers = client.Answers();
    ASSERT_EQ(2u, aAnswers.size()) << "a query each second";
    EXPECT_EQ(m_pHost->GetLocalPort(), aAnswers[0].m_wPort);
    EXPECT_EQ(77u, aAnswers[0].m_dwSessionId);
    EXPECT_EQ("Alicewith a name longer than th", aAnswers[0].m_strName);

    m_Host.m_bAnswer = false;
    m_Network.Advance(2000);
    EXPECT_EQ(2u, client.Answers().size());
}

// ---- ENet on loopback ----

// Waits (a real clock) until the condition holds or two seconds pass.
template <typename F>
bool WaitFor(F condition)
{
    for (int i = 0; i < 400; ++i)
    {
        if (condition())
            return true;
        Sleep(5);
    }
    return condition();
}

TEST(ENetTransportTest, LoopbackSessionCarriesBothDeliveriesAndLargeMessages)
{
    auto pHost = CreateENetTransport(5000);
    auto pClient = CreateENetTransport(5000);
    ASSERT_NE(nullptr, pHost);
    ASSERT_NE(nullptr, pClient);
    CRecorder host, client;
    ASSERT_TRUE(pHost->Host(0, 2, &host));
    ASSERT_NE(0, pHost->GetLocalPort());
    ASSERT_TRUE(pClient->Connect("127.0.0.1", pHost->GetLocalPort(), &client));
    ASSERT_TRUE(WaitFor([&] { return host.Count('c') == 1 && client.Count('c') == 1; }));
    const uint32_t dwPeer = host.Events()[0].m_dwPeer;

    for (uint8_t i = 0; i < 20; ++i)
        ASSERT_TRUE(SendTag(*pClient, 0, i, ndRELIABLE));
    // Bigger than a datagram: goes as unreliable fragments and arrives whole on loopback.
    ASSERT_TRUE(SendTag(*pHost, dwPeer, 99, ndUNRELIABLE, 20000));
    ASSERT_TRUE(WaitFor([&] { return host.Count('r') == 20 && client.Count('r') == 1; }));
    std::vector<int> aExpected;
    for (int i = 0; i < 20; ++i)
        aExpected.push_back(i);
    EXPECT_EQ(aExpected, host.ReceivedTags());
    EXPECT_EQ(20000u, client.Events().back().m_aBytes.size());

    pClient->Close();
    EXPECT_TRUE(WaitFor([&] { return host.Count('d') == 1; }));
    pHost->Close();
}

TEST(ENetTransportTest, LoopbackQueryAndRefusal)
{
    auto pHost = CreateENetTransport(5000);
    auto pAsker = CreateENetTransport(5000);
    auto pClient = CreateENetTransport(5000);
    CRecorder host, asker, client;
    host.m_strName = "Bob\x07";
    ASSERT_TRUE(pHost->Host(0, 2, &host));
    ASSERT_TRUE(pAsker->StartHostQuery("127.0.0.1", "", pHost->GetLocalPort(), &asker));
    ASSERT_TRUE(WaitFor([&] { return !asker.Answers().empty(); }));
    const SNetHostAnswer answer = asker.Answers()[0];
    EXPECT_EQ("127.0.0.1", answer.m_strAddress);
    EXPECT_EQ(pHost->GetLocalPort(), answer.m_wPort);
    EXPECT_EQ("Bob", answer.m_strName);
    pAsker->Close();

    host.m_bAccept = false;
    ASSERT_TRUE(pClient->Connect("127.0.0.1", pHost->GetLocalPort(), &client));
    ASSERT_TRUE(WaitFor([&] { return client.Count('d') == 1 || client.Count('c') == 1; }));
    // ENet reports the connection before the refusal reaches the client; the host never does.
    EXPECT_TRUE(WaitFor([&] { return client.Count('d') == 1; }));
    EXPECT_EQ(0u, host.Count('c'));
    pClient->Close();
    pHost->Close();
}

// Without threads of their own nothing moves between the caller's Service rounds, and a round
// that finds a datagram hands it over at once: connect, a query and messages in both deliveries
// with no clock waited on.
TEST(ENetTransportTest, CallerServicedTransportsMoveOnlyWhenServiced)
{
    auto pHost = CreateENetTransport(5000, false);
    auto pClient = CreateENetTransport(5000, false);
    auto pAsker = CreateENetTransport(5000, false);
    CRecorder host, client, asker;
    ASSERT_TRUE(pHost->Host(0, 2, &host));
    ASSERT_TRUE(pClient->Connect("127.0.0.1", pHost->GetLocalPort(), &client));
    const auto Round = [&]
    {
        for (INetTransport* pTransport :
             {pClient.get(), pAsker.get(), pHost.get(), pClient.get(), pAsker.get()})
            pTransport->Service(0);
    };
    EXPECT_TRUE(host.Events().empty());
    for (int i = 0; i < 4 && (host.Count('c') == 0 || client.Count('c') == 0); ++i)
        Round();
    ASSERT_EQ(1u, host.Count('c'));
    ASSERT_EQ(1u, client.Count('c'));
    const uint32_t dwPeer = host.Events()[0].m_dwPeer;

    ASSERT_TRUE(SendTag(*pClient, 0, 5, ndRELIABLE));
    ASSERT_TRUE(SendTag(*pClient, 0, 6, ndUNRELIABLE));
    ASSERT_TRUE(SendTag(*pHost, dwPeer, 7, ndUNRELIABLE, 20000));
    EXPECT_EQ(0u, host.Count('r'));
    Round();
    EXPECT_EQ((std::vector<int>{5, 6}), host.ReceivedTags());
    EXPECT_EQ(std::vector<int>{7}, client.ReceivedTags());

    ASSERT_TRUE(pAsker->StartHostQuery("127.0.0.1", "", pHost->GetLocalPort(), &asker));
    Round();
    ASSERT_EQ(1u, asker.Answers().size());
    EXPECT_EQ(pHost->GetLocalPort(), asker.Answers()[0].m_wPort);
    pAsker->Close();
    pClient->Close();
    pHost->Service(0);
    EXPECT_EQ(1u, host.Count('d'));
    pHost->Close();
}

// The silence a client sees of a host that stops, as a killed process does: a host serviced by
// the test, which can stop servicing it.
TEST(ENetTransportTest, AHostThatStopsFallsSilentAndIsHeardAgainWhenItGoesOn)
{
    auto pHost = CreateENetTransport(30000, false);
    auto pClient = CreateENetTransport(30000);
    CRecorder host, client;
    ASSERT_TRUE(pHost->Host(0, 2, &host));
    ASSERT_TRUE(pClient->Connect("127.0.0.1", pHost->GetLocalPort(), &client));
    const auto ServiceHostUntil = [&](auto condition, uint32_t dwMs)
    {
        const uint32_t dwStart = GetMilliseconds();
        while (!condition() && GetMilliseconds() - dwStart < dwMs)
            pHost->Service(2);
        return condition();
    };
    ASSERT_TRUE(ServiceHostUntil([&] { return client.Count('c') == 1; }, 2000));

    uint32_t dwLongest = 0;
    ServiceHostUntil(
        [&]
        {
            dwLongest = std::max(dwLongest, pClient->GetPeerSilenceMs(0));
            return false;
        },
        1500);
    // The client's own thread measures the silence: on a loaded machine it runs late, so the bounds
    // leave it room. A host at work stays well under the client's three-second notice, and a stopped
    // one's silence grows past it.
    EXPECT_LT(dwLongest, 2000u) << "a host at work answers the keep-alives";

    const uint32_t dwStopped = GetMilliseconds();
    while (pClient->GetPeerSilenceMs(0) < 3000 && GetMilliseconds() - dwStopped < 8000)
        Sleep(50);
    EXPECT_GE(pClient->GetPeerSilenceMs(0), 3000u);
    EXPECT_TRUE(ServiceHostUntil([&] { return pClient->GetPeerSilenceMs(0) < 500; }, 2000));
    EXPECT_EQ(0u, pClient->GetPeerSilenceMs(1)) << "no such peer";
    EXPECT_EQ(0u, client.Count('d'));
    pClient->Close();
    pHost->Close();
}

TEST(NetTransportTest, HostNamesAreCleaned)
{
    const struct
    {
        std::string m_strIn;
        const char* m_pszOut;
    } aCases[] = {
        {std::string("Ann\0Bob", 7), "Ann"},
        {"\x01\x1F"
         "Eve\t",
         "Eve"},
        {std::string(40, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    };
    for (const auto& test : aCases)
        EXPECT_EQ(test.m_pszOut, CleanNetHostName(test.m_strIn.data(), test.m_strIn.size()));
}

} // namespace
