// The host's handling of the unit commands its clients send.

#include "net/CNetServer.h"

#include "net/BuildCommandCheck.h"
#include "net/ClientCommandCheck.h"
#include "net/GeneralMessages.h"
#include "net/NetMessages.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/CommandRunner.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

// The check fills in the command and finds both entities; nothing is posted or recorded unless its
// verdict is ccACCEPTED.
EClientCommandVerdict CNetServer::HandleClientCommand(int nSlot, const uint8_t* pMessage, size_t nSize)
{
    SClientCommandContext context;
    context.m_nSenderPlayer = GetSlotPlayer(nSlot);
    context.m_pRegistry = g_GameTables.m_pThingRegistry;
    // The check sees the buildings already recorded as refunded, so the record made below affects
    // how later commands are judged.
    context.m_pRefunded = &m_RefundedBuildings;
    SUnitCommand command;
    CEntity* pUnit = nullptr;
    CEntity* pTarget = nullptr;
    const EClientCommandVerdict verdict =
        CheckClientCommand(context, pMessage, nSize, command, &pUnit, &pTarget);
    if (verdict != ccACCEPTED)
        return verdict;
    // Recorded only after acceptance, so a refused request leaves the set as it was.
    if (command.m_nType == MSG_RETURN_RESOURCES_FROM_BUILDING)
        m_RefundedBuildings.insert(command.m_dwUnit);
    // Judged: it goes through the door as the host's own player's commands do.
    CommandDoor().PostUnitCommand(command, pUnit, pTarget);
    return verdict;
}

// The slot table belongs to the settings record; the transport's thread writes its connection
// fields, so every access goes under the player lock.
int CNetServer::GetSlotPlayer(int nSlot) const
{
    // Bounded by the table size, not by the number of players, so an unused slot can be asked
    // about too. Outside the table the answer is -1, which callers treat as no player.
    if (nSlot < 0 || nSlot >= MAX_SLOTS)
        return -1;
    std::lock_guard<std::mutex> lock(m_csPlayers);
    return m_ServerInfo.m_aSlots[nSlot].m_nPlayerId;
}

void CNetServer::SetSlotPlayer(int nSlot, int nPlayer)
{
    if (nSlot < 0 || nSlot >= MAX_SLOTS)
        return;
    std::lock_guard<std::mutex> lock(m_csPlayers);
    m_ServerInfo.m_aSlots[nSlot].m_nPlayerId = nPlayer;
}

// Should two slots hold the same player, the lowest one is returned.
int CNetServer::FindPlayerSlot(int nPlayer) const
{
    // A negative id stands for no player, so it is refused before it could match a slot that holds
    // none.
    if (nPlayer < 0)
        return -1;
    std::lock_guard<std::mutex> lock(m_csPlayers);
    for (int nSlot = 0; nSlot < MAX_SLOTS; ++nSlot)
        if (m_ServerInfo.m_aSlots[nSlot].m_nPlayerId == nPlayer)
            return nSlot;
    return -1;
}

bool CNetServer::IsSlotComputer(int nSlot) const
{
    if (nSlot < 0 || nSlot >= MAX_SLOTS)
        return false;
    std::lock_guard<std::mutex> lock(m_csPlayers);
    return m_ServerInfo.m_aSlots[nSlot].m_bComputer != 0;
}

void CNetServer::SetSlotComputer(int nSlot, bool bComputer)
{
    if (nSlot < 0 || nSlot >= MAX_SLOTS)
        return;
    std::lock_guard<std::mutex> lock(m_csPlayers);
    m_ServerInfo.m_aSlots[nSlot].m_bComputer = bComputer ? 1 : 0;
}

// True means the setting reached the sender's general. A message that does not parse, a slot
// without a player, or a missing world or general gives false and changes nothing.
bool CNetServer::HandleSpeedTogether(int nSlot, const uint8_t* pMessage, size_t nSize)
{
    bool bTogether = false;
    if (!ParseSetSpeedTogether(pMessage, nSize, bTogether))
        return false;
    CWorld* pWorld = g_pWorld;
    const int nPlayer = GetSlotPlayer(nSlot);
    CAIGeneral* pGeneral = pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr && nPlayer >= 0
                               ? pWorld->m_pAIRivalManager->GetGeneral(nPlayer)
                               : nullptr;
    if (pGeneral == nullptr)
        return false;
    pGeneral->SetSpeedTogether(bTogether);
    return true;
}

// Sorts a client's message by type and reduces the handlers' verdicts to accepted or not; an
// unknown type is false.
bool CNetServer::HandleMessage(int nSlot, const uint8_t* pMessage, size_t nSize)
{
    // Checked before the type byte is read; the handlers get the whole message and its size for
    // their own checks.
    if (pMessage == nullptr || nSize < NET_MESSAGE_HEADER_SIZE)
        return false;
    const int32_t nType = pMessage[1];
    if (nType == MSG_SET_SPEED_TOGETHER)
        return HandleSpeedTogether(nSlot, pMessage, nSize);
    // The size table doubles as the membership test: a size of 0 means the type is not a unit
    // command.
    if (GetUnitCommandSize(nType) != 0)
        return HandleClientCommand(nSlot, pMessage, nSize) == ccACCEPTED;
    if (nType == MSG_BUILD_BUILDING || nType == MSG_BUILD_WALL)
        return HandleBuildCommand(nSlot, pMessage, nSize) == bcACCEPTED;
    return false;
}
