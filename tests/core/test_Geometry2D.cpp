/*
 * Checks the plane geometry functions against coordinates worked out by hand, often in tables
 * whose rows hold the input, the expected answer and a label printed on failure. The tests share
 * no state, so they can run in any order. Rectangle literals run top, left, bottom, right, so {15,
 * 5, 5, 15} spans 5 to 15 both ways. The y axis points up, which makes left of a segment running
 * along +x the side with larger y.
 */
#include "core/Geometry2D.h"

#include "core/Geometry2DPrint.h"

#include <gtest/gtest.h>

#include <cmath>

// Points, segments, rectangles and angles. Polygon operations are in test_Geometry2DPolygon.cpp.

namespace
{
// One row for ClassifyPoint: p is placed as seen when going from a to b, so swapping a and b would
// turn left into right and beyond into behind.
struct SClassifyCase
{
    const char* pszName;
    SPoint2D p, a, b;
    EPointClass eExpected;
};

TEST(Geometry2D, ClassifyPointTable)
{
    // The cross product alone does not settle whether a point is on the line. At (5, 0.0005) it is
    // 10 * 0.0005 = 0.005 and counts as left, while at (5, 0.00005) it is 0.0005 and is ignored.
    // The 0.1 long segment also gives 0.1 * 0.005 = 0.0005, but there the point lies 0.005 off the
    // line and must still be left. Points 0.0005 from an end are that end, not scBETWEEN or
    // scBEYOND.
    const SClassifyCase aCases[] = {
        {"left", {5, 1}, {0, 0}, {10, 0}, scLEFT},
        // The cross product is not normalised: on a long segment a small offset already counts.
        {"off a long segment", {5, 0.0005f}, {0, 0}, {10, 0}, scLEFT},
        {"right", {5, -1}, {0, 0}, {10, 0}, scRIGHT},
        {"between", {5, 0}, {0, 0}, {10, 0}, scBETWEEN},
        {"within tolerance is on the line", {5, 0.00005f}, {0, 0}, {10, 0}, scBETWEEN},
        {"beyond", {12, 0}, {0, 0}, {10, 0}, scBEYOND},
        {"behind", {-2, 0}, {0, 0}, {10, 0}, scBEHIND},
        {"origin", {0.0005f, 0}, {0, 0}, {10, 0}, scORIGIN},
        {"destination", {10.0005f, 0.00005f}, {0, 0}, {10, 0}, scDESTINATION},
        // Straight below A on a vertical segment: the x signs agree, the y signs differ.
        {"behind in y only", {0, -3}, {0, 0}, {0, 10}, scBEHIND},
        // The cross product is within the tolerance, yet the short segment passes well off the point.
        {"off a short segment", {0.05f, 0.005f}, {0, 0}, {0.1f, 0}, scLEFT},
        {"off a short segment, right", {0.05f, -0.005f}, {0, 0}, {0.1f, 0}, scRIGHT},
    };
    for (const SClassifyCase& c : aCases)
        EXPECT_EQ(ClassifyPoint(c.p, c.a, c.b), c.eExpected) << c.pszName;
}

// One row for SegmentsIntersect, with segment a-b tested against segment c-d. Touching counts as
// intersecting.
struct SSegmentCase
{
    const char* pszName;
    SPoint2D a, b, c, d;
    bool bIntersect;
};

TEST(Geometry2D, SegmentsIntersectTable)
{
    const SSegmentCase aCases[] = {
        {"proper crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
        {"touching at an end", {0, 0}, {5, 5}, {5, 5}, {10, 0}, true},
        {"end on the other's middle", {5, 0}, {5, 5}, {0, 0}, {10, 0}, true},
        {"behind on one line", {0, 0}, {2, 0}, {3, 0}, {6, 0}, false},
        {"covering on one line", {0, 0}, {10, 0}, {3, 0}, {6, 0}, true},
        {"covered on one line", {3, 0}, {6, 0}, {0, 0}, {10, 0}, true},
        {"overlapping on one line", {0, 0}, {5, 0}, {3, 0}, {8, 0}, true},
        {"parallel apart", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false},
        {"near miss", {0, 0}, {4, 4}, {5, 0}, {10, -5}, false},
        {"same side", {0, 1}, {10, 2}, {0, 0}, {10, 0}, false},
    };
    for (const SSegmentCase& c : aCases)
    {
        // Both argument orders are checked, because an implementation that tests one segment's
        // ends against the other can pass one way and fail the other, as with covering and covered
        // on one line.
        EXPECT_EQ(SegmentsIntersect(c.a, c.b, c.c, c.d), c.bIntersect) << c.pszName;
        EXPECT_EQ(SegmentsIntersect(c.c, c.d, c.a, c.b), c.bIntersect) << c.pszName << " swapped";
    }
}

TEST(Geometry2D, SegmentIntersectionGivesCrossingOrOverlap)
{
    // The return value tells how many outputs carry a result: 1 for a single crossing in out1, 2
    // for an overlap whose ends are in out1 and out2, 0 for none.
    SPoint2D out1 = {0, 0}, out2 = {0, 0};
    EXPECT_EQ(SegmentIntersection({0, 0}, {10, 10}, {0, 10}, {10, 0}, out1, out2), 1);
    EXPECT_FLOAT_EQ(out1.x, 5.0f);
    EXPECT_FLOAT_EQ(out1.y, 5.0f);

    // Overlap: the common part, whichever way the segments run.
    EXPECT_EQ(SegmentIntersection({10, 0}, {0, 0}, {3, 0}, {14, 0}, out1, out2), 2);
    // The first segment covers x 0 to 10 and the second 3 to 14, so they share 3 to 10. The lower
    // end comes first although the first segment runs from 10 down to 0.
    EXPECT_EQ(out1, (SPoint2D{3, 0}));
    EXPECT_EQ(out2, (SPoint2D{10, 0}));

    EXPECT_EQ(SegmentIntersection({0, 0}, {2, 0}, {3, 0}, {6, 0}, out1, out2), 0);

    SPoint2D out;
    EXPECT_FALSE(LineIntersection({0, 0}, {10, 0}, {0, 1}, {10, 1}, out));
    // The lines y = 0 and x = 5 meet at (5, 0), which lies outside both of the stretches given.
    // Parallel lines return false instead.
    ASSERT_TRUE(LineIntersection({0, 0}, {1, 0}, {5, 1}, {5, 2}, out)); // lines, not segments
    EXPECT_FLOAT_EQ(out.x, 5.0f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
}

TEST(Geometry2D, OffsetSegmentMovesByTheUnitNormal)
{
    // The segment is changed in place, so the two moves add up: right by 2 takes y from 0 to -2,
    // then left by 5 takes it from -2 to 3. The x values stay, since the normal of a horizontal
    // segment is vertical.
    SSegment2D s = {0, 0, 10, 0};
    OffsetSegmentRight(s, 2.0f);
    EXPECT_FLOAT_EQ(s.y1, -2.0f);
    EXPECT_FLOAT_EQ(s.y2, -2.0f);
    OffsetSegmentLeft(s, 5.0f);
    EXPECT_FLOAT_EQ(s.y1, 3.0f);
    EXPECT_FLOAT_EQ(s.x2, 10.0f);
    // A segment without length has no normal to move along and must come back unchanged, not as
    // NaN from a division by zero.
    SSegment2D point = {1, 1, 1, 1};
    OffsetSegmentRight(point, 3.0f);
    EXPECT_FLOAT_EQ(point.x1, 1.0f);
    EXPECT_FLOAT_EQ(point.y1, 1.0f);
}

TEST(Geometry2D, RectRectRelationTable)
{
    // The relation describes r1 as seen from r, so rrINSIDE means that r1 lies within r. The cross
    // overlap row spans x -5 to 15 but y only 4 to 6 and still answers rrCONTAINS, so that answer
    // does not prove that r1 covers all of r.
    const SRect2D r = {10, 0, 0, 10};
    struct
    {
        const char* pszName;
        SRect2D r1;
        ERectRelation eExpected;
    } aCases[] = {
        {"inside", {8, 2, 2, 8}, rrINSIDE},
        {"partial", {15, 5, 5, 15}, rrPARTIAL},
        {"disjoint", {30, 20, 20, 30}, rrDISJOINT},
        {"contains", {20, -5, -5, 20}, rrCONTAINS},
        {"cross overlap", {6, -5, 4, 15}, rrCONTAINS},
        {"equal", {10, 0, 0, 10}, rrEQUAL},
        {"sharing an edge", {10, 10, 0, 20}, rrTOUCHING},
        {"sharing a corner", {20, 10, 10, 20}, rrTOUCHING},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(RectRectRelation(c.r1, r), c.eExpected) << c.pszName;
}

TEST(Geometry2D, SegmentAndPolygonAgainstRect)
{
    const SRect2D r = {10, 0, 0, 10};
    EXPECT_EQ(SegmentRectRelation({2, 2}, {8, 8}, r), srINSIDE);
    EXPECT_EQ(SegmentRectRelation({0, 5}, {5, 5}, r), srINSIDE);   // one end on the boundary
    EXPECT_EQ(SegmentRectRelation({0, 0}, {10, 10}, r), srINSIDE); // diagonal between corners
    // A segment along a side has a flat bounding box, which does not overlap the rectangle strictly.
    EXPECT_EQ(SegmentRectRelation({0, 0}, {10, 0}, r), srAPART);
    // Crossing covers both a segment with one end inside and one that passes right through with
    // both ends outside.
    EXPECT_EQ(SegmentRectRelation({5, 5}, {15, 5}, r), srCROSSES);
    EXPECT_EQ(SegmentRectRelation({-5, 5}, {15, 5}, r), srCROSSES);
    EXPECT_EQ(SegmentRectRelation({20, 20}, {30, 30}, r), srAPART);

    // Between them the outlines reach each answer of RectPolygonRelation tested here. The outline
    // equal to the rectangle counts as holding it, and rpALONG_BOUNDARY is what an empty polygon
    // gives, so a caller must not read that value as proof of contact.
    const SPoint2D aSmall[] = {{2, 2}, {4, 2}, {4, 4}, {2, 4}};
    const SPoint2D aLarge[] = {{-5, -5}, {15, -5}, {15, 15}, {-5, 15}};
    const SPoint2D aAcross[] = {{5, 5}, {15, 5}, {15, 8}, {5, 8}};
    const SPoint2D aFar[] = {{20, 20}, {30, 20}, {30, 30}};
    const SPoint2D aSame[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(RectPolygonRelation(r, aSmall, 4), rpPOLYGON_IN_RECT);
    EXPECT_EQ(RectPolygonRelation(r, aLarge, 4), rpRECT_IN_POLYGON);
    EXPECT_EQ(RectPolygonRelation(r, aAcross, 4), rpCROSSING);
    EXPECT_EQ(RectPolygonRelation(r, aFar, 3), rpDISJOINT);
    EXPECT_EQ(RectPolygonRelation(r, aSame, 4), rpRECT_IN_POLYGON);
    EXPECT_EQ(RectPolygonRelation(r, nullptr, 0), rpALONG_BOUNDARY);
}

TEST(Geometry2D, SharedEdgeOfRects)
{
    // The shared stretch is the overlap of the two touching sides. Here x 0 to 10 meets x 5 to 30
    // at y = 10, giving 5 to 10 from left to right. On a vertical side the upper end comes first,
    // so y 4 precedes y 0.
    SPoint2D a, b;
    ASSERT_TRUE(SharedEdgeOfRects({10, 0, 0, 10}, {20, 5, 10, 30}, a, b)); // r1's top on r2's bottom
    EXPECT_EQ(a, (SPoint2D{5, 10}));
    EXPECT_EQ(b, (SPoint2D{10, 10}));
    ASSERT_TRUE(SharedEdgeOfRects({10, 0, 0, 10}, {4, 10, -5, 20}, a, b)); // r1's right on r2's left
    EXPECT_EQ(a, (SPoint2D{10, 4}));
    EXPECT_EQ(b, (SPoint2D{10, 0}));
    // One rectangle inside the other, or a gap between them, leaves no side in common.
    EXPECT_FALSE(SharedEdgeOfRects({10, 0, 0, 10}, {8, 2, 2, 8}, a, b));
    EXPECT_FALSE(SharedEdgeOfRects({10, 0, 0, 10}, {30, 0, 20, 10}, a, b));
}

TEST(Geometry2D, DistancesToRectAndSegment)
{
    const SRect2D r = {10, 0, 0, 10};
    SPoint2D nearest;
    EXPECT_FLOAT_EQ(PointRectDistanceSq({5, 5}, r, &nearest), 25.0f); // inside: to the nearest side
    EXPECT_EQ(nearest, (SPoint2D{5, 0}));                             // the bottom comes first
    // Beyond a corner both axes contribute: 3 * 3 + 4 * 4 = 25, measured to the corner (10, 10).
    EXPECT_FLOAT_EQ(PointRectDistanceSq({13, 14}, r, &nearest), 25.0f);
    EXPECT_EQ(nearest, (SPoint2D{10, 10}));
    EXPECT_FLOAT_EQ(PointRectDistance({-3, 5}, r), 3.0f);

    // The perpendicular foot (5, 0) lies on the segment, so only the height counts. In the next
    // case the foot would fall before the start, and the distance is taken to (0, 0): 9 + 16 = 25.
    // A segment without length is treated as a point.
    EXPECT_FLOAT_EQ(PointSegmentDistanceSq({5, 3}, {0, 0}, {10, 0}), 9.0f);
    EXPECT_FLOAT_EQ(PointSegmentDistanceSq({-3, 4}, {0, 0}, {10, 0}), 25.0f);
    EXPECT_FLOAT_EQ(PointSegmentDistanceSq({2, 2}, {1, 1}, {1, 1}), 2.0f);
}

TEST(Geometry2D, CircleOverlapsRectTable)
{
    // The strict comparison applies to circles centred outside. A centre inside or on the boundary
    // overlaps even with radius 0, which a plain distance < radius test would deny.
    const SRect2D r = {10, 0, 0, 10};
    struct
    {
        SPoint2D c;
        float fRadius;
        bool bOverlaps;
    } aCases[] = {
        {{5, 5}, 0.0f, true},    // centre inside: any radius
        {{10, 5}, 0.0f, true},   // centre on the boundary
        {{12, 5}, 2.0f, false},  // tangent: comparisons are strict
        {{12, 5}, 2.01f, true},  //
        {{5, -3}, 3.5f, true},   // below
        {{13, 14}, 5.0f, false}, // corner at exactly the radius
        {{13, 14}, 5.01f, true}, //
        {{-3, -4}, 4.9f, false}, // bottom-left corner
    };
    for (const auto& c : aCases)
        EXPECT_EQ(CircleOverlapsRect(c.c, c.fRadius, r), c.bOverlaps)
            << c.c.x << ", " << c.c.y << " r " << c.fRadius;
}

TEST(Geometry2D, PolygonsGapOnAxis)
{
    // Both outlines are projected onto the axis and the space between the two spans is returned.
    // Along x they cover 0 to 2 and 5 to 7, a gap of 3 in either order. An axis of length 2
    // doubles every projection and so the gap. Overlapping spans and an empty polygon both give 0.
    const SPoint2D aLeft[] = {{0, 0}, {2, 0}, {2, 2}};
    const SPoint2D aRight[] = {{5, 0}, {7, 0}, {7, 2}};
    EXPECT_FLOAT_EQ(PolygonsGapOnAxis({0, 0}, {1, 0}, aLeft, 3, aRight, 3), 3.0f);
    EXPECT_FLOAT_EQ(PolygonsGapOnAxis({0, 0}, {1, 0}, aRight, 3, aLeft, 3), 3.0f);
    EXPECT_FLOAT_EQ(PolygonsGapOnAxis({0, 0}, {2, 0}, aLeft, 3, aRight, 3), 6.0f); // not normalised
    EXPECT_FLOAT_EQ(PolygonsGapOnAxis({0, 0}, {0, 1}, aLeft, 3, aRight, 3), 0.0f);
    EXPECT_FLOAT_EQ(PolygonsGapOnAxis({0, 0}, {1, 0}, aLeft, 3, nullptr, 0), 0.0f);
}

TEST(Geometry2D, AnglesTable)
{
    // The result range is 0 up to but not including 360, so whole turns of either sign must end at
    // 0. For example -390 + 2 * 360 = 330.
    struct
    {
        float fIn, fOut;
    } aNormalize[] = {{-30, 330}, {720, 0}, {45, 45}, {360, 0}, {-360, 0}, {-720, 0}, {370, 10}, {-390, 330}};
    for (const auto& c : aNormalize)
        EXPECT_NEAR(NormalizeAngle(c.fIn), c.fOut, 1e-4f) << c.fIn;

    EXPECT_EQ(AngleBetweenVectors({0, 0}, {1, 0}), 0.0f);
    EXPECT_EQ(AngleBetweenVectors({1, 0}, {0, 0}), 0.0f);
    // Angles are signed, with counter-clockwise positive, and do not depend on the vectors'
    // lengths. A zero vector has no direction and gives 0.
    EXPECT_NEAR(AngleBetweenVectors({1, 0}, {0, 1}), 90.0f, 1e-4f);
    EXPECT_NEAR(AngleBetweenVectors({1, 0}, {0, -3}), -90.0f, 1e-4f);
    // The vertex is the first argument. Its arms are (1, 0) and (0, -1), a clockwise quarter turn.
    EXPECT_NEAR(AngleAtVertex({1, 1}, {2, 1}, {1, 0}), -90.0f, 1e-4f);

    // The direction is normalised first: (3 * 2 + 4 * 0) / 2 = 3. With a zero direction the length
    // of the vector itself comes back, here 5.
    EXPECT_FLOAT_EQ(ProjectOntoDirection({3, 4}, {2, 0}), 3.0f);
    EXPECT_FLOAT_EQ(ProjectOntoDirection({3, 4}, {0, 0}), 5.0f);
}

TEST(Geometry2D, PseudoAngleGrowsWithTheAngle)
{
    const SPoint2D p = {1, 1};
    const SPoint2D a = {2, 1};
    // An arm that is too short to have a direction gives 0, whether it is the second or the first.
    EXPECT_EQ(PseudoAngle(p, a, {1.0005f, 1}), 0.0f);
    EXPECT_EQ(PseudoAngle(p, p, {5, 5}), 0.0f);
    // Starts below the lowest permitted value of -2, so the first comparison holds. The loop then
    // walks a circle of radius 3 around p and demands a strict increase, which is what makes the
    // value usable for sorting by angle.
    float fLast = -3.0f;
    for (int nDegrees = -179; nDegrees <= 179; nDegrees += 2)
    {
        float fRadians = static_cast<float>(nDegrees) / GEOM_DEGREES_PER_RADIAN;
        float f = PseudoAngle(p, a, {1 + 3 * std::cos(fRadians), 1 + 3 * std::sin(fRadians)});
        EXPECT_GT(f, fLast) << nDegrees;
        EXPECT_LE(std::fabs(f), 2.0f);
        fLast = f;
    }
}

TEST(Geometry2D, VertexBisectorPointsLeftOfTheFirstArm)
{
    // A convex corner of a counter-clockwise square: the bisector points out of it.
    SPoint2D b = VertexBisector({0, 0}, {10, 0}, {10, 10});
    // The arms from (10, 0) point to -x and +y. Their sum points into the square, so the result is
    // the opposite diagonal, on the left of the first arm.
    EXPECT_NEAR(b.x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(b.y, -std::sqrt(0.5f), 1e-5f);
    // The same corner at (0, 10), whose arms sum to (1, -1): still the diagonal, not a normal.
    b = VertexBisector({10, 10}, {0, 10}, {0, 0});
    EXPECT_NEAR(b.x, -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(b.y, std::sqrt(0.5f), 1e-5f);
    // A straight corner: the left normal of b->a.
    b = VertexBisector({0, 0}, {5, 0}, {10, 0});
    // The arms cancel out here, so their sum gives no direction and the normal has to replace it.
    EXPECT_NEAR(b.x, 0.0f, 1e-6f);
    EXPECT_NEAR(b.y, -1.0f, 1e-6f);
    // No arms at all: nothing to bisect.
    b = VertexBisector({1, 1}, {1, 1}, {1, 1});
    EXPECT_EQ(b.LengthSq(), 0.0f);
}

TEST(Geometry2D, BoundingRectOfPoints)
{
    const SPoint2D aPoints[] = {{3, -1}, {-2, 4}, {5, 2}};
    // Top and bottom come from the largest and smallest y, 4 and -1, left and right from x, -2 and
    // 5. A single point gives a rectangle without extent.
    EXPECT_EQ(BoundingRectOfPoints(aPoints, 3), (SRect2D{4, -2, -1, 5}));
    EXPECT_EQ(BoundingRectOfPoints(aPoints, 3).GetCentre(), (SPoint2D{1.5f, 1.5f}));
    EXPECT_EQ(BoundingRectOfPoints(aPoints, 1), (SRect2D{-1, 3, -1, 3}));
}
} // namespace
