#pragma once

// A terrain with its mesh buffers on the null device, a camera the tests place, and readers of
// the frame's mesh (triangles by grid position, fans, switch lists) for the tessellation's tests.

#include "TerrainFixture.h"
#include "TileFileFixture.h"

#include "core/SPlane.h"
#include "landscape/CLandscape.h"
#include "landscape/CTileCache.h"
#include "landscape/TerrainMesh.h"
#include "platform/d3d9/D3D9.h"
#include "support/NullDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

// The camera the view link hands the tessellation: a position in metres and five planes.
struct STestView
{
    bool m_bValid = false;
    CVector3 m_vCamera;
    SPlane m_aPlanes[TERRAIN_VIEW_PLANES];
};
inline STestView g_TestView;

inline bool GetTestView(SPlane* pPlanes, CVector3& vCamera)
{
    if (!g_TestView.m_bValid)
        return false;
    std::copy(g_TestView.m_aPlanes, g_TestView.m_aPlanes + TERRAIN_VIEW_PLANES, pPlanes);
    vCamera = g_TestView.m_vCamera;
    return true;
}

// A plane through p holding the directions a and b, its normal pointing away from vInside.
inline SPlane PlaneThrough(const CVector3& p, const CVector3& a, const CVector3& b, const CVector3& vInside)
{
    CVector3 n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    SPlane plane;
    plane.m_vNormal = n;
    plane.m_fDist = n.x * p.x + n.y * p.y + n.z * p.z;
    if (n.x * vInside.x + n.y * vInside.y + n.z * vInside.z > plane.m_fDist)
    {
        plane.m_vNormal = CVector3(-n.x, -n.y, -n.z);
        plane.m_fDist = -plane.m_fDist;
    }
    return plane;
}

// A camera at vEye (metres) looking along yaw (radians about z, 0 = +x) and pitch (radians, negative
// down), with the given half-angle tangents: left, right, bottom, top and near planes.
inline void SetTestCamera(const CVector3& vEye, float fYaw, float fPitch, float fTanH = 1.0f,
                          float fTanV = 0.75f, float fNear = 0.5f)
{
    const CVector3 f(std::cos(fPitch) * std::cos(fYaw), std::cos(fPitch) * std::sin(fYaw), std::sin(fPitch));
    CVector3 r(f.y, -f.x, 0.0f); // forward x up
    const float fLength = std::sqrt(r.x * r.x + r.y * r.y);
    r = fLength > 1e-6f ? CVector3(r.x / fLength, r.y / fLength, 0.0f) : CVector3(1.0f, 0.0f, 0.0f);
    const CVector3 u(r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x);
    auto dir = [&](float sx, float sy)
    {
        return CVector3(f.x + sx * fTanH * r.x + sy * fTanV * u.x, f.y + sx * fTanH * r.y + sy * fTanV * u.y,
                        f.z + sx * fTanH * r.z + sy * fTanV * u.z);
    };
    const CVector3 vInside(vEye.x + f.x, vEye.y + f.y, vEye.z + f.z);
    g_TestView.m_bValid = true;
    g_TestView.m_vCamera = vEye;
    g_TestView.m_aPlanes[0] = PlaneThrough(vEye, dir(-1, -1), dir(-1, 1), vInside);
    g_TestView.m_aPlanes[1] = PlaneThrough(vEye, dir(1, -1), dir(1, 1), vInside);
    g_TestView.m_aPlanes[2] = PlaneThrough(vEye, dir(-1, -1), dir(1, -1), vInside);
    g_TestView.m_aPlanes[3] = PlaneThrough(vEye, dir(-1, 1), dir(1, 1), vInside);
    SPlane& nearPlane = g_TestView.m_aPlanes[4];
    nearPlane.m_vNormal = CVector3(-f.x, -f.y, -f.z);
    nearPlane.m_fDist =
        -(f.x * (vEye.x + f.x * fNear) + f.y * (vEye.y + f.y * fNear) + f.z * (vEye.z + f.z * fNear));
}

// A view that sees the whole map from vEye: planes nothing lies outside of.
inline void SetOpenView(const CVector3& vEye)
{
    g_TestView.m_bValid = true;
    g_TestView.m_vCamera = vEye;
    for (SPlane& plane : g_TestView.m_aPlanes)
    {
        plane.m_vNormal = CVector3(0.0f, 0.0f, 0.0f);
        plane.m_fDist = 1.0f;
    }
}

struct SGridPoint
{
    int32_t x;
    int32_t y;
    auto operator<=>(const SGridPoint&) const = default;
};

struct SMeshTriangle
{
    SGridPoint a, b, c;
    int32_t nFan;
};

class TessellateTest : public TerrainTest
{
protected:
    void SetUp() override
    {
        g_TestView = STestView();
        g_LandscapeLinks.pfnGetView = GetTestView;
        g_nTerrainNodeBudget = TERRAIN_NODE_BUDGET;
        CreateDevice(false);
    }

    void TearDown() override
    {
        g_LandscapeLinks.pfnGetView = nullptr;
        g_LandscapeLinks.pfnGetCameraZoom = nullptr;
        g_nTerrainNodeBudget = TERRAIN_NODE_BUDGET;
        g_TileCache.Reset(true);
        g_TileCache.SetDevice(nullptr);
        m_Landscape.SetDevice(nullptr, false);
        g_dwMeshLimits = 0;
        ReleaseDevice();
        TerrainTest::TearDown();
    }

    void CreateDevice(bool bSoftware)
    {
        m_Landscape.SetDevice(nullptr, false);
        g_TileCache.ReleasePool();
        ReleaseDevice();
        const uint32_t dwFlags =
            bSoftware ? D3DCREATE_SOFTWARE_VERTEXPROCESSING : D3DCREATE_HARDWARE_VERTEXPROCESSING;
        ASSERT_TRUE(Support::CreateNullDevice(800, 600, &m_pD3D, &m_pDevice, dwFlags));
        m_Landscape.SetDevice(m_pDevice, bSoftware);
        m_Landscape.OnDeviceReset();
        g_TileCache.SetDevice(m_pDevice);
    }

    void ReleaseDevice() { Support::ReleaseDevice(m_pD3D, m_pDevice); }

    // A loaded terrain of 2^n cells with page level P.
    void MakeMeshTerrain(int nLevels, int nPageLevel, const std::function<int(int, int)>& height,
                         int nBase = 2)
    {
        MakeTerrain(nLevels, height, nBase);
        g_LandHeader.m_nPageLevel = static_cast<uint16_t>(nPageLevel);
        m_Landscape.m_bLoaded = 1;
    }

    // Loads a tile file over a 64-cell map (levels 4 to 6 in use) into the program's tile cache.
    void LoadTiles()
    {
        const std::filesystem::path path = m_Folder / "Area.etl";
        WriteBytes(path, MakeTileFile(STileFileSpec()));
        ASSERT_TRUE(g_TileCache.Load(path.c_str()));
    }

    void RunFrame()
    {
        m_Landscape.Tessellate();
        m_Landscape.EmitMesh();
    }

    // The frame's vertex positions in cells: the position buffer (hardware processing) or, after a
    // software emission, the output copies.
    std::vector<CVector3> ReadVertices() const
    {
        std::vector<CVector3> aVertices(static_cast<size_t>(g_nVertexCount));
        void* pData = nullptr;
        EXPECT_EQ(m_Landscape.m_pPositionBuffer->Lock(0, 0, &pData, D3DLOCK_READONLY), D3D_OK);
        if (pData != nullptr && !aVertices.empty())
            std::memcpy(aVertices.data(), pData, aVertices.size() * sizeof(CVector3));
        m_Landscape.m_pPositionBuffer->Unlock();
        return aVertices;
    }

    std::vector<uint16_t> ReadIndices() const
    {
        std::vector<uint16_t> aIndices(static_cast<size_t>(g_nIndexCount));
        void* pData = nullptr;
        EXPECT_EQ(m_Landscape.m_pIndexBuffer->Lock(0, 0, &pData, D3DLOCK_READONLY), D3D_OK);
        if (pData != nullptr && !aIndices.empty())
            std::memcpy(aIndices.data(), pData, aIndices.size() * sizeof(uint16_t));
        m_Landscape.m_pIndexBuffer->Unlock();
        return aIndices;
    }

    std::vector<STransformedVertex> ReadTransformed() const
    {
        std::vector<STransformedVertex> aVertices(static_cast<size_t>(g_nVertexCount));
        void* pData = nullptr;
        EXPECT_EQ(m_Landscape.m_pTransformedBuffer->Lock(0, 0, &pData, D3DLOCK_READONLY), D3D_OK);
        if (pData != nullptr && !aVertices.empty())
            std::memcpy(aVertices.data(), pData, aVertices.size() * sizeof(STransformedVertex));
        m_Landscape.m_pTransformedBuffer->Unlock();
        return aVertices;
    }

    // Every triangle of every fan, corners as grid points.
    std::vector<SMeshTriangle> ReadTriangles() const
    {
        const std::vector<CVector3> aVertices = ReadVertices();
        const std::vector<uint16_t> aIndices = ReadIndices();
        std::vector<SMeshTriangle> aTriangles;
        auto point = [&](uint16_t i)
        {
            EXPECT_LT(i, aVertices.size());
            const CVector3& v = aVertices[std::min<size_t>(i, aVertices.size() - 1)];
            return SGridPoint{static_cast<int32_t>(v.x), static_cast<int32_t>(v.y)};
        };
        for (int32_t f = 0; f < g_nFanCount; ++f)
        {
            const int32_t nBegin = g_aFanStart[f];
            const int32_t nEnd = g_aFanStart[f + 1];
            EXPECT_GE(nEnd - nBegin, 3) << "fan " << f;
            for (int32_t i = nBegin + 1; i + 1 < nEnd; ++i)
                aTriangles.push_back(
                    {point(aIndices[nBegin]), point(aIndices[i]), point(aIndices[i + 1]), f});
        }
        return aTriangles;
    }

    CScratchFolder m_Folder;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};

inline int64_t TwiceArea(const SMeshTriangle& t)
{
    return static_cast<int64_t>(t.b.x - t.a.x) * (t.c.y - t.a.y) -
           static_cast<int64_t>(t.b.y - t.a.y) * (t.c.x - t.a.x);
}
