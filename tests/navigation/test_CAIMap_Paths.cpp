// Paths through the manager: the direct answer, the cache of node chains shared by callers with
// their own targets, cached failures until the obstacles change, and the nearest place to stand.

#include "AIMapTestBed.h"

#include "navigation/CAIMap.h"
#include "navigation/CNodeStore.h"
#include "navigation/CVectorMap.h"

#include <gtest/gtest.h>

namespace
{
class AIMapPaths : public AIMapTestBed
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Map.Build(350.0f, nullptr, 0)); }

    // A square box of four thin walls around the centre (walls 1 wide, the box's outer side given),
    // each wall a footprint of its own key from nFirstKey.
    void AddBox(int32_t nFirstKey, SPoint2D centre, float fSide)
    {
        const float h = fSide * 0.5f;
        const SRect2D aWalls[4] = {{centre.y + h, centre.x - h, centre.y + h - 1.0f, centre.x + h},  // north
                                   {centre.y - h + 1.0f, centre.x - h, centre.y - h, centre.x + h},  // south
                                   {centre.y + h, centre.x - h, centre.y - h, centre.x - h + 1.0f},  // west
                                   {centre.y + h, centre.x + h - 1.0f, centre.y - h, centre.x + h}}; // east
        for (int i = 0; i < 4; ++i)
            AddRect(nFirstKey + i, aWalls[i]);
    }
    void AddRect(int32_t nKey, const SRect2D& rc)
    {
        const SPoint2D aPoints[4] = {
            {rc.left, rc.bottom}, {rc.right, rc.bottom}, {rc.right, rc.top}, {rc.left, rc.top}};
        const SPoint2D* apPolygons[] = {aPoints};
        const int32_t anCounts[] = {4};
        m_Map.AddObstacles(nKey, apPolygons, anCounts, 1, false, false);
    }
    bool Path(SPoint2D from, SPoint2D to, CDynArray<SPoint2D>* pOut, float fWidth = 1.0f)
    {
        return m_Map.FindPath(false, fWidth, SNavPoint(from.x, from.y, 0.0f), SNavPoint(to.x, to.y, 0.0f),
                              nullptr, pOut);
    }
};
} // namespace

TEST_F(AIMapPaths, ADirectPathIsTheTargetAloneAndTheObstacleKindNeedsAnOutput)
{
    CDynArray<SPoint2D> path(4);
    EXPECT_TRUE(m_Map.FindPath(true, 1.0f, SNavPoint(10, 10, 0), SNavPoint(300, 300, 0), nullptr, &path));
    ASSERT_EQ(path.GetSize(), 1);
    EXPECT_EQ(path[0], (SPoint2D{300, 300}));
    EXPECT_TRUE(m_Map.FindPath(true, 1.0f, SNavPoint(10, 10, 0), SNavPoint(300, 300, 0), nullptr, nullptr));
    EXPECT_EQ(m_Map.GetSearchCount(), 0u);

    UseKind(CAIMap::amtOBSTACLE);
    ASSERT_TRUE(m_Map.Build(350.0f, nullptr, 0));
    ASSERT_NE(m_Map.GetObstacleMap(), nullptr);
    EXPECT_EQ(m_Map.GetVectorMap(), nullptr);
    EXPECT_FALSE(Path({10, 10}, {300, 300}, nullptr));
    path.RemoveAll();
    EXPECT_TRUE(Path({10, 10}, {300, 300}, &path));
    ASSERT_GT(path.GetSize(), 0);
    EXPECT_EQ(path[path.GetSize() - 1], (SPoint2D{300, 300}));
}

TEST_F(AIMapPaths, TwoCallersOfOneNodePairEachEndAtTheirOwnTarget)
{
    AddRect(7, SRect2D{200, 150, 100, 160}); // a wall to walk round
    CDynArray<SPoint2D> first(8), second(8);
    const SPoint2D from{100, 150}, to1{250.0f, 150.0f}, to2{250.3f, 150.2f};
    ASSERT_TRUE(Path(from, to1, &first));
    ASSERT_TRUE(Path(from, to2, &second));
    // One search: the second caller took the first one's node chain from the cache...
    EXPECT_EQ(m_Map.GetSearchCount(), 1u);
    EXPECT_EQ(m_Map.GetCachedPathCount(), 1);
    // ... and still ends at its own target, the nodes in between the same.
    ASSERT_EQ(first.GetSize(), second.GetSize());
    EXPECT_EQ(first[first.GetSize() - 1], to1);
    EXPECT_EQ(second[second.GetSize() - 1], to2);
    for (int i = 0; i + 1 < first.GetSize(); ++i)
        EXPECT_EQ(first[i], second[i]) << i;
    // The wall is walked round, not through.
    EXPECT_GT(first.GetSize(), 2);
}

TEST_F(AIMapPaths, TheStartNodeIsLeftOutWhenTheWalkerStandsWithinItsWidth)
{
    CVectorMap& map = *m_Map.GetVectorMap();
    const SPoint2D near{120.0f, 120.0f};
    const uint32_t dwStart = map.FindNearestReachableNode(1.0f, near);
    ASSERT_NE(dwStart, 0u);
    const SPoint2D start = map.GetNodeStore().Get(dwStart)->m_vPosition;
    const SPoint2D to{300, 300};
    CDynArray<SPoint2D> beside(8), away(8);
    // Half a width from the node: it is not walked to.
    ASSERT_TRUE(Path({start.x + 1.0f, start.y}, to, &beside, 2.0f));
    ASSERT_GT(beside.GetSize(), 0);
    EXPECT_NE(beside[0], start);
    EXPECT_EQ(beside[beside.GetSize() - 1], to);
    // Farther than a width from the same node: the path begins there.
    ASSERT_TRUE(Path({start.x + 2.5f, start.y}, to, &away, 2.0f));
    if (map.FindNearestReachableNode(1.0f, SPoint2D{start.x + 2.5f, start.y}) == dwStart)
    {
        ASSERT_GT(away.GetSize(), 0);
        EXPECT_EQ(away[0], start);
    }
}

TEST_F(AIMapPaths, ACachedFailureLastsUntilTheObstaclesChange)
{
    const SPoint2D inside{175, 175}, from{60, 60};
    AddBox(100, inside, 30.0f);
    EXPECT_FALSE(Path(from, inside, nullptr));
    const uint32_t nSearches = m_Map.GetSearchCount();
    EXPECT_EQ(nSearches, 1u);
    // Asked again: false from the cache, no search.
    CDynArray<SPoint2D> path(8);
    EXPECT_FALSE(Path(from, inside, &path));
    EXPECT_EQ(path.GetSize(), 0);
    EXPECT_EQ(m_Map.GetSearchCount(), nSearches);

    // Any obstacle change empties the cache: an unrelated footprint makes it search again (and fail).
    AddRect(200, SRect2D{30, 300, 20, 310});
    EXPECT_FALSE(Path(from, inside, nullptr));
    EXPECT_EQ(m_Map.GetSearchCount(), nSearches + 1);
    // The east wall goes: the box opens.
    m_Map.RemoveObstacles(103);
    ASSERT_TRUE(Path(from, inside, &path));
    EXPECT_EQ(m_Map.GetSearchCount(), nSearches + 2);
    EXPECT_EQ(path[path.GetSize() - 1], inside);
}

TEST_F(AIMapPaths, NodePathsThroughBlockedLinksAreNotCached)
{
    CDynArray<SPoint2D> path(8);
    const SNavPoint from(50, 50, 0), to(280, 260, 0);
    ASSERT_TRUE(m_Map.FindNodePath(1.0f, from, to, true, &path));
    EXPECT_EQ(path[path.GetSize() - 1], (SPoint2D{280, 260}));
    EXPECT_EQ(m_Map.GetCachedPathCount(), 0);
    EXPECT_TRUE(m_Map.FindNodePath(1.0f, from, to, false, nullptr));
    EXPECT_EQ(m_Map.GetCachedPathCount(), 1);
}

TEST_F(AIMapPaths, TheNearestPassabilityPointIsTheWantedPlaceOrTheLastFreeOneBeforeIt)
{
    SNavPoint out;
    const SNavPoint from(60, 60, 0);
    // A free place: itself.
    ASSERT_TRUE(m_Map.GetNearestPassabilityPoint(1.0f, from, SPoint2D{200, 90}, out));
    EXPECT_EQ(out.x, 200.0f);
    EXPECT_EQ(out.y, 90.0f);
    EXPECT_EQ(out.m_nOwner, -1);

    // Inside a closed box: a place outside it on the way there, which the walker reaches.
    const SPoint2D inside{175, 175};
    AddBox(100, inside, 30.0f);
    ASSERT_TRUE(m_Map.GetNearestPassabilityPoint(1.0f, from, inside, out));
    EXPECT_TRUE(out.x < 160.0f || out.x > 190.0f || out.y < 160.0f || out.y > 190.0f)
        << out.x << " " << out.y;
    EXPECT_TRUE(m_Map.FindNodePath(1.0f, from, out, false, nullptr));
    EXPECT_TRUE(m_Map.IsPlaceFree(false, 2.0f, out, nullptr, true));
}
