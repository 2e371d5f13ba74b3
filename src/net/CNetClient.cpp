#include "net/CNetClient.h"

#include "net/NetMessages.h"

#include <cstring>

CNetClient::CNetClient() : m_bConnected(false) {}

CNetClient::~CNetClient() {}

bool CNetClient::Send(int32_t nType, const void* pBuffer, int32_t nLength, bool bGuaranteed)
{
    if (pBuffer == nullptr || nLength < static_cast<int32_t>(NET_MESSAGE_HEADER_SIZE))
        return false;
    SMessage message{nType, std::vector<uint8_t>(static_cast<size_t>(nLength)), bGuaranteed};
    std::memcpy(message.m_aBytes.data(), pBuffer, static_cast<size_t>(nLength));
    m_aOutbox.push_back(std::move(message));
    return true;
}
