#pragma once

// Where units stand relative to each other and to the ground: the entity standing at a place,
// whether a unit may push another aside, the footprint-aware distance between two entities, the
// highest ground under a disc or a polygon, and the disc-against-corridor test of the braking
// corridor. Points closer than 0.001 in each coordinate are the same point. None of these draws a
// random number. Main thread only: FindEntityAtPlace runs the world's one thing query.

#include "core/Geometry2D.h"

class CEntity;
class CVector3;

// How far past its radius a disc must stay outside a shape's bounding rectangle to be plainly clear
// of the shape: far beyond the 0.001 the exact tests allow for touching and their rounding.
constexpr float CLEAR_DISC_MARGIN = 0.01f;

// Whether the disc lies plainly clear of everything inside the rectangle: its centre farther than
// the radius and CLEAR_DISC_MARGIN outside one of the sides. A quick test before an exact one, which
// could then only answer that the disc misses; a negative or NaN radius or centre is never clear.
inline bool IsDiscPlainlyClearOfRect(const SPoint2D& c, float fRadius, const SRect2D& r)
{
    if (!(fRadius >= 0.0f))
        return false;
    const float fReach = fRadius + CLEAR_DISC_MARGIN;
    return c.x < r.left - fReach || c.x > r.right + fReach || c.y < r.bottom - fReach || c.y > r.top + fReach;
}

// The first entity other than pEntity (and its own attachment tree) that occupies the disc of
// fRadius at p, in the height band pEntity would take there; null when the place is free or pEntity
// has no unit AI. Moving units, missiles, attached things and things that skip collisions never
// occupy a place; things registered as navigation obstacles do only with bIncludeFlagged. A point on
// a footprint's vertex or edge counts as inside, so a unit standing exactly on p is found even with
// radius 0.
CEntity* FindEntityAtPlace(const SPoint2D& p, float fRadius, CEntity* pEntity, bool bIncludeFlagged);

// Whether pUnit may push pOther out of its way: a carrier pushes a free-handed mobile unit; else the
// other must be more than 100 lighter (both masses given), and a Striker, Shooter or MobilShooter
// never pushes its own player's units by mass. bPassable is the caller's passable flag of the record
// being tested; the answer does not depend on it.
bool CanPushAside(CEntity* pUnit, CEntity* pOther, bool bPassable);

// The distances between a standing at vA and b standing at vB (each out may be null): the planar
// centre distance, the gap between their ground shapes (discs or footprints at their present
// placement) clamped to [0, centre distance], and the 3-D centre distance less the part of the
// centre distance the gap does not cover (at least 0).
void GetFootprintDistance(CEntity* pA, const CVector3& vA, CEntity* pB, const CVector3& vB, float* pCentre,
                          float* pGap, float* pGap3D);

// The highest ground within the disc: the landscape height at (x, y) and every height-field node
// strictly within fRadius of it (only the landscape height at (x, y) near the map's low edges).
float GetMaxGroundHeightInDisc(float x, float y, float fRadius);
// The highest ground under the polygon: its vertices' landscape heights and every height-field node
// of its bounding box inside it or on its border. The height of a polygon obstacle; -1 for no polygon.
float MaxGroundHeightInPolygon(const SPoint2D* pPoints, int nCount);

// Whether the disc overlaps the corridor quad q0..q3 (as CUnit::UpdateStepQuad builds it: q0->q1
// along the heading on its left, q3->q0 across its back). fLength, fInvLength and fLengthSq belong to
// the side q0->q1, fWidth, fInvWidth and fWidthSq to the side q3->q0; the caller computes them once
// per corridor. A disc that only touches a side within 0.001 does not overlap; off the corridor's
// ends the nearest corner decides. A corridor shrunk to a point (fLengthSq 0) is that point.
bool DiscOverlapsQuad(const SPoint2D& centre, float fRadius, const SPoint2D* pQuad, float fLength,
                      float fInvLength, float fLengthSq, float fWidth, float fInvWidth, float fWidthSq);
