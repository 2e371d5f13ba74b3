// The navigation manager without a world: the landscape map built from a side and a boundary, and
// footprints under their keys.

#include "AIMapTestBed.h"

#include "navigation/CAIMap.h"
#include "navigation/CVectorMap.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using AIMap = AIMapTestBed;
} // namespace

TEST_F(AIMap, BuildsCellsOf35WithTheBoundaryCounterClockwiseFromItsLowestVertex)
{
    // Given clockwise, from another corner.
    const SPoint2D aBoundary[] = {{20, 300}, {300, 300}, {300, 20}, {20, 20}};
    ASSERT_TRUE(m_Map.Build(350.0f, aBoundary, 4));
    const CVectorMap& map = *m_Map.GetVectorMap();
    EXPECT_EQ(map.m_dwCol, 10u);
    EXPECT_EQ(map.m_vCellSize.x, 35.0f);
    ASSERT_EQ(m_Map.GetBoundaryCount(), 4);
    // The first of the lowest vertices starts it.
    const SPoint2D aExpected[] = {{300, 20}, {300, 300}, {20, 300}, {20, 20}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(m_Map.GetBoundary()[i], aExpected[i]) << i;
        EXPECT_EQ(map.m_Contour.m_pPoints[i], aExpected[i]) << i;
    }
    EXPECT_GT(map.GetNodeCount(), 0u);

    // A side shorter than one cell, or not a number, builds nothing; a boundary of two points
    // bounds nothing.
    EXPECT_FALSE(m_Map.Build(30.0f, aBoundary, 4));
    EXPECT_EQ(m_Map.GetVectorMap(), nullptr);
    EXPECT_FALSE(m_Map.Build(std::numeric_limits<float>::quiet_NaN(), nullptr, 0));
    ASSERT_TRUE(m_Map.Build(350.0f, aBoundary, 2));
    EXPECT_EQ(m_Map.GetBoundaryCount(), 0);
    EXPECT_EQ(m_Map.GetVectorMap()->m_Contour.m_dwCount, 0u);
}

TEST_F(AIMap, FootprintsComeAndGoUnderTheirKeys)
{
    ASSERT_TRUE(m_Map.Build(350.0f, nullptr, 0));
    CVectorMap& map = *m_Map.GetVectorMap();
    const SPoint2D aFirst[] = {{100, 100}, {104, 100}, {104, 104}, {100, 104}};
    const SPoint2D aSecond[] = {{110, 100}, {114, 100}, {114, 104}};
    const SPoint2D* apPolygons[] = {aFirst, aSecond, nullptr};
    const int32_t anCounts[] = {4, 3, 5};
    m_Map.AddObstacles(42, apPolygons, anCounts, 3, false, false);
    m_Map.AddObstacles(43, apPolygons, anCounts, 1, true, false);
    EXPECT_EQ(map.m_HandicapPool.GetUsed(), 3u);
    int nRegistered = 0;
    for (uint32_t dwSlot = map.m_HandicapPool.First(); dwSlot != map.m_HandicapPool.NONE;
         dwSlot = map.m_HandicapPool.Next(dwSlot))
    {
        const CHandicap& handicap = *map.GetHandicapSlot(dwSlot);
        EXPECT_TRUE(handicap.m_nOwnerId == 42 || handicap.m_nOwnerId == 43);
        // Without links the footprint waits for its links.
        EXPECT_EQ(handicap.m_bRegistered != 0, handicap.m_nOwnerId == 42);
        nRegistered += handicap.m_bRegistered;
    }
    EXPECT_EQ(nRegistered, 2);

    m_Map.RemoveObstacles(-1);
    EXPECT_EQ(map.m_HandicapPool.GetUsed(), 3u);
    m_Map.RemoveObstacles(42);
    EXPECT_EQ(map.m_HandicapPool.GetUsed(), 1u);
    m_Map.RemoveObstacles(43);
    EXPECT_EQ(map.m_HandicapPool.GetUsed(), 0u);
}
