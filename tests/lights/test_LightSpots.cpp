// Light spots as the lights throw them: the footprint and its reach, the resolution that follows
// the camera, rasters kept until the light or the ground changes, and the console parameters.
// Runs on the null device, whose textures keep what is written into them.

#include "../landscape/TessellateFixture.h"
#include "LightSpotFixture.h"
#include "lights/CLightManager.h"
#include "lights/CLightSource.h"
#include "lights/CLightSpots.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr float GROUND = 10.0f; // metres: the flat ground of the tests

class LightSpotTest : public TessellateTest
{
protected:
    void SetUp() override
    {
        TessellateTest::SetUp();
        // 64 cells of 2 m, flat at 10 m (200 units of 5 cm).
        MakeTerrain(
            6, [](int, int) { return 200; }, 4, 2.0f, 0.05f);
        m_Host.m_pDevice = m_pDevice;
        m_Spots.SetHost(&m_Host);
        m_Spots.SetLandscape(&m_Landscape);
        m_Host.m_vCamera = CVector3(64.0f, 0.0f, 40.0f);
    }
    void TearDown() override
    {
        m_pLight.reset();
        TessellateTest::TearDown();
    }

    // A white diffuse light at (x, y, z) falling off as 1 + d^2 / 10 within its range.
    CLightSource& MakeLight(float x, float y, float z, float fRange, CLightManager* pManager = nullptr)
    {
        m_pLight = std::make_unique<CLightSource>(pManager);
        D3DLIGHT9& l = m_pLight->m_Light;
        l.Position = {x, y, z};
        l.Range = fRange;
        l.Attenuation0 = 1.0f;
        l.Attenuation1 = 0.0f;
        l.Attenuation2 = 0.1f;
        m_pLight->Changed(true, true);
        return *m_pLight;
    }

    void Draw()
    {
        m_Spots.Begin();
        m_Spots.DrawSpot(*m_pLight);
        m_Spots.End();
    }

    CTestSpotHost m_Host;
    CLightSpots m_Spots;
    std::unique_ptr<CLightSource> m_pLight;
};
} // namespace

TEST_F(LightSpotTest, ALightCastsNoSpotWhereItCannotReachTheGround)
{
    struct SCase
    {
        const char* pszName;
        float z;
        bool bSpot;
    } aCases[] = {
        {"just beyond reach above", GROUND + 10.0f - 0.009f, false},
        {"just within reach above", GROUND + 10.0f - 0.05f, true},
        {"just beyond reach below", GROUND - 10.0f + 0.009f, false},
        {"on the ground", GROUND, true},
    };
    for (const SCase& c : aCases)
    {
        CLightSource& light = MakeLight(64.0f, 64.0f, c.z, 10.0f);
        light.m_afSpotAttenuation[2] = 0.0f; // no 1 % limit: reach alone decides
        Draw();
        EXPECT_EQ(light.m_pSpotB != nullptr, c.bSpot) << c.pszName;
        EXPECT_EQ(light.m_pSpotA, nullptr) << c.pszName << ": no ambient colour, no raster A";
        EXPECT_EQ(light.m_nSpotSize > 0, c.bSpot) << c.pszName;
    }
    EXPECT_EQ(m_Host.m_nFog, 0); // every Begin has its End
}

TEST_F(LightSpotTest, TheLightsFallToOnePercentLimitsTheSpot)
{
    // 1 + d^2 reaches 100 at d = sqrt(99), inside the range of 20.
    CLightSource& light = MakeLight(64.0f, 64.0f, GROUND + 9.97f, 20.0f);
    light.m_afSpotAttenuation[0] = 1.0f;
    light.m_afSpotAttenuation[1] = 0.0f;
    light.m_afSpotAttenuation[2] = 1.0f;
    Draw();
    EXPECT_EQ(light.m_pSpotB, nullptr);
    // Five metres up the spot's radius is sqrt(99 - 25), not sqrt(400 - 25).
    light.m_Light.Position.z = GROUND + 5.0f;
    m_Host.m_vCamera = CVector3(64.0f, 63.0f, 16.0f); // near: lumels of R x 2 / 30
    Draw();
    ASSERT_NE(light.m_pSpotB, nullptr);
    EXPECT_NEAR(light.m_nSpotSize * light.m_fSpotLumelSize, 2.0f * std::sqrt(99.0f - 25.0f), 1e-3f);
}

TEST_F(LightSpotTest, TheResolutionFollowsTheCameraAndOnlyGetsFiner)
{
    CLightSource& light = MakeLight(64.0f, 64.0f, GROUND + 2.0f, 10.0f);
    // Far away: one lumel across the whole spot.
    m_Host.m_vCamera = CVector3(64.0f, 64.0f, 100000.0f);
    Draw();
    ASSERT_NE(light.m_pSpotB, nullptr);
    EXPECT_EQ(light.m_nSpotSize, 1);
    // Near: the finest, 30 lumels across the diameter at quality 1 (less the part the height cuts).
    m_Host.m_vCamera = CVector3(64.0f, 63.0f, 13.0f);
    Draw();
    const int nFine = light.m_nSpotSize;
    EXPECT_EQ(nFine, 30);
    EXPECT_EQ(m_Host.m_nReturned, 1); // the coarse one went back
    // Back a little: a coarser raster is never made, the fine one stays.
    IDirect3DTexture9* pFine = light.m_pSpotB;
    m_Host.m_vCamera = CVector3(64.0f, 0.0f, 200.0f);
    Draw();
    EXPECT_EQ(light.m_pSpotB, pFine);
    EXPECT_EQ(light.m_nSpotSize, nFine);
    // Quality 4 wants lumels four times as fine: rebuilt, capped at 254.
    m_Spots.m_fSpotQuality = 4.0f;
    m_Host.m_vCamera = CVector3(64.0f, 63.0f, 13.0f);
    Draw();
    EXPECT_EQ(light.m_nSpotSize, 118); // ceil(2 sqrt(10^2 - 2^2) / (20 / 120))
    m_Spots.m_fSpotQuality = 100.0f;
    Draw();
    EXPECT_EQ(light.m_nSpotSize, 254);
}

TEST_F(LightSpotTest, ColoursAreAppliedWhenDrawnAndAMissingRasterTakesTheFootprint)
{
    CLightSource& light = MakeLight(64.0f, 64.0f, GROUND + 2.0f, 10.0f);
    m_Host.m_vCamera = CVector3(64.0f, 63.0f, 13.0f);
    Draw();
    IDirect3DTexture9* pB = light.m_pSpotB;
    ASSERT_NE(pB, nullptr);
    const int n = light.m_nSpotSize;
    // Another diffuse colour rebuilds nothing; an ambient colour adds raster A at the same size.
    light.m_Light.Diffuse = {0.2f, 0.5f, 0.1f, 0.0f};
    light.m_Light.Ambient = {0.1f, 0.1f, 0.1f, 0.0f};
    Draw();
    EXPECT_EQ(light.m_pSpotB, pB);
    EXPECT_NE(light.m_pSpotA, nullptr);
    EXPECT_EQ(light.m_nSpotSize, n);
    EXPECT_EQ(m_Host.m_nTaken, 2);
    // Moving returns both to the pool and forgets the footprint.
    light.m_Light.Position.x += 1.0f;
    light.Changed(true, false);
    EXPECT_EQ(light.m_pSpotA, nullptr);
    EXPECT_EQ(light.m_pSpotB, nullptr);
    EXPECT_EQ(light.m_nSpotSize, -1);
    EXPECT_EQ(m_Host.m_nReturned, 2);
}

TEST_F(LightSpotTest, NothingIsBuiltOutsideTheViewOrOffTheMap)
{
    CLightSource& light = MakeLight(64.0f, 64.0f, GROUND + 2.0f, 10.0f);
    m_Host.m_bInFrustum = false;
    Draw();
    EXPECT_EQ(light.m_pSpotB, nullptr);
    EXPECT_EQ(m_Host.m_nTaken, 0);
    m_Host.m_bInFrustum = true;
    light.m_Light.Position.x = -10.5f; // the square ends short of the map
    light.Changed(true, false);
    Draw();
    EXPECT_EQ(light.m_pSpotB, nullptr);
    EXPECT_EQ(m_Host.m_nTaken, 0);
}

TEST_F(LightSpotTest, ConsoleParametersAreKeptSane)
{
    m_Spots.m_fSpotQuality = 0.0f;
    m_Spots.Begin();
    m_Spots.End();
    EXPECT_FLOAT_EQ(m_Spots.m_fSpotQuality, 0.001f);
    EXPECT_FLOAT_EQ(m_Spots.m_fMinLumelFactor, 2.0f / (30.0f * 0.001f));
    EXPECT_FLOAT_EQ(m_Spots.m_fBestDistFactor, 0.5f * 128.0f * 0.001f / 10.0f);
    EXPECT_FLOAT_EQ(m_Spots.m_fWorstDistFactor, 128.0f * 0.001f / 10.0f);
    // With the debug switch each drawn spot says its raster size in yellow.
    m_Spots.m_fSpotQuality = 1.0f;
    m_Spots.m_bSpotDebug = 1;
    MakeLight(64.0f, 64.0f, GROUND + 2.0f, 10.0f);
    m_Host.m_vCamera = CVector3(64.0f, 63.0f, 13.0f);
    Draw();
    EXPECT_EQ(m_Host.m_strText, "30 x 30");
    EXPECT_EQ(m_Host.m_dwTextColor, 0xFFFFFF00u);
}

TEST_F(LightSpotTest, ChangedGroundUnderASpotReleasesIt)
{
    CLightManager manager;
    manager.SetWorldLinks(nullptr, &m_Landscape, nullptr);
    manager.CreateSkyLights(0);
    CLightSource& light = MakeLight(64.0f, 64.0f, GROUND + 2.0f, 10.0f, &manager);
    auto pOther = std::make_unique<CLightSource>(&manager);
    pOther->m_Light.Position = {20.0f, 20.0f, GROUND + 2.0f};
    pOther->m_Light.Range = 5.0f;
    pOther->Changed(true, false);
    m_Host.m_vCamera = CVector3(64.0f, 63.0f, 13.0f);
    Draw();
    m_pLight.swap(pOther);
    Draw();
    m_pLight.swap(pOther);
    ASSERT_NE(light.m_pSpotB, nullptr);
    ASSERT_NE(pOther->m_pSpotB, nullptr);
    // A morph beside both spots touches neither; one that reaches the first spot's edge releases
    // it alone.
    manager.InvalidateSpotsInRect(CVector3(90.0f, 90.0f, 0.0f), CVector3(100.0f, 100.0f, 0.0f));
    EXPECT_NE(light.m_pSpotB, nullptr);
    const float fEdge = 64.0f + light.m_nSpotSize * light.m_fSpotLumelSize * 0.5f;
    manager.InvalidateSpotsInRect(CVector3(fEdge, 60.0f, 0.0f), CVector3(fEdge + 5.0f, 62.0f, 0.0f));
    EXPECT_EQ(light.m_pSpotB, nullptr);
    EXPECT_EQ(light.m_nSpotSize, -1);
    EXPECT_NE(pOther->m_pSpotB, nullptr);
    pOther.reset();
    m_pLight.reset();
    EXPECT_EQ(m_Host.m_nReturned, m_Host.m_nTaken);
}
