#pragma once

// The network fuzz targets' input: a sequence of messages, each a 16-bit little-endian length and
// that many bytes (a length past the input's end takes what is left). Seeds come from the message
// catalogue: one message of each type the receiver takes, packed from its row.

#include "FuzzSupport.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NetFuzz
{

template <typename F>
void ForEachMessage(const uint8_t* pData, size_t nSize, F handle)
{
    size_t nAt = 0;
    while (nAt + 2 <= nSize)
    {
        size_t nLength = static_cast<size_t>(pData[nAt] | (pData[nAt + 1] << 8));
        nAt += 2;
        if (nLength > nSize - nAt)
            nLength = nSize - nAt;
        handle(pData + nAt, nLength);
        nAt += nLength;
    }
}

inline void AppendFramed(std::string& sOut, const std::vector<uint8_t>& aMessage)
{
    sOut.push_back(static_cast<char>(aMessage.size() & 0xFF));
    sOut.push_back(static_cast<char>(aMessage.size() >> 8));
    sOut.append(reinterpret_cast<const char*>(aMessage.data()), aMessage.size());
}

// One message of the type from its catalogue row: small words, zero records, the sequence given.
inline std::vector<uint8_t> CatalogueMessage(const SNetMessageSpec& spec, bool bGuaranteed,
                                             uint32_t dwSequence)
{
    std::vector<uint32_t> aWords;
    std::vector<std::vector<uint8_t>> aRecords;
    for (const SNetField& field : spec.m_Fields)
    {
        if (field.m_eKind == nfRECORD)
            aRecords.emplace_back(field.m_wCount, 0);
        else
            for (uint16_t i = 0; i < field.m_wCount; ++i)
                aWords.push_back(i + 1);
    }
    std::vector<const uint8_t*> apRecords;
    for (const auto& aRecord : aRecords)
        apRecords.push_back(aRecord.data());
    std::vector<uint8_t> aMessage(spec.m_wSize, 0);
    if (!spec.m_bVariable)
        PackNetMessage(spec.m_nType, aWords, apRecords, aMessage.data(), aMessage.size());
    aMessage[0] = bGuaranteed ? NET_HEADER_GUARANTEED : 0;
    aMessage[1] = static_cast<uint8_t>(spec.m_nType);
    for (int i = 0; i < 4; ++i)
        aMessage[4 + i] = static_cast<uint8_t>(dwSequence >> (8 * i));
    return aMessage;
}

// A seed per type of the direction, and one with all of them in a row.
inline void AddCatalogueSeeds(const char* pszTarget, ENetDirection eDirection)
{
    std::string sAll;
    uint32_t dwSequence = 0;
    for (const SNetMessageSpec& spec : GetNetCatalogue())
    {
        if (spec.m_eDirection != eDirection)
            continue;
        std::string sOne;
        const std::vector<uint8_t> aMessage =
            CatalogueMessage(spec, spec.m_eGuarantee != ngNEVER, dwSequence);
        AppendFramed(sOne, aMessage);
        AppendFramed(sAll, CatalogueMessage(spec, spec.m_eGuarantee != ngNEVER, dwSequence++));
        Fuzz::AddSeed((std::string(pszTarget) + "_" + spec.m_pszName).c_str(), sOne);
    }
    Fuzz::AddSeed((std::string(pszTarget) + "_all").c_str(), sAll);
}

} // namespace NetFuzz
