// The wall grid's arithmetic: nodes, the piece a point snaps to, and how the planner's elements
// merge when a section is met again.

#include "players/WallGrid.h"
#include "players/WallPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// Nodes lie 15 apart and each coordinate is rounded on its own: 22.4 / 15 is 1.49 and goes down to
// node 1 (15), while 22.5 / 15 is exactly 1.5 and goes up to node 2 (30). The first two rows
// straddle that edge on x, and 7.6 against 7.4 does the same on y.
TEST(WallGrid, SnapsToTheNearestNodeHalvesUpward)
{
    struct SCase
    {
        SPoint2D pt;
        SPoint2D expected;
    };
    const SCase aCases[] = {
        {{22.4f, 7.6f}, {15.0f, 15.0f}}, {{22.5f, 7.4f}, {30.0f, 0.0f}},   {{0.0f, 0.0f}, {0.0f, 0.0f}},
        {{7.49f, 7.5f}, {0.0f, 15.0f}},  {{449.9f, 1.0f}, {450.0f, 0.0f}},
    };
    for (const SCase& c : aCases)
    {
        const SPoint2D pt = SnapToGridNode(c.pt);
        EXPECT_EQ(pt.x, c.expected.x) << c.pt.x << ", " << c.pt.y;
        EXPECT_EQ(pt.y, c.expected.y) << c.pt.x << ", " << c.pt.y;
    }
}

TEST(WallGrid, CoordinatesFromOutsideStayIndices)
{
    // Converting a NaN or a float too large for an int is undefined in C++, so such input has to
    // be settled before the cast: NaN becomes node 0, and the rest is clamped to ten million on
    // either side.
    EXPECT_EQ(WallNodeIndex(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(WallNodeIndex(std::numeric_limits<float>::infinity()), 10000000);
    EXPECT_EQ(WallNodeIndex(-1.0e30f), -10000000);
}

TEST(WallGrid, SnapsAPointToThePieceTowardIt)
{
    struct SCase
    {
        SPoint2D pt;
        int nNodeX, nNodeY, nDirX, nDirY;
        bool bDiagonal;
        SPoint2D place;
        float fHeadingDegrees;
    };
    // The node is the nearest one and the direction comes from what is left over. For (14, 26) the
    // node is (1, 2) at (15, 30), the remainder (-1, -4) points mostly down, so the direction is
    // (0, -1) and the piece sits half a step along it at (15, 22.5). Headings start from +y and
    // grow counterclockwise, which gives +x 270 degrees.
    const SCase aCases[] = {
        {{20.0f, 1.0f}, 1, 0, 1, 0, false, {22.5f, 0.0f}, 270.0f},
        {{20.0f, 20.0f}, 1, 1, 1, 1, true, {22.5f, 22.5f}, 315.0f},
        {{14.0f, 26.0f}, 1, 2, 0, -1, false, {15.0f, 22.5f}, 180.0f},
        {{10.0f, 10.0f}, 1, 1, -1, -1, true, {7.5f, 7.5f}, 135.0f},
    };
    for (const SCase& c : aCases)
    {
        SWallGridSnap snap;
        EXPECT_TRUE(SnapToWallGrid(c.pt, snap));
        EXPECT_EQ(snap.m_nNodeX, c.nNodeX);
        EXPECT_EQ(snap.m_nNodeY, c.nNodeY);
        EXPECT_EQ(snap.m_nDirX, c.nDirX);
        EXPECT_EQ(snap.m_nDirY, c.nDirY);
        EXPECT_EQ(snap.m_bDiagonal, c.bDiagonal);
        EXPECT_FLOAT_EQ(snap.m_ptPlace.x, c.place.x);
        EXPECT_FLOAT_EQ(snap.m_ptPlace.y, c.place.y);
        // The first row is (cos a, sin a): the heading less a quarter turn.
        float fDegrees = std::atan2(snap.m_mOrientation.m01, snap.m_mOrientation.m00) * 57.29578f;
        // atan2 answers between -180 and 180, so a heading of 270 arrives as -90 and 315 as -45; a
        // full turn is added before comparing.
        if (fDegrees < 0.0f)
            fDegrees += 360.0f;
        EXPECT_NEAR(fDegrees, c.fHeadingDegrees, 0.01f) << c.pt.x << ", " << c.pt.y;
    }
    SWallGridSnap snap;
    EXPECT_FALSE(SnapToWallGrid({30.0f, 15.0f}, snap)) << "a node itself has no direction";
}

TEST(WallGrid, AnElementMeetsItsSectionOnce)
{
    std::vector<SWallElementInfo> aElements;
    // The returned pointer leads into the vector, so it holds only until another element is added.
    // Node (2, 3) with direction (1, 0) runs from (30, 45) to (45, 45).
    SWallElementInfo* pGap = WallPlan::AddWallElement(aElements, 2, 3, 1, 0, false);
    ASSERT_NE(pGap, nullptr);
    EXPECT_FLOAT_EQ(pGap->ptStart.x, 30.0f);
    EXPECT_FLOAT_EQ(pGap->ptEnd.x, 45.0f);
    EXPECT_FLOAT_EQ(pGap->ptEnd.y, 45.0f);
    // Any id will do; it is there so that the later check for an empty list has something to lose.
    pGap->aNodes.push_back(17);
    // The gap met again keeps collecting; a wall over it clears its ids.
    EXPECT_EQ(WallPlan::AddWallElement(aElements, 2, 3, 1, 0, false), &aElements[0]);
    SWallElementInfo* pWall = WallPlan::AddWallElement(aElements, 2, 3, 1, 0, true);
    ASSERT_EQ(pWall, &aElements[0]);
    EXPECT_EQ(pWall->bWall, 1);
    EXPECT_TRUE(pWall->aNodes.empty());
    // A wall met again adds nothing; the next section is a new element.
    EXPECT_EQ(WallPlan::AddWallElement(aElements, 2, 3, 1, 0, true), nullptr);
    EXPECT_EQ(WallPlan::AddWallElement(aElements, 2, 3, 1, 0, false), nullptr);
    // From node (3, 3) the direction (1, 1) ends at node (4, 4), so y ends at 60. This call may
    // move the vector's storage, which is why the checks after it go through the index and not
    // through the earlier pointers.
    WallPlan::AddWallElement(aElements, 3, 3, 1, 1, true);
    ASSERT_EQ(aElements.size(), 2u);
    EXPECT_FLOAT_EQ(aElements[1].ptEnd.y, 60.0f);
}

} // namespace
