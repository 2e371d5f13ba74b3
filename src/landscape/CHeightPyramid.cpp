/*
 * Maintains the minimum and maximum heights of square blocks at doubling sizes, either built from
 * the height grid or read from a landscape file. The base level is scanned from the heights and
 * each higher level is merged from the one below, so work has to run from the base upwards. All
 * levels lie in one owned block, which snapshots take over by pointer. After heights change,
 * UpdateHeightPyramid recomputes just the touched blocks and also refreshes the triangle cache,
 * even when no pyramid is built.
 */
#include "landscape/CHeightPyramid.h"

#include "core/CBinaryFile.h"
#include "landscape/CHeightField.h"

#include <algorithm>
#include <cstring>
#include <new>

CHeightPyramid g_HeightPyramid;

namespace
{
int64_t EntriesOf(int32_t nBase, int32_t nTop)
{
    // Each level below the top has four times the entries of the one above: base 1 and top 3 give
    // 1 + 4 + 16 = 21. Even 32 levels fit in 64 bits.
    int64_t nCount = 0;
    for (int32_t k = 0; k <= nTop - nBase; ++k)
        nCount += int64_t(1) << (2 * k);
    return nCount;
}

// The block's range straight from the heights.
SHeightRange ScanBlock(int32_t nLevel, int32_t nColumn, int32_t nRow)
{
    SHeightRange range = EMPTY_HEIGHT_RANGE;
    const int32_t nX0 = nColumn << nLevel, nY0 = nRow << nLevel;
    // The last vertex is included, since neighbouring blocks share it: at level 2, column 1 covers
    // vertices 4 to 8. g_nHeightCells is the index of the last vertex in a row, so the clamp keeps
    // the scan inside the grid.
    const int32_t nX1 = std::min(nX0 + (1 << nLevel), g_nHeightCells);
    const int32_t nY1 = std::min(nY0 + (1 << nLevel), g_nHeightCells);
    for (int32_t y = nY0; y <= nY1; ++y)
    {
        const int16_t* pRow = g_pHeights + static_cast<ptrdiff_t>(y) * g_nHeightSide;
        for (int32_t x = nX0; x <= nX1; ++x)
            range.Widen(pRow[x]);
    }
    return range;
}

// Levels of a pyramid section: 1 <= base <= top = the grid's n.
bool ReadLevels(CBinaryFile& file, int32_t nLevels, int32_t& nBase, int32_t& nTop)
{
    uint16_t anLevels[2] = {};
    if (!file.CheckMarker(nullptr) || !file.Read(anLevels, sizeof(anLevels)))
        return false;
    nBase = anLevels[0];
    nTop = anLevels[1];
    return nBase >= 1 && nBase <= nTop && nTop == nLevels && nTop < MAX_PYRAMID_LEVELS;
}
} // namespace

CHeightPyramidData::CHeightPyramidData() : m_apLevels{}, m_nBase(0), m_nTop(0), m_pBlock(nullptr) {}

CHeightPyramidData::~CHeightPyramidData()
{
    delete[] m_pBlock;
}

CHeightPyramid::CHeightPyramid() : m_apLevels{}, m_nBase(0), m_nTop(0), m_pBlock(nullptr) {}

CHeightPyramid::~CHeightPyramid()
{
    Free();
}

void CHeightPyramid::Free()
{
    delete[] m_pBlock;
    m_pBlock = nullptr;
    std::memset(m_apLevels, 0, sizeof(m_apLevels));
    m_nBase = m_nTop = 0;
}

int64_t CHeightPyramid::GetEntryCount() const
{
    return m_pBlock != nullptr ? EntriesOf(m_nBase, m_nTop) : 0;
}

bool CHeightPyramid::Allocate(int32_t nBase, int32_t nTop)
{
    Free();
    if (nBase < 0 || nBase > nTop || nTop >= MAX_PYRAMID_LEVELS)
        return false;
    m_pBlock = new (std::nothrow) SHeightRange[static_cast<size_t>(EntriesOf(nBase, nTop))];
    if (m_pBlock == nullptr)
        return false;
    m_nBase = nBase;
    m_nTop = nTop;
    // The top level comes first: with top 3, level 3 starts at entry 0, level 2 at 1 and level 1
    // at 5. The entries are not initialised, so the caller must fill them all or free the block.
    SHeightRange* pLevel = m_pBlock;
    for (int32_t nLevel = nTop; nLevel >= nBase; --nLevel)
    {
        m_apLevels[nLevel] = pLevel;
        pLevel += int64_t(1) << (2 * (nTop - nLevel));
    }
    return true;
}

SHeightRange CHeightPyramid::ComputeEntry(int32_t nLevel, int32_t nColumn, int32_t nRow) const
{
    if (nLevel == m_nBase)
        return ScanBlock(nLevel, nColumn, nRow);
    // The four children must be up to date already. Entry (1, 0) of level 3 merges entries (2, 0),
    // (3, 0), (2, 1) and (3, 1) of level 2.
    SHeightRange range = Entry(nLevel - 1, 2 * nColumn, 2 * nRow);
    range.Merge(Entry(nLevel - 1, 2 * nColumn + 1, 2 * nRow));
    range.Merge(Entry(nLevel - 1, 2 * nColumn, 2 * nRow + 1));
    range.Merge(Entry(nLevel - 1, 2 * nColumn + 1, 2 * nRow + 1));
    return range;
}

bool CHeightPyramid::Build(int32_t nBase, int32_t nTop)
{
    if (g_pHeights == nullptr || nTop != g_nHeightLevels || !Allocate(nBase, nTop))
    {
        Free();
        return false;
    }
    // Ascending order matters, because ComputeEntry reads the level below for everything above the
    // base.
    for (int32_t nLevel = nBase; nLevel <= nTop; ++nLevel)
    {
        const int32_t nBlocks = 1 << (nTop - nLevel);
        for (int32_t r = 0; r < nBlocks; ++r)
            for (int32_t c = 0; c < nBlocks; ++c)
                Entry(nLevel, c, r) = ComputeEntry(nLevel, c, r);
    }
    // Whoever rebuilds the pyramid after writing heights has changed the query's cache too.
    RebuildTriangleCells();
    return true;
}

bool CHeightPyramid::Read(CBinaryFile& file, int32_t nLevels)
{
    Free();
    int32_t nBase = 0, nTop = 0;
    // The size is checked against the rest of the file before anything is allocated, so that bad
    // level numbers cannot ask for a huge block. Base 1 and top 3 need 21 * 4 = 84 bytes.
    if (!ReadLevels(file, nLevels, nBase, nTop) ||
        file.GetRemaining() < EntriesOf(nBase, nTop) * static_cast<int64_t>(sizeof(SHeightRange)) ||
        !Allocate(nBase, nTop))
        return false;
    if (!file.Read(m_pBlock, static_cast<size_t>(GetEntryCount()) * sizeof(SHeightRange)) ||
        !file.CheckMarker(nullptr))
    {
        Free();
        return false;
    }
    return true;
}

bool CHeightPyramid::ReadEightBit(CBinaryFile& file, int32_t nLevels)
{
    Free();
    int32_t nBase = 0, nTop = 0;
    const int64_t nCount = ReadLevels(file, nLevels, nBase, nTop) ? EntriesOf(nBase, nTop) : -1;
    if (nCount < 0 || file.GetRemaining() < nCount * 2 || !Allocate(nBase, nTop))
        return false;
    // The codes go into the back half of the block and widen forwards: entry i's two bytes sit at
    // byte 2 nCount + 2 i, never before the 4 bytes entry i becomes.
    uint8_t* pCodes = reinterpret_cast<uint8_t*>(m_pBlock) + nCount * 2;
    if (!file.Read(pCodes, static_cast<size_t>(nCount) * 2) || !file.CheckMarker(nullptr))
    {
        Free();
        return false;
    }
    for (int64_t i = 0; i < nCount; ++i)
    {
        // Both codes must be in locals before the store, as the last entry overlaps its own codes:
        // with 21 entries, entry 20 fills bytes 80 to 83 and its codes are bytes 82 and 83. Codes
        // 0 and 255 become -2550 and 2550, which fit 16 bits.
        const int32_t nMin = pCodes[2 * i] * 20 - 2550, nMax = pCodes[2 * i + 1] * 20 - 2550;
        m_pBlock[i] = SHeightRange{static_cast<int16_t>(nMin), static_cast<int16_t>(nMax)};
    }
    return true;
}

bool CHeightPyramid::Write(CBinaryFile& file) const
{
    if (m_pBlock == nullptr)
        return false;
    const uint16_t anLevels[2] = {static_cast<uint16_t>(m_nBase), static_cast<uint16_t>(m_nTop)};
    // The block already has the file's order, top level first, so one write covers all levels.
    return file.WriteMarker(nullptr) && file.Write(anLevels, sizeof(anLevels)) &&
           file.Write(m_pBlock, static_cast<size_t>(GetEntryCount()) * sizeof(SHeightRange)) &&
           file.WriteMarker(nullptr);
}

bool CHeightPyramid::CheckConsistency() const
{
    if (m_pBlock == nullptr || g_pHeights == nullptr || m_nTop != g_nHeightLevels)
        return false;
    for (int32_t nLevel = m_nBase; nLevel <= m_nTop; ++nLevel)
    {
        const int32_t nBlocks = 1 << (m_nTop - nLevel);
        for (int32_t r = 0; r < nBlocks; ++r)
            for (int32_t c = 0; c < nBlocks; ++c)
            {
                // Scans the heights at every level instead of merging children, so a wrong child
                // cannot vouch for its parent.
                const SHeightRange expected = ScanBlock(nLevel, c, r);
                const SHeightRange& stored = Entry(nLevel, c, r);
                if (stored.m_nMin != expected.m_nMin || stored.m_nMax != expected.m_nMax)
                    return false;
            }
    }
    return true;
}

void CHeightPyramid::MoveTo(CHeightPyramidData& data)
{
    delete[] data.m_pBlock;
    std::memcpy(data.m_apLevels, m_apLevels, sizeof(m_apLevels));
    data.m_nBase = m_nBase;
    data.m_nTop = m_nTop;
    data.m_pBlock = m_pBlock;
    // The block now belongs to data. Without this line Free would delete it; as it is, Free just
    // clears the level pointers and numbers. The copied level pointers stay valid because the
    // block itself does not move.
    m_pBlock = nullptr;
    Free();
}

void CHeightPyramid::MoveFrom(CHeightPyramidData& data)
{
    Free();
    std::memcpy(m_apLevels, data.m_apLevels, sizeof(m_apLevels));
    m_nBase = data.m_nBase;
    m_nTop = data.m_nTop;
    m_pBlock = data.m_pBlock;
    data.m_pBlock = nullptr;
    std::memset(data.m_apLevels, 0, sizeof(data.m_apLevels));
    data.m_nBase = data.m_nTop = 0;
}

void UpdateHeightPyramid(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1)
{
    if (g_pHeights != nullptr)
        UpdateTriangleCells(nX0, nY0, nX1, nY1);
    CHeightPyramid& pyramid = g_HeightPyramid;
    if (!pyramid.IsBuilt() || g_pHeights == nullptr)
        return;
    const int32_t nSide = g_nHeightSide;
    nX0 = std::max(nX0, 0);
    nY0 = std::max(nY0, 0);
    nX1 = std::min(nX1, nSide);
    nY1 = std::min(nY1, nSide);
    if (nX0 >= nX1 || nY0 >= nY1)
        return;
    // A changed vertex on a block border belongs to the blocks on both sides: one vertex more at the
    // low end; at the high end the last vertex of the map has no block beyond it.
    const int32_t nLowX = nX0 > 0 ? nX0 - 1 : 0, nLowY = nY0 > 0 ? nY0 - 1 : 0;
    // On a grid of side 9, a change of vertex 4 alone gives low 3 and high 4, hence blocks 0 and 1
    // at level 2. Vertex 8 gives 7 for both, hence block 1 alone.
    const int32_t nHighX = nX1 == nSide ? nX1 - 2 : nX1 - 1, nHighY = nY1 == nSide ? nY1 - 2 : nY1 - 1;
    // From the base upwards, so that each parent merges children that are already renewed.
    for (int32_t nLevel = pyramid.GetBase(); nLevel <= pyramid.GetTop(); ++nLevel)
        for (int32_t r = nLowY >> nLevel; r <= (nHighY >> nLevel); ++r)
            for (int32_t c = nLowX >> nLevel; c <= (nHighX >> nLevel); ++c)
                pyramid.Entry(nLevel, c, r) = pyramid.ComputeEntry(nLevel, c, r);
}
