/*
 * Runs the host's side of a session, from opening the transport through the lobby to the started
 * game. The transport's callbacks reserve, fill and free slots under m_csPlayers and raise
 * m_bPlayersChanged; BeginFrame later acts on that flag, so listeners, notices and kills run from
 * the frame and not from a callback. Received messages are queued as well and reach HandleReceived
 * with the number of the sending slot. StartGame closes the lobby: it lets silent peers go,
 * numbers the players and tells each client to start. Since m_csPlayers is not recursive, methods
 * ending in Locked expect it held and the others must be called without it.
 */
#include "net/CNetServer.h"

#include "core/CoreServices.h"
#include "core/Math.h"
#include "net/ChatMessages.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/SessionNotices.h"
#include "net/WireBytes.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "units/CEntityVector.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
// Stands as the slot's name until the client's own player info replaces it.
constexpr const char* JUST_CONNECTED = "<Just connected>";

// The leaver's units, found through his general's lists by class (a fixed order), killed.
void KillUnitsOfPlayer(int nPlayer)
{
    CWorld* pWorld = g_pWorld;
    CAIGeneral* pGeneral = pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr && nPlayer >= 0
                               ? pWorld->m_pAIRivalManager->GetGeneral(nPlayer)
                               : nullptr;
    if (pGeneral == nullptr)
        return;
    // The units are gathered first and killed afterwards, so the general's lists are not being
    // read while Kill runs.
    CEntityVector vecDoomed;
    for (int nClass = 0; nClass < CAIGeneral::UNIT_CLASSES; ++nClass)
    {
        CEntityVector vecClass;
        pGeneral->GetEntitiesOfClass(nClass, vecClass);
        for (int i = 0; i < vecClass.GetSize(); ++i)
        {
            CEntity* pEntity = vecClass.GetAt(i);
            if (pEntity->m_nOwner == nPlayer && !EntityRefs::IsDeadOrDying(pEntity))
                vecDoomed.AddUnique(pEntity);
        }
    }
    for (int i = 0; i < vecDoomed.GetSize(); ++i)
        vecDoomed.GetAt(i)->Kill(false);
}
} // namespace

bool CNetServer::Host(std::unique_ptr<Platform::INetTransport> pTransport, uint16_t wPort,
                      const std::string& strName)
{
    // A second call while a transport exists is refused; a failed start below resets the pointer,
    // so hosting can be tried again.
    if (pTransport == nullptr || m_pTransport != nullptr)
        return false;
    PrepareLocalPlayer(strName, 0);
    {
        std::lock_guard<std::mutex> lock(m_csPlayers);
        m_ServerInfo.m_dwPlayers = 1;
        m_ServerInfo.m_aSlots[0] = m_LocalPlayer;
        m_ServerInfo.m_nGameType = 0;
    }
    SetConnectionCheck(GetLocalConnectionCheck());
    // A handler set before hosting is kept; this one is only the default.
    if (!m_pfnKillPlayerUnits)
        m_pfnKillPlayerUnits = KillUnitsOfPlayer;
    // The transport may call back as soon as it listens: the session is ready before.
    m_pTransport = std::move(pTransport);
    if (!m_pTransport->Host(wPort, Platform::NET_MAX_CLIENTS, this))
    {
        m_pTransport.reset();
        return false;
    }
    return true;
}

std::string CNetServer::GetHostAddress() const
{
    return m_pTransport != nullptr ? Platform::GetFirstLocalIPv4Address() : std::string();
}

int CNetServer::FindFreeSlotLocked() const
{
    // A slot whose player left is reused first. Otherwise the answer is the slot just past those
    // in use, and the caller must raise m_dwPlayers: with slots 0 to 2 all held it is 3. A full
    // table gives -1. The caller holds m_csPlayers.
    const int nPlayers = static_cast<int>(m_ServerInfo.m_dwPlayers);
    for (int nSlot = 1; nSlot < nPlayers; ++nSlot)
        if (m_ServerInfo.m_aSlots[nSlot].m_bGone && !m_ServerInfo.m_aSlots[nSlot].m_bConnected)
            return nSlot;
    return nPlayers < NET_SLOTS ? nPlayers : -1;
}

bool CNetServer::OnPeerConnecting(uint32_t dwPeer)
{
    std::lock_guard<std::mutex> lock(m_csPlayers);
    // m_bGameStarted is written on the main thread under this lock too.
    if (m_bGameStarted || dwPeer >= std::size(m_anPeerSlot))
        return false;
    const int nSlot = FindFreeSlotLocked();
    if (nSlot < 0)
        return false;
    // The slot is taken already while the peer is connecting, so that two peers arriving together
    // cannot be given the same one.
    if (nSlot == static_cast<int>(m_ServerInfo.m_dwPlayers))
        ++m_ServerInfo.m_dwPlayers;
    SPlayerInfo fresh;
    fresh.SetName(JUST_CONNECTED);
    fresh.m_nTransportId = static_cast<int32_t>(dwPeer);
    m_ServerInfo.m_aSlots[nSlot] = fresh;
    m_anPeerSlot[dwPeer] = nSlot;
    m_abIntroduced[nSlot] = false;
    // A negative time means the wait has not begun; FreeSilentSlotsLocked starts it when it first
    // sees the slot connected.
    m_adConnectedAt[nSlot] = -1.0;
    m_bPlayersChanged.store(true);
    return true;
}

void CNetServer::OnPeerConnected(uint32_t dwPeer)
{
    std::lock_guard<std::mutex> lock(m_csPlayers);
    // A peer without a slot is ignored, as when FreeSilentSlotsLocked has already taken its slot
    // away.
    if (dwPeer >= std::size(m_anPeerSlot) || m_anPeerSlot[dwPeer] < 0)
        return;
    SPlayerInfo& slot = m_ServerInfo.m_aSlots[m_anPeerSlot[dwPeer]];
    slot.m_bConnected = 1;
    slot.m_bGone = 0;
    m_bPlayersChanged.store(true);
}

void CNetServer::OnPeerDisconnected(uint32_t dwPeer)
{
    std::lock_guard<std::mutex> lock(m_csPlayers);
    if (dwPeer >= std::size(m_anPeerSlot) || m_anPeerSlot[dwPeer] < 0)
        return;
    SPlayerInfo& slot = m_ServerInfo.m_aSlots[m_anPeerSlot[dwPeer]];
    // A slot already marked gone, for instance by SetSlotChoices, raises no notice, so its leaving
    // is not announced.
    if (!slot.m_bGone)
        slot.m_bDisconnectNotice = 1;
    slot.m_bGone = 1;
    slot.m_bConnected = 0;
    slot.m_nTransportId = -1;
    // The peer number is cleared so that a later event under it cannot touch a slot that may by
    // then belong to someone else.
    m_anPeerSlot[dwPeer] = -1;
    m_bPlayersChanged.store(true);
}

void CNetServer::OnReceive(uint32_t dwPeer, const uint8_t* pData, size_t nSize)
{
    int nSlot = -1;
    {
        // Only the lookup needs the lock; it is released before the message is queued. A peer
        // without a slot leaves nSlot at -1 and its data is dropped.
        std::lock_guard<std::mutex> lock(m_csPlayers);
        if (dwPeer < std::size(m_anPeerSlot))
            nSlot = m_anPeerSlot[dwPeer];
    }
    if (nSlot > 0)
        QueueReceived(pData, nSize, static_cast<uint8_t>(nSlot));
}

bool CNetServer::OnHostQuery(uint32_t& dwSessionId, std::string& strName)
{
    std::lock_guard<std::mutex> lock(m_csPlayers);
    // A host that has started or whose slot count is at the limit does not answer, and so offers
    // no session to join.
    if (m_bGameStarted || m_ServerInfo.m_dwPlayers >= NET_SLOTS)
        return false;
    dwSessionId = NET_GAME_VERSION;
    strName = m_ServerInfo.m_aSlots[0].m_szName;
    return true;
}

bool CNetServer::IsLoadingHoldActive() const
{
    // True while everyone has started but the host's loading screen still shows; without a loading
    // screen callback it is false.
    return m_bGameStarted && AreAllSlotsStarted() && m_pfnIsLoadingScreen && m_pfnIsLoadingScreen();
}

void CNetServer::HandleSlotChanges()
{
    // Reading and clearing the flag in one step keeps a change that a callback makes during the
    // handling: it sets the flag again and is dealt with in the next call.
    if (!m_bPlayersChanged.exchange(false))
        return;
    NotifyServerInfoListeners();
    struct SLeaver
    {
        int m_nSlot;
        int m_nPlayer;
        std::string m_strName;
    };
    // The leavers are copied out under the lock, because the notices, messages and kills below run
    // after it is released.
    std::vector<SLeaver> aLeavers;
    {
        std::lock_guard<std::mutex> lock(m_csPlayers);
        for (int nSlot = 1; nSlot < NET_SLOTS; ++nSlot)
        {
            SPlayerInfo& slot = m_ServerInfo.m_aSlots[nSlot];
            if (!slot.m_bDisconnectNotice)
                continue;
            slot.m_bDisconnectNotice = 0;
            aLeavers.push_back({nSlot, slot.m_nPlayerId, slot.m_szName});
        }
    }
    for (const SLeaver& leaver : aLeavers)
    {
        // In the lobby or after the end of the game the notice has been used up above, but nobody
        // is told and no units die.
        if (!m_bGameStarted || m_bGameOverShown)
            continue;
        ShowPlayerNotice(*this, "Multiplayer_PlayerDisconnected", leaver.m_strName);
        std::array<uint8_t, SLOT_MESSAGE_SIZE> aMessage{};
        // The clients are told the slot, while the kill below goes by player number; the two can
        // differ, as StartGame shows.
        PutWireI32(aMessage.data() + 8, leaver.m_nSlot);
        SendToAll(MSG_PLAYER_DISCONNECTED, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
        if (m_pfnKillPlayerUnits && leaver.m_nPlayer >= 0)
            m_pfnKillPlayerUnits(leaver.m_nPlayer);
    }
}

void CNetServer::FreeSilentSlotsLocked(bool bAll, std::vector<uint32_t>& aPeers)
{
    // The caller holds m_csPlayers, and must pass the collected peers to DropPeers once it has
    // released it.
    const double dNow = g_AppClock.dTime;
    for (int nSlot = 1; nSlot < static_cast<int>(m_ServerInfo.m_dwPlayers); ++nSlot)
    {
        SPlayerInfo& slot = m_ServerInfo.m_aSlots[nSlot];
        // m_abIntroduced is set by the first player info, so a client that has introduced itself
        // is never let go here, however quiet it is later.
        if (!slot.m_bConnected || m_abIntroduced[nSlot])
            continue;
        if (m_adConnectedAt[nSlot] < 0.0)
            m_adConnectedAt[nSlot] = dNow;
        // With bAll the time does not matter: StartGame uses it to clear out even a peer that has
        // only just connected.
        if (!bAll && dNow - m_adConnectedAt[nSlot] < SILENT_PEER_SECONDS)
            continue;
        DebugTrace("Network: slot %d said nothing since it connected; it is let go\n", nSlot);
        if (slot.m_nTransportId >= 0 && slot.m_nTransportId < static_cast<int>(std::size(m_anPeerSlot)))
        {
            aPeers.push_back(static_cast<uint32_t>(slot.m_nTransportId));
            // Its disconnection, when the transport reports it, names no slot any more.
            m_anPeerSlot[slot.m_nTransportId] = -1;
        }
        slot.m_bGone = 1;
        slot.m_bConnected = 0;
        slot.m_bReady = 0;
        // With no notice pending, HandleSlotChanges refreshes the listeners but does not treat
        // this peer as a player who left.
        slot.m_bDisconnectNotice = 0;
        slot.m_nTransportId = -1;
        m_bPlayersChanged.store(true);
    }
}

void CNetServer::DropPeers(const std::vector<uint32_t>& aPeers)
{
    // Must be called without m_csPlayers: OnPeerDisconnected takes it, so a transport reporting
    // the disconnection from inside DisconnectPeer would block on it.
    if (m_pTransport != nullptr)
        for (uint32_t dwPeer : aPeers)
            m_pTransport->DisconnectPeer(dwPeer);
}

void CNetServer::BeginFrame()
{
    std::vector<uint32_t> aSilent;
    {
        std::lock_guard<std::mutex> lock(m_csPlayers);
        // Once the game has started, silence no longer frees a slot; only a disconnection does.
        if (!m_bGameStarted)
            FreeSilentSlotsLocked(false, aSilent);
    }
    DropPeers(aSilent);
    // Slot changes come before the received messages, so a leaver is marked and announced before
    // this frame's messages are handled.
    HandleSlotChanges();
    ProcessReceived();
}

void CNetServer::EndFrame()
{
    CountTrafficTime(g_AppClock.dFrameTime);
    // Messages queued since the last pass, including replies made during BeginFrame, go out here.
    TransmissionPass();
}

void CNetServer::Update()
{
    // For callers with no work of their own between the two halves of the frame.
    BeginFrame();
    EndFrame();
}

bool CNetServer::HandleReceived(const uint8_t* pMessage, size_t nSize)
{
    // The size is checked against the type first, because the cases below read at fixed offsets
    // without checking again.
    if (pMessage == nullptr || nSize < NET_MESSAGE_HEADER_SIZE || !IsNetMessageSizeValid(pMessage[1], nSize))
        return false;
    const int nSlot = pMessage[2];
    const int32_t nType = pMessage[1];
    if (nSlot < 1 || nSlot >= NET_SLOTS || pMessage[3] != 0 ||
        FindNetMessageSpec(nType)->m_eDirection != ndCLIENT_TO_HOST)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_csPlayers);
        // Messages that were still queued when a player left a started game are thrown away. In
        // the lobby they still pass.
        if (m_bGameStarted && m_ServerInfo.m_aSlots[nSlot].m_bGone)
            return false;
    }
    switch (nType)
    {
    case MSG_CONFIRMATION:
        // Ends here: a Confirmation only takes a message off the repeat list and is not passed to
        // HandleMessage.
        HandleConfirmation(nSlot, GetWireU32(pMessage + 8));
        return true;
    case MSG_PLAYER_INFO:
        return HandlePlayerInfo(nSlot, pMessage);
    case MSG_PLAYER_STATE:
    {
        std::lock_guard<std::mutex> lock(m_csPlayers);
        SPlayerInfo& slot = m_ServerInfo.m_aSlots[nSlot];
        slot.m_vCameraPosition =
            CVector3(GetWireFloat(pMessage + 8), GetWireFloat(pMessage + 12), GetWireFloat(pMessage + 16));
        // Each row is three floats, twelve bytes apart: row 1 is read at offsets 32, 36 and 40.
        for (int nRow = 0; nRow < 3; ++nRow)
            slot.m_mCameraOrientation.SetRow(nRow, CVector3(GetWireFloat(pMessage + 20 + 12 * nRow),
                                                            GetWireFloat(pMessage + 24 + 12 * nRow),
                                                            GetWireFloat(pMessage + 28 + 12 * nRow)));
        return true;
    }
    case MSG_CLIENT_CHAT:
        RelayChat(nSlot, ReadChatText(pMessage));
        return true;
    case MSG_CHANGE_ALLIANCE:
        return ChangeAlliance(nSlot, GetWireI32(pMessage + 8), false);
    case MSG_CHANGE_CHAT:
        return ToggleChat(nSlot, GetWireI32(pMessage + 8));
    case MSG_CREATE_ENTITY_ON_GROUND:
        // Creating any entity anywhere is for the console of a single game, never a client's.
        return false;
    case 203:
    case 204:
    case 206:
    {
        // The order's number, echoed in the state batches so the client can measure its ping.
        std::lock_guard<std::mutex> lock(m_csPlayers);
        m_ServerInfo.m_aSlots[nSlot].m_dwOrderEcho = GetWireU32(pMessage + 8);
        // Leaves the switch rather than returning, so that HandleMessage still carries out the
        // order itself.
        break;
    }
    default:
        break;
    }
    return HandleMessage(nSlot, pMessage, nSize);
}

bool CNetServer::HandlePlayerInfo(int nSlot, const uint8_t* pMessage)
{
    // The message is read into a separate record, and just the fields a client may choose are
    // copied over. The player number, the connection state and the computer flag stay as the host
    // set them.
    SPlayerInfo received;
    ReadPlayerInfo(pMessage + NET_MESSAGE_HEADER_SIZE, received);
    {
        std::lock_guard<std::mutex> lock(m_csPlayers);
        SPlayerInfo& slot = m_ServerInfo.m_aSlots[nSlot];
        m_abIntroduced[nSlot] = true;
        // The client chooses its name, nation and colour within their ranges, readiness only in
        // the lobby, and can only say that it has started once the game has.
        std::memcpy(slot.m_szName, received.m_szName, PLAYER_NAME_SIZE);
        // A value out of range is not an error: the slot keeps what it had.
        if (received.m_nNation == 1 || received.m_nNation == 2)
            slot.m_nNation = received.m_nNation;
        if (received.m_nColor >= 0 && received.m_nColor <= 7)
            slot.m_nColor = received.m_nColor;
        // Starting works one way: a later message without the flag does not take it back.
        if (!m_bGameStarted)
            slot.m_bReady = received.m_bReady != 0 ? 1 : 0;
        else if (received.m_bStarted != 0)
            slot.m_bStarted = 1;
    }
    // Sent after the lock is released, since SendServerInfo takes it itself. Everyone gets the
    // whole table, so the sender also sees which of its choices were accepted.
    SendServerInfo();
    NotifyServerInfoListeners();
    return true;
}

void CNetServer::SendServerInfo()
{
    std::vector<uint8_t> aMessage(SERVER_INFO_MESSAGE_SIZE, 0);
    {
        std::lock_guard<std::mutex> lock(m_csPlayers);
        // The message is written in one go under the lock, so it cannot mix the slots from before
        // and after a change.
        WriteServerInfo(m_ServerInfo, aMessage.data() + NET_MESSAGE_HEADER_SIZE);
    }
    SendToAll(MSG_SERVER_INFO, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

void CNetServer::StartGame()
{
    std::vector<uint32_t> aSilent;
    {
        std::lock_guard<std::mutex> lock(m_csPlayers);
        // A peer that never said who it is would get a player whose start the game waits for in
        // vain (the mission begins once every player has started).
        FreeSilentSlotsLocked(true, aSilent);
        // Set under the same lock that freed the silent slots, so no new peer can take a slot in
        // between; from here OnPeerConnecting refuses.
        m_bGameStarted = true;
        m_LocalPlayer.m_nPlayerId = 0;
        m_ServerInfo.m_aSlots[0].m_nPlayerId = 0;
        int nNext = 1;
        // The numbers have no gaps: if slot 1 is gone, slots 2 and 3 become players 1 and 2. A
        // slot number must therefore not be used as a player number.
        for (int nSlot = 1; nSlot < static_cast<int>(m_ServerInfo.m_dwPlayers); ++nSlot)
            if (!m_ServerInfo.m_aSlots[nSlot].m_bGone)
                m_ServerInfo.m_aSlots[nSlot].m_nPlayerId = nNext++;
        // All start flags are cleared, so AreAllSlotsStarted stays false until each person still
        // present reports in for this game.
        for (SPlayerInfo& slot : m_ServerInfo.m_aSlots)
            slot.m_bStarted = 0;
        m_LocalPlayer.m_bStarted = 0;
    }
    DropPeers(aSilent);
    std::fill(std::begin(m_abCameraPlaced), std::end(m_abCameraPlaced), false);
    // Goes before the start messages, so that the table with the new player numbers is on its way
    // first.
    SendServerInfo();
    // The lock is taken again here, after SendServerInfo has released it, and held for the loop;
    // that is why the Locked form of the send is used.
    std::lock_guard<std::mutex> lock(m_csPlayers);
    for (int nSlot = 1; nSlot < static_cast<int>(m_ServerInfo.m_dwPlayers); ++nSlot)
    {
        if (!m_ServerInfo.m_aSlots[nSlot].m_bConnected)
            continue;
        std::array<uint8_t, PLAYER_INFO_MESSAGE_SIZE> aMessage{};
        // Each client gets the record of its own slot, not a common message.
        WritePlayerInfo(m_ServerInfo.m_aSlots[nSlot], aMessage.data() + NET_MESSAGE_HEADER_SIZE);
        SendToSlotLocked(nSlot, MSG_START_GAME, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
    }
}

bool CNetServer::AreAllSlotsStarted() const
{
    std::lock_guard<std::mutex> lock(m_csPlayers);
    for (int nSlot = 0; nSlot < static_cast<int>(m_ServerInfo.m_dwPlayers); ++nSlot)
    {
        const SPlayerInfo& slot = m_ServerInfo.m_aSlots[nSlot];
        // Gone players and computers never report a start, so they must not hold the game up. The
        // host's own slot 0 counts like the others.
        if (!slot.m_bGone && !slot.m_bComputer && !slot.m_bStarted)
            return false;
    }
    return true;
}

int CNetServer::GetNumberOfTeams() const
{
    std::lock_guard<std::mutex> lock(m_csPlayers);
    int nTeams = 0;
    // Goes by player number alone, and a disconnection does not clear that number, so a player who
    // left a started game is still counted.
    for (const SPlayerInfo& slot : m_ServerInfo.m_aSlots)
        nTeams += slot.m_nPlayerId != -1 ? 1 : 0;
    return nTeams;
}

SPlayerInfo CNetServer::GetSlot(int nSlot) const
{
    // A slot out of range gives a default record. The result is a copy, so the caller can use it
    // without the lock, but it does not follow later changes.
    if (nSlot < 0 || nSlot >= NET_SLOTS)
        return SPlayerInfo{};
    std::lock_guard<std::mutex> lock(m_csPlayers);
    return m_ServerInfo.m_aSlots[nSlot];
}

bool CNetServer::AddPlayer(const std::string& strName, int nColor)
{
    {
        std::lock_guard<std::mutex> lock(m_csPlayers);
        // Computers take slots by the same rule as people: first one that was left, then a new one
        // at the end.
        const int nSlot = FindFreeSlotLocked();
        if (nSlot < 0 || m_bGameStarted)
            return false;
        if (nSlot == static_cast<int>(m_ServerInfo.m_dwPlayers))
            ++m_ServerInfo.m_dwPlayers;
        SPlayerInfo computer;
        computer.SetName(strName.c_str());
        computer.m_bReady = 1;
        computer.m_bComputer = 1;
        computer.m_nColor = nColor;
        m_ServerInfo.m_aSlots[nSlot] = computer;
    }
    // The listeners are not called from here; the next HandleSlotChanges does it.
    m_bPlayersChanged.store(true);
    return true;
}
