/*
 * Counts answers per address in one-second windows that start at a counted query. A known address
 * is settled inside the loop; a new one needs a free place and enters with its first answer
 * already counted.
 */
#include "platform/NetQueryLimit.h"

#include <algorithm>

namespace Platform
{

namespace
{
constexpr uint32_t SECOND_MS = 1000;
} // namespace

bool CHostQueryLimit::Allow(uint32_t dwAddress, uint32_t dwNowMs)
{
    // Unsigned differences stay right across the clock's wrap.
    const auto Expired = [dwNowMs](const SEntry& entry)
    { return dwNowMs - entry.m_dwSecondStart >= SECOND_MS; };
    for (SEntry& entry : m_aEntries)
    {
        if (entry.m_dwAddress != dwAddress)
            continue;
        if (Expired(entry))
        {
            entry.m_dwSecondStart = dwNowMs;
            entry.m_dwAnswers = 0;
        }
        // Queries at 0, 100, 200 and 300 ms pass, one at 400 is refused, and one at 1000 starts a
        // new window.
        if (entry.m_dwAnswers >= ANSWERS_PER_SECOND)
            return false;
        ++entry.m_dwAnswers;
        return true;
    }
    if (m_aEntries.size() >= MAX_ADDRESSES)
        m_aEntries.erase(std::remove_if(m_aEntries.begin(), m_aEntries.end(), Expired), m_aEntries.end());
    if (m_aEntries.size() >= MAX_ADDRESSES)
        return false;
    m_aEntries.push_back(SEntry{dwAddress, dwNowMs, 1});
    return true;
}

} // namespace Platform
