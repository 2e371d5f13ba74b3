// The frame's terrain mesh on the sample area "CastelonTest" (256 x 256 cells of 4 m, with its
// texture tile file), from a typical game camera: 25 m above the start place, looking along the
// map 25 degrees down, a 90-degree view. Buffers on the null device.
//   BM_TessellateAndEmit          CLandscape::Tessellate and EmitMesh, hardware vertex processing
//   BM_TessellateAndEmitSoftware  the same with software vertex processing (output vertices per
//                                 page and tile)
//   BM_TessellateAndEmitFullDetail every vertex asking to be split at any distance: the frame at
//                                 the mesh's node budget, its worst case
// Counters: the frame's nodes, vertices, fans and indices.

#include "core/SPlane.h"
#include "landscape/CErrorMap.h"
#include "landscape/CLandscape.h"
#include "landscape/CTileCache.h"
#include "landscape/TerrainMesh.h"
#include "landscape/TerrainParameters.h"
#include "platform/FileSystem.h"
#include "platform/d3d9/D3D9.h"
#include "support/NullDevice.h"
#include "world/WorldTerrainLayers.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace
{
namespace fs = std::filesystem;

// The camera: eye in metres, view planes with outward normals (left, right, bottom, top, near).
CVector3 s_vEye;
SPlane s_aPlanes[TERRAIN_VIEW_PLANES];

bool GetView(SPlane* pPlanes, CVector3& vCamera)
{
    std::memcpy(pPlanes, s_aPlanes, sizeof(s_aPlanes));
    vCamera = s_vEye;
    return true;
}

void PlaceCamera(const CVector3& vEye, float fYaw, float fPitch)
{
    s_vEye = vEye;
    const CVector3 f(std::cos(fPitch) * std::cos(fYaw), std::cos(fPitch) * std::sin(fYaw), std::sin(fPitch));
    const CVector3 r(std::sin(fYaw), -std::cos(fYaw), 0.0f);
    const CVector3 u(r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x);
    const float fTanH = 1.0f;  // 90 degrees across
    const float fTanV = 0.75f; // 4:3
    auto corner = [&](float sx, float sy) { return vEye + f + r * (sx * fTanH) + u * (sy * fTanV); };
    const CVector3 vAhead = vEye + f * 10.0f;
    auto side = [&](const CVector3& a, const CVector3& b)
    {
        SPlane plane;
        plane.Set(vEye, a, b, 0);
        if (plane.m_vNormal.x * vAhead.x + plane.m_vNormal.y * vAhead.y + plane.m_vNormal.z * vAhead.z >
            plane.m_fDist)
            plane.Scale(-1.0f);
        return plane;
    };
    s_aPlanes[0] = side(corner(-1, -1), corner(-1, 1));
    s_aPlanes[1] = side(corner(1, -1), corner(1, 1));
    s_aPlanes[2] = side(corner(-1, -1), corner(1, -1));
    s_aPlanes[3] = side(corner(-1, 1), corner(1, 1));
    s_aPlanes[4].m_vNormal = CVector3(-f.x, -f.y, -f.z);
    const CVector3 vNear = vEye + f * 0.5f;
    s_aPlanes[4].m_fDist = -(f.x * vNear.x + f.y * vNear.y + f.z * vNear.z);
}

// The sample area copied into a private folder and loaded, with the mesh's buffers on a null
// device made with the asked vertex processing.
struct SBenchArea
{
    explicit SBenchArea(bool bSoftware)
    {
        const fs::path area =
            fs::path(Platform::GetExecutableFolder()).parent_path() / "Data" / "Areas" / "CastelonTest";
        std::string sTemplate = (fs::temp_directory_path() / "castelon-bench-terrain-XXXXXX").string();
        if (mkdtemp(sTemplate.data()) != nullptr)
            m_Folder = sTemplate;
        std::error_code ec;
        fs::copy_file(area / "CastelonTest-HM.tga", m_Folder / "CastelonTest-HM.tga", ec);
        fs::copy_file(area / "CastelonTest.etl", m_Folder / "CastelonTest.etl", ec);

        if (!Support::CreateNullDevice(800, 600, &m_pD3D, &m_pDevice,
                                       bSoftware ? D3DCREATE_SOFTWARE_VERTEXPROCESSING
                                                 : D3DCREATE_HARDWARE_VERTEXPROCESSING))
            return;
        g_TileCache.SetDevice(m_pDevice);
        m_Landscape.SetDevice(m_pDevice, bSoftware);
        m_Landscape.OnDeviceReset();
        InstallTerrainLayers();
        m_Landscape.ResetParameters();
        m_Landscape.m_strLandFile = (m_Folder / "CastelonTest.land").c_str();
        m_Landscape.m_strHeightMapFile = (m_Folder / "CastelonTest-HM.tga").c_str();
        g_fGridScale = 4.0f;
        g_fHeightScale = 0.5f * 0.05f;
        m_Landscape.OnParametersRead();
        m_bLoaded = m_Landscape.LoadArea(false, false) && g_TileCache.IsLoaded();
        g_LandscapeLinks.pfnGetView = GetView;
        // The start place, the eye 25 m above the ground, looking along +y.
        const float fGround = m_Landscape.GetHeight(CVector3(512.0f, 470.0f, 0.0f));
        PlaceCamera(CVector3(512.0f, 470.0f, fGround + 25.0f), 1.5708f, -0.436f);
    }
    ~SBenchArea()
    {
        g_LandscapeLinks.pfnGetView = nullptr;
        m_Landscape.FreeData();
        g_TileCache.Reset(true);
        g_TileCache.SetDevice(nullptr);
        m_Landscape.SetDevice(nullptr, false);
        Support::ReleaseDevice(m_pD3D, m_pDevice);
        std::error_code ec;
        fs::remove_all(m_Folder, ec);
    }

    fs::path m_Folder;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    CLandscape m_Landscape;
    bool m_bLoaded = false;
};

void RunFrames(benchmark::State& state, bool bSoftware, bool bFullDetail = false)
{
    SBenchArea area(bSoftware);
    if (!area.m_bLoaded)
    {
        state.SkipWithError("the sample area or its tile file is missing");
        return;
    }
    if (bFullDetail)
        for (int32_t& nDistance : g_aSplitDistance)
            nDistance = 2147483647;
    for (auto _ : state)
    {
        area.m_Landscape.Tessellate();
        area.m_Landscape.EmitMesh();
        benchmark::DoNotOptimize(g_nIndexCount);
    }
    state.counters["nodes"] = g_nNextNode - ROOT_NODE;
    state.counters["vertices"] = g_nTessellationVertexCount;
    state.counters["output_vertices"] = g_nVertexCount;
    state.counters["fans"] = g_nFanCount;
    state.counters["indices"] = g_nIndexCount;
    state.counters["tiles"] = g_nTileSwitchCount;
    state.counters["pages"] = g_nPageSwitchCount;
    if (bFullDetail)
        area.m_Landscape.RecomputeParameters();
}
} // namespace

static void BM_TessellateAndEmit(benchmark::State& state)
{
    RunFrames(state, false);
}
BENCHMARK(BM_TessellateAndEmit)->Unit(benchmark::kMicrosecond);

static void BM_TessellateAndEmitSoftware(benchmark::State& state)
{
    RunFrames(state, true);
}
BENCHMARK(BM_TessellateAndEmitSoftware)->Unit(benchmark::kMicrosecond);

static void BM_TessellateAndEmitFullDetail(benchmark::State& state)
{
    RunFrames(state, false, true);
}
BENCHMARK(BM_TessellateAndEmitFullDetail)->Unit(benchmark::kMicrosecond);
