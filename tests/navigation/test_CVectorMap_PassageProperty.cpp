/*
 * Compares IsPassageFree with an independent geometric answer over thousands of random layouts.
 * Every shape goes into the map and, with the same coordinates, into a list of double-precision
 * copies. ShapeMeetsQuad then tests the copies against a slightly smaller and a slightly larger
 * corridor, and a trial counts when both give the same verdict. Counters at the end make sure that
 * enough trials counted and that both verdicts came up.
 */
#include "VectorMapTestBed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

// IsPassageFree against a brute-force answer worked out in double precision from the shapes
// themselves, over random circles, rectangles and polygons. Cases that come within a thousandth of
// touching are left out: there the float tolerances decide, and either answer is right.
namespace
{
struct SPointD
{
    double x, y;
};

// Twice the signed area of the triangle o, a, b: positive when b lies left of the way from o to a.
// For (0,0), (1,0), (0,1) it is 1.
double Cross(SPointD o, SPointD a, SPointD b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Tests just the bounding box, so p must already be known to lie on the line through a and b.
bool OnSegment(SPointD a, SPointD b, SPointD p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

bool SegmentsMeet(SPointD a, SPointD b, SPointD c, SPointD d)
{
    double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    // Touching counts as meeting here, unlike in PassageSegmentsCross: a zero means that an end
    // lies on the other segment's line.
    return (d1 == 0 && OnSegment(c, d, a)) || (d2 == 0 && OnSegment(c, d, b)) ||
           (d3 == 0 && OnSegment(a, b, c)) || (d4 == 0 && OnSegment(a, b, d));
}

bool Inside(SPointD p, const std::vector<SPointD>& poly)
{
    bool bIn = false;
    // Counts the edges crossed by a ray to the right; an odd count means inside. The uneven
    // comparison skips horizontal edges, which also keeps the division from being by zero.
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
            p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
            bIn = !bIn;
    return bIn;
}

double SegmentDistance(SPointD p, SPointD a, SPointD b)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    // Holds the nearest point on the segment. For p (5, 4) and the segment (0,0)-(2,0), t is 2.5,
    // becomes 1, and the distance is 5. The ends must differ, or t divides by zero.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

bool PolygonsMeet(const std::vector<SPointD>& p, const std::vector<SPointD>& q)
{
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = 0; j < q.size(); ++j)
            if (SegmentsMeet(p[i], p[(i + 1) % p.size()], q[j], q[(j + 1) % q.size()]))
                return true;
    // With no edges meeting, the polygons are apart or one holds the other, so one point of each
    // decides.
    return Inside(p[0], q) || Inside(q[0], p);
}

struct SShape
{
    // Selects the fields in use: centre and radius for a circle, aPoints otherwise.
    bool bCircle;
    SPointD vCentre;
    double fRadius;
    std::vector<SPointD> aPoints; // rectangles and polygons
};

bool ShapeMeetsQuad(const SShape& s, const std::vector<SPointD>& quad)
{
    if (!s.bCircle)
        return PolygonsMeet(s.aPoints, quad);
    // Catches a small circle in the middle of the corridor, too far from all four sides for the
    // distance test.
    if (Inside(s.vCentre, quad))
        return true;
    for (size_t i = 0; i < 4; ++i)
        if (SegmentDistance(s.vCentre, quad[i], quad[(i + 1) % 4]) <= s.fRadius)
            return true;
    return false;
}

// The corridor of half width r from a to b, lengthened by e at both ends (e < 0 shortens it).
std::vector<SPointD> Corridor(SPointD a, SPointD b, double r, double e)
{
    double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    // u is the unit direction and n the offset to its right side. The length must not be zero.
    SPointD u = {dx / l, dy / l}, n = {u.y * r, -u.x * r};
    SPointD a2 = {a.x - u.x * e, a.y - u.y * e}, b2 = {b.x + u.x * e, b.y + u.y * e};
    return {{a2.x + n.x, a2.y + n.y},
            {b2.x + n.x, b2.y + n.y},
            {b2.x - n.x, b2.y - n.y},
            {a2.x - n.x, a2.y - n.y}};
}
} // namespace

TEST(VectorMapPassageProperty, AgreesWithBruteForceDistancesOverRandomShapes)
{
    // The fixed seed makes a failing trial repeatable with the same standard library.
    std::mt19937 rng(2811);
    // Shapes reach at most 5.5 from their centres and corridors 2.7 from their axes, so both stay
    // within the 100-unit map.
    std::uniform_real_distribution<float> place(12.0f, 88.0f), end(5.0f, 95.0f), unit(0.0f, 1.0f);
    int nDecided = 0, nBlocked = 0;
    const int nTrials = 5000;
    for (int nTrial = 0; nTrial < nTrials; ++nTrial)
    {
        CVectorMapTestBed bed;
        CVectorMap& map = bed.MakeLandscape(100.0f, 4);
        std::vector<SShape> aShapes;
        int nShapes = 2 + static_cast<int>(unit(rng) * 6.0f);
        for (int i = 0; i < nShapes; ++i)
        {
            SPoint2D c = {place(rng), place(rng)};
            float fKind = unit(rng);
            SShape s{};
            if (fKind < 0.33f)
            {
                float r = 0.2f + unit(rng) * 3.0f;
                CVectorMapTestBed::AddCircle(map, c, r);
                s = {true, {c.x, c.y}, r, {}};
            }
            else if (fKind < 0.66f)
            {
                float w = 0.3f + unit(rng) * 5.0f, h = 0.3f + unit(rng) * 5.0f;
                SRect2D rc = {c.y + h, c.x - w, c.y - h, c.x + w};
                CVectorMapTestBed::AddRect(map, rc);
                s.aPoints = {
                    {rc.left, rc.bottom}, {rc.right, rc.bottom}, {rc.right, rc.top}, {rc.left, rc.top}};
            }
            else
            {
                // A star-shaped outline, counter-clockwise.
                int n = 3 + static_cast<int>(unit(rng) * 6.0f);
                std::vector<float> aAngles;
                for (int k = 0; k < n; ++k)
                    aAngles.push_back(unit(rng) * 6.2831853f);
                std::sort(aAngles.begin(), aAngles.end());
                std::vector<SPoint2D> aPoints;
                for (float a : aAngles)
                {
                    float r = 0.5f + unit(rng) * 5.0f;
                    aPoints.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
                }
                CVectorMapTestBed::AddPolygon(map, aPoints);
                // Copies the rounded float points that the map received, so both answers are about
                // the same outline.
                for (SPoint2D v : aPoints)
                    s.aPoints.push_back({v.x, v.y});
            }
            aShapes.push_back(s);
        }
        SPoint2D vFrom = {end(rng), end(rng)}, vTo = {end(rng), end(rng)};
        float fRadius = 0.3f + unit(rng) * 2.4f;
        // Corridor divides by the length, and IsPassageFree passes very short ways without looking
        // at obstacles.
        if (std::hypot(vTo.x - vFrom.x, vTo.y - vFrom.y) < 0.1f)
            continue;
        SPointD a = {vFrom.x, vFrom.y}, b = {vTo.x, vTo.y};
        // For a half width of 1 the two corridors have 0.999 and 1.001, and their ends move by the
        // same thousandth.
        std::vector<SPointD> aInner = Corridor(a, b, fRadius - 1e-3, -1e-3);
        std::vector<SPointD> aOuter = Corridor(a, b, fRadius + 1e-3, 1e-3);
        bool bClearlyBlocked = false, bClearlyFree = true;
        for (const SShape& s : aShapes)
        {
            bClearlyBlocked = bClearlyBlocked || ShapeMeetsQuad(s, aInner);
            bClearlyFree = bClearlyFree && !ShapeMeetsQuad(s, aOuter);
        }
        // A shape that meets the larger corridor but not the smaller one is too close to call.
        if (!bClearlyBlocked && !bClearlyFree)
            continue;
        ++nDecided;
        nBlocked += bClearlyBlocked ? 1 : 0;
        bool bFree = map.IsPassageFree(fRadius, 0.0f, vFrom, vTo, nullptr, false, nullptr);
        ASSERT_EQ(bFree, bClearlyFree) << "trial " << nTrial << ": from (" << vFrom.x << ", " << vFrom.y
                                       << ") to (" << vTo.x << ", " << vTo.y << "), radius " << fRadius;
    }
    // Without a minimum of 4500 decided trials the test could pass while checking almost nothing.
    EXPECT_GT(nDecided, nTrials * 9 / 10);
    EXPECT_GT(nBlocked, nDecided / 5) << "both answers are exercised";
    EXPECT_LT(nBlocked, nDecided * 4 / 5);
}
