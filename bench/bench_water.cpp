// The water over a 256-cell terrain made in memory (rolling hills, 1 m cells, a lake filling the
// valleys), seen from 40 m up and looking 25 degrees down across it:
//   BM_WaterGrid   one body's projected grid: 2,400 vertices with waves, normals, depth and the
//                  terrain ray along each line of sight (goal: under 1 ms a frame)
//   BM_WaterFrame  the whole water frame on the null device: update, states, the grid written into
//                  the device buffer and drawn

#include "BenchTerrain.h"
#include "NullDeviceBench.h"
#include "landscape/CLandscape.h"
#include "water/CNeptune.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The null device's application, the terrain and one lake over all of it at the terrain's middle
// height.
class CWaterBench : public CNullDeviceBench
{
public:
    CWaterBench()
    {
        D3DWrapper* pWrapper = Wrapper();
        pWrapper->SetProjection(90.0f, 0.0f, 1500.0f, 1.0f);
        const float fPitch = 25.0f * 3.14159265f / 180.0f;
        const CVector3 vForward(std::cos(fPitch), 0.0f, -std::sin(fPitch));
        const CVector3 vLeft(0.0f, 1.0f, 0.0f);
        CMatrix3 axes;
        axes.SetRow(0, vForward);
        axes.SetRow(1, vLeft);
        axes.SetRow(2, vForward.Cross(vLeft));
        pWrapper->SetViewFromCamera(CVector3(-10.0f, 128.0f, 40.0f), axes);
        m_bTerrain = MakeBenchTerrain(8, 0.01f);
        if (m_bTerrain)
            m_Landscape.RecomputeParameters();
        m_pNeptune = std::make_unique<CNeptune>();
        m_pNeptune->SetWorldLinks(&m_Landscape, nullptr);
        m_pNeptune->Prepare();
        const char szText[] = "Water { BaseLevel = 0\nWaveAmplitude = 0.4\nWaveBaseStep = 0.5\n"
                              "TransparencyViewDepth = 60\nMinOpacity = 0.2\nMaxOpacity = 0.9\n"
                              "Rect = 0, 0, 256, 256 }";
        const std::string sPath = m_Folder / "Lake.water";
        if (FILE* pFile = std::fopen(sPath.c_str(), "wb"))
        {
            std::fwrite(szText, 1, sizeof(szText) - 1, pFile);
            std::fclose(pFile);
        }
        CStr sError;
        if (!m_pNeptune->LoadWaterFile(sPath.c_str(), sError))
            m_pNeptune->DeleteBodies();
    }
    ~CWaterBench()
    {
        m_pNeptune.reset();
        m_Landscape.FreeData();
    }

    CLandscape m_Landscape;
    bool m_bTerrain = false;
    std::unique_ptr<CNeptune> m_pNeptune;
};

void BM_WaterGrid(benchmark::State& state)
{
    CWaterBench bench;
    if (!bench.m_bTerrain || bench.m_pNeptune->GetBodyCount() != 1)
    {
        state.SkipWithError("no terrain or no lake");
        return;
    }
    const SWaterCamera camera = SWaterCamera::FromWrapper(*bench.Wrapper());
    std::vector<SWaterVertex> aGrid(WATER_GRID_VERTICES);
    const CWater& water = *bench.m_pNeptune->GetBody(0);
    double dTime = 0.0;
    for (auto _ : state)
    {
        dTime += 1.0 / 60.0;
        bench.m_pNeptune->SetView(dTime, camera.vPosition.x, camera.vPosition.y, 1.0f / camera.fFar);
        water.BuildGrid(camera, bench.m_pNeptune->GetView(), &bench.m_Landscape, aGrid.data());
        benchmark::DoNotOptimize(aGrid.data());
    }
    int nShown = 0;
    for (const SWaterVertex& vertex : aGrid)
        nShown += (vertex.dwDiffuse >> 24) != 0;
    state.counters["shownVertices"] = nShown;
}
BENCHMARK(BM_WaterGrid)->Unit(benchmark::kMicrosecond);

void BM_WaterFrame(benchmark::State& state)
{
    CWaterBench bench;
    if (!bench.m_bTerrain || bench.m_pNeptune->GetBodyCount() != 1)
    {
        state.SkipWithError("no terrain or no lake");
        return;
    }
    D3DWrapper* pWrapper = bench.Wrapper();
    pWrapper->BeginFrame();
    for (auto _ : state)
    {
        bench.m_pState->m_dGameTime += 1.0 / 60.0;
        bench.m_pNeptune->Update(true);
        bench.m_pNeptune->Render(true);
    }
    pWrapper->EndFrame(false);
    state.counters["bodiesDrawn"] = bench.m_pNeptune->GetBodiesDrawn();
}
BENCHMARK(BM_WaterFrame)->Unit(benchmark::kMicrosecond);
} // namespace
