// Node and link upkeep, single-node linking and path ends of the vector map. The test beds install
// the navigation links for their lifetime, so one test holds one bed at a time.
#include "NavLinksTestBed.h"
#include "navigation/NavigationContext.h"
#include "navigation/NodeSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{
class VectorMapLinks : public ::testing::Test
{
protected:
    CNavLinksTestBed m_Bed;
};

std::vector<uint32_t> ListOf(const CDynArray<uint32_t>& a)
{
    return std::vector<uint32_t>(a.begin(), a.end());
}
} // namespace

TEST_F(VectorMapLinks, AThreeByThreeGridHasFourCornerNodesPerClassInTheInnerCells)
{
    CVectorMap& map = m_Bed.MakeGrid(105.0f, 3);
    for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
        for (int32_t nRow = 0; nRow < 3; ++nRow)
            for (int32_t nCol = 0; nCol < 3; ++nCol)
            {
                const CDynArray<uint32_t>& list =
                    *map.GetCell(map.GetCellIndex(nCol, nRow))->m_Nodes.GetList(k);
                const bool bInner = nCol > 0 && nRow > 0;
                ASSERT_EQ(list.GetSize(), bInner ? 1 : 0) << nCol << ", " << nRow;
                if (!bInner)
                    continue;
                const SVectorMapNode& node = m_Bed.Node(list[0]);
                EXPECT_EQ(node.m_vPosition, (SPoint2D{35.0f * float(nCol), 35.0f * float(nRow)}));
                EXPECT_EQ(node.m_dwFlags & nfKIND_MASK, uint32_t(nfBORDER));
                EXPECT_EQ(node.m_nPathSlot, -1);
            }
    EXPECT_EQ(map.GetNodeCount(), 12u);
}

// A, B and C with |AB| = |BC| = 10: pruning at A searches from B for C within
// 1.2 x max - min of A's two links.
TEST(VectorMapLinkTables, PruningDropsALinkWithAShortEnoughDetour)
{
    struct SCase
    {
        float fAC;
        bool bPruned;
    };
    for (const SCase& c : {SCase{19.0f, true}, SCase{16.0f, false}})
    {
        CNavLinksTestBed bed;
        CVectorMap& map = bed.MakeGrid(100.0f, 1);
        const uint32_t dwA = map.NewNode({10, 10}, 0), dwB = map.NewNode({20, 10}, 0),
                       dwC = map.NewNode({29, 10}, 0);
        bed.m_Store.LinkPair(dwA, dwB, 10.0f, false);
        bed.m_Store.LinkPair(dwA, dwC, c.fAC, false);
        bed.m_Store.LinkPair(dwB, dwC, 10.0f, false);
        bed.m_Search.SetCostLimit(77.0f);
        const int nSearches = g_NavContext.nPathFinderInOptimaze;
        CDynArray<uint32_t> list(4);
        list.Add(dwA);
        list.Add(dwB);
        map.OptimizeLinks(list);
        EXPECT_EQ(bed.Link(dwA, dwC) == nullptr, c.bPruned) << c.fAC;
        EXPECT_EQ(bed.Link(dwC, dwA) == nullptr, c.bPruned) << c.fAC;
        EXPECT_NE(bed.Link(dwA, dwB), nullptr);
        EXPECT_NE(bed.Link(dwB, dwC), nullptr);
        // One search per pair of A's links; B, the last node of the list, is no centre.
        EXPECT_EQ(g_NavContext.nPathFinderInOptimaze - nSearches, 1);
        // What the pruning set is put back.
        EXPECT_EQ(bed.m_Search.GetCostLimit(), 77.0f);
        EXPECT_FALSE(g_NavContext.bIgnoreBlockedLinks);
        EXPECT_EQ(bed.m_Store.GetNodeMark(dwC), 0);
    }
}

TEST_F(VectorMapLinks, LinksOfEqualLengthAreNeverPrunedAgainstEachOther)
{
    CVectorMap& map = m_Bed.MakeGrid(100.0f, 1);
    const uint32_t dwA = map.NewNode({10, 10}, 0), dwB = map.NewNode({20, 10}, 0),
                   dwC = map.NewNode({20, 11}, 0);
    m_Bed.m_Store.LinkPair(dwA, dwB, 10.0f, false);
    m_Bed.m_Store.LinkPair(dwA, dwC, 10.0f, false);
    m_Bed.m_Store.LinkPair(dwB, dwC, 1.0f, false);
    CDynArray<uint32_t> list(4);
    list.Add(dwA);
    list.Add(dwB);
    map.OptimizeLinks(list);
    EXPECT_NE(m_Bed.Link(dwA, dwB), nullptr);
    EXPECT_NE(m_Bed.Link(dwA, dwC), nullptr);
}

TEST_F(VectorMapLinks, TheCandidateListKeepsThreeAndOverwritesTheFirstLongerEntry)
{
    struct SCase
    {
        std::vector<float> aOffered;
        std::vector<float> aKept;
    };
    const SCase aCases[] = {{{5, 7, 9, 6}, {5, 6, 9}}, {{5, 7, 9, 10}, {5, 7, 9}}, {{4, 3}, {4, 3}}};
    for (const SCase& c : aCases)
    {
        g_NavContext.nCandidates = 0;
        for (size_t i = 0; i < c.aOffered.size(); ++i)
            CVectorMap::KeepNearestCandidate(uint32_t(i + 1), c.aOffered[i], false);
        std::vector<float> aKept;
        for (int i = 0; i < g_NavContext.nCandidates; ++i)
            aKept.push_back(g_NavContext.aCandidates[i].fLength);
        EXPECT_EQ(aKept, c.aKept);
    }
    g_NavContext.nCandidates = 0;
}

// Two nodes on either side of an entity's footprint: a gate gives a blocked pair that the path
// search does not cross unless asked to; a wall, an ownerless obstacle or the ring's own handicap
// gives no link; a footprint whose entity is gone gives a blocked pair.
TEST(VectorMapLinkTables, AnOpeningEntityGivesABlockedPairAndAPermanentOneNone)
{
    struct SCase
    {
        int32_t nOwner;
        bool bOwnRing;
        bool bLinked;
        bool bBlocked;
    };
    const SCase aCases[] = {
        {7, false, true, true}, {8, false, false, false}, {-1, false, false, false},
        {9, false, true, true}, {7, true, false, false},
    };
    for (const SCase& c : aCases)
    {
        CNavLinksTestBed bed;
        bed.m_Entities = {{7, false}, {8, true}};
        CVectorMap& map = bed.MakeGrid(100.0f, 1);
        CHandicap* pFootprint =
            CVectorMapTestBed::AddPolygon(map, {{48, 40}, {52, 40}, {52, 60}, {48, 60}}, c.nOwner);
        const uint32_t dwA = map.NewNode({40, 50}, 0), dwB = map.NewNode({60, 50}, 0);
        map.AddNodeToCell(1, dwA, nullptr);
        map.AddNodeToCell(1, dwB, nullptr);
        map.LinkNodeToAll(1, dwA, 0, c.bOwnRing ? pFootprint : nullptr);
        const SVectorMapLink* pLink = bed.Link(dwA, dwB);
        ASSERT_EQ(pLink != nullptr, c.bLinked) << c.nOwner;
        if (!c.bLinked)
            continue;
        EXPECT_EQ(pLink->IsBlocked(), c.bBlocked);
        ASSERT_NE(bed.Link(dwB, dwA), nullptr);
        EXPECT_EQ(bed.Link(dwB, dwA)->IsBlocked(), c.bBlocked);
        EXPECT_EQ(pLink->m_fLength, 20.0f);
        // The search walks the blocked pair only while told to.
        bed.m_Store.SetNodeMark(dwB, 1);
        EXPECT_FALSE(bed.m_Search.Find(dwA, nullptr, nullptr));
        g_NavContext.bIgnoreBlockedLinks = true;
        EXPECT_TRUE(bed.m_Search.Find(dwA, nullptr, nullptr));
        g_NavContext.bIgnoreBlockedLinks = false;
        bed.m_Store.ClearNodeMark(dwB);
    }
}

TEST_F(VectorMapLinks, BuildingACellNeverLinksTwoNodesTwice)
{
    CVectorMap& map = m_Bed.MakeGrid(105.0f, 3);
    const uint32_t dwA = map.NewNode({40, 40}, 0), dwB = map.NewNode({60, 60}, 0);
    map.AddNodeToCell(0, dwA, nullptr);
    map.AddNodeToCell(0, dwB, nullptr);
    m_Bed.m_Store.LinkPair(dwA, dwB, 28.0f, false);
    const int32_t nCell = map.GetCellIndex(1, 1);
    map.BuildLinksForCell(nCell);
    map.BuildLinksForCell(nCell);
    for (uint32_t dwNode = m_Bed.m_Store.First(); dwNode != 0; dwNode = m_Bed.m_Store.Next(dwNode))
    {
        const SVectorMapNode& node = m_Bed.Node(dwNode);
        std::vector<uint32_t> aTargets;
        for (uint16_t i = 0; i < node.m_wLinks; ++i)
            aTargets.push_back(node.m_pLinks[i].GetTarget());
        std::sort(aTargets.begin(), aTargets.end());
        EXPECT_EQ(std::adjacent_find(aTargets.begin(), aTargets.end()), aTargets.end());
    }
    EXPECT_EQ(m_Bed.Link(dwA, dwB)->m_fLength, 28.0f);
    // The cell's own nodes reach its corner neighbours: (35, 35) is the cell's corner node.
    EXPECT_GT(m_Bed.Node(dwA).m_wLinks, 1);
}

TEST(VectorMapLinkTables, ASegmentOnACellSideGivesTheTwoEndsOfTheOverlap)
{
    struct SCase
    {
        SPoint2D p, q;
        int nNodes;
    };
    const SCase aCases[] = {
        {{35, 40}, {35, 60}, 2}, // along the left side of cell (1, 1)
        {{20, 50}, {50, 50}, 1}, // across it
        {{40, 40}, {60, 60}, 0}, // inside one cell
        {{-5, 50}, {50, 50}, 0}, // an end outside the map
    };
    for (const SCase& c : aCases)
    {
        CNavLinksTestBed bed;
        CVectorMap& map = bed.MakeGrid(105.0f, 3);
        CHandicap* pHandicap = map.NewHandicap();
        pHandicap->SetCircle({90, 90}, 1.0f);
        map.AddSegmentNodes(pHandicap, 0, c.p, c.q, false);
        EXPECT_EQ(pHandicap->m_aNodes.GetSize(), c.nNodes);
        for (uint32_t dwNode : pHandicap->m_aNodes)
        {
            EXPECT_EQ(bed.Node(dwNode).m_vPosition.x, 35.0f);
            int nClass = -1;
            EXPECT_EQ(map.FindNodeCell(dwNode, &nClass), map.GetCellIndex(1, 1));
            EXPECT_EQ(nClass, 0);
        }
    }
}

TEST_F(VectorMapLinks, ThePathEndIsTheNearestNodeWithAnOpenLinkInReach)
{
    CVectorMap& map = m_Bed.MakeGrid(105.0f, 3);
    const uint32_t dwNear = map.NewNode({50, 50}, 0), dwFar = map.NewNode({60, 50}, 0),
                   dwOther = map.NewNode({60, 70}, 0);
    for (uint32_t dwNode : {dwNear, dwFar, dwOther})
        map.AddNodeToCell(1, dwNode, nullptr);
    m_Bed.m_Store.LinkPair(dwFar, dwOther, 20.0f, false);
    m_Bed.m_Store.LinkPair(dwNear, dwOther, 22.0f, true);
    // The nearer node has only a blocked link.
    EXPECT_EQ(map.FindNearestReachableNode(1.0f, {49, 50}), dwFar);
    g_NavContext.bIgnoreBlockedLinks = true;
    EXPECT_EQ(map.FindNearestReachableNode(1.0f, {49, 50}), dwNear);
    g_NavContext.bIgnoreBlockedLinks = false;
    // Off the grid, or no node of the class around: none.
    EXPECT_EQ(map.FindNearestReachableNode(1.0f, {-1, 50}), 0u);
    EXPECT_EQ(map.FindNearestReachableNode(0.3f, {49, 50}), 0u);
    // A wall between the point and the node: the next one.
    CVectorMapTestBed::AddPolygon(map, {{54, 45}, {56, 45}, {56, 55}, {54, 55}});
    EXPECT_EQ(map.FindNearestReachableNode(1.0f, {49, 50}), dwOther);
    EXPECT_EQ(map.FindPathEndNode(1.0f, {49, 50}), dwOther);
    EXPECT_EQ(m_Bed.m_Store.GetNodeMark(dwOther), 1);
}

TEST(NodeSort, SortIndexArraySortsByTheComparedPositions)
{
    static std::vector<float> s_aKeys;
    static CDynArray<uint32_t>* s_pArray = nullptr;
    std::mt19937 random(28);
    for (int nSize : {0, 1, 2, 8, 9, 10, 57, 300})
    {
        CDynArray<uint32_t> a(16);
        s_aKeys.clear();
        for (int i = 0; i < nSize; ++i)
        {
            s_aKeys.push_back(float(random() % 20)); // duplicates on purpose
            a.Add(uint32_t(i));
        }
        s_pArray = &a;
        SortIndexArray(a, [](int i, int j)
                       { return s_aKeys[(*s_pArray)[i]] > s_aKeys[(*s_pArray)[j]] ? 1 : -1; });
        std::vector<uint32_t> aSorted = ListOf(a);
        ASSERT_EQ(aSorted.size(), size_t(nSize));
        for (int i = 1; i < nSize; ++i)
            EXPECT_LE(s_aKeys[aSorted[i - 1]], s_aKeys[aSorted[i]]) << nSize;
        std::sort(aSorted.begin(), aSorted.end());
        for (int i = 0; i < nSize; ++i)
            EXPECT_EQ(aSorted[i], uint32_t(i));
    }
}

// A surface's exit: a pair of nodes across its chord, the outer one hooked into the landscape map
// under it and linked to the ground's nodes around, the inner one among the surface's own.
TEST_F(VectorMapLinks, AnExitsOuterNodeOverOpenGroundJoinsTheLandscapeMap)
{
    CVectorMap& landscape = m_Bed.MakeGrid(105.0f, 3);
    CVectorMap surface;
    surface.Init(&m_Bed.m_Store);
    ASSERT_TRUE(surface.InitGrid({40.0f, 40.0f}, 10.0f, 1));
    const SPoint2D aOutline[] = {{40, 40}, {50, 40}, {50, 50}, {40, 50}};
    surface.SetContour(aOutline, 4);
    surface.m_pExits = new SVectorMapExit[1];
    surface.m_dwExits = 1;
    surface.m_pExits[0].m_nFirst = 0;
    surface.m_pExits[0].m_nLast = 1;
    surface.BuildExitNodes();
    surface.AddInnerExitNodesToCells();
    surface.LinkExitsToOuterMaps();
    for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
    {
        const float d = GetSizeClassRadius(k) + 0.2f;
        const uint32_t dwOuter = (*surface.m_pExits[0].m_OuterNodes.GetList(k))[0];
        const uint32_t dwInner = (*surface.m_pExits[0].m_InnerNodes.GetList(k))[0];
        EXPECT_NEAR(m_Bed.Node(dwOuter).m_vPosition.y, 40.0f - d, 1e-5f) << k;
        EXPECT_NEAR(m_Bed.Node(dwInner).m_vPosition.y, 40.0f + d, 1e-5f) << k;
        ASSERT_NE(m_Bed.Link(dwOuter, dwInner), nullptr);
        EXPECT_NEAR(m_Bed.Link(dwOuter, dwInner)->m_fLength, 2.0f * d, 1e-5f);
        EXPECT_TRUE(landscape.GetCell(landscape.GetCellIndex(1, 1))->m_ForeignNodes.Find(dwOuter)) << k;
        EXPECT_TRUE(surface.GetCell(0)->m_ForeignNodes.Find(dwInner)) << k;
        // The ground's corner node of that cell is one of the outer node's links.
        const uint32_t dwCorner = (*landscape.GetCell(landscape.GetCellIndex(1, 1))->m_Nodes.GetList(k))[0];
        EXPECT_NE(m_Bed.Link(dwOuter, dwCorner), nullptr) << k;
    }
}
