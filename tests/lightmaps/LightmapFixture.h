#pragma once

// A lightmap storage over the null device and lightmap files written by the game's own writer.

#include "EnvironmentFixture.h"

#include "core/Raster.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/LightFileWriter.h"
#include "lightmaps/LightmapsStorage.h"
#include "platform/d3d9/D3D9.h"
#include "support/NullDevice.h"

#include <algorithm>
#include <cstring>

// Stages with uniform-ish lighting: lumel (x, y) of stage s has channels that vary slowly, the
// base colour is 128 almost everywhere (so a texel shows its lighting unchanged).
inline SLightFileContent MakeLightContent(int32_t nSide, int32_t nTiles,
                                          const std::vector<double>& aDisplayTimes,
                                          int32_t nFormat = D3DFMT_A8R8G8B8)
{
    SLightFileContent content;
    content.m_nTileSide = nSide;
    content.m_nTiles = nTiles;
    content.m_nFormat = nFormat;
    const int32_t R = content.GetResolution();
    for (size_t s = 0; s < aDisplayTimes.size(); ++s)
    {
        content.m_aStages.push_back({aDisplayTimes[s], aDisplayTimes[s]});
        std::vector<uint8_t> aLight(size_t(R) * size_t(R) * 3);
        for (int32_t y = 0; y < R; ++y)
            for (int32_t x = 0; x < R; ++x)
                for (int c = 0; c < 3; ++c)
                    aLight[(size_t(y) * R + x) * 3 + c] = uint8_t(60 + 40 * int(s) + (x + y) / 4 + c * 10);
        content.m_aaLighting.push_back(std::move(aLight));
    }
    content.m_aBase.assign(size_t(R) * size_t(R) * 3, 128);
    return content;
}

// The content as a lightmap file at path, by the game's own writer.
inline void WriteLightContent(const SLightFileContent& content, const std::filesystem::path& path)
{
    std::vector<uint8_t> aBytes;
    std::string sError;
    EXPECT_TRUE(EncodeLightFile(content, aBytes, sError)) << sError;
    WriteAllBytes(path, aBytes);
}

class LightmapTest : public testing::Test
{
protected:
    void SetUp() override { CreateDevice({}); }

    void TearDown() override
    {
        m_Storage.Reset(true);
        ReleaseDevice();
    }

    // A null device without the given texture formats.
    void CreateDevice(const std::vector<D3DFORMAT>& aMissing)
    {
        m_Storage.Reset(true);
        ReleaseDevice();
        SAdapterDescription desc = Platform::MakeNullAdapterDescription();
        for (D3DFORMAT format : aMissing)
            std::erase(desc.m_aTextureFormats, format);
        ASSERT_TRUE(Support::CreateNullDevice(320, 240, &m_pD3D, &m_pDevice,
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING, desc));
        m_Storage.SetDevice(m_pDevice);
    }

    void ReleaseDevice()
    {
        Support::ReleaseDevice(m_pD3D, m_pDevice);
        m_Storage.SetDevice(nullptr);
    }

    std::string WriteLightFile(const SLightFileContent& content, const std::string& name = "Area.light")
    {
        const std::filesystem::path path = m_Folder / name;
        WriteLightContent(content, path);
        return path.string();
    }

    // The texel (u, v) of a stage's tile as blue, green, red (from 8888 or 565).
    std::array<int, 3> ReadTexel(int nStage, int32_t tx, int32_t ty, int32_t u, int32_t v)
    {
        IDirect3DTexture9* pTexture =
            m_Storage.GetStage(nStage)->GetTextures()[tx * m_Storage.GetTiles() + ty];
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(pTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const uint8_t* pRow = static_cast<const uint8_t*>(locked.pBits) + size_t(v) * size_t(locked.Pitch);
        std::array<int, 3> texel;
        if (m_Storage.GetTextureFormat() == D3DFMT_R5G6B5)
        {
            const int n = pRow[u * 2] | pRow[u * 2 + 1] << 8;
            texel = {(n & 31) << 3, ((n >> 5) & 63) << 2, (n >> 11) << 3};
        }
        else
            texel = {pRow[u * 4], pRow[u * 4 + 1], pRow[u * 4 + 2]};
        pTexture->UnlockRect(0);
        return texel;
    }

    CEnvironmentScratch m_Folder;
    LightmapsStorage m_Storage;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};
