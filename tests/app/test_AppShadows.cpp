// Units' shadows in the running game: the walking unit keeps a shadow thing for each lit sky light
// on the ground along the light, attached to it; the shadows go when shadows are switched off and
// at night; a saved game holds them and the loaded ones are replaced at the unit's next update; on
// OpenGL the ground under the shadow, and nothing else, is darker than without it.

#include "AppTestEnvironment.h"

#include "app/CAppState.h"
#include "control/CCamera.h"
#include "landscape/CLandscape.h"
#include "platform/TempFolder.h"
#include "platform/d3d9/D3D9.h"
#include "render/CEntityShadow.h"
#include "render/CModelManager.h"
#include "render/D3DWrapper.h"
#include "render/ShadowMath.h"
#include "support/BackBuffer.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

class AppShadows : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
        m_Settings.SetString("Debug/CreateUnit", "Walker");
    }

    // The scene at noon: the sun high in the south.
    void StartAtNoon()
    {
        ASSERT_TRUE(Start());
        SetHour(12.0);
        Frames(5);
        ASSERT_NE(Unit(), nullptr);
        ASSERT_TRUE(m_pApp->m_pModelManager->GetSkyLight(0).m_bEnabled);
    }

    void SetHour(double dHour)
    {
        CAppState* pState = m_pApp->GetState();
        pState->SetDayTime(std::floor(pState->GetDayTime() / 86400.0) * 86400.0 + dHour * 3600.0);
    }

    CEntity* Unit() const
    {
        CThing* pThing = m_pApp->m_pCamera != nullptr ? m_pApp->m_pCamera->GetBoundThing() : nullptr;
        return pThing != nullptr && pThing->HasClassBits(cbENTITY) ? static_cast<CEntity*>(pThing) : nullptr;
    }
};

TEST_F(AppShadows, TheWalkersShadowLiesOnTheGroundAlongTheSun)
{
    StartAtNoon();
    CEntity* pUnit = Unit();
    const CModelManager& manager = *m_pApp->m_pModelManager;
    for (int i = 0; i < CEntity::SHADOW_SLOTS; ++i)
        EXPECT_EQ(pUnit->GetShadow(i) != nullptr, manager.GetSkyLight(i).m_bEnabled) << i;
    CEntityShadow* pShadow = pUnit->GetShadow(0);
    ASSERT_NE(pShadow, nullptr);
    EXPECT_TRUE(pShadow->m_bEnabled);
    EXPECT_EQ(pShadow->GetCaster(), pUnit);
    EXPECT_EQ(pShadow->m_pParent, pUnit);
    EXPECT_EQ(pShadow->m_pLight, &manager.GetSkyLight(0));
    EXPECT_TRUE(pShadow->m_dwFlags & tfREGISTERED);
    EXPECT_FALSE(pShadow->m_dwFlags & tfSHADOW_CASTER);
    EXPECT_GT(pShadow->m_fIntensity, 0.0f);
    EXPECT_LE(pShadow->m_fIntensity, 1.0f);
    // On the ground where the sun's ray through the unit's sphere meets it.
    const CLandscape& landscape = *m_pApp->m_pWorld->m_pLandscape;
    EXPECT_NEAR(pShadow->m_vPosition.z, landscape.GetHeight(pShadow->m_vPosition), 0.05f);
    const CVector3 vAlong = pShadow->m_vPosition - pShadow->m_vSphereCentre;
    const CVector3 vLight = manager.GetSkyLight(0).m_vDirection;
    EXPECT_NEAR(vAlong.Cross(vLight).Length(), 0.0f, 0.01f * vAlong.Length() + 1e-3f);
    EXPECT_GT(vAlong.Dot(vLight), 0.0f);
    // Its box: the sphere's radius across, stretched along the light's horizontal direction.
    EXPECT_FLOAT_EQ(pShadow->m_vExtents.y, pShadow->m_fSphereRadius);
    EXPECT_FLOAT_EQ(pShadow->m_vExtents.x, -pShadow->m_fSphereRadius / vLight.z);

    // It follows the unit as it walks.
    const CVector3 vBefore = pShadow->m_vPosition;
    Frames(50);
    EXPECT_EQ(pUnit->GetShadow(0), pShadow);
    EXPECT_GT(pShadow->m_vPosition.x, vBefore.x + 0.3f);
}

TEST_F(AppShadows, ShadowsGoWhenSwitchedOffAndAtNight)
{
    StartAtNoon();
    CEntity* pUnit = Unit();
    ASSERT_NE(pUnit->GetShadow(0), nullptr);
    m_pApp->m_pModelManager->m_bDrawShadows = false;
    Frames(2);
    for (int i = 0; i < CEntity::SHADOW_SLOTS; ++i)
        EXPECT_EQ(pUnit->GetShadow(i), nullptr) << i;
    m_pApp->m_pModelManager->m_bDrawShadows = true;
    Frames(2);
    ASSERT_NE(pUnit->GetShadow(0), nullptr);
    SetHour(0.0);
    Frames(2);
    EXPECT_FALSE(m_pApp->m_pModelManager->GetSkyLight(0).m_bEnabled);
    EXPECT_EQ(pUnit->GetShadow(0), nullptr);
}

TEST_F(AppShadows, LoadedShadowsAreReplacedAtTheNextUpdate)
{
    StartAtNoon();
    CTempFolder saves;
    const std::string sPath = saves / "shadows.sav";
    ASSERT_NE(Unit()->GetShadow(0), nullptr);
    ASSERT_TRUE(m_pApp->SaveLoadGame(sPath.c_str(), true));
    ASSERT_TRUE(m_pApp->SaveLoadGame(sPath.c_str(), false));
    CEntity* pUnit = Unit();
    ASSERT_NE(pUnit, nullptr);
    CEntityShadow* pLoaded = pUnit->GetShadow(0);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_FALSE(pLoaded->m_bEnabled);
    EXPECT_EQ(pLoaded->GetCaster(), pUnit);
    Frames(2);
    CEntityShadow* pNew = pUnit->GetShadow(0);
    ASSERT_NE(pNew, nullptr);
    EXPECT_TRUE(pNew->m_bEnabled);
    EXPECT_EQ(pNew->m_pParent, pUnit);
}

// The same scene drawn on OpenGL (off screen), small.
class AppShadowsOnOpenGL : public AppShadows
{
protected:
    void SetUp() override
    {
        AppShadows::SetUp();
        unsetenv("CASTELON_NULL_DEVICE");
        m_Settings.SetInt("Graphics/ScreenWidth", WIDTH);
        m_Settings.SetInt("Graphics/ScreenHeight", HEIGHT);
        // The in-game panel would cover the lower half of so small a frame, the unit's shadow with it.
        m_Settings.SetBool("Debug/DrawOverhead", false);
    }

    // The last frame's brightness (red + green + blue) per pixel, row by row; empty when it can
    // not be read.
    std::vector<int> FrameBrightness()
    {
        std::vector<int> aBrightness;
        const Support::SPicture picture = Support::ReadBackBuffer(m_pApp->m_pD3DWrapper->m_pDevice);
        if (picture.m_nWidth != uint32_t(WIDTH) || picture.m_nHeight != uint32_t(HEIGHT))
            return aBrightness;
        for (const uint32_t dwPixel : picture.m_aPixels)
            aBrightness.push_back(int(dwPixel & 0xFF) + int((dwPixel >> 8) & 0xFF) +
                                  int((dwPixel >> 16) & 0xFF));
        return aBrightness;
    }

    // A frame with the game stopped for it, as while a quick save waits for its picture: the
    // clock moves, the game's time does not, so the units stand and keep their poses.
    void StoppedFrame()
    {
        m_pApp->GetState()->m_dGameSpeed = 0.0;
        Frames(1);
    }

    static constexpr int WIDTH = 320, HEIGHT = 240;
};

// The frame with the shadows against the same moment drawn without them. The unit stands where it
// stood, in the same pose, so its own pixels are the same in both frames wherever its sway puts
// them; only the ground under the shadow changes, multiplied by less than one.
class AppShadowsOnOpenGLAtHour : public AppShadowsOnOpenGL, public ::testing::WithParamInterface<double>
{
protected:
    // The sky flickers by a few units from one frame to the next on its own.
    static constexpr int NOISE = 6;
};

TEST_P(AppShadowsOnOpenGLAtHour, TheGroundIsDarkerUnderTheShadowOnly)
{
    ASSERT_TRUE(Start());
    SetHour(GetParam());
    // The drawn shadow alone: the lightmap processor, relighting the ground between frames, would
    // change the ground's brightness under it as well.
    m_pApp->m_pWorld->m_bLightmapProcessing = false;
    // The unit fades in as it appears, and its shadow with it, a tenth of the way per update.
    Frames(150);
    StoppedFrame();
    const std::vector<int> aWith = FrameBrightness();
    ASSERT_NE(Unit(), nullptr);
    CEntityShadow* pShadow = Unit()->GetShadow(0);
    ASSERT_NE(pShadow, nullptr);
    ASSERT_GT(pShadow->m_fIntensity, 0.9f);

    // The shadow's box on the screen: around its centre, as far as the farthest corner reaches.
    const D3DWrapper& wrapper = *m_pApp->m_pD3DWrapper;
    const CVector3 vLight = pShadow->m_pLight->m_vDirection;
    CVector3 vAlong(vLight.x, vLight.y, 0.0f);
    vAlong.Normalize();
    const CVector3 vAcross = CVector3(-vAlong.y, vAlong.x, 0.0f) * pShadow->m_vExtents.y;
    vAlong = vAlong * pShadow->m_vExtents.x;
    const CVector3 vCentre = wrapper.ProjectToScreen(pShadow->m_vPosition);
    float fReach = 0.0f;
    for (const CVector3& vCorner : {vAlong + vAcross, vAlong - vAcross, -vAlong + vAcross, -vAlong - vAcross})
    {
        const CVector3 v = wrapper.ProjectToScreen(pShadow->m_vPosition + vCorner);
        fReach = std::max({fReach, std::fabs(v.x - vCentre.x), std::fabs(v.y - vCentre.y)});
    }
    const int x0 = int(vCentre.x - fReach) - 1, x1 = int(vCentre.x + fReach) + 1;
    const int y0 = int(vCentre.y - fReach) - 1, y1 = int(vCentre.y + fReach) + 1;
    ASSERT_TRUE(x0 >= 0 && x1 < WIDTH && y0 >= 0 && y1 < HEIGHT)
        << x0 << ".." << x1 << ", " << y0 << ".." << y1;
    // The ground is multiplied by one minus the shadow's grey; the blur softens it toward the rim.
    const double dGrey = ShadowMath::GreyLevel(m_pApp->m_pModelManager->m_fShadowIntensity,
                                               pShadow->m_fIntensity, pShadow->m_pLight->m_fIntensity) /
                         255.0;
    ASSERT_GT(dGrey, 0.2);

    m_pApp->m_pModelManager->m_bDrawShadows = false;
    StoppedFrame();
    const std::vector<int> aWithout = FrameBrightness();
    ASSERT_EQ(aWith.size(), size_t(WIDTH) * HEIGHT);
    ASSERT_EQ(aWithout.size(), aWith.size());

    int nShaded = 0, nChangedOutside = 0, nBrighter = 0;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
        {
            const int nWith = aWith[size_t(y) * WIDTH + x], nWithout = aWithout[size_t(y) * WIDTH + x];
            const bool bInBox = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            if (!bInBox && std::abs(nWith - nWithout) > NOISE)
                ++nChangedOutside;
            if (nWith > nWithout + NOISE)
                ++nBrighter;
            if (bInBox && double(nWith) < double(nWithout) * (1.0 - dGrey / 2.0))
                ++nShaded;
        }
    EXPECT_EQ(nChangedOutside, 0);
    EXPECT_EQ(nBrighter, 0);
    // Darkened by at least half the grey: the solid part of the silhouette, 25 to 70 pixels at this
    // size as the unit's sway turns it, part of it behind the unit in the afternoon.
    EXPECT_GE(nShaded, 12) << "box " << x0 << ".." << x1 << ", " << y0 << ".." << y1;
}

// Noon: the sun high in the south, the shadow to the camera's left. Afternoon: the sun lower in
// the south-west and weaker, the shadow reaching away from the camera, partly behind the unit.
INSTANTIATE_TEST_SUITE_P(NoonAndAfternoon, AppShadowsOnOpenGLAtHour, ::testing::Values(12.0, 15.0));

} // namespace
