// The game's spot host and the ground's colour: a colour morph running under a spot shows in the
// spot's raster as far as the morph has come, and only over the morph's rectangle.

#include "../landscape/TerrainFixture.h"
#include "lightmaps/LightmapFixture.h"
#include "lightmaps/LightmapsStorage.h"
#include "lights/CLightSource.h"
#include "lights/CLightSpots.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/CBitmapMorph.h"
#include "morphs/CHeightMorph.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
double s_dNow = 0.0;

class LightSpotColorTest : public TerrainTest
{
protected:
    void SetUp() override
    {
        s_dNow = 100.0;
        m_pfnOldClock = g_pfnMorphClock;
        g_pfnMorphClock = [] { return s_dNow; };
        // 64 flat cells of 2 m under a lightmap of 128 lumels: one colour pixel a metre, grey 128.
        MakeTerrain(
            6, [](int, int) { return 0; }, 4, 2.0f, 0.05f);
        WriteLightContent(MakeLightContent(66, 2, {12.0}), m_Folder / "Spot.light");
        ASSERT_TRUE(g_LightmapsStorage.LoadFile((m_Folder / "Spot.light").c_str()));
        ASSERT_EQ(GetLightmapResolution(), 128);
        m_Landscape.m_pBitmapMorphManager = new BitmapMorphManager(&m_Landscape);
        m_Spots.SetHost(GetDefaultLightSpotHost());
        m_Spots.SetLandscape(&m_Landscape);

        // A light 5 m over (64, 64) whose intensity is a quarter of full everywhere: grey 128
        // becomes 64. Raster texel i lies at x = 44.5 + i.
        m_Light.m_Light.Position = {64.0f, 64.0f, 5.0f};
        m_Light.m_Light.Range = 20.0f;
        m_Light.m_afSpotAttenuation[0] = 4.0f;
        m_Light.m_afSpotAttenuation[1] = 0.0f;
        m_Light.m_afSpotAttenuation[2] = 0.0f;
        m_Light.m_nSpotSize = RASTER;
        m_Light.m_fSpotLumelSize = 1.0f;
    }
    void TearDown() override
    {
        m_Landscape.m_pBitmapMorphManager->Reset();
        TerrainTest::TearDown();
        g_LightmapsStorage.Reset(true);
        g_pfnMorphClock = m_pfnOldClock;
    }

    // Raster A's texels, 32-bit, as the host sees the ground now.
    std::vector<uint8_t> Rasterize()
    {
        std::vector<uint8_t> aBits(size_t(RASTER) * RASTER * 4, 0);
        SSpotRaster raster{aBits.data(), RASTER * 4};
        m_Spots.Rasterize(m_Light, &raster, nullptr, false);
        return aBits;
    }
    // Red and green of texel (i, j).
    static int Red(const std::vector<uint8_t>& aBits, int i, int j)
    {
        return aBits[(size_t(j) * RASTER + i) * 4 + 2];
    }
    static int Green(const std::vector<uint8_t>& aBits, int i, int j)
    {
        return aBits[(size_t(j) * RASTER + i) * 4 + 1];
    }

    static constexpr int RASTER = 40;
    double (*m_pfnOldClock)() = nullptr;
    CEnvironmentScratch m_Folder;
    CLightSpots m_Spots;
    CLightSource m_Light{nullptr};
};
} // namespace

TEST_F(LightSpotColorTest, AColourMorphUnderASpotShowsAsFarAsItHasCome)
{
    const std::vector<uint8_t> before = Rasterize();
    EXPECT_EQ(Red(before, 30, 20), 64);
    EXPECT_EQ(Green(before, 30, 20), 64);

    // Opaque red over lumels 64 to 80 across, 40 to 90 down, from time 100 to 110.
    const SIntRect rc{64, 40, 80, 90};
    std::vector<uint8_t> aRed(size_t(rc.GetWidth()) * rc.GetHeight() * 4);
    for (size_t i = 0; i < aRed.size(); i += 4)
    {
        aRed[i + 2] = 255;
        aRed[i + 3] = 255;
    }
    ASSERT_NE(m_Landscape.m_pBitmapMorphManager->AddMorph(rc, true, 110.0, aRed.data(), rc.GetWidth() * 4,
                                                          true, true, nullptr, 0),
              nullptr);
    struct SCase
    {
        double dNow;
        int nRed, nGreen; // inside the morph, at x = 74.5
    } aCases[] = {{100.0, 64, 64}, {105.0, 96, 32}, {110.0, 127, 0}};
    for (const SCase& c : aCases)
    {
        s_dNow = c.dNow;
        const std::vector<uint8_t> bits = Rasterize();
        EXPECT_NEAR(Red(bits, 30, 20), c.nRed, 1) << c.dNow;
        EXPECT_NEAR(Green(bits, 30, 20), c.nGreen, 1) << c.dNow;
        // Beside the morph (x = 49.5) the ground keeps its grey.
        EXPECT_EQ(Red(bits, 5, 20), 64) << c.dNow;
        EXPECT_EQ(Green(bits, 5, 20), 64) << c.dNow;
    }
}
