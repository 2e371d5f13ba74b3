#pragma once

// How often a host answers discovery queries from one address. The address of a query can be
// forged, so every answer may land on a third party: each address gets at most a few answers a
// second, and the table of addresses is bounded. An address whose second has passed holds nothing
// worth keeping, so it leaves the table when room is needed; while the table is full of addresses
// heard this second, a new address gets no answer (a real client asks again a second later).
// One thread only (the transport's).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform
{

class CHostQueryLimit
{
public:
    static constexpr uint32_t ANSWERS_PER_SECOND = 4;
    static constexpr size_t MAX_ADDRESSES = 64;

    // Whether a query from the IPv4 address (any 32-bit key) at the time (milliseconds, any
    // origin, wrapping) may be answered; counts it when so.
    bool Allow(uint32_t dwAddress, uint32_t dwNowMs);
    size_t GetAddressCount() const { return m_aEntries.size(); }

private:
    struct SEntry
    {
        uint32_t m_dwAddress;
        uint32_t m_dwSecondStart;
        uint32_t m_dwAnswers;
    };
    std::vector<SEntry> m_aEntries;
};

} // namespace Platform
