// A colour morph's overlay drawn over the ground through the terrain's patches, on the OpenGL
// device: the ground under the morph turns towards its colour, the rest of the picture stays as it
// was, and a morph that has not begun draws nothing.

#include "landscape/TerrainDrawFixture.h"
#include "lightmaps/LightmapFixture.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/CBitmapMorph.h"
#include "morphs/CHeightMorph.h"
#include "render/D3DWrapper.h"
#include "support/RenderTestApp.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
double s_dNow = 0.0;

class MorphPictureTest : public TerrainDrawTest
{
protected:
    // nTileSide x nTiles: the lightmap's tiles (R = (side - 2) x tiles).
    void StartWithMorphs(int32_t nTileSide = 66, int32_t nTiles = 2)
    {
        s_dNow = 100.0;
        g_pfnMorphClock = [] { return s_dNow; };
        Start({true, 0, false});
        if (HasFatalFailure())
            return;
        SetLightmapStage(0, 128);
        m_Landscape.m_nStageA = 0;
        m_Landscape.m_nStageB = -1;
        m_Landscape.m_dwStageBlend = 0;
        // The overlays are built from the lightmap storage's stage and base colour.
        std::vector<uint8_t> aBytes;
        std::string sError;
        ASSERT_TRUE(EncodeLightFile(MakeLightContent(nTileSide, nTiles, {6.0}), aBytes, sError)) << sError;
        WriteAllBytes(m_Folder / "Area.light", aBytes);
        ASSERT_TRUE(g_LightmapsStorage.LoadFile((m_Folder / "Area.light").c_str()));
        // The scratch textures come from a wrapper on the test's device.
        m_pWrapper = new D3DWrapper;
        m_pWrapper->m_pDevice = m_pDevice;
        m_pDevice->AddRef();
        m_pWrapper->m_fFarPlane = m_pWrapper->m_fObjectsFarPlane = 1000.0f;
        m_pWrapper->m_nFogMode = D3DFOG_NONE; // the test's camera has no fog distances
        m_App.m_pApp->m_pD3DWrapper = m_pWrapper;
        m_Landscape.SetGroundPass(&GroundPass, this);
        ASSERT_NE(m_Landscape.m_pBitmapMorphManager, nullptr);
    }
    void TearDown() override
    {
        if (m_Landscape.m_pBitmapMorphManager != nullptr)
            m_Landscape.m_pBitmapMorphManager->Reset();
        m_Landscape.SetGroundPass(nullptr, nullptr);
        g_LightmapsStorage.Reset(true);
        if (m_pWrapper != nullptr)
        {
            m_pWrapper->ReleaseTextures();
            m_pWrapper->m_pDevice->Release();
            m_pWrapper->m_pDevice = nullptr;
            m_App.m_pApp->m_pD3DWrapper = nullptr;
            delete m_pWrapper;
        }
        TerrainDrawTest::TearDown();
    }
    // The world's ground pass, as the grid runs it: the morphs the render pass queued.
    static void GroundPass(void* pUser)
    {
        CLandscape& landscape = static_cast<MorphPictureTest*>(pUser)->m_Landscape;
        landscape.BeginPatchDrawing();
        landscape.m_pBitmapMorphManager->DrawMorphs();
        landscape.EndPatchDrawing();
    }
    std::vector<uint32_t> DrawWith(CBitmapMorph* pMorph)
    {
        if (pMorph != nullptr)
            m_Landscape.m_pBitmapMorphManager->QueueForDrawing(pMorph);
        return DrawFrame();
    }
    CBitmapMorph* AddRed(double dEnd, int32_t nHalf = 12)
    {
        // A square of lumels around the point (64, 60) of the ground, which the camera looks at.
        float fX = 0.0f, fY = 0.0f;
        WorldToLightmap(fX, fY, 64.0f, 60.0f);
        const SIntRect rc = {static_cast<int32_t>(fX) - nHalf, static_cast<int32_t>(fY) - nHalf,
                             static_cast<int32_t>(fX) + nHalf, static_cast<int32_t>(fY) + nHalf};
        std::vector<uint8_t> aRed(static_cast<size_t>(rc.GetWidth()) * rc.GetHeight() * 4);
        for (size_t i = 0; i < aRed.size(); i += 4)
        {
            aRed[i + 2] = 255;
            aRed[i + 3] = 255;
        }
        return m_Landscape.m_pBitmapMorphManager->AddMorph(rc, true, dEnd, aRed.data(), rc.GetWidth() * 4,
                                                           true, true, nullptr, 0);
    }

    // Pixels that differ from the plain picture, and how many of them moved towards red.
    static std::pair<size_t, size_t> CountRedder(const std::vector<uint32_t>& plain,
                                                 const std::vector<uint32_t>& tinted)
    {
        size_t nChanged = 0, nRedder = 0;
        for (size_t i = 0; i < plain.size() && i < tinted.size(); ++i)
        {
            if (tinted[i] == plain[i])
                continue;
            ++nChanged;
            const int nRedBefore = (plain[i] >> 16) & 0xFF, nBlueBefore = plain[i] & 0xFF;
            const int nRedAfter = (tinted[i] >> 16) & 0xFF, nBlueAfter = tinted[i] & 0xFF;
            nRedder += nRedAfter - nBlueAfter > nRedBefore - nBlueBefore ? 1 : 0;
        }
        return {nChanged, nRedder};
    }

    CRenderTestApp m_App;
    D3DWrapper* m_pWrapper = nullptr;
};

TEST_F(MorphPictureTest, AColourMorphTintsTheGroundUnderIt)
{
    StartWithMorphs();
    if (HasFatalFailure())
        return;
    const std::vector<uint32_t> plain = DrawWith(nullptr);
    ASSERT_EQ(plain.size(), size_t(SIZE * SIZE));
    // Not begun yet: drawn with alpha 0, which the alpha test drops.
    CBitmapMorph* pLater = AddRed(s_dNow + 10.0);
    ASSERT_NE(pLater, nullptr);
    EXPECT_EQ(DrawWith(pLater), plain);
    m_Landscape.m_pBitmapMorphManager->Reset();
    // At full strength the ground under the morph turns red, nothing else changes.
    CBitmapMorph* pNow = AddRed(s_dNow);
    ASSERT_NE(pNow, nullptr);
    const std::vector<uint32_t> tinted = DrawWith(pNow);
    ASSERT_EQ(tinted.size(), plain.size());
    const auto [nChanged, nRedder] = CountRedder(plain, tinted);
    EXPECT_GT(nChanged, plain.size() / 100);
    EXPECT_LT(nChanged, plain.size() / 2);
    EXPECT_GT(nRedder, nChanged * 9 / 10);
    EXPECT_EQ(m_Landscape.m_pBitmapMorphManager->m_nDrawCount, 3);
}

TEST_F(MorphPictureTest, AMorphWiderThanTheScratchTexturesIsDrawnWhole)
{
    // 384 lumels a side; the morph covers 300 of them, more than the largest pooled texture holds.
    StartWithMorphs(130, 3);
    if (HasFatalFailure())
        return;
    const std::vector<uint32_t> plain = DrawWith(nullptr);
    CBitmapMorph* pSmall = AddRed(s_dNow, 12);
    ASSERT_NE(pSmall, nullptr);
    const auto [nSmall, nSmallRedder] = CountRedder(plain, DrawWith(pSmall));
    m_Landscape.m_pBitmapMorphManager->Reset();
    CBitmapMorph* pLarge = AddRed(s_dNow, 150);
    ASSERT_NE(pLarge, nullptr);
    ASSERT_EQ(pLarge->m_rcLumels.GetWidth(), 300);
    const auto [nLarge, nLargeRedder] = CountRedder(plain, DrawWith(pLarge));
    EXPECT_GT(nSmall, 0u);
    EXPECT_GT(nLarge, nSmall * 4);
    EXPECT_GT(nLargeRedder, nLarge * 9 / 10);
}
} // namespace
