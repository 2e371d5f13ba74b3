// The boundary's inner cells: a point deep inside the playable area is known to be inside from one
// look at a grid, not from the polygon walk of PointInPolygon.

#include "navigation/CAIMap.h"

#include <algorithm>
#include <cmath>

namespace
{
// Cells along a side of the map.
constexpr int INNER_CELLS = 128;
// A marked cell keeps this far from the boundary, far above the polygon test's tolerances and the
// rounding of a point's cell index, so that every point in it is inside by that test too.
constexpr float INNER_MARGIN = 1.0f;
} // namespace

void CAIMap::MakeInnerCells()
{
    m_abInnerCells.clear();
    m_fInnerCellSize = 0.0f;
    const int nCount = m_aBoundary.GetSize();
    if (nCount < 3 || !(m_fSide > 0.0f))
        return;
    const float fCell = m_fSide / static_cast<float>(INNER_CELLS);
    // A point of the cell lies within half its diagonal of the centre: a centre that far and the
    // margin more from every edge, and inside, leaves the whole cell inside.
    const float fReach = fCell * 0.70710678f + INNER_MARGIN;
    const float fReachSq = fReach * fReach;
    m_abInnerCells.assign(static_cast<size_t>(INNER_CELLS * INNER_CELLS), 0);
    const SPoint2D* pPoints = m_aBoundary.GetData();
    for (int j = 0; j < INNER_CELLS; ++j)
        for (int i = 0; i < INNER_CELLS; ++i)
        {
            const SPoint2D c{(static_cast<float>(i) + 0.5f) * fCell, (static_cast<float>(j) + 0.5f) * fCell};
            bool bClear = PointInPolygon(c, pPoints, nCount) == ppINSIDE;
            for (int k = 0; bClear && k < nCount; ++k)
                bClear =
                    PointSegmentDistanceSq(c, pPoints[k], pPoints[k + 1 < nCount ? k + 1 : 0]) > fReachSq;
            m_abInnerCells[static_cast<size_t>(j * INNER_CELLS + i)] = bClear ? 1 : 0;
        }
    m_fInnerCellSize = fCell;
}

// Asked only by IsInsideMap, for a point strictly inside the map's square: each coordinate over the
// cell size is positive and at most about INNER_CELLS, so clamped to the last cell it truncates to
// the floor, the cell FloorToIndex would give. Every unit asks this in every sub-step.
bool CAIMap::IsInInnerCell(SPoint2D p) const
{
    if (m_abInnerCells.empty())
        return false;
    constexpr float LAST_CELL = static_cast<float>(INNER_CELLS - 1);
    const int i = static_cast<int>(std::min(p.x / m_fInnerCellSize, LAST_CELL));
    const int j = static_cast<int>(std::min(p.y / m_fInnerCellSize, LAST_CELL));
    return m_abInnerCells[static_cast<size_t>(j * INNER_CELLS + i)] != 0;
}
