// Height morphs on a 256-cell terrain made in memory (rolling hills, 1 m cells):
//   BM_HeightMorph64Frame  one frame of a running 64 x 64 height morph: the manager's update moves
//                          every vertex to the new fraction and brings the min/max pyramid up to date
//                          (goal: under 0.5 ms a frame)
//   BM_AddHeightMorph64    creating a 64 x 64 morph beside a running one: the local variance of the
//                          final shape, with the grid left as it was

#include "BenchTerrain.h"
#include "landscape/CErrorMap.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/LandFile.h"
#include "landscape/TerrainParameters.h"
#include "morphs/CHeightMorph.h"
#include "morphs/MorphManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
double s_dNow = 0.0;
double BenchClock()
{
    return s_dNow;
}

constexpr int LEVELS = 8;

bool MakeTerrain()
{
    return MakeBenchTerrain(LEVELS, 0.05f);
}

std::vector<int32_t> Dome(int nSide, int nPeak)
{
    std::vector<int32_t> a;
    const float c = (nSide - 1) * 0.5f;
    for (int y = 0; y < nSide; ++y)
        for (int x = 0; x < nSide; ++x)
        {
            const float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) / c;
            a.push_back(d < 1.0f ? static_cast<int32_t>(nPeak * (1.0f - d * d)) : 0);
        }
    return a;
}

void BM_HeightMorph64Frame(benchmark::State& state)
{
    if (!MakeTerrain())
    {
        state.SkipWithError("no terrain");
        return;
    }
    g_pfnMorphClock = BenchClock;
    s_dNow = 0.0;
    MorphManager manager;
    std::vector<int32_t> delta = Dome(64, 4000);
    manager.AddMorph({96, 96, 160, 160}, 1e9, delta.data(), 64 * 4, true, {2, 2, -2, -2}, 4000);
    for (auto _ : state)
    {
        s_dNow += 1.0; // a new fraction every frame
        manager.Update();
    }
    g_HeightField.Free();
}
BENCHMARK(BM_HeightMorph64Frame)->Unit(benchmark::kMicrosecond);

void BM_AddHeightMorph64(benchmark::State& state)
{
    if (!MakeTerrain())
    {
        state.SkipWithError("no terrain");
        return;
    }
    g_pfnMorphClock = BenchClock;
    s_dNow = 0.0;
    std::vector<int32_t> delta = Dome(64, 4000);
    for (auto _ : state)
    {
        MorphManager manager;
        manager.AddMorph({60, 60, 124, 124}, 1e9, delta.data(), 64 * 4, true, {2, 2, -2, -2}, 4000);
        manager.AddMorph({100, 100, 164, 164}, 1e9, delta.data(), 64 * 4, true, {2, 2, -2, -2}, 4000);
    }
    g_HeightField.Free();
}
BENCHMARK(BM_AddHeightMorph64)->Unit(benchmark::kMicrosecond);
} // namespace
