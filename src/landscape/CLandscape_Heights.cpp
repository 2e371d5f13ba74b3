#include "core/Math.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/CLandscape.h"
#include "landscape/TerrainParameters.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float NORMAL_EPSILON = 1e-12f;

// The cell under a grid point and the point's place in it. The far map edge belongs to the last
// cell (with a fraction of 1). CellOf and Normalized are always inlined: a placed unit asks for the
// normal under it every sub-step, and the two calls cost as much as the rest of the answer.
struct SCellPoint
{
    int32_t ix, iy;
    float fx, fy;
};

// The callers have checked 0 <= gx, gy <= N (NaN refused): clamped to the last cell first, the
// float is in range and its truncation is the floor, the cell FloorToIndex would give.
[[gnu::always_inline]] inline SCellPoint CellOf(float gx, float gy)
{
    const float fLast = static_cast<float>(g_nGridCells - 1);
    SCellPoint cell;
    cell.ix = static_cast<int32_t>(std::min(gx, fLast));
    cell.iy = static_cast<int32_t>(std::min(gy, fLast));
    cell.fx = gx - static_cast<float>(cell.ix);
    cell.fy = gy - static_cast<float>(cell.iy);
    return cell;
}

// The four corner heights of a cell, (ix, iy) first, x before y.
struct SCellHeights
{
    float h00, h10, h01, h11;
};

SCellHeights HeightsOf(const SCellPoint& cell)
{
    const int16_t* p = g_pHeights + static_cast<ptrdiff_t>(cell.iy) * g_nHeightSide + cell.ix;
    return SCellHeights{static_cast<float>(p[0]), static_cast<float>(p[1]),
                        static_cast<float>(p[g_nHeightSide]), static_cast<float>(p[g_nHeightSide + 1])};
}

bool OddCell(const SCellPoint& cell)
{
    return ((cell.ix + cell.iy) & 1) != 0;
}

[[gnu::always_inline]] inline CVector3 Normalized(const CVector3& v)
{
    const float fLength2 = v.LengthSquared();
    return fLength2 > NORMAL_EPSILON ? v * (1.0f / std::sqrt(fLength2)) : CVector3(0.0f, 0.0f, 0.0f);
}

// Exact minimum and maximum of the vertices x0 ... x1 - 1 by y0 ... y1 - 1: the interior aligned to
// the pyramid's base blocks comes from the pyramid, the strips around it from the heights.
SHeightRange ExactRange(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1)
{
    const int32_t nBase = g_HeightPyramid.GetBase(), nBlock = 1 << nBase;
    SHeightRange range = EMPTY_HEIGHT_RANGE;
    // Aligned interior: vertices ax0 ... ax1 by ay0 ... ay1, whole blocks only.
    const int32_t ax0 = (nX0 + nBlock - 1) & ~(nBlock - 1), ax1 = (nX1 - 1) & ~(nBlock - 1);
    const int32_t ay0 = (nY0 + nBlock - 1) & ~(nBlock - 1), ay1 = (nY1 - 1) & ~(nBlock - 1);
    const bool bInterior = ax1 > ax0 && ay1 > ay0;
    if (bInterior)
        for (int32_t r = ay0 >> nBase; r < ay1 >> nBase; ++r)
            for (int32_t c = ax0 >> nBase; c < ax1 >> nBase; ++c)
                range.Merge(g_HeightPyramid.Entry(nBase, c, r));
    for (int32_t y = nY0; y < nY1; ++y)
    {
        const int16_t* pRow = g_pHeights + static_cast<ptrdiff_t>(y) * g_nHeightSide;
        const bool bInteriorRow = bInterior && y >= ay0 && y <= ay1;
        for (int32_t x = nX0; x < nX1; ++x)
        {
            if (bInteriorRow && x == ax0)
            {
                x = ax1; // the interior's columns are covered; continue right of it
                continue;
            }
            range.Widen(pRow[x]);
        }
    }
    return range;
}

// The blocks of level L that cover the vertex rectangle, merged: a handful of entries whatever the
// rectangle's size, possibly reaching beyond it.
SHeightRange PyramidRange(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1)
{
    const int32_t nBase = g_HeightPyramid.GetBase(), nTop = g_HeightPyramid.GetTop();
    int32_t nLevel = nBase;
    const int32_t nShortSide = std::min(nX1 - nX0, nY1 - nY0);
    while (nLevel < nTop && (2 << nLevel) <= nShortSide)
        ++nLevel;
    const int32_t nBlocks = 1 << (nTop - nLevel);
    // Blocks from floor(first / 2^L) to ceil(last / 2^L) - 1; a last vertex on a block border
    // still needs one block, taken from whichever side exists.
    const auto span = [nLevel, nBlocks](int32_t nFirst, int32_t nLast, int32_t& nBegin, int32_t& nEnd)
    {
        nBegin = nFirst >> nLevel;
        nEnd = (nLast + (1 << nLevel) - 1) >> nLevel;
        if (nBegin == nEnd)
            nBegin > 0 ? --nBegin : ++nEnd;
        nEnd = std::min(nEnd, nBlocks);
    };
    int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    span(nX0, nX1 - 1, c0, c1);
    span(nY0, nY1 - 1, r0, r1);
    SHeightRange range = EMPTY_HEIGHT_RANGE;
    for (int32_t r = r0; r < r1; ++r)
        for (int32_t c = c0; c < c1; ++c)
            range.Merge(g_HeightPyramid.Entry(nLevel, c, r));
    return range;
}
} // namespace

void CLandscape::GetNormal(CVector3& vOut, const CVector3& p) const
{
    const float gx = p.x * g_fInvGridScale, gy = p.y * g_fInvGridScale;
    const float fCells = static_cast<float>(g_nGridCells);
    if (g_pHeights == nullptr || !(gx >= 0.0f) || gx > fCells || !(gy >= 0.0f) || gy > fCells)
    {
        vOut = CVector3(0.0f, 0.0f, 1.0f);
        return;
    }
    const SCellPoint cell = CellOf(gx, gy);
    const SCellHeights h = HeightsOf(cell);
    // The height drops along +x and +y on the triangle under the point.
    float fDropX, fDropY;
    if (OddCell(cell))
    {
        if (cell.fx + cell.fy <= 1.0f)
        {
            fDropX = h.h00 - h.h10;
            fDropY = h.h00 - h.h01;
        }
        else
        {
            fDropX = h.h01 - h.h11;
            fDropY = h.h10 - h.h11;
        }
    }
    else if (cell.fx >= cell.fy)
    {
        fDropX = h.h00 - h.h10;
        fDropY = h.h10 - h.h11;
    }
    else
    {
        fDropX = h.h01 - h.h11;
        fDropY = h.h00 - h.h01;
    }
    const float k = g_fHeightScale * g_fGridScale;
    vOut = Normalized(CVector3(k * fDropX, k * fDropY, g_fGridScale * g_fGridScale));
}

void CLandscape::GetSmoothNormal(CVector3& vOut, const CVector3& p) const
{
    const float gx = p.x * g_fInvGridScale, gy = p.y * g_fInvGridScale;
    const float fCells = static_cast<float>(g_nGridCells);
    if (g_pHeights == nullptr || !(gx >= 0.0f) || gx > fCells || !(gy >= 0.0f) || gy > fCells)
    {
        vOut = CVector3(0.0f, 0.0f, 1.0f);
        return;
    }
    const SCellPoint cell = CellOf(gx, gy);
    const float fx = cell.fx, fy = cell.fy;
    CVector3 n00, n10, n01, n11;
    g_HeightField.GetVertexNormal(n00, cell.ix, cell.iy);
    g_HeightField.GetVertexNormal(n10, cell.ix + 1, cell.iy);
    g_HeightField.GetVertexNormal(n01, cell.ix, cell.iy + 1);
    g_HeightField.GetVertexNormal(n11, cell.ix + 1, cell.iy + 1);
    vOut = Normalized(n00 * ((1.0f - fx) * (1.0f - fy)) + n10 * (fx * (1.0f - fy)) +
                      n01 * ((1.0f - fx) * fy) + n11 * (fx * fy));
}

void CLandscape::GetHeightRange(const CVector3& a, const CVector3& b, bool bExact, float& fMin,
                                float& fMax) const
{
    fMin = fMax = -1.0f;
    if (g_pHeights == nullptr || !g_HeightPyramid.IsBuilt())
        return;
    const float s = g_fInvGridScale;
    const int32_t N = g_nGridCells;
    const float fX0 = std::floor(a.x * s), fY0 = std::floor(a.y * s);
    const float fX1 = std::ceil(b.x * s) + 1.0f, fY1 = std::ceil(b.y * s) + 1.0f;
    // NaN corners miss the map.
    if (!(fX1 > 0.0f) || !(fY1 > 0.0f) || !(fX0 <= static_cast<float>(N)) || !(fY0 <= static_cast<float>(N)))
        return;
    // Vertex index range [first, end) of the span, clamped to the grid.
    const int32_t nX0 = FloorToIndex(fX0, 0, N), nY0 = FloorToIndex(fY0, 0, N);
    const int32_t nX1 = std::max(FloorToIndex(fX1, 0, N + 1), nX0 + 1),
                  nY1 = std::max(FloorToIndex(fY1, 0, N + 1), nY0 + 1);
    const SHeightRange range = bExact ? ExactRange(nX0, nY0, nX1, nY1) : PyramidRange(nX0, nY0, nX1, nY1);
    fMin = static_cast<float>(range.m_nMin) * g_fHeightScale;
    fMax = static_cast<float>(range.m_nMax) * g_fHeightScale;
}
