#include "navigation/CGraphSearch.h"

#include "navigation/CNodeStore.h"
#include "navigation/NavigationContext.h"
#include "navigation/VectorMapSearch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
// A graph of numbered nodes for the engine: handle = index + 1, as a vector map's node store.
struct STestGraph
{
    struct SLink
    {
        int nTarget;
        float fCost;
    };
    std::vector<std::vector<SLink>> aLinks;
    std::vector<int> aSlots;
    std::vector<int> aGoals;
    int nExpanded = 0;

    explicit STestGraph(int nCount) : aLinks(nCount), aSlots(nCount, -1), aGoals(nCount, 0) {}

    void Link(int a, int b, float fCost) { aLinks[a].push_back({b, fCost}); }
    void LinkBoth(int a, int b, float fCost)
    {
        Link(a, b, fCost);
        Link(b, a, fCost);
    }
    int Index(uint32_t nNode) const { return static_cast<int>(nNode) - 1; }

    static STestGraph& Of(void* pContext) { return *static_cast<STestGraph*>(pContext); }
    static int IsGoal(void* pContext, uint32_t nNode)
    {
        return Of(pContext).aGoals[Of(pContext).Index(nNode)];
    }
    static void GetNeighbours(void* pContext, uint32_t nNode, uint32_t, CDynArray<uint32_t>& aTargets,
                              CDynArray<float>& aCosts)
    {
        STestGraph& graph = Of(pContext);
        ++graph.nExpanded;
        for (const SLink& link : graph.aLinks[graph.Index(nNode)])
        {
            aTargets.Add(static_cast<uint32_t>(link.nTarget + 1));
            aCosts.Add(link.fCost);
        }
    }
    static int GetSlot(void* pContext, uint32_t nNode)
    {
        return Of(pContext).aSlots[Of(pContext).Index(nNode)];
    }
    static void SetSlot(void* pContext, uint32_t nNode, int nSlot)
    {
        Of(pContext).aSlots[Of(pContext).Index(nNode)] = nSlot;
    }
};

// The engine with its search number reachable, to reach the wrap without four billion searches.
class CTestSearch : public CGraphSearch
{
public:
    explicit CTestSearch(STestGraph& graph)
        : CGraphSearch(STestGraph::IsGoal, STestGraph::GetNeighbours, STestGraph::GetSlot,
                       STestGraph::SetSlot, 1000, &graph)
    {
    }
    void SetSearchNumber(uint32_t n) { m_nSearch = n; }
};

struct SResult
{
    bool bFound;
    float fCost;
    std::vector<uint32_t> aPath;
};

SResult Search(CGraphSearch& search, int nStart)
{
    CDynArray<uint32_t> aPath(10);
    float fCost = -1.0f;
    bool bFound = search.Find(static_cast<uint32_t>(nStart + 1), &aPath, &fCost);
    return {bFound, fCost, std::vector<uint32_t>(aPath.begin(), aPath.end())};
}

enum
{
    S,
    A,
    B,
    G1,
    G2,
    T,
    NODES
};

struct SSearchCase
{
    const char* pszName;
    float fCostLimit;
    bool bFound;
    float fCost;
    std::vector<uint32_t> aPath; // handles: index + 1
};

TEST(CGraphSearch, GoalsAndCostLimitTable)
{
    // S reaches G2 directly at 12 (listed first, so reached first) and G1 through A at 10; B leads
    // on to G1 at 12 exactly.
    STestGraph graph(NODES);
    graph.Link(S, G2, 12);
    graph.Link(S, A, 1);
    graph.Link(A, G1, 9);
    graph.Link(S, B, 5);
    graph.Link(B, G2, 7);
    graph.aGoals[G1] = graph.aGoals[G2] = 1;
    const SSearchCase aCases[] = {
        {"cheaper goal wins though reached later", 0.0f, true, 10.0f, {G1 + 1, A + 1, S + 1}},
        {"limit above the cheapest", 10.5f, true, 10.0f, {G1 + 1, A + 1, S + 1}},
        {"limit equal to the cheapest excludes it", 10.0f, false, 0.0f, {}},
    };
    for (const SSearchCase& c : aCases)
    {
        CTestSearch search(graph);
        search.SetCostLimit(c.fCostLimit);
        SResult result = Search(search, S);
        EXPECT_EQ(result.bFound, c.bFound) << c.pszName;
        EXPECT_EQ(result.fCost, c.fCost) << c.pszName;
        EXPECT_EQ(result.aPath, c.aPath) << c.pszName;
    }

    // Only G2 a goal: reachable at 12 either way. A limit of 12 refuses a step reaching it exactly.
    graph.aGoals[G1] = 0;
    CTestSearch search(graph);
    search.SetCostLimit(12.0f);
    EXPECT_EQ(search.GetCostLimit(), 12.0f);
    EXPECT_FALSE(Search(search, S).bFound);
    search.SetCostLimit(12.5f);
    SResult result = Search(search, S);
    EXPECT_TRUE(result.bFound);
    EXPECT_EQ(result.fCost, 12.0f);
    EXPECT_EQ(result.aPath, (std::vector<uint32_t>{G2 + 1, S + 1})); // the first of equal goals stays
    search.SetCostLimit(0.0f);
    EXPECT_EQ(search.GetCostLimit(), 0.0f);
    EXPECT_TRUE(Search(search, S).bFound);
}

TEST(CGraphSearch, StartGoalAndUnreachableGoal)
{
    STestGraph graph(NODES);
    graph.LinkBoth(S, A, 1);
    graph.aGoals[S] = 1;
    CTestSearch search(graph);
    SResult result = Search(search, S);
    EXPECT_TRUE(result.bFound);
    EXPECT_EQ(result.fCost, 0.0f);
    EXPECT_EQ(result.aPath, (std::vector<uint32_t>{S + 1}));
    EXPECT_EQ(graph.nExpanded, 0);

    graph.aGoals[S] = 0;
    graph.aGoals[T] = 1; // T has no links
    result = Search(search, S);
    EXPECT_FALSE(result.bFound);
    EXPECT_EQ(result.fCost, 0.0f);
    EXPECT_TRUE(result.aPath.empty());
    EXPECT_FALSE(search.Find(0, nullptr, nullptr));
}

TEST(CGraphSearch, SearchNumberWrapForgetsOldRecords)
{
    // From S, A costs 1. From T, A costs 5 and G 6: a record of A still taken for this search
    // would keep its cost 1 and never be queued, and G would not be found.
    STestGraph graph(NODES);
    graph.Link(S, A, 1);
    graph.Link(T, A, 5);
    graph.Link(A, G1, 1);
    graph.aGoals[G1] = 1;
    CTestSearch search(graph);
    search.SetSearchNumber(0xFFFFFFFEu);
    EXPECT_EQ(Search(search, S).fCost, 2.0f); // runs as search 0xFFFFFFFF
    SResult result = Search(search, T);       // wraps
    EXPECT_TRUE(result.bFound);
    EXPECT_EQ(result.fCost, 6.0f);
    EXPECT_EQ(result.aPath, (std::vector<uint32_t>{G1 + 1, A + 1, T + 1}));
    EXPECT_EQ(Search(search, S).fCost, 2.0f);
}

TEST(CGraphSearch, StaleSlotsAfterResetPoolGetFreshRecords)
{
    STestGraph graph(NODES);
    graph.Link(S, A, 1);
    graph.Link(A, G1, 2);
    graph.Link(T, B, 1);
    graph.Link(B, G1, 4);
    graph.aGoals[G1] = 1;
    CTestSearch search(graph);
    EXPECT_EQ(Search(search, S).fCost, 3.0f);
    // The nodes keep their slots; after the reset those slots name other nodes' records.
    search.ResetPool(NODES);
    EXPECT_EQ(Search(search, T).fCost, 5.0f);
    EXPECT_EQ(Search(search, S).fCost, 3.0f);
    search.ReleasePool();
    SResult result = Search(search, T);
    EXPECT_EQ(result.fCost, 5.0f);
    EXPECT_EQ(result.aPath, (std::vector<uint32_t>{G1 + 1, B + 1, T + 1}));
}

// Costs by relaxing every link until nothing changes, with the same float sums as the engine.
std::vector<float> ReferenceCosts(const STestGraph& graph, int nStart)
{
    std::vector<float> aCost(graph.aLinks.size(), 1e30f);
    aCost[nStart] = 0.0f;
    for (bool bChanged = true; bChanged;)
    {
        bChanged = false;
        for (size_t a = 0; a < graph.aLinks.size(); ++a)
        {
            // A goal ends a path: nothing is reached through it.
            if (aCost[a] >= 1e30f || (graph.aGoals[a] != 0 && static_cast<int>(a) != nStart))
                continue;
            for (const STestGraph::SLink& link : graph.aLinks[a])
                if (aCost[a] + link.fCost < aCost[link.nTarget])
                {
                    aCost[link.nTarget] = aCost[a] + link.fCost;
                    bChanged = true;
                }
        }
    }
    return aCost;
}

TEST(CGraphSearch, RandomGraphsMatchRelaxedCosts)
{
    // Graphs large enough to need several record pages and a heap beyond its first 1000 entries.
    std::mt19937 rng(28);
    for (int nRound = 0; nRound < 6; ++nRound)
    {
        const int nCount = nRound < 3 ? 60 : 3000;
        STestGraph graph(nCount);
        std::uniform_int_distribution<int> node(0, nCount - 1);
        std::uniform_real_distribution<float> cost(0.0f, 50.0f);
        for (int i = 0; i < nCount * 4; ++i)
            graph.Link(node(rng), node(rng), i % 17 == 0 ? 0.0f : cost(rng));
        for (int i = 0; i < 3; ++i)
            graph.aGoals[node(rng)] = 1;
        CTestSearch search(graph);
        for (int nTry = 0; nTry < 8; ++nTry)
        {
            int nStart = node(rng);
            std::vector<float> aCost = ReferenceCosts(graph, nStart);
            float fBest = 1e30f;
            for (int i = 0; i < nCount; ++i)
                if (graph.aGoals[i] != 0 && aCost[i] < fBest)
                    fBest = aCost[i];
            SResult result = Search(search, nStart);
            ASSERT_EQ(result.bFound, fBest < 1e30f) << nRound << " " << nTry;
            if (!result.bFound)
                continue;
            EXPECT_EQ(result.fCost, fBest) << nRound << " " << nTry;
            // The path runs from a goal back to the start along links whose costs add up.
            ASSERT_FALSE(result.aPath.empty());
            EXPECT_NE(graph.aGoals[graph.Index(result.aPath.front())], 0);
            EXPECT_EQ(graph.Index(result.aPath.back()), nStart);
            float fSum = 0.0f;
            for (size_t i = result.aPath.size() - 1; i > 0; --i)
            {
                int a = graph.Index(result.aPath[i]), b = graph.Index(result.aPath[i - 1]);
                float fStep = 1e30f;
                for (const STestGraph::SLink& link : graph.aLinks[a])
                    if (link.nTarget == b && link.fCost < fStep)
                        fStep = link.fCost;
                ASSERT_LT(fStep, 1e30f) << "no link " << a << " -> " << b;
                fSum += fStep;
            }
            EXPECT_EQ(fSum, result.fCost);
        }
    }
}

// The node store's typed graph and the callbacks over the same store find the same path, ties
// included: a grid of whole-number link lengths has many routes of equal cost, with blocked links,
// the ignore flag, a cost limit, two goals at once and links to freed nodes.
TEST(CGraphSearch, TheStoreGraphFindsWhatTheCallbacksFind)
{
    constexpr int SIDE = 14;
    CNodeStore store;
    const uint32_t dwMap = store.RegisterMap();
    std::vector<uint32_t> aNodes;
    for (int i = 0; i < SIDE * SIDE; ++i)
        aNodes.push_back(store.NewNode(dwMap, {float(i % SIDE), float(i / SIDE)}, 0));
    std::mt19937 rng(61);
    std::uniform_int_distribution<int> length(1, 3);
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x)
        {
            const uint32_t dwHere = aNodes[size_t(y * SIDE + x)];
            if (x + 1 < SIDE)
                store.LinkPair(dwHere, aNodes[size_t(y * SIDE + x + 1)], float(length(rng)), rng() % 7 == 0);
            if (y + 1 < SIDE)
                store.LinkPair(dwHere, aNodes[size_t((y + 1) * SIDE + x)], float(length(rng)),
                               rng() % 7 == 0);
            if (x + 1 < SIDE && y + 1 < SIDE)
                store.LinkPair(dwHere, aNodes[size_t((y + 1) * SIDE + x + 1)], float(length(rng) + 1), false);
        }
    // Freed nodes leave their slots behind; the walk over the others goes on.
    for (int i : {30, 31, 100})
        store.FreeNode(aNodes[size_t(i)]);
    CGraphSearch search(VectorMapSearch::IsGoal, VectorMapSearch::GetNeighbours, VectorMapSearch::GetSlot,
                        VectorMapSearch::SetSlot, 64, &store);
    VectorMapSearch::CStoreGraph graph(store);
    std::uniform_int_distribution<int> node(0, SIDE * SIDE - 1);
    const bool bOldIgnore = g_NavContext.bIgnoreBlockedLinks;
    int nFound = 0;
    for (int nTry = 0; nTry < 120; ++nTry)
    {
        g_NavContext.bIgnoreBlockedLinks = nTry % 3 == 0;
        search.SetCostLimit(nTry % 5 == 0 ? 12.0f : 0.0f);
        const uint32_t dwStart = aNodes[size_t(node(rng))];
        const uint32_t dwGoal = aNodes[size_t(node(rng))], dwOther = aNodes[size_t(node(rng))];
        store.SetNodeMark(dwGoal, 1);
        if (nTry % 2 == 0)
            store.SetNodeMark(dwOther, 1);
        CDynArray<uint32_t> aByCallbacks(16), aByType(16);
        float fByCallbacks = -1.0f, fByType = -1.0f;
        const bool bByCallbacks = search.Find(dwStart, &aByCallbacks, &fByCallbacks);
        const bool bByType = search.FindIn(graph, dwStart, &aByType, &fByType);
        store.ClearNodeMark(dwGoal);
        store.ClearNodeMark(dwOther);
        ASSERT_EQ(bByType, bByCallbacks) << nTry;
        EXPECT_EQ(fByType, fByCallbacks) << nTry;
        EXPECT_EQ(std::vector<uint32_t>(aByType.begin(), aByType.end()),
                  std::vector<uint32_t>(aByCallbacks.begin(), aByCallbacks.end()))
            << nTry;
        nFound += bByType ? 1 : 0;
    }
    g_NavContext.bIgnoreBlockedLinks = bOldIgnore;
    EXPECT_GT(nFound, 60) << "most tries find a goal";
}
} // namespace
