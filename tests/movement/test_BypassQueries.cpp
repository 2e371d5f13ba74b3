// The bypass queries: the direction past a polygon on a chosen side, the points a step ahead along
// it, and the corner of a rectangle to steer to.

#include "movement/BypassQueries.h"

#include "movement/MovementFixtures.h"
#include "movement/UnitQueryBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using MovementFixtures::Box;
using MovementFixtures::CPolygon;
using MovementFixtures::Rect;

constexpr float TOLERANCE = 1e-4f;

// The unit at the origin heading for (10, 0) with half width 1.
const SPoint2D CENTRE{0.0f, 0.0f};
const SPoint2D GOAL{10.0f, 0.0f};
constexpr float HALF_WIDTH = 1.0f;
constexpr float SCALE = 0.1f; // 1 / |GOAL - CENTRE|: the goal direction has unit length

bool FindDirection(const CPolygon& polygon, int nSide, SPoint2D& vOut)
{
    return FindBypassDirection(polygon.data(), static_cast<int>(polygon.size()), CENTRE, GOAL, HALF_WIDTH,
                               SCALE, nSide, vOut);
}

TEST(BypassDirection, APolygonOutsideTheBandGivesTheGoalDirection)
{
    // Beside the band on the left, behind the unit, and on the right: nothing reaches the way ahead.
    const CPolygon aPolygons[] = {Box(2.0f, 1.5f, 6.0f, 3.0f), Box(-6.0f, -0.5f, -2.0f, 0.5f),
                                  Box(2.0f, -3.0f, 6.0f, -1.5f)};
    for (const CPolygon& polygon : aPolygons)
        for (int nSide = 0; nSide <= 1; ++nSide)
        {
            SPoint2D v{0.0f, 0.0f};
            ASSERT_TRUE(FindDirection(polygon, nSide, v)) << nSide;
            EXPECT_NEAR(v.x, 1.0f, TOLERANCE);
            EXPECT_NEAR(v.y, 0.0f, TOLERANCE);
        }
}

TEST(BypassDirection, ABlockAheadIsPassedOnTheAskedSideWithTheUnitClearOfItsCorner)
{
    // A block across the way, from y = -2 to 2 at x = 4 .. 6.
    const CPolygon block = Box(4.0f, -2.0f, 6.0f, 2.0f);
    SPoint2D vLeft{0.0f, 0.0f}, vRight{0.0f, 0.0f};
    ASSERT_TRUE(FindDirection(block, 1, vLeft));
    ASSERT_TRUE(FindDirection(block, 0, vRight));
    // Side 1 turns counter-clockwise of the goal, side 0 clockwise, each by the same amount here.
    EXPECT_GT(vLeft.y, 0.0f);
    EXPECT_LT(vRight.y, 0.0f);
    EXPECT_NEAR(vLeft.y, -vRight.y, TOLERANCE);
    EXPECT_NEAR(vLeft.LengthSq(), 1.0f, TOLERANCE);
    // Along the direction every corner keeps at least the half width on the passed side, and the
    // corner steered round (the near one) exactly that.
    float fNearestLeft = 1e9f, fNearestRight = 1e9f;
    for (const SPoint2D& corner : block)
    {
        fNearestLeft = std::min(fNearestLeft, -vLeft.Cross(corner - CENTRE));
        fNearestRight = std::min(fNearestRight, vRight.Cross(corner - CENTRE));
    }
    EXPECT_NEAR(fNearestLeft, HALF_WIDTH, 1e-3f);
    EXPECT_NEAR(fNearestRight, HALF_WIDTH, 1e-3f);
}

TEST(BypassDirection, AnEdgeAcrossTheUnitsCrossLineFailsAndThePointMirrorsTheGoal)
{
    // An edge from behind the unit to ahead of it, between its left and right points.
    const CPolygon wall = {{-1.0f, 0.2f}, {3.0f, 0.2f}, {3.0f, 3.0f}, {-1.0f, 3.0f}};
    SPoint2D v{0.0f, 0.0f};
    EXPECT_FALSE(FindDirection(wall, 0, v));
    EXPECT_FALSE(FindDirection(wall, 1, v));
    SPoint2D vPoint{0.0f, 0.0f};
    GetBypassPoint(vPoint, wall.data(), 4, CENTRE, GOAL, HALF_WIDTH, 5.0f, SCALE, 1);
    EXPECT_EQ(vPoint, (SPoint2D{-10.0f, 0.0f}));
}

TEST(BypassDirection, AnEdgeEndWithinTheHalfWidthHasNoTangent)
{
    // The block's near corners lie within 1 of the centre: no tangent passes them.
    const CPolygon block = Box(0.5f, -0.5f, 4.0f, 0.5f);
    SPoint2D v{0.0f, 0.0f};
    EXPECT_FALSE(FindDirection(block, 1, v));
    SPoint2D vPoint{0.0f, 0.0f};
    GetBypassPoint(vPoint, block.data(), 4, CENTRE, GOAL, HALF_WIDTH, 5.0f, SCALE, 1);
    EXPECT_EQ(vPoint, (SPoint2D{-10.0f, 0.0f}));
}

TEST(BypassDirection, TheSearchStopsAfterItsBoundOfSteps)
{
    // A fine arc of radius 30 bulging towards the unit from 180 away, its vertices from the bottom up:
    // each step on side 1 passes one or a few more vertices, so the fine arc (about 19,000 steps to
    // its silhouette) needs more steps than the bound allows, and a coarse one does not.
    auto arc = [](int nPoints)
    {
        CPolygon polygon;
        const float fRadius = 30.0f;
        for (int i = 0; i < nPoints; ++i)
        {
            const float fAngle =
                3.1415926f * (static_cast<float>(i) / static_cast<float>(nPoints - 1) - 0.5f);
            polygon.push_back({6.0f * fRadius - fRadius * std::cos(fAngle), fRadius * std::sin(fAngle)});
        }
        return polygon;
    };
    for (const int nPoints : {50, 60000})
    {
        const CPolygon polygon = arc(nPoints);
        SPoint2D v{0.0f, 0.0f};
        const bool bFound = FindBypassDirection(polygon.data(), nPoints, CENTRE, SPoint2D{100.0f, 0.0f},
                                                HALF_WIDTH, 0.01f, 1, v);
        if (nPoints < BYPASS_MAX_STEPS)
            EXPECT_TRUE(bFound) << nPoints;
        else
            EXPECT_FALSE(bFound) << nPoints;
    }
}

TEST(BypassPoints, TheTangentPointOrTheMirror)
{
    SPoint2D vOut{0.0f, 0.0f};
    // A disc of radius 3 at (5, 0) seen from the origin: the tangent on side 1 turns left.
    GetTangentPointOrMirror(vOut, CENTRE, GOAL, SPoint2D{5.0f, 0.0f}, 3.0f, 5.0f, 1);
    EXPECT_NEAR(vOut.x, 4.0f, TOLERANCE);
    EXPECT_NEAR(vOut.y, 3.0f, TOLERANCE);
    GetTangentPointOrMirror(vOut, CENTRE, GOAL, SPoint2D{5.0f, 0.0f}, 3.0f, 5.0f, 0);
    EXPECT_NEAR(vOut.y, -3.0f, TOLERANCE);
    // Inside the disc: the goal mirrored through the centre.
    GetTangentPointOrMirror(vOut, SPoint2D{1.0f, 1.0f}, SPoint2D{4.0f, 5.0f}, SPoint2D{1.0f, 0.0f}, 3.0f,
                            5.0f, 1);
    EXPECT_EQ(vOut, (SPoint2D{-2.0f, -3.0f}));
}

TEST(BypassPoints, ThePolygonSearchLeavesItsEdgeFlagsSetOnlyOnThePassedSide)
{
    // One edge wholly left of the band (flagged on side 0) and one wholly right (flagged on side 1).
    const CPolygon polygon = {{2.0f, 2.0f}, {6.0f, 2.0f}, {6.0f, -2.0f}, {2.0f, -2.0f}};
    ClearByteFlags(4);
    SPoint2D vEnd{0.0f, 0.0f};
    bool bBlocked = false;
    FindPolygonTangent(polygon.data(), 4, CENTRE, 0.5f, SPoint2D{1.0f, 0.0f}, 0, vEnd, bBlocked);
    EXPECT_EQ(GetByteFlags()[0], 1); // (2, 2) -> (6, 2): left of the band
    EXPECT_EQ(GetByteFlags()[2], 0); // (6, -2) -> (2, -2): right of it, kept for side 1
}

struct SPassCase
{
    const char* pszRegion;
    SPoint2D p;
    float r;
    bool bRight;
    bool bFound;
    SPoint2D vCorner;
};

TEST(PassCorners, EveryRegionAroundTheRectangleGivesItsCorner)
{
    // The rectangle x 0 .. 10, y 0 .. 4.
    const SRect2D rc = Rect(0.0f, 0.0f, 10.0f, 4.0f);
    const SPoint2D LT{0.0f, 4.0f}, RT{10.0f, 4.0f}, LB{0.0f, 0.0f}, RB{10.0f, 0.0f};
    const SPassCase aCases[] = {
        {"right of it", {13.0f, 2.0f}, 1.0f, true, true, RT},
        {"right of it", {13.0f, 2.0f}, 1.0f, false, true, RB},
        {"right of it, disc reaching it", {10.5f, 2.0f}, 1.0f, true, false, {}},
        {"right of it, just clear", {11.0f, 2.0f}, 1.0f, true, true, RT},
        {"left of it", {-3.0f, 2.0f}, 1.0f, true, true, LB},
        {"left of it", {-3.0f, 2.0f}, 1.0f, false, true, LT},
        {"below it", {5.0f, -3.0f}, 1.0f, true, true, RB},
        {"below it", {5.0f, -3.0f}, 1.0f, false, true, LB},
        {"above it", {5.0f, 7.0f}, 1.0f, true, true, LT},
        {"above it", {5.0f, 7.0f}, 1.0f, false, true, RT},
        {"inside it", {5.0f, 2.0f}, 0.0f, true, false, {}},
        // Off a corner: the further test picks one of two corners.
        {"right-below, clear in x", {13.0f, -0.5f}, 1.0f, true, true, RT},
        {"right-below, not clear in x", {10.5f, -3.0f}, 1.0f, true, true, RB},
        {"right-below, clear in y", {10.5f, -3.0f}, 1.0f, false, true, LB},
        {"right-below, not clear in y", {13.0f, -0.5f}, 1.0f, false, true, RB},
        {"left-below", {-0.5f, -3.0f}, 1.0f, true, true, RB},
        {"left-below", {-3.0f, -0.5f}, 1.0f, false, true, LT},
        {"right-above", {10.5f, 7.0f}, 1.0f, true, true, LT},
        {"right-above", {13.0f, 4.5f}, 1.0f, false, true, RB},
        {"left-above", {-3.0f, 4.5f}, 1.0f, true, true, LB},
        {"left-above", {-0.5f, 7.0f}, 1.0f, false, true, RT},
        {"left-above, further test short by less than 0.001", {-1.0005f, 7.0f}, 1.0f, true, true, LT},
        {"right-below, corner within the disc", {10.5f, -0.5f}, 1.0f, true, false, {}},
    };
    for (const SPassCase& c : aCases)
    {
        SPoint2D vOut{-99.0f, -99.0f};
        const bool bFound =
            c.bRight ? GetRightPassCorner(c.p, c.r, rc, vOut) : GetLeftPassCorner(c.p, c.r, rc, vOut);
        EXPECT_EQ(bFound, c.bFound) << c.pszRegion << (c.bRight ? " right" : " left");
        if (c.bFound && bFound)
        {
            EXPECT_EQ(vOut, c.vCorner) << c.pszRegion << (c.bRight ? " right" : " left");
        }
    }
}
} // namespace
