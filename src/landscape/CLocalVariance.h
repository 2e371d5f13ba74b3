#pragma once

#include <cstdint>

class CBinaryFile;

// One error-map entry of a local variance: the code and whether ApplyVariance raised the map with it.
struct SVarianceEntry
{
    uint8_t m_nCode;
    uint8_t m_bRaised;
};

// A rectangle of error-map entries of one kind at one level: vertices x0, x0 + 2^level, ... below x1,
// and the same in y. The flag bits leave corner entries out when the rectangle is written into the
// map: 1 the first entry of the first row, 2 its last, 4 the first entry of the last row, 8 its last.
class CVarianceRect
{
public:
    CVarianceRect();
    ~CVarianceRect();
    CVarianceRect(const CVarianceRect&) = delete;
    CVarianceRect& operator=(const CVarianceRect&) = delete;

    int32_t GetColumns(int32_t nLevel) const { return (m_nX1 - m_nX0) >> nLevel; }
    int32_t GetRows(int32_t nLevel) const { return (m_nY1 - m_nY0) >> nLevel; }
    bool IsEmpty() const { return m_pEntries == nullptr; }
    // Makes the rectangle of vertices (x0, y0) stepping 2^level, columns x rows entries, all clear.
    bool Set(int32_t nX0, int32_t nY0, int32_t nColumns, int32_t nRows, int32_t nLevel);
    void Clear();

    // x0, y0, x1, y1, flags, a presence word, the entries, the marker "CVarianceRect". Loading
    // refuses a rectangle whose entries would not all be vertices of the current grid at that level.
    bool SaveLoad(CBinaryFile& file, int32_t nLevel, bool bSave);

    int32_t m_nX0;
    int32_t m_nY0;
    int32_t m_nX1; // exclusive
    int32_t m_nY1;
    int32_t m_nFlags;
    SVarianceEntry* m_pEntries; // owned; columns x rows, row by row
};

// The error-map entries of every split vertex whose error a change of heights in one rectangle may
// alter, computed from the heights as the error map's build would (TerrainErrors.h). Levels 1 ... L,
// each with square centres (not at level L), horizontal-edge and vertical-edge midpoints.
class CLocalVariance
{
public:
    enum EKind
    {
        CENTRES = 0,
        HORIZONTAL_EDGES = 1,
        VERTICAL_EDGES = 2,
    };
    static constexpr int32_t MAX_LEVELS = 31;

    CLocalVariance();
    ~CLocalVariance() = default;
    CLocalVariance(const CLocalVariance&) = delete;
    CLocalVariance& operator=(const CLocalVariance&) = delete;

    // For the changed vertices x0 ... x1 - 1 by y0 ... y1 - 1 of the current grid, L levels (1 to
    // the grid's n). False when the rectangle or L do not fit the grid.
    bool Compute(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1, int32_t nLevels);
    void Clear();
    // The level count, the three rectangles of all 32 level records, the marker "CLocalVariance".
    bool SaveLoad(CBinaryFile& file, bool bSave);

    int32_t GetLevels() const { return m_nLevels; }
    CVarianceRect& Get(int32_t nLevel, EKind eKind) { return m_aRects[nLevel][eKind]; }
    const CVarianceRect& Get(int32_t nLevel, EKind eKind) const { return m_aRects[nLevel][eKind]; }

    // Calls fn(code at the map vertex, entry) for every entry that is written into the error map, in
    // the writers' order: per level the centres, then the horizontal and the vertical edges, each
    // rectangle row by row without its flagged corners.
    template <class TFunction>
    void ForEachWritten(TFunction fn) const;

private:
    int32_t m_nLevels;
    CVarianceRect m_aRects[32][3];
};

template <class TFunction>
void CLocalVariance::ForEachWritten(TFunction fn) const
{
    for (int32_t nLevel = 1; nLevel <= m_nLevels; ++nLevel)
        for (int32_t nKind = CENTRES; nKind <= VERTICAL_EDGES; ++nKind)
        {
            const CVarianceRect& rect = m_aRects[nLevel][nKind];
            if (rect.IsEmpty())
                continue;
            const int32_t nColumns = rect.GetColumns(nLevel), nRows = rect.GetRows(nLevel);
            SVarianceEntry* pEntry = rect.m_pEntries;
            for (int32_t r = 0; r < nRows; ++r)
                for (int32_t c = 0; c < nColumns; ++c, ++pEntry)
                {
                    const bool bFirstColumn = c == 0, bLastColumn = c == nColumns - 1;
                    if ((r == 0 &&
                         ((bFirstColumn && (rect.m_nFlags & 1)) || (bLastColumn && (rect.m_nFlags & 2)))) ||
                        (r == nRows - 1 &&
                         ((bFirstColumn && (rect.m_nFlags & 4)) || (bLastColumn && (rect.m_nFlags & 8)))))
                        continue;
                    fn(rect.m_nX0 + (c << nLevel), rect.m_nY0 + (r << nLevel), *pEntry);
                }
        }
}
