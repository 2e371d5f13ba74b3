#pragma once

// The network transport: datagrams between one host and its clients, and the host query that
// lets a client find hosts on the local network. Two implementations: ENet over UDP
// (NetTransportENet.cpp, the only file that sees ENet) and an in-memory network with seeded
// loss, delay and reordering for tests (NetTransportFake.h).
//
// Threads: the ENet transport runs one thread of its own, the only one that touches ENet; the
// listener's calls arrive on that thread, so a listener only queues what it hears and takes its
// own locks. Send, GetMessagesWaiting and DisconnectPeer may be called from any thread. Close
// waits for the thread: no listener call runs after it returns. The fake calls its listeners on
// the thread that advances its clock (CFakeNetwork::Advance).
//
// Delivery: ndRELIABLE arrives once and in order (ENet's channel 0); ndUNRELIABLE may be lost,
// repeated never, and arrive in any order (channel 1). A message larger than one datagram goes
// as unreliable fragments when sent unreliable, so the transport never turns an unreliable message
// into a reliable one; ordering and repeats above that are the sessions' own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Platform
{

// A connection attempt carries this word; any other is refused before the session hears of it.
constexpr uint32_t NET_CONNECT_DATA = 0x730E14AF;
constexpr uint16_t NET_DEFAULT_PORT = 24730;
// Bounds on what one peer may make us hold: a bigger packet is refused on both sides, and a peer
// whose waiting data or queued messages pass these is not given more.
constexpr size_t NET_MAX_PACKET_SIZE = 256 * 1024;
constexpr size_t NET_MAX_WAITING_DATA = 4 * 1024 * 1024;
constexpr size_t NET_MAX_QUEUED_MESSAGES = 4096;
// The host's peers: the host itself holds slot 0, nine clients at most; a tenth peer place lets
// the transport hear (and refuse) one more attempt instead of ignoring it.
constexpr int NET_MAX_CLIENTS = 9;
// Peers the host holds for one IPv4 address at once, half-open ones included: a LAN player runs
// one copy of the game on a machine, a developer a few; more from one address are ignored, so that
// one sender cannot take every place.
constexpr size_t NET_MAX_PEERS_PER_ADDRESS = 4;
// A peer that asked to join and has not finished the handshake is dropped after about this long
// (ENet checks it at its retransmission times); a LAN handshake takes milliseconds.
constexpr uint32_t NET_HALF_OPEN_TIMEOUT_MS = 3000;
// A host's name in a query answer: at most this many bytes, codes below 32 removed.
constexpr size_t NET_HOST_NAME_MAX = 31;

enum ENetDelivery : int32_t
{
    ndRELIABLE = 0,
    ndUNRELIABLE = 1,
};

// One host's answer to a query.
struct SNetHostAnswer
{
    std::string m_strAddress; // dotted IPv4 address the answer came from
    uint16_t m_wPort = 0;     // the port the host's session listens on
    uint32_t m_dwSessionId = 0;
    std::string m_strName;
    // What the host reports of its game (Matchmaking.h), at most NET_HOST_REPORT_MAX bytes; empty
    // when it reports nothing.
    std::string m_strReport;
};

constexpr size_t NET_HOST_REPORT_MAX = 256;
// The query and its answer carry this key, which keeps other programs' datagrams out.
constexpr uint8_t NET_APPLICATION_KEY[16] = {0xAF, 0x14, 0x0E, 0x73, 0xEC, 0xC1, 0x4A, 0x47,
                                             0xBC, 0x76, 0x68, 0xB0, 0x80, 0x5C, 0xFC, 0xE0};

// The answer datagram: magic, application key, the asker's nonce, session id, port, the host's
// name (cleaned, NET_HOST_NAME_MAX + 1 bytes) and the report (cut to NET_HOST_REPORT_MAX).
constexpr size_t NET_HOST_ANSWER_HEAD_SIZE = 4 + 16 + 4 + 4 + 2 + NET_HOST_NAME_MAX + 1;
constexpr size_t NET_HOST_ANSWER_MAX_SIZE = NET_HOST_ANSWER_HEAD_SIZE + NET_HOST_REPORT_MAX;
std::string BuildHostAnswer(const uint8_t abyNonce[4], uint32_t dwSessionId, uint16_t wPort,
                            const std::string& strName, const std::string& strReport);
// Reads an answer datagram (the address is not in it); false for anything that is not one.
bool ParseHostAnswer(const uint8_t* pData, size_t nSize, SNetHostAnswer& answer);

// The query datagram: magic, application key, the asker's nonce, then zeros up to the size of
// the largest answer. The source address of a datagram can be forged; a query as long as any answer
// cannot make a host send a third party more than the forger sent itself.
constexpr size_t NET_HOST_QUERY_SIZE = NET_HOST_ANSWER_MAX_SIZE;
std::string BuildHostQuery(uint32_t dwNonce);
// A well-formed query: its exact size, magic, key and zero padding; the nonce is copied out.
bool ParseHostQuery(const uint8_t* pData, size_t nSize, uint8_t abyNonce[4]);
// A datagram that starts as a query does (magic and key), well-formed or not: the transport keeps
// it from ENet's own protocol either way.
bool LooksLikeHostQuery(const uint8_t* pData, size_t nSize);

// What the transport tells its owner. On the ENet transport every call comes from its thread.
class INetTransportListener
{
public:
    virtual ~INetTransportListener() = default;
    // Host: a peer with the right connect word asks to join; false refuses it (it is dropped at
    // once and no further call names it). Clients hear no such call.
    virtual bool OnPeerConnecting(uint32_t dwPeer) = 0;
    // The connection stands (on a client the peer is 0, the host).
    virtual void OnPeerConnected(uint32_t dwPeer) = 0;
    // The peer left, timed out or was refused after connecting; also a client's failed connect.
    virtual void OnPeerDisconnected(uint32_t dwPeer) = 0;
    // One whole message from a connected peer; the bytes are valid during the call only.
    virtual void OnReceive(uint32_t dwPeer, const uint8_t* pData, size_t nSize) = 0;
    // Host: a client on the network asks who hosts; true answers with the session id and name the
    // listener fills in (the transport adds its port), false stays silent.
    virtual bool OnHostQuery(uint32_t& dwSessionId, std::string& strName)
    {
        (void)dwSessionId;
        (void)strName;
        return false;
    }
    // Host: what the answer reports of the game (after OnHostQuery said yes); nothing by default.
    virtual std::string GetHostReport() { return std::string(); }
    // Client: a host answered this transport's query.
    virtual void OnHostAnswer(const SNetHostAnswer& answer) { (void)answer; }
};

class INetTransport
{
public:
    virtual ~INetTransport() = default;

    // Listens on the port (0: any free port) of every local IPv4 address for up to nMaxClients
    // clients. False when the port cannot be had or the transport is already open.
    virtual bool Host(uint16_t wPort, int nMaxClients, INetTransportListener* pListener) = 0;
    // Starts connecting to the host ("a.b.c.d" or a name); the listener hears OnPeerConnected(0)
    // or OnPeerDisconnected(0). False when the address cannot be resolved or the transport is open.
    virtual bool Connect(const std::string& strHost, uint16_t wPort, INetTransportListener* pListener) = 0;
    // A client without a connection may ask who hosts: once a second until StopHostQuery, to the
    // address ("" broadcasts to the broadcast address given) on the port. False when no socket
    // could be made for it.
    virtual bool StartHostQuery(const std::string& strAddress, const std::string& strBroadcast,
                                uint16_t wPort, INetTransportListener* pListener) = 0;
    virtual void StopHostQuery() = 0;
    // The local port the host listens on (after Host), 0 before.
    virtual uint16_t GetLocalPort() const = 0;

    // Hands one message over for sending. False (nothing sent) for an unknown peer, an empty or
    // oversized message, or a peer with NET_MAX_QUEUED_MESSAGES messages or NET_MAX_WAITING_DATA
    // bytes already waiting.
    virtual bool Send(uint32_t dwPeer, const uint8_t* pData, size_t nSize, ENetDelivery eDelivery) = 0;
    // Messages handed over for the peer and not yet sent on the wire; 0 for an unknown peer.
    virtual uint32_t GetMessagesWaiting(uint32_t dwPeer) const = 0;
    // How long nothing at all has been heard from a connected peer, in milliseconds: messages and
    // the transport's own keep-alives (which a live peer answers several times a second, whatever
    // its game is doing) both count. 0 for a peer not connected.
    virtual uint32_t GetPeerSilenceMs(uint32_t dwPeer) const = 0;
    // Drops the peer; its OnPeerDisconnected follows.
    virtual void DisconnectPeer(uint32_t dwPeer) = 0;
    // Closes every connection and the socket; waits for the transport's thread.
    virtual void Close() = 0;
    // A transport made without a thread of its own (CreateENetTransport's bOwnThread false) does
    // its work here, on the caller's thread: what was handed over goes on the wire, what arrived
    // (waiting at most dwWaitMs for the first) reaches the listener, the query goes out when due.
    // Nothing for a transport that runs its own thread, nor before Host or Connect.
    virtual void Service(uint32_t dwWaitMs) { (void)dwWaitMs; }
};

// The ENet transport; a peer silent for the timeout is dropped. Null when ENet cannot start.
// Without a thread of its own it waits for the caller's Service, which lets a fuzz target have
// every datagram it sent handled before it goes on.
std::unique_ptr<INetTransport> CreateENetTransport(uint32_t dwPeerTimeoutMs, bool bOwnThread = true);

// The first IPv4 address of this machine that is not a loopback one, dotted; empty when none.
std::string GetFirstLocalIPv4Address();

// A received host name made safe to show: cut at the first zero or at NET_HOST_NAME_MAX bytes,
// codes below 32 removed.
std::string CleanNetHostName(const char* pText, size_t nSize);

} // namespace Platform
