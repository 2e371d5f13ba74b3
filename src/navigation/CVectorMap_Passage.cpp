#include "navigation/CVectorMap.h"

#include "navigation/NavGeometry.h"
#include "navigation/NavigationLinks.h"

#include <algorithm>
#include <cmath>

namespace
{
bool IsSide(EPointClass c)
{
    return c == scLEFT || c == scRIGHT;
}

bool AreOpposite(EPointClass a, EPointClass b)
{
    return (a == scLEFT && b == scRIGHT) || (a == scRIGHT && b == scLEFT);
}

// The pair of classes of two points lying on (or touching) the other segment's line: an overlap
// along the line crosses, a touch at one point does not.
bool CollinearPairCrosses(EPointClass first, EPointClass second)
{
    if (IsSide(second))
        return false;
    auto isStart = [](EPointClass c) { return c == scBEHIND || c == scORIGIN; };
    auto isEnd = [](EPointClass c) { return c == scBEYOND || c == scDESTINATION; };
    return !(isStart(first) && isStart(second)) && !(isEnd(first) && isEnd(second));
}

// One half of the crossing rule: 1 crosses so far (go on), 0 no crossing, 2 crossing decided.
int ClassifyPair(EPointClass first, EPointClass second)
{
    if (AreOpposite(first, second))
        return 1;
    if (IsSide(first))
        return 0;
    return CollinearPairCrosses(first, second) ? 2 : 0;
}
} // namespace

bool PassageSegmentsCross(SPoint2D a, SPoint2D b, SPoint2D c, SPoint2D d)
{
    if ((a.x < b.x ? a.x : b.x) > (c.x > d.x ? c.x : d.x) ||
        (a.x > b.x ? a.x : b.x) < (c.x < d.x ? c.x : d.x) ||
        (a.y < b.y ? a.y : b.y) > (c.y > d.y ? c.y : d.y) ||
        (a.y > b.y ? a.y : b.y) < (c.y < d.y ? c.y : d.y))
        return false;
    int nFirst = ClassifyPair(ClassifyPoint(c, a, b), ClassifyPoint(d, a, b));
    if (nFirst != 1)
        return nFirst == 2;
    return ClassifyPair(ClassifyPoint(a, c, d), ClassifyPoint(b, c, d)) != 0;
}

bool QuadOverlapsRect(const SPoint2D aQuad[4], const SRect2D& r)
{
    const SPoint2D aSides[4] = {{r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}, {r.left, r.top}};
    for (int i = 0; i < 4; ++i)
    {
        const SPoint2D& a = aQuad[i];
        const SPoint2D& b = aQuad[(i + 1) & 3];
        for (const SPoint2D* v : {&a, &b})
            if (v->x >= r.left && v->x <= r.right && v->y >= r.bottom && v->y <= r.top)
                return true;
        for (int s = 0; s < 4; ++s)
            if (PassageSegmentsCross(a, b, aSides[s], aSides[(s + 1) & 3]))
                return true;
    }
    return PlainCrossingInside(aSides[0], aQuad, 4);
}

namespace
{
bool QuadBlockedByHandicap(const SPoint2D aQuad[4], const CHandicap& h)
{
    if (h.IsRect())
        return QuadOverlapsRect(aQuad, h.m_rcBounds);
    if (h.IsPolygon())
    {
        for (uint32_t i = 0; i < h.m_dwPoints; ++i)
        {
            const SPoint2D& a = h.m_pPoints[i];
            const SPoint2D& b = h.m_pPoints[i + 1 < h.m_dwPoints ? i + 1 : 0];
            for (int q = 0; q < 4; ++q)
                if (PassageSegmentsCross(a, b, aQuad[q], aQuad[(q + 1) & 3]))
                    return true;
        }
        return PlainCrossingInside(h.m_pPoints[0], aQuad, 4) ||
               PlainCrossingInside(aQuad[0], h.m_pPoints, h.m_dwPoints);
    }
    // A circle reaching a side of the corridor, or lying wholly inside it.
    float fRadiusSq = h.m_fRadius * h.m_fRadius;
    for (int q = 0; q < 4; ++q)
        if (PointSegmentDistanceSq(h.m_vCentre, aQuad[q], aQuad[(q + 1) & 3]) <= fRadiusSq)
            return true;
    return PlainCrossingInside(h.m_vCentre, aQuad, 4);
}

// A cell whose four corners all lie farther than this (world units) beyond one long side of a
// corridor cannot meet it; the allowance is far above the rounding of the distances and the
// crossing tests' own tolerance.
constexpr float CLEAR_MARGIN = 0.05f;

// Whether the rectangle lies wholly beyond one long side of the corridor of half width |n| along
// the line through vFrom (n its normal, as long as the half width). Such a cell is one that
// QuadOverlapsRect would reject, found for a few products: a long slanted corridor's bounding
// rectangle covers many cells it never touches.
bool RectClearOfCorridor(const SRect2D& r, const SPoint2D& vFrom, const SPoint2D& n)
{
    const float fHalfWidthSq = n.LengthSq();
    if (!(fHalfWidthSq > 0.0f))
        return false;
    // Signed distances times the half width, against the half width plus the margin times it.
    const float fLimit = fHalfWidthSq + CLEAR_MARGIN * std::sqrt(fHalfWidthSq);
    const SPoint2D aCorners[4] = {{r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}, {r.left, r.top}};
    int nBeyond = 0;
    int nBefore = 0;
    for (const SPoint2D& corner : aCorners)
    {
        const float q = (corner - vFrom).Dot(n);
        nBeyond += q > fLimit ? 1 : 0;
        nBefore += q < -fLimit ? 1 : 0;
    }
    return nBeyond == 4 || nBefore == 4;
}

bool RectsOverlapClosed(const SRect2D& a, const SRect2D& b)
{
    return a.right >= b.left && a.left <= b.right && a.bottom <= b.top && a.top >= b.bottom;
}

// Surface maps hold handicaps of other entities too; a chain of surfaces that leads back to itself
// must not recurse without end.
constexpr int MAX_SURFACE_DEPTH = 4;
int s_nSurfaceDepth = 0;
} // namespace

bool CVectorMap::IsPassageFree(float fRadius, float fHeight, SPoint2D vFrom, SPoint2D vTo,
                               const CEntity* pIgnore, bool bCheckDestination, CHandicap** ppBlocker)
{
    float dx = vTo.x - vFrom.x;
    float dy = vTo.y - vFrom.y;
    float fLength = std::sqrt(dx * dx + dy * dy);
    if (fLength < MIN_PASSAGE)
        return true;
    // A corridor from or to nowhere (an infinity or NaN) is no passage; without this it would miss
    // every cell and read as free.
    if (!std::isfinite(fLength) || !std::isfinite(vFrom.x + vFrom.y) || !std::isfinite(fRadius))
        return false;
    // The corridor: the walker's width swept from one end to the other, with no end caps.
    float fScale = fRadius / fLength;
    SPoint2D n = {dy * fScale, -dx * fScale};
    m_aCorners[0] = vFrom + n;
    m_aCorners[1] = vTo + n;
    m_aCorners[2] = vTo - n;
    m_aCorners[3] = vFrom - n;
    if (ppBlocker != nullptr)
        *ppBlocker = nullptr;

    uint32_t dwContour = m_Contour.m_dwCount;
    const SPoint2D* pContour = m_Contour.m_pPoints;
    if (IsLandscapeMap())
    {
        if (dwContour > 0 && bCheckDestination && !PlainCrossingInside(vTo, pContour, dwContour))
            return false;
    }
    else
    {
        // A surface is left only through an exit at the walker's height.
        bool bLeft = false;
        for (uint32_t i = 0; i < dwContour; ++i)
        {
            uint32_t j = i + 1 < dwContour ? i + 1 : 0;
            if (!SegmentCrossesPolygon(pContour[i], pContour[j], m_aCorners, 4))
                continue;
            int32_t nExit;
            if (!FindExitOfEdge(static_cast<int32_t>(i), static_cast<int32_t>(j), &nExit))
                return false;
            float fExit = m_pExits[nExit].m_fHeight;
            if (!(fExit - HEIGHT_BAND <= fHeight && fHeight <= fExit + HEIGHT_BAND))
                return false;
            bLeft = true;
        }
        if (dwContour > 0 && !bLeft && !PlainCrossingInside(vTo, pContour, dwContour))
            return false;
    }

    m_rcCorridor = BoundingRectOfPoints(m_aCorners, 4);
    int32_t nIgnoreId = GetNavThingId(pIgnore);
    // A corridor that reaches past the map's edge still meets the obstacles of the cells it covers.
    SRect2D rcWalk;
    SCellRange range;
    int32_t nCell = -1;
    if (m_dwCol == 1 && m_dwRol == 1)
        nCell = BeginCellRange(m_rcCorridor, range);
    else if (ClipToMap(m_rcCorridor, rcWalk))
        nCell = BeginCellRange(rcWalk, range);
    // Whether a shape of the cell at (nCol, nRow) blocks the corridor.
    auto blockedIn = [&](const CDynArray<CHandicap*>& aHandicaps, int32_t nCol, int32_t nRow)
    {
        const SRect2D rcCell = GetCellRect(nCol, nRow);
        if (RectClearOfCorridor(rcCell, vFrom, n) || !QuadOverlapsRect(m_aCorners, rcCell))
            return false;
        for (CHandicap* pHandicap : aHandicaps)
        {
            if (nIgnoreId != -1 && pHandicap->m_nOwnerId == nIgnoreId)
                continue;
            // A shape whose bounds lie wholly beyond a long side cannot meet the corridor: the
            // same few products that pass over a cell pass over it before the crossing tests.
            if (!RectsOverlapClosed(pHandicap->m_rcBounds, m_rcCorridor) ||
                RectClearOfCorridor(pHandicap->m_rcBounds, vFrom, n) ||
                !QuadBlockedByHandicap(m_aCorners, *pHandicap))
                continue;
            if (pHandicap->m_nOwnerId == -1)
                return true;
            // A building's footprint does not block a corridor that runs on its own walkable surface.
            CVectorMap* const* ppMaps;
            int32_t nMaps =
                s_nSurfaceDepth < MAX_SURFACE_DEPTH ? GetOwnerSurfaceMaps(pHandicap->m_nOwnerId, ppMaps) : 0;
            bool bOnSurface = false;
            ++s_nSurfaceDepth;
            for (int32_t i = 0; i < nMaps && !bOnSurface; ++i)
                bOnSurface = ppMaps[i] != nullptr && ppMaps[i] != this &&
                             ppMaps[i]->IsPassageFree(fRadius, fHeight, vFrom, vTo, pIgnore, false, nullptr);
            --s_nSurfaceDepth;
            if (!bOnSurface)
            {
                if (ppBlocker != nullptr)
                    *ppBlocker = pHandicap;
                return true;
            }
        }
        return false;
    };
    // The cells row by row, as NextCellInRange walks them, at most MAX_WALK_CELLS of them. A cell
    // without shapes blocks nothing, whatever the corridor does in it: a long corridor crosses
    // many cells of open ground, and each of those costs only the look at its shape count.
    if (nCell < 0)
        return true;
    if (range.bSingleCell)
    {
        const CDynArray<CHandicap*>& aHandicaps = m_pCells[nCell].m_aHandicaps;
        return aHandicaps.GetSize() == 0 || !blockedIn(aHandicaps, nCell % static_cast<int32_t>(m_dwCol),
                                                       nCell / static_cast<int32_t>(m_dwCol));
    }
    // BeginCellRange's corners are cells of the grid, the lower left one first, so the rows and
    // columns between them are too: the clamps below only keep a walk of a range that broke that
    // promise on the grid, and no cell needs a test against the grid's edges.
    const int32_t nCols = static_cast<int32_t>(m_dwCol), nRows = static_cast<int32_t>(m_dwRol);
    const int32_t nFirstCol = std::max(range.nStartCol, 0), nLastCol = std::min(range.nEndCol, nCols - 1);
    const int32_t nLastRow = std::min(range.nEndRow, nRows - 1);
    int32_t nLeft = MAX_WALK_CELLS;
    for (int32_t nRow = std::max(range.nStartRow, 0); nRow <= nLastRow; ++nRow)
    {
        const SVectorMapCell* pCell = &m_pCells[nRow * nCols + nFirstCol];
        for (int32_t nCol = nFirstCol; nCol <= nLastCol; ++nCol, ++pCell)
        {
            if (pCell->m_aHandicaps.GetSize() != 0 && blockedIn(pCell->m_aHandicaps, nCol, nRow))
                return false;
            if (--nLeft == 0)
                return true;
        }
    }
    return true;
}

bool CVectorMap::IsPlaceFree(float fRadius, SPoint2D p, const CEntity* pIgnore, bool bSkipContour) const
{
    if (!IsInside(p))
        return false;
    if (!bSkipContour && m_Contour.m_dwCount > 0 && !TestContourAdmission(fRadius, p))
        return false;
    const SVectorMapCell* pCell = GetCell(GetCellIndexOfPoint(p));
    if (pCell == nullptr)
        return false;
    int32_t nIgnoreId = pIgnore != nullptr ? GetNavThingId(pIgnore) : -1;
    const CDynArray<CHandicap*>& handicaps = pCell->m_aHandicaps;
    for (const CHandicap* pHandicap : handicaps)
    {
        if ((pIgnore != nullptr && pHandicap->m_nOwnerId == nIgnoreId) || pHandicap->IsBeyond(p, fRadius))
            continue;
        if (!pHandicap->ContainsPoint(p) && pHandicap->DistanceToPoint(p) > fRadius)
            continue;
        // A shape that overlaps the ignored entity's own footprint is passed over with it.
        bool bOverlapsIgnored = false;
        if (pIgnore != nullptr)
            for (const CHandicap* pOwn : handicaps)
                if (pOwn->m_nOwnerId == nIgnoreId && pHandicap->Intersects(*pOwn))
                {
                    bOverlapsIgnored = true;
                    break;
                }
        if (!bOverlapsIgnored)
            return false;
    }
    return true;
}
