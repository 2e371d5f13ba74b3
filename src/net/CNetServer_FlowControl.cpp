/*
 * Holds the game while a client lags behind in taking messages, and gathers and compares the
 * values by which host and client can tell whether their games match. FlowControl samples each
 * client's transport queue and unconfirmed messages, keeps an overload time and a waiting flag per
 * slot from call to call, and returns true while a slot is waited for. SendNotice tells the host
 * and the clients not being waited for about it. Slot 0 is the host and is never measured.
 */
#include "net/CNetServer.h"

#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "net/ChatMessages.h"
#include "net/NetCatalogue.h"
#include "net/TickerLines.h"
#include "platform/FileSystem.h"
#include "platform/TextCodePage.h"

#include <cstdint>
#include <cstdio>

namespace
{
// A client is held for once its transport queue or its unconfirmed messages pass OVERLOAD_LIMIT
// for OVERLOAD_SECONDS on end, and let go once both are down to RELEASE_LIMIT.
constexpr uint32_t OVERLOAD_LIMIT = 300;
// Compared with the summed dFrameTime, so both must be in the same unit.
constexpr double OVERLOAD_SECONDS = 5.0;
// Kept far below OVERLOAD_LIMIT so that a client hovering near the upper limit does not stop and
// resume the game over and over.
constexpr uint32_t RELEASE_LIMIT = 10;
constexpr double WAIT_NOTICE_INTERVAL = 3.0;
} // namespace

SConnectionCheck GetLocalConnectionCheck()
{
    SConnectionCheck check;
    check.m_dwVersion = NET_GAME_VERSION;
    const int64_t nUnits = Platform::GetFileSize("Data\\Misc\\UnitDescription.dat");
    const int64_t nEffects = Platform::GetFileSize("Data\\Misc\\Fires.dat");
    // A negative size, or one beyond INT32_MAX, becomes -1 rather than a wrapped length.
    check.m_nUnitTableLength = nUnits < 0 || nUnits > INT32_MAX ? -1 : static_cast<int32_t>(nUnits);
    check.m_nEffectTableLength = nEffects < 0 || nEffects > INT32_MAX ? -1 : static_cast<int32_t>(nEffects);
    check.m_bFreeBuild = g_pSettings != nullptr && g_pSettings->GetBool("Debug/FreeBuild", false) ? 1 : 0;
    return check;
}

// An empty list means the two sides match. The checks do not stop at the first difference, so all
// that apply are reported together.
std::vector<std::string> CompareConnectionCheck(const SServerInfo& received, const SConnectionCheck& local)
{
    std::vector<std::string> aDifferences;
    if (received.m_dwVersion != local.m_dwVersion)
        aDifferences.push_back("Incompatible version!");
    if (received.m_nUnitTableLength != local.m_nUnitTableLength)
        aDifferences.push_back("Not equal UnitDescription.");
    if (received.m_nEffectTableLength != local.m_nEffectTableLength)
        aDifferences.push_back("Not equal Fires.");
    // Compared as on or off, so 1 and 2 count as equal.
    if ((received.m_bFreeBuild != 0) != (local.m_bFreeBuild != 0))
        aDifferences.push_back("Not equal FreeBuild.");
    return aDifferences;
}

// Changes the slot table's record only; nothing is sent from here.
void CNetServer::SetConnectionCheck(const SConnectionCheck& check)
{
    std::lock_guard<std::mutex> lock(m_csPlayers);
    m_ServerInfo.m_dwVersion = check.m_dwVersion;
    m_ServerInfo.m_nUnitTableLength = check.m_nUnitTableLength;
    m_ServerInfo.m_nEffectTableLength = check.m_nEffectTableLength;
    m_ServerInfo.m_bFreeBuild = check.m_bFreeBuild;
}

void CNetServer::SendNotice(const std::u16string& strText)
{
    // When the ticker does not take the line, the host gets it through ShowNotice instead.
    if (!AddTickerChatLine(0, strText))
        ShowNotice(Platform::WideToNarrow(strText));
    const auto aMessage = BuildChatMessage(0, strText);
    std::lock_guard<std::mutex> lock(m_csPlayers);
    // Clients being waited for are left out, so the notices do not lengthen the queues they have
    // yet to clear. Once the game resumes no connected slot is waiting, so that notice reaches
    // them all.
    for (int nSlot = 1; nSlot < static_cast<int>(m_ServerInfo.m_dwPlayers); ++nSlot)
        if (m_ServerInfo.m_aSlots[nSlot].m_bConnected && !m_abWaiting[nSlot])
            SendToSlotLocked(nSlot, MSG_CHAT, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

bool CNetServer::FlowControl(double dFrameTime)
{
    // Leaves the flags and overload times as they stand, so loading neither adds to an overload
    // nor ends one.
    if (m_pfnIsLoadingScreen && m_pfnIsLoadingScreen())
        return false;
    // The state before this call is needed to tell the moment of release from ordinary running.
    bool bBefore = false;
    for (bool bWaiting : m_abWaiting)
        bBefore = bBefore || bWaiting;

    uint32_t adwUnconfirmed[MAX_SLOTS] = {};
    for (const SPending& pending : m_PendingGuaranteed)
        ++adwUnconfirmed[pending.m_nSlot];
    bool abConnected[MAX_SLOTS] = {};
    uint32_t adwPeer[MAX_SLOTS] = {};
    int nPlayers = 0;
    std::string astrNames[MAX_SLOTS];
    {
        // Copies what is needed and lets the lock go: SendNotice below takes m_csPlayers itself
        // and would deadlock if it were still held.
        std::lock_guard<std::mutex> lock(m_csPlayers);
        nPlayers = static_cast<int>(m_ServerInfo.m_dwPlayers);
        for (int nSlot = 1; nSlot < nPlayers; ++nSlot)
        {
            const SPlayerInfo& slot = m_ServerInfo.m_aSlots[nSlot];
            abConnected[nSlot] = slot.m_bConnected != 0 && slot.m_nTransportId >= 0;
            // A transport id of -1 would turn into a huge number here, but abConnected is false
            // for it and the value is never used.
            adwPeer[nSlot] = static_cast<uint32_t>(slot.m_nTransportId);
            astrNames[nSlot] = slot.m_szName;
        }
    }
    uint32_t adwQueue[MAX_SLOTS] = {};
    bool bNow = false;
    for (int nSlot = 1; nSlot < nPlayers; ++nSlot)
    {
        if (!abConnected[nSlot])
        {
            // A client that drops out is no longer waited for; otherwise its flag would hold the
            // game for good. Its time restarts too, so a newcomer in the slot begins at zero.
            m_abWaiting[nSlot] = false;
            m_adOverloadTime[nSlot] = 0.0;
            continue;
        }
        adwQueue[nSlot] = m_pTransport != nullptr ? m_pTransport->GetMessagesWaiting(adwPeer[nSlot]) : 0;
        if (!m_abWaiting[nSlot])
        {
            // Either count above 300 adds to the time, and one call with both at 300 or less sets
            // it back to zero. An overload of 4.9 seconds followed by such a call therefore starts
            // over.
            if (adwQueue[nSlot] > OVERLOAD_LIMIT || adwUnconfirmed[nSlot] > OVERLOAD_LIMIT)
            {
                m_adOverloadTime[nSlot] += dFrameTime;
                if (m_adOverloadTime[nSlot] > OVERLOAD_SECONDS)
                {
                    m_abWaiting[nSlot] = true;
                    m_adOverloadTime[nSlot] = 0.0;
                }
            }
            else
                m_adOverloadTime[nSlot] = 0.0;
        }
        else if (adwQueue[nSlot] <= RELEASE_LIMIT && adwUnconfirmed[nSlot] <= RELEASE_LIMIT)
            m_abWaiting[nSlot] = false;
        // Taken after the flags are updated, so a slot released in this call no longer counts.
        bNow = bNow || m_abWaiting[nSlot];
    }

    if (!bNow)
    {
        // True only in the call where the last waiting client catches up or drops out, so the
        // notice goes out once.
        if (bBefore)
            SendNotice(u"Server resumed.");
        return false;
    }
    const double dNow = g_AppClock.dTime;
    // The time of the last notice outlives a hold: a new one starting within 3 seconds of it stays
    // silent until the interval has passed.
    if (dNow - m_dLastWaitNotice > WAIT_NOTICE_INTERVAL)
    {
        for (int nSlot = 1; nSlot < nPlayers; ++nSlot)
        {
            if (!m_abWaiting[nSlot])
                continue;
            char szText[128];
            // Cut to fit 127 characters and the closing zero, so a long name can cost the end of
            // the line. The numbers are the unconfirmed messages first, then the transport queue.
            std::snprintf(szText, sizeof(szText), "Server waits for %s (%u, %u).", astrNames[nSlot].c_str(),
                          adwUnconfirmed[nSlot], adwQueue[nSlot]);
            SendNotice(Platform::NarrowToWide(szText));
        }
        m_dLastWaitNotice = dNow;
    }
    return true;
}
