// What keeps strangers from hurting a host: the table that limits discovery answers per address,
// and over ENet on loopback, forged connection attempts (from 127.0.0.2, replayed from a real
// client's first datagram) and queries from a plain UDP socket.

#include "platform/NetQueryLimit.h"
#include "platform/NetTransport.h"
#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

using namespace Platform;

namespace
{

TEST(HostQueryLimit, AFewAnswersASecondForEachAddressInABoundedTable)
{
    struct SStep
    {
        uint32_t m_dwAddress;
        uint32_t m_dwNowMs;
        int m_nQueries;
        int m_nAllowed;
    };
    const uint32_t dwLimit = CHostQueryLimit::ANSWERS_PER_SECOND;
    const SStep aSteps[] = {
        {1, 1000, 10, static_cast<int>(dwLimit)}, // a burst from one address
        {2, 1500, 1, 1},                          // another address is counted apart
        {1, 1999, 1, 0},                          // the same second
        {1, 2000, 10, static_cast<int>(dwLimit)}, // the next one
        {3, 0xFFFFFF00u, 3, 3},                   // the clock wraps within a second...
        {3, 0x00000050u, 1, 1},                   // ...and the count goes on
        {3, 0x00000200u, 9, static_cast<int>(dwLimit) - 4},
    };
    CHostQueryLimit limit;
    for (const SStep& step : aSteps)
    {
        int nAllowed = 0;
        for (int i = 0; i < step.m_nQueries; ++i)
            nAllowed += limit.Allow(step.m_dwAddress, step.m_dwNowMs) ? 1 : 0;
        EXPECT_EQ(step.m_nAllowed, nAllowed) << step.m_dwAddress << " at " << step.m_dwNowMs;
    }
}

TEST(HostQueryLimit, AFullTableTakesNewAddressesOnlyAsOldOnesAge)
{
    CHostQueryLimit limit;
    for (uint32_t i = 0; i < CHostQueryLimit::MAX_ADDRESSES; ++i)
        ASSERT_TRUE(limit.Allow(100 + i, 5000 + i));
    EXPECT_FALSE(limit.Allow(1, 5500)) << "every address was heard this second";
    EXPECT_TRUE(limit.Allow(100, 5600)) << "one known is still counted";
    EXPECT_TRUE(limit.Allow(1, 6000)) << "the first address's second is over: it leaves room";
    EXPECT_LE(limit.GetAddressCount(), CHostQueryLimit::MAX_ADDRESSES);
    EXPECT_TRUE(limit.Allow(2, 9000));
    EXPECT_EQ(1u, limit.GetAddressCount()) << "the aged ones all went";
}

// A plain UDP socket on a loopback address.
class CRawSocket
{
public:
    explicit CRawSocket(const char* pszAddress = "127.0.0.1")
    {
        m_nSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = Address(pszAddress, 0);
        m_bBound =
            m_nSocket >= 0 && bind(m_nSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        socklen_t nLength = sizeof(address);
        if (m_bBound && getsockname(m_nSocket, reinterpret_cast<sockaddr*>(&address), &nLength) == 0)
            m_wPort = ntohs(address.sin_port);
    }
    ~CRawSocket()
    {
        if (m_nSocket >= 0)
            close(m_nSocket);
    }
    CRawSocket(const CRawSocket&) = delete;
    CRawSocket& operator=(const CRawSocket&) = delete;

    bool IsBound() const { return m_bBound; }
    uint16_t GetPort() const { return m_wPort; }
    void SendTo(uint16_t wPort, const void* pData, size_t nSize) const
    {
        const sockaddr_in address = Address("127.0.0.1", wPort);
        sendto(m_nSocket, pData, nSize, 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }
    // Every datagram waiting now.
    std::vector<std::vector<uint8_t>> Drain() const
    {
        std::vector<std::vector<uint8_t>> aAll;
        std::array<uint8_t, 4096> aBuffer{};
        for (;;)
        {
            const ssize_t n = recv(m_nSocket, aBuffer.data(), aBuffer.size(), MSG_DONTWAIT);
            if (n < 0)
                return aAll;
            aAll.emplace_back(aBuffer.data(), aBuffer.data() + n);
        }
    }

private:
    static sockaddr_in Address(const char* pszAddress, uint16_t wPort)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(wPort);
        inet_pton(AF_INET, pszAddress, &address.sin_addr);
        return address;
    }

    int m_nSocket = -1;
    bool m_bBound = false;
    uint16_t m_wPort = 0;
};

class CCounter : public INetTransportListener
{
public:
    bool OnPeerConnecting(uint32_t) override { return true; }
    void OnPeerConnected(uint32_t) override { ++m_nConnected; }
    void OnPeerDisconnected(uint32_t) override {}
    void OnReceive(uint32_t, const uint8_t*, size_t) override {}
    bool OnHostQuery(uint32_t& dwSessionId, std::string& strName) override
    {
        dwSessionId = 1;
        strName = "Host";
        return true;
    }
    // What a large report looks like: the answer is as long as it ever gets.
    std::string GetHostReport() override { return std::string(NET_HOST_REPORT_MAX, 'r'); }

    std::atomic<int> m_nConnected{0};
};

// Waits (a real clock) until the condition holds or the time passes.
template <typename F>
bool WaitFor(F condition, uint32_t dwMs)
{
    for (uint32_t t = 0; t < dwMs; t += 5)
    {
        if (condition())
            return true;
        Sleep(5);
    }
    return condition();
}

// The datagram an ENet client opens a connection with.
std::vector<uint8_t> CaptureConnectDatagram()
{
    CRawSocket listener;
    auto pClient = CreateENetTransport(5000, false);
    CCounter client;
    if (pClient == nullptr || !pClient->Connect("127.0.0.1", listener.GetPort(), &client))
        return {};
    pClient->Service(0);
    Sleep(20);
    const auto aAll = listener.Drain();
    return aAll.empty() ? std::vector<uint8_t>() : aAll.front();
}

// Sends a client's first datagram to the host from nCount sockets of 127.0.0.2: each looks like a
// peer of its own that never finishes the handshake. Null when that address cannot be bound here.
std::vector<std::unique_ptr<CRawSocket>> ForgeConnects(uint16_t wHostPort, int nCount)
{
    const std::vector<uint8_t> aConnect = CaptureConnectDatagram();
    std::vector<std::unique_ptr<CRawSocket>> aForgers;
    if (aConnect.empty())
        return aForgers;
    for (int i = 0; i < nCount; ++i)
    {
        auto pForger = std::make_unique<CRawSocket>("127.0.0.2");
        if (!pForger->IsBound())
            return {};
        pForger->SendTo(wHostPort, aConnect.data(), aConnect.size());
        aForgers.push_back(std::move(pForger));
    }
    // The host's thread takes them in within a few of its rounds.
    Sleep(100);
    return aForgers;
}

TEST(ENetHostGuards, ForgedConnectsFromOneAddressLeaveRoomForOthers)
{
    auto pHost = CreateENetTransport(5000);
    ASSERT_NE(nullptr, pHost);
    CCounter host;
    ASSERT_TRUE(pHost->Host(0, NET_MAX_CLIENTS, &host));
    const auto aForgers = ForgeConnects(pHost->GetLocalPort(), NET_MAX_CLIENTS + 1);
    if (aForgers.empty())
        GTEST_SKIP() << "127.0.0.2 cannot be bound here";

    // A few copies of the game on one machine, as a developer runs them, all get in at once.
    std::vector<std::unique_ptr<INetTransport>> apClients;
    std::vector<std::unique_ptr<CCounter>> apListeners;
    for (int i = 0; i < 3; ++i)
    {
        apListeners.push_back(std::make_unique<CCounter>());
        apClients.push_back(CreateENetTransport(5000));
        ASSERT_TRUE(apClients.back()->Connect("127.0.0.1", pHost->GetLocalPort(), apListeners.back().get()));
    }
    EXPECT_TRUE(WaitFor([&] { return host.m_nConnected.load() == 3; }, 2000))
        << "only " << host.m_nConnected.load() << " of 3 got in";
    for (auto& pClient : apClients)
        pClient->Close();
    pHost->Close();
}

TEST(ENetHostGuards, HalfOpenPeersLoseTheirPlacesWithinSeconds)
{
    auto pHost = CreateENetTransport(30000);
    ASSERT_NE(nullptr, pHost);
    CCounter host;
    ASSERT_TRUE(pHost->Host(0, 2, &host));
    const auto aForgers = ForgeConnects(pHost->GetLocalPort(), 3); // every place of the host
    if (aForgers.empty())
        GTEST_SKIP() << "127.0.0.2 cannot be bound here";
    CCounter client;
    auto pClient = CreateENetTransport(30000);
    ASSERT_TRUE(pClient->Connect("127.0.0.1", pHost->GetLocalPort(), &client));
    // ENet's own timeout would hold the places for about half a minute; the client asks again at
    // 0.5, 1.5, 3.5 and 7.5 s.
    EXPECT_TRUE(WaitFor([&] { return client.m_nConnected.load() == 1; }, 9000));
    pClient->Close();
    pHost->Close();
}

TEST(ENetHostGuards, OnlyWellFormedQueriesAreAnsweredAFewTimesASecond)
{
    auto pHost = CreateENetTransport(5000);
    ASSERT_NE(nullptr, pHost);
    CCounter host;
    ASSERT_TRUE(pHost->Host(0, 2, &host));
    CRawSocket asker;
    ASSERT_TRUE(asker.IsBound());
    const std::string strQuery = BuildHostQuery(5);

    struct SCase
    {
        const char* m_pszWhat;
        std::string m_strDatagram;
        int m_nTimes;
        size_t m_nAnswers;
    };
    std::string strShort = strQuery.substr(0, 24); // the head alone: a sixth of the answer's size
    std::string strDirty = strQuery;
    strDirty.back() = 'x';
    const SCase aCases[] = {
        {"a query's head alone", strShort, 1, 0},
        {"padding that is not zeros", strDirty, 1, 0},
        {"a burst of whole queries", strQuery, 10, CHostQueryLimit::ANSWERS_PER_SECOND},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.m_pszWhat);
        for (int i = 0; i < test.m_nTimes; ++i)
            asker.SendTo(pHost->GetLocalPort(), test.m_strDatagram.data(), test.m_strDatagram.size());
        Sleep(200);
        const auto aAnswers = asker.Drain();
        EXPECT_EQ(test.m_nAnswers, aAnswers.size());
        for (const auto& aAnswer : aAnswers)
        {
            SNetHostAnswer answer;
            EXPECT_TRUE(ParseHostAnswer(aAnswer.data(), aAnswer.size(), answer));
            EXPECT_LE(aAnswer.size(), test.m_strDatagram.size()) << "an answer no larger than its query";
        }
    }
    pHost->Close();
}

} // namespace
