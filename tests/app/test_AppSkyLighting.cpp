// The things' sky lighting through the day in the running game: the things are lit by the sun,
// the moons and the sky of the lightmap stage the ground shows (its lighting time, not the
// clock's hour), while the units' shadows follow the sun of the clock's hour and go once it is
// low.

#include "AppTestEnvironment.h"

#include "app/CAppState.h"
#include "control/CCamera.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/LightmapsStorage.h"
#include "lights/CLightManager.h"
#include "lights/CLightSource.h"
#include "render/CModelManager.h"
#include "sky/CSky.h"
#include "sky/CSkyBody.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct SHourCase
{
    double m_dHour;
    double m_dLightingTime; // of the stage shown at that hour (stages end at 5, 10, 15 and 20 h)
    bool m_bSunShadow;      // the sun stands more than the shadows' minimum above the horizon
};

class AppSkyLighting : public CAppSteppedClockFixture, public ::testing::WithParamInterface<SHourCase>
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
        m_Settings.SetString("Debug/CreateUnit", "Walker");
        // The stage changes at once, so the frame after the hour is set shows it alone.
        m_Settings.SetInt("Graphics/Lighting/LightmapBlendTime", 0);
    }
};

TEST_P(AppSkyLighting, ThingsAreLitAsTheShownStageAndShadowsFollowTheHour)
{
    const SHourCase& c = GetParam();
    ASSERT_TRUE(Start());
    CAppState* pState = m_pApp->GetState();
    pState->SetDayTime(std::floor(pState->GetDayTime() / 86400.0) * 86400.0 + c.m_dHour * 3600.0);
    Frames(5);

    const LightmapsStorage& lightmaps = g_LightmapsStorage;
    ASSERT_GE(lightmaps.GetCurrentStage(), 0);
    EXPECT_EQ(lightmaps.GetBlendTarget(), -1);
    EXPECT_DOUBLE_EQ(lightmaps.GetStage(lightmaps.GetCurrentStage())->GetLightingTime(), c.m_dLightingTime);

    // The things' sun (device light 0) is the sun of the stage's lighting time.
    const CSky& sky = *m_pApp->m_pWorld->m_pSky;
    CVector3 vSun;
    uint32_t dwSun = 0;
    sky.m_pSun->GetCelestialLight(&vSun, float(c.m_dLightingTime), &dwSun);
    const CLightSource* pSunLight = m_pApp->m_pWorld->m_pLightManager->GetLightSource(0);
    ASSERT_NE(pSunLight, nullptr);
    EXPECT_NEAR(pSunLight->m_Light.Direction.x, -vSun.x, 1e-5f);
    EXPECT_NEAR(pSunLight->m_Light.Direction.y, -vSun.y, 1e-5f);
    EXPECT_NEAR(pSunLight->m_Light.Direction.z, -vSun.z, 1e-5f);
    EXPECT_NEAR(pSunLight->m_Light.Diffuse.r, float((dwSun >> 16) & 0xFF) / 255.0f, 1e-5f);
    EXPECT_NEAR(pSunLight->m_Light.Diffuse.b, float(dwSun & 0xFF) / 255.0f, 1e-5f);

    // The shadows' sun is the clock's.
    const double dHour = pState->GetDayTime() / 3600.0 - std::floor(pState->GetDayTime() / 86400.0) * 24.0;
    sky.m_pSun->GetCelestialLight(&vSun, float(dHour), &dwSun);
    const SSkyLight& slot = m_pApp->m_pModelManager->GetSkyLight(0);
    EXPECT_EQ(slot.m_bEnabled, c.m_bSunShadow);
    if (slot.m_bEnabled)
    {
        EXPECT_NEAR(slot.m_vDirection.z, -vSun.z, 1e-5f);
    }
    // The walker keeps a sun shadow exactly while the slot is on.
    CThing* pWalker = m_pApp->m_pCamera != nullptr ? m_pApp->m_pCamera->GetBoundThing() : nullptr;
    ASSERT_TRUE(pWalker != nullptr && pWalker->HasClassBits(cbENTITY));
    EXPECT_EQ(static_cast<CEntity*>(pWalker)->GetShadow(0) != nullptr, c.m_bSunShadow);
}

// Morning: the morning stage lit at 8 h, the sun 21 degrees up in the east, a faint shadow. Noon:
// the noon stage of 12.5 h. Evening: the stage lit at 17 h (the sun 10.5 degrees up in the west,
// at full strength), while at 18 h itself the sun sets and no shadow is drawn.
INSTANTIATE_TEST_SUITE_P(MorningNoonEvening, AppSkyLighting,
                         ::testing::Values(SHourCase{8.0, 8.0, true}, SHourCase{13.0, 12.5, true},
                                           SHourCase{18.0, 17.0, false}));

} // namespace
