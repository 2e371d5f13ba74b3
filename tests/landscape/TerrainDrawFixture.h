#pragma once

// A loaded sample area drawn through a real device: the "TestHills" area's height picture and tile
// file copied into a scratch area folder, a device (OpenGL on a hidden window, or the null one)
// restricted to a number of texture units, with hardware or software vertex processing, and a
// drawing host with a fixed camera over the hills.

#include "TerrainFixture.h"

#include "core/CMatrix4.h"
#include "core/SPlane.h"
#include "landscape/CLandscape.h"
#include "landscape/CTerrainDrawHost.h"
#include "landscape/CTileCache.h"
#include "landscape/TerrainMesh.h"
#include "platform/FileSystem.h"
#include "platform/Window.h"
#include "platform/d3d9/D3D9.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// The drawing host of the tests: the camera's view, the landscape view as world transform, and
// grey lightmap pages for stages 0 and 1.
class CTestDrawHost : public CTerrainDrawHost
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
        ++m_nLandscapeViews;
    }
    void SetViewAsWorld() override
    {
        m_pDevice->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&m_mView));
        ++m_nPlainViews;
    }
    void EnableFog(bool) override {}
    uint32_t GetFogColor() override { return 0; }
    bool IsLandscapeDrawn() override { return m_bDrawn; }
    IDirect3DTexture9* const* GetLightmapPages(int32_t nStage, int32_t& nCount) override
    {
        nCount = 0;
        if (nStage < 0 || nStage > 1 || m_aPages[nStage].empty())
            return nullptr;
        nCount = static_cast<int32_t>(m_aPages[nStage].size());
        return m_aPages[nStage].data();
    }

    void DrawLine2D(float fX0, float, float fX1, float, uint32_t) override
    {
        ++m_nLines;
        m_fMinX = std::min({m_fMinX, fX0, fX1});
        m_fMaxX = std::max({m_fMaxX, fX0, fX1});
    }
    void FillRect2D(float, float, float, float, uint32_t) override { ++m_nRects; }
    void DrawText2D(int, int, uint32_t, const char* pszText) override { m_strText += pszText; }

    IDirect3DDevice9* m_pDevice = nullptr;
    int m_nLines = 0;
    float m_fMinX = 1e9f;
    float m_fMaxX = -1e9f;
    int m_nRects = 0;
    std::string m_strText;
    CMatrix4 m_mView;
    CVector3 m_vCamera;
    SPlane m_aPlanes[5];
    bool m_bDrawn = true;
    std::vector<IDirect3DTexture9*> m_aPages[2];
    int m_nLandscapeViews = 0;
    int m_nPlainViews = 0;
};

struct SDeviceChoice
{
    bool m_bOpenGL = true;
    uint32_t m_nUnits = 0; // 0: the adapter's own
    bool m_bSoftware = false;
};

class TerrainDrawTest : public TerrainTest
{
protected:
    static constexpr uint32_t SIZE = 128;

    void SetUp() override
    {
        m_strOldFolder = Platform::GetWorkingFolder();
        ASSERT_TRUE(Platform::SetWorkingFolder(m_Folder.Path().string()));
        const std::filesystem::path data = CASTELON_TEST_DATA_DIR;
        const std::filesystem::path area = m_Folder / "Data/Areas/TestHills";
        std::filesystem::create_directories(area);
        for (const char* pszFile : {"TestHills-HM.tga", "TestHills.etl"})
            std::filesystem::copy_file(data / "Areas/TestHills" / pszFile, area / pszFile);
    }

    void TearDown() override
    {
        ReleaseDevice();
        g_LandscapeLinks.pDrawHost = nullptr;
        g_LandscapeLinks.pfnGetView = nullptr;
        TerrainTest::TearDown();
        Platform::SetWorkingFolder(m_strOldFolder);
    }

    // A device as chosen, the host and the landscape on it, and the area loaded.
    void Start(const SDeviceChoice& choice)
    {
        ReleaseDevice();
        m_Choice = choice;
        Platform::SAdapterRestriction restriction;
        restriction.m_nMaxTextureUnits = choice.m_nUnits;
        if (choice.m_bOpenGL)
        {
            Platform::SWindowDesc desc;
            desc.m_sCaption = "terrain test";
            desc.m_nClientWidth = SIZE;
            desc.m_nClientHeight = SIZE;
            desc.m_bVisible = false;
            ASSERT_TRUE(m_Window.Create(desc));
            m_pD3D = Platform::Direct3DCreate9GLRestricted(D3D_SDK_VERSION, restriction);
        }
        else
        {
            SAdapterDescription desc = Platform::MakeNullAdapterDescription();
            Platform::RestrictAdapterDescription(desc, restriction);
            m_pD3D = Platform::Direct3DCreate9Null(D3D_SDK_VERSION, desc);
        }
        ASSERT_NE(m_pD3D, nullptr);
        D3DPRESENT_PARAMETERS params;
        std::memset(&params, 0, sizeof(params));
        params.BackBufferWidth = SIZE;
        params.BackBufferHeight = SIZE;
        params.BackBufferFormat = D3DFMT_A8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = choice.m_bOpenGL ? m_Window.GetNativeHandle() : nullptr;
        params.Windowed = true;
        params.EnableAutoDepthStencil = true;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        const uint32_t dwProcessing =
            choice.m_bSoftware ? D3DCREATE_SOFTWARE_VERTEXPROCESSING : D3DCREATE_HARDWARE_VERTEXPROCESSING;
        ASSERT_EQ(
            m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, params.hDeviceWindow, dwProcessing, &params, &m_pDevice),
            D3D_OK);

        m_Host.m_pDevice = m_pDevice;
        g_LandscapeLinks.pDrawHost = &m_Host;
        g_LandscapeLinks.pfnGetView = &GetView;
        s_pHost = &m_Host;
        g_TileCache.SetDevice(m_pDevice);
        m_Landscape.SetDevice(m_pDevice, choice.m_bSoftware);
        m_Landscape.Init(nullptr);
        m_Landscape.ResetParameters();
        m_Landscape.m_strLandFile = "Data/Areas/TestHills/TestHills.land";
        m_Landscape.m_strHeightMapFile = "Data/Areas/TestHills/TestHills-HM.tga";
        g_fGridScale = 2.0f;
        m_Landscape.OnParametersRead();
        ASSERT_TRUE(m_Landscape.LoadArea(false, false));
        LookAt(CVector3(64.0f, 16.0f, 36.0f), CVector3(64.0f, 90.0f, 0.0f));
    }

    void ReleaseDevice()
    {
        for (std::vector<IDirect3DTexture9*>& pages : m_Host.m_aPages)
        {
            if (!pages.empty() && pages[0] != nullptr)
                pages[0]->Release();
            pages.clear();
        }
        m_Landscape.FreeData();
        m_Landscape.SetDevice(nullptr, false);
        g_TileCache.Reset(true);
        g_TileCache.SetDevice(nullptr);
        if (m_pDevice != nullptr)
            m_pDevice->Release();
        if (m_pD3D != nullptr)
            m_pD3D->Release();
        m_pDevice = nullptr;
        m_pD3D = nullptr;
        m_Host.m_pDevice = nullptr;
        m_Window.Destroy();
    }

    // A left-handed camera at vEye looking at vTarget with z up, 90 degrees both ways.
    void LookAt(const CVector3& vEye, const CVector3& vTarget)
    {
        CVector3 vForward = vTarget - vEye;
        vForward = vForward * (1.0f / std::sqrt(vForward.Dot(vForward)));
        const CVector3 vWorldUp(0.0f, 0.0f, 1.0f);
        CVector3 vRight = vForward.Cross(vWorldUp);
        vRight = vRight * (1.0f / std::sqrt(vRight.Dot(vRight)));
        const CVector3 vUp = vRight.Cross(vForward);
        CMatrix4& m = m_Host.m_mView;
        const CVector3* apAxes[3] = {&vRight, &vUp, &vForward};
        for (int j = 0; j < 3; ++j)
        {
            const float* p = &apAxes[j]->x;
            for (int i = 0; i < 3; ++i)
                m.m[i][j] = p[i];
            m.m[3][j] = -apAxes[j]->Dot(vEye);
            m.m[j][3] = 0.0f;
        }
        m.m[3][3] = 1.0f;
        m_Host.m_vCamera = vEye;
        // The view's planes, normals out: left, right, bottom, top, near.
        const float fFar = 1000.0f;
        const CVector3 vFar = vEye + vForward * fFar;
        const CVector3 vSide = vRight * fFar, vRise = vUp * fFar;
        const CVector3 vTopLeft = vFar - vSide + vRise, vBottomLeft = vFar - vSide - vRise;
        const CVector3 vTopRight = vFar + vSide + vRise, vBottomRight = vFar + vSide - vRise;
        m_Host.m_aPlanes[0].Set(vEye, vTopLeft, vBottomLeft, 0);
        m_Host.m_aPlanes[1].Set(vEye, vBottomRight, vTopRight, 0);
        m_Host.m_aPlanes[2].Set(vEye, vBottomLeft, vBottomRight, 0);
        m_Host.m_aPlanes[3].Set(vEye, vTopRight, vTopLeft, 0);
        m_Host.m_aPlanes[4].Set(vEye + vForward * 1.0f, vRight, vUp, 1);

        D3DMATRIX projection = {};
        const float fNear = 1.0f;
        projection.m[0][0] = projection.m[1][1] = 1.0f;
        projection.m[2][2] = fFar / (fFar - fNear);
        projection.m[2][3] = 1.0f;
        projection.m[3][2] = -fNear * fFar / (fFar - fNear);
        m_pDevice->SetTransform(D3DTS_PROJECTION, &projection);
    }

    static bool GetView(SPlane* pPlanes, CVector3& vCamera)
    {
        if (s_pHost == nullptr)
            return false;
        std::memcpy(pPlanes, s_pHost->m_aPlanes, sizeof(s_pHost->m_aPlanes));
        vCamera = s_pHost->m_vCamera;
        return true;
    }

    // Grey lightmap pages of one value for a stage, one texture shared by every page.
    void SetLightmapStage(int nSlot, uint8_t byGrey)
    {
        IDirect3DTexture9* pTexture = nullptr;
        ASSERT_EQ(m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const uint32_t dwColor = 0xFF000000u | byGrey * 0x010101u;
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &dwColor, 4);
            }
        pTexture->UnlockRect(0);
        const int nPagesPerSide = 1 << (g_nHeightLevels - g_LandHeader.m_nPageLevel);
        m_Host.m_aPages[nSlot].assign(static_cast<size_t>(nPagesPerSide) * nPagesPerSide, pTexture);
    }

    // One frame: clear, the terrain, and the back buffer's pixels (ARGB) read back.
    std::vector<uint32_t> DrawFrame()
    {
        std::vector<uint32_t> pixels;
        EXPECT_EQ(m_pDevice->BeginScene(), D3D_OK);
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, CLEAR_COLOR, 1.0f, 0);
        m_Landscape.Render();
        EXPECT_EQ(m_pDevice->EndScene(), D3D_OK);
        IDirect3DSurface9* pSurface = nullptr;
        if (FAILED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pSurface)))
            return pixels;
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(pSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        {
            pixels.resize(SIZE * SIZE);
            for (uint32_t y = 0; y < SIZE; ++y)
                std::memcpy(&pixels[y * SIZE], static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch,
                            SIZE * 4);
            pSurface->UnlockRect();
        }
        pSurface->Release();
        return pixels;
    }

    SD3DDeviceStats Stats()
    {
        SD3DDeviceStats stats;
        m_pDevice->GetStats(&stats);
        return stats;
    }

    static constexpr uint32_t CLEAR_COLOR = 0xFF0000FF;
    static inline CTestDrawHost* s_pHost = nullptr;
    CScratchFolder m_Folder;
    std::string m_strOldFolder;
    Platform::CWindow m_Window;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    CTestDrawHost m_Host;
    SDeviceChoice m_Choice;
};
