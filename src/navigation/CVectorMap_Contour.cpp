#include "navigation/CVectorMap.h"

#include "navigation/NavGeometry.h"

#include <cmath>

bool CVectorMap::IsInsideContour(SPoint2D p) const
{
    if (!IsInside(p))
        return false;
    if (m_Contour.m_dwCount == 0)
        return true;
    return PointInPolygon(p, m_Contour.m_pPoints, static_cast<int>(m_Contour.m_dwCount)) == ppINSIDE;
}

namespace
{
// Distance from a segment to a closed rectangle's area; 0 when they meet.
float SegmentRectAreaDistance(SPoint2D a, SPoint2D b, const SRect2D& r)
{
    auto inRect = [&](SPoint2D v)
    { return v.x >= r.left && v.x <= r.right && v.y >= r.bottom && v.y <= r.top; };
    const SPoint2D aCorners[4] = {{r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}, {r.left, r.top}};
    if (inRect(a) || inRect(b))
        return 0.0f;
    for (int i = 0; i < 4; ++i)
        if (SegmentsIntersect(a, b, aCorners[i], aCorners[(i + 1) & 3]))
            return 0.0f;
    // Apart: the nearest pair has an end of the segment or a corner of the rectangle in it.
    float fBest = PointRectDistanceSq(a, r);
    float f = PointRectDistanceSq(b, r);
    fBest = f < fBest ? f : fBest;
    for (const SPoint2D& c : aCorners)
    {
        f = PointSegmentDistanceSq(c, a, b);
        fBest = f < fBest ? f : fBest;
    }
    return std::sqrt(fBest);
}
} // namespace

void CVectorMap::BuildContourClearance() const
{
    m_bClearanceValid = true;
    m_aCellClearance.RemoveAll();
    int32_t nCells = GetCellCount();
    uint32_t dwContour = m_Contour.m_dwCount;
    if (dwContour == 0 || nCells == 0 || !m_aCellClearance.SetCapacity(nCells))
        return;
    // A point of a cell may lie a little outside the cell's rectangle (the cell lookup's bias), and
    // the contour tests count points within the coordinate tolerance as on the contour: both come
    // off the clearance.
    float fMargin =
        0.0002f * (m_vCellSize.x > m_vCellSize.y ? m_vCellSize.x : m_vCellSize.y) + 2.0f * GEOM_EPSILON;
    for (int32_t nCell = 0; nCell < nCells; ++nCell)
    {
        SRect2D rc =
            GetCellRect(nCell % static_cast<int32_t>(m_dwCol), nCell / static_cast<int32_t>(m_dwCol));
        float fClearance = -1.0f;
        if (PointInPolygon(rc.GetCentre(), m_Contour.m_pPoints, static_cast<int>(dwContour)) == ppINSIDE)
        {
            float fNearest = 3.0e38f;
            for (uint32_t i = 0; i < dwContour && fNearest > 0.0f; ++i)
            {
                float f = SegmentRectAreaDistance(m_Contour.m_pPoints[i],
                                                  m_Contour.m_pPoints[i + 1 < dwContour ? i + 1 : 0], rc);
                fNearest = f < fNearest ? f : fNearest;
            }
            if (fNearest - fMargin > 0.0f)
                fClearance = fNearest - fMargin;
        }
        m_aCellClearance.Add(fClearance);
    }
}

bool CVectorMap::TestContourAdmission(float fRadius, SPoint2D p) const
{
    if (!IsInside(p))
        return false;
    if (m_Contour.m_dwCount == 0)
        return true;
    if (!m_bClearanceValid)
        BuildContourClearance();
    int32_t nCell = GetCellIndexOfPoint(p);
    if (nCell >= 0 && nCell < m_aCellClearance.GetSize() && m_aCellClearance[nCell] > fRadius)
        return true;
    if (PointInPolygon(p, m_Contour.m_pPoints, static_cast<int>(m_Contour.m_dwCount)) != ppINSIDE)
        return false;
    // A disc that touches the contour does not fit.
    return PointPolygonEdgesDistanceSq(p, m_Contour.m_pPoints, m_Contour.m_dwCount) > fRadius * fRadius;
}
