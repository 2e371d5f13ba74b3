#include "core/Geometry2D.h"

#include <cmath>

// Points, segments, rectangles and angles. Polygons are in Geometry2D_Polygon.cpp and clipping in
// Geometry2D_Clip.cpp.

namespace
{
// v scaled to length 1; the zero vector when v is too short to say where it points.
SPoint2D UnitOrZero(const SPoint2D& v)
{
    float fLengthSq = v.LengthSq();
    if (!(fLengthSq > GEOM_ZERO_LENGTH_SQ))
        return {0.0f, 0.0f};
    float fLength = std::sqrt(fLengthSq);
    return {v.x / fLength, v.y / fLength};
}

bool IsOnLine(EPointClass e)
{
    return e == scORIGIN || e == scDESTINATION || e == scBETWEEN;
}

// Orders the segment so that its first point has the smaller x, then the smaller y.
void OrderSegment(SPoint2D& a, SPoint2D& b)
{
    if (b.x < a.x || (b.x == a.x && b.y < a.y))
    {
        SPoint2D t = a;
        a = b;
        b = t;
    }
}

bool LexLess(const SPoint2D& a, const SPoint2D& b)
{
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

// The shared part of ordered segments ab and cd: the single-crossing test, then the crossing or
// the parallel verdict. Returns 1 with the crossing in out, 0 for parallel lines.
int CrossLines(const SPoint2D& a, const SPoint2D& b, const SPoint2D& c, const SPoint2D& d, SPoint2D& out)
{
    SPoint2D d1 = b - a;
    SPoint2D d2 = d - c;
    float fCross = d1.y * d2.x - d1.x * d2.y;
    // How far d1 is from a multiple of d2: what remains after its projection onto d2.
    float fD2Sq = d2.LengthSq();
    float fResidualSq = d1.LengthSq();
    if (fD2Sq > 0.0f)
    {
        SPoint2D vResidual = d1 - d2 * (d1.Dot(d2) / fD2Sq);
        fResidualSq = vResidual.LengthSq();
    }
    if (!(std::fabs(fCross) > GEOM_EPSILON || (fResidualSq > GEOM_EPSILON_SQ && fCross != 0.0f)))
        return 0;
    float t = ((a.y - c.y) * d2.x - (a.x - c.x) * d2.y) / (d1.x * d2.y - d1.y * d2.x);
    out = a + d1 * t;
    return 1;
}

} // namespace

bool ArePointsNear(const SPoint2D& a, const SPoint2D& b)
{
    return std::fabs(a.x - b.x) < GEOM_EPSILON && std::fabs(a.y - b.y) < GEOM_EPSILON;
}

float PointSegmentDistanceSq(const SPoint2D& p, const SPoint2D& a, const SPoint2D& b, SPoint2D* pNearest)
{
    SPoint2D ab = b - a;
    float fLengthSq = ab.LengthSq();
    float t = fLengthSq > 0.0f ? (p - a).Dot(ab) / fLengthSq : 2.0f;
    SPoint2D nearest;
    if (t >= 0.0f && t <= 1.0f)
        nearest = a + ab * t;
    else
        nearest = (p - b).LengthSq() <= (p - a).LengthSq() ? b : a;
    if (pNearest != nullptr)
        *pNearest = nearest;
    return (p - nearest).LengthSq();
}

bool ArePointsFinite(const SPoint2D* pPoints, int nCount)
{
    for (int i = 0; i < nCount; ++i)
        if (!std::isfinite(pPoints[i].x) || !std::isfinite(pPoints[i].y))
            return false;
    return true;
}

SPoint2D HeadingOf(float fForwardX, float fForwardY)
{
    const float f = fForwardX * fForwardX + fForwardY * fForwardY;
    if (f <= 1e-12f)
        return SPoint2D{0.0f, 0.0f};
    const float fInv = 1.0f / std::sqrt(f);
    return SPoint2D{fForwardX * fInv, fForwardY * fInv};
}

void OffsetSegmentRight(SSegment2D& s, float d)
{
    float nx = s.y2 - s.y1;
    float ny = s.x1 - s.x2;
    float fLengthSq = nx * nx + ny * ny;
    if (!(fLengthSq > GEOM_ZERO_LENGTH_SQ))
        return;
    float fScale = d / std::sqrt(fLengthSq);
    s.x1 += nx * fScale;
    s.y1 += ny * fScale;
    s.x2 += nx * fScale;
    s.y2 += ny * fScale;
}

void OffsetSegmentLeft(SSegment2D& s, float d)
{
    OffsetSegmentRight(s, -d);
}

EPointClass ClassifyPoint(const SPoint2D& p, const SPoint2D& a, const SPoint2D& b)
{
    SPoint2D va = b - a;
    SPoint2D vb = p - a;
    float c = va.Cross(vb);
    if (c > GEOM_EPSILON)
        return scLEFT;
    if (c < -GEOM_EPSILON)
        return scRIGHT;
    // Within the cross-product tolerance, but a long segment can still pass p at a distance.
    float fLengthSq = va.LengthSq();
    if (fLengthSq > 0.0f)
    {
        SPoint2D foot = a + va * (vb.Dot(va) / fLengthSq);
        SPoint2D off = foot - p;
        if (off.LengthSq() > GEOM_EPSILON_SQ)
        {
            if (c > 0.0f)
                return scLEFT;
            if (c < 0.0f)
                return scRIGHT;
        }
    }
    if (std::fabs(vb.x) < GEOM_EPSILON && std::fabs(vb.y) < GEOM_EPSILON)
        return scORIGIN;
    if (ArePointsNear(p, b))
        return scDESTINATION;
    if (std::signbit(va.x) != std::signbit(vb.x) || std::signbit(va.y) != std::signbit(vb.y))
        return scBEHIND;
    return vb.LengthSq() <= fLengthSq ? scBETWEEN : scBEYOND;
}

namespace
{
// The ends p and q against segment a->b: 1 when the segments meet for sure (an end lies on ab, or
// pq covers ab along its line), 0 when they cannot meet, -1 when p and q lie on opposite sides.
int EndsAgainstSegment(const SPoint2D& p, const SPoint2D& q, const SPoint2D& a, const SPoint2D& b)
{
    EPointClass ep = ClassifyPoint(p, a, b);
    if (IsOnLine(ep))
        return 1;
    EPointClass eq = ClassifyPoint(q, a, b);
    if (IsOnLine(eq))
        return 1;
    if (ep == scBEHIND)
        return eq == scBEYOND ? 1 : 0;
    if (ep == scBEYOND)
        return eq == scBEHIND ? 1 : 0;
    if (eq == ep || eq == scBEHIND || eq == scBEYOND)
        return 0;
    return -1;
}
} // namespace

bool SegmentsIntersect(const SPoint2D& a, const SPoint2D& b, const SPoint2D& c, const SPoint2D& d)
{
    if (std::fmax(a.x, b.x) < std::fmin(c.x, d.x) || std::fmax(c.x, d.x) < std::fmin(a.x, b.x) ||
        std::fmax(a.y, b.y) < std::fmin(c.y, d.y) || std::fmax(c.y, d.y) < std::fmin(a.y, b.y))
        return false;
    int nVerdict = EndsAgainstSegment(a, b, c, d);
    if (nVerdict >= 0)
        return nVerdict == 1;
    // a and b lie on opposite sides of cd: the segments cross unless cd stays on one side of ab.
    return EndsAgainstSegment(c, d, a, b) != 0;
}

int SegmentIntersection(const SPoint2D& a0, const SPoint2D& b0, const SPoint2D& c0, const SPoint2D& d0,
                        SPoint2D& out1, SPoint2D& out2)
{
    if (!SegmentsIntersect(a0, b0, c0, d0))
        return 0;
    SPoint2D a = a0, b = b0, c = c0, d = d0;
    OrderSegment(a, b);
    OrderSegment(c, d);
    if (CrossLines(a, b, c, d, out1) == 1)
        return 1;
    // Collinear and overlapping: the common part runs from the later start to the earlier end.
    out1 = LexLess(a, c) ? c : a;
    out2 = LexLess(b, d) ? b : d;
    return 2;
}

bool LineIntersection(const SPoint2D& a0, const SPoint2D& b0, const SPoint2D& c0, const SPoint2D& d0,
                      SPoint2D& out)
{
    SPoint2D a = a0, b = b0, c = c0, d = d0;
    OrderSegment(a, b);
    OrderSegment(c, d);
    return CrossLines(a, b, c, d, out) == 1;
}

bool SegmentCrossesPolygon(const SPoint2D& a, const SPoint2D& b, const SPoint2D* pPoints, int nCount)
{
    if (pPoints == nullptr || nCount <= 0)
        return false;
    for (int i = 0; i < nCount; ++i)
        if (SegmentsIntersect(a, b, pPoints[i], pPoints[i + 1 < nCount ? i + 1 : 0]))
            return true;
    return false;
}

namespace
{
bool IsStrictlyInside(const SPoint2D& p, const SRect2D& r)
{
    return p.x > r.left && p.x < r.right && p.y > r.bottom && p.y < r.top;
}

bool IsOnBoundary(const SPoint2D& p, const SRect2D& r)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.bottom && p.y <= r.top && !IsStrictlyInside(p, r);
}

bool IsInClosedRect(const SPoint2D& p, const SRect2D& r)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.bottom && p.y <= r.top;
}

// The four sides counter-clockwise: bottom, right, top, left.
void RectSides(const SRect2D& r, SPoint2D aEnds[5])
{
    aEnds[0] = {r.left, r.bottom};
    aEnds[1] = {r.right, r.bottom};
    aEnds[2] = {r.right, r.top};
    aEnds[3] = {r.left, r.top};
    aEnds[4] = aEnds[0];
}
} // namespace

ESegmentRectRelation SegmentRectRelation(const SPoint2D& a, const SPoint2D& b, const SRect2D& r)
{
    if (!(std::fmin(a.x, b.x) < r.right && r.left < std::fmax(a.x, b.x) && r.bottom < std::fmax(a.y, b.y) &&
          std::fmin(a.y, b.y) < r.top))
        return srAPART;
    bool bInA = IsStrictlyInside(a, r), bInB = IsStrictlyInside(b, r);
    bool bOnA = IsOnBoundary(a, r), bOnB = IsOnBoundary(b, r);
    SPoint2D mid = {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f};
    if ((bInA && bInB) || (bInA && bOnB) || (bOnA && bInB))
        return srINSIDE;
    if (bOnA && bOnB)
    {
        if (IsStrictlyInside(mid, r))
            return srINSIDE;
        return IsOnBoundary(mid, r) ? srALONG_EDGE : srAPART;
    }
    if (bInA != bInB)
        return srCROSSES;
    SPoint2D aEnds[5];
    RectSides(r, aEnds);
    for (int i = 0; i < 4; ++i)
        if (SegmentsIntersect(a, b, aEnds[i], aEnds[i + 1]))
            return srCROSSES;
    return srAPART;
}

ERectRelation RectRectRelation(const SRect2D& r1, const SRect2D& r2)
{
    if (r1.right < r2.left || r1.left > r2.right || r1.bottom > r2.top || r1.top < r2.bottom)
        return rrDISJOINT;
    if (r1 == r2)
        return rrEQUAL;
    if (!(r1.left < r2.right && r2.left < r1.right && r1.bottom < r2.top && r2.bottom < r1.top))
        return rrTOUCHING;
    SPoint2D aCorners[4] = {
        {r1.left, r1.bottom}, {r1.right, r1.bottom}, {r1.right, r1.top}, {r1.left, r1.top}};
    int nInside = 0;
    for (const SPoint2D& corner : aCorners)
        if (IsInClosedRect(corner, r2))
            ++nInside;
    if (nInside == 4)
        return rrINSIDE;
    return nInside == 0 ? rrCONTAINS : rrPARTIAL;
}

ERectPolygonRelation RectPolygonRelation(const SRect2D& r, const SPoint2D* pPoints, int nCount)
{
    if (pPoints == nullptr || nCount <= 0)
        return rpALONG_BOUNDARY;
    SRect2D bounds = BoundingRectOfPoints(pPoints, nCount);
    if (!(r.left < bounds.right && bounds.left < r.right && r.bottom < bounds.top && bounds.bottom < r.top))
        return rpDISJOINT;
    int nInside = 0, nOutside = 0;
    for (int i = 0; i < nCount; ++i)
    {
        ESegmentRectRelation e = SegmentRectRelation(pPoints[i], pPoints[i + 1 < nCount ? i + 1 : 0], r);
        if (e == srCROSSES)
            return rpCROSSING;
        if (e == srINSIDE)
            ++nInside;
        else if (e == srAPART)
            ++nOutside;
    }
    if (nInside > 0 && nOutside == 0)
        return rpPOLYGON_IN_RECT;
    if (nOutside > 0 && nInside == 0)
        return PointInPolygon(r.GetCentre(), pPoints, nCount) == ppINSIDE ? rpRECT_IN_POLYGON : rpDISJOINT;
    if (nInside > 0)
        return rpCROSSING;
    return rpALONG_BOUNDARY;
}

bool SharedEdgeOfRects(const SRect2D& r1, const SRect2D& r2, SPoint2D& out1, SPoint2D& out2)
{
    if (!(r1.left <= r2.right && r2.left <= r1.right && r1.bottom <= r2.top && r2.bottom <= r1.top))
        return false;
    bool bShared = false;
    float fLeft = std::fmax(r1.left, r2.left), fRight = std::fmin(r1.right, r2.right);
    float fTop = std::fmin(r1.top, r2.top), fBottom = std::fmax(r1.bottom, r2.bottom);
    // Every side that holds sets the segment; a later one overwrites an earlier one.
    if (r1.bottom == r2.top)
    {
        out1 = {fLeft, r1.bottom};
        out2 = {fRight, r1.bottom};
        bShared = true;
    }
    if (r1.top == r2.bottom)
    {
        out1 = {fLeft, r2.bottom};
        out2 = {fRight, r2.bottom};
        bShared = true;
    }
    if (r1.left == r2.right)
    {
        out1 = {r1.left, fTop};
        out2 = {r1.left, fBottom};
        bShared = true;
    }
    if (r1.right == r2.left)
    {
        out1 = {r2.left, fTop};
        out2 = {r2.left, fBottom};
        bShared = true;
    }
    return bShared;
}

float PointRectDistanceSq(const SPoint2D& p, const SRect2D& r, SPoint2D* pNearest)
{
    SPoint2D aEnds[5];
    RectSides(r, aEnds);
    float fBest = 0.0f;
    SPoint2D best = aEnds[0];
    for (int i = 0; i < 4; ++i)
    {
        SPoint2D nearest;
        float fDistanceSq = PointSegmentDistanceSq(p, aEnds[i], aEnds[i + 1], &nearest);
        if (i == 0 || fDistanceSq < fBest)
        {
            fBest = fDistanceSq;
            best = nearest;
        }
    }
    if (pNearest != nullptr)
        *pNearest = best;
    return fBest;
}

float PointRectDistance(const SPoint2D& p, const SRect2D& r, SPoint2D* pNearest)
{
    return std::sqrt(PointRectDistanceSq(p, r, pNearest));
}

bool CircleOverlapsRect(const SPoint2D& c, float fRadius, const SRect2D& r)
{
    float fRadiusSq = fRadius * fRadius;
    auto cornerReached = [&](float x, float y)
    {
        SPoint2D v = {c.x - x, c.y - y};
        return fRadiusSq > v.LengthSq();
    };
    // Above the top or below the bottom: a corner beside the rectangle, else the gap to the side.
    auto pastSide = [&](float fSideY, float fGap)
    {
        if (c.x < r.left)
            return cornerReached(r.left, fSideY);
        if (c.x > r.right)
            return cornerReached(r.right, fSideY);
        return fRadius > fGap;
    };
    if (c.y > r.top)
        return pastSide(r.top, c.y - r.top);
    if (c.y < r.bottom)
        return pastSide(r.bottom, r.bottom - c.y);
    if (c.x < r.left)
        return fRadius > r.left - c.x;
    if (c.x > r.right)
        return fRadius > c.x - r.right;
    return true;
}

float PolygonsGapOnAxis(const SPoint2D& origin, const SPoint2D& dir, const SPoint2D* pPoints1, int nCount1,
                        const SPoint2D* pPoints2, int nCount2)
{
    if (pPoints1 == nullptr || nCount1 <= 0 || pPoints2 == nullptr || nCount2 <= 0)
        return 0.0f;
    auto project = [&](const SPoint2D* pPoints, int nCount, float& fMin, float& fMax)
    {
        fMin = fMax = dir.Dot(pPoints[0] - origin);
        for (int i = 1; i < nCount; ++i)
        {
            float f = dir.Dot(pPoints[i] - origin);
            fMin = std::fmin(fMin, f);
            fMax = std::fmax(fMax, f);
        }
    };
    float fMin1, fMax1, fMin2, fMax2;
    project(pPoints1, nCount1, fMin1, fMax1);
    project(pPoints2, nCount2, fMin2, fMax2);
    if (fMin2 > fMax1)
        return fMin2 - fMax1;
    if (fMax2 < fMin1)
        return fMin1 - fMax2;
    return 0.0f;
}

float ReduceAngleByTurns(float fDegrees)
{
    // The reciprocal and the product are both rounded to floats: 720 then gives exactly 2 turns.
    const float fTurnsPerDegree = 1.0f / 360.0f;
    float fTurns = fDegrees * fTurnsPerDegree;
    float fResult = fDegrees - std::trunc(fTurns) * 360.0f;
    if (fResult < 0.0f)
        fResult += 360.0f;
    return fResult;
}

float AngleBetweenVectors(const SPoint2D& u, const SPoint2D& v)
{
    float e = std::sqrt(u.LengthSq() * v.LengthSq());
    if (e == 0.0f)
        return 0.0f;
    return std::atan2(u.Cross(v) / e, u.Dot(v) / e) * GEOM_DEGREES_PER_RADIAN;
}

float AngleAtVertex(const SPoint2D& vertex, const SPoint2D& a, const SPoint2D& b)
{
    return AngleBetweenVectors(a - vertex, b - vertex);
}

float ProjectOntoDirection(const SPoint2D& v, const SPoint2D& d)
{
    float fLength = std::sqrt(d.LengthSq());
    if (fLength == 0.0f)
        return std::sqrt(v.LengthSq());
    return v.Dot(d) / fLength;
}

float PseudoAngle(const SPoint2D& p, const SPoint2D& a, const SPoint2D& b)
{
    if (ArePointsNear(p, a) || ArePointsNear(p, b))
        return 0.0f;
    SPoint2D u = UnitOrZero(a - p);
    SPoint2D w = UnitOrZero(b - p);
    float s = w.y * u.x - w.x * u.y;
    SPoint2D diff = u - w;
    // Up to 90 degrees the sine grows with the angle; past it 1 - cos carries on from 1 to 2.
    if (diff.LengthSq() <= 2.0f)
        return s;
    return (s < 0.0f ? -1.0f : 1.0f) * (1.0f - u.Dot(w));
}

SPoint2D VertexBisector(const SPoint2D& a, const SPoint2D& b, const SPoint2D& c)
{
    SPoint2D u = UnitOrZero(a - b);
    SPoint2D w = UnitOrZero(c - b);
    SPoint2D s = u + w;
    // Opposite arms (or none): the sum vanishes, and the bisector is the left normal of b->a. The
    // test takes both components' sizes; a corner whose sum merely has x = -y is no straight angle.
    if (std::fabs(s.x) + std::fabs(s.y) < GEOM_STRAIGHT_ANGLE)
        return {-u.y, u.x};
    SPoint2D t = UnitOrZero(s);
    float fCross = u.x * t.y - t.x * u.y;
    if (fCross < 0.0f && ClassifyPoint(t, {0.0f, 0.0f}, u) == scRIGHT)
        return {-t.x, -t.y};
    return t;
}
