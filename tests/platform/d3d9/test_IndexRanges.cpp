// The lowest and highest index of a run, which every indexed draw checks against its vertices:
// both entry sizes, the unsigned order at the top of the range, every length round the widths the
// scan takes at once, and the ranges a buffer remembers until it is written again.

#include "platform/d3d9/IndexRanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

using Platform::CIndexRanges;
using Platform::ScanIndexRange;

// Little-endian bytes of the values at nSize bytes each.
std::vector<uint8_t> Pack(const std::vector<uint32_t>& anValues, uint32_t nSize)
{
    std::vector<uint8_t> aBytes;
    for (uint32_t n : anValues)
        for (uint32_t k = 0; k < nSize; ++k)
            aBytes.push_back(static_cast<uint8_t>(n >> (8 * k)));
    return aBytes;
}

TEST(IndexRanges, ScanFindsTheLowestAndHighestOfEveryLength)
{
    struct SCase
    {
        const char* m_pszWhat;
        uint32_t m_nSize;
        uint32_t m_nLow, m_nHigh; // the values the runs are made of, spread between these
    };
    const SCase aCases[] = {
        {"small 16-bit", 2, 3, 40},
        {"16-bit across the sign bit", 2, 0x7FF0, 0x8010},
        {"16-bit at the top", 2, 0xFF00, 0xFFFF},
        {"16-bit whole range", 2, 0, 0xFFFF},
        {"32-bit whole range", 4, 0, 0xFFFFFFFFu},
        {"32-bit above 16 bits", 4, 0x10000, 0x10080},
    };
    for (const SCase& test : aCases)
        for (uint32_t nCount = 1; nCount <= 40; ++nCount)
            for (uint32_t nPlace = 0; nPlace < nCount; nPlace += 3)
            {
                // The extremes sit at nPlace and at the far end, in every lane of the wide scan.
                std::vector<uint32_t> anValues(nCount, test.m_nLow + (test.m_nHigh - test.m_nLow) / 2);
                anValues[nPlace] = test.m_nHigh;
                anValues[nCount - 1 - nPlace] = test.m_nLow;
                const std::vector<uint8_t> aBytes = Pack(anValues, test.m_nSize);
                uint32_t nMin = 0, nMax = 0;
                ScanIndexRange(aBytes.data(), test.m_nSize, nCount, &nMin, &nMax);
                EXPECT_EQ(nMin, *std::min_element(anValues.begin(), anValues.end()))
                    << test.m_pszWhat << ", " << nCount << " indices, extremes at " << nPlace;
                EXPECT_EQ(nMax, *std::max_element(anValues.begin(), anValues.end()))
                    << test.m_pszWhat << ", " << nCount << " indices, extremes at " << nPlace;
            }
    // Unaligned memory reads the same.
    const std::vector<uint8_t> aBytes = Pack({0, 9, 2, 7, 1, 8, 3, 6, 4, 5, 11, 0}, 2);
    std::vector<uint8_t> aShifted(aBytes.size() + 1);
    std::memcpy(aShifted.data() + 1, aBytes.data(), aBytes.size());
    uint32_t nMin = 0, nMax = 0;
    ScanIndexRange(aShifted.data() + 3, 2, 10, &nMin, &nMax);
    EXPECT_EQ(nMin, 1u);
    EXPECT_EQ(nMax, 11u);
}

TEST(IndexRanges, ARangeIsRememberedUntilTheWriteCountMoves)
{
    std::vector<uint32_t> anValues(2 * CIndexRanges::MIN_KEPT_COUNT);
    for (size_t i = 0; i < anValues.size(); ++i)
        anValues[i] = static_cast<uint32_t>(i % 7);
    std::vector<uint8_t> aBytes = Pack(anValues, 2);
    const uint32_t nCount = CIndexRanges::MIN_KEPT_COUNT;
    CIndexRanges ranges;
    uint32_t nMin = 0, nMax = 0;
    ranges.Find(aBytes.data() + 2, 2, 2, nCount, 1, &nMin, &nMax);
    EXPECT_EQ(nMin, 0u);
    EXPECT_EQ(nMax, 6u);
    // The bytes change behind the count's back: the remembered range stands (the buffer moves its
    // count at every lock that may write, so this is what a stale count would give).
    aBytes[2 * 5] = 50;
    ranges.Find(aBytes.data() + 2, 2, 2, nCount, 1, &nMin, &nMax);
    EXPECT_EQ(nMax, 6u);
    ranges.Find(aBytes.data() + 2, 2, 2, nCount, 2, &nMin, &nMax);
    EXPECT_EQ(nMax, 50u) << "a new write count scans again";
    ranges.Find(aBytes.data(), 2, 0, nCount, 2, &nMin, &nMax);
    EXPECT_EQ(nMax, 50u) << "another start is another range";
    ranges.Find(aBytes.data() + 2, 2, 2, nCount + 1, 2, &nMin, &nMax);
    EXPECT_EQ(nMin, 0u) << "another length too";
    // Short runs are always read.
    aBytes[2 * 1] = 60;
    ranges.Find(aBytes.data(), 2, 0, 3, 2, &nMin, &nMax);
    EXPECT_EQ(nMax, 60u);
}

} // namespace
