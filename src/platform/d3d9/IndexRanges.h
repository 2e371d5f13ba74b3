#pragma once

// The lowest and highest index of a run of indices, which every indexed draw checks against its
// vertices, and the ranges an index buffer was drawn with, remembered until its indices are
// written again: a mesh drawn many times a frame has its indices read once. Internal to the
// devices.

#include <cstdint>
#include <memory>

namespace Platform
{

// Index i of an index list of 16- or 32-bit little-endian entries.
inline uint32_t ReadIndex(const uint8_t* pIndices, uint32_t nIndexSize, uint32_t i)
{
    const uint8_t* p = pIndices + static_cast<size_t>(i) * nIndexSize;
    uint32_t nIndex = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
    if (nIndexSize == 4)
    {
        nIndex |= (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    return nIndex;
}

// The lowest and highest of nCount little-endian indices of nIndexSize (2 or 4) bytes.
void ScanIndexRange(const uint8_t* pIndices, uint32_t nIndexSize, uint32_t nCount, uint32_t* pMin,
                    uint32_t* pMax);

class CIndexRanges
{
public:
    // The lowest and highest of the nCount indices that start nFirstByte bytes into the buffer
    // (at pIndices), scanned unless the same range was scanned since the buffer's write count
    // last moved. The caller never asks while the buffer is locked: its memory may change then.
    void Find(const uint8_t* pIndices, uint32_t nIndexSize, uint32_t nFirstByte, uint32_t nCount,
              uint64_t nWrites, uint32_t* pMin, uint32_t* pMax);

    // Ranges this short are scanned every time: the look-up would cost about as much.
    static constexpr uint32_t MIN_KEPT_COUNT = 24;
    // Ranges kept, one per slot, chosen by the range's start and length.
    static constexpr uint32_t SLOTS = 256;

private:
    struct SRange
    {
        uint64_t m_nWrites = 0;
        uint32_t m_nFirstByte = 0;
        uint32_t m_nCount = 0; // 0: the slot holds nothing
        uint32_t m_nMin = 0;
        uint32_t m_nMax = 0;
    };
    // Made at the first range worth keeping: most buffers never draw one.
    std::unique_ptr<SRange[]> m_aRanges;
};

} // namespace Platform
