/*
 * Takes messages in on the transport's thread, keeps them in one queue and hands them to the
 * derived session on the main thread. QueueReceived checks and copies a message under m_csReceive;
 * ProcessReceived removes it under the same lock and calls HandleReceived with the lock released.
 * A count per sender rises on entry and falls on removal, so the counts must match the queue's
 * contents whenever the lock is free.
 */
#include "net/CNetSession.h"

#include "core/AppHost.h"
#include "core/CConsole.h"
#include "core/CoreServices.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/TickerLines.h"
#include "platform/TextCodePage.h"

CNetSession::CNetSession()
    : m_pfnIsInGameState([] { return IsInGameState(); }), m_pfnIsLoadingScreen([] { return false; })
{
}

CNetSession::~CNetSession()
{
    // The transport's thread must be gone before the queue it fills.
    if (m_pTransport != nullptr)
        m_pTransport->Close();
    ClearReceiveQueue();
}

void CNetSession::PrepareLocalPlayer(const std::string& strName, int nColor)
{
    m_LocalPlayer = SPlayerInfo{};
    m_LocalPlayer.SetName(strName.c_str());
    m_LocalPlayer.m_nColor = nColor;
    m_bHoldAfterStart = false;
}

void CNetSession::QueueReceived(const uint8_t* pData, size_t nSize, uint8_t bySlot)
{
    m_qwReceivedBytes.fetch_add(nSize);
    // The null and length tests come first because reading the type at byte 1 relies on them.
    if (pData == nullptr || nSize < NET_MESSAGE_HEADER_SIZE || !IsNetMessageSizeValid(pData[1], nSize))
    {
        m_dwRefused.fetch_add(1);
        return;
    }
    // 255 and any other number past the slots share the last counter, which keeps the index inside
    // the array. Counting by sender means that one at its bound leaves the others' room untouched.
    const size_t nCounter = bySlot < NET_SLOTS ? bySlot : NET_SLOTS;
    std::vector<uint8_t> aCopy(pData, pData + nSize);
    if (bySlot != 255)
        aCopy[2] = bySlot;
    std::lock_guard<std::mutex> lock(m_csReceive);
    // A peer that floods us faster than the main thread drains is cut off at the bound rather
    // than allowed to grow the queue without end.
    if (m_anQueuedPerSlot[nCounter] >= Platform::NET_MAX_QUEUED_MESSAGES)
    {
        m_dwRefused.fetch_add(1);
        return;
    }
    ++m_anQueuedPerSlot[nCounter];
    m_ReceiveQueue.push_back(SReceived{nCounter, std::move(aCopy)});
}

void CNetSession::ClearReceiveQueue()
{
    std::lock_guard<std::mutex> lock(m_csReceive);
    m_ReceiveQueue.clear();
    for (size_t& n : m_anQueuedPerSlot)
        n = 0;
}

size_t CNetSession::GetReceiveQueueLength() const
{
    std::lock_guard<std::mutex> lock(m_csReceive);
    return m_ReceiveQueue.size();
}

void CNetSession::ProcessReceived()
{
    // Needs m_csReceive held, and must run before the entry is erased or popped, since it reads
    // the entry's counter index.
    const auto Uncount = [this](const SReceived& received) { --m_anQueuedPerSlot[received.m_nCounter]; };
    if (IsLoadingHoldActive())
    {
        // Only the Confirmations pass: the clients' repeats stop while the host loads.
        std::vector<std::vector<uint8_t>> aConfirmations;
        {
            std::lock_guard<std::mutex> lock(m_csReceive);
            for (auto it = m_ReceiveQueue.begin(); it != m_ReceiveQueue.end();)
            {
                if (it->m_aBytes[1] == MSG_CONFIRMATION)
                {
                    Uncount(*it);
                    aConfirmations.push_back(std::move(it->m_aBytes));
                    it = m_ReceiveQueue.erase(it);
                }
                else
                    ++it;
            }
        }
        // Handled after the lock is released: m_csReceive is not recursive, so a handler calling
        // ClearReceiveQueue or GetReceiveQueueLength under it would lock it twice.
        for (const std::vector<uint8_t>& aMessage : aConfirmations)
            HandleReceived(aMessage.data(), aMessage.size());
        return;
    }
    for (;;)
    {
        // Tested before every message, so when handling one sets the hold, the rest stay queued
        // for a later call.
        if (m_bHoldAfterStart && !m_pfnIsInGameState())
            return;
        m_bHoldAfterStart = false;
        std::vector<uint8_t> aMessage;
        {
            std::lock_guard<std::mutex> lock(m_csReceive);
            if (m_ReceiveQueue.empty())
                return;
            Uncount(m_ReceiveQueue.front());
            aMessage = std::move(m_ReceiveQueue.front().m_aBytes);
            m_ReceiveQueue.pop_front();
        }
        HandleReceived(aMessage.data(), aMessage.size());
    }
}

void CNetSession::NotifyServerInfoListeners()
{
    // A listener must not add to or remove from this list while it runs, as that can invalidate
    // the loop's iterators.
    for (const auto& pfnListener : m_aServerInfoListeners)
        pfnListener();
}

void CNetSession::NotifyChatListeners(int nSlot, const std::u16string& strText)
{
    for (const auto& pfnListener : m_aChatListeners)
        pfnListener(nSlot, strText);
}

void CNetSession::ShowNotice(const std::string& strText)
{
    if (m_pfnNotice)
        m_pfnNotice(strText);
    else if (!AddTickerNotice(Platform::NarrowToWide(strText)) && g_pConsole != nullptr)
        g_pConsole->Print(strText.c_str());
}
