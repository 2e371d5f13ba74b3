/*
 * Checks shapes that can be a rectangle, a circle or a polygon: which points they hold, how far a
 * point is from their outline, which pairs intersect and how they move between local and world
 * placement. Each test builds its own shapes, so no state passes from one test to the next.
 * Rectangles are written as top, left, bottom, right. A map's contour test and a plain crossing
 * count are checked as well, because they treat points on the outline by rules of their own.
 */
#include "VectorMapTestBed.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Some callers pass a temporary vector that is gone once the call returns, so the tests depend on
// the shape keeping its own copy of the points.
void SetPolygon(CHandicap& h, const std::vector<SPoint2D>& aPoints)
{
    h.SetPolygon(aPoints.data(), static_cast<uint32_t>(aPoints.size()));
}
} // namespace

TEST(Handicap, ARectangleHoldsItsBoundaryAndMeasuresToItsSidesFromInside)
{
    CHandicap rect;
    rect.SetRect({10.0f, 0.0f, 0.0f, 10.0f});
    EXPECT_TRUE(rect.IsRect());
    for (SPoint2D p : {SPoint2D{10.0f, 10.0f}, SPoint2D{0.0f, 5.0f}, SPoint2D{5.0f, 5.0f}})
        EXPECT_TRUE(rect.ContainsPoint(p)) << p.x << ", " << p.y;
    EXPECT_FALSE(rect.ContainsPoint({10.01f, 5.0f}));
    EXPECT_FLOAT_EQ(rect.DistanceToPoint({5.0f, 5.0f}), 5.0f);
    // The nearest point is the corner (10, 10), 3 across and 4 up, hence 5. The distance is
    // positive outside just as it is at the centre.
    EXPECT_FLOAT_EQ(rect.DistanceToPoint({13.0f, 14.0f}), 5.0f);
    EXPECT_EQ(rect.m_vCentre, (SPoint2D{5.0f, 5.0f}));
}

TEST(Handicap, APolygonHoldsItsEdgesWhereTheContourTestDoesNot)
{
    CHandicap poly;
    SetPolygon(poly, Square(0.0f, 0.0f, 10.0f));
    CVectorMap map;
    map.SetGrid({-10.0f, -10.0f}, 40.0f, 1);
    std::vector<SPoint2D> aContour = Square(0.0f, 0.0f, 10.0f);
    map.SetContour(aContour.data(), 4);
    // The first point lies on the right edge, the second inside but only 0.0005 from the left and
    // top sides. The contour test rejects both, so a point that close to its outline does not
    // count as inside.
    for (SPoint2D p : {SPoint2D{10.0f, 5.0f}, SPoint2D{0.0005f, 9.9995f}})
    {
        EXPECT_TRUE(poly.ContainsPoint(p)) << p.x << ", " << p.y;
        EXPECT_FALSE(map.IsInsideContour(p)) << p.x << ", " << p.y;
    }
    EXPECT_TRUE(map.IsInsideContour({5.0f, 5.0f}));
    EXPECT_FALSE(map.IsInsideContour({-20.0f, 5.0f})) << "outside the map square";
    EXPECT_FLOAT_EQ(poly.DistanceToPoint({4.0f, 5.0f}), 4.0f) << "positive inside";
    EXPECT_FLOAT_EQ(poly.DistanceToPoint({13.0f, 14.0f}), 5.0f) << "to the nearer end past the edges";
}

TEST(Handicap, IntersectionsByKind)
{
    CHandicap circle, circle2, rect, poly, farPoly, nearPoly, inner, big;
    circle.SetCircle({0.0f, 0.0f}, 2.0f);
    circle2.SetCircle({2.0f, 0.0f}, 1.0f);
    CHandicap unit;
    unit.SetCircle({0.0f, 0.0f}, 1.0f);
    SetPolygon(farPoly, {{2.0f, -1.0f}, {4.0f, -1.0f}, {4.0f, 1.0f}, {2.0f, 1.0f}});
    SetPolygon(nearPoly, {{1.99f, -1.0f}, {4.0f, -1.0f}, {4.0f, 1.0f}, {1.99f, 1.0f}});
    // In a wholly nested pair no edges cross, so comparing edges alone would miss the
    // intersection.
    SetPolygon(big, Square(-50.0f, -50.0f, 100.0f));
    SetPolygon(inner, Square(10.0f, 10.0f, 1.0f));
    rect.SetRect({21.0f, 20.0f, 20.0f, 21.0f});
    CHandicap farRect;
    // The left side at x = 2 is exactly one radius from the circle's centre, and the right side at
    // x = 4 is where touchingRect begins. Touching counts between two rectangles or two circles,
    // but not between a circle and a rectangle or polygon.
    farRect.SetRect({1.0f, 2.0f, -1.0f, 4.0f});
    CHandicap touchingRect;
    touchingRect.SetRect({1.0f, 4.0f, -1.0f, 6.0f});

    struct SCase
    {
        const CHandicap* a;
        const CHandicap* b;
        bool bIntersects;
        const char* szWhat;
    };
    for (SCase c : {SCase{&circle, &farPoly, false, "circle r 2 against a square 2 away"},
                    SCase{&circle, &nearPoly, true, "circle r 2 against a square 1.99 away"},
                    SCase{&circle, &farRect, false, "a circle touching a rectangle's side"},
                    SCase{&unit, &circle2, true, "two circles of radius 1 whose centres are 2 apart"},
                    SCase{&inner, &big, true, "a polygon wholly inside a polygon"},
                    SCase{&rect, &big, true, "a rectangle wholly inside a polygon"},
                    SCase{&farRect, &touchingRect, true, "rectangles sharing a side"},
                    SCase{&inner, &rect, false, "apart"}})
    {
        EXPECT_EQ(c.a->Intersects(*c.b), c.bIntersects) << c.szWhat;
        EXPECT_EQ(c.b->Intersects(*c.a), c.bIntersects) << c.szWhat << " (the other way)";
    }
}

TEST(Handicap, PlacementMovesPolygonsAndCirclesButNeverRectangles)
{
    SMatrix2 mTurn{0.0f, 1.0f, -1.0f, 0.0f}; // a quarter turn: local x is world y
    // Serves as the target of the way back: ChangePlacement takes the new origin and turn first,
    // then the old ones.
    SMatrix2 mIdentity;
    CHandicap rect, poly, circle;
    rect.SetRect({2.0f, 0.0f, 0.0f, 4.0f});
    SetPolygon(poly, {{1.0f, 0.0f}, {3.0f, 0.0f}, {3.0f, 1.0f}});
    circle.SetCircle({1.0f, 0.0f}, 0.5f);
    for (CHandicap* h : {&rect, &poly, &circle})
        h->ToWorld({10.0f, 20.0f}, mTurn);
    EXPECT_EQ(rect.m_rcBounds, (SRect2D{2.0f, 0.0f, 0.0f, 4.0f}));
    // Local (3, 0) turns to (0, 3), and adding the origin (10, 20) gives (10, 23).
    EXPECT_EQ(poly.m_pPoints[1], (SPoint2D{10.0f, 23.0f}));
    // The bounds follow the turned points (10, 21), (10, 23) and (9, 23).
    EXPECT_EQ(poly.m_rcBounds, (SRect2D{23.0f, 9.0f, 21.0f, 10.0f}));
    EXPECT_EQ(circle.m_vCentre, (SPoint2D{10.0f, 21.0f}));
    EXPECT_EQ(circle.m_rcBounds, (SRect2D{21.5f, 9.5f, 20.5f, 10.5f}));
    // And back to where they came from.
    for (CHandicap* h : {&rect, &poly, &circle})
        h->ChangePlacement({0.0f, 0.0f}, mIdentity, {10.0f, 20.0f}, mTurn);
    EXPECT_EQ(rect.m_rcBounds, (SRect2D{2.0f, 0.0f, 0.0f, 4.0f}));
    EXPECT_EQ(poly.m_pPoints[1], (SPoint2D{3.0f, 0.0f}));
    EXPECT_EQ(circle.m_vCentre, (SPoint2D{1.0f, 0.0f}));
}

TEST(Handicap, SettingAShapeResetsTheMapsBookkeeping)
{
    CHandicap h;
    h.SetCircle({0.0f, 0.0f}, 1.0f);
    // Set by hand so that the reset has something to clear; the next shape is also of another
    // kind.
    h.m_nOwnerId = 7;
    h.m_aNodes.Add(3);
    h.m_bRegistered = 1;
    SetPolygon(h, Square(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(h.m_nOwnerId, -1);
    EXPECT_EQ(h.m_aNodes.GetSize(), 0);
    EXPECT_EQ(h.m_bRegistered, 0);
    EXPECT_TRUE(h.IsPolygon());
    EXPECT_EQ(h.m_vCentre, (SPoint2D{0.5f, 0.5f}));
}

TEST(Handicap, ThePlainCrossingCountTakesAVertexOnTheRayFromTheEdgeBelowOnly)
{
    // A diamond: the ray from (-5, 0) runs through the left and right vertices.
    std::vector<SPoint2D> aDiamond = {{0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}};
    // The two lower edges count, at x = -1 and x = 1, and the two upper ones do not; an even count
    // means outside.
    EXPECT_FALSE(PlainCrossingInside({-5.0f, 0.0f}, aDiamond.data(), 4));
    // Only the crossing at x = 1 lies ahead of this point, so the count is odd.
    EXPECT_TRUE(PlainCrossingInside({0.0f, 0.0f}, aDiamond.data(), 4));
    // A vertex touching the ray from above: both edges lie above, none counts.
    std::vector<SPoint2D> aPeak = {{0.0f, 0.0f}, {1.0f, 2.0f}, {-1.0f, 2.0f}};
    EXPECT_FALSE(PlainCrossingInside({-5.0f, 0.0f}, aPeak.data(), 3));
    // From below: both edges count, the ray passes in and out.
    std::vector<SPoint2D> aValley = {{0.0f, 0.0f}, {1.0f, -2.0f}, {-1.0f, -2.0f}};
    EXPECT_FALSE(PlainCrossingInside({-5.0f, 0.0f}, aValley.data(), 3));
    // A vertex on the ray with one edge up and one down is crossed once.
    std::vector<SPoint2D> aWedge = {{0.0f, 0.0f}, {2.0f, -2.0f}, {2.0f, 2.0f}};
    // The upright edge at x = 2 is the single crossing ahead; the vertex at x = 0 lies behind the
    // start.
    EXPECT_TRUE(PlainCrossingInside({1.0f, 0.0f}, aWedge.data(), 3));
    EXPECT_FALSE(PlainCrossingInside({-5.0f, 0.0f}, aWedge.data(), 3));
}
