#include "net/LocalPlayer.h"

#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/Session.h"

int GetNetworkLocalPlayer()
{
    const CNetworkManager* pNetwork = g_pNetworkManager;
    if (pNetwork == nullptr || pNetwork->m_pServer != nullptr || pNetwork->m_pClient == nullptr)
        return 0;
    const int32_t nPlayer = pNetwork->m_pClient->m_LocalPlayer.m_nPlayerId;
    return nPlayer >= 0 && nPlayer < 10 ? nPlayer : 0;
}

void UpdateSessionPlayerSlots()
{
    const CNetworkManager* pNetwork = g_pNetworkManager;
    if (pNetwork == nullptr || (pNetwork->m_pServer == nullptr && pNetwork->m_pClient == nullptr))
        return;
    // The host's slot records share a lock with its transport thread: each is read as a copy.
    const CNetServer* pServer = pNetwork->m_pServer;
    const SServerInfo& info =
        pServer != nullptr ? pServer->GetServerInfo() : pNetwork->m_pClient->GetServerInfo();
    const uint32_t dwPlayers = info.m_dwPlayers < 10 ? info.m_dwPlayers : 10;
    for (uint32_t i = 0; i < dwPlayers; ++i)
    {
        const int32_t nColor =
            pServer != nullptr ? pServer->GetSlot(static_cast<int>(i)).m_nColor : info.m_aSlots[i].m_nColor;
        // A colour outside the table would draw white: such a slot keeps what it had.
        if (nColor >= 0 && nColor < 8)
            g_Session.aPlayerSlots[i] = static_cast<uint8_t>(nColor);
    }
}
