// The navigation maps: the path search engine on its own, and the vector map's queries.
#include "navigation/CGraphSearch.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Path search engine (CGraphSearch) on a grid graph: each node linked to its eight neighbours,
// as the nodes of open ground are.
// ---------------------------------------------------------------------------------------------
namespace
{
struct SGridGraph
{
    int nSide;
    std::vector<int> aSlots;
    std::vector<int> aGoals;

    explicit SGridGraph(int n)
        : nSide(n), aSlots(static_cast<size_t>(n * n), -1), aGoals(static_cast<size_t>(n * n), 0)
    {
    }
    static SGridGraph& Of(void* pContext) { return *static_cast<SGridGraph*>(pContext); }
    static int IsGoal(void* pContext, uint32_t nNode) { return Of(pContext).aGoals[nNode - 1]; }
    static void GetNeighbours(void* pContext, uint32_t nNode, uint32_t nParent, CDynArray<uint32_t>& aTargets,
                              CDynArray<float>& aCosts)
    {
        const int nSide = Of(pContext).nSide;
        const int x = static_cast<int>(nNode - 1) % nSide, y = static_cast<int>(nNode - 1) / nSide;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                int nx = x + dx, ny = y + dy;
                if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= nSide || ny >= nSide)
                    continue;
                uint32_t nTarget = static_cast<uint32_t>(ny * nSide + nx + 1);
                if (nTarget == nParent)
                    continue;
                aTargets.Add(nTarget);
                aCosts.Add(dx != 0 && dy != 0 ? 1.4142135f : 1.0f);
            }
    }
    static int GetSlot(void* pContext, uint32_t nNode) { return Of(pContext).aSlots[nNode - 1]; }
    static void SetSlot(void* pContext, uint32_t nNode, int nSlot) { Of(pContext).aSlots[nNode - 1] = nSlot; }
};

// Corner to opposite corner: the search reaches every node of the grid.
void BM_GraphSearch_GridCornerToCorner(benchmark::State& state)
{
    const int nSide = static_cast<int>(state.range(0));
    SGridGraph graph(nSide);
    graph.aGoals.back() = 1;
    CGraphSearch search(SGridGraph::IsGoal, SGridGraph::GetNeighbours, SGridGraph::GetSlot,
                        SGridGraph::SetSlot, 1000, &graph);
    CDynArray<uint32_t> aPath(64);
    for (auto _ : state)
    {
        aPath.RemoveAll();
        float fCost = 0.0f;
        benchmark::DoNotOptimize(search.Find(1, &aPath, &fCost));
        benchmark::DoNotOptimize(fCost);
    }
    state.SetItemsProcessed(state.iterations() * nSide * nSide);
}
BENCHMARK(BM_GraphSearch_GridCornerToCorner)->Arg(32)->Arg(100);

// The short detour search of link pruning: a neighbour two steps away under a tight cost limit.
void BM_GraphSearch_BoundedDetour(benchmark::State& state)
{
    SGridGraph graph(100);
    const uint32_t nStart = 50 * 100 + 50 + 1;
    graph.aGoals[nStart - 1 + 2] = 1;
    CGraphSearch search(SGridGraph::IsGoal, SGridGraph::GetNeighbours, SGridGraph::GetSlot,
                        SGridGraph::SetSlot, 1000, &graph);
    search.SetCostLimit(2.4f);
    for (auto _ : state)
        benchmark::DoNotOptimize(search.Find(nStart, nullptr, nullptr));
}
BENCHMARK(BM_GraphSearch_BoundedDetour);
} // namespace
