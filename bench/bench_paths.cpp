// The navigation manager's paths and files on an area of the sample's size (256 x 256 cells of 4 m)
// with a rock ridge and its pass: a path across the map searched and answered from the cache, the
// ".vm" image read and written, the slope scan with its ".ai" file, and the whole build without
// files; and a barracks of the started sample game registering in the world's map.
#include "navigation/CAIMap.h"
#include "navigation/CVectorMap.h"
#include "navigation/NavigationLinks.h"
#include "support/TestHeightField.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int CELLS = 256;
constexpr float CELL = 4.0f;
constexpr float SIDE = CELLS * CELL;

// The sample area's ground as the navigation maps see it: flat, with the ridge of the sample's
// height map (12 m high on vertex columns 189 to 191, rows 159 to 231, a pass on rows 191 to 194).
std::vector<float> RidgeHeights()
{
    std::vector<float> aHeights((CELLS + 1) * (CELLS + 1), 0.0f);
    for (int y = 159; y <= 231; ++y)
        for (int x = 189; x <= 191; ++x)
            if (y < 191 || y > 194)
                aHeights[static_cast<size_t>(y * (CELLS + 1) + x)] = 12.0f;
    return aHeights;
}

const SPoint2D g_aBoundary[] = {{20, 20}, {1004, 20}, {1004, 1004}, {20, 1004}};

// The manager with its links, as the application makes them answer.
struct SBenchMap
{
    CTestHeightField field{CELLS, CELL, RidgeHeights()};
    CAIMap map;
    SNavigationLinks saved = g_NavigationLinks;
    static inline CAIMap* s_pMap = nullptr;

    SBenchMap()
    {
        s_pMap = &map;
        g_NavigationLinks = SNavigationLinks{};
        g_NavigationLinks.pfnGetLandscapeMap = [] { return s_pMap->GetVectorMap(); };
        g_NavigationLinks.pfnGetGraphSearch = [] { return &s_pMap->GetSearch(); };
    }
    ~SBenchMap()
    {
        map.Clear();
        g_NavigationLinks = saved;
        s_pMap = nullptr;
    }
    bool Build() { return map.Build(SIDE, g_aBoundary, 4); }
};

// From the south-west over the ridge's pass to the north-east corner.
const SNavPoint g_From(40.0f, 60.0f, 0.0f), g_To(980.0f, 960.0f, 0.0f);

void BM_FindPath_Uncached(benchmark::State& state)
{
    SBenchMap bench;
    if (!bench.Build())
        return state.SkipWithError("no map");
    CDynArray<SPoint2D> path(64);
    for (auto _ : state)
    {
        bench.map.ClearPathCache();
        path.RemoveAll();
        benchmark::DoNotOptimize(bench.map.FindPath(false, 1.0f, g_From, g_To, nullptr, &path));
    }
    state.counters["points"] = static_cast<double>(path.GetSize());
}
BENCHMARK(BM_FindPath_Uncached)->Unit(benchmark::kMicrosecond);

void BM_FindPath_Cached(benchmark::State& state)
{
    SBenchMap bench;
    if (!bench.Build())
        return state.SkipWithError("no map");
    CDynArray<SPoint2D> path(64);
    bench.map.FindPath(false, 1.0f, g_From, g_To, nullptr, &path);
    for (auto _ : state)
    {
        path.RemoveAll();
        benchmark::DoNotOptimize(bench.map.FindPath(false, 1.0f, g_From, g_To, nullptr, &path));
    }
}
BENCHMARK(BM_FindPath_Cached);

void BM_VectorMap_WriteDump(benchmark::State& state)
{
    SBenchMap bench;
    if (!bench.Build())
        return state.SkipWithError("no map");
    std::vector<uint8_t> image;
    for (auto _ : state)
    {
        image = bench.map.GetVectorMap()->WriteDump();
        benchmark::DoNotOptimize(image.data());
    }
    state.counters["bytes"] = static_cast<double>(image.size());
}
BENCHMARK(BM_VectorMap_WriteDump)->Unit(benchmark::kMillisecond);

void BM_VectorMap_ReadDump(benchmark::State& state)
{
    SBenchMap bench;
    if (!bench.Build())
        return state.SkipWithError("no map");
    const std::vector<uint8_t> image = bench.map.GetVectorMap()->WriteDump();
    SVectorMapGrid grid{};
    CVectorMap::GetGridByCellSize(CAIMap::CELL_SIZE, SIDE, SPoint2D{0.0f, 0.0f}, grid);
    for (auto _ : state)
    {
        auto pMap = std::make_unique<CVectorMap>();
        pMap->Init(&bench.map.GetNodeStore());
        benchmark::DoNotOptimize(pMap->ReadMapFromDump(image.data(), image.size(), grid));
        state.PauseTiming();
        pMap.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VectorMap_ReadDump)->Unit(benchmark::kMillisecond);

// The slope scan into a fresh obstacle map and its ".ai" file written (as "CreateAIMap" does).
void BM_SlopeScanAndAiFile(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "castelon_bench_paths";
    fs::create_directories(folder);
    const std::string sBase = (folder / "Ridge").string();
    SBenchMap bench;
    if (!bench.map.LoadMaps(SIDE, sBase, g_aBoundary, 4))
        return state.SkipWithError("no map");
    for (auto _ : state)
        bench.map.BuildObstaclesFromSlope();
    fs::remove_all(folder);
}
BENCHMARK(BM_SlopeScanAndAiFile)->Unit(benchmark::kMillisecond);

// Everything a first start does without files: grid, boundary, slope, ridge handicaps and links.
void BM_BuildWithRidgeNoFiles(benchmark::State& state)
{
    SBenchMap bench;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.Build());
}
BENCHMARK(BM_BuildWithRidgeNoFiles)->Unit(benchmark::kMillisecond);

// A barracks registering in the sample area's map (footprint built, the old one taken out, the new
// one put in with its ring of nodes and links, the roof's map moved along), at one of a few places
// beside the walled yard; the move itself is not timed.
void BM_RegisterBarracks(benchmark::State& state)
{
    CUnitTestGame game;
    CEntity* pBarracks = game.Started() ? game.Spawn("Barracks", 0, 530.0f, 536.0f) : nullptr;
    if (pBarracks == nullptr)
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    const float aPlaces[][2] = {{530, 536}, {540, 500}, {450, 580}, {470, 470}};
    int i = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const float* p = aPlaces[i++ % 4];
        pBarracks->ApplyPlacement(CEntity::OnGround(CVector3(p[0], p[1], 0.0f)), pBarracks->m_mOrientation);
        state.ResumeTiming();
        pBarracks->RegisterInAIMap(false);
    }
}
BENCHMARK(BM_RegisterBarracks)->Unit(benchmark::kMicrosecond);
} // namespace
