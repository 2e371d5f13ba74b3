#include "movement/CollisionGeometry.h"

#include "navigation/CVectorMap.h"

#include <cmath>

namespace CollisionGeometry
{
namespace
{
// Two values closer than this are level; a corner that is level with a point in x and in y
// coincides with it.
constexpr float LEVEL = 0.001f;
// A point closer than this (squared) to an edge's line lies on it.
constexpr float ON_LINE_SQ = 1e-6f;

bool IsLevel(float a, float b)
{
    return std::fabs(a - b) < LEVEL;
}

bool Coincide(const SPoint2D& a, const SPoint2D& b)
{
    return IsLevel(a.x, b.x) && IsLevel(a.y, b.y);
}

// The crossing of edge s->e with the ray from p towards +x lies at or right of p. Multiplied out so
// that no division takes place: dy and dy * (s.x - p.x) - dx * (s.y - p.y) have the same sign bit.
bool CrossingAtOrRight(const SPoint2D& p, const SPoint2D& s, const SPoint2D& e)
{
    const float dx = e.x - s.x;
    const float dy = e.y - s.y;
    return std::signbit(dy) == std::signbit(dy * (s.x - p.x) - dx * (s.y - p.y));
}

// The quad rule's look at one edge whose ends lie on different sides of p's horizontal: 1 counts a
// crossing, 0 counts none, -1 puts p on the edge (inside).
int ExamineQuadEdge(const SPoint2D& p, const SPoint2D& s, const SPoint2D& e)
{
    if (p.x < s.x && p.x < e.x)
        return 1;
    if (!(p.x <= s.x || p.x <= e.x))
        return 0;
    const SPoint2D d = e - s;
    const float fCross = d.Cross(p - s);
    const float fLengthSq = d.LengthSq();
    if (fLengthSq > 0.0f && fCross * fCross / fLengthSq < ON_LINE_SQ)
        return -1;
    return CrossingAtOrRight(p, s, e) ? 1 : 0;
}
} // namespace

// The navigation maps classify with the same rule (tolerances and sign bits alike), so the two
// families agree on every point; they part in what they build from it.
EPointClass ClassifyPoint(const SPoint2D& p, const SPoint2D& a, const SPoint2D& b)
{
    static_assert(pcLEFT == static_cast<int>(scLEFT) && pcRIGHT == static_cast<int>(scRIGHT) &&
                  pcBEHIND == static_cast<int>(scBEHIND) && pcBEYOND == static_cast<int>(scBEYOND) &&
                  pcBETWEEN == static_cast<int>(scBETWEEN) && pcORIGIN == static_cast<int>(scORIGIN) &&
                  pcDESTINATION == static_cast<int>(scDESTINATION));
    return static_cast<EPointClass>(::ClassifyPoint(p, a, b));
}

// The navigation passage test crosses two segments by the same rule with the other segment's ends
// classified first, which is this test with the segments swapped.
bool SegmentsCross(const SPoint2D& a0, const SPoint2D& a1, const SPoint2D& b0, const SPoint2D& b1)
{
    return PassageSegmentsCross(b0, b1, a0, a1);
}

bool PointInPolygon(const SPoint2D& p, const SPoint2D* pPoints, int nCount)
{
    if (pPoints == nullptr || nCount <= 0)
        return false;
    bool bInside = false;
    for (int i = 0; i < nCount; ++i)
    {
        const SPoint2D& s = pPoints[i];
        const SPoint2D& e = pPoints[i + 1 < nCount ? i + 1 : 0];
        // A vertex level with p counts as above it: +0 has a clear sign bit.
        if (std::signbit(s.y - p.y) == std::signbit(e.y - p.y))
            continue;
        if ((p.x < s.x && p.x < e.x) || ((p.x <= s.x || p.x <= e.x) && CrossingAtOrRight(p, s, e)))
            bInside = !bInside;
    }
    return bInside;
}

bool PolygonsOverlap(const SPoint2D* pP, int nP, const SPoint2D* pQ, int nQ)
{
    if (pP == nullptr || pQ == nullptr || nP <= 0 || nQ <= 0)
        return false;
    for (int i = 0; i < nP; ++i)
    {
        const SPoint2D& a0 = pP[i];
        const SPoint2D& a1 = pP[i + 1 < nP ? i + 1 : 0];
        for (int j = 0; j < nQ; ++j)
            if (SegmentsCross(a0, a1, pQ[j], pQ[j + 1 < nQ ? j + 1 : 0]))
                return true;
    }
    return CollisionGeometry::PointInPolygon(pP[0], pQ, nQ) ||
           CollisionGeometry::PointInPolygon(pQ[0], pP, nP);
}

bool PolygonsPlainlyApart(const SPoint2D* pP, int nP, const SPoint2D* pQ, int nQ)
{
    if (pP == nullptr || pQ == nullptr || nP <= 0 || nQ <= 0)
        return false;
    // x - x is 0 for a finite x and NaN otherwise: one NaN poisons the sum, and the rectangles
    // below are then not trusted (a min or max can pass over a NaN).
    float fFinite = 0.0f;
    for (int i = 0; i < nP; ++i)
        fFinite += (pP[i].x - pP[i].x) + (pP[i].y - pP[i].y);
    for (int j = 0; j < nQ; ++j)
        fFinite += (pQ[j].x - pQ[j].x) + (pQ[j].y - pQ[j].y);
    if (!(fFinite == 0.0f))
        return false;
    const SRect2D p = BoundingRectOfPoints(pP, nP);
    const SRect2D q = BoundingRectOfPoints(pQ, nQ);
    return p.right < q.left || q.right < p.left || p.top < q.bottom || q.top < p.bottom;
}

bool PolygonOverlapsRect(const SPoint2D* pP, int nP, const SRect2D& rect)
{
    if (pP == nullptr || nP <= 0)
        return false;
    for (int i = 0; i < nP; ++i)
        if (pP[i].x >= rect.left && pP[i].x <= rect.right && pP[i].y >= rect.bottom && pP[i].y <= rect.top)
            return true;
    // The rectangle's sides counter-clockwise from its (left, bottom) corner.
    const SPoint2D aCorners[4] = {
        {rect.left, rect.bottom}, {rect.right, rect.bottom}, {rect.right, rect.top}, {rect.left, rect.top}};
    for (int i = 0; i < nP; ++i)
    {
        const SPoint2D& a0 = pP[i];
        const SPoint2D& a1 = pP[i + 1 < nP ? i + 1 : 0];
        const SRect2D edge = {std::fmax(a0.y, a1.y), std::fmin(a0.x, a1.x), std::fmin(a0.y, a1.y),
                              std::fmax(a0.x, a1.x)};
        if (!RectsTouch(edge, rect))
            continue;
        for (int s = 0; s < 4; ++s)
            if (SegmentsCross(a0, a1, aCorners[s], aCorners[(s + 1) & 3]))
                return true;
    }
    return CollisionGeometry::PointInPolygon(aCorners[0], pP, nP);
}

bool PointInQuadTolerant(const SPoint2D& p, const SPoint2D aQuad[4])
{
    for (int i = 0; i < 4; ++i)
        if (Coincide(aQuad[i], p))
            return true;
    auto at = [aQuad](int i) -> const SPoint2D& { return aQuad[((i % 4) + 4) % 4]; };
    int nCrossings = 0;
    int i = 0;
    while (i < 4)
    {
        const SPoint2D& s = at(i);
        const SPoint2D& e = at(i + 1);
        if (!IsLevel(s.y, p.y))
        {
            if (IsLevel(e.y, p.y))
            {
                if (Coincide(e, p))
                    return true;
            }
            else if (std::signbit(s.y - p.y) != std::signbit(e.y - p.y))
            {
                const int nLook = ExamineQuadEdge(p, s, e);
                if (nLook < 0)
                    return true;
                nCrossings += nLook;
            }
            ++i;
            continue;
        }
        // A run of corners level with the start corner, followed forwards and then backwards.
        int nLast = i;
        while (nLast - i < 3 && IsLevel(at(nLast + 1).y, s.y))
            ++nLast;
        int nFirst = i;
        while (nLast - nFirst < 3 && IsLevel(at(nFirst - 1).y, s.y))
            --nFirst;
        for (int k = nFirst; k <= nLast; ++k)
            if (Coincide(at(k), p))
                return true;
        if (nLast - nFirst == 3)
        {
            float fMin = aQuad[0].x, fMax = aQuad[0].x;
            for (int k = 1; k < 4; ++k)
            {
                fMin = std::fmin(fMin, aQuad[k].x);
                fMax = std::fmax(fMax, aQuad[k].x);
            }
            return p.x >= fMin && p.x <= fMax;
        }
        const float fRunX0 = std::fmin(at(nFirst).x, at(nLast).x);
        const float fRunX1 = std::fmax(at(nFirst).x, at(nLast).x);
        if (p.x >= fRunX0 && p.x <= fRunX1)
            return true;
        if (std::signbit(at(nFirst - 1).y - s.y) == std::signbit(at(nLast + 1).y - s.y))
        {
            // The boundary touches the horizontal and turns back: no crossing. The walk goes on
            // from the corner after the run, and ends when the run wraps past the last corner.
            i = nLast + 1;
            continue;
        }
        if (!IsLevel(e.y, s.y))
        {
            const int nLook = ExamineQuadEdge(p, s, e);
            if (nLook < 0)
                return true;
            nCrossings += nLook;
        }
        ++i;
    }
    return (nCrossings & 1) != 0;
}
} // namespace CollisionGeometry
