#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Platform
{
class CMatchmaking;
class INetTransport;
} // namespace Platform

class CNetServer;
class CNetClient;
class CVector3;
class CNetworkManager;

// The running program's network manager; null when it has none (the application makes it).
extern CNetworkManager* g_pNetworkManager;

// The network manager: its server session is non-null on the host, its client session on a client.
class CNetworkManager
{
public:
    CNetworkManager();
    ~CNetworkManager();

    // Per frame in the game and menu states: on the host, the units whose refresh is due send
    // what changed to the clients, and each client's general state goes out when it changed.
    void Update();

    // A client asks the host to create an entity of the type on the ground at the place (message
    // 200); false when there is no client session.
    bool RequestCreateEntityOnGround(int32_t nType, int32_t nPlayer, const CVector3& vPosition);

    // The host waits for a client that fell behind (flow control): the game speed is then 0.
    bool IsHoldingGame() const { return m_bHoldingGame; }

    CNetServer* m_pServer; // owned
    CNetClient* m_pClient; // owned

    // ---- Matchmaking (CNetworkManager_Matchmaking.cpp) ----
    // The service, made at start-up only for a program started with -host or -connect.
    std::unique_ptr<Platform::CMatchmaking> m_pPeer;
    bool m_bJoinedStagingRoom = false;
    // Starts the service when the command line asked for a network game (nNetMode 1 or 2).
    void SetUpMatchmaking(int nNetMode);
    // The host's game as the service reports it: the version, the area's and the game type's names
    // for players, the occupied slots, the maximum of players and the port. Nothing without a
    // service or a host session.
    void ReportMatchmakingState();
    void ReportMatchmakingMaxPlayers(int nMaxPlayers);
    void ReportMatchmakingStarted();

    // ---- Starting without the lobby's screens (CNetworkManager_QuickStart.cpp) ----
    // With -host or -connect and "Debug/StartMP" 1 two copies of the program meet without a
    // screen between: the host listens on "Net/Port" and starts "Debug/StartArea" as soon as a
    // client is ready; a client asks the address (empty: the local network) who hosts, joins the
    // first host that answers, says it is ready once the host's settings pass the connection check
    // and starts the host's area when StartGame arrives. False when the session cannot start.
    bool BeginQuickStart(int nNetMode, const std::string& strName, const std::string& strAddress);
    bool IsQuickStarting() const { return m_nQuickMode != 0; }
    // What the quick start asks of the application; start-up fills them, tests replace them.
    // Enters the game state on the area; the area is one of this machine's own playable ones.
    std::function<bool(const std::string& strArea)> m_pfnStartGame;
    std::function<bool(const std::string& strArea)> m_pfnIsPlayableArea;
    // A new transport (ENet with the "Net/PeerTimeout" by default).
    std::function<std::unique_ptr<Platform::INetTransport>()> m_pfnCreateTransport;

    // A new transport for a session: the test's maker when given, else ENet.
    std::unique_ptr<Platform::INetTransport> CreateTransport() const;

private:
    void UpdateQuickStart();
    // The host's game has started on this machine: its slot counts as started and the clients'
    // cameras are sent, once a game (however the session was made).
    void UpdateHostStart();

    bool m_bHoldingGame = false;
    int m_nQuickMode = 0; // 1 host, 2 client
    std::string m_strQuickName;
    std::string m_strQuickArea;
    bool m_bQuickJoining = false;
    bool m_bQuickReadySent = false;
    bool m_bQuickGameRequested = false;
    bool m_bHostStartSent = false;
};
