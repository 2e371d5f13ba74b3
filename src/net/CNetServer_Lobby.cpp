/*
 * Gives the menus and the matchmaking a way to read and change the host's session settings and
 * slots. The settings and slots are touched under m_csPlayers, which the transport's callbacks
 * take too. Nothing here sends anything: the clients learn of a change when SendServerInfo next
 * runs.
 */
#include "net/CNetServer.h"

#include "platform/Matchmaking.h"

#include <cstring>

SServerInfo CNetServer::CopyServerInfo() const
{
    std::lock_guard<std::mutex> lock(m_csPlayers);
    return m_ServerInfo;
}

void CNetServer::SetGameChoices(const SServerInfo& choices)
{
    std::lock_guard<std::mutex> lock(m_csPlayers);
    std::memcpy(m_ServerInfo.m_szArea, choices.m_szArea, sizeof(m_ServerInfo.m_szArea));
    // The area is copied as raw bytes, so the last one is forced to zero in case the source had no
    // terminator.
    m_ServerInfo.m_szArea[sizeof(m_ServerInfo.m_szArea) - 1] = '\0';
    m_ServerInfo.m_nGameType = choices.m_nGameType;
    m_ServerInfo.m_fGameSpeed = choices.m_fGameSpeed;
    m_ServerInfo.m_fDuration = choices.m_fDuration;
    m_ServerInfo.m_nDefendingPlayer = choices.m_nDefendingPlayer;
    m_ServerInfo.m_nCondition = choices.m_nCondition;
    m_ServerInfo.m_nNetworkSpeed = choices.m_nNetworkSpeed;
    // The mission script is chosen by the session's own game type.
    m_nGameType = choices.m_nGameType;
}

bool CNetServer::SetSlotChoices(int nSlot, bool bGone, int nNation, int nColor)
{
    std::lock_guard<std::mutex> lock(m_csPlayers);
    // Slot 0 is the host's own and is refused; with three players in the session only slots 1 and
    // 2 pass.
    if (nSlot <= 0 || nSlot >= static_cast<int>(m_ServerInfo.m_dwPlayers) || nSlot >= NET_SLOTS)
        return false;
    SPlayerInfo& slot = m_ServerInfo.m_aSlots[nSlot];
    slot.m_bGone = bGone ? 1 : 0;
    if (slot.m_bComputer)
    {
        // People choose their own nation and colour through HandlePlayerInfo; an out-of-range
        // value keeps the old choice.
        if (nNation == 1 || nNation == 2)
            slot.m_nNation = nNation;
        if (nColor >= 0 && nColor <= 7)
            slot.m_nColor = nColor;
    }
    return true;
}

void CNetServer::PublishLocalPlayer()
{
    std::lock_guard<std::mutex> lock(m_csPlayers);
    m_ServerInfo.m_aSlots[0] = m_LocalPlayer;
}

std::string CNetServer::GetHostReport()
{
    return m_pMatchmaking != nullptr ? m_pMatchmaking->GetAnswerReport() : std::string();
}
