#pragma once

#include <cstdint>

class CBinaryFile;

// The lowest and highest height of a block, in height units. An empty accumulator holds 0x7FFF and
// -32768, so that any height widens it.
struct SHeightRange
{
    int16_t m_nMin;
    int16_t m_nMax;

    void Widen(int32_t nHeight)
    {
        if (nHeight < m_nMin)
            m_nMin = static_cast<int16_t>(nHeight);
        if (nHeight > m_nMax)
            m_nMax = static_cast<int16_t>(nHeight);
    }
    void Merge(const SHeightRange& other)
    {
        if (other.m_nMin < m_nMin)
            m_nMin = other.m_nMin;
        if (other.m_nMax > m_nMax)
            m_nMax = other.m_nMax;
    }
};
static_assert(sizeof(SHeightRange) == 4, "pyramid entries are 4 bytes in files");

constexpr SHeightRange EMPTY_HEIGHT_RANGE = {0x7FFF, -32768};
constexpr int32_t MAX_PYRAMID_LEVELS = 32;

// A pyramid moved out of the program-wide one (a parked landscape); frees its block when destroyed.
class CHeightPyramidData
{
public:
    CHeightPyramidData();
    virtual ~CHeightPyramidData();
    CHeightPyramidData(const CHeightPyramidData&) = delete;
    CHeightPyramidData& operator=(const CHeightPyramidData&) = delete;

    SHeightRange* m_apLevels[MAX_PYRAMID_LEVELS];
    int32_t m_nBase;
    int32_t m_nTop;
    SHeightRange* m_pBlock; // owned: all levels, the top one first
};

// Minimum and maximum heights of square blocks, level L (base <= L <= top) of 2^L cells a block,
// so that range queries and ray tests skip whole blocks. Entry (L, column c, row r) covers the
// vertices c 2^L ... (c + 1) 2^L by r 2^L ... (r + 1) 2^L, both ends included: neighbours share
// their border vertices. The top level is n and has one entry for the whole map.
class CHeightPyramid
{
public:
    CHeightPyramid();
    ~CHeightPyramid();
    CHeightPyramid(const CHeightPyramid&) = delete;
    CHeightPyramid& operator=(const CHeightPyramid&) = delete;

    // Builds every level from base to top from the current height grid. False on bad levels or
    // short memory (the pyramid is then empty).
    bool Build(int32_t nBase, int32_t nTop);
    // The entry of a block from the heights (at the base level) or from its four children.
    SHeightRange ComputeEntry(int32_t nLevel, int32_t nColumn, int32_t nRow) const;
    void Free();
    bool IsBuilt() const { return m_pBlock != nullptr; }

    // The pyramid section of a landscape file: marker, base, top (2 bytes each), the entries top
    // level first, marker. Reading requires 1 <= base <= top = nLevels and the entries in the file.
    bool Read(CBinaryFile& file, int32_t nLevels);
    bool Write(CBinaryFile& file) const;
    // An old file's pyramid of 2-byte entries (a minimum and a maximum code, each 20 x code - 2550),
    // converted into this one.
    bool ReadEightBit(CBinaryFile& file, int32_t nLevels);

    // Recomputes every entry from the heights; false at the first that differs.
    bool CheckConsistency() const;

    SHeightRange& Entry(int32_t nLevel, int32_t nColumn, int32_t nRow) const
    {
        return m_apLevels[nLevel][(static_cast<int64_t>(nRow) << (m_nTop - nLevel)) + nColumn];
    }
    int32_t GetBase() const { return m_nBase; }
    int32_t GetTop() const { return m_nTop; }

    void MoveTo(CHeightPyramidData& data);
    void MoveFrom(CHeightPyramidData& data);

private:
    bool Allocate(int32_t nBase, int32_t nTop);
    // Entries of all levels from base to top.
    int64_t GetEntryCount() const;

    SHeightRange* m_apLevels[MAX_PYRAMID_LEVELS];
    int32_t m_nBase;
    int32_t m_nTop;
    SHeightRange* m_pBlock;
};

extern CHeightPyramid g_HeightPyramid;

// Brings the pyramid up to date after the heights of vertices x0 ... x1 - 1 by y0 ... y1 - 1 changed:
// every block holding one of them, at every level, and the height query's cache of their cells.
void UpdateHeightPyramid(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1);
