#pragma once

#include <cstdint>

class CNetServer;
class CNetClient;
class CVector3;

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

private:
    bool m_bHoldingGame = false;
};
