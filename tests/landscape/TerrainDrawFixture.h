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
#include "support/BackBuffer.h"
#include "support/NullDevice.h"
#include "support/TerrainTestHost.h"
#include "support/TestSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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
        const std::filesystem::path data = GetTestDataFolder();
        const std::filesystem::path area = m_Folder / "Data/Areas/TestHills";
        std::filesystem::create_directories(area);
        for (const char* pszFile : {"TestHills-HM.tga", "TestHills.etl"})
            std::filesystem::copy_file(data / "Areas/TestHills" / pszFile, area / pszFile);
    }

    void TearDown() override
    {
        ReleaseDevice();
        CTerrainTestHost::Detach();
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
        const uint32_t dwProcessing =
            choice.m_bSoftware ? D3DCREATE_SOFTWARE_VERTEXPROCESSING : D3DCREATE_HARDWARE_VERTEXPROCESSING;
        m_pDevice = Support::CreateDevice(
            m_pD3D,
            Support::PictureParameters(SIZE, SIZE, choice.m_bOpenGL ? m_Window.GetNativeHandle() : nullptr),
            dwProcessing);
        ASSERT_NE(m_pDevice, nullptr);

        m_Host.m_pDevice = m_pDevice;
        m_Host.Attach();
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
        Support::ReleaseDevice(m_pD3D, m_pDevice);
        m_Host.m_pDevice = nullptr;
        m_Window.Destroy();
    }

    // A left-handed camera at vEye looking at vTarget with z up, 90 degrees both ways.
    void LookAt(const CVector3& vEye, const CVector3& vTarget)
    {
        m_Host.LookAt(vEye, vTarget, 1000.0f, 1.0f);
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
        EXPECT_EQ(m_pDevice->BeginScene(), D3D_OK);
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, CLEAR_COLOR, 1.0f, 0);
        m_Landscape.Render();
        EXPECT_EQ(m_pDevice->EndScene(), D3D_OK);
        return Support::ReadBackBuffer(m_pDevice).m_aPixels;
    }

    SD3DDeviceStats Stats()
    {
        SD3DDeviceStats stats;
        m_pDevice->GetStats(&stats);
        return stats;
    }

    static constexpr uint32_t CLEAR_COLOR = 0xFF0000FF;
    CScratchFolder m_Folder;
    std::string m_strOldFolder;
    Platform::CWindow m_Window;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    CTerrainTestHost m_Host;
    SDeviceChoice m_Choice;
};
