#pragma once

#include "net/CAngleRotationCache.h"
#include "net/CNetSession.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CModel;
class CThing;

class CVector3;
class CMatrix3;

// A client's session of a network game. Connected over a transport, it sends its messages to the
// host (guaranteed ones reliable and in order, others only while nothing waits before them) and
// applies the host's in the order the host numbered them: every guaranteed message is confirmed,
// one that arrives early waits for its turn, a repeat is dropped, and a non-guaranteed one that
// would overtake a guaranteed one not yet applied is dropped. Without a transport (the unit code's
// tests) messages given to Send wait in the outbox in the order sent.
//
// Threads: the transport's thread queues messages (CNetSession.h), adds to the host list under
// m_csHosts and sets the connection flags; everything else is main thread only.
class CNetClient : public CNetSession
{
public:
    struct SMessage
    {
        int32_t m_nType;
        std::vector<uint8_t> m_aBytes; // the whole buffer, header included
        bool m_bGuaranteed;
    };

    CNetClient();
    ~CNetClient() override;

    // ---- The session over a transport (CNetClient_Session.cpp) ----
    // Starts connecting to the host; the local record takes the name and colour 1. Any earlier
    // connection is closed first, and with it the ordering state of that connection (expected
    // number, early messages, order times). False when the transport cannot start.
    bool Connect(std::unique_ptr<Platform::INetTransport> pTransport, const std::string& strHost,
                 uint16_t wPort, const std::string& strName);
    // Closes the connection; queued messages and the ordering state go with it.
    void Close();
    // Asks who hosts, once a second, on its own transport (the address, or a broadcast when it is
    // empty); answers build the host list, one entry per address and port, at most MAX_HOSTS (a
    // new host is not listed while the list is full). A host that has not answered for
    // HOST_ANSWER_AGE seconds leaves the list at the next Update.
    bool EnumHosts(std::unique_ptr<Platform::INetTransport> pTransport, const std::string& strAddress,
                   const std::string& strBroadcast, uint16_t wPort);
    void StopEnumHosts();
    struct SHost
    {
        Platform::SNetHostAnswer m_Answer;
        double m_dLastAnswer = 0.0;
    };
    std::vector<SHost> GetHosts() const;
    static constexpr size_t MAX_HOSTS = 32;
    static constexpr double HOST_ANSWER_AGE = 5.0;
    // A connected host's transport answers keep-alives several times a second whatever its game is
    // doing. Silent this long, a game in progress tells the player that it waits for the host;
    // silent HOST_LOST_MS, the host is taken for gone and the session ends as when the host ends it.
    static constexpr uint32_t HOST_WAIT_NOTICE_MS = 3000;
    static constexpr uint32_t HOST_LOST_MS = 10000;
    // Once a frame: the end of the session (the host ended it, or fell silent), the notice of a
    // silent host, the host list (aged, then its listeners), the received messages.
    void Update();
    // The host's message after ordered delivery decided it is this one's turn.
    bool HandleReceived(const uint8_t* pMessage, size_t nSize) override;
    void SendPlayerInfo();
    // A chat line to the host, which passes it on; alliance and chat-off requests (guaranteed).
    void SendChat(std::u16string_view strText);
    void SendChangeAlliance(int32_t nTargetSlot);
    void SendChangeChat(int32_t nTargetSlot);
    void SendPlayerState(const CVector3& vPosition, const CMatrix3& mOrientation);
    // The round trip of the last order the host echoed, in seconds (0 before one).
    float GetPing() const { return m_fPing; }
    uint32_t GetExpectedSequence() const { return m_dwExpected; }
    // State batches refused whole: counts that do not fit the message, or an animation record
    // its unit's model does not read to exactly its size.
    uint32_t GetDroppedBatchCount() const { return m_dwDroppedBatches; }
    size_t GetEarlyCount() const { return m_Early.size(); }
    bool IsTerminated() const { return m_bTerminated.load(); }

    std::vector<std::function<void()>> m_aStartGameListeners;
    std::vector<std::function<void(const std::vector<SHost>&)>> m_aHostListListeners;
    // Points the local camera from the eye to the target (SetCameraPosition): the running game's
    // camera unless a test replaces it. Every client has it, however its session was made, or a
    // client would open its game wherever the camera was reset to.
    std::function<void(const CVector3& vEye, const CVector3& vTarget)> m_pfnPointCamera;

    // Transport thread (NetTransport.h).
    bool OnPeerConnecting(uint32_t) override { return false; }
    void OnPeerConnected(uint32_t dwPeer) override;
    void OnPeerDisconnected(uint32_t dwPeer) override;
    void OnReceive(uint32_t dwPeer, const uint8_t* pData, size_t nSize) override;
    void OnHostAnswer(const Platform::SNetHostAnswer& answer) override;

    bool IsConnected() const { return m_bConnected; }
    // Sends the buffer (its first 8 bytes are the header, which Send fills) to the host; false
    // for a null buffer or a length shorter than the header.
    bool Send(int32_t nType, const void* pBuffer, int32_t nLength, bool bGuaranteed);
    const std::vector<SMessage>& GetOutbox() const { return m_aOutbox; }
    void ClearOutbox() { m_aOutbox.clear(); }

    bool m_bConnected;
    // The client's copy of the lobby's LAN speed choice (0 or 1); units get client-side AI
    // objects only at 1.
    int32_t m_nLanSpeed = 0;
    // The local player's nation as the host's general state last told it (0 before).
    int32_t m_nNation = 0;

    // Applies one message from the host (header included) by its type: the world events
    // (ClientWorldEvents.h), the unit events, the unit AI's walk messages, the general's state, the
    // state batches and the session's messages. False, changing nothing, for a type this client
    // does not take, a size that is not its type's or values it refuses.
    bool DispatchMessage(const uint8_t* pMessage, size_t nSize);

private:
    // Applies the order echo of a state batch to the ping.
    void ApplyOrderEcho(uint32_t dwEcho);
    // A state batch (CNetClient_State.cpp): checked whole, then the ping, the placements (each
    // to its unit's interpolation) and the animation states of the units this client knows.
    bool ApplyStateBatch(const uint8_t* pMessage, size_t nSize);
    void ResetOrdering();
    // Closes the connection; a player in a running game is told that the session ended.
    void EndSession();
    // Watches the host's silence (HOST_WAIT_NOTICE_MS, HOST_LOST_MS); true when the session ended.
    bool CheckHostSilence();
    void AgeHosts();
    // The host's session messages (CNetClient_Session.cpp).
    bool DispatchSessionMessage(const uint8_t* pMessage, size_t nSize);

    std::vector<SMessage> m_aOutbox;
    std::unique_ptr<Platform::INetTransport> m_pEnumerator;
    mutable std::mutex m_csHosts;
    std::vector<SHost> m_Hosts;
    std::atomic<bool> m_bHostsChanged{false};
    std::atomic<bool> m_bJustConnected{false};
    std::atomic<bool> m_bTerminated{false};
    bool m_bHostWaitShown = false;
    uint32_t m_dwOrderSequence = 1;
    std::deque<double> m_OrderTimes;
    uint32_t m_dwOrderTimesFront = 1;
    float m_fPing = 0.0f;
    uint32_t m_dwDroppedBatches = 0;
    // What a batch's animation records were checked against, in record order: the thing the
    // registry held under the id and the model checked (null for a unit not here). Kept between
    // batches for its room.
    struct SCheckedRecord
    {
        CThing* m_pFound;
        CModel* m_pModel;
    };
    std::vector<SCheckedRecord> m_aChecked;
    // The rotations of the placements' angle bytes.
    CAngleRotationCache m_Rotations;
    uint32_t m_dwExpected = 0;
    std::vector<std::vector<uint8_t>> m_Early;
};
