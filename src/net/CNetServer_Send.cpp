/*
 * Queues the host's messages for the client slots and hands them to the transport in passes.
 * SendLocked numbers a message and puts it in the guaranteed list or the other list, and
 * TransmissionPass walks both. A guaranteed message stays listed and is repeated until
 * HandleConfirmation removes it or its slot is no longer connected; the others get one try and are
 * dropped. Both kinds go out as unreliable, so delivery rests on the repeats made here and order
 * on the numbers in the messages.
 */
#include "net/CNetServer.h"

#include "core/CoreServices.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/WireBytes.h"

namespace
{
// A late guaranteed message goes again after this long without its Confirmation.
constexpr double REPEAT_INTERVAL = 1.0;
// A slot whose transport queue holds more than this gets repeats only on every REPEAT_FRAMES-th
// pass, and no non-guaranteed messages past NON_GUARANTEED_QUEUE_LIMIT.
constexpr uint32_t REPEAT_QUEUE_LIMIT = 50;
constexpr uint32_t REPEAT_FRAMES = 20;
constexpr uint32_t NON_GUARANTEED_QUEUE_LIMIT = 10;
} // namespace

bool CNetServer::Send(int nSlot, const uint8_t* pMessage, size_t nSize, bool bGuaranteed)
{
    if (nSlot < 1 || nSlot >= MAX_SLOTS || pMessage == nullptr || nSize < NET_MESSAGE_HEADER_SIZE)
        return false;
    std::lock_guard<std::mutex> lock(m_csPlayers);
    // SendLocked expects m_csPlayers to be held and does not check the slot or the size again.
    return SendLocked(nSlot, std::vector<uint8_t>(pMessage, pMessage + nSize), bGuaranteed);
}

bool CNetServer::SendLocked(int nSlot, std::vector<uint8_t> aMessage, bool bGuaranteed)
{
    SPlayerInfo& slot = m_ServerInfo.m_aSlots[nSlot];
    // A slot that cannot receive counts as success: nothing is queued and no sequence number is
    // used up, so callers need not treat it as an error.
    if (!slot.m_bConnected || (m_bGameStarted && slot.m_bGone))
        return true;
    const uint32_t dwBytes = static_cast<uint32_t>(aMessage.size());
    if (aMessage[1] != MSG_STATE_UPDATE)
    {
        STraffic& traffic = m_TrafficNow;
        (bGuaranteed ? traffic.m_dwGuaranteedMessages : traffic.m_dwOtherMessages) += 1;
        (bGuaranteed ? traffic.m_dwGuaranteedBytes : traffic.m_dwOtherBytes) += dwBytes;
    }
    else
    {
        m_TrafficNow.m_dwStateMessages += 1;
        m_TrafficNow.m_dwStateBytes += dwBytes;
    }
    const double dNow = g_AppClock.dTime;
    if (bGuaranteed)
    {
        aMessage[0] |= NET_HEADER_GUARANTEED;
        // Each slot counts its own guaranteed messages. With the counter at 5 this message carries
        // 5 and the counter becomes 6; a non-guaranteed message queued next carries 6 and leaves
        // the counter alone.
        PutWireU32(aMessage.data() + 4, slot.m_dwGuaranteedSequence++);
        // A last-sent time of 0.0 marks a message that has never gone out; TransmissionPass sends
        // it on its next pass.
        m_PendingGuaranteed.push_back(SPending{nSlot, std::move(aMessage), 0.0, dNow});
    }
    else
    {
        // The number of the next guaranteed message: the client applies this one only once it has
        // applied every guaranteed message before it.
        aMessage[0] &= static_cast<uint8_t>(~NET_HEADER_GUARANTEED);
        PutWireU32(aMessage.data() + 4, slot.m_dwGuaranteedSequence);
        m_PendingOther.push_back(SPending{nSlot, std::move(aMessage), 0.0, dNow});
    }
    return true;
}

void CNetServer::HandleConfirmation(int nSlot, uint32_t dwSequence)
{
    for (auto it = m_PendingGuaranteed.begin(); it != m_PendingGuaranteed.end(); ++it)
    {
        // The number alone is not enough, as two slots can both be waiting on the same one. A
        // second Confirmation of the same message finds nothing and changes nothing.
        if (it->m_nSlot == nSlot && GetWireU32(it->m_aBytes.data() + 4) == dwSequence)
        {
            m_PendingGuaranteed.erase(it);
            return;
        }
    }
}

void CNetServer::TransmissionPass()
{
    if (m_pTransport == nullptr)
        return;
    ++m_dwPasses;
    bool abConnected[MAX_SLOTS] = {};
    uint32_t adwPeer[MAX_SLOTS] = {};
    {
        // The connection state is copied under the lock, so the transport calls below run without
        // holding it. The peer number means something only where abConnected is true.
        std::lock_guard<std::mutex> lock(m_csPlayers);
        for (int nSlot = 1; nSlot < MAX_SLOTS; ++nSlot)
        {
            const SPlayerInfo& slot = m_ServerInfo.m_aSlots[nSlot];
            abConnected[nSlot] = slot.m_bConnected != 0 && slot.m_nTransportId >= 0;
            adwPeer[nSlot] = static_cast<uint32_t>(slot.m_nTransportId);
        }
    }
    bool abRepeated[MAX_SLOTS] = {};
    for (int nSlot = 0; nSlot < MAX_SLOTS; ++nSlot)
    {
        m_aPassCounts[nSlot] = SPassCounts{};
        if (abConnected[nSlot])
            m_aPassCounts[nSlot].m_dwWaiting = m_pTransport->GetMessagesWaiting(adwPeer[nSlot]);
    }
    const double dNow = g_AppClock.dTime;
    const bool bRepeatFrame = m_dwPasses % REPEAT_FRAMES == 0;

    // One walk sends what is due and closes up the messages of slots no longer connected.
    auto itKept = m_PendingGuaranteed.begin();
    for (auto it = m_PendingGuaranteed.begin(), itEnd = m_PendingGuaranteed.end(); it != itEnd; ++it)
    {
        SPending& pending = *it;
        const int nSlot = pending.m_nSlot;
        if (!abConnected[nSlot])
            continue;
        SPassCounts& counts = m_aPassCounts[nSlot];
        if (pending.m_dLastSent == 0.0)
        {
            m_pTransport->Send(adwPeer[nSlot], pending.m_aBytes.data(), pending.m_aBytes.size(),
                               Platform::ndUNRELIABLE);
            // At clock time zero a tiny value is stored instead, since 0.0 would make the message
            // look unsent and send it as new again.
            pending.m_dLastSent = dNow > 0.0 ? dNow : 1e-9;
            ++counts.m_dwFirst;
        }
        else if (dNow - pending.m_dLastSent >= REPEAT_INTERVAL && !abRepeated[nSlot] &&
                 (counts.m_dwWaiting <= REPEAT_QUEUE_LIMIT || bRepeatFrame))
        {
            m_pTransport->Send(adwPeer[nSlot], pending.m_aBytes.data(), pending.m_aBytes.size(),
                               Platform::ndUNRELIABLE);
            pending.m_dLastSent = dNow;
            // One repeat per slot and pass: the first overdue message in list order goes, and the
            // others wait for later passes. This keeps a stalled client from getting its whole
            // backlog at once.
            abRepeated[nSlot] = true;
            ++counts.m_dwRepeats;
        }
        // Until a message has been dropped both iterators are at the same element, which must not
        // be moved onto itself.
        if (itKept != it)
            *itKept = std::move(pending);
        ++itKept;
    }
    m_PendingGuaranteed.erase(itKept, m_PendingGuaranteed.end());

    for (const SPending& pending : m_PendingOther)
    {
        const int nSlot = pending.m_nSlot;
        // The waiting count was read at the start of the pass, so the messages sent during this
        // pass do not count towards the limit.
        if (!abConnected[nSlot] || m_aPassCounts[nSlot].m_dwWaiting > NON_GUARANTEED_QUEUE_LIMIT)
            continue;
        m_pTransport->Send(adwPeer[nSlot], pending.m_aBytes.data(), pending.m_aBytes.size(),
                           Platform::ndUNRELIABLE);
        ++m_aPassCounts[nSlot].m_dwOther;
    }
    m_PendingOther.clear();
}

void CNetServer::CountTrafficTime(double dFrameTime)
{
    m_dTrafficTime += dFrameTime;
    if (m_dTrafficTime <= 1.0)
        return;
    // The remainder is kept so that the seconds do not drift: 0.99 plus a frame of 0.03 gives
    // 1.02, and the next second starts at 0.02.
    m_dTrafficTime -= 1.0;
    m_TrafficLast = m_TrafficNow;
    m_TrafficNow = STraffic{};
}

bool CNetServer::AreAllConfirmed() const
{
    std::lock_guard<std::mutex> lock(m_csPlayers);
    // Messages to disconnected slots may still be listed until the next pass drops them; they do
    // not hold up the answer.
    for (const SPending& pending : m_PendingGuaranteed)
        if (m_ServerInfo.m_aSlots[pending.m_nSlot].m_bConnected)
            return false;
    return true;
}
