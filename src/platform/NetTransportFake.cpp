/*
 * Simulates a packet network in memory, driven by one clock and one ordered map of datagrams. Send
 * only queues a copy; the next Advance flushes the queues into Post, which draws loss and jitter,
 * stamps an arrival time and files the datagram in m_InFlight. Advance then takes out what is due,
 * sets the clock to each arrival and lets the receiver's Deliver call its listener. The two ends
 * of a link hold each other's raw pointer and peer index, so a transport has to leave the
 * network's lists when it is destroyed.
 */
#include "platform/NetTransportFake.h"

#include <algorithm>
#include <deque>
#include <string>

namespace Platform
{

namespace
{
constexpr uint32_t FAKE_QUERY_INTERVAL_MS = 1000;
}

class CFakeTransport final : public INetTransport
{
public:
    CFakeTransport(CFakeNetwork* pNetwork, uint32_t dwId) : m_pNetwork(pNetwork), m_dwId(dwId) {}
    ~CFakeTransport() override
    {
        // Remove takes back the goodbyes Close has just posted, as it erases what is in flight
        // from this transport; the peers learn of the loss from their cleared m_pRemote in
        // CheckTimeouts.
        Close();
        if (m_pNetwork != nullptr)
            m_pNetwork->Remove(this);
    }

    bool Host(uint16_t wPort, int nMaxClients, INetTransportListener* pListener) override
    {
        if (m_bOpen || m_pNetwork == nullptr || pListener == nullptr || nMaxClients < 1 ||
            nMaxClients > NET_MAX_CLIENTS)
            return false;
        // The counter moves on even if the port turns out to be taken: with an explicit host on
        // 40000, the first Host(0) fails and the next one gets 40001.
        if (wPort == 0)
            wPort = m_pNetwork->m_wNextPort++;
        // FindHost passes over dead hosts, so the port of a killed one can be used again.
        if (m_pNetwork->FindHost(wPort) != nullptr)
            return false;
        m_wPort = wPort;
        m_bHosting = true;
        m_bOpen = true;
        m_pListener = pListener;
        // One place more than nMaxClients: 4 clients give places 0 to 4, and OnPeerConnecting
        // decides whether an offered place is filled.
        m_aPeers.assign(static_cast<size_t>(nMaxClients) + 1, SPeer{});
        return true;
    }

    bool Connect(const std::string& strHost, uint16_t wPort, INetTransportListener* pListener) override
    {
        if (m_bOpen || m_pNetwork == nullptr || pListener == nullptr || strHost.empty())
            return false;
        m_bOpen = true;
        m_pListener = pListener;
        m_aPeers.assign(1, SPeer{});
        // ACCEPT and REFUSE count only while this is set, so an answer that comes after Close is
        // ignored. The server is peer 0 on the client's side.
        m_aPeers[0].m_bPending = true;
        CFakeNetwork::SDatagram datagram;
        datagram.m_pFrom = this;
        CFakeTransport* pHost = m_pNetwork->FindHost(wPort);
        if (pHost == nullptr)
        {
            // Nobody listens: the attempt fails after the round trip.
            datagram.m_eKind = CFakeNetwork::fkREFUSE;
            // Sent to itself, since Post discards a datagram without a receiver; the failure then
            // reaches the listener inside Advance like any other event.
            datagram.m_pTo = this;
        }
        else
        {
            datagram.m_eKind = CFakeNetwork::fkCONNECT;
            datagram.m_pTo = pHost;
        }
        m_pNetwork->Post(std::move(datagram), true);
        return true;
    }

    bool StartHostQuery(const std::string&, const std::string&, uint16_t wPort,
                        INetTransportListener* pListener) override
    {
        // Querying shares m_pListener with the connection, so it is refused while hosting: the
        // host's listener would be replaced.
        if (pListener == nullptr || m_bHosting)
            return false;
        m_pListener = pListener;
        m_bQuerying = true;
        m_wQueryPort = wPort;
        // Set back one interval so that the next Advance queries at once. At time 0 this wraps to
        // 4294966296, and the unsigned difference in Advance still comes out as 1000.
        m_dwLastQuery = m_pNetwork->m_dwNow - FAKE_QUERY_INTERVAL_MS;
        return true;
    }

    void StopHostQuery() override { m_bQuerying = false; }

    uint16_t GetLocalPort() const override { return m_wPort; }

    bool Send(uint32_t dwPeer, const uint8_t* pData, size_t nSize, ENetDelivery eDelivery) override
    {
        // A frozen transport may still queue, and its messages leave after the thaw; a dead one is
        // refused.
        if (pData == nullptr || nSize == 0 || nSize > NET_MAX_PACKET_SIZE || dwPeer >= m_aPeers.size() ||
            !m_aPeers[dwPeer].m_bConnected || m_bDead)
            return false;
        SPeer& peer = m_aPeers[dwPeer];
        // Both limits hold per peer and count only what Flush has not yet sent; a total of exactly
        // NET_MAX_WAITING_DATA bytes still fits.
        if (peer.m_aWaiting.size() >= NET_MAX_QUEUED_MESSAGES ||
            peer.m_nWaitingBytes + nSize > NET_MAX_WAITING_DATA)
            return false;
        peer.m_aWaiting.push_back(SOutgoing{eDelivery, std::vector<uint8_t>(pData, pData + nSize)});
        peer.m_nWaitingBytes += nSize;
        // One entry per message keeps the order across peers: sends to 2, 1, 2 leave as 2, 1, 2.
        m_OutboxOrder.push_back(dwPeer);
        return true;
    }

    uint32_t GetMessagesWaiting(uint32_t dwPeer) const override
    {
        return dwPeer < m_aPeers.size() ? static_cast<uint32_t>(m_aPeers[dwPeer].m_aWaiting.size()) : 0;
    }

    uint32_t GetPeerSilenceMs(uint32_t dwPeer) const override
    {
        // A running transport always answers keep-alives here: only a frozen or dead one is silent.
        if (dwPeer >= m_aPeers.size() || !m_aPeers[dwPeer].m_bConnected || m_pNetwork == nullptr)
            return 0;
        const CFakeTransport* pRemote = m_aPeers[dwPeer].m_pRemote;
        if (pRemote != nullptr && !pRemote->IsStopped())
            return 0;
        // A remote frozen at 2000 and asked about at 5000 has been silent for 3000 ms; a destroyed
        // one gives 0.
        return pRemote != nullptr ? m_pNetwork->m_dwNow - pRemote->m_dwStoppedAt : 0;
    }

    void DisconnectPeer(uint32_t dwPeer) override
    {
        if (dwPeer >= m_aPeers.size() || !m_aPeers[dwPeer].m_bConnected)
            return;
        // Tell must run before Forget, which wipes the remote pointer and index it reads. Messages
        // still waiting for this peer are discarded.
        Tell(dwPeer, CFakeNetwork::fkDISCONNECT);
        // The listener is not called from here; Advance reports the drop from this list.
        m_aDropped.push_back(dwPeer);
        Forget(dwPeer);
    }

    void Close() override
    {
        // Only connected peers get a goodbye, and unsent messages are lost. Clearing m_aDropped as
        // well means this side's listener hears nothing of the close.
        for (uint32_t i = 0; i < m_aPeers.size(); ++i)
            if (m_aPeers[i].m_bConnected)
                Tell(i, CFakeNetwork::fkDISCONNECT);
        m_aPeers.clear();
        m_OutboxOrder.clear();
        m_aDropped.clear();
        m_aHeld.clear();
        m_bOpen = false;
        m_bHosting = false;
        m_bQuerying = false;
        m_wPort = 0;
    }

private:
    friend class CFakeNetwork;

    struct SOutgoing
    {
        ENetDelivery m_eDelivery;
        std::vector<uint8_t> m_aBytes;
    };
    // One end of a link. A default SPeer is a free place; m_bPending and m_bConnected are not set
    // together.
    struct SPeer
    {
        // Null while m_bConnected is set means that the remote transport was destroyed.
        CFakeTransport* m_pRemote = nullptr;
        uint32_t m_dwRemotePeer = 0;
        bool m_bConnected = false;
        bool m_bPending = false; // a connection attempt is under way
        std::deque<SOutgoing> m_aWaiting;
        // Sum of the sizes in m_aWaiting; both must change together.
        size_t m_nWaitingBytes = 0;
    };

    // A control datagram to the peer's other end.
    void Tell(uint32_t dwPeer, CFakeNetwork::EKind eKind)
    {
        const SPeer& peer = m_aPeers[dwPeer];
        if (peer.m_pRemote == nullptr || m_bDead)
            return;
        CFakeNetwork::SDatagram datagram;
        datagram.m_eKind = eKind;
        datagram.m_pFrom = this;
        datagram.m_pTo = peer.m_pRemote;
        // The receiver looks the link up in its own table: a host speaking to the client in place
        // 3 sends m_dwToPeer 0 and m_dwFromPeer 3.
        datagram.m_dwToPeer = peer.m_dwRemotePeer;
        datagram.m_dwFromPeer = dwPeer;
        m_pNetwork->Post(std::move(datagram), true);
    }

    void Forget(uint32_t dwPeer)
    {
        SPeer& peer = m_aPeers[dwPeer];
        peer = SPeer{};
        // Leftover entries would let messages of a later client in this place go out ahead of
        // their turn.
        m_OutboxOrder.erase(std::remove(m_OutboxOrder.begin(), m_OutboxOrder.end(), dwPeer),
                            m_OutboxOrder.end());
    }

    bool IsStopped() const { return m_bFrozen || m_bDead; }

    // Puts up to the send limit of waiting messages on the wire, in the order they were handed over.
    void Flush()
    {
        uint32_t dwSent = 0;
        while (!m_OutboxOrder.empty() && (m_dwSendLimit == 0 || dwSent < m_dwSendLimit))
        {
            const uint32_t dwPeer = m_OutboxOrder.front();
            m_OutboxOrder.pop_front();
            SPeer& peer = m_aPeers[dwPeer];
            // An entry without a waiting message does not use up the send limit.
            if (peer.m_aWaiting.empty())
                continue;
            SOutgoing out = std::move(peer.m_aWaiting.front());
            peer.m_aWaiting.pop_front();
            // Taken off before the bytes are moved into the datagram, while their size can still
            // be read.
            peer.m_nWaitingBytes -= out.m_aBytes.size();
            CFakeNetwork::SDatagram datagram;
            datagram.m_eKind = CFakeNetwork::fkDATA;
            datagram.m_pFrom = this;
            datagram.m_pTo = peer.m_pRemote;
            datagram.m_dwToPeer = peer.m_dwRemotePeer;
            datagram.m_dwFromPeer = dwPeer;
            datagram.m_aBytes = std::move(out.m_aBytes);
            m_pNetwork->Post(std::move(datagram), out.m_eDelivery == ndRELIABLE);
            ++dwSent;
        }
    }

    void Deliver(CFakeNetwork::SDatagram& datagram)
    {
        // Answers pass because a host query runs without an open connection.
        if (!m_bOpen && datagram.m_eKind != CFakeNetwork::fkANSWER)
            return;
        switch (datagram.m_eKind)
        {
        case CFakeNetwork::fkDATA:
            // The place may have gone to another client while this was in flight; comparing the
            // sender keeps old data from being credited to the new one.
            if (datagram.m_dwToPeer < m_aPeers.size() && m_aPeers[datagram.m_dwToPeer].m_bConnected &&
                m_aPeers[datagram.m_dwToPeer].m_pRemote == datagram.m_pFrom)
                m_pListener->OnReceive(datagram.m_dwToPeer, datagram.m_aBytes.data(),
                                       datagram.m_aBytes.size());
            return;
        case CFakeNetwork::fkCONNECT:
            Accept(datagram.m_pFrom);
            return;
        case CFakeNetwork::fkACCEPT:
            if (!m_aPeers.empty() && m_aPeers[0].m_bPending)
            {
                m_aPeers[0].m_bPending = false;
                m_aPeers[0].m_bConnected = true;
                m_aPeers[0].m_pRemote = datagram.m_pFrom;
                // The host's place for this client, which later sends must name as m_dwToPeer.
                m_aPeers[0].m_dwRemotePeer = datagram.m_dwFromPeer;
                m_pListener->OnPeerConnected(0);
            }
            return;
        case CFakeNetwork::fkREFUSE:
            if (!m_aPeers.empty() && m_aPeers[0].m_bPending)
            {
                // m_bOpen stays set, so a new Connect returns false until Close has been called.
                m_aPeers[0] = SPeer{};
                m_pListener->OnPeerDisconnected(0);
            }
            return;
        case CFakeNetwork::fkDISCONNECT:
            if (datagram.m_dwToPeer < m_aPeers.size() && m_aPeers[datagram.m_dwToPeer].m_bConnected &&
                m_aPeers[datagram.m_dwToPeer].m_pRemote == datagram.m_pFrom)
            {
                // Forgotten first, so the listener already finds the place empty.
                Forget(datagram.m_dwToPeer);
                m_pListener->OnPeerDisconnected(datagram.m_dwToPeer);
            }
            return;
        case CFakeNetwork::fkQUERY:
            if (m_bHosting)
            {
                SNetHostAnswer answer;
                std::string strName;
                // A listener that returns false keeps the host out of the search: no reply is
                // posted.
                if (m_pListener->OnHostQuery(answer.m_dwSessionId, strName))
                {
                    answer.m_strAddress = "127.0.0.1";
                    answer.m_wPort = m_wPort;
                    answer.m_strName = CleanNetHostName(strName.data(), strName.size());
                    answer.m_strReport = m_pListener->GetHostReport().substr(0, NET_HOST_REPORT_MAX);
                    CFakeNetwork::SDatagram reply;
                    reply.m_eKind = CFakeNetwork::fkANSWER;
                    reply.m_pFrom = this;
                    reply.m_pTo = datagram.m_pFrom;
                    reply.m_Answer = answer;
                    // Query and answer can both be lost; the repeated query makes up for it.
                    m_pNetwork->Post(std::move(reply), false);
                }
            }
            return;
        case CFakeNetwork::fkANSWER:
            // Drops answers that arrive after StopHostQuery.
            if (m_bQuerying && m_pListener != nullptr)
                m_pListener->OnHostAnswer(datagram.m_Answer);
            return;
        }
    }

    void Accept(CFakeTransport* pClient)
    {
        CFakeNetwork::SDatagram reply;
        reply.m_pFrom = this;
        reply.m_pTo = pClient;
        // Refusal is the default; the reply becomes an ACCEPT only if a place is free and the
        // listener agrees.
        reply.m_eKind = CFakeNetwork::fkREFUSE;
        uint32_t dwPlace = 0;
        while (dwPlace < m_aPeers.size() && (m_aPeers[dwPlace].m_bConnected || m_aPeers[dwPlace].m_bPending))
            ++dwPlace;
        if (m_bHosting && dwPlace < m_aPeers.size() && m_pListener->OnPeerConnecting(dwPlace))
        {
            SPeer& peer = m_aPeers[dwPlace];
            peer.m_bConnected = true;
            peer.m_pRemote = pClient;
            peer.m_dwRemotePeer = 0;
            reply.m_eKind = CFakeNetwork::fkACCEPT;
            reply.m_dwFromPeer = dwPlace;
            // Posted before the listener hears of the peer: if it disconnects the client right
            // there, the goodbye follows the ACCEPT on the reliable link. The other way round, the
            // client would ignore the goodbye and then connect.
            m_pNetwork->Post(std::move(reply), true);
            m_pListener->OnPeerConnected(dwPlace);
            return;
        }
        m_pNetwork->Post(std::move(reply), true);
    }

    CFakeNetwork* m_pNetwork;
    // Keys m_LastReliable instead of the pointer, so a new transport at a destroyed one's address
    // does not inherit its arrival times.
    const uint32_t m_dwId;
    // Borrowed, not owned: it must stay valid while the transport is open or querying.
    INetTransportListener* m_pListener = nullptr;
    bool m_bOpen = false;
    bool m_bHosting = false;
    bool m_bFrozen = false;
    bool m_bDead = false;
    uint32_t m_dwStoppedAt = 0; // network time of the freeze or death
    uint16_t m_wPort = 0;
    uint32_t m_dwSendLimit = 0;
    std::vector<SPeer> m_aPeers;
    std::deque<uint32_t> m_OutboxOrder;           // the peer of each waiting message, in hand-over order
    std::vector<uint32_t> m_aDropped;             // peers this side dropped: told at the next delivery pass
    std::vector<CFakeNetwork::SDatagram> m_aHeld; // arrived while frozen
    bool m_bQuerying = false;
    uint16_t m_wQueryPort = 0;
    uint32_t m_dwLastQuery = 0;
};

// The added constant keeps seed 0 from giving an all-zero state, which xorshift can't leave.
CFakeNetwork::CFakeNetwork(uint64_t qwSeed) : m_qwState(qwSeed * 2654435761ull + 0x9E3779B97F4A7C15ull) {}

CFakeNetwork::~CFakeNetwork()
{
    // Transports that outlive the network stop here: they must not reach back into it.
    for (CFakeTransport* pTransport : m_aTransports)
        pTransport->m_pNetwork = nullptr;
}

std::unique_ptr<INetTransport> CFakeNetwork::CreateTransport()
{
    auto pTransport = std::make_unique<CFakeTransport>(this, m_dwNextId++);
    // The network keeps a bare pointer and the caller owns the transport. Creation order decides
    // who flushes first, and so which message gets which random draw.
    m_aTransports.push_back(pTransport.get());
    return pTransport;
}

uint32_t CFakeNetwork::NextRandom()
{
    // xorshift64*: enough spread for loss and jitter, and the same sequence for the same seed.
    m_qwState ^= m_qwState >> 12;
    m_qwState ^= m_qwState << 25;
    m_qwState ^= m_qwState >> 27;
    // The upper half of the product is the better mixed one.
    return static_cast<uint32_t>((m_qwState * 2685821657736338717ull) >> 32);
}

void CFakeNetwork::Remove(CFakeTransport* pTransport)
{
    m_aTransports.erase(std::remove(m_aTransports.begin(), m_aTransports.end(), pTransport),
                        m_aTransports.end());
    for (auto it = m_InFlight.begin(); it != m_InFlight.end();)
    {
        // Both directions must go, because Advance and Deliver use these raw pointers.
        if (it->second.m_pTo == pTransport || it->second.m_pFrom == pTransport)
            it = m_InFlight.erase(it);
        else
            ++it;
    }
    // Peers still linked to it lose it as if it had died.
    for (CFakeTransport* pOther : m_aTransports)
        for (CFakeTransport::SPeer& peer : pOther->m_aPeers)
            if (peer.m_pRemote == pTransport)
                peer.m_pRemote = nullptr;
}

CFakeTransport* CFakeNetwork::FindHost(uint16_t wPort) const
{
    // A frozen host is still found; what is sent to it waits in m_aHeld.
    for (CFakeTransport* pTransport : m_aTransports)
        if (pTransport->m_bHosting && pTransport->m_wPort == wPort && !pTransport->m_bDead)
            return pTransport;
    return nullptr;
}

void CFakeNetwork::Post(SDatagram datagram, bool bReliable)
{
    if (datagram.m_pTo == nullptr)
        return;
    ++m_dwSent;
    uint32_t dwArrival = m_dwNow + m_Conditions.m_dwDelayMs;
    if (bReliable)
    {
        uint32_t& dwLast = m_LastReliable[{datagram.m_pFrom->m_dwId, datagram.m_pTo->m_dwId}];
        // Matters when the delay is lowered: sent at 100 with delay 200, a message is due at 300;
        // the next, sent at 120 with delay 50, would be due at 170 and is moved to 300, behind the
        // first.
        dwArrival = std::max(dwArrival, dwLast);
        dwLast = dwArrival;
    }
    else
    {
        // Drawn for every unreliable message, lost or not, so a run's draws follow its sends alone.
        const uint32_t dwLossDraw = NextRandom();
        const uint32_t dwJitterDraw = NextRandom();
        // A loss of 0.25 loses draws below 1073741824. At 0 no draw is lost, and at 1 even the
        // highest, 4294967295, is.
        if (static_cast<double>(dwLossDraw) < static_cast<double>(m_Conditions.m_fLoss) * 4294967296.0)
        {
            ++m_dwLost;
            return;
        }
        // The + 1 makes the full jitter reachable: 20 adds 0 to 20 ms.
        if (m_Conditions.m_dwJitterMs > 0)
            dwArrival += dwJitterDraw % (m_Conditions.m_dwJitterMs + 1);
    }
    datagram.m_dwDeliverAt = dwArrival;
    // The running number makes each key unique and settles equal arrival times by sending order.
    datagram.m_qwOrder = m_qwOrder++;
    m_InFlight.emplace(std::make_pair(dwArrival, datagram.m_qwOrder), std::move(datagram));
}

void CFakeNetwork::Advance(uint32_t dwMs)
{
    const uint32_t dwTarget = m_dwNow + dwMs;
    for (CFakeTransport* pTransport : m_aTransports)
    {
        if (pTransport->IsStopped())
            continue;
        // Runs before the clock moves, so messages count as sent at the old time. What a listener
        // sends during delivery waits for the next Advance.
        pTransport->Flush();
        if (pTransport->m_bQuerying && m_dwNow - pTransport->m_dwLastQuery >= FAKE_QUERY_INTERVAL_MS)
        {
            // Set even without a host, so the next search also waits an interval. One long Advance
            // of 5000 ms still sends a single query.
            pTransport->m_dwLastQuery = m_dwNow;
            CFakeTransport* pHost = FindHost(pTransport->m_wQueryPort);
            if (pHost != nullptr)
            {
                SDatagram query;
                query.m_eKind = fkQUERY;
                query.m_pFrom = pTransport;
                query.m_pTo = pHost;
                Post(std::move(query), false);
            }
        }
    }
    // Drops a side asked for itself are reported to its own listener, as ENet reports them.
    for (CFakeTransport* pTransport : m_aTransports)
    {
        std::vector<uint32_t> aDropped;
        // Swapped out because a listener may call DisconnectPeer again; that drop is then reported
        // by the next Advance. Listeners must not create or destroy transports here, as the loop
        // runs over m_aTransports.
        aDropped.swap(pTransport->m_aDropped);
        for (uint32_t dwPeer : aDropped)
            pTransport->m_pListener->OnPeerDisconnected(dwPeer);
    }
    while (!m_InFlight.empty() && m_InFlight.begin()->first.first <= dwTarget)
    {
        auto it = m_InFlight.begin();
        // Moved out and erased before delivery, since Deliver can post new datagrams. Reading
        // begin() afresh each turn also picks up those already due.
        SDatagram datagram = std::move(it->second);
        m_InFlight.erase(it);
        // Replies are stamped from this arrival time: with delay 50, a CONNECT posted at 0 arrives
        // at 50 and its ACCEPT at 100, both within one Advance(100).
        m_dwNow = std::max(m_dwNow, datagram.m_dwDeliverAt);
        CFakeTransport* pTo = datagram.m_pTo;
        if (pTo->m_bDead)
            continue;
        if (pTo->m_bFrozen)
        {
            pTo->m_aHeld.push_back(std::move(datagram));
            continue;
        }
        pTo->Deliver(datagram);
    }
    m_dwNow = dwTarget;
    CheckTimeouts();
}

void CFakeNetwork::CheckTimeouts()
{
    for (CFakeTransport* pTransport : m_aTransports)
    {
        if (pTransport->IsStopped())
            continue;
        // The size is read again each turn because the listener may call Close, which empties the
        // table.
        for (uint32_t i = 0; i < pTransport->m_aPeers.size(); ++i)
        {
            CFakeTransport::SPeer& peer = pTransport->m_aPeers[i];
            // A destroyed remote is dropped at once. A stopped one has to reach the timeout:
            // frozen at 1000 with 30000 ms allowed, it is dropped by the first Advance that ends
            // at 31000 or later.
            const bool bGone = peer.m_pRemote == nullptr;
            if (!peer.m_bConnected ||
                (!bGone && (!peer.m_pRemote->IsStopped() ||
                            m_dwNow - peer.m_pRemote->m_dwStoppedAt < m_dwPeerTimeoutMs)))
                continue;
            // The silent side hears of it when it runs again, as its own timeout would tell it.
            pTransport->Tell(i, fkDISCONNECT);
            pTransport->Forget(i);
            pTransport->m_pListener->OnPeerDisconnected(i);
        }
    }
}

void CFakeNetwork::SetSendLimit(INetTransport* pTransport, uint32_t dwMessagesPerAdvance)
{
    // The cast is unchecked, so the pointer must come from CreateTransport.
    static_cast<CFakeTransport*>(pTransport)->m_dwSendLimit = dwMessagesPerAdvance;
}

void CFakeNetwork::SetFrozen(INetTransport* pTransport, bool bFrozen)
{
    auto* pFake = static_cast<CFakeTransport*>(pTransport);
    // Freezing twice must not restart m_dwStoppedAt, or the peers' timeout would begin anew.
    if (pFake->m_bFrozen == bFrozen || pFake->m_pNetwork == nullptr)
        return;
    pFake->m_bFrozen = bFrozen;
    if (bFrozen)
    {
        pFake->m_dwStoppedAt = pFake->m_pNetwork->m_dwNow;
        return;
    }
    // What arrived meanwhile is heard at the next Advance, in its order.
    CFakeNetwork* pNetwork = pFake->m_pNetwork;
    std::vector<SDatagram> aHeld;
    aHeld.swap(pFake->m_aHeld);
    for (SDatagram& datagram : aHeld)
    {
        datagram.m_dwDeliverAt = pNetwork->m_dwNow;
        // New numbers are given in the order of arrival, so reliable messages keep their sequence.
        datagram.m_qwOrder = pNetwork->m_qwOrder++;
        pNetwork->m_InFlight.emplace(std::make_pair(datagram.m_dwDeliverAt, datagram.m_qwOrder),
                                     std::move(datagram));
    }
}

void CFakeNetwork::Kill(INetTransport* pTransport)
{
    auto* pFake = static_cast<CFakeTransport*>(pTransport);
    if (pFake->m_bDead || pFake->m_pNetwork == nullptr)
        return;
    // No goodbye is posted. Datagrams already in flight still arrive, but messages waiting in the
    // queues are not flushed any more.
    pFake->m_bDead = true;
    pFake->m_dwStoppedAt = pFake->m_pNetwork->m_dwNow;
}

} // namespace Platform
