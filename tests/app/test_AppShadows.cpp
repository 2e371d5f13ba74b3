// Units' shadows in the running game: the walking unit keeps a shadow thing for each lit sky light
// on the ground along the light, attached to it; the shadows go when shadows are switched off and
// at night; a saved game holds them and the loaded ones are replaced at the unit's next update; on
// OpenGL the ground under the shadow is darker than without it.

#include "AppTestEnvironment.h"

#include "app/CAppState.h"
#include "control/CCamera.h"
#include "landscape/CLandscape.h"
#include "platform/TempFolder.h"
#include "platform/d3d9/D3D9.h"
#include "render/CEntityShadow.h"
#include "render/CModelManager.h"
#include "render/D3DWrapper.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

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
        m_Settings.SetInt("Graphics/ScreenWidth", 320);
        m_Settings.SetInt("Graphics/ScreenHeight", 240);
    }

    // The mean brightness (red + green + blue) of the last frame's pixels within 2 of (x, y).
    double Brightness(int x, int y)
    {
        IDirect3DDevice9* pDevice = m_pApp->m_pD3DWrapper->m_pDevice;
        IDirect3DSurface9* pBackBuffer = nullptr;
        if (FAILED(pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer)))
            return -1.0;
        D3DSURFACE_DESC desc = {};
        D3DLOCKED_RECT locked = {};
        double dSum = 0.0;
        int nCount = 0;
        if (SUCCEEDED(pBackBuffer->GetDesc(&desc)) &&
            SUCCEEDED(pBackBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        {
            for (int v = y - 2; v <= y + 2; ++v)
                for (int u = x - 2; u <= x + 2; ++u)
                {
                    if (u < 0 || v < 0 || u >= int(desc.Width) || v >= int(desc.Height))
                        continue;
                    const uint8_t* p =
                        static_cast<const uint8_t*>(locked.pBits) + size_t(v) * locked.Pitch + size_t(u) * 4;
                    dSum += double(p[0]) + double(p[1]) + double(p[2]);
                    ++nCount;
                }
            pBackBuffer->UnlockRect();
        }
        pBackBuffer->Release();
        return nCount > 0 ? dSum / nCount : -1.0;
    }
};

TEST_F(AppShadowsOnOpenGL, TheGroundIsDarkerUnderTheShadow)
{
    StartAtNoon();
    // The drawn shadow alone: the lightmap processor, relighting the ground between frames, would
    // change the ground's brightness under it as well.
    m_pApp->m_pWorld->m_bLightmapProcessing = false;
    // The unit fades in as it appears, and its shadow with it, a tenth of the way per update.
    Frames(150);
    CEntityShadow* pShadow = Unit()->GetShadow(0);
    ASSERT_NE(pShadow, nullptr);
    ASSERT_GT(pShadow->m_fIntensity, 0.9f);
    // The middle of the shadow: where the sun's ray through the unit's sphere meets the ground.
    const CVector3 vScreen = m_pApp->m_pD3DWrapper->ProjectToScreen(pShadow->m_vPosition);
    const int x = int(vScreen.x), y = int(vScreen.y);
    ASSERT_TRUE(x >= 0 && x < 320 && y >= 0 && y < 240) << x << ", " << y;
    const double dWith = Brightness(x, y);
    m_pApp->m_pModelManager->m_bDrawShadows = false;
    Frames(1);
    const double dWithout = Brightness(x, y);
    ASSERT_GT(dWithout, 0.0);
    EXPECT_LT(dWith, dWithout * 0.7) << dWith << " against " << dWithout;
}

} // namespace
