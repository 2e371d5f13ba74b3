// A whole terrain frame on the OpenGL device at 800 x 600 (off screen when there is no display):
// clear, tessellation, emission and the terrain passes of the "CastelonTest" area from a camera
// over the hills, then present. Argument 0: the same frame without the terrain (clear and present
// only), the figure to read the terrain's cost against; 1: with the terrain, hardware vertex
// processing; 2: with the terrain, software vertex processing.

#include "core/CMatrix4.h"
#include "core/SPlane.h"
#include "landscape/CLandscape.h"
#include "landscape/CTerrainDrawHost.h"
#include "landscape/CTileCache.h"
#include "landscape/TerrainParameters.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "platform/Window.h"
#include "platform/d3d9/D3D9.h"
#include "support/NullDevice.h"
#include "support/TerrainTestHost.h"
#include "support/TestSettings.h"
#include "world/WorldTerrainLayers.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
constexpr uint32_t WIDTH = 800;
constexpr uint32_t HEIGHT = 600;

void BM_TerrainFrameGL(benchmark::State& state)
{
    // Settings and the area in a folder of this run's own; no display, the OpenGL device.
    CTestSettingsFolder settings(false);
    const std::filesystem::path folder = settings.Path();
    std::error_code ec;
    std::filesystem::create_directories(folder / "Data/Areas/CastelonTest", ec);
    for (const char* pszFile : {"CastelonTest-HM.tga", "CastelonTest.etl"})
        std::filesystem::copy_file(std::filesystem::path(GetGameFolder()) / "Data/Areas/CastelonTest" /
                                       pszFile,
                                   folder / "Data/Areas/CastelonTest" / pszFile, ec);
    CRunFromGameFolder run(folder.string());

    Platform::CWindow window;
    Platform::SWindowDesc desc;
    desc.m_sCaption = "terrain bench";
    desc.m_nClientWidth = WIDTH;
    desc.m_nClientHeight = HEIGHT;
    desc.m_bVisible = false;
    IDirect3D9* pD3D = window.Create(desc) ? Platform::Direct3DCreate9GL(D3D_SDK_VERSION) : nullptr;
    const D3DPRESENT_PARAMETERS params =
        Support::WindowParameters(WIDTH, HEIGHT, D3DFMT_X8R8G8B8, window.GetNativeHandle(), D3DFMT_D16);
    const bool bSoftware = state.range(0) == 2;
    IDirect3DDevice9* pDevice = Support::CreateDevice(
        pD3D, params, bSoftware ? D3DCREATE_SOFTWARE_VERTEXPROCESSING : D3DCREATE_HARDWARE_VERTEXPROCESSING);
    if (pDevice == nullptr)
    {
        state.SkipWithError("no OpenGL device");
        if (pD3D != nullptr)
            pD3D->Release();
        return;
    }

    {
        InstallTerrainLayers();
        std::unique_ptr<CLandscape> pLandscape(new CLandscape);
        CTerrainTestHost host;
        host.m_pDevice = pDevice;
        host.Attach();
        g_TileCache.SetDevice(pDevice);
        pLandscape->SetDevice(pDevice, bSoftware);
        pLandscape->Init(nullptr);
        pLandscape->ResetParameters();
        pLandscape->m_strLandFile = "Data/Areas/CastelonTest/CastelonTest.land";
        pLandscape->m_strHeightMapFile = "Data/Areas/CastelonTest/CastelonTest-HM.tga";
        pLandscape->OnParametersRead();
        if (!pLandscape->LoadArea(false, false))
            state.SkipWithError("the sample area does not load");
        const float fSize = pLandscape->GetMapSize();
        // A camera in the usual game position: some way above the ground, looking down across it.
        const CVector3 vTarget(fSize * 0.5f, fSize * 0.5f, 0.0f);
        CVector3 vEye(fSize * 0.5f, fSize * 0.5f - 60.0f, 0.0f);
        vEye.z = pLandscape->GetHeight(vEye) + 45.0f;
        // 90 degrees across, the vertical angle from the aspect ratio.
        host.LookAt(vEye, CVector3(vTarget.x, vTarget.y, pLandscape->GetHeight(vTarget)), 2000.0f,
                    static_cast<float>(HEIGHT) / static_cast<float>(WIDTH));
        const bool bTerrain = state.range(0) != 0;
        for (auto _ : state)
        {
            pDevice->BeginScene();
            pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF6080A0, 1.0f, 0);
            if (bTerrain)
                pLandscape->Render();
            pDevice->EndScene();
            pDevice->Present(nullptr, nullptr, nullptr, nullptr);
        }
        SD3DDeviceStats stats;
        pDevice->GetStats(&stats);
        state.counters["triangles/frame"] =
            benchmark::Counter(static_cast<double>(stats.m_nTriangles), benchmark::Counter::kAvgIterations);
        pLandscape->FreeData();
        pLandscape->SetDevice(nullptr, false);
        g_TileCache.Reset(true);
        g_TileCache.SetDevice(nullptr);
        CTerrainTestHost::Detach();
    }
    pDevice->Release();
    pD3D->Release();
    window.Destroy();
}
BENCHMARK(BM_TerrainFrameGL)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
} // namespace
