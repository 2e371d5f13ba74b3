// The collision plane rules of the corridor and turning tests: where they agree with the navigation
// maps' rules and where they part, the quad test's tolerances, and the polygon overlap test against
// a brute-force answer on random shapes.

#include "movement/CollisionGeometry.h"

#include "core/Geometry2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
namespace CG = CollisionGeometry;

const SPoint2D SQUARE[4] = {{0.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 10.0f}, {0.0f, 10.0f}};

TEST(CollisionGeometry, ClassifiesPointsAsTheNavigationMapsDo)
{
    struct SCase
    {
        SPoint2D p, a, b;
        CG::EPointClass expected;
    };
    const SCase aCases[] = {
        {{5.0f, 1.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}, CG::pcLEFT},
        {{5.0f, -1.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}, CG::pcRIGHT},
        {{-1.0f, 0.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}, CG::pcBEHIND},
        {{11.0f, 0.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}, CG::pcBEYOND},
        {{5.0f, 0.00005f}, {0.0f, 0.0f}, {10.0f, 0.0f}, CG::pcBETWEEN},
        {{0.0005f, 0.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}, CG::pcORIGIN},
        {{10.0005f, 0.00005f}, {0.0f, 0.0f}, {10.0f, 0.0f}, CG::pcDESTINATION},
        // A cross product within the tolerance, but far from a short segment's line: a side.
        {{0.0005f, 0.5f}, {0.0f, 0.0f}, {0.001f, 0.0f}, CG::pcLEFT},
        // The sign bit decides behind: on a vertical segment, a point off it by -0.00005 in x lies
        // on its line but "behind" it.
        {{-0.00005f, 5.0f}, {0.0f, 0.0f}, {0.0f, 10.0f}, CG::pcBEHIND},
        // A segment whose ends coincide has every point on its line.
        {{3.0f, 4.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, CG::pcBEYOND},
    };
    for (const SCase& c : aCases)
    {
        EXPECT_EQ(CG::ClassifyPoint(c.p, c.a, c.b), c.expected) << c.p.x << ", " << c.p.y;
        EXPECT_EQ(static_cast<int>(::ClassifyPoint(c.p, c.a, c.b)), static_cast<int>(c.expected));
    }
}

// Where the two families part: the navigation rules answer "on a vertex" and "on an edge" and let
// touching segments meet; the collision rules count crossings, half-open, and a touch is no
// crossing.
TEST(CollisionGeometry, DiffersFromTheNavigationRulesOnBoundariesAndTouches)
{
    struct SPointCase
    {
        SPoint2D p;
        EPointPlace navigation;
        bool bCollision;
    };
    const SPointCase aPoints[] = {
        {{5.0f, 5.0f}, ppINSIDE, true},
        {{20.0f, 5.0f}, ppOUTSIDE, false},
        // Half-open: the right and top sides and their corner count as inside, the others not.
        {{0.0f, 0.0f}, ppON_VERTEX, false},
        {{10.0f, 10.0f}, ppON_VERTEX, true},
        {{10.0f, 5.0f}, ppON_EDGE, true},
        {{0.0f, 5.0f}, ppON_EDGE, false},
        {{5.0f, 0.0f}, ppON_EDGE, false},
        {{5.0f, 10.0f}, ppON_EDGE, true},
    };
    for (const SPointCase& c : aPoints)
    {
        EXPECT_EQ(::PointInPolygon(c.p, SQUARE, 4), c.navigation) << c.p.x << ", " << c.p.y;
        EXPECT_EQ(CG::PointInPolygon(c.p, SQUARE, 4), c.bCollision) << c.p.x << ", " << c.p.y;
    }

    struct SSegmentCase
    {
        SPoint2D a0, a1, b0, b1;
        bool bNavigation, bCollision;
    };
    const SSegmentCase aSegments[] = {
        {{0.0f, 0.0f}, {10.0f, 10.0f}, {0.0f, 10.0f}, {10.0f, 0.0f}, true, true},  // a proper crossing
        {{0.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 5.0f}, true, false},  // end meets end
        {{0.0f, 0.0f}, {10.0f, 0.0f}, {5.0f, 0.0f}, {5.0f, 5.0f}, true, false},    // an end on the other
        {{5.0f, 0.0f}, {5.0f, 5.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}, true, false},    // the same, swapped
        {{0.0f, 0.0f}, {10.0f, 0.0f}, {5.0f, 0.0f}, {15.0f, 0.0f}, true, true},    // collinear overlap
        {{0.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 0.0f}, {15.0f, 0.0f}, true, false},  // collinear, end to end
        {{0.0f, 0.0f}, {10.0f, 0.0f}, {11.0f, 0.0f}, {15.0f, 0.0f}, false, false}, // collinear, apart
        {{0.0f, 0.0f}, {10.0f, 0.0f}, {0.0f, 1.0f}, {10.0f, 1.0f}, false, false},  // parallel
    };
    for (const SSegmentCase& c : aSegments)
    {
        EXPECT_EQ(SegmentsIntersect(c.a0, c.a1, c.b0, c.b1), c.bNavigation) << c.b0.x << ", " << c.b0.y;
        EXPECT_EQ(CG::SegmentsCross(c.a0, c.a1, c.b0, c.b1), c.bCollision) << c.b0.x << ", " << c.b0.y;
    }
}

TEST(CollisionGeometry, PolygonAgainstRectangle)
{
    const SRect2D rect = {10.0f, 0.0f, 0.0f, 10.0f}; // top, left, bottom, right
    struct SCase
    {
        const char* pszName;
        std::vector<SPoint2D> polygon;
        bool bOverlaps;
    };
    const SCase aCases[] = {
        {"an edge through the rectangle's corner only", {{5, 15}, {15, 5}, {20, 10}, {10, 20}}, false},
        {"a corner on the rectangle's boundary", {{10, 2}, {20, 2}, {20, 4}, {10, 4}}, true},
        {"an edge along a side, overlapping it", {{-5, 10}, {15, 10}, {15, 12}, {-5, 12}}, true},
        {"a corner on the rectangle's corner", {{10, 10}, {20, 10}, {20, 12}, {10, 12}}, true},
        {"the rectangle wholly inside", {{-5, -5}, {15, -5}, {15, 15}, {-5, 15}}, true},
        {"wholly inside the rectangle", {{2, 2}, {4, 2}, {4, 4}, {2, 4}}, true},
        {"an edge crossing two sides", {{-5, 4}, {15, 4}, {15, -20}, {-5, -20}}, true},
        {"apart", {{11, 11}, {20, 11}, {20, 20}, {11, 20}}, false},
        {"no points", {}, false},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(CG::PolygonOverlapsRect(c.polygon.data(), static_cast<int>(c.polygon.size()), rect),
                  c.bOverlaps)
            << c.pszName;
}

TEST(CollisionGeometry, QuadTestHoldsItsBoundaryWithinTheTolerance)
{
    const SPoint2D aDiamond[4] = {{0.0f, -5.0f}, {5.0f, 0.0f}, {0.0f, 5.0f}, {-5.0f, 0.0f}};
    // An arrow: its corner (5, 5) is a notch whose neighbours both lie below it.
    const SPoint2D aArrow[4] = {{0.0f, 0.0f}, {5.0f, 5.0f}, {10.0f, 0.0f}, {5.0f, 10.0f}};
    struct SCase
    {
        const char* pszName;
        const SPoint2D* pQuad;
        SPoint2D p;
        bool bInside;
    };
    const SCase aCases[] = {
        {"square: inside", SQUARE, {5.0f, 5.0f}, true},
        {"square: a corner", SQUARE, {10.0f, 10.0f}, true},
        {"square: near a corner", SQUARE, {10.0009f, -0.0009f}, true},
        {"square: on the left side", SQUARE, {0.0f, 5.0f}, true},
        {"square: on the bottom side", SQUARE, {5.0f, 0.0f}, true},
        {"square: on the top side", SQUARE, {5.0f, 10.0f}, true},
        {"square: level with the top, left of it", SQUARE, {-3.0f, 10.0f}, false},
        {"square: level with the top, right of it", SQUARE, {13.0f, 10.0f}, false},
        {"square: just outside the right side", SQUARE, {10.01f, 5.0f}, false},
        {"diamond: centre", aDiamond, {0.0f, 0.0f}, true},
        {"diamond: level with two corners, left", aDiamond, {-10.0f, 0.0f}, false},
        {"diamond: level with two corners, right", aDiamond, {10.0f, 0.0f}, false},
        {"diamond: near its right corner", aDiamond, {4.9995f, 0.0f}, true},
        {"diamond: on an edge", aDiamond, {2.5f, 2.5f}, true},
        {"diamond: beside an edge", aDiamond, {2.5f, 2.6f}, false},
        {"arrow: level with the notch, outside", aArrow, {2.0f, 5.0f}, false},
        {"arrow: level with the notch, inside", aArrow, {3.0f, 5.0f}, true},
        {"arrow: level with the notch, right wing", aArrow, {7.0f, 5.0f}, true},
        {"arrow: in the notch", aArrow, {5.0f, 3.0f}, false},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(CG::PointInQuadTolerant(c.p, c.pQuad), c.bInside) << c.pszName;

    // A quad whose corners all lie on one line holds the span between its ends.
    const SPoint2D aFlat[4] = {{0.0f, 1.0f}, {4.0f, 1.0f}, {8.0f, 1.0f}, {2.0f, 1.0f}};
    EXPECT_TRUE(CG::PointInQuadTolerant({6.0f, 1.0f}, aFlat));
    EXPECT_FALSE(CG::PointInQuadTolerant({9.0f, 1.0f}, aFlat));
    EXPECT_FALSE(CG::PointInQuadTolerant({6.0f, 2.0f}, aFlat));
}

// The brute-force answer for shapes in general position: some pair of edges intersects (in double
// precision), or a vertex of one lies inside the other.
bool OverlapByBruteForce(const std::vector<SPoint2D>& p, const std::vector<SPoint2D>& q)
{
    auto cross = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
    auto inside = [&](const SPoint2D& v, const std::vector<SPoint2D>& poly)
    {
        bool bIn = false;
        for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        {
            const double yi = poly[i].y, yj = poly[j].y;
            if ((yi > v.y) != (yj > v.y) &&
                v.x < (poly[j].x - poly[i].x) * (v.y - yi) / (yj - yi) + static_cast<double>(poly[i].x))
                bIn = !bIn;
        }
        return bIn;
    };
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = 0; j < q.size(); ++j)
        {
            const SPoint2D& a = p[i];
            const SPoint2D& b = p[(i + 1) % p.size()];
            const SPoint2D& c = q[j];
            const SPoint2D& d = q[(j + 1) % q.size()];
            const double d1 = cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
            const double d2 = cross(b.x - a.x, b.y - a.y, d.x - a.x, d.y - a.y);
            const double d3 = cross(d.x - c.x, d.y - c.y, a.x - c.x, a.y - c.y);
            const double d4 = cross(d.x - c.x, d.y - c.y, b.x - c.x, b.y - c.y);
            if (((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)))
                return true;
        }
    for (const SPoint2D& v : p)
        if (inside(v, q))
            return true;
    for (const SPoint2D& v : q)
        if (inside(v, p))
            return true;
    return false;
}

// A simple (star-shaped) polygon of 3 to 8 corners round a random centre.
std::vector<SPoint2D> RandomPolygon(std::mt19937& random)
{
    std::uniform_real_distribution<float> centre(-20.0f, 20.0f), radius(0.5f, 12.0f), jitter(0.0f, 0.8f);
    std::uniform_int_distribution<int> corners(3, 8);
    const int n = corners(random);
    const float cx = centre(random), cy = centre(random);
    std::vector<SPoint2D> polygon;
    for (int i = 0; i < n; ++i)
    {
        const float fAngle = (static_cast<float>(i) + jitter(random)) * 6.2831853f / static_cast<float>(n);
        const float r = radius(random);
        polygon.push_back({cx + r * std::cos(fAngle), cy + r * std::sin(fAngle)});
    }
    return polygon;
}

TEST(CollisionGeometry, PolygonsOverlapAgreesWithBruteForceOnRandomShapes)
{
    std::mt19937 random(35107);
    int nOverlapping = 0;
    for (int nRound = 0; nRound < 2000; ++nRound)
    {
        const std::vector<SPoint2D> p = RandomPolygon(random);
        const std::vector<SPoint2D> q = RandomPolygon(random);
        const bool bExpected = OverlapByBruteForce(p, q);
        nOverlapping += bExpected ? 1 : 0;
        ASSERT_EQ(
            CG::PolygonsOverlap(p.data(), static_cast<int>(p.size()), q.data(), static_cast<int>(q.size())),
            bExpected)
            << "round " << nRound;
    }
    // Both answers were seen often enough for the comparison to mean something.
    EXPECT_GT(nOverlapping, 300);
    EXPECT_LT(nOverlapping, 1700);
}

TEST(CollisionGeometry, PolygonsPlainlyApartNeverHidesAnOverlap)
{
    std::mt19937 random(90210);
    int nApart = 0;
    for (int nRound = 0; nRound < 4000; ++nRound)
    {
        const std::vector<SPoint2D> p = RandomPolygon(random);
        const std::vector<SPoint2D> q = RandomPolygon(random);
        const int nP = static_cast<int>(p.size()), nQ = static_cast<int>(q.size());
        if (!CG::PolygonsPlainlyApart(p.data(), nP, q.data(), nQ))
            continue;
        ++nApart;
        ASSERT_FALSE(CG::PolygonsOverlap(p.data(), nP, q.data(), nQ)) << "round " << nRound;
        ASSERT_FALSE(CG::PolygonsOverlap(q.data(), nQ, p.data(), nP)) << "round " << nRound;
    }
    EXPECT_GT(nApart, 400);

    // Boxes that share a side or a corner are not apart; a NaN or an infinity is never trusted.
    const SPoint2D aSideBySide[4] = {{10.0f, 0.0f}, {20.0f, 0.0f}, {20.0f, 10.0f}, {10.0f, 10.0f}};
    const SPoint2D aCornerTouch[4] = {{20.0f, 20.0f}, {10.0f, 20.0f}, {10.0f, 10.0f}, {20.0f, 10.0f}};
    const SPoint2D aFar[4] = {{30.0f, 0.0f}, {40.0f, 0.0f}, {40.0f, 10.0f}, {30.0f, 10.0f}};
    EXPECT_FALSE(CG::PolygonsPlainlyApart(aSideBySide, 4, SQUARE, 4));
    EXPECT_FALSE(CG::PolygonsPlainlyApart(aCornerTouch, 4, SQUARE, 4));
    EXPECT_TRUE(CG::PolygonsPlainlyApart(aFar, 4, SQUARE, 4));
    EXPECT_TRUE(CG::PolygonsPlainlyApart(SQUARE, 4, aFar, 4));
    for (const float fBad : {std::nanf(""), INFINITY})
    {
        SPoint2D aBad[4] = {aFar[0], aFar[1], aFar[2], aFar[3]};
        aBad[2].y = fBad;
        EXPECT_FALSE(CG::PolygonsPlainlyApart(aBad, 4, SQUARE, 4));
        EXPECT_FALSE(CG::PolygonsPlainlyApart(SQUARE, 4, aBad, 4));
    }
    EXPECT_FALSE(CG::PolygonsPlainlyApart(SQUARE, 0, aFar, 4));
    EXPECT_FALSE(CG::PolygonsPlainlyApart(nullptr, 4, aFar, 4));
}

TEST(CollisionGeometry, PolygonsOverlapFindsContainmentThroughTheFirstPoints)
{
    const SPoint2D aSmall[4] = {{4.0f, 4.0f}, {6.0f, 4.0f}, {6.0f, 6.0f}, {4.0f, 6.0f}};
    EXPECT_TRUE(CG::PolygonsOverlap(aSmall, 4, SQUARE, 4));
    EXPECT_TRUE(CG::PolygonsOverlap(SQUARE, 4, aSmall, 4));
    // Sharing only a corner is no overlap, unless that corner is the first point of one and counts
    // as inside the other by the half-open rule; sharing an edge's stretch is an overlap.
    const SPoint2D aCornerTouch[4] = {{20.0f, 20.0f}, {10.0f, 20.0f}, {10.0f, 10.0f}, {20.0f, 10.0f}};
    EXPECT_FALSE(CG::PolygonsOverlap(aCornerTouch, 4, SQUARE, 4));
    EXPECT_FALSE(CG::PolygonsOverlap(SQUARE, 4, aCornerTouch, 4));
    const SPoint2D aCornerFirst[4] = {{10.0f, 10.0f}, {20.0f, 10.0f}, {20.0f, 20.0f}, {10.0f, 20.0f}};
    EXPECT_TRUE(CG::PolygonsOverlap(aCornerFirst, 4, SQUARE, 4));
    const SPoint2D aSideBySide[4] = {{10.0f, 0.0f}, {20.0f, 0.0f}, {20.0f, 10.0f}, {10.0f, 10.0f}};
    EXPECT_TRUE(CG::PolygonsOverlap(aSideBySide, 4, SQUARE, 4));
    EXPECT_FALSE(CG::PolygonsOverlap(SQUARE, 0, aSmall, 4));
    EXPECT_FALSE(CG::PolygonsOverlap(nullptr, 4, aSmall, 4));
}
} // namespace
