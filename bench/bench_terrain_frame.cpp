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

class CBenchHost : public CTerrainDrawHost
{
public:
    const CMatrix4& GetViewMatrix() override { return m_mView; }
    CVector3 GetCameraPosition() override { return m_vCamera; }
    void SetLandscapeViewAsWorld() override
    {
        CMatrix4 m = m_mView;
        for (int j = 0; j < 4; ++j)
        {
            m.m[0][j] *= g_fGridScale;
            m.m[1][j] *= g_fGridScale;
            m.m[2][j] *= g_fHeightScale;
        }
        m_pDevice->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&m));
    }
    void SetViewAsWorld() override
    {
        m_pDevice->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&m_mView));
    }
    void EnableFog(bool) override {}
    uint32_t GetFogColor() override { return 0; }

    IDirect3DDevice9* m_pDevice = nullptr;
    CMatrix4 m_mView;
    CVector3 m_vCamera;
    SPlane m_aPlanes[5];
};

CBenchHost* g_pHost = nullptr;

bool GetView(SPlane* pPlanes, CVector3& vCamera)
{
    std::memcpy(pPlanes, g_pHost->m_aPlanes, sizeof(g_pHost->m_aPlanes));
    vCamera = g_pHost->m_vCamera;
    return true;
}

// A left-handed camera with z up; 90 degrees across, the vertical angle from the aspect ratio.
void LookAt(CBenchHost& host, IDirect3DDevice9* pDevice, const CVector3& vEye, const CVector3& vTarget)
{
    CVector3 vForward = vTarget - vEye;
    vForward = vForward * (1.0f / std::sqrt(vForward.Dot(vForward)));
    CVector3 vRight = vForward.Cross(CVector3(0.0f, 0.0f, 1.0f));
    vRight = vRight * (1.0f / std::sqrt(vRight.Dot(vRight)));
    const CVector3 vUp = vRight.Cross(vForward);
    const CVector3* apAxes[3] = {&vRight, &vUp, &vForward};
    for (int j = 0; j < 3; ++j)
    {
        for (int i = 0; i < 3; ++i)
            host.m_mView.m[i][j] = (&apAxes[j]->x)[i];
        host.m_mView.m[3][j] = -apAxes[j]->Dot(vEye);
        host.m_mView.m[j][3] = 0.0f;
    }
    host.m_vCamera = vEye;
    const float fFar = 2000.0f, fNear = 1.0f;
    const float fTanY = static_cast<float>(HEIGHT) / static_cast<float>(WIDTH);
    const CVector3 vFar = vEye + vForward * fFar;
    const CVector3 vSide = vRight * fFar, vRise = vUp * (fFar * fTanY);
    host.m_aPlanes[0].Set(vEye, vFar - vSide + vRise, vFar - vSide - vRise, 0);
    host.m_aPlanes[1].Set(vEye, vFar + vSide - vRise, vFar + vSide + vRise, 0);
    host.m_aPlanes[2].Set(vEye, vFar - vSide - vRise, vFar + vSide - vRise, 0);
    host.m_aPlanes[3].Set(vEye, vFar + vSide + vRise, vFar - vSide + vRise, 0);
    host.m_aPlanes[4].Set(vEye + vForward * fNear, vRight, vUp, 1);
    D3DMATRIX projection = {};
    projection.m[0][0] = 1.0f;
    projection.m[1][1] = 1.0f / fTanY;
    projection.m[2][2] = fFar / (fFar - fNear);
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -fNear * fFar / (fFar - fNear);
    pDevice->SetTransform(D3DTS_PROJECTION, &projection);
}

void BM_TerrainFrameGL(benchmark::State& state)
{
    // Settings and the area in a folder of this run's own; no display.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("castelon-bench-terrain-" + std::to_string(getpid()));
    std::error_code ec;
    std::filesystem::create_directories(folder / "Data/Areas/CastelonTest", ec);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    for (const char* pszName : {"DISPLAY", "WAYLAND_DISPLAY", "CASTELON_NULL_DEVICE"})
        unsetenv(pszName);
    Platform::SExecutableInfo exe;
    const std::filesystem::path build = Platform::GetExecutableInfo(exe)
                                            ? std::filesystem::path(exe.m_sPath).parent_path().parent_path()
                                            : "";
    for (const char* pszFile : {"CastelonTest-HM.tga", "CastelonTest.etl"})
        std::filesystem::copy_file(build / "Data/Areas/CastelonTest" / pszFile,
                                   folder / "Data/Areas/CastelonTest" / pszFile, ec);
    const std::string strOldFolder = Platform::GetWorkingFolder();
    Platform::SetWorkingFolder(folder.string());

    Platform::CWindow window;
    Platform::SWindowDesc desc;
    desc.m_sCaption = "terrain bench";
    desc.m_nClientWidth = WIDTH;
    desc.m_nClientHeight = HEIGHT;
    desc.m_bVisible = false;
    IDirect3D9* pD3D = window.Create(desc) ? Platform::Direct3DCreate9GL(D3D_SDK_VERSION) : nullptr;
    IDirect3DDevice9* pDevice = nullptr;
    D3DPRESENT_PARAMETERS params;
    std::memset(&params, 0, sizeof(params));
    params.BackBufferWidth = WIDTH;
    params.BackBufferHeight = HEIGHT;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window.GetNativeHandle();
    params.Windowed = true;
    params.EnableAutoDepthStencil = true;
    params.AutoDepthStencilFormat = D3DFMT_D16;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    const bool bSoftware = state.range(0) == 2;
    if (pD3D == nullptr || FAILED(pD3D->CreateDevice(0, D3DDEVTYPE_HAL, params.hDeviceWindow,
                                                     bSoftware ? D3DCREATE_SOFTWARE_VERTEXPROCESSING
                                                               : D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                                     &params, &pDevice)))
    {
        state.SkipWithError("no OpenGL device");
        if (pD3D != nullptr)
            pD3D->Release();
        return;
    }

    {
        InstallTerrainLayers();
        std::unique_ptr<CLandscape> pLandscape(new CLandscape);
        CBenchHost host;
        host.m_pDevice = pDevice;
        g_pHost = &host;
        g_LandscapeLinks.pDrawHost = &host;
        g_LandscapeLinks.pfnGetView = GetView;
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
        LookAt(host, pDevice, vEye, CVector3(vTarget.x, vTarget.y, pLandscape->GetHeight(vTarget)));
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
        g_LandscapeLinks.pDrawHost = nullptr;
        g_LandscapeLinks.pfnGetView = nullptr;
    }
    pDevice->Release();
    pD3D->Release();
    window.Destroy();
    Platform::SetWorkingFolder(strOldFolder);
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_TerrainFrameGL)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
} // namespace
