/*
 * Runs a client's connection from connecting to closing. The transport's callbacks queue bytes,
 * set atomic flags or edit the host list under its lock; Update, called once a frame on the main
 * thread, turns these into session changes. HandleReceived puts the host's guaranteed messages
 * back into their numbered order and confirms them before DispatchMessage applies them, and types
 * that are neither events nor the general's state end in DispatchSessionMessage. Close and
 * ResetOrdering bring the connection's state back to its start, so that one client object can
 * connect again.
 */
#include "net/CNetClient.h"

#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "core/CoreServices.h"
#include "core/Math.h"
#include "net/ChatMessages.h"
#include "net/GameOverMessages.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/Session.h"
#include "net/SessionNotices.h"
#include "net/TickerLines.h"
#include "net/WireBytes.h"

#include <array>

namespace
{
// Early messages wait for their turn; a host that ran this far ahead is not listened to further
// (what is not kept is not confirmed, so the host sends it again later).
constexpr size_t MAX_EARLY_MESSAGES = Platform::NET_MAX_QUEUED_MESSAGES;
} // namespace

// True means that connecting has begun, not that it succeeded: m_bConnected turns true in a later
// Update, after OnPeerConnected. The earlier connection is closed even when the new transport is
// null, so a failed call leaves the client unconnected.
bool CNetClient::Connect(std::unique_ptr<Platform::INetTransport> pTransport, const std::string& strHost,
                         uint16_t wPort, const std::string& strName)
{
    Close();
    if (pTransport == nullptr)
        return false;
    PrepareLocalPlayer(strName, 1);
    m_pTransport = std::move(pTransport);
    if (!m_pTransport->Connect(strHost, wPort, this))
    {
        m_pTransport.reset();
        return false;
    }
    return true;
}

void CNetClient::ResetOrdering()
{
    // One connection's numbers mean nothing in the next: all of them go together.
    m_dwExpected = 0;
    m_Early.clear();
    m_OrderTimes.clear();
    // Both counters must start equal: the front of m_OrderTimes is the send time of the order
    // numbered m_dwOrderTimesFront, and Send numbers an order each time it appends a time.
    // Resetting one alone would pair echoes with the wrong times.
    m_dwOrderSequence = 1;
    m_dwOrderTimesFront = 1;
}

// The transport goes first. Were the queue and the flags cleared before it, its thread could still
// add a message or a flag of the old connection, and the next one would take it for its own. With
// no transport the rest still runs, so repeated calls do no harm.
void CNetClient::Close()
{
    if (m_pTransport != nullptr)
    {
        m_pTransport->Close();
        m_pTransport.reset();
    }
    ClearReceiveQueue();
    ResetOrdering();
    m_bConnected = false;
    m_bHostWaitShown = false;
    m_bJustConnected.store(false);
    m_bTerminated.store(false);
}

// The running query and its host list are dropped before the new transport is tried, so a failure
// leaves no query at all. The transport becomes m_pEnumerator once its query has started; one that
// fails is destroyed with the parameter.
bool CNetClient::EnumHosts(std::unique_ptr<Platform::INetTransport> pTransport, const std::string& strAddress,
                           const std::string& strBroadcast, uint16_t wPort)
{
    StopEnumHosts();
    if (pTransport == nullptr || !pTransport->StartHostQuery(strAddress, strBroadcast, wPort, this))
        return false;
    m_pEnumerator = std::move(pTransport);
    return true;
}

void CNetClient::StopEnumHosts()
{
    // Closed before the list is cleared, since an answer arriving in between would put a host back
    // into the emptied list.
    if (m_pEnumerator != nullptr)
    {
        m_pEnumerator->Close();
        m_pEnumerator.reset();
    }
    std::lock_guard<std::mutex> lock(m_csHosts);
    m_Hosts.clear();
}

// Returns a copy made under the lock, so the caller can walk it while the transport's thread adds
// hosts.
std::vector<CNetClient::SHost> CNetClient::GetHosts() const
{
    std::lock_guard<std::mutex> lock(m_csHosts);
    return m_Hosts;
}

void CNetClient::OnPeerConnected(uint32_t)
{
    // Just a flag, because this is the transport's thread: m_bConnected is a plain bool that
    // belongs to the main thread, and Update sets it there.
    m_bJustConnected.store(true);
}

void CNetClient::OnPeerDisconnected(uint32_t)
{
    m_bTerminated.store(true);
}

void CNetClient::OnReceive(uint32_t, const uint8_t* pData, size_t nSize)
{
    QueueReceived(pData, nSize, 255);
}

void CNetClient::OnHostAnswer(const Platform::SNetHostAnswer& answer)
{
    std::lock_guard<std::mutex> lock(m_csHosts);
    // A known address and port has its time refreshed and nothing else: the answer stored first
    // stays, and the listeners are not woken.
    for (SHost& host : m_Hosts)
    {
        if (host.m_Answer.m_strAddress == answer.m_strAddress && host.m_Answer.m_wPort == answer.m_wPort)
        {
            host.m_dLastAnswer = g_AppClock.dTime;
            return;
        }
    }
    // Anyone on the network may answer, under any address and port: the list stays bounded, and
    // room comes back as the silent ones age out.
    if (m_Hosts.size() >= MAX_HOSTS)
        return;
    m_Hosts.push_back(SHost{answer, g_AppClock.dTime});
    m_bHostsChanged.store(true);
}

void CNetClient::AgeHosts()
{
    const double dNow = g_AppClock.dTime;
    std::lock_guard<std::mutex> lock(m_csHosts);
    const size_t nBefore = m_Hosts.size();
    // The comparison is strict: a host last heard at 10.0 is still listed at 15.0 and leaves after
    // that. The size before and after tells whether the listeners have anything new to hear.
    std::erase_if(m_Hosts, [dNow](const SHost& host) { return dNow - host.m_dLastAnswer > HOST_ANSWER_AGE; });
    if (m_Hosts.size() != nBefore)
        m_bHostsChanged.store(true);
}

// A session that ends in the lobby, or after the game-over statistics were shown, closes without a
// word. The notice comes after Close, so it already finds the client disconnected.
void CNetClient::EndSession()
{
    const bool bWasPlaying = m_bGameStarted && !m_bGameOverShown;
    Close();
    if (bWasPlaying)
        ShowSessionEnded(*this);
}

// m_bHostWaitShown makes each notice appear once per silence. At 3000 ms the waiting notice shows,
// at 9999 ms nothing more happens, at 10000 ms the session ends; had the silence fallen back to
// 200 ms instead, the second notice would show and the flag clear for the next silence.
bool CNetClient::CheckHostSilence()
{
    if (m_pTransport == nullptr || !m_bConnected)
        return false;
    const uint32_t dwSilentMs = m_pTransport->GetPeerSilenceMs(0);
    if (dwSilentMs >= HOST_LOST_MS)
    {
        DebugTrace("Network: the host has been silent for %u ms; the session ends\n", dwSilentMs);
        // This destroys the transport, so nothing after it here may use m_pTransport.
        EndSession();
        return true;
    }
    const bool bPlaying = m_bGameStarted && !m_bGameOverShown;
    if (dwSilentMs >= HOST_WAIT_NOTICE_MS && !m_bHostWaitShown && bPlaying)
    {
        m_bHostWaitShown = true;
        ShowNotice("Waiting for the host...");
    }
    else if (dwSilentMs < HOST_WAIT_NOTICE_MS && m_bHostWaitShown)
    {
        // Cleared even when the game is over by now, when the notice itself is left out.
        m_bHostWaitShown = false;
        if (bPlaying)
            ShowNotice("The host answers again.");
    }
    return false;
}

void CNetClient::Update()
{
    // Looked at before m_bJustConnected: EndSession clears that flag through Close, so a
    // connection that came and went between two frames is not taken for a live one below. Messages
    // still queued at that moment are dropped with it.
    if (m_bTerminated.exchange(false) && m_pTransport != nullptr)
        EndSession();
    if (m_bJustConnected.exchange(false))
    {
        // Must be set before SendPlayerInfo, because Send refuses messages while a transport is
        // there but not connected.
        m_bConnected = true;
        SendPlayerInfo();
    }
    CheckHostSilence();
    AgeHosts();
    // The flag is cleared before the list is copied, so a host added during the copy sets it again
    // for the next frame. The listeners get the copy with the lock released, so they may call
    // GetHosts or StopEnumHosts themselves.
    if (m_bHostsChanged.exchange(false))
    {
        const std::vector<SHost> aHosts = GetHosts();
        for (const auto& pfnListener : m_aHostListListeners)
            pfnListener(aHosts);
    }
    ProcessReceived();
}

void CNetClient::SendPlayerInfo()
{
    std::array<uint8_t, PLAYER_INFO_MESSAGE_SIZE> aMessage{};
    WritePlayerInfo(m_LocalPlayer, aMessage.data() + NET_MESSAGE_HEADER_SIZE);
    Send(MSG_PLAYER_INFO, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

void CNetClient::SendPlayerState(const CVector3& vPosition, const CMatrix3& mOrientation)
{
    std::array<uint8_t, PLAYER_STATE_SIZE> aMessage{};
    uint8_t* p = aMessage.data();
    PutWireFloat(p + 8, vPosition.x);
    PutWireFloat(p + 12, vPosition.y);
    PutWireFloat(p + 16, vPosition.z);
    // Each row takes 12 bytes after the position: row 0 starts at byte 20, row 1 at 32 and row 2
    // at 44, whose last float is at 52.
    for (int nRow = 0; nRow < 3; ++nRow)
    {
        const CVector3 vRow = mOrientation.GetRow(nRow);
        PutWireFloat(p + 20 + 12 * nRow, vRow.x);
        PutWireFloat(p + 24 + 12 * nRow, vRow.y);
        PutWireFloat(p + 28 + 12 * nRow, vRow.z);
    }
    Send(MSG_PLAYER_STATE, aMessage.data(), static_cast<int32_t>(aMessage.size()), false);
}

bool CNetClient::HandleReceived(const uint8_t* pMessage, size_t nSize)
{
    if (pMessage == nullptr || nSize < NET_MESSAGE_HEADER_SIZE ||
        !IsNetMessageSizeValid(pMessage[1], nSize) ||
        FindNetMessageSpec(pMessage[1])->m_eDirection != ndHOST_TO_CLIENT)
        return false;
    const uint32_t dwSequence = GetWireU32(pMessage + 4);
    // With m_dwExpected at 5, a non-guaranteed message numbered 5 or less is applied at once and
    // one numbered 6 is dropped, neither kept nor confirmed.
    if ((pMessage[0] & NET_HEADER_GUARANTEED) == 0)
    {
        // It was sent after the guaranteed messages numbered below dwSequence: applied before one
        // of them, it would act on a world that is not yet the host's.
        if (dwSequence > m_dwExpected)
            return false;
        return DispatchMessage(pMessage, nSize);
    }
    // Must stay ahead of the confirmation. The expected number itself passes even when the list is
    // full; refused too, it could not release the waiting ones and the list would stay full.
    if (dwSequence > m_dwExpected && m_Early.size() >= MAX_EARLY_MESSAGES)
        return false;
    // A repeat is confirmed again before it is dropped below, since the host may have sent it
    // because the first confirmation had not reached it.
    std::array<uint8_t, CONFIRMATION_SIZE> aConfirmation{};
    PutWireU32(aConfirmation.data() + 8, dwSequence);
    Send(MSG_CONFIRMATION, aConfirmation.data(), static_cast<int32_t>(aConfirmation.size()), true);
    if (dwSequence < m_dwExpected)
        return false;
    // If 5 is expected and 7 and then 6 arrive, both wait here; when 5 comes it is applied, and
    // the loop below applies 6 and 7 right after it.
    if (dwSequence > m_dwExpected)
    {
        for (const std::vector<uint8_t>& aEarly : m_Early)
            if (GetWireU32(aEarly.data() + 4) == dwSequence)
                return false; // a repeat of one already waiting
        m_Early.emplace_back(pMessage, pMessage + nSize);
        return true;
    }
    // Counted before it is dispatched and whatever the result: a message that DispatchMessage
    // refuses still uses up its number, or those after it would wait without end.
    ++m_dwExpected;
    const bool bApplied = DispatchMessage(pMessage, nSize);
    for (bool bFound = true; bFound;)
    {
        bFound = false;
        // The waiting messages lie in order of arrival, not of number, so the search starts over
        // after each one applied.
        for (size_t i = 0; i < m_Early.size(); ++i)
        {
            if (GetWireU32(m_Early[i].data() + 4) != m_dwExpected)
                continue;
            // Taken out of the list before it is dispatched, so the bytes being read stay valid
            // even if handling the message changes or clears m_Early.
            const std::vector<uint8_t> aNext = std::move(m_Early[i]);
            m_Early.erase(m_Early.begin() + static_cast<std::ptrdiff_t>(i));
            ++m_dwExpected;
            DispatchMessage(aNext.data(), aNext.size());
            bFound = true;
            break;
        }
    }
    // The result is that of the message that came in; refusals among the waiting ones are not
    // reported.
    return bApplied;
}

// Example: orders 1, 2 and 3 went out at 10.0, 10.1 and 10.2, and echo 2 arrives at 10.3. The loop
// discards order 1, the front is then 2, and the ping becomes about 0.2 s. The same echo in the
// next batch finds 3 in front and changes nothing.
void CNetClient::ApplyOrderEcho(uint32_t dwEcho)
{
    // An echo beyond the last order sent must not empty more than the queue holds.
    while (m_dwOrderTimesFront < dwEcho && !m_OrderTimes.empty())
    {
        m_OrderTimes.pop_front();
        ++m_dwOrderTimesFront;
    }
    if (m_dwOrderTimesFront == dwEcho && !m_OrderTimes.empty())
    {
        m_fPing = static_cast<float>(g_AppClock.dTime - m_OrderTimes.front());
        m_OrderTimes.pop_front();
        ++m_dwOrderTimesFront;
    }
}

bool CNetClient::DispatchSessionMessage(const uint8_t* pMessage, size_t nSize)
{
    // DispatchMessage is public and can be called without HandleReceived, so the size is checked
    // here too: the fixed offsets read below depend on it.
    if (!IsNetMessageSizeValid(pMessage[1], nSize))
        return false;
    const int32_t nType = pMessage[1];
    switch (nType)
    {
    case MSG_STATE_UPDATE:
        return ApplyStateBatch(pMessage, nSize);
    case MSG_SERVER_INFO:
    {
        // Read into a local first, so a refused record leaves m_ServerInfo as it was.
        SServerInfo info;
        if (!ReadServerInfo(pMessage + NET_MESSAGE_HEADER_SIZE, info))
            return false;
        m_ServerInfo = info;
        // The units made at the start take their client-side AI by the speed the game started
        // with: the host leaves walking units out of the state batches at speed 1 and expects
        // this client to walk them itself.
        if (!m_bGameStarted)
            m_nLanSpeed = info.m_nNetworkSpeed == 1 ? 1 : 0;
        NotifyServerInfoListeners();
        RebuildTickerAlliancePanel();
        return true;
    }
    case MSG_START_GAME:
    {
        SPlayerInfo received;
        ReadPlayerInfo(pMessage + NET_MESSAGE_HEADER_SIZE, received);
        m_LocalPlayer.CopySettings(received);
        m_LocalPlayer.m_nPlayerId = received.m_nPlayerId;
        // Stays 0 until the host's camera position arrives, which sets it to 1 and sends the
        // record back.
        m_LocalPlayer.m_bStarted = 0;
        // Set before the listeners run, so they already see a started game.
        m_bGameStarted = true;
        m_bHoldAfterStart = true;
        for (const auto& pfnListener : m_aStartGameListeners)
            pfnListener();
        return true;
    }
    case MSG_SET_CAMERA_POSITION:
    {
        const CVector3 vEye(GetWireFloat(pMessage + 8), GetWireFloat(pMessage + 12),
                            GetWireFloat(pMessage + 16));
        const CVector3 vTarget(GetWireFloat(pMessage + 20), GetWireFloat(pMessage + 24),
                               GetWireFloat(pMessage + 28));
        if (m_pfnPointCamera)
            m_pfnPointCamera(vEye, vTarget);
        m_LocalPlayer.m_bStarted = 1;
        SendPlayerInfo();
        return true;
    }
    case MSG_PLAYER_LOST:
    case MSG_PLAYER_DISCONNECTED:
    {
        // The slot comes off the wire and indexes m_aSlots, so its range is checked before use.
        const int32_t nSlot = GetWireI32(pMessage + 8);
        if (!m_bGameStarted || m_bGameOverShown || nSlot < 0 || nSlot >= NET_SLOTS)
            return false;
        ShowPlayerNotice(
            *this, nType == MSG_PLAYER_LOST ? "Multiplayer_PlayerLost" : "Multiplayer_PlayerDisconnected",
            SlotName(m_ServerInfo.m_aSlots[nSlot]));
        return true;
    }
    case MSG_CHAT:
        if (m_bGameStarted)
            AddTickerChatLine(GetWireI32(pMessage + 8), ReadChatText(pMessage));
        NotifyChatListeners(GetWireI32(pMessage + 8), ReadChatText(pMessage));
        return true;
    case MSG_GAME_OVER:
        if (!m_bGameStarted || m_bGameOverShown)
            return false;
        ShowGameOverStatistics(*this, ReadGameOverStats(pMessage + NET_MESSAGE_HEADER_SIZE));
        return true;
    default:
        return false;
    }
}

void CNetClient::SendChat(std::u16string_view strText)
{
    const auto aMessage = BuildChatMessage(-1, strText);
    Send(MSG_CLIENT_CHAT, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

void CNetClient::SendChangeAlliance(int32_t nTargetSlot)
{
    std::array<uint8_t, SLOT_MESSAGE_SIZE> aMessage{};
    // The single field follows the 8 header bytes, which Send fills in.
    PutWireI32(aMessage.data() + 8, nTargetSlot);
    Send(MSG_CHANGE_ALLIANCE, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

void CNetClient::SendChangeChat(int32_t nTargetSlot)
{
    std::array<uint8_t, SLOT_MESSAGE_SIZE> aMessage{};
    PutWireI32(aMessage.data() + 8, nTargetSlot);
    Send(MSG_CHANGE_CHAT, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}
