// Who plays a started game: the people in the slots, and the area's towns that no slot took.

#include "net/CNetServer.h"

#include "core/LocalizedText.h"
#include "platform/TextCodePage.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
struct SUnheldPlayer
{
    int m_nPlayer;
    int m_nNation;
};

// The generals of players 0 to NET_SLOTS - 1, by player number (the generals' own order is the
// order their first units were met, which a slot table should not depend on).
std::vector<SUnheldPlayer> GeneralsByPlayer()
{
    std::vector<SUnheldPlayer> aPlayers;
    const CWorld* pWorld = g_pWorld;
    const CAIRivalManager* pRivals = pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
    if (pRivals == nullptr)
        return aPlayers;
    for (int i = 0; i < pRivals->GetGeneralCount(); ++i)
    {
        const CAIGeneral* pGeneral = pRivals->GetGeneralAt(i);
        if (pGeneral != nullptr && pGeneral->GetPlayer() >= 0 && pGeneral->GetPlayer() < NET_SLOTS)
            aPlayers.push_back({pGeneral->GetPlayer(), pGeneral->GetNation()});
    }
    std::sort(aPlayers.begin(), aPlayers.end(),
              [](const SUnheldPlayer& a, const SUnheldPlayer& b) { return a.m_nPlayer < b.m_nPlayer; });
    return aPlayers;
}

std::string ComputerName(int nPlayer)
{
    char szKey[48];
    std::snprintf(szKey, sizeof(szKey), "Menu_Multiplayer_AIPlayerName%d", nPlayer);
    return Platform::WideToNarrow(GetLocalizedText(szKey));
}
} // namespace

bool CNetServer::HoldsOtherPeople() const
{
    std::lock_guard<std::mutex> lock(m_csPlayers);
    const int nPlayers = std::min(static_cast<int>(m_ServerInfo.m_dwPlayers), NET_SLOTS);
    for (int nSlot = 1; nSlot < nPlayers; ++nSlot)
    {
        const SPlayerInfo& slot = m_ServerInfo.m_aSlots[nSlot];
        if (!slot.m_bComputer && !slot.m_bGone)
            return true;
    }
    return false;
}

void CNetServer::AdoptComputerPlayers()
{
    if (!m_bGameStarted)
        return;
    bool bAdded = false;
    for (const SUnheldPlayer& player : GeneralsByPlayer())
    {
        std::lock_guard<std::mutex> lock(m_csPlayers);
        if (m_ServerInfo.m_dwPlayers >= static_cast<uint32_t>(NET_SLOTS))
            break;
        // Only the slots in use hold players; one beyond them is a record nobody plays.
        bool bHeld = false;
        for (uint32_t nSlot = 0; nSlot < m_ServerInfo.m_dwPlayers && !bHeld; ++nSlot)
            bHeld = m_ServerInfo.m_aSlots[nSlot].m_nPlayerId == player.m_nPlayer;
        if (bHeld)
            continue;
        SPlayerInfo computer;
        computer.SetName(ComputerName(player.m_nPlayer).c_str());
        computer.m_bReady = 1;
        computer.m_bComputer = 1;
        computer.m_bStarted = 1;
        computer.m_nNation = player.m_nNation == 2 ? 2 : 1;
        computer.m_nColor = player.m_nPlayer % 8;
        computer.m_nPlayerId = player.m_nPlayer;
        m_ServerInfo.m_aSlots[m_ServerInfo.m_dwPlayers++] = computer;
        bAdded = true;
    }
    if (!bAdded)
        return;
    SendServerInfo();
    NotifyServerInfoListeners();
}
