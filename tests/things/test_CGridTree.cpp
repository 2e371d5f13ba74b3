#include "things/CGridTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <set>
#include <vector>

namespace
{
constexpr uint32_t HALF = 1u << 29;
constexpr uint32_t SIZE = CGridTree::GRID_SIZE;

// An entry with the rectangle it was filed for (inclusive corners, as Insert takes them).
struct STestEntry
{
    SGridEntry m_Entry{};
    uint32_t m_nX0 = 0, m_nY0 = 0, m_nX1 = 0, m_nY1 = 0;
    bool m_bFiled = false;
};

bool Contains(const SGridRect& rect, uint32_t nX, uint32_t nY)
{
    return nX >= rect.m_nX0 && nX < rect.m_nX1 && nY >= rect.m_nY0 && nY < rect.m_nY1;
}

int CountRefs(const SGridEntry& entry)
{
    int n = 0;
    while (n < 4 && entry.m_apRefs[n] != nullptr)
        ++n;
    return n;
}

// Walks the tree against its reference list: every subtree's references must form one run in
// depth-first order (own references, lower run, upper run), links must agree both ways, every node
// but the root must hold something, and each node's height range must be exactly that of the
// entries below it.
class CTreeChecker
{
public:
    explicit CTreeChecker(const CGridTree& tree) : m_pCursor(tree.GetFirst()) {}

    void Check(const CGridTree& tree)
    {
        CheckNode(&tree.GetRoot(), nullptr);
        EXPECT_EQ(m_pCursor, nullptr) << "references outside every run";
        EXPECT_EQ(tree.GetTail(), m_pPrevious);
    }

private:
    void CheckNode(const SGridNode* pNode, const SGridNode* pParent)
    {
        EXPECT_EQ(pNode->m_pParent, pParent);
        SGridRef* pStart = m_pCursor;
        int16_t nOwnMin = CGridTree::EMPTY_MIN_Z, nOwnMax = CGridTree::EMPTY_MAX_Z;
        int32_t nAtMin = 0, nAtMax = 0;
        while (m_pCursor != nullptr && m_pCursor->m_pNode == pNode)
        {
            const SGridEntry* pEntry = m_pCursor->m_pEntry;
            nAtMin = pEntry->m_nMinZ < nOwnMin ? 1 : nAtMin + (pEntry->m_nMinZ == nOwnMin ? 1 : 0);
            nAtMax = pEntry->m_nMaxZ > nOwnMax ? 1 : nAtMax + (pEntry->m_nMaxZ == nOwnMax ? 1 : 0);
            nOwnMin = std::min(nOwnMin, pEntry->m_nMinZ);
            nOwnMax = std::max(nOwnMax, pEntry->m_nMaxZ);
            Step();
        }
        EXPECT_EQ(pNode->m_nOwnMinZ, nOwnMin);
        EXPECT_EQ(pNode->m_nOwnMaxZ, nOwnMax);
        // The holders of each bound are counted: a removal reads the run again only after the last.
        EXPECT_EQ(pNode->m_nOwnMinCount, nAtMin);
        EXPECT_EQ(pNode->m_nOwnMaxCount, nAtMax);
        if (pNode->m_pLower != nullptr)
            CheckNode(pNode->m_pLower, pNode);
        if (pNode->m_pUpper != nullptr)
            CheckNode(pNode->m_pUpper, pNode);

        int16_t nMin = CGridTree::EMPTY_MIN_Z, nMax = CGridTree::EMPTY_MAX_Z;
        for (SGridRef* p = pStart; p != m_pCursor; p = p->m_pNext)
        {
            nMin = std::min(nMin, p->m_pEntry->m_nMinZ);
            nMax = std::max(nMax, p->m_pEntry->m_nMaxZ);
        }
        EXPECT_EQ(pNode->m_nMinZ, nMin);
        EXPECT_EQ(pNode->m_nMaxZ, nMax);
        if (pStart == m_pCursor)
        {
            EXPECT_EQ(pParent, nullptr) << "an empty node other than the root";
            EXPECT_EQ(pNode->m_pFirst, nullptr);
        }
        else
        {
            EXPECT_EQ(pNode->m_pFirst, pStart);
            EXPECT_EQ(CGridTree::GetRunEnd(pNode), m_pCursor);
        }
    }

    void Step()
    {
        EXPECT_EQ(m_pCursor->m_pPrev, m_pPrevious);
        const SGridEntry& entry = *m_pCursor->m_pEntry;
        EXPECT_NE(std::find(std::begin(entry.m_apRefs), std::end(entry.m_apRefs), m_pCursor),
                  std::end(entry.m_apRefs));
        m_pPrevious = m_pCursor;
        m_pCursor = m_pCursor->m_pNext;
    }

    SGridRef* m_pCursor;
    SGridRef* m_pPrevious = nullptr;
};

// Each filed entry has 1, 2 or 4 references at one depth whose cells cover the rectangle's
// corners (and so the whole rectangle) without a cell that misses it.
void CheckCoverage(const STestEntry& test)
{
    const SGridEntry& entry = test.m_Entry;
    const int nRefs = CountRefs(entry);
    ASSERT_TRUE(nRefs == 1 || nRefs == 2 || nRefs == 4) << nRefs;
    const int nDepth = CGridTree::GetNodeDepth(entry.m_apRefs[0]->m_pNode);
    std::set<std::pair<uint32_t, uint32_t>> cells;
    for (int i = 0; i < nRefs; ++i)
    {
        ASSERT_NE(entry.m_apRefs[i]->m_pNode, nullptr);
        EXPECT_EQ(CGridTree::GetNodeDepth(entry.m_apRefs[i]->m_pNode), nDepth);
        const SGridRect rect = CGridTree::GetNodeRect(entry.m_apRefs[i]->m_pNode);
        EXPECT_TRUE(rect.m_nX0 <= test.m_nX1 && rect.m_nX1 > test.m_nX0 && rect.m_nY0 <= test.m_nY1 &&
                    rect.m_nY1 > test.m_nY0)
            << "a cell that misses the rectangle";
        cells.insert({rect.m_nX0, rect.m_nY0});
    }
    EXPECT_EQ(cells.size(), static_cast<size_t>(nRefs)) << "two references in one cell";
    const uint32_t anX[2] = {test.m_nX0, test.m_nX1}, anY[2] = {test.m_nY0, test.m_nY1};
    for (uint32_t nX : anX)
        for (uint32_t nY : anY)
        {
            bool bCovered = false;
            for (int i = 0; i < nRefs; ++i)
                bCovered = bCovered || Contains(CGridTree::GetNodeRect(entry.m_apRefs[i]->m_pNode), nX, nY);
            EXPECT_TRUE(bCovered) << "corner " << nX << ", " << nY << " in no cell";
        }
}

struct SQueryLog
{
    std::set<const SGridEntry*> m_Entries;
    std::vector<SGridRun> m_aRuns;
};

void LogRun(const SGridRun& run, void* pUser)
{
    SQueryLog* pLog = static_cast<SQueryLog*>(pUser);
    pLog->m_aRuns.push_back(run);
    for (SGridRef* p = run.m_pFirst; p != nullptr; p = run.Next(p))
        pLog->m_Entries.insert(p->m_pEntry);
}

// The references a run stands for.
std::vector<SGridRef*> RunRefs(const SGridRun& run)
{
    std::vector<SGridRef*> aRefs;
    for (SGridRef* p = run.m_pFirst; p != nullptr; p = run.Next(p))
        aRefs.push_back(p);
    return aRefs;
}

// Does the node lie below (or be) the ancestor?
bool IsBelow(const SGridNode* pNode, const SGridNode* pAncestor)
{
    for (; pNode != nullptr; pNode = pNode->m_pParent)
        if (pNode == pAncestor)
            return true;
    return false;
}

class GridTree : public testing::Test
{
protected:
    ~GridTree() override
    {
        for (STestEntry& test : m_Entries)
        {
            if (test.m_bFiled)
                m_Tree.Remove(&test.m_Entry);
            for (SGridRef*& pRef : test.m_Entry.m_apRefs)
            {
                CGridTree::FreeRef(pRef);
                pRef = nullptr;
            }
        }
    }

    STestEntry& Insert(uint32_t nX0, uint32_t nY0, uint32_t nX1, uint32_t nY1, int16_t nMinZ = 0,
                       int16_t nMaxZ = 10, int nLevel = 8)
    {
        STestEntry& test = m_Entries.emplace_back();
        test.m_Entry.m_nMinZ = nMinZ;
        test.m_Entry.m_nMaxZ = nMaxZ;
        Refile(test, nX0, nY0, nX1, nY1, nLevel);
        return test;
    }

    void Refile(STestEntry& test, uint32_t nX0, uint32_t nY0, uint32_t nX1, uint32_t nY1, int nLevel)
    {
        if (test.m_bFiled)
            m_Tree.Remove(&test.m_Entry);
        test.m_nX0 = nX0;
        test.m_nY0 = nY0;
        test.m_nX1 = nX1;
        test.m_nY1 = nY1;
        test.m_bFiled = m_Tree.Insert(&test.m_Entry, nX0, nY0, nX1, nY1, nLevel);
        ASSERT_TRUE(test.m_bFiled);
    }

    void Remove(STestEntry& test)
    {
        m_Tree.Remove(&test.m_Entry);
        test.m_bFiled = false;
    }

    void CheckAll()
    {
        CTreeChecker(m_Tree).Check(m_Tree);
        for (const STestEntry& test : m_Entries)
            if (test.m_bFiled)
                CheckCoverage(test);
    }

    CGridTree m_Tree;
    std::deque<STestEntry> m_Entries;
};
} // namespace

TEST_F(GridTree, APointGoesToTheDeepestDepthWithOneReference)
{
    STestEntry& point = Insert(12345, 67890, 12345, 67890, 0, 10, 7);
    EXPECT_EQ(CountRefs(point.m_Entry), 1);
    EXPECT_EQ(CGridTree::GetNodeDepth(point.m_Entry.m_apRefs[0]->m_pNode), 14);
    const SGridRect rect = CGridTree::GetNodeRect(point.m_Entry.m_apRefs[0]->m_pNode);
    EXPECT_EQ(rect.m_nX1 - rect.m_nX0, SIZE >> 7);
    EXPECT_TRUE(Contains(rect, 12345, 67890));
    CheckAll();
}

TEST_F(GridTree, ARectangleAcrossTheFirstSplitGetsFourReferencesNearTheRoot)
{
    // A quarter of the map wide on both axes: full level 1, one cell on each side of both splits.
    STestEntry& big = Insert(HALF - 150000000, HALF - 150000000, HALF + 150000000, HALF + 150000000);
    EXPECT_EQ(CountRefs(big.m_Entry), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(CGridTree::GetNodeDepth(big.m_Entry.m_apRefs[i]->m_pNode), 2);
    // Wider than half the map: it goes to the root whole.
    STestEntry& huge = Insert(HALF - 300000000, HALF - 300000000, HALF + 300000000, HALF + 300000000);
    EXPECT_EQ(CountRefs(huge.m_Entry), 1);
    EXPECT_EQ(huge.m_Entry.m_apRefs[0]->m_pNode, &m_Tree.GetRoot());
    // A small one straddling the centre is split four ways too, but deep down.
    STestEntry& small = Insert(HALF - 10, HALF - 10, HALF + 10, HALF + 10);
    EXPECT_EQ(CountRefs(small.m_Entry), 4);
    // Straddling in x only: two.
    STestEntry& wide = Insert(HALF - 10, 1000, HALF + 10, 1010);
    EXPECT_EQ(CountRefs(wide.m_Entry), 2);
    CheckAll();
}

TEST_F(GridTree, RemovingTheLastEntryOfALeafPrunesEmptyNodesButKeepsTheRoot)
{
    STestEntry& keep = Insert(10, 10, 20, 20);
    STestEntry& leaf = Insert(SIZE - 100, SIZE - 100, SIZE - 90, SIZE - 90);
    const SGridNode* pLeaf = leaf.m_Entry.m_apRefs[0]->m_pNode;
    EXPECT_GT(CGridTree::GetNodeDepth(pLeaf), 10);
    Remove(leaf);
    CheckAll();
    // Only the path to the remaining entry is left: the root's upper side is gone.
    EXPECT_EQ(m_Tree.GetRoot().m_pUpper, nullptr);
    Remove(keep);
    CheckAll();
    EXPECT_TRUE(m_Tree.IsEmpty());
    EXPECT_EQ(m_Tree.GetRoot().m_pLower, nullptr);
    EXPECT_EQ(m_Tree.GetRoot().m_nMinZ, CGridTree::EMPTY_MIN_Z);
    EXPECT_EQ(m_Tree.GetTail(), nullptr);
}

TEST_F(GridTree, RemovingTheLowestEntryRaisesTheMinimumToTheNextLowest)
{
    Insert(100, 100, 110, 110, -50, 5);
    STestEntry& lowest = Insert(120, 100, 130, 110, -200, 5);
    Insert(5000000, 5000000, 5000010, 5000010, -80, 300);
    EXPECT_EQ(m_Tree.GetRoot().m_nMinZ, -200);
    EXPECT_EQ(m_Tree.GetRoot().m_nMaxZ, 300);
    Remove(lowest);
    EXPECT_EQ(m_Tree.GetRoot().m_nMinZ, -80);
    CheckAll();
}

// The exact range of a subtree's entries, checked to lie within every node's recorded range on
// the way (a deferred tree's ranges may be wider, never narrower).
std::pair<int16_t, int16_t> CheckRangesCover(const SGridNode* pNode)
{
    int16_t nMin = CGridTree::EMPTY_MIN_Z, nMax = CGridTree::EMPTY_MAX_Z;
    for (SGridRef* p = pNode->m_pFirst; p != nullptr && p->m_pNode == pNode; p = p->m_pNext)
    {
        nMin = std::min(nMin, p->m_pEntry->m_nMinZ);
        nMax = std::max(nMax, p->m_pEntry->m_nMaxZ);
    }
    EXPECT_LE(pNode->m_nOwnMinZ, nMin);
    EXPECT_GE(pNode->m_nOwnMaxZ, nMax);
    for (const SGridNode* pChild : {pNode->m_pLower, pNode->m_pUpper})
        if (pChild != nullptr)
        {
            const auto range = CheckRangesCover(pChild);
            nMin = std::min(nMin, range.first);
            nMax = std::max(nMax, range.second);
        }
    EXPECT_LE(pNode->m_nMinZ, nMin);
    EXPECT_GE(pNode->m_nMaxZ, nMax);
    return {nMin, nMax};
}

// A load files each thing where it was made and moves it once placed: with the ranges deferred,
// removals leave them wide (never too narrow for a query), and settling makes them exact.
TEST_F(GridTree, DeferredRangesStayWideUntilSettledThenExact)
{
    Insert(100, 100, 110, 110, -50, 5);
    STestEntry& lowest = Insert(120, 100, 130, 110, -200, 5);
    m_Tree.DeferRanges();
    Remove(lowest);
    EXPECT_EQ(m_Tree.GetRoot().m_nMinZ, -200);

    std::mt19937 random(4711);
    auto coord = [&random](uint32_t nMax)
    { return std::uniform_int_distribution<uint32_t>(0, nMax)(random); };
    for (int i = 0; i < 300; ++i)
    {
        // Made at one height, then moved to its own.
        const uint32_t nX = coord(CGridTree::GRID_MAX - 5000), nY = coord(CGridTree::GRID_MAX - 5000);
        STestEntry& test = Insert(nX, nY, nX + 4000, nY + 4000, -300, -290, 6);
        m_Tree.Remove(&test.m_Entry);
        test.m_Entry.m_nMinZ = static_cast<int16_t>(coord(1000));
        test.m_Entry.m_nMaxZ = static_cast<int16_t>(test.m_Entry.m_nMinZ + 20);
        test.m_bFiled = false;
        Refile(test, nX, nY, nX + 4000 + coord(3000), nY + 4000, 6);
        if (i % 7 == 0)
            Remove(test);
    }
    CheckRangesCover(&m_Tree.GetRoot());
    EXPECT_EQ(m_Tree.GetRoot().m_nMinZ, -300);
    EXPECT_TRUE(m_Tree.AreRangesDeferred());

    m_Tree.SettleRanges();
    EXPECT_FALSE(m_Tree.AreRangesDeferred());
    CheckAll();
    EXPECT_EQ(m_Tree.GetRoot().m_nMinZ, -50);
    // Settled, removals keep the ranges exact again.
    for (STestEntry& test : m_Entries)
        if (test.m_bFiled && test.m_Entry.m_nMinZ == -50)
            Remove(test);
    CheckAll();
    EXPECT_GE(m_Tree.GetRoot().m_nMinZ, 0);
}

TEST_F(GridTree, RectangleQueriesWithAnEmptyExtentReportNothing)
{
    Insert(0, 0, 10, 10);
    SQueryLog log;
    m_Tree.QueryRect(0, 0, 0, 100, LogRun, &log);
    m_Tree.QueryRect(0, 0, 100, 0, LogRun, &log);
    m_Tree.QueryRect(SIZE, 0, SIZE + 10, 100, LogRun, &log);
    EXPECT_TRUE(log.m_aRuns.empty());
    m_Tree.QueryRect(0, 0, 1, 1, LogRun, &log);
    EXPECT_EQ(log.m_Entries.size(), 1u);
}

TEST_F(GridTree, AFrustumAroundTheWholeMapReportsTheRootRunOnce)
{
    for (uint32_t i = 0; i < 50; ++i)
        Insert(i * 20000000u, i * 3000000u, i * 20000000u + 500, i * 3000000u + 500, -10, 40);
    // Six planes that keep everything inside: a.x + b.y + c.z < d everywhere on the map.
    SPlane aPlanes[6];
    const CVector3 aNormals[6] = {CVector3(1, 0, 0),  CVector3(-1, 0, 0), CVector3(0, 1, 0),
                                  CVector3(0, -1, 0), CVector3(0, 0, 1),  CVector3(0, 0, -1)};
    for (int i = 0; i < 6; ++i)
    {
        aPlanes[i].m_vNormal = aNormals[i];
        aPlanes[i].m_fDist = 2.0e9f;
    }
    SQueryLog log;
    m_Tree.QueryFrustum(aPlanes, LogRun, &log);
    ASSERT_EQ(log.m_aRuns.size(), 1u);
    EXPECT_EQ(log.m_aRuns[0].m_dwFlags, CGridTree::FRUSTUM_INSIDE);
    EXPECT_TRUE(log.m_aRuns[0].m_bWhole);
    EXPECT_EQ(log.m_aRuns[0].m_pFirst, m_Tree.GetFirst());
    EXPECT_EQ(log.m_Entries.size(), 50u);

    // A plane that excludes everything ends the query at the root.
    aPlanes[5].m_fDist = -1000.0f; // -z < -1000: z above 1000 tenths
    SQueryLog none;
    m_Tree.QueryFrustum(aPlanes, LogRun, &none);
    EXPECT_TRUE(none.m_aRuns.empty());
}

TEST_F(GridTree, WalksFollowThePathAndTheLevel)
{
    STestEntry& a = Insert(100, 100, 100, 100, 0, 1, 5);
    Insert(SIZE - 5, 100, SIZE - 5, 100, 0, 1, 5);
    std::vector<std::pair<const SGridNode*, int>> aPath;
    m_Tree.WalkPath(
        100, 100,
        [](SGridNode* pNode, int nDepth, void* pUser) {
            static_cast<std::vector<std::pair<const SGridNode*, int>>*>(pUser)->push_back({pNode, nDepth});
        },
        &aPath);
    ASSERT_EQ(aPath.size(), 11u);
    EXPECT_EQ(aPath.front().first, &m_Tree.GetRoot());
    EXPECT_EQ(aPath.back().first, a.m_Entry.m_apRefs[0]->m_pNode);
    for (size_t i = 0; i < aPath.size(); ++i)
        EXPECT_EQ(aPath[i].second, static_cast<int>(i));

    SQueryLog level;
    m_Tree.WalkLevel(1, LogRun, &level);
    EXPECT_EQ(level.m_aRuns.size(), 2u); // the two halves of the first split
    EXPECT_EQ(level.m_Entries.size(), 2u);
}

TEST_F(GridTree, TransferMovesEverythingAndLeavesAnEmptyTree)
{
    for (uint32_t i = 0; i < 20; ++i)
        Insert(i * 50000000u, 7, i * 50000000u + 1000, 1007);
    STestEntry& atRoot = Insert(0, 0, SIZE - 1, SIZE - 1);
    CGridTree other;
    ASSERT_TRUE(m_Tree.TransferTo(other));
    EXPECT_TRUE(m_Tree.IsEmpty());
    EXPECT_EQ(atRoot.m_Entry.m_apRefs[0]->m_pNode, &other.GetRoot());
    CTreeChecker(other).Check(other);
    EXPECT_FALSE(m_Tree.TransferTo(other)) << "into a tree that holds something";
    ASSERT_TRUE(other.TransferTo(m_Tree));
    CheckAll();
}

TEST_F(GridTree, AQueryStartedFromACallbackIsRefused)
{
    for (uint32_t i = 0; i < 10; ++i)
        Insert(i * 100000000u, 0, i * 100000000u + 10, 10);
    struct SNested
    {
        CGridTree* m_pTree;
        SQueryLog m_Outer, m_Inner;
    } nested{&m_Tree, {}, {}};
    auto run = [&nested]
    {
        nested.m_pTree->QueryRect(
            0, 0, SIZE, SIZE,
            [](const SGridRun& run, void* pUser)
            {
                SNested* p = static_cast<SNested*>(pUser);
                LogRun(run, &p->m_Outer);
                p->m_pTree->QueryRect(0, 0, SIZE, SIZE, LogRun, &p->m_Inner);
            },
            &nested);
    };
#ifdef NDEBUG
    run();
    EXPECT_TRUE(nested.m_Inner.m_aRuns.empty());
    EXPECT_EQ(nested.m_Outer.m_Entries.size(), 10u);
#else
    EXPECT_DEATH(run(), "do not nest");
#endif
}

// Random filing, moving and removal checked against brute force after every step: every query
// reports a superset of the exact answer, no cell outside the query, and the tree keeps its
// structure and height ranges.
TEST_F(GridTree, RandomOperationsKeepTheInvariantsAndQueriesAreSupersets)
{
    std::mt19937 random(20240611);
    auto coord = [&random](uint32_t nMax)
    { return std::uniform_int_distribution<uint32_t>(0, nMax)(random); };
    // Sizes from points to a third of the map.
    auto rect = [&](uint32_t& nX0, uint32_t& nY0, uint32_t& nX1, uint32_t& nY1)
    {
        static const uint32_t s_anSpans[] = {0, 1, 1000, 3000000, 40000000, 400000000};
        const uint32_t nSpanX = s_anSpans[coord(5)], nSpanY = s_anSpans[coord(5)];
        nX0 = coord(CGridTree::GRID_MAX);
        nY0 = coord(CGridTree::GRID_MAX);
        nX1 = std::min<uint64_t>(CGridTree::GRID_MAX, static_cast<uint64_t>(nX0) + coord(nSpanX));
        nY1 = std::min<uint64_t>(CGridTree::GRID_MAX, static_cast<uint64_t>(nY0) + coord(nSpanY));
    };
    const int nLevel = 9;

    for (int nStep = 0; nStep < 600; ++nStep)
    {
        const uint32_t nOp = coord(9);
        uint32_t nX0, nY0, nX1, nY1;
        rect(nX0, nY0, nX1, nY1);
        std::vector<STestEntry*> aFiled;
        for (STestEntry& test : m_Entries)
            if (test.m_bFiled)
                aFiled.push_back(&test);
        if (nOp < 5 || aFiled.empty())
        {
            const int16_t nMin = static_cast<int16_t>(static_cast<int>(coord(2000)) - 1000);
            Insert(nX0, nY0, nX1, nY1, nMin, static_cast<int16_t>(nMin + static_cast<int>(coord(500))),
                   nLevel);
        }
        else if (nOp < 7)
            Refile(*aFiled[coord(static_cast<uint32_t>(aFiled.size()) - 1)], nX0, nY0, nX1, nY1, nLevel);
        else
            Remove(*aFiled[coord(static_cast<uint32_t>(aFiled.size()) - 1)]);
        CheckAll();
        if (HasFailure())
            FAIL() << "at step " << nStep;

        // A rectangle query of a random rectangle.
        uint32_t nQX0, nQY0, nQX1, nQY1;
        rect(nQX0, nQY0, nQX1, nQY1);
        ++nQX1; // half-open: [min, max)
        ++nQY1;
        SQueryLog log;
        m_Tree.QueryRect(nQX0, nQY0, nQX1, nQY1, LogRun, &log);
        for (const STestEntry& test : m_Entries)
        {
            if (test.m_bFiled && test.m_nX0 < nQX1 && test.m_nX1 >= nQX0 && test.m_nY0 < nQY1 &&
                test.m_nY1 >= nQY0)
            {
                EXPECT_TRUE(log.m_Entries.count(&test.m_Entry)) << "missed at step " << nStep;
            }
        }
        for (const SGridRun& run : log.m_aRuns)
        {
            const SGridRect cell = CGridTree::GetNodeRect(run.m_pNode);
            EXPECT_TRUE(cell.m_nX0 < nQX1 && cell.m_nX1 > nQX0 && cell.m_nY0 < nQY1 && cell.m_nY1 > nQY0)
                << "a cell outside the query";
            if (run.m_bWhole)
            {
                EXPECT_TRUE(cell.m_nX0 >= nQX0 && cell.m_nX1 <= nQX1 && cell.m_nY0 >= nQY0 &&
                            cell.m_nY1 <= nQY1);
            }
            for (SGridRef* pRef : RunRefs(run))
            {
                EXPECT_TRUE(run.m_bWhole ? IsBelow(pRef->m_pNode, run.m_pNode)
                                         : pRef->m_pNode == run.m_pNode);
            }
        }
        if (HasFailure())
            FAIL() << "at step " << nStep;
    }
}

// A crowd in one small cell at a few shared heights, removed and refiled in random order: the
// node's own range, narrowed on every removal, stays exact when many references reach its bounds.
TEST_F(GridTree, ACrowdOfFewHeightsKeepsItsCellsRangeExact)
{
    std::mt19937 random(20261214);
    auto pick = [&random](uint32_t nMax) { return std::uniform_int_distribution<uint32_t>(0, nMax)(random); };
    const int16_t anHeights[] = {0, 10, 10, 10, 25};
    const uint32_t nBase = CGridTree::GRID_SIZE / 3;
    const uint32_t nSpread = 1u << 18; // well inside one cell at level 4
    for (int i = 0; i < 60; ++i)
    {
        const uint32_t x = nBase + pick(nSpread), y = nBase + pick(nSpread);
        const int16_t nMin = anHeights[pick(4)];
        Insert(x, y, x, y, nMin, static_cast<int16_t>(nMin + 5 + 5 * static_cast<int>(pick(1))), 4);
    }
    CheckAll();
    for (int nStep = 0; nStep < 400; ++nStep)
    {
        STestEntry& test = m_Entries[pick(static_cast<uint32_t>(m_Entries.size()) - 1)];
        const uint32_t x = nBase + pick(nSpread), y = nBase + pick(nSpread);
        if (!test.m_bFiled)
            Refile(test, x, y, x, y, 4);
        else if (pick(2) == 0)
            Remove(test);
        else
            Refile(test, x, y, x, y, 4);
        CheckAll();
        if (HasFailure())
            FAIL() << "at step " << nStep;
    }
}

// Random frustums: every entry with a sample point strictly inside all six planes is reported,
// and no reported cell lies wholly outside one plane.
TEST_F(GridTree, RandomFrustumQueriesAreSupersets)
{
    std::mt19937 random(77);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 400; ++i)
    {
        const uint32_t nX = std::uniform_int_distribution<uint32_t>(0, CGridTree::GRID_MAX - 5000000)(random);
        const uint32_t nY = std::uniform_int_distribution<uint32_t>(0, CGridTree::GRID_MAX - 5000000)(random);
        const uint32_t nW = std::uniform_int_distribution<uint32_t>(0, 5000000)(random);
        const int16_t nZ = static_cast<int16_t>(std::uniform_int_distribution<int>(-500, 500)(random));
        Insert(nX, nY, nX + nW, nY + nW / 2, nZ, static_cast<int16_t>(nZ + 100), 10);
    }
    CheckAll();

    for (int nQuery = 0; nQuery < 200; ++nQuery)
    {
        // Planes through random points of the map with random normals, in grid units.
        SPlane aPlanes[6];
        for (SPlane& plane : aPlanes)
        {
            CVector3 vNormal(unit(random), unit(random), unit(random) * 1000.0f);
            const CVector3 vPoint((unit(random) + 1.0f) * HALF, (unit(random) + 1.0f) * HALF,
                                  unit(random) * 600.0f);
            plane.m_vNormal = vNormal;
            plane.m_fDist = vNormal.Dot(vPoint) + std::fabs(unit(random)) * 4.0e8f;
        }
        SQueryLog log;
        m_Tree.QueryFrustum(aPlanes, LogRun, &log);

        auto valueAt = [](const SPlane& plane, double dX, double dY, double dZ)
        {
            return static_cast<double>(plane.m_vNormal.x) * dX + static_cast<double>(plane.m_vNormal.y) * dY +
                   static_cast<double>(plane.m_vNormal.z) * dZ;
        };
        for (const STestEntry& test : m_Entries)
        {
            // The box's corners and centre.
            for (int nSample = 0; nSample < 9; ++nSample)
            {
                const double dX =
                    nSample == 8 ? (test.m_nX0 + test.m_nX1) * 0.5 : (nSample & 1 ? test.m_nX1 : test.m_nX0);
                const double dY =
                    nSample == 8 ? (test.m_nY0 + test.m_nY1) * 0.5 : (nSample & 2 ? test.m_nY1 : test.m_nY0);
                const double dZ = nSample == 8 ? (test.m_Entry.m_nMinZ + test.m_Entry.m_nMaxZ) * 0.5
                                               : (nSample & 4 ? test.m_Entry.m_nMaxZ : test.m_Entry.m_nMinZ);
                bool bInside = true;
                for (const SPlane& plane : aPlanes)
                    bInside = bInside && valueAt(plane, dX, dY, dZ) < plane.m_fDist;
                if (bInside)
                {
                    EXPECT_TRUE(log.m_Entries.count(&test.m_Entry)) << "query " << nQuery;
                    break;
                }
            }
        }
        for (const SGridRun& run : log.m_aRuns)
        {
            const SGridRect cell = CGridTree::GetNodeRect(run.m_pNode);
            for (int i = 0; i < 6; ++i)
            {
                const SPlane& plane = aPlanes[i];
                const double dX = plane.m_vNormal.x > 0 ? cell.m_nX0 : static_cast<double>(cell.m_nX1);
                const double dY = plane.m_vNormal.y > 0 ? cell.m_nY0 : static_cast<double>(cell.m_nY1);
                const double dZ = plane.m_vNormal.z > 0 ? run.m_pNode->m_nMinZ : run.m_pNode->m_nMaxZ;
                EXPECT_LT(valueAt(plane, dX, dY, dZ), plane.m_fDist) << "a cell outside plane " << i;
            }
        }
        if (HasFailure())
            FAIL() << "at query " << nQuery;
    }
}

// Traversals hand each child its cell from its parent's; it must be the cell the node itself has,
// and the one it keeps.
TEST_F(GridTree, ACellDerivedFromTheRootDownIsTheNodesOwnCell)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> place(0, CGridTree::GRID_MAX);
    for (int i = 0; i < 300; ++i)
    {
        const uint32_t x = place(random), y = place(random);
        const uint32_t nSize = (random() % 4 == 0) ? (1u << (random() % 28)) : 0u;
        Insert(x, y, std::min(x + nSize, CGridTree::GRID_MAX), std::min(y + nSize, CGridTree::GRID_MAX), 0,
               10, 1 + static_cast<int>(random() % 15));
    }
    int nNodes = 0;
    std::vector<std::pair<const SGridNode*, SGridRect>> aStack = {
        {&m_Tree.GetRoot(), CGridTree::GetRootRect()}};
    std::vector<int> aDepths = {0};
    while (!aStack.empty())
    {
        const auto [pNode, rect] = aStack.back();
        const int nDepth = aDepths.back();
        aStack.pop_back();
        aDepths.pop_back();
        ++nNodes;
        const SGridRect own = CGridTree::GetNodeRect(pNode);
        ASSERT_TRUE(own.m_nX0 == rect.m_nX0 && own.m_nY0 == rect.m_nY0 && own.m_nX1 == rect.m_nX1 &&
                    own.m_nY1 == rect.m_nY1)
            << "depth " << nDepth;
        ASSERT_EQ(CGridTree::GetNodeDepth(pNode), nDepth);
        // The depth and corner the node keeps for a refiling's check.
        ASSERT_EQ(pNode->m_nDepth, nDepth);
        ASSERT_TRUE(pNode->m_nCellX == rect.m_nX0 && pNode->m_nCellY == rect.m_nY0) << "depth " << nDepth;
        if (pNode->m_pLower != nullptr)
        {
            aStack.push_back({pNode->m_pLower, CGridTree::GetChildRect(rect, nDepth, false)});
            aDepths.push_back(nDepth + 1);
        }
        if (pNode->m_pUpper != nullptr)
        {
            aStack.push_back({pNode->m_pUpper, CGridTree::GetChildRect(rect, nDepth, true)});
            aDepths.push_back(nDepth + 1);
        }
    }
    EXPECT_GT(nNodes, 1000);
}

// Refiling in place must leave exactly what a removal and an insertion leave: the same list order
// (queries report in it), the same nodes and the same ranges. Two trees take the same moves of a
// crowd, one through RefileInPlace where it accepts them; small steps, jumps to other cells,
// entries across cell borders and changing heights.
TEST_F(GridTree, RefilingInPlaceLeavesWhatRemovingAndInsertingLeaves)
{
    std::mt19937 random(20261214);
    auto pick = [&random](uint32_t nMax) { return std::uniform_int_distribution<uint32_t>(0, nMax)(random); };
    const int nLevel = 6;
    const uint32_t nBase = CGridTree::GRID_SIZE / 3;
    const uint32_t nSpread = 1u << 26; // a few cells at level 6
    CGridTree reference;
    std::deque<STestEntry> aMirror;
    auto place = [&](STestEntry& test, uint32_t x, uint32_t y, uint32_t nSize)
    {
        test.m_nX0 = x;
        test.m_nY0 = y;
        test.m_nX1 = x + nSize;
        test.m_nY1 = y + nSize;
    };
    for (int i = 0; i < 80; ++i)
    {
        const int16_t nMin = static_cast<int16_t>(pick(3) * 5);
        const uint32_t nSize = pick(3) == 0 ? (1u << 22) : 1000;
        const uint32_t x = nBase + pick(nSpread), y = nBase + pick(nSpread);
        STestEntry& test = Insert(x, y, x + nSize, y + nSize, nMin, static_cast<int16_t>(nMin + 20), nLevel);
        STestEntry& mirror = aMirror.emplace_back();
        mirror.m_Entry.m_nMinZ = nMin;
        mirror.m_Entry.m_nMaxZ = static_cast<int16_t>(nMin + 20);
        place(mirror, test.m_nX0, test.m_nY0, test.m_nX1 - test.m_nX0);
        mirror.m_bFiled = reference.Insert(&mirror.m_Entry, x, y, x + nSize, y + nSize, nLevel);
        ASSERT_TRUE(mirror.m_bFiled);
    }
    int nInPlace = 0, nInPlaceAcross = 0, nRefused = 0;
    for (int nStep = 0; nStep < 1500; ++nStep)
    {
        const uint32_t i = pick(static_cast<uint32_t>(m_Entries.size()) - 1);
        STestEntry& test = m_Entries[i];
        STestEntry& mirror = aMirror[i];
        const uint32_t nSize = test.m_nX1 - test.m_nX0;
        uint32_t x = test.m_nX0, y = test.m_nY0;
        if (pick(9) == 0)
        {
            x = nBase + pick(nSpread);
            y = nBase + pick(nSpread);
        }
        else
        {
            x = x + pick(200000) - 100000;
            y = y + pick(200000) - 100000;
        }
        const int16_t nMin = pick(3) == 0 ? static_cast<int16_t>(pick(6) * 5) : test.m_Entry.m_nMinZ;
        const int16_t nMax = static_cast<int16_t>(nMin + 20);

        place(test, x, y, nSize);
        const int16_t nOldMin = test.m_Entry.m_nMinZ;
        const bool bAcross = CountRefs(test.m_Entry) > 1;
        if (m_Tree.RefileInPlace(&test.m_Entry, x, y, x + nSize, y + nSize, nLevel, nMin, nMax))
        {
            ++nInPlace;
            nInPlaceAcross += bAcross ? 1 : 0;
        }
        else
        {
            ++nRefused;
            EXPECT_EQ(test.m_Entry.m_nMinZ, nOldMin) << "a refusal changed the entry";
            m_Tree.Remove(&test.m_Entry);
            test.m_Entry.m_nMinZ = nMin;
            test.m_Entry.m_nMaxZ = nMax;
            ASSERT_TRUE(m_Tree.Insert(&test.m_Entry, x, y, x + nSize, y + nSize, nLevel));
        }
        place(mirror, x, y, nSize);
        reference.Remove(&mirror.m_Entry);
        mirror.m_Entry.m_nMinZ = nMin;
        mirror.m_Entry.m_nMaxZ = nMax;
        ASSERT_TRUE(reference.Insert(&mirror.m_Entry, x, y, x + nSize, y + nSize, nLevel));

        // The same list, reference by reference: entry, cell and the ranges of the cell and its
        // ancestors.
        std::vector<int> aOrder, aMirrorOrder;
        SGridRef* p = m_Tree.GetFirst();
        SGridRef* q = reference.GetFirst();
        for (; p != nullptr && q != nullptr; p = p->m_pNext, q = q->m_pNext)
        {
            const STestEntry* pTest = reinterpret_cast<const STestEntry*>(p->m_pEntry);
            const STestEntry* pMirror = reinterpret_cast<const STestEntry*>(q->m_pEntry);
            aOrder.push_back(
                static_cast<int>(std::find_if(m_Entries.begin(), m_Entries.end(),
                                              [pTest](const STestEntry& e) { return &e == pTest; }) -
                                 m_Entries.begin()));
            aMirrorOrder.push_back(
                static_cast<int>(std::find_if(aMirror.begin(), aMirror.end(),
                                              [pMirror](const STestEntry& e) { return &e == pMirror; }) -
                                 aMirror.begin()));
            const SGridRect a = CGridTree::GetNodeRect(p->m_pNode), b = CGridTree::GetNodeRect(q->m_pNode);
            EXPECT_TRUE(a.m_nX0 == b.m_nX0 && a.m_nY0 == b.m_nY0 && a.m_nX1 == b.m_nX1 && a.m_nY1 == b.m_nY1);
            for (const SGridNode *n = p->m_pNode, *m = q->m_pNode; n != nullptr && m != nullptr;
                 n = n->m_pParent, m = m->m_pParent)
                EXPECT_TRUE(n->m_nMinZ == m->m_nMinZ && n->m_nMaxZ == m->m_nMaxZ &&
                            n->m_nOwnMinZ == m->m_nOwnMinZ && n->m_nOwnMaxZ == m->m_nOwnMaxZ);
        }
        EXPECT_TRUE(p == nullptr && q == nullptr) << "lists of different lengths";
        EXPECT_EQ(aOrder, aMirrorOrder);
        CheckAll();
        if (HasFailure())
            FAIL() << "at step " << nStep;
    }
    // Both ways were taken often, in place also by entries across a border.
    EXPECT_GT(nInPlace, 500);
    EXPECT_GT(nInPlaceAcross, 50);
    EXPECT_GT(nRefused, 100);
    for (STestEntry& mirror : aMirror)
    {
        reference.Remove(&mirror.m_Entry);
        for (SGridRef*& pRef : mirror.m_Entry.m_apRefs)
        {
            CGridTree::FreeRef(pRef);
            pRef = nullptr;
        }
    }
}

// Refused, with nothing changed: an entry not filed, one whose references would change in number
// or cells, and ranges while deferred. One across a border that keeps its four cells is refiled.
TEST_F(GridTree, RefilingInPlaceRefusesWhatItCannotKeepExact)
{
    STestEntry& point = Insert(1000, 1000, 1000, 1000, 0, 10, 6);
    STestEntry& across = Insert(HALF - 10, HALF - 10, HALF + 10, HALF + 10, 0, 10, 6);
    ASSERT_EQ(CountRefs(across.m_Entry), 4);
    EXPECT_FALSE(m_Tree.RefileInPlace(&across.m_Entry, HALF - 9, HALF - 9, HALF - 1, HALF + 9, 6, 0, 10));
    EXPECT_FALSE(m_Tree.RefileInPlace(&point.m_Entry, 1000, 1000, HALF + 10, 1000, 6, 0, 10));
    CheckAll();
    EXPECT_TRUE(m_Tree.RefileInPlace(&across.m_Entry, HALF - 9, HALF - 9, HALF + 9, HALF + 9, 6, 0, 12));
    EXPECT_EQ(across.m_Entry.m_nMaxZ, 12);
    across.m_nX0 = across.m_nY0 = HALF - 9;
    across.m_nX1 = across.m_nY1 = HALF + 9;
    CheckAll();
    m_Tree.DeferRanges();
    EXPECT_FALSE(m_Tree.RefileInPlace(&point.m_Entry, 1001, 1001, 1001, 1001, 6, 0, 12));
    m_Tree.SettleRanges();
    EXPECT_EQ(point.m_Entry.m_nMaxZ, 10);
    EXPECT_TRUE(m_Tree.RefileInPlace(&point.m_Entry, 1001, 1001, 1001, 1001, 6, 0, 12));
    EXPECT_EQ(point.m_Entry.m_nMaxZ, 12);
    Remove(point);
    EXPECT_FALSE(m_Tree.RefileInPlace(&point.m_Entry, 1001, 1001, 1001, 1001, 6, 0, 12));
    CheckAll();
}

// A cell's own references take the given order; the runs around it, the nodes' first references
// and the tail follow, whether the cell's run stands between others or is the whole list.
TEST_F(GridTree, ACellsOwnReferencesTakeTheGivenOrder)
{
    auto ownOrder = [](const SGridNode* pNode)
    {
        std::vector<const SGridEntry*> aOrder;
        for (const SGridRef* p = pNode->m_pFirst; p != nullptr && p->m_pNode == pNode; p = p->m_pNext)
            aOrder.push_back(p->m_pEntry);
        return aOrder;
    };
    STestEntry& whole = Insert(0, 0, SIZE - 1, SIZE - 1);
    STestEntry& a = Insert(12345, 67890, 12345, 67890, 0, 10, 7);
    STestEntry& b = Insert(12345, 67890, 12345, 67890, 0, 20, 7);
    STestEntry& c = Insert(12345, 67890, 12345, 67890, 0, 30, 7);
    STestEntry& after = Insert(HALF + 5, 5, HALF + 5, 5, 0, 10, 7);
    SGridNode* pCell = a.m_Entry.m_apRefs[0]->m_pNode;
    ASSERT_EQ(ownOrder(pCell), (std::vector<const SGridEntry*>{&c.m_Entry, &b.m_Entry, &a.m_Entry}))
        << "the newest first";

    SGridRef* apOrder[3] = {a.m_Entry.m_apRefs[0], c.m_Entry.m_apRefs[0], b.m_Entry.m_apRefs[0]};
    ASSERT_TRUE(m_Tree.ReorderOwnRefs(pCell, apOrder, 3));
    EXPECT_EQ(ownOrder(pCell), (std::vector<const SGridEntry*>{&a.m_Entry, &c.m_Entry, &b.m_Entry}));
    CheckAll();
    SQueryLog log;
    m_Tree.QueryRect(12345, 67890, 12346, 67891, LogRun, &log);
    std::vector<const SGridEntry*> aReported;
    for (const SGridRun& run : log.m_aRuns)
        for (SGridRef* p : RunRefs(run))
            aReported.push_back(p->m_pEntry);
    EXPECT_EQ(aReported,
              (std::vector<const SGridEntry*>{&whole.m_Entry, &a.m_Entry, &c.m_Entry, &b.m_Entry}));

    // Alone in the tree, the cell's run begins the list (and every ancestor's run) and ends it.
    Remove(whole);
    Remove(after);
    SGridRef* apAgain[3] = {b.m_Entry.m_apRefs[0], a.m_Entry.m_apRefs[0], c.m_Entry.m_apRefs[0]};
    ASSERT_TRUE(m_Tree.ReorderOwnRefs(pCell, apAgain, 3));
    EXPECT_EQ(m_Tree.GetFirst(), b.m_Entry.m_apRefs[0]);
    EXPECT_EQ(m_Tree.GetTail(), c.m_Entry.m_apRefs[0]);
    CheckAll();
}

// Refused, with nothing changed: too few or too many references, one twice, one of another cell,
// a cell of another tree.
TEST_F(GridTree, AReorderThatIsNotTheCellsOwnReferencesIsRefused)
{
    STestEntry& a = Insert(12345, 67890, 12345, 67890, 0, 10, 7);
    STestEntry& b = Insert(12345, 67890, 12345, 67890, 0, 10, 7);
    STestEntry& elsewhere = Insert(HALF + 5, 5, HALF + 5, 5, 0, 10, 7);
    SGridNode* pCell = a.m_Entry.m_apRefs[0]->m_pNode;
    SGridRef* pA = a.m_Entry.m_apRefs[0];
    SGridRef* pB = b.m_Entry.m_apRefs[0];
    SGridRef* pElsewhere = elsewhere.m_Entry.m_apRefs[0];
    const std::vector<std::vector<SGridRef*>> aCases = {
        {pA}, {pA, pB, pA}, {pA, pA}, {pA, pElsewhere}, {pA, nullptr}};
    const SGridRef* pFirst = m_Tree.GetFirst();
    for (const std::vector<SGridRef*>& aCase : aCases)
    {
        EXPECT_FALSE(m_Tree.ReorderOwnRefs(pCell, aCase.data(), int(aCase.size()))) << aCase.size();
        EXPECT_EQ(m_Tree.GetFirst(), pFirst);
        EXPECT_EQ(pFirst->m_pNext, pA);
    }
    EXPECT_FALSE(m_Tree.ReorderOwnRefs(nullptr, &pA, 1));

    CGridTree other;
    SGridRef* apOrder[2] = {pA, pB};
    EXPECT_FALSE(other.ReorderOwnRefs(pCell, apOrder, 2));
    EXPECT_EQ(other.GetTail(), nullptr);
    CheckAll();
}
