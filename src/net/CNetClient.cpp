#include "net/CNetClient.h"

#include "net/NetMessages.h"

#include <cstring>

namespace
{
constexpr uint8_t CLIENT_SENDER_SLOT = 255;
}

CNetClient::CNetClient() : m_bConnected(false) {}

CNetClient::~CNetClient() {}

bool CNetClient::Send(int32_t nType, const void* pBuffer, int32_t nLength, bool bGuaranteed)
{
    if (pBuffer == nullptr || nLength < static_cast<int32_t>(NET_MESSAGE_HEADER_SIZE))
        return false;
    SMessage message{nType, std::vector<uint8_t>(static_cast<size_t>(nLength)), bGuaranteed};
    std::memcpy(message.m_aBytes.data(), pBuffer, static_cast<size_t>(nLength));
    // The header: the guaranteed bit, the type, the sender slot (a client sends 255; the host
    // writes the slot it heard it from), the destination (0, the host) and no sequence number.
    FillNetHeader(message.m_aBytes.data(), nType, bGuaranteed, CLIENT_SENDER_SLOT, 0);
    m_aOutbox.push_back(std::move(message));
    return true;
}
