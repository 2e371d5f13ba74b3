// The main thing grid of a loaded 1024 m area holding 5,000 boxes: the visibility collection of one
// frame with a camera that sweeps round the map (target: under 1 ms), and the re-filing of one
// moving thing (target: under 1 us), outside and inside the frame's collection.

#include "landscape/CLandscape.h"
#include "landscape/TerrainParameters.h"
#include "render/D3DWrapper.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "things/CUpdateManager.h"
#include "things/WorldLinks.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace
{
class CBenchBox : public CThing
{
public:
    void Update(float, float) override {}
    void RemoveFromWorld() override { CThing::RemoveFromWorld(); }
    void Render() override {}
};

// The camera's view as the graphics wrapper computes it.
class CBenchHost : public CWorldHost
{
public:
    bool GetView(SWorldView& view) override
    {
        std::copy(m_Wrapper.m_aFrustum, m_Wrapper.m_aFrustum + 6, view.m_aFrustum);
        view.m_vCameraPos = m_Wrapper.m_vCameraPos;
        view.m_vForward = m_Wrapper.m_vForward;
        view.m_vRight = m_Wrapper.m_vRight;
        view.m_vUp = m_Wrapper.m_vUp;
        view.m_fFarPlane = m_Wrapper.m_fFarPlane;
        view.m_fObjectsFarPlane = m_Wrapper.m_fObjectsFarPlane;
        view.m_fCameraZoom = 1.0f;
        return true;
    }

    D3DWrapper m_Wrapper;
};

// A flat 256 x 256 height map for the landscape to load.
std::string WriteHeightMap()
{
    const std::string strPath =
        (std::filesystem::temp_directory_path() / "castelon-bench-grid-HM.tga").string();
    std::FILE* pFile = std::fopen(strPath.c_str(), "wb");
    if (pFile == nullptr)
        return strPath;
    const unsigned char aHeader[18] = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 8, 0};
    std::fwrite(aHeader, 1, sizeof(aHeader), pFile);
    const std::vector<unsigned char> aPixels(256 * 256, 128);
    std::fwrite(aPixels.data(), 1, aPixels.size(), pFile);
    std::fclose(pFile);
    return strPath;
}

struct SBenchWorld
{
    SBenchWorld()
    {
        s_pCurrent = this;
        g_pWorldLinks = &m_Links;
        m_Host.m_Wrapper.m_nWidth = 800;
        m_Host.m_Wrapper.m_nHeight = 600;
        m_Host.m_Wrapper.m_fObjectsFarPlane = 400.0f;
        m_Host.m_Wrapper.SetProjection(70.0f, -1.0f, 1000.0f, 1.0f);

        m_World.Init(&m_Host);
        CLandscape& landscape = *m_World.m_pLandscape;
        landscape.ResetParameters();
        g_fGridScale = 4.0f;
        landscape.m_strHeightMapFile = WriteHeightMap().c_str();
        landscape.OnParametersRead();
        m_World.LoadScenery();

        std::mt19937 random(11);
        std::uniform_real_distribution<float> place(2.0f, 1022.0f), size(0.5f, 6.0f), angle(0.0f, 6.28f);
        for (int i = 0; i < 5000; ++i)
        {
            CMatrix3 mOrientation;
            mOrientation.SetRotationZ(angle(random));
            const float fHeight = size(random);
            auto* pBox = new CBenchBox;
            pBox->AddToWorld(CVector3(place(random), place(random), fHeight), mOrientation,
                             CVector3(size(random), size(random), fHeight), false);
        }
    }
    ~SBenchWorld()
    {
        m_World.Clear(true);
        g_pWorldLinks = nullptr;
    }

    // The camera circles the map's centre at 300 m, 60 m up, looking 10 degrees down along the
    // circle's tangent.
    void PlaceCamera(float fAngle)
    {
        const CVector3 vEye(512.0f + 300.0f * std::cos(fAngle), 512.0f + 300.0f * std::sin(fAngle), 60.0f);
        const float fPitch = -10.0f * 3.14159265f / 180.0f;
        const CVector3 vForward(-std::sin(fAngle) * std::cos(fPitch), std::cos(fAngle) * std::cos(fPitch),
                                std::sin(fPitch));
        const CVector3 vLeft(-std::cos(fAngle), -std::sin(fAngle), 0.0f);
        CMatrix3 axes;
        axes.SetRow(0, vForward);
        axes.SetRow(1, vLeft);
        axes.SetRow(2, vForward.Cross(vLeft));
        m_Host.m_Wrapper.SetViewFromCamera(vEye, axes);
    }

    static inline SBenchWorld* s_pCurrent = nullptr;
    // The bench world's main grid and scheduler.
    struct SLinks final : IWorldLinks
    {
        CThingGrid* GetMainGrid() override { return s_pCurrent->m_World.m_pThingGrid; }
        CUpdateManager* GetUpdateManager() override { return s_pCurrent->m_World.m_pUpdateManager; }
    } m_Links;
    CBenchHost m_Host;
    CWorld m_World;
};

void BM_CollectVisible(benchmark::State& state)
{
    SBenchWorld bench;
    CThingGrid& grid = *bench.m_World.m_pThingGrid;
    float fAngle = 0.0f;
    int64_t nVisible = 0, nFrames = 0;
    for (auto _ : state)
    {
        fAngle += 0.02f;
        bench.PlaceCamera(fAngle);
        grid.BeginFrame();
        grid.CollectVisible();
        nVisible += grid.GetVisibleList().GetSize();
        ++nFrames;
    }
    state.counters["visible"] =
        static_cast<double>(nVisible) / static_cast<double>(nFrames > 0 ? nFrames : 1);
}
BENCHMARK(BM_CollectVisible)->Unit(benchmark::kMicrosecond);

// Argument 1: inside the frame's collection, where every move also checks the thing's visibility.
void BM_MoveThing(benchmark::State& state)
{
    SBenchWorld bench;
    CThingGrid& grid = *bench.m_World.m_pThingGrid;
    bench.PlaceCamera(0.0f);
    if (state.range(0) != 0)
        grid.BeginFrame();
    auto* pMover = new CBenchBox;
    pMover->AddToWorld(CVector3(512.0f, 512.0f, 1.0f), CMatrix3(), CVector3(1.0f, 0.6f, 1.0f), false);
    float fAngle = 0.0f;
    for (auto _ : state)
    {
        // Half a metre per step round a circle of 100 m.
        fAngle += 0.005f;
        const CVector3 vPosition(512.0f + 100.0f * std::cos(fAngle), 512.0f + 100.0f * std::sin(fAngle),
                                 1.0f);
        grid.MoveThing(pMover, &vPosition, nullptr, nullptr);
    }
}
BENCHMARK(BM_MoveThing)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);
} // namespace
