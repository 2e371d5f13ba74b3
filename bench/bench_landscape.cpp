// The terrain's hot queries and its loading, on the sample area "CastelonTest" (257 x 257 picture,
// 256 cells of 4 m with hills, a valley and a plain):
//   BM_GetHeight           a million height queries at random points on the map (the time of one is
//                          1 / items_per_second): the worst case, every query far from the last
//   BM_GetHeightNearby     a million queries along a random walk of steps up to 2 m in x and y, the
//                          way units and the camera ask: each query near the last
//   BM_GetHeightUncached   the random points again, answered from the grid alone (maps too large
//                          for the query's cache, cells changed without refreshing it); and
//   BM_GetHeightNearbyUncached  the walk answered the same way
//   BM_IntersectRay        100,000 segment tests, random segments of 60 m that start 2 to 30 m above
//                          the ground, in random directions
//   BM_LoadLandFile        loading the area's terrain from its ".land" file
//   BM_RebuildFromPicture  building the same terrain from its height-map picture (nothing written)

#include "landscape/CLandscape.h"
#include "landscape/TerrainParameters.h"
#include "platform/FileSystem.h"
#include "world/WorldTerrainLayers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The sample area's picture copied into a private folder, loaded once so that its ".land" exists.
struct SBenchTerrain
{
    SBenchTerrain()
    {
        const fs::path sample = fs::path(Platform::GetExecutableFolder()).parent_path() / "Data" / "Areas" /
                                "CastelonTest" / "CastelonTest-HM.tga";
        std::string sTemplate = (fs::temp_directory_path() / "castelon-bench-landscape-XXXXXX").string();
        if (mkdtemp(sTemplate.data()) != nullptr)
            m_Folder = sTemplate;
        std::error_code ec;
        fs::copy_file(sample, m_Folder / "CastelonTest-HM.tga", ec);
        InstallTerrainLayers();
        m_Landscape.ResetParameters();
        m_Landscape.m_strLandFile = (m_Folder / "CastelonTest.land").c_str();
        m_Landscape.m_strHeightMapFile = (m_Folder / "CastelonTest-HM.tga").c_str();
        // The area's own scales: 4 m cells, half a metre a grey step (VScale 0.5).
        g_fGridScale = 4.0f;
        g_fHeightScale = 0.5f * 0.05f;
        m_Landscape.OnParametersRead();
        m_bLoaded = m_Landscape.LoadArea(false, false);
    }
    ~SBenchTerrain()
    {
        m_Landscape.FreeData();
        std::error_code ec;
        fs::remove_all(m_Folder, ec);
    }

    fs::path m_Folder;
    CLandscape m_Landscape;
    bool m_bLoaded = false;
};

SBenchTerrain& Terrain()
{
    static SBenchTerrain s_Terrain;
    return s_Terrain;
}

std::vector<CVector3> RandomPoints(float fSize)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<float> place(0.0f, fSize);
    std::vector<CVector3> aPoints(1000000);
    for (CVector3& p : aPoints)
        p = CVector3(place(random), place(random), 0.0f);
    return aPoints;
}

std::vector<CVector3> WalkPoints(float fSize)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> step(-2.0f, 2.0f);
    std::vector<CVector3> aPoints(1000000);
    CVector3 p(0.5f * fSize, 0.5f * fSize, 0.0f);
    for (CVector3& q : aPoints)
    {
        p.x = std::clamp(p.x + step(random), 0.0f, fSize);
        p.y = std::clamp(p.y + step(random), 0.0f, fSize);
        q = p;
    }
    return aPoints;
}

// Times GetHeight over the points pfnMakePoints gives for the map's size.
void RunHeightQueries(benchmark::State& state, std::vector<CVector3> (*pfnMakePoints)(float))
{
    SBenchTerrain& terrain = Terrain();
    if (!terrain.m_bLoaded)
    {
        state.SkipWithError("the sample area's picture is missing");
        return;
    }
    const CLandscape& landscape = terrain.m_Landscape;
    const std::vector<CVector3> aPoints = pfnMakePoints(landscape.GetMapSize());
    float fSum = 0.0f;
    for (auto _ : state)
    {
        for (const CVector3& p : aPoints)
            fSum += landscape.GetHeight(p);
        benchmark::DoNotOptimize(fSum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(aPoints.size()));
}

// The grid-only path: the cache is dropped for the run and built again after it.
void RunUncachedHeightQueries(benchmark::State& state, std::vector<CVector3> (*pfnMakePoints)(float))
{
    Terrain(); // loaded first: loading builds the cache
    FreeTriangleCells();
    RunHeightQueries(state, pfnMakePoints);
    RebuildTriangleCells();
}
} // namespace

static void BM_GetHeight(benchmark::State& state)
{
    RunHeightQueries(state, RandomPoints);
}
BENCHMARK(BM_GetHeight);

static void BM_GetHeightNearby(benchmark::State& state)
{
    RunHeightQueries(state, WalkPoints);
}
BENCHMARK(BM_GetHeightNearby);

static void BM_GetHeightUncached(benchmark::State& state)
{
    RunUncachedHeightQueries(state, RandomPoints);
}
BENCHMARK(BM_GetHeightUncached);

static void BM_GetHeightNearbyUncached(benchmark::State& state)
{
    RunUncachedHeightQueries(state, WalkPoints);
}
BENCHMARK(BM_GetHeightNearbyUncached);

static void BM_IntersectRay(benchmark::State& state)
{
    SBenchTerrain& terrain = Terrain();
    if (!terrain.m_bLoaded)
    {
        state.SkipWithError("the sample area's picture is missing");
        return;
    }
    const CLandscape& landscape = terrain.m_Landscape;
    const float fSize = landscape.GetMapSize();
    std::mt19937 random(2);
    std::uniform_real_distribution<float> place(0.0f, fSize), above(2.0f, 30.0f), unit(-1.0f, 1.0f);
    std::vector<std::pair<CVector3, CVector3>> aSegments(100000);
    for (auto& [a, b] : aSegments)
    {
        a = CVector3(place(random), place(random), 0.0f);
        a.z = landscape.GetHeight(a) + above(random);
        CVector3 d;
        do
            d = CVector3(unit(random), unit(random), unit(random));
        while (d.LengthSquared() > 1.0f || d.LengthSquared() < 1e-4f);
        d.Normalize();
        b = a + d * 60.0f;
    }
    size_t nHits = 0;
    for (auto _ : state)
    {
        nHits = 0;
        for (const auto& [a, b] : aSegments)
        {
            float t = 0.0f;
            nHits += landscape.IntersectRay(a, b, t, nullptr) ? 1 : 0;
        }
        benchmark::DoNotOptimize(nHits);
    }
    state.counters["hit share"] = static_cast<double>(nHits) / static_cast<double>(aSegments.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(aSegments.size()));
}
BENCHMARK(BM_IntersectRay);

static void BM_LoadLandFile(benchmark::State& state)
{
    SBenchTerrain& terrain = Terrain();
    for (auto _ : state)
        if (!terrain.m_Landscape.LoadArea(false, false))
            state.SkipWithError("the area did not load");
}
BENCHMARK(BM_LoadLandFile)->Unit(benchmark::kMillisecond);

static void BM_RebuildFromPicture(benchmark::State& state)
{
    SBenchTerrain& terrain = Terrain();
    for (auto _ : state)
        if (!terrain.m_Landscape.LoadArea(true, true))
            state.SkipWithError("the area did not load");
    terrain.m_Landscape.LoadArea(false, false);
}
BENCHMARK(BM_RebuildFromPicture)->Unit(benchmark::kMillisecond);
