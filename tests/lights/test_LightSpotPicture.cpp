// A light spot on a real device: the sample hills drawn through OpenGL get brighter under a light,
// and only there, with either vertex path.

#include "../landscape/TerrainDrawFixture.h"
#include "LightSpotFixture.h"
#include "lights/CLightSource.h"
#include "lights/CLightSpots.h"

#include <memory>

namespace
{
class LightSpotPictureTest : public TerrainDrawTest
{
protected:
    // The spots run in the ground pass, inside the terrain's patch bracket, as in the game.
    static void GroundPass(void* pUser)
    {
        auto* pThis = static_cast<LightSpotPictureTest*>(pUser);
        if (pThis->m_pLight == nullptr)
            return;
        pThis->m_Spots.Begin();
        pThis->m_Spots.DrawSpot(*pThis->m_pLight);
        pThis->m_Spots.End();
    }

    void StartScene(bool bSoftware)
    {
        Start({true, 0, bSoftware});
        if (HasFatalFailure())
            return;
        // Dim ground, as at night: grey 48 of 128 over the tiles.
        SetLightmapStage(0, 48);
        m_Landscape.m_nStageA = 0;
        m_Landscape.m_nStageB = -1;
        m_Landscape.SetGroundPass(GroundPass, this);
        m_SpotHost.m_pDevice = m_pDevice;
        m_SpotHost.m_vCamera = m_Host.m_vCamera;
        m_Spots.SetHost(&m_SpotHost);
        m_Spots.SetLandscape(&m_Landscape);
    }

    void PlaceLight(float x, float y)
    {
        m_pLight = std::make_unique<CLightSource>(nullptr);
        D3DLIGHT9& l = m_pLight->m_Light;
        l.Diffuse = {1.0f, 0.8f, 0.5f, 0.0f};
        l.Position = {x, y, m_Landscape.GetHeight(CVector3(x, y, 0.0f)) + 3.0f};
        m_pLight->SetQuadraticFalloff(3.0f, 1.0f, 15.0f, 0.1f);
        m_pLight->Changed(true, true);
    }

    void TearDown() override
    {
        m_Landscape.SetGroundPass(nullptr, nullptr);
        m_pLight.reset();
        TerrainDrawTest::TearDown();
    }

    CTestSpotHost m_SpotHost{128, 128};
    CLightSpots m_Spots;
    std::unique_ptr<CLightSource> m_pLight;
};

int Channel(uint32_t dwPixel, int nShift)
{
    return static_cast<int>((dwPixel >> nShift) & 0xFF);
}
} // namespace

TEST_F(LightSpotPictureTest, TheGroundIsBrighterUnderALight)
{
    for (bool bSoftware : {false, true})
    {
        SCOPED_TRACE(bSoftware);
        StartScene(bSoftware);
        if (HasFatalFailure())
            return;
        const std::vector<uint32_t> dark = DrawFrame();
        ASSERT_EQ(dark.size(), size_t(SIZE * SIZE));
        // In front of the camera, on the ground it looks at.
        PlaceLight(64.0f, 50.0f);
        const std::vector<uint32_t> lit = DrawFrame();
        ASSERT_NE(m_pLight->m_pSpotB, nullptr);
        size_t nBrighter = 0, nDarker = 0;
        for (size_t i = 0; i < dark.size(); ++i)
        {
            int nGain = 0;
            for (int nShift = 0; nShift < 24; nShift += 8)
            {
                const int d = Channel(lit[i], nShift) - Channel(dark[i], nShift);
                nGain += d;
                nDarker += d < -2 ? 1 : 0;
            }
            nBrighter += nGain > 30 ? 1 : 0;
        }
        EXPECT_GT(nBrighter, 300u);
        EXPECT_EQ(nDarker, 0u);
        // The red of the light shows more than its blue.
        int64_t nRed = 0, nBlue = 0;
        for (size_t i = 0; i < dark.size(); ++i)
        {
            nRed += Channel(lit[i], 16) - Channel(dark[i], 16);
            nBlue += Channel(lit[i], 0) - Channel(dark[i], 0);
        }
        EXPECT_GT(nRed, nBlue * 3 / 2);
        // A light behind the camera changes nothing.
        PlaceLight(64.0f, 2.0f);
        m_SpotHost.m_bInFrustum = false;
        const std::vector<uint32_t> away = DrawFrame();
        m_SpotHost.m_bInFrustum = true;
        EXPECT_EQ(away, dark);
        m_pLight.reset();
    }
}
