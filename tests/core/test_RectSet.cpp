#include "core/CRectSet.h"
#include "core/CRectTree.h"

#include "core/IntRectPrint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace
{
using Rects = std::vector<SIntRect>;

bool Less(const SIntRect& a, const SIntRect& b)
{
    return std::tie(a.x0, a.y0, a.x1, a.y1) < std::tie(b.x0, b.y0, b.x1, b.y1);
}

Rects Walk(const CRectSet& set)
{
    Rects aRects;
    CRectSetIterator it(set);
    SIntRect r;
    while (it.Next(r))
        aRects.push_back(r);
    return aRects;
}

Rects Sorted(Rects aRects)
{
    std::sort(aRects.begin(), aRects.end(), Less);
    return aRects;
}

Rects QuerySet(const CRectSet& set, const SIntRect& q)
{
    Rects aRects;
    set.Query(q, [&](const SIntRect& r) { aRects.push_back(r); });
    return Sorted(aRects);
}

Rects BruteQuery(const Rects& aStored, const SIntRect& q)
{
    Rects aRects;
    for (const SIntRect& r : aStored)
        if (r.Overlaps(q))
            aRects.push_back(r);
    return Sorted(aRects);
}

// The brute-force picture of a set: one flag per cell of a square around the set's origin.
class CCellGrid
{
public:
    CCellGrid(int nOriginX, int nOriginY, int nSide)
        : m_nOriginX(nOriginX), m_nOriginY(nOriginY), m_nSide(nSide), m_aCells(nSide * nSide)
    {
    }
    void Fill(const SIntRect& r)
    {
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                m_aCells[Index(x, y)] = 1;
    }
    // Every cell of the union of aRects equals this picture, and no cell is covered twice.
    ::testing::AssertionResult MatchesDisjoint(const Rects& aRects) const
    {
        std::vector<int> aCount(m_aCells.size());
        for (const SIntRect& r : aRects)
        {
            if (r.IsEmpty())
                return ::testing::AssertionFailure() << "empty piece " << r;
            for (int y = r.y0; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x)
                    if (++aCount[Index(x, y)] > 1)
                        return ::testing::AssertionFailure() << "cell " << x << "," << y << " covered twice";
        }
        for (size_t i = 0; i < m_aCells.size(); ++i)
            if ((aCount[i] != 0) != (m_aCells[i] != 0))
                return ::testing::AssertionFailure()
                       << "cell " << i % m_nSide << "," << i / m_nSide << " differs";
        return ::testing::AssertionSuccess();
    }

private:
    size_t Index(int x, int y) const
    {
        return static_cast<size_t>((y - m_nOriginY) * m_nSide + (x - m_nOriginX));
    }

    int m_nOriginX, m_nOriginY, m_nSide;
    std::vector<uint8_t> m_aCells;
};
} // namespace

TEST(RectSet, LevelIndexFollowsTheLargestCoordinate)
{
    struct SCase
    {
        int64_t m_nExtent;
        int m_nLevel;
    };
    for (const SCase& c : {SCase{0, 3}, SCase{1, 3}, SCase{2, 3}, SCase{3, 7}, SCase{64, 23}, SCase{65, 27},
                           SCase{256, 31}, SCase{int64_t{1} << 29, 115}, SCase{(int64_t{1} << 29) + 1, -1}})
        EXPECT_EQ(CRectTree::GetLevelIndexForExtent(c.m_nExtent), c.m_nLevel) << c.m_nExtent;
}

TEST(RectSet, RandomAddsMatchABooleanGrid)
{
    // Extent 64 gives coordinates 0 .. 64 relative to the origin; the origin is off zero so that the
    // translation is exercised too.
    const int ORIGIN_X = -20, ORIGIN_Y = 33, SIDE = 64;
    std::mt19937 rng(2024);
    for (int nRun = 0; nRun < 30; ++nRun)
    {
        CRectSet set;
        ASSERT_TRUE(set.SetOrigin(ORIGIN_X, ORIGIN_Y));
        ASSERT_TRUE(set.SetLevelIndex(CRectTree::GetLevelIndexForExtent(SIDE)));
        CCellGrid grid(ORIGIN_X, ORIGIN_Y, SIDE);
        Rects aBefore;
        // Small rectangles early, larger later: most adds overlap several stored pieces.
        int nMaxSize = 4 + nRun;
        for (int nStep = 0; nStep < 60; ++nStep)
        {
            std::uniform_int_distribution<int> size(1, std::min(nMaxSize, SIDE));
            int w = size(rng), h = size(rng);
            int x0 = std::uniform_int_distribution<int>(0, SIDE - w)(rng) + ORIGIN_X;
            int y0 = std::uniform_int_distribution<int>(0, SIDE - h)(rng) + ORIGIN_Y;
            SIntRect r = {x0, y0, x0 + w, y0 + h};
            ASSERT_TRUE(set.Add(r));
            grid.Fill(r);
            Rects aAfter = Walk(set);
            ASSERT_TRUE(grid.MatchesDisjoint(aAfter))
                << "run " << nRun << " step " << nStep << " added " << r;
            // Stored rectangles are never split or merged: the old ones are all still there.
            Rects aOld = Sorted(aBefore), aNew = Sorted(aAfter);
            ASSERT_TRUE(std::includes(aNew.begin(), aNew.end(), aOld.begin(), aOld.end(), Less));
            aBefore = aAfter;

            // A query finds exactly the stored rectangles that share area with it.
            int qx = std::uniform_int_distribution<int>(-4, SIDE + 4)(rng) + ORIGIN_X;
            int qy = std::uniform_int_distribution<int>(-4, SIDE + 4)(rng) + ORIGIN_Y;
            SIntRect q = {qx, qy, qx + size(rng), qy + size(rng)};
            ASSERT_EQ(QuerySet(set, q), BruteQuery(aAfter, q)) << "query " << q;
        }
        // Adding what is already covered changes nothing.
        for (const SIntRect& r :
             Rects(aBefore.begin(), aBefore.begin() + std::min<size_t>(5, aBefore.size())))
        {
            SIntRect inner = {r.x0, r.y0, r.x1, r.y0 + 1};
            ASSERT_TRUE(set.Add(inner));
            ASSERT_TRUE(set.Add(r));
        }
        EXPECT_EQ(Sorted(Walk(set)), Sorted(aBefore));
    }
}

TEST(RectSet, AnAddOverlappingTwoStoredRectanglesStoresOnlyTheUncoveredPieces)
{
    CRectSet set;
    set.SetLevelIndex(CRectTree::GetLevelIndexForExtent(16));
    ASSERT_TRUE(set.Add({2, 2, 4, 4}));
    ASSERT_TRUE(set.Add({8, 2, 10, 4}));
    ASSERT_TRUE(set.Add({0, 0, 12, 6}));
    Rects aRects = Walk(set);
    CCellGrid grid(0, 0, 16);
    grid.Fill({0, 0, 12, 6});
    EXPECT_TRUE(grid.MatchesDisjoint(aRects));
    // Two kept, and at most four pieces for each of the two cuts.
    EXPECT_GE(aRects.size(), 3u);
    EXPECT_LE(aRects.size(), 2u + 4u + 3u);
}

TEST(RectSet, QueriesAtTheEdgesOfRectanglesAndOfTheRange)
{
    // Extent 64: coordinates up to 64 = 2^(f + 1), where the key of x1 wraps to 0.
    CRectSet set;
    set.SetLevelIndex(CRectTree::GetLevelIndexForExtent(64));
    const SIntRect corner = {60, 60, 64, 64}, middle = {20, 20, 30, 30}, left = {0, 0, 1, 64};
    for (const SIntRect& r : {corner, middle, left})
        ASSERT_TRUE(set.Add(r));
    struct SCase
    {
        SIntRect m_Query;
        Rects m_Expected;
    };
    const SCase aCases[] = {
        {{30, 20, 40, 30}, {}},        // touches the middle one's right edge
        {{10, 30, 40, 40}, {}},        // touches its bottom edge
        {{10, 10, 20, 20}, {}},        // touches its top-left corner
        {{29, 29, 30, 30}, {middle}},  // its last cell
        {{63, 63, 64, 64}, {corner}},  // the last cell of the range
        {{63, 0, 100, 100}, {corner}}, // reaching past the range
        {{1, 0, 60, 60}, {middle}},    // touches the left one and the corner one
        {{-10, -10, 0, 100}, {}},      // left of everything
        {{-10, 63, 1000, 1000}, {corner, left}},
        {{0, 0, 64, 64}, {corner, middle, left}},
        {{5, 5, 5, 50}, {}}, // empty query
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(QuerySet(set, c.m_Query), Sorted(c.m_Expected)) << c.m_Query;
}

TEST(RectSet, RectanglesOutsideTheRangeAreRefused)
{
    CRectSet unset;
    EXPECT_FALSE(unset.Add({0, 0, 1, 1})) << "a set not set up takes nothing";

    CRectSet set;
    ASSERT_TRUE(set.SetOrigin(100, 100));
    ASSERT_TRUE(set.SetLevelIndex(CRectTree::GetLevelIndexForExtent(32)));
    ASSERT_TRUE(set.Add({100, 100, 132, 132}));
    for (const SIntRect& r :
         {SIntRect{99, 100, 101, 101}, SIntRect{100, 99, 101, 101}, SIntRect{120, 120, 133, 121},
          SIntRect{120, 120, 121, 133}, SIntRect{INT32_MIN, 0, INT32_MAX, 5}})
        EXPECT_FALSE(set.Add(r)) << r;
    EXPECT_EQ(Walk(set), (Rects{{100, 100, 132, 132}}));
    // Empty rectangles add nothing, wherever they are.
    EXPECT_TRUE(set.Add({5000, 5000, 5000, 6000}));
    EXPECT_EQ(Walk(set), (Rects{{100, 100, 132, 132}}));
    EXPECT_FALSE(set.SetOrigin(0, 0)) << "the origin moves only while the set is empty";

    set.Clear();
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_EQ(set.GetLevelIndex(), -1);
    EXPECT_FALSE(set.Add({100, 100, 101, 101})) << "a cleared set is set up again before use";
    EXPECT_TRUE(Walk(set).empty());
}

TEST(RectSet, TheWalkVisitsANodeBeforeItsSubtreesAndTheOneChildFirst)
{
    CRectSet set;
    set.SetLevelIndex(CRectTree::GetLevelIndexForExtent(8));
    // Level index 11 (f = 2): the root branches on bit 2 of x0.
    ASSERT_TRUE(set.Add({0, 0, 1, 1}));
    ASSERT_TRUE(set.Add({1, 0, 2, 1})); // x0 bit 2 clear: 0-child of the root
    ASSERT_TRUE(set.Add({4, 0, 5, 1})); // x0 bit 2 set: 1-child of the root
    EXPECT_EQ(Walk(set), (Rects{{0, 0, 1, 1}, {4, 0, 5, 1}, {1, 0, 2, 1}}));
}

TEST(RectSet, SwapMovesTheContentsWithoutCopying)
{
    CRectSet a, b;
    a.SetOrigin(-8, 4);
    a.SetLevelIndex(CRectTree::GetLevelIndexForExtent(16));
    a.Add({-8, 4, 0, 12});
    a.Swap(b);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetLevelIndex(), -1);
    EXPECT_EQ(Walk(b), (Rects{{-8, 4, 0, 12}}));
    EXPECT_EQ(b.GetOriginX(), -8);
    EXPECT_TRUE(b.Add({0, 4, 8, 5})) << "the moved set keeps its range";
    EXPECT_FALSE(b.Add({-9, 4, 0, 5}));
}

namespace
{
// A tree of single cells on an 8 × 8 grid, on a pool of its own.
class RectTreeDelete : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Tree.SetLevelIndex(CRectTree::GetLevelIndexForExtent(8)));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                m_aEntries.push_back({x, y, x + 1, y + 1});
            }
        for (SIntRect& r : m_aEntries)
            ASSERT_NE(m_Tree.Insert(&r), nullptr);
    }
    void TearDown() override
    {
        m_Tree.ReleaseAll([](SIntRect*) {});
        m_Pool.Clear();
    }

    std::vector<SRectTreeNode*> FindAll() const
    {
        std::vector<SRectTreeNode*> aNodes;
        m_Tree.Query({0, 0, 8, 8}, [&](SRectTreeNode* pNode) { aNodes.push_back(pNode); });
        return aNodes;
    }
    // Every remaining entry is found by a query of its own cell, and the links agree both ways.
    ::testing::AssertionResult Consistent(const std::set<const SIntRect*>& aLive) const
    {
        std::vector<SRectTreeNode*> aNodes = FindAll();
        if (aNodes.size() != aLive.size())
            return ::testing::AssertionFailure() << aNodes.size() << " found, " << aLive.size() << " live";
        for (SRectTreeNode* pNode : aNodes)
        {
            if (aLive.count(pNode->m_pEntry) == 0)
                return ::testing::AssertionFailure() << "a deleted entry was found";
            for (SRectTreeNode* pChild : pNode->m_apChild)
                if (pChild != nullptr && pChild->m_pParent != pNode)
                    return ::testing::AssertionFailure() << "a child does not point back";
            int nFound = 0;
            m_Tree.Query(*pNode->m_pEntry, [&](SRectTreeNode* p) { nFound += p == pNode ? 1 : 100; });
            if (nFound != 1)
                return ::testing::AssertionFailure() << "entry " << *pNode->m_pEntry << " not found alone";
        }
        if (m_Tree.GetRoot() != nullptr && m_Tree.GetRoot()->m_pParent != nullptr)
            return ::testing::AssertionFailure() << "the root has a parent";
        return ::testing::AssertionSuccess();
    }

    CRectTreeNodePool m_Pool;
    CRectTree m_Tree{&m_Pool};
    std::vector<SIntRect> m_aEntries;
};
} // namespace

TEST_F(RectTreeDelete, DeletingInnerNodesAndTheRootKeepsEveryOtherEntryFindable)
{
    std::set<const SIntRect*> aLive;
    for (const SIntRect& r : m_aEntries)
        aLive.insert(&r);
    ASSERT_TRUE(Consistent(aLive));
    std::mt19937 rng(3);
    // Inner nodes first while there are any, the root every fourth time.
    for (int nStep = 0; !aLive.empty(); ++nStep)
    {
        std::vector<SRectTreeNode*> aNodes = FindAll();
        SRectTreeNode* pVictim = m_Tree.GetRoot();
        if (nStep % 4 != 0)
        {
            std::vector<SRectTreeNode*> aInner;
            for (SRectTreeNode* p : aNodes)
                if (p->m_apChild[0] != nullptr || p->m_apChild[1] != nullptr)
                    aInner.push_back(p);
            const std::vector<SRectTreeNode*>& aPick = aInner.empty() ? aNodes : aInner;
            pVictim = aPick[rng() % aPick.size()];
        }
        aLive.erase(pVictim->m_pEntry);
        m_Tree.Delete(pVictim);
        ASSERT_TRUE(Consistent(aLive)) << "step " << nStep;
    }
    EXPECT_TRUE(m_Tree.IsEmpty());
}

TEST(RectTree, DeletingTheOnlyNodeEmptiesTheTreeAndEqualKeysAreRefused)
{
    CRectTreeNodePool pool;
    CRectTree tree(&pool);
    ASSERT_TRUE(tree.SetLevelIndex(7));
    SIntRect a = {0, 0, 2, 2}, same = a;
    SRectTreeNode* pNode = tree.Insert(&a);
    ASSERT_NE(pNode, nullptr);
    EXPECT_EQ(tree.Insert(&same), nullptr);
    SIntRect outside = {0, 0, 5, 1}, empty = {1, 1, 1, 2};
    EXPECT_EQ(tree.Insert(&outside), nullptr);
    EXPECT_EQ(tree.Insert(&empty), nullptr);
    EXPECT_FALSE(tree.SetLevelIndex(11)) << "the level is set while the tree is empty";
    tree.Delete(pNode);
    EXPECT_TRUE(tree.IsEmpty());
    int nFound = 0;
    tree.Query({0, 0, 4, 4}, [&](SRectTreeNode*) { ++nFound; });
    EXPECT_EQ(nFound, 0);
    tree.ReleaseAll([](SIntRect*) {});
}
