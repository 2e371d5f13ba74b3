#pragma once

// An in-memory network for tests, benchmarks and fuzz targets: transports made by one
// CFakeNetwork reach each other by port. Nothing moves until Advance moves the network's clock;
// every listener call happens inside Advance, on the caller's thread, in order of arrival time
// (ties in order of sending), so a run with the same seed and the same calls repeats exactly.
//
// Reliable messages always arrive, in order, after the delay. Unreliable ones may be lost (loss
// share) and arrive after the delay plus a random part of the jitter, so they overtake each other.
// The fake draws from its own generator, seeded by its owner: it is no part of the simulation.
// Main thread only (the thread that calls Advance).

#include "platform/NetTransport.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Platform
{

class CFakeTransport;

class CFakeNetwork
{
public:
    struct SConditions
    {
        float m_fLoss = 0.0f;      // share of unreliable messages lost, 0 to 1
        uint32_t m_dwDelayMs = 0;  // every message
        uint32_t m_dwJitterMs = 0; // unreliable messages: up to this much more
    };

    explicit CFakeNetwork(uint64_t qwSeed);
    ~CFakeNetwork();
    CFakeNetwork(const CFakeNetwork&) = delete;
    CFakeNetwork& operator=(const CFakeNetwork&) = delete;

    void SetConditions(const SConditions& conditions) { m_Conditions = conditions; }
    // A peer silent this long is dropped on the other side (a frozen or killed transport).
    void SetPeerTimeout(uint32_t dwMs) { m_dwPeerTimeoutMs = dwMs; }
    // The transports die with the network at the latest; each removes itself when destroyed.
    std::unique_ptr<INetTransport> CreateTransport();

    // Moves the clock by the time, sending what transports handed over and delivering what is due.
    void Advance(uint32_t dwMs);
    uint32_t GetTime() const { return m_dwNow; }

    // A transport that sends at most this many messages per Advance; the rest wait (its
    // GetMessagesWaiting counts them). 0: no limit.
    static void SetSendLimit(INetTransport* pTransport, uint32_t dwMessagesPerAdvance);
    // A frozen transport neither sends nor hears anything (what reaches it waits); its peers drop
    // it after the peer timeout. Thawing before that resumes everything.
    static void SetFrozen(INetTransport* pTransport, bool bFrozen);
    // The process died: nothing more from it, and its peers drop it after the timeout.
    static void Kill(INetTransport* pTransport);

    // Counters for tests: messages put on the wire, lost.
    uint32_t GetSentCount() const { return m_dwSent; }
    uint32_t GetLostCount() const { return m_dwLost; }

private:
    friend class CFakeTransport;

    enum EKind : int32_t
    {
        fkDATA,
        fkCONNECT,
        fkACCEPT,
        fkREFUSE,
        fkDISCONNECT,
        fkQUERY,
        fkANSWER,
    };
    struct SDatagram
    {
        uint32_t m_dwDeliverAt = 0;
        uint64_t m_qwOrder = 0;
        EKind m_eKind = fkDATA;
        CFakeTransport* m_pFrom = nullptr;
        CFakeTransport* m_pTo = nullptr;
        uint32_t m_dwToPeer = 0;   // the receiver's peer index of the sender
        uint32_t m_dwFromPeer = 0; // the sender's peer index of the receiver (an accept names it)
        std::vector<uint8_t> m_aBytes;
        SNetHostAnswer m_Answer;
    };

    void Post(SDatagram datagram, bool bReliable);
    uint32_t NextRandom();
    void Remove(CFakeTransport* pTransport);
    CFakeTransport* FindHost(uint16_t wPort) const;
    void CheckTimeouts();

    SConditions m_Conditions;
    uint32_t m_dwPeerTimeoutMs = 30000;
    uint32_t m_dwNow = 0;
    uint64_t m_qwState;
    uint64_t m_qwOrder = 0;
    uint16_t m_wNextPort = 40000;
    uint32_t m_dwSent = 0;
    uint32_t m_dwLost = 0;
    std::vector<CFakeTransport*> m_aTransports; // in creation order
    // Keyed by (arrival time, sending order): the map's order is the delivery order.
    std::map<std::pair<uint32_t, uint64_t>, SDatagram> m_InFlight;
    // Per link (sender's id, receiver's id): the last reliable arrival time, so reliable ones keep
    // their order whatever the jitter.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_LastReliable;
    uint32_t m_dwNextId = 1;
};

} // namespace Platform
