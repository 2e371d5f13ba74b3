#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A client's session of a network game. This form has no transport: messages given to Send wait
// in the outbox in the order sent.
class CNetClient
{
public:
    struct SMessage
    {
        int32_t m_nType;
        std::vector<uint8_t> m_aBytes; // the whole buffer, header included
        bool m_bGuaranteed;
    };

    CNetClient();
    ~CNetClient();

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

    // Applies one message from the host (header included) by its type: the unit events, the unit
    // AI's walk messages and the general's state. False, changing nothing, for a type this client
    // does not take, a size that is not its type's or values it refuses.
    bool DispatchMessage(const uint8_t* pMessage, size_t nSize);

private:
    std::vector<SMessage> m_aOutbox;
};
