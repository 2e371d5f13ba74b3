/*
 * Answers the game's questions about the network session from whatever g_pNetworkManager holds at
 * the moment of the call. CNetworkSession keeps no state of its own: each method reads the global
 * again, then looks at the manager's server or client. That lets the manager be replaced or
 * cleared between calls without telling the session object. With no manager the answers are those
 * of a local game: false, speed 1 and network speed 0.
 */
#include "net/Session.h"

#include "core/AppHost.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"

CNetworkManager* g_pNetworkManager = nullptr;
int32_t g_nNetMode = 0;

namespace
{
class CNetworkSession final : public IGameSession
{
public:
    bool IsClient() const override
    {
        const CNetworkManager* pNetwork = g_pNetworkManager;
        return pNetwork != nullptr && pNetwork->m_pClient != nullptr;
    }

    bool IsHost() const override
    {
        const CNetworkManager* pNetwork = g_pNetworkManager;
        return pNetwork != nullptr && pNetwork->m_pServer != nullptr;
    }

    bool IsShared() const override
    {
        const CNetworkManager* pNetwork = g_pNetworkManager;
        if (pNetwork == nullptr)
            return false;
        // A host's answer depends on who is in its slots, while a client shares the game as soon
        // as it is connected.
        if (pNetwork->m_pServer != nullptr)
            return pNetwork->m_pServer->HoldsOtherPeople();
        return pNetwork->m_pClient != nullptr && pNetwork->m_pClient->IsConnected();
    }

    bool IsGameRunning() const override
    {
        const CNetworkManager* pNetwork = g_pNetworkManager;
        if (!IsInGameState() || pNetwork == nullptr)
            return false;
        // A host counts as running without any client, but a client that has not connected yet, or
        // has lost its connection, does not.
        return pNetwork->m_pServer != nullptr ||
               (pNetwork->m_pClient != nullptr && pNetwork->m_pClient->IsConnected());
    }

    bool IsHeldForSlowClient() const override
    {
        const CNetworkManager* pNetwork = g_pNetworkManager;
        return pNetwork != nullptr && pNetwork->m_pServer != nullptr && pNetwork->IsHoldingGame();
    }

    // A received speed that is no number from 0 to 4 plays at 1.
    float GetGameSpeed() const override
    {
        const CNetworkManager* pNetwork = g_pNetworkManager;
        // Both casts go to the common base so that the conditional has one type. A manager with
        // neither server nor client leaves this null, which the test below catches.
        const CNetSession* pSession = nullptr;
        if (pNetwork != nullptr)
            pSession = pNetwork->m_pServer != nullptr ? static_cast<const CNetSession*>(pNetwork->m_pServer)
                                                      : static_cast<const CNetSession*>(pNetwork->m_pClient);
        if (pSession == nullptr)
            return 1.0f;
        const float fSpeed = pSession->GetServerInfo().m_fGameSpeed;
        // Written so that NaN fails the comparisons and falls to 1. Zero is in range and is
        // returned as it is.
        return fSpeed >= 0.0f && fSpeed <= 4.0f ? fSpeed : 1.0f;
    }

    int32_t GetNetworkSpeed() const override
    {
        const CNetworkManager* pNetwork = g_pNetworkManager;
        if (pNetwork == nullptr)
            return 0;
        // A client reports its own setting and not the one in the host's settings record.
        if (const CNetClient* pClient = pNetwork->m_pClient)
            return pClient->m_nLanSpeed;
        if (const CNetServer* pServer = pNetwork->m_pServer)
            return pServer->GetServerInfo().m_nNetworkSpeed;
        return 0;
    }

    bool IsPlayedByPerson(int nPlayer) const override
    {
        const CNetworkManager* pNetwork = g_pNetworkManager;
        const CNetServer* pServer = pNetwork != nullptr ? pNetwork->m_pServer : nullptr;
        // Only the host can tell, so a client gets false for every player, itself included.
        if (pServer == nullptr || nPlayer < 0)
            return false;
        const int nSlot = pServer->FindPlayerSlot(nPlayer);
        return nSlot >= 0 && !pServer->IsSlotComputer(nSlot);
    }
};
} // namespace

IGameSession& GetNetworkSession()
{
    // Created at the first call and kept until the program ends, so callers may hold the
    // reference.
    static CNetworkSession s_Session;
    return s_Session;
}
