// The water over a 256-cell terrain made in memory (rolling hills, 1 m cells, a lake filling the
// valleys), seen from 40 m up and looking 25 degrees down across it:
//   BM_WaterGrid   one body's projected grid: 2,400 vertices with waves, normals, depth and the
//                  terrain ray along each line of sight (goal: under 1 ms a frame)
//   BM_WaterFrame  the whole water frame on the null device: update, states, the grid written into
//                  the device buffer and drawn

#include "app/CApp.h"
#include "app/CAppState.h"
#include "core/CTextTree.h"
#include "core/CTgaImage.h"
#include "environment/CNeptune.h"
#include "landscape/CErrorMap.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/CLandscape.h"
#include "landscape/LandFile.h"
#include "landscape/TerrainParameters.h"
#include "render/D3DWrapper.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int LEVELS = 8;
constexpr int SIDE = (1 << LEVELS) + 1;

class CClockState : public CAppState
{
public:
    CClockState() : CAppState(true) {}
    void Update() override {}
    void Render() override {}
};

bool MakeTerrain(CLandscape& landscape)
{
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 3;
    tga[12] = SIDE & 0xFF;
    tga[13] = SIDE >> 8;
    tga[14] = SIDE & 0xFF;
    tga[15] = SIDE >> 8;
    tga[16] = 8;
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x)
            tga.push_back(static_cast<uint8_t>(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07)));
    CTgaImage picture;
    if (picture.LoadFromMemory(tga.data(), tga.size()) != tgaLOADED ||
        !g_HeightField.CreateFromPicture(LEVELS, picture, false))
        return false;
    g_nGridCells = 1 << LEVELS;
    g_fGridScale = 1.0f;
    g_fInvGridScale = 1.0f;
    g_fHeightScale = 0.01f;
    g_LandHeader = SLandHeader();
    g_LandHeader.m_nBaseLevel = 4;
    g_LandHeader.m_nPageLevel = 6;
    if (!g_HeightPyramid.Build(4, LEVELS) || !g_ErrorMap.Build())
        return false;
    landscape.RecomputeParameters();
    return true;
}

// Settings in a folder of this run's own, the sample texture pack, the null device, a clock, the
// terrain and one lake over all of it at the terrain's middle height.
class CWaterBench
{
public:
    CWaterBench()
        : m_Folder(std::filesystem::temp_directory_path() /
                   ("castelon-bench-water-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(m_Folder);
        setenv("XDG_CONFIG_HOME", m_Folder.c_str(), 1);
        setenv("CASTELON_NULL_DEVICE", "1", 1);
        m_pApp.reset(new CApp);
        m_pApp->m_Settings.Open("Software\\Tarvel\\Castelon");
        m_pApp->m_Settings.SetBool("Graphics/Windowed", true);
        m_pApp->m_bWindowed = true;
        m_pApp->m_pD3DWrapper = new D3DWrapper;
        m_pApp->m_pD3DWrapper->CreateDevice(-1, -1);
        m_pState = new CClockState;
        m_pApp->m_pGameState = m_pState;
        m_pApp->m_pState = m_pState;
        D3DWrapper* pWrapper = m_pApp->m_pD3DWrapper;
        pWrapper->SetProjection(90.0f, 0.0f, 1500.0f, 1.0f);
        const float fPitch = 25.0f * 3.14159265f / 180.0f;
        const CVector3 vForward(std::cos(fPitch), 0.0f, -std::sin(fPitch));
        const CVector3 vLeft(0.0f, 1.0f, 0.0f);
        CMatrix3 axes;
        axes.SetRow(0, vForward);
        axes.SetRow(1, vLeft);
        axes.SetRow(2, vForward.Cross(vLeft));
        pWrapper->SetViewFromCamera(CVector3(-10.0f, 128.0f, 40.0f), axes);
        m_bTerrain = MakeTerrain(m_Landscape);
        m_pNeptune = std::make_unique<CNeptune>();
        m_pNeptune->SetWorldLinks(&m_Landscape, nullptr);
        m_pNeptune->Prepare();
        const char szText[] = "Water { BaseLevel = 0\nWaveAmplitude = 0.4\nWaveBaseStep = 0.5\n"
                              "TransparencyViewDepth = 60\nMinOpacity = 0.2\nMaxOpacity = 0.9\n"
                              "Rect = 0, 0, 256, 256 }";
        const std::string sPath = (m_Folder / "Lake.water").string();
        if (FILE* pFile = std::fopen(sPath.c_str(), "wb"))
        {
            std::fwrite(szText, 1, sizeof(szText) - 1, pFile);
            std::fclose(pFile);
        }
        CTextTree tree;
        CStr sError;
        auto* pWater = new CWater;
        if (tree.Load(sPath.c_str(), CTextTree::ttREAD) && tree.GetChild("Water", 0) != nullptr &&
            pWater->ReadElement(*tree.GetChild("Water", 0), sError))
            m_pNeptune->AddBody(pWater);
        else
            delete pWater;
    }
    ~CWaterBench()
    {
        m_pNeptune.reset();
        m_pApp.reset();
        m_Landscape.FreeData();
        std::error_code ec;
        std::filesystem::remove_all(m_Folder, ec);
    }

    std::filesystem::path m_Folder;
    std::unique_ptr<CApp> m_pApp;
    CClockState* m_pState = nullptr; // owned by the application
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
    const SWaterCamera camera = SWaterCamera::FromWrapper(*bench.m_pApp->m_pD3DWrapper);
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
    D3DWrapper* pWrapper = bench.m_pApp->m_pD3DWrapper;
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
