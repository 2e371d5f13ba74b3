#pragma once

// The plane rules of the unit collision tests: the braking corridor, the turning fans and the
// obstacles near a unit. They differ on purpose from core/Geometry2D.h's navigation rules: a sign
// is the float's sign bit (-0.0 is negative, +0.0 is not), a point is never "on a vertex" or "on
// an edge" of a polygon (the even-odd count decides), and two segments that only touch at one
// point do not cross. The moving shape (corridor or fan) is always the first polygon, so the
// answers are not symmetric in P and Q. Single precision throughout; nothing here allocates.

#include "core/Geometry2D.h"

namespace CollisionGeometry
{
// Where a point lies against a directed segment a->b.
enum EPointClass
{
    pcLEFT = 0,
    pcRIGHT = 1,
    pcBEHIND = 2,      // on the line, before a
    pcBEYOND = 3,      // on the line, past b
    pcBETWEEN = 4,     // on the segment, strictly between its ends
    pcORIGIN = 5,      // at a
    pcDESTINATION = 6, // at b
};

// p against the directed segment a->b: off the line by a cross product beyond 0.001, or by more
// than 0.001 from its foot on the line, it is left or right; on the line its place along it. A
// segment whose ends coincide has every point on its line.
EPointClass ClassifyPoint(const SPoint2D& p, const SPoint2D& a, const SPoint2D& b);

// A proper crossing or a collinear overlap of a0-a1 and b0-b1; a touch at one end point is none.
bool SegmentsCross(const SPoint2D& a0, const SPoint2D& a1, const SPoint2D& b0, const SPoint2D& b1);

// Even-odd rule with a ray towards +x; a point level with a vertex counts that vertex as above it.
bool PointInPolygon(const SPoint2D& p, const SPoint2D* pPoints, int nCount);

// An edge of P crosses an edge of Q, or P's first point lies in Q, or Q's first point lies in P.
bool PolygonsOverlap(const SPoint2D* pP, int nP, const SPoint2D* pQ, int nQ);

// Every vertex of P lies strictly left of, right of, below or above every vertex of Q, all of them
// finite: then PolygonsOverlap(P, Q) is false (no edge boxes meet, and a first vertex outside the
// other's bounding box is outside it). A quick look before the exact test.
bool PolygonsPlainlyApart(const SPoint2D* pP, int nP, const SPoint2D* pQ, int nQ);

// A point of P in the rectangle (boundary included), an edge of P crossing one of its sides, or
// its (left, bottom) corner inside P.
bool PolygonOverlapsRect(const SPoint2D* pP, int nP, const SRect2D& rect);

// p inside the quad or on its boundary, with a tolerance of 0.001 for levels and corners.
bool PointInQuadTolerant(const SPoint2D& p, const SPoint2D aQuad[4]);

// Whether two rectangles share a point, boundaries included: the cheap first look of every shape
// test against a corridor or a fan.
inline bool RectsTouch(const SRect2D& a, const SRect2D& b)
{
    return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}
} // namespace CollisionGeometry
