// The lighting computation over links of our own: the light table, shadow rays scaled by the
// cube of the hit fraction, samples per lumel by the quality cap, clamping, the grid-to-lumel
// rectangle, and the check of a stage against a fresh computation.

#include "LightmapFixture.h"

#include "lightmaps/LightingLinks.h"

#include <gtest/gtest.h>

namespace
{

struct SFakeWorld
{
    CVector3 m_vNormal{0.0f, 0.0f, 1.0f};
    uint32_t m_dwSky = 0;
    uint32_t m_dwSun = 0;
    CVector3 m_vSun{0.6f, 0.0f, 0.8f};
    bool m_bHit = false;
    float m_fHitT = 1.0f;
    int m_nHeights = 0;
    int m_nRays = 0;
    CVector3 m_vLastFrom, m_vLastTo;
};
SFakeWorld g_Fake;

class LightmapComputationTest : public LightmapTest
{
protected:
    void SetUp() override
    {
        LightmapTest::SetUp();
        g_Fake = SFakeWorld();
        g_LightingLinks.pfnGetExtent = [](float& w, float& h) { w = h = 64.0f; };
        g_LightingLinks.pfnGetHeight = [](float, float)
        {
            ++g_Fake.m_nHeights;
            return 5.0f;
        };
        g_LightingLinks.pfnGetNormal = [](float, float, CVector3& n) { n = g_Fake.m_vNormal; };
        g_LightingLinks.pfnCastShadowRay = [](const CVector3& a, const CVector3& b, uint32_t, float& t)
        {
            ++g_Fake.m_nRays;
            g_Fake.m_vLastFrom = a;
            g_Fake.m_vLastTo = b;
            t = g_Fake.m_fHitT;
            return g_Fake.m_bHit;
        };
        g_LightingLinks.pfnGetBodyLight = [](int nBody, double, CVector3& d, uint32_t& c)
        {
            d = g_Fake.m_vSun;
            c = nBody == 0 ? g_Fake.m_dwSun : 0;
            return true;
        };
        g_LightingLinks.pfnGetSkyColor = [](double) { return g_Fake.m_dwSky; };
        ASSERT_TRUE(m_Storage.LoadFile(WriteLightFile(Uniform(30)).c_str()));
        m_Storage.SetDefaultAreaParameters();
        m_Storage.SetShadowQuality(0);
    }
    void TearDown() override
    {
        g_LightingLinks = SLightingLinks();
        LightmapTest::TearDown();
    }

    // One tile of 32 lumels, two stages, every lumel of the given grey.
    static SLightFileContent Uniform(uint8_t nGrey)
    {
        SLightFileContent content = MakeLightContent(34, 1, {6.0, 18.0});
        for (std::vector<uint8_t>& aLight : content.m_aaLighting)
            aLight.assign(aLight.size(), nGrey);
        return content;
    }

    // Lumel (3, 4) as red, green, blue.
    std::array<int, 3> Lumel()
    {
        uint32_t dwPacked = 0;
        int32_t nNext = 0;
        m_Storage.ComputeLumels(12.0, {3, 4, 4, 5}, &dwPacked, 4, 0, 1, &nNext);
        EXPECT_EQ(nNext, 1);
        return {int(dwPacked >> 16 & 255), int(dwPacked >> 8 & 255), int(dwPacked & 255)};
    }
};

TEST_F(LightmapComputationTest, AmbientAndTheSkysShareUnderABlackSky)
{
    EXPECT_EQ(Lumel(), (std::array<int, 3>{30, 30, 30}));
    EXPECT_EQ(m_Storage.GetLightCount(), 0);
    // Sky (red 32, green 64, blue 96): 0.1 of it joins the ambient, 0.2 shines from straight above.
    g_Fake.m_dwSky = 0x204060;
    EXPECT_EQ(Lumel(), (std::array<int, 3>{39, 49, 58}));
    EXPECT_EQ(m_Storage.GetLightCount(), 1);
    EXPECT_EQ(m_Storage.GetLight(0).m_nShadowMask, 0); // from the zenith: no shadow rays
    EXPECT_EQ(g_Fake.m_nRays, 0);
    // A face turned away from every light gets the ambient alone.
    g_Fake.m_vNormal = CVector3(0.0f, 0.0f, -1.0f);
    EXPECT_EQ(Lumel(), (std::array<int, 3>{33, 36, 39}));
}

TEST_F(LightmapComputationTest, OccludersScaleTheLightByTheCubeOfTheirDistance)
{
    g_Fake.m_dwSun = 0xC8C8C8; // 200 each; d = 0.8 on flat ground
    EXPECT_EQ(Lumel()[0], 30 + 160);
    ASSERT_GT(g_Fake.m_nRays, 0);
    // The ray runs from 0.1 above the ground toward the sun for ShadowDistance (40).
    EXPECT_NEAR(g_Fake.m_vLastFrom.z, 5.1f, 1e-5f);
    EXPECT_NEAR((g_Fake.m_vLastTo - g_Fake.m_vLastFrom).Length(), 40.0f, 1e-3f);
    g_Fake.m_bHit = true;
    g_Fake.m_fHitT = 0.5f; // 0.125 of the light
    EXPECT_EQ(Lumel()[1], 30 + 20);
    g_Fake.m_fHitT = 0.1f; // 0.001 of the light: 0.16
    EXPECT_EQ(Lumel()[2], 30);
    // The sun below the horizon (black) lights nothing.
    g_Fake.m_dwSun = 0;
    g_Fake.m_bHit = false;
    EXPECT_EQ(Lumel()[0], 30);
}

TEST_F(LightmapComputationTest, SamplesPerLumelFollowTheQualityCap)
{
    struct SCase
    {
        int m_nQuality, m_nSamples;
    } const aCases[] = {{0, 1}, {1, 4}, {2, 9}};
    for (const SCase& c : aCases)
    {
        m_Storage.SetShadowQuality(c.m_nQuality);
        g_Fake.m_nHeights = 0;
        Lumel();
        EXPECT_EQ(g_Fake.m_nHeights, c.m_nSamples) << c.m_nQuality;
    }
    // The whole-rectangle relight takes Subsampling whatever the cap, or one sample.
    m_Storage.SetShadowQuality(0);
    std::vector<uint32_t> aOut(4);
    g_Fake.m_nHeights = 0;
    ASSERT_TRUE(m_Storage.RelightRect(12.0, 7, false, {0, 0, 2, 2}, aOut.data(), 8, false));
    EXPECT_EQ(g_Fake.m_nHeights, 4 * 9);
    g_Fake.m_nHeights = 0;
    ASSERT_TRUE(m_Storage.RelightRect(12.0, 0, true, {0, 0, 2, 2}, aOut.data(), 8, false));
    EXPECT_EQ(g_Fake.m_nHeights, 4);
}

TEST_F(LightmapComputationTest, ChannelsClamp)
{
    g_Fake.m_dwSun = 0xFFFFFF;
    g_Fake.m_dwSky = 0xFFFFFF;
    g_Fake.m_vSun = CVector3(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(Lumel(), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(LightmapComputationTest, CheckLightmapComparesTheStageWithAFreshComputation)
{
    // The file's lighting is the ambient 30 everywhere, as a black sky gives it.
    EXPECT_TRUE(m_Storage.CheckLightmap(0));
    EXPECT_TRUE(m_Storage.CheckLightmap(1));
    g_Fake.m_dwSun = 0x404040;
    EXPECT_FALSE(m_Storage.CheckLightmap(0));
    // A change of the stored lighting is seen too.
    g_Fake.m_dwSun = 0;
    SRasterRegion region;
    ASSERT_TRUE(m_Storage.GetStage(1)->BeginWrite({5, 5, 6, 6}, true, region));
    std::memset(region.m_pPixels, 33, 3);
    ASSERT_TRUE(m_Storage.GetStage(1)->EndWrite(region));
    EXPECT_FALSE(m_Storage.CheckLightmap(1));
}

TEST(LightmapGrid, GridRectangleToLumels)
{
    struct SCase
    {
        SIntRect m_Cells;
        int32_t m_nCells, m_nResolution;
        SIntRect m_Expected;
    } const aCases[] = {
        {{4, 4, 8, 8}, 16, 32, {6, 6, 16, 16}},    // a margin of one cell below, two lumels a cell
        {{0, 0, 16, 16}, 16, 32, {0, 0, 32, 32}},  // the whole map
        {{10, 3, 20, 9}, 16, 32, {18, 4, 32, 18}}, // past the map: limited to N, then R
        {{5, 5, 7, 7}, 256, 128, {2, 2, 4, 4}},    // half a lumel a cell: floor and ceil
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(LightmapsStorage::GridRectToLumels(c.m_Cells, c.m_nCells, c.m_nResolution), c.m_Expected);
}

} // namespace
