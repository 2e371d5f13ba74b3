#pragma once

// What the host's and the client's sessions share: the local player's slot record, the game
// settings, the queue of received messages and its draining, and the listeners the screens use.
//
// Threads: a session listens to its transport (NetTransport.h), whose thread calls the
// INetTransportListener operations. Those only check a message's size against the catalogue,
// queue it under m_csReceive, change the host's slot table under its player lock or set atomic
// flags; every message is handled on the main thread by ProcessReceived. No two of a session's
// locks are held together. Everything else is main thread only.

#include "net/GameSettings.h"
#include "platform/NetTransport.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CNetSession : public Platform::INetTransportListener
{
public:
    CNetSession();
    ~CNetSession() override;
    CNetSession(const CNetSession&) = delete;
    CNetSession& operator=(const CNetSession&) = delete;

    const SServerInfo& GetServerInfo() const { return m_ServerInfo; }
    bool IsGameStarted() const { return m_bGameStarted; }

    // Drains the received messages in arrival order, each through HandleReceived (main thread,
    // once a frame). After an applied StartGame the rest waits until the application is in its
    // game state. On the host, while every slot has started and the mission still shows its
    // loading or black screen, only Confirmations are taken out; the others keep their places.
    void ProcessReceived();
    // One received message (header included); false when it was refused or is of no type taken.
    virtual bool HandleReceived(const uint8_t* pMessage, size_t nSize) = 0;

    size_t GetReceiveQueueLength() const;
    // Messages the transport thread refused: a size that is not its type's, or a full queue.
    uint32_t GetRefusedCount() const { return m_dwRefused.load(); }
    // Bytes of every message the transport handed over, refused ones too (the soak's figure).
    uint64_t GetReceivedBytes() const { return m_qwReceivedBytes.load(); }

    // Told after the game settings changed, and of every chat line (sender slot, text).
    std::vector<std::function<void()>> m_aServerInfoListeners;
    std::vector<std::function<void(int, const std::u16string&)>> m_aChatListeners;
    void NotifyServerInfoListeners();
    void NotifyChatListeners(int nSlot, const std::u16string& strText);

    // What the session asks of the application; tests replace them. The game state runs; the
    // mission shows its loading or black screen.
    std::function<bool()> m_pfnIsInGameState;
    std::function<bool()> m_pfnIsLoadingScreen;
    // A notice for the player (a disconnection, a lost player, flow control); the console log by
    // default.
    std::function<void(const std::string&)> m_pfnNotice;

    SPlayerInfo m_LocalPlayer;
    SServerInfo m_ServerInfo;
    bool m_bGameStarted = false;
    bool m_bGameOverShown = false;
    bool m_bHoldAfterStart = false;

protected:
    // Prepares the local slot record for hosting or joining: the name (cut and cleaned), nation 1,
    // the colour, player id -1, nothing ready.
    void PrepareLocalPlayer(const std::string& strName, int nColor);
    // Transport thread: queues a copy of the message for the main thread after checking its size
    // against the catalogue; bySlot, when not 255, is written into the sender byte (the host knows
    // who sent it whatever the message says).
    void QueueReceived(const uint8_t* pData, size_t nSize, uint8_t bySlot);
    // Host: whether the loading hold applies now (every slot started, loading screen showing).
    virtual bool IsLoadingHoldActive() const { return false; }
    void ClearReceiveQueue();
    void ShowNotice(const std::string& strText);

    std::unique_ptr<Platform::INetTransport> m_pTransport;

private:
    struct SReceived
    {
        size_t m_nCounter; // which of m_anQueuedPerSlot counts it
        std::vector<uint8_t> m_aBytes;
    };
    mutable std::mutex m_csReceive;
    std::deque<SReceived> m_ReceiveQueue;
    size_t m_anQueuedPerSlot[NET_SLOTS + 1] = {}; // the last counts the client's one peer
    std::atomic<uint32_t> m_dwRefused{0};
    std::atomic<uint64_t> m_qwReceivedBytes{0};
};
