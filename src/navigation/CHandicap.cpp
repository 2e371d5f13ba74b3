/*
 * Builds, moves and tests obstacle shapes that are circles, rectangles or polygons. The kind is
 * not stored: it follows from the radius and the point count, so the shape setters write both,
 * refresh bounds and centre, and clear the bookkeeping. The placement methods change circles and
 * polygons in place and rebuild their bounds. The tests rely on those bounds being current, and
 * Intersects sends each pair of kinds to a check built on edge crossings, containment or distance.
 */
#include "navigation/CHandicap.h"

#include "navigation/NavGeometry.h"
#include "navigation/SPolyline.h"

#include <cmath>
#include <cstdlib>

// Released with free, so whatever fills m_pPoints must allocate with malloc or realloc; free
// accepts the null of a handicap without points.
CHandicap::~CHandicap()
{
    std::free(m_pPoints);
}

// Radius, bounds and centre are not refreshed here, and the count decides between rectangle and
// polygon, so the caller must bring them into line.
bool CHandicap::SetPoints(const SPoint2D* pPoints, uint32_t dwCount)
{
    return CopyPoints(m_pPoints, m_dwPoints, pPoints, dwCount);
}

// m_dwSlot is left alone: it tells where the handicap lives, not what shape it has.
void CHandicap::ResetBookkeeping()
{
    m_nOwnerId = -1;
    m_aNodes.RemoveAll();
    m_bRegistered = 0;
}

void CHandicap::UpdatePolygonBounds()
{
    m_rcBounds = BoundingRectOfPoints(m_pPoints, static_cast<int>(m_dwPoints));
    m_vCentre = m_rcBounds.GetCentre();
}

void CHandicap::SetRect(const SRect2D& rc)
{
    SetPoints(nullptr, 0);
    // The kind tests compare with exactly -1.0f, so this value must be stored unrounded.
    m_fRadius = -1.0f;
    m_rcBounds = rc;
    m_vCentre = rc.GetCentre();
    ResetBookkeeping();
}

bool CHandicap::SetPolygon(const SPoint2D* pPoints, uint32_t dwCount)
{
    bool bOk = SetPoints(pPoints, dwCount);
    m_fRadius = -1.0f;
    // Must follow SetPoints, because the bounds are computed from the handicap's own copy. The
    // fields are reset even when the copy fails, so only the result tells the caller.
    UpdatePolygonBounds();
    ResetBookkeeping();
    return bOk;
}

void CHandicap::SetCircle(SPoint2D vCentre, float fRadius)
{
    SetPoints(nullptr, 0);
    m_fRadius = fRadius;
    m_vCentre = vCentre;
    // The order is top, left, bottom, right: centre (10, 20) with radius 3 gives 23, 7, 17, 13.
    m_rcBounds = {vCentre.y + fRadius, vCentre.x - fRadius, vCentre.y - fRadius, vCentre.x + fRadius};
    ResetBookkeeping();
}

void CHandicap::ChangePlacement(SPoint2D vNewPos, const SMatrix2& mNew, SPoint2D vOldPos,
                                const SMatrix2& mOld)
{
    if (IsCircle())
    {
        // The inner call undoes the old placement and the outer one applies the new, so the old
        // position and matrix must be those the shape was last placed with.
        m_vCentre = PlacementToWorld(PlacementToLocal(m_vCentre, vOldPos, mOld), vNewPos, mNew);
        m_rcBounds = {m_vCentre.y + m_fRadius, m_vCentre.x - m_fRadius, m_vCentre.y - m_fRadius,
                      m_vCentre.x + m_fRadius};
    }
    else if (IsPolygon())
    {
        for (uint32_t i = 0; i < m_dwPoints; ++i)
            m_pPoints[i] = PlacementToWorld(PlacementToLocal(m_pPoints[i], vOldPos, mOld), vNewPos, mNew);
        UpdatePolygonBounds();
    }
}

// The result overwrites the local coordinates, so a second call would apply the placement twice.
void CHandicap::ToWorld(SPoint2D vPos, const SMatrix2& mRotation)
{
    if (IsCircle())
    {
        m_vCentre = PlacementToWorld(m_vCentre, vPos, mRotation);
        m_rcBounds = {m_vCentre.y + m_fRadius, m_vCentre.x - m_fRadius, m_vCentre.y - m_fRadius,
                      m_vCentre.x + m_fRadius};
    }
    else if (IsPolygon())
    {
        for (uint32_t i = 0; i < m_dwPoints; ++i)
            m_pPoints[i] = PlacementToWorld(m_pPoints[i], vPos, mRotation);
        UpdatePolygonBounds();
    }
}

bool CHandicap::ContainsPoint(SPoint2D p) const
{
    if (IsCircle())
    {
        float dx = p.x - m_vCentre.x;
        float dy = p.y - m_vCentre.y;
        return dx * dx + dy * dy <= m_fRadius * m_fRadius;
    }
    // For a rectangle this is the whole answer; for a polygon it spares the edge walk. Written as
    // a negation, it also rejects a NaN coordinate.
    if (!(p.x >= m_rcBounds.left && p.x <= m_rcBounds.right && p.y >= m_rcBounds.bottom &&
          p.y <= m_rcBounds.top))
        return false;
    if (IsRect())
        return true;
    return PointInPolygon(p, m_pPoints, static_cast<int>(m_dwPoints)) != ppOUTSIDE;
}

float CHandicap::DistanceToPoint(SPoint2D p) const
{
    if (IsCircle())
    {
        float dx = p.x - m_vCentre.x;
        float dy = p.y - m_vCentre.y;
        return std::sqrt(dx * dx + dy * dy) - m_fRadius;
    }
    if (IsRect())
        return PointRectDistance(p, m_rcBounds);
    return std::sqrt(PointPolygonEdgesDistanceSq(p, m_pPoints, m_dwPoints));
}

bool PlainCrossingInside(SPoint2D q, const SPoint2D* pPoints, uint32_t dwCount)
{
    bool bInside = false;
    for (uint32_t i = 0, j = dwCount - 1; i < dwCount; j = i++)
    {
        const SPoint2D& a = pPoints[j];
        const SPoint2D& b = pPoints[i];
        // An end level with q counts as above it, so a vertex shared by two edges at q's height is
        // not counted twice when the outline passes through it. Horizontal edges drop out here
        // too.
        if (std::signbit(a.y - q.y) == std::signbit(b.y - q.y))
            continue;
        if (q.x < a.x && q.x < b.x)
            bInside = !bInside;
        else if (q.x <= a.x || q.x <= b.x)
        {
            float dy = b.y - a.y;
            // fSide is the crossing's x minus q.x, times dy, so equal signs mean the crossing lies
            // to the right, with no division. For a (0,0), b (4,4), q (1,2): dy is 4 and fSide is
            // 8 - 4 = 4, a crossing at x = 2.
            float fSide = a.x * dy - (a.y - q.y) * (b.x - a.x) - q.x * dy;
            if (std::signbit(dy) == std::signbit(fSide))
                bInside = !bInside;
        }
    }
    return bInside;
}

namespace
{
// Polygon against rectangle: a vertex in the closed rectangle, an edge meeting a side, or the
// rectangle's lower-left corner inside the polygon.
bool PolygonTouchesRect(const SPoint2D* pPoints, uint32_t dwCount, const SRect2D& r)
{
    const SPoint2D aCorners[4] = {{r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}, {r.left, r.top}};
    for (uint32_t i = 0; i < dwCount; ++i)
    {
        const SPoint2D& a = pPoints[i];
        const SPoint2D& b = pPoints[i + 1 < dwCount ? i + 1 : 0];
        for (const SPoint2D& v : {a, b})
            if (v.x >= r.left && v.x <= r.right && v.y >= r.bottom && v.y <= r.top)
                return true;
        for (int s = 0; s < 4; ++s)
            if (SegmentsIntersect(a, b, aCorners[s], aCorners[(s + 1) & 3]))
                return true;
    }
    // With no vertex inside and no edge meeting a side, the polygon either surrounds the whole
    // rectangle or misses it, so one corner decides.
    return dwCount > 0 && PlainCrossingInside(aCorners[0], pPoints, dwCount);
}

// Both polygons need at least one point, since the first vertex of each is read without a check;
// Intersects rules out the other kinds beforehand.
bool PolygonsTouch(const CHandicap& a, const CHandicap& b)
{
    for (uint32_t i = 0; i < a.m_dwPoints; ++i)
        for (uint32_t j = 0; j < b.m_dwPoints; ++j)
            if (SegmentsIntersect(a.m_pPoints[i], a.m_pPoints[i + 1 < a.m_dwPoints ? i + 1 : 0],
                                  b.m_pPoints[j], b.m_pPoints[j + 1 < b.m_dwPoints ? j + 1 : 0]))
                return true;
    return PlainCrossingInside(a.m_pPoints[0], b.m_pPoints, b.m_dwPoints) ||
           PlainCrossingInside(b.m_pPoints[0], a.m_pPoints, a.m_dwPoints);
}

// A circle against a rectangle or polygon: its centre inside, or the rim reaching strictly past
// the outline.
bool CircleTouchesShape(const CHandicap& circle, const CHandicap& shape)
{
    // Containment has to be asked as well, because a polygon's distance is positive inside: a
    // small circle deep within a large polygon would fail the distance test alone.
    return shape.ContainsPoint(circle.m_vCentre) ||
           shape.DistanceToPoint(circle.m_vCentre) < circle.m_fRadius;
}
} // namespace

// Only the points are read, so a handicap without points answers false.
bool PolygonTouchesCell(const CHandicap& polygon, const SRect2D& rcCell)
{
    return PolygonTouchesRect(polygon.m_pPoints, polygon.m_dwPoints, rcCell);
}

bool CHandicap::Intersects(const CHandicap& other) const
{
    if (IsCircle())
    {
        if (other.IsCircle())
        {
            float dx = m_vCentre.x - other.m_vCentre.x;
            float dy = m_vCentre.y - other.m_vCentre.y;
            float r = m_fRadius + other.m_fRadius;
            // Touching counts here: radii 2 and 3 with centres 5 apart give 25 >= 25.
            return r * r >= dx * dx + dy * dy;
        }
        return CircleTouchesShape(*this, other);
    }
    // The arguments are swapped so that the circle comes first, as the helper expects.
    if (other.IsCircle())
        return CircleTouchesShape(other, *this);
    if (IsRect())
    {
        if (other.IsRect())
            return other.m_rcBounds.right >= m_rcBounds.left && other.m_rcBounds.left <= m_rcBounds.right &&
                   other.m_rcBounds.bottom <= m_rcBounds.top && other.m_rcBounds.top >= m_rcBounds.bottom;
        return PolygonTouchesRect(other.m_pPoints, other.m_dwPoints, m_rcBounds);
    }
    if (other.IsRect())
        return PolygonTouchesRect(m_pPoints, m_dwPoints, other.m_rcBounds);
    return PolygonsTouch(*this, other);
}
