#include "app/NetworkPanelLinks.h"

#include "control/CAIInputManager.h"
#include "hud/NetworkPanelLinks.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/GameSettings.h"
#include "net/Session.h"
#include "players/CAIRivalManager.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>

namespace
{
CNetServer* Server()
{
    return g_pNetworkManager != nullptr ? g_pNetworkManager->m_pServer : nullptr;
}

CNetClient* Client()
{
    return g_pNetworkManager != nullptr && g_pNetworkManager->m_pServer == nullptr
               ? g_pNetworkManager->m_pClient
               : nullptr;
}

// A copy of the slots in use: the host's under its player lock, the client's as last received.
bool CopySlots(SPlayerInfo aSlots[NET_SLOTS], int& nPlayers)
{
    if (CNetServer* pServer = Server())
    {
        nPlayers = static_cast<int>(std::min<uint32_t>(pServer->GetServerInfo().m_dwPlayers, NET_SLOTS));
        for (int i = 0; i < nPlayers; ++i)
            aSlots[i] = pServer->GetSlot(i);
        return true;
    }
    if (CNetClient* pClient = Client())
    {
        const SServerInfo& info = pClient->GetServerInfo();
        nPlayers = static_cast<int>(std::min<uint32_t>(info.m_dwPlayers, NET_SLOTS));
        std::copy(info.m_aSlots, info.m_aSlots + nPlayers, aSlots);
        return true;
    }
    return false;
}

bool GetSlots(std::vector<SAllianceSlot>& aOut)
{
    SPlayerInfo aSlots[NET_SLOTS];
    int nPlayers = 0;
    if (!CopySlots(aSlots, nPlayers))
        return false;
    aOut.resize(static_cast<size_t>(nPlayers));
    for (int i = 0; i < nPlayers; ++i)
    {
        const SPlayerInfo& from = aSlots[i];
        SAllianceSlot& to = aOut[static_cast<size_t>(i)];
        to.m_nPlayerId = from.m_nPlayerId;
        to.m_bGone = from.m_bGone != 0;
        to.m_strName.assign(from.m_szName, strnlen(from.m_szName, sizeof(from.m_szName)));
        to.m_nColor = from.m_nColor;
        const int nCount = std::clamp(from.m_nAllianceCount, 0, NET_SLOTS);
        to.m_aAlliances.assign(from.m_anAlliances, from.m_anAlliances + nCount);
        for (int k = 0; k < NET_SLOTS; ++k)
            to.m_abChatOff[k] = from.m_abChatOff[k] != 0;
    }
    return true;
}

bool GetSlotPlayer(int32_t nSlot, std::string& strName, int32_t& nColor)
{
    SPlayerInfo aSlots[NET_SLOTS];
    int nPlayers = 0;
    if (!CopySlots(aSlots, nPlayers) || nSlot < 0 || nSlot >= nPlayers)
        return false;
    strName.assign(aSlots[nSlot].m_szName, strnlen(aSlots[nSlot].m_szName, sizeof(aSlots[nSlot].m_szName)));
    nColor = aSlots[nSlot].m_nColor;
    return true;
}

void ToggleChat(int32_t nSlot)
{
    if (CNetServer* pServer = Server())
        pServer->ToggleChat(0, nSlot);
    else if (CNetClient* pClient = Client())
        pClient->SendChangeChat(nSlot);
}
} // namespace

void InstallNetworkPanelLinks()
{
    SNetworkPanelLinks& links = g_NetworkPanelLinks;
    if (links.pfnGetSlots == nullptr)
        links.pfnGetSlots = GetSlots;
    if (links.pfnGetSlotPlayer == nullptr)
        links.pfnGetSlotPlayer = GetSlotPlayer;
    if (links.pfnToggleChat == nullptr)
        links.pfnToggleChat = ToggleChat;
}
