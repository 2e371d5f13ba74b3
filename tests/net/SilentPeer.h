#pragma once

#include "platform/NetTransport.h"

#include <cstddef>
#include <cstdint>

// A transport's peer that connects and never says a word, as a stranger's program may.
class CSilentPeer : public Platform::INetTransportListener
{
public:
    bool OnPeerConnecting(uint32_t) override { return false; }
    void OnPeerConnected(uint32_t) override { m_bConnected = true; }
    void OnPeerDisconnected(uint32_t) override { m_bConnected = false; }
    void OnReceive(uint32_t, const uint8_t*, size_t) override {}
    bool m_bConnected = false;
};
