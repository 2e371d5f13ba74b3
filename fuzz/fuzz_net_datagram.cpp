// Raw datagrams into a running host on loopback: host queries, ENet's own framing from an address
// the host does not know, and a connected client's payloads in both deliveries. Two hosts are made
// once a process, one in its lobby and one whose game has started, each with a client that
// connected and said who it is before. Their transports run without threads of their own: every round
// services them here, so what an input sent is handled before the input ends and nothing waits on a clock.
//
// The input: its first byte picks the host (even: lobby, odd: started), then a sequence of
// messages as NetFuzz.h frames them, each led by its route: 0 a raw datagram to the host's port,
// 1 a reliable payload of the client, 2 an unreliable one. At most 64 messages an input.
//
// Checked: the client stays connected (the host never drops a peer for what it sends, and a
// stranger's datagram cannot reach another peer), and a payload whose size its type refuses is
// counted as refused and changes nothing of the client's slot.

#include "NetFuzz.h"
#include "net/CNetServer.h"
#include "net/GameSettings.h"
#include "platform/NetTransport.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr size_t MAX_MESSAGES = 64;
constexpr uint32_t PEER_TIMEOUT_MS = 60000;

// What the fuzz client's transport tells it: only whether it is connected.
class CClientListener : public Platform::INetTransportListener
{
public:
    bool OnPeerConnecting(uint32_t) override { return false; }
    void OnPeerConnected(uint32_t) override { m_bConnected = true; }
    void OnPeerDisconnected(uint32_t) override
    {
        m_bConnected = false;
        ++m_nDisconnects;
    }
    void OnReceive(uint32_t, const uint8_t*, size_t) override {}

    bool m_bConnected = false;
    int m_nDisconnects = 0;
};

// A plain UDP socket on loopback, the stranger whose datagrams the host has never heard of.
class CRawSocket
{
public:
    CRawSocket()
    {
        m_nSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = Loopback(0);
        if (m_nSocket < 0 || bind(m_nSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            std::abort();
        socklen_t nLength = sizeof(address);
        getsockname(m_nSocket, reinterpret_cast<sockaddr*>(&address), &nLength);
        m_wPort = ntohs(address.sin_port);
    }
    ~CRawSocket() { close(m_nSocket); }
    CRawSocket(const CRawSocket&) = delete;
    CRawSocket& operator=(const CRawSocket&) = delete;

    void SendTo(uint16_t wPort, const uint8_t* pData, size_t nSize) const
    {
        const sockaddr_in address = Loopback(wPort);
        sendto(m_nSocket, pData, nSize, 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }
    // Everything waiting (the host's answers), so the socket's buffer never fills; the last one.
    std::vector<uint8_t> Drain() const
    {
        std::vector<uint8_t> aLast;
        std::array<uint8_t, 4096> aBuffer{};
        for (;;)
        {
            const ssize_t n = recv(m_nSocket, aBuffer.data(), aBuffer.size(), MSG_DONTWAIT);
            if (n < 0)
                return aLast;
            aLast.assign(aBuffer.data(), aBuffer.data() + n);
        }
    }
    uint16_t GetPort() const { return m_wPort; }

private:
    static sockaddr_in Loopback(uint16_t wPort)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(wPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    int m_nSocket = -1;
    uint16_t m_wPort = 0;
};

struct SHostedGame
{
    CNetServer m_Server;
    Platform::INetTransport* m_pHostTransport = nullptr; // owned by the server
    std::unique_ptr<Platform::INetTransport> m_pClient;
    CClientListener m_Client;

    // One round: the client's sends go out, the host hears them and answers, the client hears that.
    void Round()
    {
        m_pClient->Service(0);
        m_pHostTransport->Service(0);
        m_Server.Update();
        m_pHostTransport->Service(0);
        m_pClient->Service(0);
    }

    void Start(bool bStartGame)
    {
        m_Server.m_pfnIsInGameState = [] { return true; };
        m_Server.m_pfnIsLoadingScreen = [] { return false; };
        m_Server.m_pfnNotice = [](const std::string&) {};
        m_Server.m_pfnKillPlayerUnits = [](int) {};
        auto pTransport = Platform::CreateENetTransport(PEER_TIMEOUT_MS, false);
        m_pHostTransport = pTransport.get();
        m_pClient = Platform::CreateENetTransport(PEER_TIMEOUT_MS, false);
        if (m_pHostTransport == nullptr || m_pClient == nullptr ||
            !m_Server.Host(std::move(pTransport), 0, "Host") ||
            !m_pClient->Connect("127.0.0.1", m_Server.GetPort(), &m_Client))
            std::abort();
        for (int i = 0; i < 10 && !m_Client.m_bConnected; ++i)
            Round();
        Round();
        if (!m_Client.m_bConnected)
            std::abort();
        // A client that never says who it is would be let go (at the start, or after a while in
        // the lobby).
        std::array<uint8_t, PLAYER_INFO_MESSAGE_SIZE> aIntroduction{};
        SPlayerInfo player;
        player.SetName("Fuzz");
        WritePlayerInfo(player, aIntroduction.data() + NET_MESSAGE_HEADER_SIZE);
        FillNetHeader(aIntroduction.data(), MSG_PLAYER_INFO, true, 255, 0);
        if (!m_pClient->Send(0, aIntroduction.data(), aIntroduction.size(), Platform::ndRELIABLE))
            std::abort();
        for (int i = 0; i < 3; ++i)
            Round();
        if (bStartGame)
            m_Server.StartGame();
        Round();
    }
};

SHostedGame* g_pLobby = nullptr;
SHostedGame* g_pStarted = nullptr;
CRawSocket* g_pStranger = nullptr;

std::string Routed(uint8_t byRoute, const uint8_t* pData, size_t nSize)
{
    std::vector<uint8_t> aMessage{byRoute};
    aMessage.insert(aMessage.end(), pData, pData + nSize);
    std::string sOut;
    NetFuzz::AppendFramed(sOut, aMessage);
    return sOut;
}

// The datagram an ENet client opens a connection with, as a real one sends it.
std::vector<uint8_t> CaptureConnectDatagram()
{
    CRawSocket listener;
    auto pClient = Platform::CreateENetTransport(PEER_TIMEOUT_MS, false);
    CClientListener client;
    if (pClient == nullptr || !pClient->Connect("127.0.0.1", listener.GetPort(), &client))
        return {};
    pClient->Service(0);
    return listener.Drain();
}

void AddSeeds()
{
    if (std::getenv("CASTELON_FUZZ_SEEDS") == nullptr)
        return;
    const std::string strQuery = Platform::BuildHostQuery(7);
    const std::string sLobby(1, '\0'), sGame(1, '\1');
    Fuzz::AddSeed("net_datagram_query",
                  sLobby + Routed(0, reinterpret_cast<const uint8_t*>(strQuery.data()), strQuery.size()));
    const std::vector<uint8_t> aConnect = CaptureConnectDatagram();
    if (!aConnect.empty())
        Fuzz::AddSeed("net_datagram_connect", sLobby + Routed(0, aConnect.data(), aConnect.size()));
    // Each type a client sends, reliable to the lobby and unreliable to the started game.
    uint32_t dwSequence = 0;
    for (const SNetMessageSpec& spec : GetNetCatalogue())
    {
        if (spec.m_eDirection != ndCLIENT_TO_HOST)
            continue;
        const std::vector<uint8_t> aMessage =
            NetFuzz::CatalogueMessage(spec, spec.m_eGuarantee != ngNEVER, dwSequence++);
        const std::string sName = std::string("net_datagram_") + spec.m_pszName;
        Fuzz::AddSeed((sName + "_lobby").c_str(), sLobby + Routed(1, aMessage.data(), aMessage.size()));
        Fuzz::AddSeed((sName + "_game").c_str(), sGame + Routed(2, aMessage.data(), aMessage.size()));
    }
}

// The client's slot record (it joined a fresh host, so slot 1): what its own messages may change.
// Other slots may change meanwhile (a stranger that connected and timed out).
std::array<uint8_t, PLAYER_INFO_SIZE> ClientSlotBytes(const CNetServer& server)
{
    std::array<uint8_t, PLAYER_INFO_SIZE> aBytes{};
    WritePlayerInfo(server.GetSlot(1), aBytes.data());
    return aBytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    AddSeeds();
    // Made once: a host is a socket and a session, and the inputs play against the same ones as a
    // host on the network would.
    g_pStranger = new CRawSocket();
    g_pLobby = new SHostedGame();
    g_pLobby->Start(false);
    g_pStarted = new SHostedGame();
    g_pStarted->Start(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    SHostedGame& game = (pData[0] & 1) == 0 ? *g_pLobby : *g_pStarted;
    size_t nMessages = 0;
    NetFuzz::ForEachMessage(
        pData + 1, nSize - 1,
        [&](const uint8_t* pMessage, size_t nLength)
        {
            if (nLength == 0 || ++nMessages > MAX_MESSAGES)
                return;
            const uint8_t byRoute = pMessage[0] % 3;
            const uint8_t* pBody = pMessage + 1;
            const size_t nBody = nLength - 1;
            if (byRoute == 0)
            {
                g_pStranger->SendTo(game.m_Server.GetPort(), pBody, nBody);
                game.Round();
                g_pStranger->Drain();
                return;
            }
            if (nBody == 0 || nBody > Platform::NET_MAX_PACKET_SIZE)
                return;
            const bool bRefused = nBody < NET_MESSAGE_HEADER_SIZE || !IsNetMessageSizeValid(pBody[1], nBody);
            const bool bReliable = byRoute == 1;
            const auto aSlot = ClientSlotBytes(game.m_Server);
            const uint32_t dwRefused = game.m_Server.GetRefusedCount();
            if (!game.m_pClient->Send(0, pBody, nBody,
                                      bReliable ? Platform::ndRELIABLE : Platform::ndUNRELIABLE))
                return;
            game.Round();
            // A big reliable payload may take a few rounds through ENet's window; an unreliable one
            // may be dropped by ENet's throttle, so only reliable ones are held to their count.
            for (int i = 0; i < 16 && bReliable && bRefused && game.m_Server.GetRefusedCount() == dwRefused;
                 ++i)
                game.Round();
            if (bRefused && bReliable &&
                (game.m_Server.GetRefusedCount() != dwRefused + 1 || ClientSlotBytes(game.m_Server) != aSlot))
                std::abort();
        });
    for (int i = 0; i < 2; ++i)
        game.Round();
    if (!game.m_Client.m_bConnected)
        std::abort();
    return 0;
}
