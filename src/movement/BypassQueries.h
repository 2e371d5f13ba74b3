#pragma once

// How a unit of half width r passes a polygon or a rectangle on a chosen side (1: keeping it on the
// unit's right, turning counter-clockwise; 0: the other way): the direction that clears a polygon,
// the point a distance ahead along it, and the rectangle corner to steer to. The avoidance advice
// asks these. The polygon searches use the shared byte flags of the unit queries (one flag per edge),
// so they are not reentrant. Main thread only.

#include "core/Geometry2D.h"

// The bypass search never takes more steps than this, whatever the polygon.
constexpr int BYPASS_MAX_STEPS = 10000;

// Walks the polygon's edges whose byte flag is clear, looking along u from c with half width r: true
// with vOut the end of the first edge that reaches into the band ahead and is not cut by the unit's
// cross line; false with bBlocked set when an edge crosses the cross line between the unit's left and
// right points; false with bBlocked untouched when no edge is met. Edges wholly outside the band on
// the chosen side get their byte flag, so the next call goes past them.
bool FindPolygonTangent(const SPoint2D* pPoints, int nCount, const SPoint2D& c, float r, const SPoint2D& u,
                        int nSide, SPoint2D& vOut, bool& bBlocked);

// The direction from c that passes the polygon on the side: (goal - c) x fScale itself when no edge is
// in the way, else the tangent past the edge ends met one after another. False when an edge blocks
// the unit's cross line, when a tangent does not exist or turns to the wrong side of the goal, or
// after BYPASS_MAX_STEPS steps. Clears the byte flags for the polygon first.
bool FindBypassDirection(const SPoint2D* pPoints, int nCount, const SPoint2D& c, const SPoint2D& goal,
                         float r, float fScale, int nSide, SPoint2D& vOut);

// P + k x the tangent direction past the disc of fRadius around P + v on the side; the goal mirrored
// through P (P - (goal - P)) when P lies inside that disc.
void GetTangentPointOrMirror(SPoint2D& vOut, const SPoint2D& P, const SPoint2D& goal, const SPoint2D& v,
                             float fRadius, float k, int nSide);

// P + k x FindBypassDirection's direction, or the goal mirrored through P when the search fails.
void GetBypassPoint(SPoint2D& vOut, const SPoint2D* pPoints, int nCount, const SPoint2D& P,
                    const SPoint2D& goal, float r, float k, float fScale, int nSide);

// The corner of the rectangle to steer to when passing it on the right (or the left), as seen from p
// facing it; false when the disc of r at p reaches the rectangle or p lies across it both ways.
bool GetRightPassCorner(const SPoint2D& p, float r, const SRect2D& rc, SPoint2D& vOut);
bool GetLeftPassCorner(const SPoint2D& p, float r, const SRect2D& rc, SPoint2D& vOut);
