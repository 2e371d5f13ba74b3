// Box queries and segment casts over the main grid of a loaded 1024 m hilly area holding 10,000
// boxes: one box query of 40 m (target: under 20 us) and casts of length 100 against the terrain
// and the things (target: under 2 us each).

#include "landscape/CLandscape.h"
#include "landscape/TerrainParameters.h"
#include "world/CThing.h"
#include "world/CThingGrid.h"
#include "world/CThingQuery.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"
#include "world/WorldLinks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace
{
class CQueryBox : public CThing
{
public:
    CQueryBox() { m_dwClassBits |= cbENTITY; }
    void Update(float, float) override {}
    void Render() override {}
};

class CQueryHost : public CWorldHost
{
public:
    bool GetView(SWorldView&) override { return false; }
};

// Rolling hills on a 256 x 256 height map, so that casts meet the ground at many slopes.
std::string WriteHillMap()
{
    const std::string strPath =
        (std::filesystem::temp_directory_path() / "castelon-bench-queries-HM.tga").string();
    std::FILE* pFile = std::fopen(strPath.c_str(), "wb");
    if (pFile == nullptr)
        return strPath;
    const unsigned char aHeader[18] = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 8, 0};
    std::fwrite(aHeader, 1, sizeof(aHeader), pFile);
    std::vector<unsigned char> aPixels(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            aPixels[y * 256 + x] =
                static_cast<unsigned char>(128.0 + 60.0 * std::sin(x * 0.07) * std::cos(y * 0.05));
    std::fwrite(aPixels.data(), 1, aPixels.size(), pFile);
    std::fclose(pFile);
    return strPath;
}

struct SQueryWorld
{
    SQueryWorld()
    {
        s_pCurrent = this;
        g_WorldLinks = SWorldLinks();
        g_WorldLinks.pfnGetMainGrid = [] { return s_pCurrent->m_World.m_pThingGrid; };
        g_WorldLinks.pfnGetUpdateManager = [] { return s_pCurrent->m_World.m_pUpdateManager; };
        m_World.Init(&m_Host);
        CLandscape& landscape = *m_World.m_pLandscape;
        landscape.ResetParameters();
        g_fGridScale = 4.0f;
        landscape.m_strHeightMapFile = WriteHillMap().c_str();
        landscape.OnParametersRead();
        m_World.LoadScenery();

        std::mt19937 random(17);
        std::uniform_real_distribution<float> place(2.0f, 1022.0f), size(0.5f, 4.0f), angle(0.0f, 6.28f);
        for (int i = 0; i < 10000; ++i)
        {
            CMatrix3 mOrientation;
            mOrientation.SetRotationZ(angle(random));
            const CVector3 vExtents(size(random), size(random), size(random));
            CVector3 vPosition(place(random), place(random), 0.0f);
            vPosition.z = landscape.GetHeight(vPosition) + vExtents.z;
            (new CQueryBox)->AddToWorld(vPosition, mOrientation, vExtents, false);
        }
    }
    ~SQueryWorld()
    {
        m_World.Clear(true);
        g_WorldLinks = SWorldLinks();
    }

    static inline SQueryWorld* s_pCurrent = nullptr;
    CQueryHost m_Host;
    CWorld m_World;
};

void BM_BoxQuery(benchmark::State& state)
{
    SQueryWorld bench;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> place(20.0f, 1000.0f);
    int64_t nFound = 0, nQueries = 0;
    for (auto _ : state)
    {
        SBoundingBox box;
        box.m_vMin = CVector3(place(random), place(random), -100.0f);
        box.m_vMax = box.m_vMin + CVector3(40.0f, 40.0f, 300.0f);
        CThingQuery query(box, GRID_KEY_MAIN);
        while (query.Next(cbENTITY) != nullptr)
            ++nFound;
        ++nQueries;
    }
    state.counters["found"] = static_cast<double>(nFound) / static_cast<double>(nQueries > 0 ? nQueries : 1);
}
BENCHMARK(BM_BoxQuery)->Unit(benchmark::kMicrosecond);

// Argument: the flags (terrain and things, or things alone). 100,000 casts per iteration.
void BM_RayCast(benchmark::State& state)
{
    SQueryWorld bench;
    CThingGrid& grid = *bench.m_World.m_pThingGrid;
    const CLandscape& landscape = *bench.m_World.m_pLandscape;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> place(100.0f, 924.0f), unit(-1.0f, 1.0f), rise(2.0f, 30.0f);
    constexpr int CASTS = 100000;
    std::vector<CVector3> aFrom(CASTS), aTo(CASTS);
    for (int i = 0; i < CASTS; ++i)
    {
        CVector3 vFrom(place(random), place(random), 0.0f);
        vFrom.z = landscape.GetHeight(vFrom) + rise(random);
        CVector3 vDir(unit(random), unit(random), unit(random) * 0.3f);
        vDir.Normalize();
        aFrom[i] = vFrom;
        aTo[i] = vFrom + vDir * 100.0f;
    }
    const uint32_t dwFlags = static_cast<uint32_t>(state.range(0));
    int64_t nHits = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < CASTS; ++i)
        {
            float t = 0.0f;
            CThing* pThing = nullptr;
            nHits += grid.RayCast(aFrom[i], aTo[i], dwFlags, nullptr, &t, nullptr, &pThing) ? 1 : 0;
        }
    }
    state.counters["hits"] =
        benchmark::Counter(static_cast<double>(nHits), benchmark::Counter::kAvgIterations);
    state.counters["per_cast_us"] =
        benchmark::Counter(static_cast<double>(CASTS) * 1e-6,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RayCast)->Arg(RAY_LANDSCAPE | RAY_THINGS)->Arg(RAY_THINGS)->Unit(benchmark::kMillisecond);
} // namespace
