/*
 * Lays out and reads the discovery datagrams as plain bytes, with no socket and no shared state. A
 * client's BuildHostQuery carries a nonce that ParseHostQuery hands to the host, and
 * BuildHostAnswer echoes it in the reply that ParseHostAnswer reads. Builders and parsers rely on
 * the same fixed offsets, so a change to one side needs the same change in the other.
 */
#include "platform/NetTransport.h"

#include <algorithm>
#include <cstring>

namespace Platform
{

namespace
{
constexpr uint8_t QUERY_MAGIC[4] = {'C', 'S', 'Q', '1'};
constexpr uint8_t ANSWER_MAGIC[4] = {'C', 'S', 'A', '1'};
constexpr size_t QUERY_HEAD_SIZE = 4 + 16 + 4; // magic, key, nonce
} // namespace

std::string BuildHostAnswer(const uint8_t abyNonce[4], uint32_t dwSessionId, uint16_t wPort,
                            const std::string& strName, const std::string& strReport)
{
    const size_t nReport = std::min(strReport.size(), NET_HOST_REPORT_MAX);
    // The zero fill matters: a cleaned name has at most 31 bytes of the 32 from offset 30, so a
    // zero always ends it.
    std::string strAnswer(NET_HOST_ANSWER_HEAD_SIZE + nReport, '\0');
    auto* p = reinterpret_cast<uint8_t*>(strAnswer.data());
    std::memcpy(p, ANSWER_MAGIC, 4);
    std::memcpy(p + 4, NET_APPLICATION_KEY, 16);
    std::memcpy(p + 20, abyNonce, 4);
    for (int i = 0; i < 4; ++i)
        p[24 + i] = static_cast<uint8_t>(dwSessionId >> (8 * i));
    // Low byte first whatever the machine's byte order: port 24730 (0x609A) is sent as 0x9A, 0x60.
    p[28] = static_cast<uint8_t>(wPort);
    p[29] = static_cast<uint8_t>(wPort >> 8);
    const std::string strClean = CleanNetHostName(strName.data(), strName.size());
    std::memcpy(p + 30, strClean.data(), strClean.size());
    std::memcpy(p + NET_HOST_ANSWER_HEAD_SIZE, strReport.data(), nReport);
    return strAnswer;
}

bool ParseHostAnswer(const uint8_t* p, size_t nSize, SNetHostAnswer& answer)
{
    // Accepts 62 to 318 bytes; on false the answer is left untouched.
    if (p == nullptr || nSize < NET_HOST_ANSWER_HEAD_SIZE || nSize > NET_HOST_ANSWER_MAX_SIZE ||
        std::memcmp(p, ANSWER_MAGIC, 4) != 0 || std::memcmp(p + 4, NET_APPLICATION_KEY, 16) != 0)
        return false;
    answer.m_dwSessionId =
        uint32_t(p[24]) | (uint32_t(p[25]) << 8) | (uint32_t(p[26]) << 16) | (uint32_t(p[27]) << 24);
    answer.m_wPort = static_cast<uint16_t>(p[28] | (p[29] << 8));
    // Cleaned again on arrival, since the sender may not have done it.
    answer.m_strName = CleanNetHostName(reinterpret_cast<const char*>(p + 30), NET_HOST_NAME_MAX + 1);
    answer.m_strReport.assign(reinterpret_cast<const char*>(p + NET_HOST_ANSWER_HEAD_SIZE),
                              nSize - NET_HOST_ANSWER_HEAD_SIZE);
    return true;
}

std::string BuildHostQuery(uint32_t dwNonce)
{
    std::string strQuery(NET_HOST_QUERY_SIZE, '\0');
    auto* p = reinterpret_cast<uint8_t*>(strQuery.data());
    std::memcpy(p, QUERY_MAGIC, 4);
    std::memcpy(p + 4, NET_APPLICATION_KEY, 16);
    for (int i = 0; i < 4; ++i)
        p[20 + i] = static_cast<uint8_t>(dwNonce >> (8 * i));
    return strQuery;
}

bool LooksLikeHostQuery(const uint8_t* p, size_t nSize)
{
    // The size test comes first so that both compares stay inside the datagram.
    return p != nullptr && nSize >= 20 && std::memcmp(p, QUERY_MAGIC, 4) == 0 &&
           std::memcmp(p + 4, NET_APPLICATION_KEY, 16) == 0;
}

bool ParseHostQuery(const uint8_t* p, size_t nSize, uint8_t abyNonce[4])
{
    if (nSize != NET_HOST_QUERY_SIZE || !LooksLikeHostQuery(p, nSize))
        return false;
    // Bytes 24 to 317 must be zero; abyNonce is written only after this passes.
    for (size_t i = QUERY_HEAD_SIZE; i < nSize; ++i)
        if (p[i] != 0)
            return false;
    std::memcpy(abyNonce, p + 20, 4);
    return true;
}

} // namespace Platform
