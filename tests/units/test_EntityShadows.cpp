// A unit's projected shadows on the sample area: who casts, where a shadow can fall, and how its
// darkness follows the target.

#include "app/CApp.h"
#include "render/CEntityShadow.h"
#include "render/CModelManager.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

namespace
{
// A sky of one body, the sun, shining from a fixed direction at every hour, so that the shadows
// do not depend on the time the game starts at.
class CFixedSun : public CSkyLightSource
{
public:
    void GetCelestialLight(int nBody, float, CVector3& vDirection, uint32_t& dwColor) const override
    {
        vDirection = m_vTowardsSun;
        dwColor = nBody == slSUN ? 0xFFFFFFu : 0u;
    }
    CVector3 m_vTowardsSun = CVector3(-0.6f, 0.0f, 0.8f);
};

class EntityShadows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.MakeSinglePlayer();
        CModelManager* pManager = g_pApp->m_pModelManager;
        ASSERT_NE(pManager, nullptr);
        pManager->m_bDrawShadows = true;
        ShineFrom(m_Sun.m_vTowardsSun);
    }
    void TearDown() override
    {
        if (g_pApp != nullptr && g_pApp->m_pModelManager != nullptr)
            g_pApp->m_pModelManager->SetSkyLightSource(nullptr);
    }
    // The sun shines from vTowardsSun (a unit vector); only its slot is lit.
    void ShineFrom(const CVector3& vTowardsSun)
    {
        m_Sun.m_vTowardsSun = vTowardsSun;
        CModelManager* pManager = g_pApp->m_pModelManager;
        pManager->SetSkyLightSource(&m_Sun);
        pManager->UpdateSkyLights(12.0 * 3600.0);
        ASSERT_TRUE(pManager->GetSkyLight(m_nLit).m_bEnabled);
        for (int i = 0; i < CEntity::SHADOW_SLOTS; ++i)
            ASSERT_EQ(pManager->GetSkyLight(i).m_bEnabled, i == m_nLit);
    }
    // A walker (a dynamic-shadow type) at (x, y), lifted by fLift above the ground.
    CEntity* Walker(float x, float y, float fLift)
    {
        CEntity* pUnit = m_Game.Spawn("Walker", 1, x, y);
        if (pUnit == nullptr)
            return nullptr;
        pUnit->m_vPosition.z += fLift;
        return pUnit;
    }
    static int CountShadows(const CEntity& unit)
    {
        int n = 0;
        for (int i = 0; i < CEntity::SHADOW_SLOTS; ++i)
            n += unit.GetShadow(i) != nullptr ? 1 : 0;
        return n;
    }

    CUnitTestGame m_Game;
    CFixedSun m_Sun;
    const int m_nLit = CSkyLightSource::slSUN;
};

TEST_F(EntityShadows, ANewShadowStartsAtItsTargetAndThenMovesATenthAnUpdate)
{
    CEntity* pUnit = Walker(100.0f, 100.0f, 0.0f);
    ASSERT_NE(pUnit, nullptr);
    pUnit->UpdateShadows();
    CEntityShadow* pShadow = pUnit->GetShadow(m_nLit);
    ASSERT_NE(pShadow, nullptr);
    // The unit stands still, so its target stays what the new shadow started at.
    const float fTarget = pShadow->m_fIntensity;
    pUnit->UpdateShadows();
    EXPECT_EQ(pUnit->GetShadow(m_nLit), pShadow);
    EXPECT_FLOAT_EQ(pShadow->m_fIntensity, fTarget);
    // Away from its target, the shadow moves a tenth of the way back in each update.
    pShadow->m_fIntensity = fTarget + 0.5f;
    pUnit->UpdateShadows();
    EXPECT_EQ(pUnit->GetShadow(m_nLit), pShadow) << "the same shadow";
    EXPECT_NEAR(pShadow->m_fIntensity, fTarget + 0.45f, 1e-5f);
    pUnit->UpdateShadows();
    EXPECT_NEAR(pShadow->m_fIntensity, fTarget + 0.405f, 1e-5f);
}

TEST_F(EntityShadows, NoShadowWithoutGroundWithinFiftyOrWhenRiding)
{
    CEntity* pUnit = Walker(120.0f, 100.0f, 0.0f);
    ASSERT_NE(pUnit, nullptr);
    pUnit->UpdateShadows();
    ASSERT_GT(CountShadows(*pUnit), 0);
    // High above the ground the ray meets nothing within 50: the shadow goes.
    pUnit->m_vPosition.z += 80.0f;
    pUnit->UpdateShadows();
    EXPECT_EQ(CountShadows(*pUnit), 0);
    pUnit->m_vPosition.z -= 80.0f;
    pUnit->UpdateShadows();
    ASSERT_GT(CountShadows(*pUnit), 0) << "back on the ground, a new one";

    // A unit riding on another casts none of its own: its parent's sphere covers it.
    CEntity* pParent = Walker(140.0f, 100.0f, 0.0f);
    ASSERT_NE(pParent, nullptr);
    pUnit->AttachTo(pParent);
    pUnit->UpdateShadows();
    EXPECT_EQ(CountShadows(*pUnit), 0);
}

} // namespace
