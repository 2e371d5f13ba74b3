// The world and the lights: the ground a height change moved takes the light spots over it with it,
// and the lights travel with the world snapshot.

#include "WorldTestBed.h"
#include "landscape/CHeightField.h"
#include "lights/CLightManager.h"
#include "lights/CLightSource.h"
#include "lights/CLightSpots.h"
#include "lights/LightSpotFixture.h"
#include "world/CWorldSnapshot.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Rasters that only stand for textures: given back, they are counted, never touched.
class CCountingSpotHost : public CTestSpotHost
{
public:
    void ReturnTexture(IDirect3DTexture9*, uint32_t) override { ++m_nReturned; }
};

class WorldLights : public testing::Test
{
protected:
    WorldLights() { m_Bed.LoadSampleArea(); }
    CWorld& World() { return m_Bed.m_World; }
    float CellSize() const
    {
        return m_Bed.m_World.m_pLandscape->m_fWidth / static_cast<float>(g_nHeightCells);
    }

    // A light at (x, y) on the ground with a spot raster of 4 lumels of a cell.
    std::unique_ptr<CLightSource> LightWithSpot(float x, float y)
    {
        auto pLight = std::make_unique<CLightSource>(World().m_pLightManager);
        pLight->m_Light.Position = {x, y, 0.0f};
        pLight->m_Light.Range = 2.0f * CellSize();
        pLight->Changed(true, false);
        pLight->m_nSpotSize = 4;
        pLight->m_fSpotLumelSize = CellSize();
        pLight->m_pSpotB = reinterpret_cast<IDirect3DTexture9*>(&m_Host);
        pLight->m_pSpotOwner = &m_Spots;
        return pLight;
    }

    CWorldTestBed m_Bed;
    CCountingSpotHost m_Host;
    CLightSpots m_Spots;
};
} // namespace

TEST_F(WorldLights, AHeightChangeReleasesTheSpotsOverIt)
{
    m_Spots.SetHost(&m_Host);
    ASSERT_TRUE(World().IsLoaded());
    const float c = CellSize();
    auto pUnder = LightWithSpot(30.0f * c, 30.0f * c);
    auto pBeside = LightWithSpot(50.0f * c, 30.0f * c);
    const CVector3 vMin(20.0f * c, 20.0f * c, 0.0f), vMax(40.0f * c, 40.0f * c, 0.0f);
    World().CaptureThingsInRect(vMin, vMax);
    World().FollowLandscapeMorph(vMin, vMax, nullptr, 0.0f, nullptr);
    EXPECT_EQ(pUnder->m_pSpotB, nullptr);
    EXPECT_EQ(pUnder->m_nSpotSize, -1);
    EXPECT_NE(pBeside->m_pSpotB, nullptr);
    EXPECT_EQ(m_Host.m_nReturned, 1);
}

TEST_F(WorldLights, TheLightsTravelWithTheSnapshot)
{
    ASSERT_TRUE(World().IsLoaded());
    CLightManager& lights = *World().m_pLightManager;
    auto pLight = std::make_unique<CLightSource>(&lights);
    pLight->m_Light.Position = {10.0f, 10.0f, 0.0f};
    pLight->m_Light.Range = 5.0f;
    pLight->Changed(true, false);
    const int nLights = lights.GetLightCount();
    auto pSnapshot = std::make_unique<CWorldSnapshot>();
    World().StoreSnapshot(pSnapshot.get());
    ASSERT_TRUE(pSnapshot->IsFull());
    EXPECT_EQ(lights.GetLightCount(), 0);
    World().RestoreSnapshot(pSnapshot.get());
    EXPECT_EQ(lights.GetLightCount(), nLights);
    // The sky lights are filed and counted too, and never visible.
    lights.CollectVisibleLights(10.0f, nullptr);
    EXPECT_EQ(lights.GetVisibleLightCount(), nLights - CLightManager::SKY_LIGHTS);
    pLight.reset();
    EXPECT_EQ(lights.GetLightCount(), nLights - 1);
}
