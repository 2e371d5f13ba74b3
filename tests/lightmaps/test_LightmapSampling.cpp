// The lighting computation's samples over a real terrain: where the samples of a lumel lie, which
// normal lights them (the blend of the vertex normals or the triangle's), shadows of the terrain
// cast through the landscape's own ray test, and the quick relight of morphed ground.

#include "LightmapFixture.h"

#include "core/CTgaImage.h"
#include "landscape/CErrorMap.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/CLandscape.h"
#include "landscape/CLandscapeRect.h"
#include "landscape/LandFile.h"
#include "landscape/TerrainParameters.h"
#include "lightmaps/LightingLinks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{

struct SSamplingWorld
{
    CLandscape* m_pLandscape = nullptr;
    CVector3 m_vSun{0.0f, 0.0f, 1.0f};
    uint32_t m_dwSun = 0;
    std::vector<CVector3> m_aHeightCalls; // x, y of every height asked for
    int m_nNormalCalls = 0;
    int m_nRays = 0;
};
SSamplingWorld g_World;

// 32 x 32 cells of 1 m (one lumel a cell: the stage file has 32 lumels a side), links to the
// landscape's own queries and ray test, a sun the test places.
class LightmapSamplingTest : public LightmapTest
{
protected:
    void SetUp() override
    {
        LightmapTest::SetUp();
        g_World = SSamplingWorld();
        g_World.m_pLandscape = &m_Landscape;
        g_LightingLinks.pfnGetExtent = [](float& w, float& h) { w = h = g_World.m_pLandscape->GetMapSize(); };
        g_LightingLinks.pfnGetHeight = [](float x, float y)
        {
            g_World.m_aHeightCalls.emplace_back(x, y, 0.0f);
            return g_World.m_pLandscape->GetHeight(CVector3(x, y, 0.0f));
        };
        g_LightingLinks.pfnGetNormal = [](float x, float y, CVector3& n)
        {
            ++g_World.m_nNormalCalls;
            g_World.m_pLandscape->GetNormal(n, CVector3(x, y, 0.0f));
        };
        g_LightingLinks.pfnMakeNormals = [](const CVector3& a, const CVector3& b)
        { return new CLandscapeRect(a, b); };
        g_LightingLinks.pfnCastShadowRay =
            [](const CVector3& a, const CVector3& b, uint32_t dwFlags, float& t)
        {
            ++g_World.m_nRays;
            return (dwFlags & 1) != 0 && g_World.m_pLandscape->IntersectRay(a, b, t, nullptr);
        };
        g_LightingLinks.pfnGetBodyLight = [](int nBody, double, CVector3& d, uint32_t& c)
        {
            d = g_World.m_vSun;
            c = nBody == 0 ? g_World.m_dwSun : 0;
            return true;
        };
        SLightFileContent content = MakeLightContent(34, 1, {6.0, 18.0});
        ASSERT_TRUE(m_Storage.LoadFile(WriteLightFile(content).c_str()));
        m_Storage.SetDefaultAreaParameters();
        m_Storage.SetShadowQuality(0);
    }
    void TearDown() override
    {
        g_LightingLinks = SLightingLinks();
        m_Landscape.FreeData();
        LightmapTest::TearDown();
    }

    void MakeTerrain(const std::function<int(int, int)>& height)
    {
        m_Landscape.FreeData();
        g_fGridScale = 1.0f;
        g_fHeightScale = 0.01f;
        const int nLevels = 5, N = 32;
        std::vector<uint8_t> tga(18, 0);
        tga[2] = 3;
        tga[12] = tga[14] = N + 1;
        tga[16] = 8;
        tga.resize(tga.size() + size_t(N + 1) * size_t(N + 1), 128);
        CTgaImage picture;
        ASSERT_EQ(picture.LoadFromMemory(tga.data(), tga.size()), tgaLOADED);
        ASSERT_TRUE(g_HeightField.CreateFromPicture(nLevels, picture, false));
        for (int y = 0; y <= N; ++y)
            for (int x = 0; x <= N; ++x)
                g_pHeights[y * g_nHeightSide + x] = static_cast<int16_t>(height(x, y));
        g_nGridCells = N;
        g_LandHeader = SLandHeader();
        g_LandHeader.m_nBaseLevel = 4;
        g_LandHeader.m_nPageLevel = 5;
        ASSERT_TRUE(g_HeightPyramid.Build(4, nLevels));
        ASSERT_TRUE(g_ErrorMap.Build());
        m_Landscape.RecomputeParameters();
    }

    uint32_t ComputeOne(int32_t x, int32_t y, const CLandscapeRect* pNormals = nullptr)
    {
        uint32_t dwPacked = 0;
        int32_t nNext = 0;
        m_Storage.ComputeLumels(12.0, {x, y, x + 1, y + 1}, &dwPacked, 4, 0, 1, &nNext, false, nullptr,
                                nullptr, pNormals);
        EXPECT_EQ(nNext, 1);
        return dwPacked;
    }

    CLandscape m_Landscape;
};

int Red(uint32_t dwPacked)
{
    return int(dwPacked >> 16 & 255);
}

} // namespace

TEST_F(LightmapSamplingTest, AHillShadowsTheGroundAwayFromTheSun)
{
    // A ridge 10 m high along x = 15 .. 17 on flat ground; a low morning sun from the east.
    MakeTerrain([](int x, int) { return x >= 15 && x <= 17 ? 1000 : 0; });
    g_World.m_vSun = CVector3(0.8f, 0.0f, 0.6f);
    g_World.m_dwSun = 0xC8C8C8;
    std::vector<uint32_t> aLumels(size_t(32) * 32);
    ASSERT_TRUE(m_Storage.RelightRect(8.0, 1, false, {0, 0, 32, 32}, aLumels.data(), 32 * 4, false));
    const int nWest = Red(aLumels[16 * 32 + 10]), nEast = Red(aLumels[16 * 32 + 24]);
    // East of the ridge the flat ground takes 0.6 of the sun; west of it, 5 m from its foot, the
    // ridge hides the sun so near the point that nothing of it is left.
    EXPECT_EQ(nEast, 30 + 120);
    EXPECT_EQ(nWest, 30);
    // Far enough west the ray toward the sun clears the ridge's top.
    EXPECT_EQ(Red(aLumels[16 * 32 + 0]), 30 + 120);
    // The same relight without shadow rays lights both sides alike.
    ASSERT_TRUE(m_Storage.RelightRect(8.0, 0, false, {0, 0, 32, 32}, aLumels.data(), 32 * 4, false));
    EXPECT_EQ(Red(aLumels[16 * 32 + 10]), nEast);
}

TEST_F(LightmapSamplingTest, SamplesSpreadEvenlyOverTheLumelRowByRow)
{
    MakeTerrain([](int, int) { return 0; });
    struct SCase
    {
        int m_nQuality;
        int m_nPerSide;
    } const aCases[] = {{0, 1}, {1, 2}, {2, 3}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_nQuality);
        m_Storage.SetShadowQuality(c.m_nQuality);
        g_World.m_aHeightCalls.clear();
        ComputeOne(3, 4);
        const int n = c.m_nPerSide;
        ASSERT_EQ(g_World.m_aHeightCalls.size(), size_t(n * n));
        // One world unit a lumel: sample (i, j) at (x + (i + 0.5) / n, y + (j + 0.5) / n), i fastest.
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                const CVector3& v = g_World.m_aHeightCalls[size_t(j * n + i)];
                EXPECT_FLOAT_EQ(v.x, 3.0f + (float(i) + 0.5f) / float(n));
                EXPECT_FLOAT_EQ(v.y, 4.0f + (float(j) + 0.5f) / float(n));
            }
    }
}

TEST_F(LightmapSamplingTest, TheVertexNormalsBlendAcrossTheCell)
{
    // A single peak: the triangles around it are planes, their vertex normals lean every way.
    MakeTerrain([](int x, int y) { return x == 10 && y == 10 ? 300 : 0; });
    g_World.m_vSun = CVector3(0.6f, 0.0f, 0.8f);
    g_World.m_dwSun = 0xFFFFFF;
    const CLandscapeRect normals(CVector3(8.0f, 8.0f, 0.0f), CVector3(12.0f, 12.0f, 0.0f));
    ASSERT_EQ(normals.m_nCountX, 5);
    ASSERT_EQ(normals.m_nCountY, 5);
    struct SCase
    {
        float x, y;
    } const aCases[] = {{9.5f, 9.5f}, {10.25f, 9.75f}, {11.5f, 10.5f}, {12.0f, 12.0f}, {8.0f, 11.0f}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const float gx = c.x - 8.0f, gy = c.y - 8.0f;
        const int ix = std::min(int(gx), 3), iy = std::min(int(gy), 3);
        const float fx = gx - float(ix), fy = gy - float(iy);
        CVector3 n00, n10, n01, n11;
        g_HeightField.GetVertexNormal(n00, 8 + ix, 8 + iy);
        g_HeightField.GetVertexNormal(n10, 9 + ix, 8 + iy);
        g_HeightField.GetVertexNormal(n01, 8 + ix, 9 + iy);
        g_HeightField.GetVertexNormal(n11, 9 + ix, 9 + iy);
        CVector3 vExpected =
            n00 * ((1 - fx) * (1 - fy)) + n10 * (fx * (1 - fy)) + n01 * ((1 - fx) * fy) + n11 * (fx * fy);
        vExpected = vExpected * (1.0f / vExpected.Length());
        const CVector3 v = normals.GetBlendedNormal(c.x, c.y);
        EXPECT_NEAR(v.x, vExpected.x, 1e-5f);
        EXPECT_NEAR(v.y, vExpected.y, 1e-5f);
        EXPECT_NEAR(v.z, vExpected.z, 1e-5f);
    }

    // A lumel lit on the blend differs from one lit on the triangles' normals, and the blend is
    // what lights it: with one sample at (9.5, 9.5), d = blended normal . sun.
    g_World.m_nNormalCalls = 0;
    const uint32_t dwBlended = ComputeOne(9, 9, &normals);
    EXPECT_EQ(g_World.m_nNormalCalls, 0);
    const float d = normals.GetBlendedNormal(9.5f, 9.5f).Dot(g_World.m_vSun);
    EXPECT_EQ(Red(dwBlended), std::min(255, int(30.0f + d * 255.0f)));
    EXPECT_NE(ComputeOne(9, 9), dwBlended);
    EXPECT_EQ(g_World.m_nNormalCalls, 1);

    // The whole-rectangle relight makes the normals itself when asked, the same as given ones.
    std::vector<uint32_t> aMade(16), aGiven(16);
    ASSERT_TRUE(m_Storage.RelightRect(12.0, 0, false, {8, 8, 12, 12}, aMade.data(), 16, false, true));
    ASSERT_TRUE(
        m_Storage.RelightRect(12.0, 0, false, {8, 8, 12, 12}, aGiven.data(), 16, false, false, &normals));
    EXPECT_EQ(aMade, aGiven);
}

TEST_F(LightmapSamplingTest, TheQuickRelightTakesOneCentredSampleOnTheTrianglesNormalWithoutRays)
{
    MakeTerrain([](int x, int y) { return (x * 37 + y * 11) % 200; });
    g_World.m_vSun = CVector3(0.6f, 0.0f, 0.8f);
    g_World.m_dwSun = 0x808080;
    std::vector<uint32_t> aLumels(6);
    ASSERT_TRUE(m_Storage.RelightRect(12.0, 0, true, {4, 7, 7, 9}, aLumels.data(), 12, false));
    ASSERT_EQ(g_World.m_aHeightCalls.size(), 6u);
    EXPECT_EQ(g_World.m_nNormalCalls, 6);
    EXPECT_EQ(g_World.m_nRays, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            const CVector3& v = g_World.m_aHeightCalls[size_t(y * 3 + x)];
            EXPECT_FLOAT_EQ(v.x, 4.5f + float(x));
            EXPECT_FLOAT_EQ(v.y, 7.5f + float(y));
            CVector3 n;
            m_Landscape.GetNormal(n, v);
            const float d = std::max(0.0f, n.Dot(g_World.m_vSun));
            EXPECT_EQ(Red(aLumels[size_t(y * 3 + x)]), int(30.0f + d * 128.0f));
        }
}

TEST_F(LightmapSamplingTest, EachLightCarriesItsDepthVector)
{
    MakeTerrain([](int, int) { return 0; });
    g_World.m_vSun = CVector3(0.6f, 0.0f, 0.8f);
    g_World.m_dwSun = 0x808080;
    m_Storage.SetupLights(12.0, 7);
    ASSERT_EQ(m_Storage.GetLightCount(), 1);
    const LightmapsStorage::SLight& light = m_Storage.GetLight(0);
    // -direction / ShadowDistance (40): a point's depth along the light in shadow distances.
    EXPECT_FLOAT_EQ(light.m_vDepth.x, -0.6f / 40.0f);
    EXPECT_FLOAT_EQ(light.m_vDepth.y, 0.0f);
    EXPECT_FLOAT_EQ(light.m_vDepth.z, -0.8f / 40.0f);
    EXPECT_FLOAT_EQ(light.m_vRay.x, 24.0f);
}
