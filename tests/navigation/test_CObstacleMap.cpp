// The obstacle quadtree: terrain marking with its split and merge, obstacles by key, the place and
// passage tests and the leaf path search.
#include "RidgeField.h"
#include "navigation/CObstacleMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr SRect2D MAP_64{64.0f, 0.0f, 0.0f, 64.0f};

std::vector<SRect2D> BlockedRects(const CObstacleMap& map)
{
    CDynArray<SRect2D> out{16};
    map.GetBlockedRects(out);
    return std::vector<SRect2D>(out.GetData(), out.GetData() + out.GetSize());
}

CObstaclePolygon* Polygon(std::vector<SPoint2D> aPoints)
{
    auto* pPolygon = new CObstaclePolygon();
    EXPECT_TRUE(pPolygon->SetPolygon(aPoints.data(), static_cast<int>(aPoints.size()), true));
    return pPolygon;
}

CObstaclePolygon* Box(float fLeft, float fBottom, float fRight, float fTop)
{
    return Polygon({{fLeft, fBottom}, {fRight, fBottom}, {fRight, fTop}, {fLeft, fTop}});
}

bool Contains(const SRect2D& rc, SPoint2D p)
{
    return p.x >= rc.left && p.x <= rc.right && p.y >= rc.bottom && p.y <= rc.top;
}

// The ridge field's steep cells marked as the slope scan marks them, with nodes no smaller than
// two cells.
void MarkRidge(CObstacleMap& map, const SRidgeField& field)
{
    map.SetMinNodeSize(SRidgeField::CELL);
    for (int y = 0; y < SRidgeField::CELLS; ++y)
        for (int x = 0; x < SRidgeField::CELLS; ++x)
            if (field.IsCellSteep(x, y))
                map.SetTerrainInRect(SRidgeField::CellRect(x, y), false);
    map.SetMinNodeSize(1.0f);
}
} // namespace

TEST(ObstacleMap, OneSteepCellBlocksTheSquareOfTwoCellsAndClearingMergesBackToTheRoot)
{
    struct SCase
    {
        float fCell;
        int nX, nY;
    } aCases[] = {{1.0f, 10, 20}, {1.0f, 0, 0}, {1.0f, 63, 63}, {2.0f, 5, 7}, {4.0f, 15, 2}};
    for (const SCase& c : aCases)
    {
        const float fSide = 64.0f * c.fCell;
        CObstacleMap map(SRect2D{fSide, 0.0f, 0.0f, fSide});
        map.SetMinNodeSize(c.fCell);
        const SRect2D rcCell{(c.nY + 1) * c.fCell, c.nX * c.fCell, c.nY * c.fCell, (c.nX + 1) * c.fCell};
        map.SetTerrainInRect(rcCell, false);
        const float fLeft = static_cast<float>(c.nX / 2 * 2) * c.fCell;
        const float fBottom = static_cast<float>(c.nY / 2 * 2) * c.fCell;
        const std::vector<SRect2D> expected = {{fBottom + 2 * c.fCell, fLeft, fBottom, fLeft + 2 * c.fCell}};
        EXPECT_EQ(BlockedRects(map), expected) << c.fCell << " " << c.nX << " " << c.nY;

        map.SetTerrainInRect(rcCell, true);
        EXPECT_EQ(map.GetNodeCount(), 1u);
        EXPECT_TRUE(map.GetNode(map.GetRoot())->IsLeaf());
        EXPECT_TRUE(map.IsFree(map.GetRoot()));
    }
}

TEST(ObstacleMap, TheRidgeBlocksExactlyTheSquaresOfItsSteepCellsAndLeavesThePassOpen)
{
    const SRidgeField field;
    CObstacleMap map(SRect2D{SRidgeField::SIDE, 0.0f, 0.0f, SRidgeField::SIDE});
    MarkRidge(map, field);
    const std::vector<SRect2D> blocked = BlockedRects(map);
    ASSERT_FALSE(blocked.empty());
    // Every steep cell lies in a blocked square; every blocked square holds a steep cell.
    for (int y = 0; y < SRidgeField::CELLS; ++y)
        for (int x = 0; x < SRidgeField::CELLS; ++x)
            if (field.IsCellSteep(x, y))
            {
                const SPoint2D c = SRidgeField::CellRect(x, y).GetCentre();
                bool bIn = false;
                for (const SRect2D& rc : blocked)
                    bIn = bIn || Contains(rc, c);
                EXPECT_TRUE(bIn) << x << " " << y;
            }
    for (const SRect2D& rc : blocked)
    {
        EXPECT_EQ(rc.right - rc.left, 2 * SRidgeField::CELL);
        bool bSteep = false;
        for (int y = 0; y < SRidgeField::CELLS; ++y)
            for (int x = 0; x < SRidgeField::CELLS; ++x)
                bSteep = bSteep ||
                         (field.IsCellSteep(x, y) && Contains(rc, SRidgeField::CellRect(x, y).GetCentre()));
        EXPECT_TRUE(bSteep);
    }
    // Open ground away from the ridge stays in large leaves.
    EXPECT_LT(map.GetNodeCount(), 600u);
    const uint32_t dwWest = map.FindLeaf({10.0f, 10.0f}, 0.0f);
    EXPECT_GE(map.GetNode(dwWest)->m_fSize, 16.0f);

    // A path from west to east goes through the pass.
    CDynArray<SPoint2D> path{16};
    ASSERT_TRUE(map.FindPath({20.0f, 20.0f}, {110.0f, 20.0f}, 1.0f, -1, path));
    bool bThroughPass = false;
    for (int i = 0; i < path.GetSize(); ++i)
        bThroughPass = bThroughPass ||
                       (path[i].x > 62.0f && path[i].x < 66.0f && path[i].y > 60.0f && path[i].y < 72.0f);
    EXPECT_TRUE(bThroughPass);
    EXPECT_EQ(path[path.GetSize() - 1], (SPoint2D{110.0f, 20.0f}));
}

TEST(ObstacleMap, APlaceIsFreeOnlyClearOfBlockedTerrainAndObstacles)
{
    CObstacleMap map(MAP_64);
    map.SetTerrainInRect(SRect2D{34.0f, 32.0f, 32.0f, 34.0f}, false); // blocked leaf [32,34] x [32,34]
    map.AddObstacle(7, Box(10.0f, 10.0f, 14.0f, 14.0f));
    struct SCase
    {
        SPoint2D p;
        float fDiameter;
        int32_t nIgnore;
        bool bFree;
    } aCases[] = {
        {{50.0f, 50.0f}, 2.0f, -1, true},  // open ground
        {{33.0f, 33.0f}, 0.5f, -1, false}, // its own leaf is blocked
        {{35.0f, 33.0f}, 2.0f, -1, true},  // 1 from the blocked edge, radius 1
        {{34.9f, 33.0f}, 2.0f, -1, false}, // 0.9 from it
        {{12.0f, 12.0f}, 1.0f, -1, false}, // inside the obstacle
        {{15.5f, 12.0f}, 2.0f, -1, true},  // 1.5 from its outline
        {{14.5f, 12.0f}, 2.0f, -1, false}, // 0.5 from it
        {{12.0f, 12.0f}, 1.0f, 7, true},   // the obstacle's own key looks past it
        {{12.0f, 12.0f}, 1.0f, 8, false},  // another key does not
        {{80.0f, 12.0f}, 1.0f, -1, true},  // outside the map: only terrain and obstacles count
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(map.IsPlaceFree(c.fDiameter, c.p, c.nIgnore), c.bFree)
            << c.p.x << " " << c.p.y << " " << c.fDiameter << " " << c.nIgnore;
}

TEST(ObstacleMap, APassageIsRefusedThroughBlockedLeavesAndThroughNodesNoWiderThanTwiceTheWidth)
{
    CObstacleMap map(MAP_64);
    map.SetTerrainInRect(SRect2D{34.0f, 32.0f, 32.0f, 34.0f}, false);
    struct SCase
    {
        SPoint2D a, b;
        float fWidth;
        int32_t nIgnore;
        bool bFree;
    } aCases[] = {
        {{2.0f, 2.0f}, {20.0f, 20.0f}, 1.0f, -1, true},    // over large free leaves
        {{30.0f, 33.0f}, {40.0f, 33.0f}, 0.5f, -1, false}, // through the blocked leaf
        {{30.0f, 40.0f}, {40.0f, 40.0f}, 0.5f, -1, true},  // beside it, in leaves wider than 2 w
        {{30.0f, 35.0f}, {40.0f, 35.0f}, 2.0f, -1, false}, // beside it, but its leaves are no wider than 2 w
        {{30.0f, 35.0f}, {40.0f, 35.0f}, 2.0f, 3, true},   // the same with an entity: leaf by leaf
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(map.IsPassageFree(c.fWidth, c.a, c.b, c.nIgnore), c.bFree)
            << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y << " w " << c.fWidth;
}

TEST(ObstacleMap, APathWithinOneLeafIsTheTargetAloneAndEndsOutsideTheMapFail)
{
    CObstacleMap map(MAP_64);
    CDynArray<SPoint2D> path{4};
    ASSERT_TRUE(map.FindPath({5.0f, 5.0f}, {60.0f, 60.0f}, 1.0f, -1, path));
    ASSERT_EQ(path.GetSize(), 1);
    EXPECT_EQ(path[0], (SPoint2D{60.0f, 60.0f}));
    path.RemoveAll();
    EXPECT_FALSE(map.FindPath({5.0f, 5.0f}, {65.0f, 60.0f}, 1.0f, -1, path));
    EXPECT_FALSE(map.FindPath({-1.0f, 5.0f}, {6.0f, 6.0f}, 1.0f, -1, path));
    EXPECT_EQ(path.GetSize(), 0);
}

TEST(ObstacleMap, APathGoesRoundAWallThroughFreeLeavesCrossingSharedEdges)
{
    CObstacleMap map(MAP_64);
    // A wall across x = 32 with a gap at the top.
    map.SetTerrainInRect(SRect2D{56.0f, 30.0f, 0.0f, 34.0f}, false);
    CDynArray<SPoint2D> path{16};
    ASSERT_TRUE(map.FindPath({10.0f, 10.0f}, {54.0f, 10.0f}, 1.0f, -1, path));
    ASSERT_GE(path.GetSize(), 3);
    bool bOverTheWall = false;
    for (int i = 0; i < path.GetSize(); ++i)
    {
        const bool bInWall = path[i].x > 30.0f && path[i].x < 34.0f && path[i].y < 56.0f;
        EXPECT_FALSE(bInWall) << path[i].x << " " << path[i].y;
        bOverTheWall = bOverTheWall || path[i].y >= 56.0f;
    }
    EXPECT_TRUE(bOverTheWall);
    // Searched again, the same path: the search state of the last search does not leak.
    CDynArray<SPoint2D> again{16};
    ASSERT_TRUE(map.FindPath({10.0f, 10.0f}, {54.0f, 10.0f}, 1.0f, -1, again));
    ASSERT_EQ(again.GetSize(), path.GetSize());
    for (int i = 0; i < path.GetSize(); ++i)
        EXPECT_EQ(again[i], path[i]);
    // Closed all the way: no path.
    map.SetTerrainInRect(SRect2D{64.0f, 30.0f, 56.0f, 34.0f}, false);
    EXPECT_FALSE(map.FindPath({10.0f, 10.0f}, {54.0f, 10.0f}, 1.0f, -1, again));
}

TEST(ObstacleMap, APathToABuildingSetIntoTheMapEndsAtTheFirstLeafTouchingIt)
{
    CObstacleMap map(MAP_64);
    // Across the map's centre, so its leaves cannot merge into one; the goal point lies in its
    // far corner leaf.
    CObstaclePolygon* pBuilding = Box(28.0f, 28.0f, 36.0f, 36.0f);
    map.AddObstacle(9, pBuilding);
    const SPoint2D vGoal{35.0f, 35.0f};
    CDynArray<SPoint2D> withKey{16}, withoutKey{16};
    ASSERT_TRUE(map.FindPath({5.0f, 5.0f}, vGoal, 0.5f, -1, withoutKey));
    ASSERT_TRUE(map.FindPath({5.0f, 5.0f}, vGoal, 0.5f, 9, withKey));
    EXPECT_LT(withKey.GetSize(), withoutKey.GetSize());
    ASSERT_GE(withKey.GetSize(), 2);
    EXPECT_EQ(withKey[withKey.GetSize() - 1], vGoal);
    // The last step enters the near corner's leaf from a free one, on the building's outline.
    const SPoint2D vStep = withKey[withKey.GetSize() - 2];
    EXPECT_NE(pBuilding->Classify(vStep), ppINSIDE);
    EXPECT_LE(pBuilding->OutlineDistanceSq(vStep), 1e-6f);
    EXPECT_LE(std::max(vStep.x, vStep.y), 32.0f);
}

TEST(ObstacleMap, ObstaclesSplitTheTreeUnderTheirKeyAndRemovingThemMergesItBack)
{
    CObstacleMap map(MAP_64);
    map.AddObstacle(3, Box(10.0f, 10.0f, 20.0f, 14.0f));
    map.AddObstacle(3, Box(30.0f, 30.0f, 31.0f, 31.0f));
    map.AddObstacle(4, Box(50.0f, 50.0f, 60.0f, 60.0f));
    CDynArray<CObstaclePolygon*> list{4};
    map.GetObstaclesByKey(3, list);
    EXPECT_EQ(list.GetSize(), 2);
    EXPECT_GT(map.GetNodeCount(), 1u);
    EXPECT_FALSE(map.IsPlaceFree(0.5f, {15.0f, 12.0f}, -1));
    map.RemoveObstacles(3);
    EXPECT_TRUE(map.IsPlaceFree(0.5f, {15.0f, 12.0f}, -1));
    EXPECT_FALSE(map.HasObstacles(3));
    map.RemoveObstacles(4);
    EXPECT_EQ(map.GetNodeCount(), 1u);
    EXPECT_TRUE(map.IsFree(map.GetRoot()));
}

TEST(ObstacleMap, RandomObstaclesAndTerrainAddedAndRemovedLeaveOneFreeRoot)
{
    // Obstacles added over marked terrain (the slope's larger smallest node) and removed again in
    // another order: no leaf may keep a removed polygon (ASan sees a use after free otherwise).
    std::mt19937 random(29);
    std::uniform_real_distribution<float> at(0.0f, 60.0f), size(0.5f, 12.0f);
    CObstacleMap map(MAP_64);
    std::vector<SRect2D> terrain;
    map.SetMinNodeSize(2.0f);
    for (int i = 0; i < 20; ++i)
    {
        const float x = at(random), y = at(random);
        terrain.push_back({y + 2.0f, x, y, x + 2.0f});
        map.SetTerrainInRect(terrain.back(), false);
    }
    map.SetMinNodeSize(1.0f);
    std::vector<int32_t> keys;
    for (int32_t k = 0; k < 60; ++k)
    {
        const float x = at(random), y = at(random), w = size(random), h = size(random);
        if (k % 3 == 0)
            map.AddObstacle(k, Polygon({{x, y}, {x + w, y + h / 2}, {x + w / 3, y + h}}));
        else
            map.AddObstacle(k, Box(x, y, x + w, y + h));
        keys.push_back(k);
        if (k % 7 == 6)
        {
            map.SetMinNodeSize(2.0f);
            map.SetTerrainInRect(terrain[static_cast<size_t>(k) % terrain.size()], true);
            map.SetMinNodeSize(1.0f);
        }
    }
    std::shuffle(keys.begin(), keys.end(), random);
    for (int32_t k : keys)
    {
        map.RemoveObstacles(k);
        for (float x = 0.5f; x < 64.0f; x += 8.0f)
            map.IsPlaceFree(1.0f, {x, x}, -1);
    }
    // Cleared with the smallest node size they were marked with.
    map.SetMinNodeSize(2.0f);
    for (const SRect2D& rc : terrain)
        map.SetTerrainInRect(rc, true);
    EXPECT_EQ(map.GetNodeCount(), 1u);
    EXPECT_TRUE(map.IsFree(map.GetRoot()));
}

TEST(ObstaclePolygon, CleaningRefusesFewerThanThreePointsAndACrossedOutlineLosesItsLoop)
{
    CObstaclePolygon polygon;
    const SPoint2D aLine[] = {{0, 0}, {5, 0}, {10, 0}};
    EXPECT_FALSE(polygon.SetPolygon(aLine, 3, true));
    EXPECT_EQ(polygon.GetPointCount(), 0);
    const SPoint2D aNan[] = {{0, 0}, {5, NAN}, {10, 10}};
    EXPECT_FALSE(polygon.SetPolygon(aNan, 3, true));
    const SPoint2D aBow[] = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    ASSERT_TRUE(polygon.SetPolygon(aBow, 4, true));
    EXPECT_LT(polygon.GetPointCount(), 4);
    const SPoint2D aSquare[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    ASSERT_TRUE(polygon.SetPolygon(aSquare, 4, true));
    EXPECT_EQ(polygon.Classify({2, 2}), ppINSIDE);
    EXPECT_EQ(polygon.Classify({4, 4}), ppON_VERTEX);
    EXPECT_EQ(polygon.Classify({2, 0}), ppON_EDGE);
    EXPECT_EQ(polygon.Classify({5, 2}), ppOUTSIDE);
    EXPECT_FLOAT_EQ(polygon.OutlineDistanceSq({2, 5}), 1.0f);
    EXPECT_FLOAT_EQ(polygon.OutlineDistanceSq({6, 6}), 8.0f);
}

TEST(NodeObstacleTable, ListsSurviveTheBucketsDoublingAndRemovedNodesAreGone)
{
    CNodeObstacleTable table;
    CObstaclePolygon a, b;
    for (uint32_t n = 0; n < 10000; ++n)
    {
        table.Add(n, &a);
        if (n % 2 == 0)
            table.Add(n, &b);
        table.Add(n, &a); // already listed
    }
    EXPECT_GT(table.GetBucketCount(), CNodeObstacleTable::INITIAL_BUCKETS);
    for (uint32_t n = 0; n < 10000; ++n)
        ASSERT_EQ(table.GetCount(n), n % 2 == 0 ? 2 : 1) << n;
    table.Remove(4, &a);
    ASSERT_EQ(table.GetCount(4), 1);
    EXPECT_EQ((*table.Find(4))[0], &b);
    table.RemoveNode(5);
    EXPECT_EQ(table.Find(5), nullptr);
    table.MoveList(6, 7);
    EXPECT_EQ(table.GetCount(7), 2);
    EXPECT_EQ(table.GetEntryCount(), 9999u);
}
