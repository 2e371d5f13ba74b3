/*
 * Finds the error-map entries that a change of heights in one rectangle can alter, and holds them
 * level by level until they are written. Compute sizes up to three rectangles per level from the
 * changed vertices, fills them with freshly encoded errors and flags the corners out of reach;
 * ForEachWritten later walks the entries and skips those corners. Both rely on one layout: entries
 * row by row, one level step apart. SaveLoad runs the same sequence of fields in both directions,
 * so a saved rectangle is read back in the order it was written.
 */
#include "landscape/CLocalVariance.h"

#include "core/CBinaryFile.h"
#include "landscape/CHeightField.h"
#include "landscape/TerrainErrors.h"

#include <new>

// The bounds start reversed (1 to 0), so a loop from x0 up to x1 takes no step. Emptiness is told
// by the null pointer, as GetColumns gives (0 - 1) >> level = -1 here.
CVarianceRect::CVarianceRect() : m_nX0(1), m_nY0(1), m_nX1(0), m_nY1(0), m_nFlags(0), m_pEntries(nullptr) {}

CVarianceRect::~CVarianceRect()
{
    delete[] m_pEntries;
}

void CVarianceRect::Clear()
{
    delete[] m_pEntries;
    m_pEntries = nullptr;
    m_nX0 = m_nY0 = 1;
    m_nX1 = m_nY1 = m_nFlags = 0;
}

bool CVarianceRect::Set(int32_t nX0, int32_t nY0, int32_t nColumns, int32_t nRows, int32_t nLevel)
{
    // Freeing first means that a failed Set leaves an empty rectangle, not the old one. It also
    // resets the flags, so Compute has to store them after Set.
    Clear();
    if (nColumns <= 0 || nRows <= 0)
        return false;
    m_pEntries =
        new (std::nothrow) SVarianceEntry[static_cast<size_t>(nColumns) * static_cast<size_t>(nRows)]();
    if (m_pEntries == nullptr)
        return false;
    m_nX0 = nX0;
    m_nY0 = nY0;
    // The upper bound lies a full step past the last entry: x0 = 4 with 3 columns at level 3 gives
    // x1 = 28, with entries at 4, 12 and 20.
    m_nX1 = nX0 + (nColumns << nLevel);
    m_nY1 = nY0 + (nRows << nLevel);
    return true;
}

bool CVarianceRect::SaveLoad(CBinaryFile& file, int32_t nLevel, bool bSave)
{
    int32_t nPresent = m_pEntries != nullptr ? 1 : 0;
    int32_t anFields[5] = {m_nX0, m_nY0, m_nX1, m_nY1, m_nFlags};
    if (!file.SaveLoad(anFields, sizeof(anFields), bSave) || !file.SaveLoadInt(nPresent, bSave))
        return false;
    if (!bSave)
    {
        // Clear resets the bounds, so it must run before the loaded ones are stored.
        Clear();
        m_nX0 = anFields[0];
        m_nY0 = anFields[1];
        m_nX1 = anFields[2];
        m_nY1 = anFields[3];
        m_nFlags = anFields[4];
        if (nPresent != 0)
        {
            // Every entry must be a vertex of the grid: the writers index the error map with them.
            const int64_t nStep = int64_t(1) << nLevel, N = g_nHeightCells;
            // Widened before subtracting, so that bounds read from the file cannot overflow the
            // difference.
            const int64_t nWidth = int64_t(m_nX1) - m_nX0, nHeight = int64_t(m_nY1) - m_nY0;
            if (g_pHeights == nullptr || m_nFlags < 0 || m_nFlags > 15 || m_nX0 < 0 || m_nY0 < 0 ||
                nWidth <= 0 || nHeight <= 0 || nWidth % nStep != 0 || nHeight % nStep != 0 ||
                m_nX1 - nStep > N || m_nY1 - nStep > N)
                return false;
            const int64_t nCount = (nWidth / nStep) * (nHeight / nStep);
            // Tested before allocating: a count that the rest of the file cannot hold fails here
            // without reserving memory for it.
            if (file.GetRemaining() < nCount * static_cast<int64_t>(sizeof(SVarianceEntry)))
                return false;
            m_pEntries = new (std::nothrow) SVarianceEntry[static_cast<size_t>(nCount)];
            if (m_pEntries == nullptr)
                return false;
        }
    }
    if (m_pEntries != nullptr &&
        !file.SaveLoad(m_pEntries,
                       static_cast<size_t>(GetColumns(nLevel)) * static_cast<size_t>(GetRows(nLevel)) *
                           sizeof(SVarianceEntry),
                       bSave))
        return false;
    return file.SaveLoadMarker("CVarianceRect", bSave);
}

CLocalVariance::CLocalVariance() : m_nLevels(0) {}

void CLocalVariance::Clear()
{
    m_nLevels = 0;
    for (auto& aLevel : m_aRects)
        for (CVarianceRect& rect : aLevel)
            rect.Clear();
}

namespace
{
// The corner flags of an edge rectangle: a corner entry whose diamond |px - x| + |py - y| <= h cannot
// reach the changed rectangle is left out.
int32_t CornerFlags(const CVarianceRect& rect, int32_t nLevel, int32_t nX0, int32_t nY0, int32_t nX1,
                    int32_t nY1)
{
    const int32_t h = 1 << (nLevel - 1);
    const int32_t nFirstX = rect.m_nX0, nFirstY = rect.m_nY0;
    const int32_t nLastX = rect.m_nX1 - (1 << nLevel), nLastY = rect.m_nY1 - (1 << nLevel);
    int32_t nFlags = 0;
    // The largest x + y in the diamond is the entry's sum plus h, and the smallest in the changed
    // rectangle is x0 + y0; if the first is lower, the two cannot meet. The next two tests do the
    // same with y - x and x - y, and the last compares the smallest sum of the diamond with the
    // largest of the rectangle.
    if (nFirstX + nFirstY + h < nX0 + nY0)
        nFlags |= 1;
    if ((nFirstY - nLastX) + h < nY0 - (nX1 - 1))
        nFlags |= 2;
    if ((nFirstX - nLastY) + h < nX0 - (nY1 - 1))
        nFlags |= 4;
    if ((nLastX + nLastY) - h > (nX1 - 1) + (nY1 - 1))
        nFlags |= 8;
    // With one row, flags 1 and 4 name the same entry, as do 2 and 8, so either one sets its pair;
    // with one column the pairs are 1 and 2, 4 and 8. Example at level 3: for the changed vertex
    // (1, 5) the only horizontal entry is (4, 8). 12 - 4 > 6 sets 8, the row step makes it 10 and
    // the column step 15.
    if (rect.GetRows(nLevel) == 1)
    {
        const int32_t nLeft = (nFlags & 1) || (nFlags & 4) ? 5 : 0,
                      nRight = (nFlags & 2) || (nFlags & 8) ? 10 : 0;
        nFlags = nLeft | nRight;
    }
    if (rect.GetColumns(nLevel) == 1)
    {
        const int32_t nTop = (nFlags & 1) || (nFlags & 2) ? 3 : 0,
                      nBottom = (nFlags & 4) || (nFlags & 8) ? 12 : 0;
        nFlags = nTop | nBottom;
    }
    return nFlags;
}

// Fills the rectangle's entries with the encoded errors of their vertices.
template <class TError>
void FillRect(CVarianceRect& rect, int32_t nLevel, TError error)
{
    SVarianceEntry* pEntry = rect.m_pEntries;
    // The walk must match the row-by-row storage, since pEntry just advances by one per vertex.
    for (int32_t y = rect.m_nY0; y < rect.m_nY1; y += 1 << nLevel)
        for (int32_t x = rect.m_nX0; x < rect.m_nX1; x += 1 << nLevel, ++pEntry)
            *pEntry = SVarianceEntry{EncodeError(error(x, y)), 0};
}
} // namespace

bool CLocalVariance::Compute(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1, int32_t nLevels)
{
    Clear();
    const int32_t N = g_nHeightCells;
    // Vertices run from 0 to N, so the exclusive bounds may reach N + 1. A refusal leaves the
    // object empty with 0 levels.
    if (g_pHeights == nullptr || nLevels < 1 || nLevels > g_nHeightLevels || nLevels > MAX_LEVELS ||
        nX0 < 0 || nY0 < 0 || nX0 >= nX1 || nY0 >= nY1 || nX1 > N + 1 || nY1 > N + 1)
        return false;
    m_nLevels = nLevels;
    // The last vertex of the map belongs to no square beyond it.
    const int32_t nHighX = nX1 == N + 1 ? nX1 - 2 : nX1 - 1, nHighY = nY1 == N + 1 ? nY1 - 2 : nY1 - 1;
    for (int32_t i = 1; i <= nLevels; ++i)
    {
        const int32_t s = 1 << i, h = s / 2;
        // A vertex on a square's border belongs to the squares on both sides, hence the - 1. At i
        // = 3, changing only x = 8 gives a0 = 7 >> 3 = 0 and a1 = 8 >> 3 = 1.
        const int32_t a0 = nX0 == 0 ? 0 : (nX0 - 1) >> i, a1 = nHighX >> i;
        const int32_t b0 = nY0 == 0 ? 0 : (nY0 - 1) >> i, b1 = nHighY >> i;
        bool bSet = true;
        if (i < nLevels)
        {
            CVarianceRect& centres = m_aRects[i][CENTRES];
            bSet = centres.Set(a0 * s + h, b0 * s + h, a1 - a0 + 1, b1 - b0 + 1, i);
            if (bSet)
                FillRect(centres, i, [i](int32_t x, int32_t y) { return SquareError(x, y, i); });
        }
        // Picks the grid lines within h of a changed vertex. At i = 3 (h = 4), changing only y = 5
        // gives r0 = r1 = 1, the line y = 8; y = 4 is equally far from two lines and gives 0 and
        // 1.
        const int32_t r0 = (nY0 + h - 1) >> i, r1 = (nY1 + h - 1) >> i;
        CVarianceRect& horizontal = m_aRects[i][HORIZONTAL_EDGES];
        bSet = bSet && horizontal.Set(a0 * s + h, r0 * s, a1 - a0 + 1, r1 - r0 + 1, i);
        const int32_t q0 = (nX0 + h - 1) >> i, q1 = (nX1 + h - 1) >> i;
        CVarianceRect& vertical = m_aRects[i][VERTICAL_EDGES];
        bSet = bSet && vertical.Set(q0 * s, b0 * s + h, q1 - q0 + 1, b1 - b0 + 1, i);
        if (!bSet)
        {
            // Levels already filled are dropped too, so a failed Compute leaves no partial result.
            Clear();
            return false;
        }
        FillRect(horizontal, i, [i](int32_t x, int32_t y) { return MidpointError(x, y, i, true); });
        FillRect(vertical, i, [i](int32_t x, int32_t y) { return MidpointError(x, y, i, false); });
        horizontal.m_nFlags = CornerFlags(horizontal, i, nX0, nY0, nX1, nY1);
        vertical.m_nFlags = CornerFlags(vertical, i, nX0, nY0, nX1, nY1);
    }
    return true;
}

bool CLocalVariance::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!bSave)
        Clear();
    int32_t nLevels = m_nLevels;
    if (!file.SaveLoadInt(nLevels, bSave) || nLevels < 0 || nLevels > MAX_LEVELS)
        return false;
    // Stored only after the range check, because ForEachWritten indexes the level array up to this
    // count.
    m_nLevels = nLevels;
    for (int32_t nLevel = 0; nLevel < 32; ++nLevel)
        for (CVarianceRect& rect : m_aRects[nLevel])
            if (!rect.SaveLoad(file, nLevel, bSave))
            {
                // A failed load drops whatever was read so far, while a failed save leaves the
                // object as it was.
                if (!bSave)
                    Clear();
                return false;
            }
    if (!file.SaveLoadMarker("CLocalVariance", bSave))
    {
        if (!bSave)
            Clear();
        return false;
    }
    return true;
}
