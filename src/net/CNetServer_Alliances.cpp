/*
 * Keeps the alliance lists and chat switches of the slot table and carries chat between the host,
 * slot 0, and its clients. An alliance is recorded one-sidedly: each slot lists those it has asked
 * for, and ChangeAlliance tells the rival manager through SetSlotsAllied only when a mutual pair
 * appears or breaks. Table changes are made under m_csPlayers; the lock is released before the
 * server info goes out, the listeners are notified and the ticker panel is rebuilt. Chat lines are
 * built once into a message and then handed to one slot, several or all.
 */
#include "net/CNetServer.h"

#include "core/LocalizedText.h"
#include "net/ChatMessages.h"
#include "net/TickerLines.h"
#include "platform/TextCodePage.h"
#include "players/CAIRivalManager.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>

// GetSlotPlayer takes m_csPlayers itself, so the caller must not hold that lock here. False means
// nothing was changed: a slot without a player, the same player twice, or no world to hold the
// alliance.
bool CNetServer::SetSlotsAllied(int nSenderSlot, int nOtherSlot, bool bAllied)
{
    // Both players come from the session's own slot table: a client names slots, never player ids,
    // so it cannot ally (or part) two players of which neither is its own.
    const int nSender = GetSlotPlayer(nSenderSlot);
    const int nOther = GetSlotPlayer(nOtherSlot);
    CWorld* pWorld = g_pWorld;
    CAIRivalManager* pRivals = pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
    if (nSender < 0 || nOther < 0 || nSender == nOther || pRivals == nullptr)
        return false;
    if (bAllied)
        pRivals->AddAlliance(nSender, nOther);
    else
        pRivals->RemoveAlliance(nSender, nOther);
    return true;
}

namespace
{
// Removes the slot from the list, the later entries moving up; false when it is not there.
bool RemoveFromList(SPlayerInfo& info, int nSlot)
{
    // The stored count is held within 0..NET_SLOTS before it bounds the loops, so a bad count
    // cannot lead them out of the list.
    const int nCount = std::clamp(info.m_nAllianceCount, 0, NET_SLOTS);
    for (int i = 0; i < nCount; ++i)
    {
        if (info.m_anAlliances[i] != nSlot)
            continue;
        // With slots 2, 5, 7 listed, removing 5 moves 7 to index 1, clears index 2 and leaves a
        // count of 2; the order of asking is kept.
        for (int j = i; j + 1 < nCount; ++j)
            info.m_anAlliances[j] = info.m_anAlliances[j + 1];
        // Zero is also a valid slot number, so it is the count, not the cleared value, that marks
        // the end of the list.
        info.m_anAlliances[nCount - 1] = 0;
        info.m_nAllianceCount = nCount - 1;
        return true;
    }
    return false;
}

bool IsInList(const SPlayerInfo& info, int nSlot)
{
    const int nCount = std::clamp(info.m_nAllianceCount, 0, NET_SLOTS);
    for (int i = 0; i < nCount; ++i)
        if (info.m_anAlliances[i] == nSlot)
            return true;
    return false;
}
} // namespace

// Works as a toggle on nSlotA's own list; nSlotB's is only read. If 1 asks 3, that is a proposal;
// 3 asking 1 forms the alliance; 1 asking again dissolves it. Slot 3 still lists 1 then, so a
// further request by 1 forms it anew at once.
bool CNetServer::ChangeAlliance(int nSlotA, int nSlotB, bool bQuiet)
{
    const char* pszKey = nullptr;
    std::string strOtherName;
    bool bFormed = false;
    bool bDissolved = false;
    {
        std::lock_guard<std::mutex> lock(m_csPlayers);
        const int nPlayers = static_cast<int>(m_ServerInfo.m_dwPlayers);
        // A target is a slot in use other than the asker's own: a negative or too large number
        // would index outside the table, and an alliance with oneself means nothing.
        if (nSlotA < 0 || nSlotA >= nPlayers || nSlotB < 0 || nSlotB >= nPlayers || nSlotA == nSlotB)
            return false;
        SPlayerInfo& a = m_ServerInfo.m_aSlots[nSlotA];
        const SPlayerInfo& b = m_ServerInfo.m_aSlots[nSlotB];
        // Copied while the lock is held, since the chat text is put together after its release.
        strOtherName = b.m_szName;
        // The removal is also the test: success means nSlotB was listed and this request withdraws
        // it. A proposal never answered is withdrawn with the same text, but bDissolved stays
        // false and the rival manager is not called.
        if (RemoveFromList(a, nSlotB))
        {
            pszKey = "AllianceDissolved";
            bDissolved = IsInList(b, nSlotA);
        }
        else
        {
            // The raw count is the index written next, so a negative or full one is refused before
            // anything changes.
            if (a.m_nAllianceCount < 0 || a.m_nAllianceCount >= NET_SLOTS)
                return false;
            a.m_anAlliances[a.m_nAllianceCount++] = nSlotB;
            bFormed = IsInList(b, nSlotA);
            pszKey = bFormed ? "AllianceFormed" : "AllianceProposed";
        }
    }
    // Must stay outside the block above: SetSlotsAllied locks m_csPlayers again through
    // GetSlotPlayer, and a std::mutex locked twice by one thread can deadlock. At most one of the
    // two flags is set, so bFormed alone gives the direction.
    if (bFormed || bDissolved)
        SetSlotsAllied(nSlotA, nSlotB, bFormed);
    SendServerInfo();
    NotifyServerInfoListeners();
    RebuildTickerAlliancePanel();
    if (!bQuiet)
    {
        const std::u16string strText = TextFormatString(pszKey, "%s", Platform::NarrowToWide(strOtherName));
        AddTickerChatLine(nSlotA, strText);
        SendChatToAll(nSlotA, strText);
    }
    return true;
}

bool CNetServer::ToggleChat(int nSlotA, int nSlotB)
{
    {
        std::lock_guard<std::mutex> lock(m_csPlayers);
        const int nPlayers = static_cast<int>(m_ServerInfo.m_dwPlayers);
        if (nSlotA < 0 || nSlotA >= nPlayers || nSlotB < 0 || nSlotB >= nPlayers)
            return false;
        // The switch works one way: it governs what nSlotA sends to nSlotB, and the reverse has
        // its own entry. Zero lets chat through; any other value counts as off and flips back to
        // 0.
        uint8_t& byOff = m_ServerInfo.m_aSlots[nSlotA].m_abChatOff[nSlotB];
        byOff = byOff != 0 ? 0 : 1;
    }
    SendServerInfo();
    NotifyServerInfoListeners();
    RebuildTickerAlliancePanel();
    return true;
}

void CNetServer::RelayChat(int nSenderSlot, const std::u16string& strText)
{
    if (nSenderSlot < 0 || nSenderSlot >= NET_SLOTS)
        return;
    bool bToHost = false;
    {
        std::lock_guard<std::mutex> lock(m_csPlayers);
        // Read under a short lock of its own, so that the ticker and the listeners are called
        // without it.
        bToHost = m_ServerInfo.m_aSlots[nSenderSlot].m_abChatOff[0] == 0;
    }
    if (bToHost && m_bGameStarted)
        AddTickerChatLine(nSenderSlot, strText);
    // The listeners get the line even when the sender has switched the host off or the game has
    // not started; only the ticker line depends on those.
    NotifyChatListeners(nSenderSlot, strText);
    const auto aMessage = BuildChatMessage(nSenderSlot, strText);
    // Held over the whole loop, so a slot cannot change between the test of its flags and the
    // send.
    std::lock_guard<std::mutex> lock(m_csPlayers);
    const SPlayerInfo& sender = m_ServerInfo.m_aSlots[nSenderSlot];
    for (int nSlot = 1; nSlot < static_cast<int>(m_ServerInfo.m_dwPlayers); ++nSlot)
        if (m_ServerInfo.m_aSlots[nSlot].m_bConnected && sender.m_abChatOff[nSlot] == 0)
            SendToSlotLocked(nSlot, MSG_CHAT, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

void CNetServer::SendConsoleChat(std::u16string_view strText)
{
    // Cut to 127 UTF-16 units before use, so the host's ticker and the clients show the same line.
    const std::u16string strLine(strText.substr(0, std::min<size_t>(strText.size(), 127)));
    AddTickerChatLine(0, strLine);
    const auto aMessage = BuildChatMessage(0, strLine);
    std::lock_guard<std::mutex> lock(m_csPlayers);
    const SPlayerInfo& host = m_ServerInfo.m_aSlots[0];
    for (int nSlot = 1; nSlot < static_cast<int>(m_ServerInfo.m_dwPlayers) && nSlot < NET_SLOTS; ++nSlot)
        if (m_ServerInfo.m_aSlots[nSlot].m_bConnected && host.m_abChatOff[nSlot] == 0)
            SendToSlotLocked(nSlot, MSG_CHAT, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

// Unlike RelayChat, reads no chat switches; ChangeAlliance uses it to announce alliances.
void CNetServer::SendChatToAll(int nSenderSlot, std::u16string_view strText)
{
    const auto aMessage = BuildChatMessage(nSenderSlot, strText);
    SendToAll(MSG_CHAT, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

void CNetServer::SendChatTo(int nSlot, int nSenderSlot, std::u16string_view strText)
{
    const auto aMessage = BuildChatMessage(nSenderSlot, strText);
    SendToSlot(nSlot, MSG_CHAT, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}
