// The manager's place queries and its slope rule: where the map ends, skipped tests, the nav point
// of a ground point, the obstacle rectangles as way points, and the 50-degree limit.

#include "AIMapTestBed.h"

#include "navigation/CAIMap.h"
#include "navigation/CObstacleMap.h"
#include "navigation/CVectorMap.h"

#include "RidgeField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using AIMapQueries = AIMapTestBed;
} // namespace

TEST_F(AIMapQueries, TheMapEndsStrictlyInsideTheLandscapeAndTheBoundary)
{
    struct SCase
    {
        SPoint2D p;
        bool bInsideWithout; // no boundary
        bool bInsideWith;    // the triangle below
    };
    const SCase aCases[] = {
        {{0.0f, 50.0f}, false, false},       // x = 0
        {{350.0f, 50.0f}, false, false},     // x = width
        {{50.0f, 350.0f}, false, false},     // y = height
        {{0.001f, 0.001f}, true, false},     // strictly inside the landscape
        {{20.0f, 20.0f}, true, false},       // the first boundary vertex
        {{20.0005f, 20.0008f}, true, false}, // within 0.001 of it
        {{100.0f, 20.0f}, true, false},      // on the lower edge
        {{100.0f, 21.0f}, true, true},       // just inside
        {{349.0f, 349.0f}, true, false},     // outside the boundary
    };
    ASSERT_TRUE(m_Map.Build(350.0f, nullptr, 0));
    for (const SCase& c : aCases)
        EXPECT_EQ(m_Map.IsInsideMap(c.p), c.bInsideWithout) << c.p.x << ", " << c.p.y;
    const SPoint2D aTriangle[] = {{20, 20}, {300, 20}, {20, 300}};
    ASSERT_TRUE(m_Map.Build(350.0f, aTriangle, 3));
    for (const SCase& c : aCases)
        EXPECT_EQ(m_Map.IsInsideMap(c.p), c.bInsideWith) << c.p.x << ", " << c.p.y;
}

TEST_F(AIMapQueries, ASkippedPlaceTestStillEndsAtTheMapAndASkippedPassageIsOpen)
{
    const SPoint2D aTriangle[] = {{20, 20}, {300, 20}, {20, 300}};
    ASSERT_TRUE(m_Map.Build(350.0f, aTriangle, 3));
    const SRect2D rc{110, 100, 100, 110};
    const SPoint2D aPoints[4] = {
        {rc.left, rc.bottom}, {rc.right, rc.bottom}, {rc.right, rc.top}, {rc.left, rc.top}};
    const SPoint2D* apPolygons[] = {aPoints};
    const int32_t anCounts[] = {4};
    m_Map.AddObstacles(5, apPolygons, anCounts, 1, false, false);

    const SNavPoint outside(340, 340, 0), blocked(105, 105, 0), open(60, 60, 0);
    EXPECT_FALSE(m_Map.IsPlaceFree(true, 1.0f, outside, nullptr, false));
    EXPECT_TRUE(m_Map.IsPlaceFree(true, 1.0f, outside, nullptr, true));
    EXPECT_TRUE(m_Map.IsPlaceFree(true, 1.0f, blocked, nullptr, false));
    EXPECT_FALSE(m_Map.IsPlaceFree(false, 1.0f, blocked, nullptr, false));
    EXPECT_TRUE(m_Map.IsPlaceFree(false, 1.0f, open, nullptr, false));
    // Footprints are the placement code's business: only the ground's obstacles refuse a building.
    EXPECT_TRUE(m_Map.IsPlaceFreeForBuilding(4.0f, blocked, false));
    EXPECT_TRUE(m_Map.IsPlaceFreeForBuilding(4.0f, open, false));
    EXPECT_FALSE(m_Map.IsPlaceFreeForBuilding(4.0f, outside, false));

    EXPECT_TRUE(
        m_Map.IsPassageFree(true, 1.0f, 0.0f, SNavPoint(90, 105, 0), SNavPoint(120, 105, 0), nullptr, false));
    EXPECT_FALSE(m_Map.IsPassageFree(false, 1.0f, 0.0f, SNavPoint(90, 105, 0), SNavPoint(120, 105, 0),
                                     nullptr, false));
    EXPECT_TRUE(
        m_Map.IsPassageFree(false, 1.0f, 0.0f, SNavPoint(50, 50, 0), SNavPoint(80, 50, 0), nullptr, false));

    // A surface of an entity that is not there: no map, so no place.
    EXPECT_FALSE(m_Map.IsPlaceFree(false, 1.0f, SNavPoint(60, 60, 0, 77, 0), nullptr, false));
    EXPECT_EQ(m_Map.GetEntitySurfaceMap(SNavPoint(60, 60, 0, 77, 0)), nullptr);

    // A ground point with no surface over it is a landscape point.
    const SNavPoint nav = m_Map.GetNavPoint(SPoint2D{60, 70});
    EXPECT_EQ(nav.m_nOwner, -1);
    EXPECT_EQ(nav.x, 60.0f);
    SNavPoint free;
    EXPECT_FALSE(m_Map.FindFreeNavPoint(SPoint2D{60, 60}, 1.0f, nullptr));
    EXPECT_TRUE(m_Map.FindFreeNavPoint(SPoint2D{60, 60}, 1.0f, &free));
    EXPECT_FALSE(m_Map.FindFreeNavPoint(SPoint2D{105, 105}, 1.0f, &free));
    EXPECT_EQ(free.x, 60.0f);

    EXPECT_EQ(m_Map.GetMapRect(), (SRect2D{300, 20, 20, 300}));
    ASSERT_TRUE(m_Map.Build(350.0f, nullptr, 0));
    EXPECT_EQ(m_Map.GetMapRect(), (SRect2D{350, 0, 0, 350}));
}

TEST_F(AIMapQueries, ASlopeOfFiftyDegreesPassesAndASteeperOneBlocks)
{
    struct SCase
    {
        double dDegrees;
        bool bPasses;
    };
    const SCase aCases[] = {{0.0, true},    {45.0, true},  {50.0, true},
                            {50.01, false}, {60.0, false}, {89.0, false}};
    for (const SCase& c : aCases)
    {
        // One cell of side 1 rising along x, the rest flat: its heights are whole units of 1/20 m,
        // so the cell side is chosen to give the angle exactly in single precision.
        const double dRise = 20.0 * CTestHeightField::HEIGHT_SCALE; // 20 units
        const float fSide = static_cast<float>(dRise / std::tan(c.dDegrees * 3.14159265358979323846 / 180.0));
        std::vector<float> aMetres(9, 0.0f);
        aMetres[1] = static_cast<float>(dRise); // vertex (1, 0): only cell (0, 0) rises
        CTestHeightField field(2, c.dDegrees == 0.0 ? 1.0f : fSide, aMetres);
        if (c.dDegrees == 0.0)
            field.m_aHeights.assign(9, 0);
        m_Map.RebuildObstaclesInRect(0, 0, 2, 2); // sets the scan window
        EXPECT_EQ(m_Map.IsSlopeBlockPassable(0, 0), c.bPasses) << c.dDegrees;
        EXPECT_TRUE(m_Map.IsSlopeBlockPassable(1, 1)) << c.dDegrees; // flat cell beyond the rise
    }
}

TEST_F(AIMapQueries, TheRidgeBlocksItsSidesButNotThePassAndItsRectanglesComeAsWayPoints)
{
    SRidgeField ridge;
    CTestHeightField field(SRidgeField::CELLS, SRidgeField::CELL, ridge.aHeights);
    UseKind(CAIMap::amtOBSTACLE);
    ASSERT_TRUE(m_Map.Build(SRidgeField::SIDE, nullptr, 0));
    for (int y = 0; y < SRidgeField::CELLS; ++y)
        for (int x = 0; x < SRidgeField::CELLS; ++x)
            EXPECT_EQ(m_Map.IsSlopeBlockPassable(x, y), !ridge.IsCellSteep(x, y)) << x << ", " << y;

    // The obstacle map holds the steep cells; the way points are its blocked squares.
    CDynArray<SWayPoint> aWayPoints(16);
    m_Map.GetObstaclesInRect(false, SRect2D{128, 0, 0, 128}, aWayPoints);
    EXPECT_EQ(aWayPoints.GetSize(), 0);
    m_Map.GetObstaclesInRect(true, SRect2D{128, 0, 0, 128}, aWayPoints);
    ASSERT_GT(aWayPoints.GetSize(), 0);
    for (const SWayPoint& wp : aWayPoints)
    {
        EXPECT_EQ(wp.dwEntityId, 0u);
        EXPECT_GT(wp.afPoint[0], wp.afPoint[2]); // top above bottom
        EXPECT_GE(wp.afPoint[1], 56.0f);         // near the ridge (x 62..66)
        EXPECT_LE(wp.afPoint[3], 72.0f);
        EXPECT_EQ(wp.abFlags[0] | wp.abFlags[1] | wp.abFlags[2], 0);
    }
    // Across the pass the way is open; across the ridge it is not.
    EXPECT_TRUE(
        m_Map.IsPassageFree(false, 2.0f, 0.0f, SNavPoint(40, 66, 0), SNavPoint(90, 66, 0), nullptr, false));
    EXPECT_FALSE(
        m_Map.IsPassageFree(false, 2.0f, 0.0f, SNavPoint(40, 20, 0), SNavPoint(90, 20, 0), nullptr, false));

    // The vector kind turns them into ownerless rectangles: the way points of the same area.
    UseKind(CAIMap::amtVECTOR);
    ASSERT_TRUE(m_Map.Build(SRidgeField::SIDE, nullptr, 0));
    CDynArray<SWayPoint> aVector(16);
    m_Map.GetObstaclesInRect(true, SRect2D{128, 0, 0, 128}, aVector);
    // A rectangle over a cell border is listed from each cell.
    EXPECT_GE(aVector.GetSize(), aWayPoints.GetSize());
    for (const SWayPoint& wp : aVector)
        EXPECT_TRUE(wp.afPoint[1] >= 56.0f && wp.afPoint[3] <= 72.0f);
    CDynArray<SPoint2D> path(8);
    ASSERT_TRUE(m_Map.FindPath(false, 1.0f, SNavPoint(20, 20, 0), SNavPoint(110, 20, 0), nullptr, &path));
    // The way leads through the pass.
    bool bThroughPass = false;
    for (const SPoint2D& p : path)
        bThroughPass |= p.x > 56.0f && p.x < 72.0f && p.y > 60.0f && p.y < 72.0f;
    EXPECT_TRUE(bThroughPass);
}

// The inner cells answer only for points deep inside: for points everywhere, on and near the edges
// and vertices of a concave boundary, IsInsideMap says what the polygon test says.
TEST_F(AIMapQueries, InsideTheMapAgreesWithThePolygonTestEverywhere)
{
    const SPoint2D aBoundary[] = {{20, 20}, {300, 20}, {300, 300}, {160, 150.5f}, {20, 300}};
    ASSERT_TRUE(m_Map.Build(350.0f, aBoundary, 5));
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> place(0.0f, 350.0f), jitter(-0.002f, 0.002f);
    std::uniform_int_distribution<int> vertex(0, 4);
    int nInside = 0;
    for (int i = 0; i < 20000; ++i)
    {
        SPoint2D p{place(random), place(random)};
        if (i % 4 == 1) // near a vertex
            p = aBoundary[vertex(random)] + SPoint2D{jitter(random), jitter(random)};
        else if (i % 4 == 2) // near an edge
        {
            const int k = vertex(random);
            const float t = place(random) / 350.0f;
            p = aBoundary[k] + (aBoundary[(k + 1) % 5] - aBoundary[k]) * t +
                SPoint2D{jitter(random), jitter(random)};
        }
        const bool bPolygon = p.x > 0.0f && p.y > 0.0f && p.x < 350.0f && p.y < 350.0f &&
                              !(std::fabs(p.x - m_Map.GetBoundary()[0].x) <= 0.001f &&
                                std::fabs(p.y - m_Map.GetBoundary()[0].y) <= 0.001f) &&
                              PointInPolygon(p, m_Map.GetBoundary(), 5) == ppINSIDE;
        ASSERT_EQ(m_Map.IsInsideMap(p), bPolygon) << p.x << ", " << p.y;
        nInside += bPolygon ? 1 : 0;
    }
    EXPECT_GT(nInside, 5000);
}
