#pragma once

#include "core/CDynArray.h"

#include <cstdint>
#include <vector>

// Plane geometry on the ground (world x and y; heights never take part): points, segments,
// rectangles and polygons for the navigation maps, unit footprints and wall planning.
//
// Everything works in single-precision floats with the fixed tolerances below, and the tests are
// chained: a point that one function finds on an edge counts as outside for the next, so the
// tolerances must stay the same everywhere.
//
// A polygon is an array of points with a count, closed implicitly (the last vertex joins the
// first). Orientation matters only where a function says so; NormalizePolygonStart makes a polygon
// counter-clockwise (y up) from its lowest vertex. Outlines come from model files and saved games,
// so the polygon operations refuse non-finite coordinates and every loop has a bound: bad input
// gives an empty result or a failure code, never a hang.

// Two coordinates within this are equal; a point whose cross product with a line is within it lies
// on the line.
constexpr float GEOM_EPSILON = 0.001f;
// Squared distance below which a point lies on a segment or line.
constexpr float GEOM_EPSILON_SQ = 1e-6f;
// Squared length below which a vector cannot be normalised and counts as zero.
constexpr float GEOM_ZERO_LENGTH_SQ = 1e-12f;
// Below this a vertex's two arms point in opposite directions (VertexBisector).
constexpr float GEOM_STRAIGHT_ANGLE = 0.0001f;
constexpr float GEOM_DEGREES_PER_RADIAN = 57.29578f;

// A point or a vector. Plain data: the default constructor leaves both fields unset.
struct SPoint2D
{
    float x;
    float y;

    SPoint2D operator+(const SPoint2D& b) const { return {x + b.x, y + b.y}; }
    SPoint2D operator-(const SPoint2D& b) const { return {x - b.x, y - b.y}; }
    SPoint2D operator*(float f) const { return {x * f, y * f}; }
    float Dot(const SPoint2D& b) const { return x * b.x + y * b.y; }
    // z of the 3-D cross product: positive when b turns left from this vector.
    float Cross(const SPoint2D& b) const { return x * b.y - y * b.x; }
    float LengthSq() const { return x * x + y * y; }
    bool operator==(const SPoint2D&) const = default;
};

static_assert(sizeof(SPoint2D) == 8, "SPoint2D is two floats in files");

// A rectangle, its four sides in this order everywhere, files included: top is the largest y,
// left the smallest x, bottom the smallest y, right the largest x.
struct SRect2D
{
    float top;
    float left;
    float bottom;
    float right;

    SPoint2D GetCentre() const { return {(left + right) / 2.0f, (top + bottom) / 2.0f}; }
    bool operator==(const SRect2D&) const = default;
};

static_assert(sizeof(SRect2D) == 16, "SRect2D is four floats in files");

// A segment record of the offset functions.
struct SSegment2D
{
    float x1;
    float y1;
    float x2;
    float y2;
};

// Where a point lies against a directed segment A->B (ClassifyPoint).
enum EPointClass
{
    scLEFT = 0,
    scRIGHT = 1,
    scBEHIND = 2,      // on the line, before A
    scBEYOND = 3,      // on the line, past B
    scBETWEEN = 4,     // on the segment, strictly between its ends
    scORIGIN = 5,      // at A
    scDESTINATION = 6, // at B
};

// Where a point lies against a polygon (PointInPolygon). Callers count a point on a vertex or on an
// edge as outside unless they say otherwise.
enum EPointPlace
{
    ppINSIDE = 0,
    ppON_VERTEX = 1,
    ppON_EDGE = 2,
    ppOUTSIDE = 3,
};

// A segment against a rectangle (SegmentRectRelation).
enum ESegmentRectRelation
{
    srINSIDE = 0,     // inside, ends possibly on the boundary
    srCROSSES = 1,    // crosses or meets the boundary from outside
    srALONG_EDGE = 2, // lies on the boundary
    srAPART = 3,      // no contact
};

// The first rectangle against the second (RectRectRelation).
enum ERectRelation
{
    rrINSIDE = 0,   // the first lies in the second
    rrPARTIAL = 1,  // they overlap partly
    rrDISJOINT = 2, // no common point
    rrCONTAINS = 3, // no corner of the first in the second: the second lies in it, or a cross overlap
    rrEQUAL = 4,    // all four sides equal
    rrTOUCHING = 5, // only boundary in common
};

// A rectangle against a polygon (RectPolygonRelation).
enum ERectPolygonRelation
{
    rpRECT_IN_POLYGON = 0,
    rpCROSSING = 1,
    rpDISJOINT = 2,
    rpPOLYGON_IN_RECT = 3,
    rpALONG_BOUNDARY = 4, // every edge lies on the rectangle's boundary, or the polygon is empty
};

// The outcome of ClipPolygon.
enum EClipResult
{
    cpCOVERED = 0, // the cutter covers the subject: nothing remains
    cpAPART = 1,   // no overlap, or the input could not be clipped: no pieces
    cpHOLE = 2,    // the cutter lies inside the subject without touching its outline: no pieces
    cpPIECES = 3,  // the outlines cross: the remaining pieces are returned
};

// The pieces ClipPolygon returns; each owns its points.
using CPolygonList = std::vector<CDynArray<SPoint2D>>;

// True when a and b are within GEOM_EPSILON in both coordinates: the same point to this code.
bool ArePointsNear(const SPoint2D& a, const SPoint2D& b);

// True when every coordinate is a finite number (a polygon operation refuses anything else).
bool ArePointsFinite(const SPoint2D* pPoints, int nCount);

// The heading of a forward axis seen from above: its x and y normalised to (cos h, sin h); (0, 0)
// for an axis that stands vertical (squared x and y at most 1e-12).
SPoint2D HeadingOf(float fForwardX, float fForwardY);

// top = max y, left = min x, bottom = min y, right = max x of nCount (at least 1) points; an empty
// rectangle at the origin for none. Inline: the collision tests take the bounds of a corridor or a
// footprint quad every step, and a known count of 4 unrolls.
inline SRect2D BoundingRectOfPoints(const SPoint2D* pPoints, int nCount)
{
    if (pPoints == nullptr || nCount <= 0)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    SRect2D r = {pPoints[0].y, pPoints[0].x, pPoints[0].y, pPoints[0].x};
    for (int i = 1; i < nCount; ++i)
    {
        const SPoint2D& p = pPoints[i];
        if (p.y > r.top)
            r.top = p.y;
        if (p.x < r.left)
            r.left = p.x;
        if (p.y < r.bottom)
            r.bottom = p.y;
        if (p.x > r.right)
            r.right = p.x;
    }
    return r;
}

// Moves both ends by d along the unit normal to the right of the direction (y up). A segment whose
// squared length is at most GEOM_ZERO_LENGTH_SQ stays where it is.
void OffsetSegmentRight(SSegment2D& segment, float d);
// The same to the left.
void OffsetSegmentLeft(SSegment2D& segment, float d);

// p against the directed segment a->b. A point off the line by no more than the tolerance counts
// as on it; on the line, sign bits decide behind before lengths decide between and beyond.
EPointClass ClassifyPoint(const SPoint2D& p, const SPoint2D& a, const SPoint2D& b);

// True when the closed segments ab and cd have a common point: touching ends and collinear
// overlaps count.
bool SegmentsIntersect(const SPoint2D& a, const SPoint2D& b, const SPoint2D& c, const SPoint2D& d);

// 0: no common point. 1: one crossing, in out1. 2: the segments overlap along one line; out1 and
// out2 are the ends of the common part.
int SegmentIntersection(const SPoint2D& a, const SPoint2D& b, const SPoint2D& c, const SPoint2D& d,
                        SPoint2D& out1, SPoint2D& out2);

// The crossing of the infinite lines ab and cd; false for parallel lines.
bool LineIntersection(const SPoint2D& a, const SPoint2D& b, const SPoint2D& c, const SPoint2D& d,
                      SPoint2D& out);

// True when segment ab meets any edge of the polygon (the closing edge included); false for an
// empty polygon.
bool SegmentCrossesPolygon(const SPoint2D& a, const SPoint2D& b, const SPoint2D* pPoints, int nCount);

ESegmentRectRelation SegmentRectRelation(const SPoint2D& a, const SPoint2D& b, const SRect2D& r);
ERectRelation RectRectRelation(const SRect2D& r1, const SRect2D& r2);
ERectPolygonRelation RectPolygonRelation(const SRect2D& r, const SPoint2D* pPoints, int nCount);

// When the rectangles touch along a side (a side of one lies on the line of a side of the other and
// they overlap or touch), out1 and out2 receive the shared part of that side and the result is true.
bool SharedEdgeOfRects(const SRect2D& r1, const SRect2D& r2, SPoint2D& out1, SPoint2D& out2);

// Squared distance from p to the closed segment ab: to the foot of p when it falls on the segment,
// else to the nearer end (b on a tie). pNearest, when given, receives that point.
float PointSegmentDistanceSq(const SPoint2D& p, const SPoint2D& a, const SPoint2D& b,
                             SPoint2D* pNearest = nullptr);

// Smallest squared distance from p to the rectangle's boundary (not its area: a point inside is as
// far as its nearest side). pNearest, when given, receives the nearest boundary point.
float PointRectDistanceSq(const SPoint2D& p, const SRect2D& r, SPoint2D* pNearest = nullptr);
float PointRectDistance(const SPoint2D& p, const SRect2D& r, SPoint2D* pNearest = nullptr);

// True when the open disc reaches into the rectangle; a centre inside or on the rectangle is always
// true, whatever the radius.
bool CircleOverlapsRect(const SPoint2D& centre, float fRadius, const SRect2D& r);

// The gap between the two polygons' projections on direction dir (not normalised) from origin; 0
// when the projections overlap or either polygon is empty.
float PolygonsGapOnAxis(const SPoint2D& origin, const SPoint2D& dir, const SPoint2D* pPoints1, int nCount1,
                        const SPoint2D* pPoints2, int nCount2);

// NormalizeAngle for any angle: whole turns taken off, a negative remainder moved up by one.
float ReduceAngleByTurns(float fDegrees);
// Degrees into [0, 360): -30 gives 330, 720 gives 0.
inline float NormalizeAngle(float fDegrees)
{
    // Most headings already lie inside, where the reduction gives them back unchanged (-0 does not:
    // it becomes +0, so it takes the reduction).
    if (fDegrees > 0.0f && fDegrees < 360.0f)
        return fDegrees;
    return ReduceAngleByTurns(fDegrees);
}
// Signed angle in degrees from u to v, counter-clockwise positive; 0 when either is a zero vector.
float AngleBetweenVectors(const SPoint2D& u, const SPoint2D& v);
// AngleBetweenVectors(a - vertex, b - vertex).
float AngleAtVertex(const SPoint2D& vertex, const SPoint2D& a, const SPoint2D& b);
// Length of v along d; |v| when d is a zero vector.
float ProjectOntoDirection(const SPoint2D& v, const SPoint2D& d);
// A cheap measure that grows with the signed angle from direction p->a to p->b (from -2 to 2); 0
// when p lies on a or on b.
float PseudoAngle(const SPoint2D& p, const SPoint2D& a, const SPoint2D& b);
// Unit bisector of the corner a-b-c at b, always on the left of b->a (so at a counter-clockwise
// polygon's convex vertex it points out of the polygon); perpendicular to b->a for a straight corner.
SPoint2D VertexBisector(const SPoint2D& a, const SPoint2D& b, const SPoint2D& c);

// Crossing-number test of p against the polygon. pBounds, when given, is the polygon's bounding
// rectangle: a point outside it is outside at once. A polygon whose vertices all lie on p's
// horizontal holds p (inside) when p.x lies between their smallest and largest x.
EPointPlace PointInPolygon(const SPoint2D& p, const SPoint2D* pPoints, int nCount,
                           const SRect2D* pBounds = nullptr);

// True when two edges that share no vertex meet.
bool IsSelfIntersecting(const SPoint2D* pPoints, int nCount);
// Cuts off the first loop of a self-crossing outline: aOut receives the outline without that loop,
// the crossing point rounded to whole numbers. False (aOut empty) when the outline does not cross
// itself or holds non-finite points.
bool CutSelfIntersection(const SPoint2D* pPoints, int nCount, CDynArray<SPoint2D>& aOut);
// The vertices that remain after dropping repeats of the previous vertex and vertices on the line
// through their two neighbours (each compared with its neighbours in the input).
CDynArray<SPoint2D> RemoveRedundantVertices(const SPoint2D* pPoints, int nCount);
// Rotates the polygon in place to start at its lowest vertex (the first of equal y) and reverses it
// when needed, so that it runs counter-clockwise.
void NormalizePolygonStart(SPoint2D* pPoints, int nCount);
// Moves each vertex that coincides with an earlier one by 0.1 along its bisector, once for every
// earlier vertex it meets.
void SeparateCoincidentVertices(SPoint2D* pPoints, int nCount);
// NormalizePolygonStart, SeparateCoincidentVertices, then RemoveRedundantVertices on a copy; empty
// for non-finite input.
CDynArray<SPoint2D> CleanPolygon(const SPoint2D* pPoints, int nCount);
// Convex hull by gift wrapping: counter-clockwise from the lowest point (the largest x among equal
// y); points on a hull edge are left out. Empty for none or non-finite points.
CDynArray<SPoint2D> ConvexHull(const SPoint2D* pPoints, int nCount);

// Offsets the polygon (counter-clockwise) by d, outward when bOutward is set, else inward. aOut is
// emptied, then receives one point per vertex (a miter), three for a sharp corner (a bevel), none
// for a vertex whose offset lands on the wrong side; it starts with the offset of vertex 1. False,
// with aOut empty, for fewer than 3 points or non-finite input.
bool OffsetPolygon(bool bOutward, const SPoint2D* pPoints, int nCount, float d, CDynArray<SPoint2D>& aOut);

// Removes the cutter from the subject; both counter-clockwise. aPieces is emptied and, with the
// code cpPIECES, receives the parts of the subject that remain, each counter-clockwise (none when
// the cutter covers the subject and touches its outline). Outlines may touch or share edges.
// Outlines of more than 1024 points or 4096 crossings are refused (cpAPART), as is non-finite
// input. Any code but cpPIECES leaves aPieces empty.
EClipResult ClipPolygon(const SPoint2D* pSubject, int nSubject, const SPoint2D* pCutter, int nCutter,
                        CPolygonList& aPieces);
