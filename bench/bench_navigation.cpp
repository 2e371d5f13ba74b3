// The navigation maps: the path search engine on its own, the vector map's passage and place
// queries, building the sample area's landscape map, and a building's footprint coming and going.
#include "navigation/CAIMap.h"
#include "navigation/CGraphSearch.h"
#include "navigation/CVectorMap.h"
#include "navigation/NavigationLinks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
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

// ---------------------------------------------------------------------------------------------
// Vector map queries (IsPassageFree, IsPlaceFree) in a yard-like fixture: a landscape map of side
// 350 in 35-unit cells with a walled yard (wall pieces, a gate, a barracks inside) and trees and
// ground obstacles around it. Targets: a passage of length 20 under 0.3 us, of length 100 under
// 1 us, a place under 0.1 us.
// ---------------------------------------------------------------------------------------------
namespace
{
struct SYard
{
    CNodeStore store;
    CVectorMap map;

    static inline SYard* s_pYard = nullptr;

    // The yard's map is the world's landscape map while it lives.
    ~SYard() { g_NavigationLinks.pfnGetLandscapeMap = nullptr; }
    SYard()
    {
        s_pYard = this;
        g_NavigationLinks.pfnGetLandscapeMap = [] { return &s_pYard->map; };
        map.Init(&store);
        map.SetGrid({0.0f, 0.0f}, 350.0f, 10);
        const SPoint2D aBoundary[4] = {{5.0f, 5.0f}, {345.0f, 5.0f}, {345.0f, 345.0f}, {5.0f, 345.0f}};
        map.SetContour(aBoundary, 4);
        int32_t nId = 100;
        // The yard: 12 x 3 wall pieces round a 40 x 40 square from (155, 155), the gate in the south.
        auto addBox = [&](float cx, float cy, float w, float h)
        {
            const SPoint2D aBox[4] = {{cx - w / 2, cy - h / 2},
                                      {cx + w / 2, cy - h / 2},
                                      {cx + w / 2, cy + h / 2},
                                      {cx - w / 2, cy + h / 2}};
            CHandicap* pHandicap = map.NewHandicap();
            pHandicap->SetPolygon(aBox, 4);
            pHandicap->m_nOwnerId = nId++;
            map.RegisterHandicapInCells(*pHandicap);
        };
        for (float x : {161.0f, 189.0f})
            addBox(x, 155.0f, 12.0f, 3.0f);
        addBox(175.0f, 155.0f, 8.0f, 2.0f); // the gate
        for (float x : {161.0f, 175.0f, 189.0f})
            addBox(x, 195.0f, 12.0f, 3.0f);
        for (float y : {161.0f, 175.0f, 189.0f})
        {
            addBox(155.0f, y, 3.0f, 12.0f);
            addBox(195.0f, y, 3.0f, 12.0f);
        }
        addBox(175.0f, 180.0f, 10.0f, 8.0f); // the barracks
        std::mt19937 rng(28);
        std::uniform_real_distribution<float> around(60.0f, 290.0f), unit(0.0f, 1.0f);
        for (int i = 0; i < 120; ++i)
        {
            SPoint2D p = {around(rng), around(rng)};
            if (p.x > 145.0f && p.x < 205.0f && p.y > 145.0f && p.y < 205.0f)
                continue;
            CHandicap* pHandicap = map.NewHandicap();
            if (i % 3 == 0)
                pHandicap->SetRect({p.y + 3.0f, p.x - 3.0f, p.y - 3.0f, p.x + 3.0f});
            else
                pHandicap->SetCircle(p, 0.5f + unit(rng) * 1.5f);
            map.RegisterHandicapInCells(*pHandicap);
        }
    }
};

// Corridors of one length from points round the yard, in every direction, free and blocked.
std::vector<SPoint2D> Corridors(float fLength)
{
    std::vector<SPoint2D> aEnds;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> near(130.0f, 220.0f), angle(0.0f, 6.2831853f);
    for (int i = 0; i < 256; ++i)
    {
        SPoint2D a = {near(rng), near(rng)};
        float fAngle = angle(rng);
        aEnds.push_back(a);
        aEnds.push_back({a.x + fLength * std::cos(fAngle), a.y + fLength * std::sin(fAngle)});
    }
    return aEnds;
}

void BM_VectorMap_IsPassageFree(benchmark::State& state)
{
    SYard yard;
    const std::vector<SPoint2D> aEnds = Corridors(static_cast<float>(state.range(0)));
    size_t i = 0;
    int64_t nFree = 0;
    for (auto _ : state)
    {
        bool bFree = yard.map.IsPassageFree(0.7f, 0.0f, aEnds[i], aEnds[i + 1], nullptr, false, nullptr);
        nFree += bFree ? 1 : 0;
        benchmark::DoNotOptimize(bFree);
        i = (i + 2) % aEnds.size();
    }
    state.counters["free"] = static_cast<double>(nFree) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_VectorMap_IsPassageFree)->Arg(20)->Arg(100);

void BM_VectorMap_IsPlaceFree(benchmark::State& state)
{
    SYard yard;
    std::vector<SPoint2D> aPoints;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> near(130.0f, 220.0f);
    for (int i = 0; i < 256; ++i)
        aPoints.push_back({near(rng), near(rng)});
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(yard.map.IsPlaceFree(1.5f, aPoints[i], nullptr, false));
        i = (i + 1) % aPoints.size();
    }
}
BENCHMARK(BM_VectorMap_IsPlaceFree);
} // namespace

// ---------------------------------------------------------------------------------------------
// The sample area's landscape map: a grid of cells of 35 over 1,024, its boundary, the links of
// every cell and their pruning; and a barracks' footprint coming and going beside the walled yard.
// ---------------------------------------------------------------------------------------------
namespace
{
constexpr float AREA_SIDE = 1024.0f;
const SPoint2D g_aBoundary[] = {{20, 20}, {1004, 20}, {1004, 1004}, {20, 1004}};

// The navigation links answered by one manager, as the application answers them for the world's.
class CNavigationBench
{
public:
    CNavigationBench()
    {
        m_SavedLinks = g_NavigationLinks;
        s_pMap = &m_Map;
        g_NavigationLinks = SNavigationLinks{};
        g_NavigationLinks.pfnGetLandscapeMap = [] { return s_pMap->GetVectorMap(); };
        g_NavigationLinks.pfnGetGraphSearch = [] { return &s_pMap->GetSearch(); };
        g_NavigationLinks.pfnIsPermanentObstacle = [](int32_t nId, bool& bPermanent)
        {
            bPermanent = nId != GATE_ID;
            return true;
        };
    }
    ~CNavigationBench()
    {
        g_NavigationLinks = m_SavedLinks;
        s_pMap = nullptr;
    }

    bool BuildArea() { return m_Map.Build(AREA_SIDE, g_aBoundary, 4); }
    // The sample scene's walled yard: eleven wall pieces of 12 x 3, a gate of 8 x 2 and a
    // barracks of 4 x 4, as polygons round (482, 536).
    void AddYard()
    {
        int32_t nId = 100;
        auto add = [&](float fX, float fY, float fHalfX, float fHalfY, int32_t nOwner)
        {
            const SPoint2D a[] = {{fX - fHalfX, fY - fHalfY},
                                  {fX + fHalfX, fY - fHalfY},
                                  {fX + fHalfX, fY + fHalfY},
                                  {fX - fHalfX, fY + fHalfY}};
            const SPoint2D* pPolygon = a;
            const int32_t nCount = 4;
            m_Map.AddObstacles(nOwner, &pPolygon, &nCount, 1, false, false);
        };
        const float fX = 482.0f, fY = 536.0f;
        for (float d : {-10.0f, 0.0f, 10.0f})
        {
            add(fX + d, fY + 16.0f, 6.0f, 1.5f, nId++);
            add(fX - 16.0f, fY + d, 1.5f, 6.0f, nId++);
            add(fX + 16.0f, fY + d, 1.5f, 6.0f, nId++);
        }
        add(fX - 10.0f, fY - 16.0f, 6.0f, 1.5f, nId++);
        add(fX + 10.0f, fY - 16.0f, 6.0f, 1.5f, nId++);
        add(fX, fY - 16.0f, 4.0f, 1.0f, GATE_ID);
        add(fX, fY + 2.0f, 2.0f, 2.0f, nId++);
    }

    static constexpr int32_t GATE_ID = 99;
    CAIMap m_Map;

private:
    SNavigationLinks m_SavedLinks;
    static inline CAIMap* s_pMap = nullptr;
};

void BM_NavBuildSampleAreaMap(benchmark::State& state)
{
    CNavigationBench bench;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.BuildArea());
    state.counters["nodes"] = double(bench.m_Map.GetVectorMap()->GetNodeCount());
}
BENCHMARK(BM_NavBuildSampleAreaMap)->Unit(benchmark::kMillisecond);

// A barracks of 4 x 4 placed at one of a few places beside the yard, then taken away; each half
// timed alone.
void BarracksComesAndGoes(benchmark::State& state, bool bTimeAdd)
{
    CNavigationBench bench;
    bench.BuildArea();
    bench.AddYard();
    const SPoint2D aPlaces[] = {{530, 536}, {540, 500}, {450, 580}, {470, 470}};
    int i = 0;
    for (auto _ : state)
    {
        const SPoint2D c = aPlaces[i++ % 4];
        const SPoint2D a[] = {{c.x - 2, c.y - 2}, {c.x + 2, c.y - 2}, {c.x + 2, c.y + 2}, {c.x - 2, c.y + 2}};
        const SPoint2D* pPolygon = a;
        const int32_t nCount = 4;
        if (!bTimeAdd)
            state.PauseTiming();
        bench.m_Map.AddObstacles(7, &pPolygon, &nCount, 1, false, false);
        if (!bTimeAdd)
            state.ResumeTiming();
        else
            state.PauseTiming();
        bench.m_Map.RemoveObstacles(7);
        if (bTimeAdd)
            state.ResumeTiming();
    }
}

void BM_NavAddBarracks(benchmark::State& state)
{
    BarracksComesAndGoes(state, true);
}
BENCHMARK(BM_NavAddBarracks)->Unit(benchmark::kMicrosecond);

void BM_NavRemoveBarracks(benchmark::State& state)
{
    BarracksComesAndGoes(state, false);
}
BENCHMARK(BM_NavRemoveBarracks)->Unit(benchmark::kMicrosecond);
} // namespace
