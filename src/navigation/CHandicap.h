#pragma once

#include "core/CDynArray.h"
#include "core/Geometry2D.h"
#include "core/SMatrix2.h"

#include <cstdint>

// One obstacle shape of a vector map: a circle (radius >= 0, no points), a rectangle (radius -1.0,
// no points; the bounds are the shape) or a polygon (radius -1.0, at least one point, closed
// implicitly). The owner is the thing id of the entity whose footprint it is (-1 none); the node
// list holds the handles of the ring of nodes placed around it; registered is set once the links
// around it have been built. Handicaps live in a map's handicap pool and know their slot there.
class CHandicap
{
public:
    CHandicap() = default;
    ~CHandicap();
    CHandicap(const CHandicap&) = delete;
    CHandicap& operator=(const CHandicap&) = delete;

    bool IsCircle() const { return m_fRadius != -1.0f; }
    bool IsRect() const { return m_fRadius == -1.0f && m_dwPoints == 0; }
    bool IsPolygon() const { return m_fRadius == -1.0f && m_dwPoints != 0; }

    // Replaces the points with a copy of the given ones (none for a null array or count 0); the
    // other fields stay. False when the heap is exhausted (the handicap is left without points).
    bool SetPoints(const SPoint2D* pPoints, uint32_t dwCount);
    // The shape setters reset the map's bookkeeping: owner -1, no nodes, not registered.
    void SetRect(const SRect2D& rc);
    bool SetPolygon(const SPoint2D* pPoints, uint32_t dwCount);
    void SetCircle(SPoint2D vCentre, float fRadius);

    // Moves the shape from one placement of its contour map to another; rectangles stay.
    void ChangePlacement(SPoint2D vNewPos, const SMatrix2& mNew, SPoint2D vOldPos, const SMatrix2& mOld);
    // Moves a shape given in a placement's local frame to world coordinates; rectangles stay.
    void ToWorld(SPoint2D vPos, const SMatrix2& mRotation);

    // Closed tests: the boundary is inside.
    bool ContainsPoint(SPoint2D p) const;
    // Circle: signed distance to the rim; rectangle and polygon: distance to the nearest side,
    // positive inside too (callers test containment first).
    float DistanceToPoint(SPoint2D p) const;
    bool Intersects(const CHandicap& other) const;
    // True when p lies clearly farther than r from the bounds, so that neither ContainsPoint nor a
    // DistanceToPoint of at most r can hold: the cheap first look of the place tests. The margin
    // covers the rounding of the exact tests.
    bool IsBeyond(SPoint2D p, float r) const
    {
        float dx = p.x < m_rcBounds.left ? m_rcBounds.left - p.x
                                         : (p.x > m_rcBounds.right ? p.x - m_rcBounds.right : 0.0f);
        float dy = p.y < m_rcBounds.bottom ? m_rcBounds.bottom - p.y
                                           : (p.y > m_rcBounds.top ? p.y - m_rcBounds.top : 0.0f);
        float fReach = r * 1.0001f + 0.001f;
        return dx * dx + dy * dy > fReach * fReach;
    }

    SPoint2D* m_pPoints = nullptr;
    uint32_t m_dwPoints = 0;
    float m_fRadius = -1.0f;
    SPoint2D m_vCentre{0.0f, 0.0f};
    SRect2D m_rcBounds{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t m_nOwnerId = -1;
    CDynArray<uint32_t> m_aNodes{10};
    uint8_t m_bRegistered = 0;
    uint32_t m_dwSlot = 0; // slot in the map's handicap pool

private:
    void ResetBookkeeping();
    void UpdatePolygonBounds();
};

// The plain crossing count of the handicap tests: q inside p when a ray towards +x crosses an odd
// number of edges. No tolerance and no boundary answer.
bool PlainCrossingInside(SPoint2D q, const SPoint2D* pPoints, uint32_t dwCount);
// Whether a polygon handicap touches a closed rectangle (a cell): a vertex in it, an edge meeting
// a side, or the rectangle's lower-left corner inside by the plain crossing count.
bool PolygonTouchesCell(const CHandicap& polygon, const SRect2D& rcCell);
