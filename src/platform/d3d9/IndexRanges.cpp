/*
 * Finds the lowest and highest index of a run, and remembers the answer for longer runs.
 * CIndexRanges::Find looks in a small table first and calls ScanIndexRange on a miss; that picks a
 * scanner by index size and byte order. On little-endian machines 16-bit entries go through SSE2
 * where it is available, and other cases use the four-lane template. A changed write count makes a
 * remembered range stale.
 */
#include "platform/d3d9/IndexRanges.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Platform
{

namespace
{

// The lowest and highest over whole entries of the machine's own order, which is the list's on a
// little-endian machine; four lanes keep the comparisons independent of each other.
template <typename TIndex>
void ScanTyped(const uint8_t* pIndices, uint32_t nCount, uint32_t* pMin, uint32_t* pMax)
{
    // Each lane starts at values that any entry can replace, so an unused lane cannot affect the
    // result: with three entries only lane 0 is filled, by the loop for the remainder.
    TIndex anMin[4] = {TIndex(~TIndex(0)), TIndex(~TIndex(0)), TIndex(~TIndex(0)), TIndex(~TIndex(0))};
    TIndex anMax[4] = {0, 0, 0, 0};
    uint32_t i = 0;
    for (; i + 4 <= nCount; i += 4)
    {
        TIndex an[4];
        // Copied out because pIndices need not be aligned for TIndex.
        std::memcpy(an, pIndices + static_cast<size_t>(i) * sizeof(TIndex), sizeof(an));
        for (int k = 0; k < 4; ++k)
        {
            anMin[k] = std::min(anMin[k], an[k]);
            anMax[k] = std::max(anMax[k], an[k]);
        }
    }
    for (; i < nCount; ++i)
    {
        TIndex n;
        std::memcpy(&n, pIndices + static_cast<size_t>(i) * sizeof(TIndex), sizeof(n));
        anMin[0] = std::min(anMin[0], n);
        anMax[0] = std::max(anMax[0], n);
    }
    *pMin = std::min(std::min(anMin[0], anMin[1]), std::min(anMin[2], anMin[3]));
    *pMax = std::max(std::max(anMax[0], anMax[1]), std::max(anMax[2], anMax[3]));
}

#if defined(__SSE2__)
// 16-bit entries eight at a time. SSE2 compares signed words only: flipping the top bit maps the
// unsigned order onto the signed one, and back.
void ScanWords(const uint8_t* pIndices, uint32_t nCount, uint32_t* pMin, uint32_t* pMax)
{
    // For example 0x0001 becomes 0x8001 (-32767) and 0xFFFF becomes 0x7FFF (32767), so their
    // signed order is right.
    const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    // Flipped back, these starting values are 0xFFFF and 0, which is what the lanes yield when
    // there are fewer than eight entries.
    __m128i vMin = _mm_set1_epi16(0x7FFF);
    __m128i vMax = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    uint32_t i = 0;
    for (; i + 8 <= nCount; i += 8)
    {
        const __m128i v = _mm_xor_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pIndices + static_cast<size_t>(i) * 2)), flip);
        vMin = _mm_min_epi16(vMin, v);
        vMax = _mm_max_epi16(vMax, v);
    }
    alignas(16) uint16_t anMin[8];
    alignas(16) uint16_t anMax[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(anMin), _mm_xor_si128(vMin, flip));
    _mm_store_si128(reinterpret_cast<__m128i*>(anMax), _mm_xor_si128(vMax, flip));
    uint16_t nMin = 0xFFFF;
    uint16_t nMax = 0;
    for (int k = 0; k < 8; ++k)
    {
        nMin = std::min(nMin, anMin[k]);
        nMax = std::max(nMax, anMax[k]);
    }
    // Takes the up to seven entries left over: of 20, two rounds above read 16 and this loop reads
    // four.
    for (; i < nCount; ++i)
    {
        uint16_t n;
        std::memcpy(&n, pIndices + static_cast<size_t>(i) * 2, sizeof(n));
        nMin = std::min(nMin, n);
        nMax = std::max(nMax, n);
    }
    *pMin = nMin;
    *pMax = nMax;
}
#else
void ScanWords(const uint8_t* pIndices, uint32_t nCount, uint32_t* pMin, uint32_t* pMax)
{
    ScanTyped<uint16_t>(pIndices, nCount, pMin, pMax);
}
#endif

} // namespace

void ScanIndexRange(const uint8_t* pIndices, uint32_t nIndexSize, uint32_t nCount, uint32_t* pMin,
                    uint32_t* pMax)
{
    // An empty run gives a lowest above its highest, which no real run can.
    if (nCount == 0)
    {
        *pMin = 0xFFFFFFFFu;
        *pMax = 0;
        return;
    }
    if constexpr (std::endian::native == std::endian::little)
    {
        if (nIndexSize == 4)
        {
            ScanTyped<uint32_t>(pIndices, nCount, pMin, pMax);
        }
        else
        {
            ScanWords(pIndices, nCount, pMin, pMax);
        }
        return;
    }
    // On other byte orders each entry is put together from its bytes, as the typed scans would
    // read it swapped.
    uint32_t nMin = 0xFFFFFFFFu;
    uint32_t nMax = 0;
    for (uint32_t i = 0; i < nCount; ++i)
    {
        const uint32_t nIndex = ReadIndex(pIndices, nIndexSize, i);
        nMin = std::min(nMin, nIndex);
        nMax = std::max(nMax, nIndex);
    }
    *pMin = nMin;
    *pMax = nMax;
}

void CIndexRanges::Find(const uint8_t* pIndices, uint32_t nIndexSize, uint32_t nFirstByte, uint32_t nCount,
                        uint64_t nWrites, uint32_t* pMin, uint32_t* pMax)
{
    // This also keeps a count of 0 away from the table, where it would match an empty slot.
    if (nCount < MIN_KEPT_COUNT)
    {
        ScanIndexRange(pIndices, nIndexSize, nCount, pMin, pMax);
        return;
    }
    // A failed allocation leaves the pointer null instead of throwing; the range is then scanned
    // directly and the next long range tries again.
    if (!m_aRanges)
    {
        m_aRanges.reset(new (std::nothrow) SRange[SLOTS]);
    }
    if (!m_aRanges)
    {
        ScanIndexRange(pIndices, nIndexSize, nCount, pMin, pMax);
        return;
    }
    // With 2-byte indices, byte 600 and count 36 give 300 * 31 + 36 = 9336, slot 120. Ranges that
    // share a slot replace each other, which costs a new scan but not a wrong answer, since the
    // start and count are compared below.
    SRange& range = m_aRanges[((nFirstByte / nIndexSize) * 31u + nCount) % SLOTS];
    if (range.m_nCount != nCount || range.m_nFirstByte != nFirstByte || range.m_nWrites != nWrites)
    {
        ScanIndexRange(pIndices, nIndexSize, nCount, &range.m_nMin, &range.m_nMax);
        range.m_nWrites = nWrites;
        range.m_nFirstByte = nFirstByte;
        range.m_nCount = nCount;
    }
    *pMin = range.m_nMin;
    *pMax = range.m_nMax;
}

} // namespace Platform
