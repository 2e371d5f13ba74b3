#include "platform/NetQueryLimit.h"
#include "platform/NetTransport.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform
{

namespace
{
// The host query and its answer (NetTransport.h) are raw datagrams on the session's port that
// ENet's intercept hook takes before its own protocol sees them.
constexpr uint32_t QUERY_INTERVAL_MS = 1000;
constexpr uint32_t SERVICE_WAIT_MS = 2;
constexpr size_t CHANNELS = 2;

bool StartENet()
{
    // ENet keeps no state of its own beyond this call's platform set-up, so once a process is enough.
    static const bool s_bStarted = []
    {
        if (enet_initialize() != 0)
            return false;
        std::atexit(enet_deinitialize);
        return true;
    }();
    return s_bStarted;
}

class CENetTransport;
// The transport whose thread is running ENet's service on this thread: the intercept hook has no
// other way to its owner, and only that thread ever services its host.
thread_local CENetTransport* t_pServicing = nullptr;

class CENetTransport final : public INetTransport
{
public:
    CENetTransport(uint32_t dwPeerTimeoutMs, bool bOwnThread)
        : m_dwPeerTimeoutMs(dwPeerTimeoutMs), m_bOwnThread(bOwnThread)
    {
    }
    ~CENetTransport() override { Close(); }

    bool Host(uint16_t wPort, int nMaxClients, INetTransportListener* pListener) override
    {
        if (m_pHost != nullptr || pListener == nullptr || nMaxClients < 1 || nMaxClients > NET_MAX_CLIENTS)
            return false;
        ENetAddress address{};
        address.host = ENET_HOST_ANY;
        address.port = wPort;
        // One place beyond the clients, so an attempt over the limit is heard and refused.
        if (!Open(&address, static_cast<size_t>(nMaxClients) + 1, pListener, true))
            return false;
        return true;
    }

    bool Connect(const std::string& strHost, uint16_t wPort, INetTransportListener* pListener) override
    {
        if (m_pHost != nullptr || pListener == nullptr || !StartENet())
            return false;
        ENetAddress address{};
        if (enet_address_set_host(&address, strHost.c_str()) != 0)
            return false;
        address.port = wPort;
        if (!Open(nullptr, 1, pListener, false))
            return false;
        // The thread is not running yet: this thread is still ENet's only user.
        ENetPeer* pPeer = enet_host_connect(m_pHost, &address, CHANNELS, NET_CONNECT_DATA);
        if (pPeer == nullptr)
        {
            enet_host_destroy(m_pHost);
            m_pHost = nullptr;
            return false;
        }
        enet_peer_timeout(pPeer, 0, m_dwPeerTimeoutMs, m_dwPeerTimeoutMs);
        StartThread();
        return true;
    }

    bool StartHostQuery(const std::string& strAddress, const std::string& strBroadcast, uint16_t wPort,
                        INetTransportListener* pListener) override
    {
        if (pListener == nullptr || !StartENet())
            return false;
        ENetAddress target{};
        const std::string& strTarget = strAddress.empty() ? strBroadcast : strAddress;
        if (enet_address_set_host_ip(&target, strTarget.c_str()) != 0 &&
            enet_address_set_host(&target, strTarget.c_str()) != 0)
            return false;
        target.port = wPort;
        if (m_pHost == nullptr)
        {
            if (!Open(nullptr, 1, pListener, false))
                return false;
            StartThread();
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_QueryTarget = target;
        m_bQuerying = true;
        m_dwLastQuery = enet_time_get() - QUERY_INTERVAL_MS;
        return true;
    }

    void StopHostQuery() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bQuerying = false;
    }

    uint16_t GetLocalPort() const override { return m_wLocalPort; }

    bool Send(uint32_t dwPeer, const uint8_t* pData, size_t nSize, ENetDelivery eDelivery) override
    {
        if (pData == nullptr || nSize == 0 || nSize > NET_MAX_PACKET_SIZE || dwPeer >= m_aWaiting.size())
            return false;
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_abConnected[dwPeer] || m_aWaiting[dwPeer].load() >= NET_MAX_QUEUED_MESSAGES ||
            m_anWaitingBytes[dwPeer] + nSize > NET_MAX_WAITING_DATA)
            return false;
        m_Outbox.push_back(SOutgoing{dwPeer, eDelivery, std::vector<uint8_t>(pData, pData + nSize)});
        m_aWaiting[dwPeer].fetch_add(1);
        m_anWaitingBytes[dwPeer] += nSize;
        return true;
    }

    uint32_t GetMessagesWaiting(uint32_t dwPeer) const override
    {
        if (dwPeer >= m_aWaiting.size())
            return 0;
        return m_aWaiting[dwPeer].load() + m_aENetWaiting[dwPeer].load();
    }

    uint32_t GetPeerSilenceMs(uint32_t dwPeer) const override
    {
        return dwPeer < m_aSilentMs.size() ? m_aSilentMs[dwPeer].load() : 0;
    }

    void DisconnectPeer(uint32_t dwPeer) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_aDisconnects.push_back(dwPeer);
    }

    void Close() override
    {
        if (m_Thread.joinable())
        {
            m_bStop.store(true);
            m_Thread.join();
        }
        if (m_pHost != nullptr)
        {
            // Tell connected peers at once rather than let them time out.
            for (size_t i = 0; i < m_pHost->peerCount; ++i)
                if (m_pHost->peers[i].state == ENET_PEER_STATE_CONNECTED)
                    enet_peer_disconnect_now(&m_pHost->peers[i], 0);
            enet_host_destroy(m_pHost);
            m_pHost = nullptr;
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Outbox.clear();
        for (size_t i = 0; i < m_aWaiting.size(); ++i)
        {
            m_aWaiting[i].store(0);
            m_aENetWaiting[i].store(0);
            m_aSilentMs[i].store(0);
            m_anWaitingBytes[i] = 0;
            m_abConnected[i] = false;
        }
        m_bQuerying = false;
        m_wLocalPort = 0;
    }

    void Service(uint32_t dwWaitMs) override
    {
        if (m_bOwnThread || m_pHost == nullptr)
            return;
        CENetTransport* pOuter = t_pServicing;
        t_pServicing = this;
        ServiceOnce(dwWaitMs);
        t_pServicing = pOuter;
    }

    // The intercept hook: a raw datagram that is a query (host) or an answer (client) is taken here.
    int Intercept(ENetHost* pHost)
    {
        const uint8_t* p = pHost->receivedData;
        const size_t n = pHost->receivedDataLength;
        if (m_bHosting && LooksLikeHostQuery(p, n))
        {
            // Only a well-formed query is answered (it is as long as the answer), and only a few
            // times a second for one address.
            uint8_t abyNonce[4] = {};
            uint32_t dwSessionId = 0;
            std::string strName;
            if (ParseHostQuery(p, n, abyNonce) && m_pListener->OnHostQuery(dwSessionId, strName) &&
                m_QueryLimit.Allow(pHost->receivedAddress.host, enet_time_get()))
            {
                std::string strAnswer = BuildHostAnswer(abyNonce, dwSessionId, m_wLocalPort, strName,
                                                        m_pListener->GetHostReport());
                ENetBuffer buffer{strAnswer.data(), strAnswer.size()};
                enet_socket_send(pHost->socket, &pHost->receivedAddress, &buffer, 1);
            }
            return 1;
        }
        SNetHostAnswer answer;
        if (!m_bHosting && ParseHostAnswer(p, n, answer))
        {
            // Answers to an older nonce (a query before the last restart) are as good as new ones:
            // the host list only needs to know who is there.
            char szIp[64] = {};
            enet_address_get_host_ip(&pHost->receivedAddress, szIp, sizeof(szIp));
            answer.m_strAddress = szIp;
            m_pListener->OnHostAnswer(answer);
            return 1;
        }
        return 0;
    }

private:
    struct SOutgoing
    {
        uint32_t m_dwPeer;
        ENetDelivery m_eDelivery;
        std::vector<uint8_t> m_aBytes;
    };

    bool Open(const ENetAddress* pAddress, size_t nPeers, INetTransportListener* pListener, bool bHosting)
    {
        if (!StartENet())
            return false;
        m_pHost = enet_host_create(pAddress, nPeers, CHANNELS, 0, 0);
        if (m_pHost == nullptr)
            return false;
        m_pHost->maximumPacketSize = NET_MAX_PACKET_SIZE;
        m_pHost->maximumWaitingData = NET_MAX_WAITING_DATA;
        if (bHosting)
            m_pHost->duplicatePeers = NET_MAX_PEERS_PER_ADDRESS;
        m_pHost->intercept = [](ENetHost* pHost, ENetEvent*) -> int
        { return t_pServicing != nullptr ? t_pServicing->Intercept(pHost) : 0; };
        enet_socket_set_option(m_pHost->socket, ENET_SOCKOPT_BROADCAST, 1);
        ENetAddress bound{};
        if (enet_socket_get_address(m_pHost->socket, &bound) == 0)
            m_wLocalPort = bound.port;
        m_pListener = pListener;
        m_bHosting = bHosting;
        m_aWaiting = std::vector<std::atomic<uint32_t>>(nPeers);
        m_aENetWaiting = std::vector<std::atomic<uint32_t>>(nPeers);
        m_aSilentMs = std::vector<std::atomic<uint32_t>>(nPeers);
        m_adwLastHeard.assign(nPeers, 0);
        m_adwLastAck.assign(nPeers, 0);
        m_anWaitingBytes.assign(nPeers, 0);
        m_abConnected.assign(nPeers, false);
        m_bStop.store(false);
        if (bHosting)
            StartThread();
        return true;
    }

    void StartThread()
    {
        if (m_bOwnThread && !m_Thread.joinable())
            m_Thread = std::thread([this] { Run(); });
    }

    uint32_t PeerIndex(const ENetPeer* pPeer) const { return static_cast<uint32_t>(pPeer - m_pHost->peers); }

    void Run()
    {
        t_pServicing = this;
        while (!m_bStop.load())
            ServiceOnce(SERVICE_WAIT_MS);
        enet_host_flush(m_pHost);
        t_pServicing = nullptr;
    }

    void ServiceOnce(uint32_t dwWaitMs)
    {
        FlushOutbox();
        ENetEvent event{};
        int nResult = enet_host_service(m_pHost, &event, dwWaitMs);
        while (nResult > 0)
        {
            HandleEvent(event);
            nResult = enet_host_check_events(m_pHost, &event);
        }
        SendQuery();
        LookAtPeers();
    }

    void HandleEvent(ENetEvent& event)
    {
        const uint32_t dwPeer = m_bHosting ? PeerIndex(event.peer) : 0;
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            if (m_bHosting && (event.data != NET_CONNECT_DATA || !m_pListener->OnPeerConnecting(dwPeer)))
            {
                enet_peer_disconnect_now(event.peer, 0);
                return;
            }
            enet_peer_timeout(event.peer, 0, m_dwPeerTimeoutMs, m_dwPeerTimeoutMs);
            event.peer->data = event.peer; // marks a peer the listener knows
            m_adwLastHeard[dwPeer] = enet_time_get();
            m_adwLastAck[dwPeer] = event.peer->lastReceiveTime;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_abConnected[dwPeer] = true;
            }
            m_pListener->OnPeerConnected(dwPeer);
            return;
        case ENET_EVENT_TYPE_DISCONNECT:
        {
            const bool bKnown = event.peer->data != nullptr || !m_bHosting;
            event.peer->data = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_abConnected[dwPeer] = false;
                DropOutgoing(dwPeer);
            }
            if (bKnown)
                m_pListener->OnPeerDisconnected(dwPeer);
            return;
        }
        case ENET_EVENT_TYPE_RECEIVE:
            m_adwLastHeard[dwPeer] = enet_time_get();
            if (event.peer->data != nullptr || !m_bHosting)
                m_pListener->OnReceive(dwPeer, event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
            return;
        default:
            return;
        }
    }

    // Under m_Mutex: messages for a peer that left are not sent.
    void DropOutgoing(uint32_t dwPeer)
    {
        std::deque<SOutgoing> kept;
        for (SOutgoing& out : m_Outbox)
            if (out.m_dwPeer != dwPeer)
                kept.push_back(std::move(out));
        m_Outbox.swap(kept);
        m_aWaiting[dwPeer].store(0);
        m_anWaitingBytes[dwPeer] = 0;
    }

    void FlushOutbox()
    {
        std::deque<SOutgoing> outbox;
        std::vector<uint32_t> aDisconnects;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            outbox.swap(m_Outbox);
            aDisconnects.swap(m_aDisconnects);
        }
        for (SOutgoing& out : outbox)
        {
            ENetPeer* pPeer = &m_pHost->peers[out.m_dwPeer];
            if (pPeer->state == ENET_PEER_STATE_CONNECTED)
            {
                const uint32_t dwFlags =
                    out.m_eDelivery == ndRELIABLE
                        ? ENET_PACKET_FLAG_RELIABLE
                        : ENET_PACKET_FLAG_UNSEQUENCED | ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
                ENetPacket* pPacket = enet_packet_create(out.m_aBytes.data(), out.m_aBytes.size(), dwFlags);
                const uint8_t byChannel = out.m_eDelivery == ndRELIABLE ? 0 : 1;
                if (pPacket != nullptr && enet_peer_send(pPeer, byChannel, pPacket) != 0)
                    enet_packet_destroy(pPacket);
            }
            std::lock_guard<std::mutex> lock(m_Mutex);
            // A peer dropped meanwhile had its counts cleared; never let them wrap below zero.
            if (m_aWaiting[out.m_dwPeer].load() > 0)
                m_aWaiting[out.m_dwPeer].fetch_sub(1);
            m_anWaitingBytes[out.m_dwPeer] -= std::min(m_anWaitingBytes[out.m_dwPeer], out.m_aBytes.size());
        }
        for (uint32_t dwPeer : aDisconnects)
            if (dwPeer < m_pHost->peerCount && m_pHost->peers[dwPeer].state == ENET_PEER_STATE_CONNECTED)
                enet_peer_disconnect_later(&m_pHost->peers[dwPeer], 0);
    }

    void SendQuery()
    {
        ENetAddress target{};
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_bQuerying || enet_time_get() - m_dwLastQuery < QUERY_INTERVAL_MS)
                return;
            m_dwLastQuery = enet_time_get();
            target = m_QueryTarget;
        }
        std::string strQuery = BuildHostQuery(++m_dwNonce);
        ENetBuffer buffer{strQuery.data(), strQuery.size()};
        enet_socket_send(m_pHost->socket, &target, &buffer, 1);
    }

    // After each service: the queue lengths and silences the other threads read, and the short
    // timeout of the peers still in their handshake.
    void LookAtPeers()
    {
        const uint32_t dwNow = enet_time_get();
        for (size_t i = 0; i < m_pHost->peerCount; ++i)
        {
            ENetPeer& peer = m_pHost->peers[i];
            m_aENetWaiting[i].store(static_cast<uint32_t>(enet_list_size(&peer.outgoingCommands)));
            // A peer that asked to join and never answered the host's reply (a forged address, or
            // a sender that only wants to hold a place) would keep its place for ENet's own timeout,
            // half a minute; the connection event gives a finished one the full timeout.
            if (m_bHosting && (peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
                               peer.state == ENET_PEER_STATE_CONNECTION_PENDING))
                enet_peer_timeout(&peer, 0, NET_HALF_OPEN_TIMEOUT_MS, NET_HALF_OPEN_TIMEOUT_MS);
            if (peer.state != ENET_PEER_STATE_CONNECTED || peer.data == nullptr)
            {
                m_aSilentMs[i].store(0);
                continue;
            }
            // ENet notes when the peer last acknowledged anything, its keep-alive pings included:
            // a change since the last look means it was heard.
            if (peer.lastReceiveTime != m_adwLastAck[i])
            {
                m_adwLastAck[i] = peer.lastReceiveTime;
                m_adwLastHeard[i] = dwNow;
            }
            m_aSilentMs[i].store(dwNow - m_adwLastHeard[i]);
        }
    }

    const uint32_t m_dwPeerTimeoutMs;
    const bool m_bOwnThread;
    ENetHost* m_pHost = nullptr;
    INetTransportListener* m_pListener = nullptr;
    bool m_bHosting = false;
    uint16_t m_wLocalPort = 0;
    std::thread m_Thread;
    std::atomic<bool> m_bStop{false};

    // m_Mutex guards the outbox, the disconnect requests, the query settings and the byte counts.
    mutable std::mutex m_Mutex;
    std::deque<SOutgoing> m_Outbox;
    std::vector<uint32_t> m_aDisconnects;
    std::vector<std::atomic<uint32_t>> m_aWaiting;     // handed over, not yet given to ENet
    std::vector<std::atomic<uint32_t>> m_aENetWaiting; // in ENet's queue, not yet on the wire
    std::vector<std::atomic<uint32_t>> m_aSilentMs;    // since the peer was last heard
    std::vector<size_t> m_anWaitingBytes;
    std::vector<bool> m_abConnected;
    bool m_bQuerying = false;
    ENetAddress m_QueryTarget{};
    uint32_t m_dwLastQuery = 0;
    // Transport thread only.
    uint32_t m_dwNonce = 0;
    CHostQueryLimit m_QueryLimit;
    std::vector<uint32_t> m_adwLastHeard; // enet_time_get of the last event or acknowledgement
    std::vector<uint32_t> m_adwLastAck;   // the peer's lastReceiveTime at the last look
};

} // namespace

std::unique_ptr<INetTransport> CreateENetTransport(uint32_t dwPeerTimeoutMs, bool bOwnThread)
{
    if (!StartENet())
        return nullptr;
    return std::make_unique<CENetTransport>(dwPeerTimeoutMs, bOwnThread);
}

std::string GetFirstLocalIPv4Address()
{
    ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0)
        return {};
    std::string strAddress;
    for (ifaddrs* p = pList; p != nullptr && strAddress.empty(); p = p->ifa_next)
    {
        if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* pIn = reinterpret_cast<const sockaddr_in*>(p->ifa_addr);
        if ((ntohl(pIn->sin_addr.s_addr) >> 24) == 127)
            continue;
        char szText[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &pIn->sin_addr, szText, sizeof(szText)) != nullptr)
            strAddress = szText;
    }
    freeifaddrs(pList);
    return strAddress;
}

std::string CleanNetHostName(const char* pText, size_t nSize)
{
    std::string strName;
    for (size_t i = 0; i < nSize && strName.size() < NET_HOST_NAME_MAX; ++i)
    {
        const auto byChar = static_cast<uint8_t>(pText[i]);
        if (byChar == 0)
            break;
        if (byChar >= 32)
            strName.push_back(static_cast<char>(byChar));
    }
    return strName;
}

} // namespace Platform
