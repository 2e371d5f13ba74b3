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
        for (int i = 0; i < CEntity::SHADOW_SLOTS && m_nLit < 0; ++i)
            if (pManager->GetSkyLight(i).m_bEnabled && pManager->GetSkyLight(i).m_vDirection.z < -0.1f)
                m_nLit = i;
    }
    // A walker (a dynamic-shadow type) at (x, y), lifted by fLift above the ground.
    CEntity* Walker(float x, float y, float fLift)
    {
        CEntity* pUnit = m_Game.Spawn("Walker", 1, x, y);
        if (pUnit != nullptr)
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
    int m_nLit = -1; // a sky light shining down
};

TEST_F(EntityShadows, ANewShadowStartsAtItsTargetAndThenMovesATenthAnUpdate)
{
    if (m_nLit < 0)
        GTEST_SKIP() << "no sky light shines down at the start time";
    CEntity* pUnit = Walker(100.0f, 100.0f, 0.0f);
    CEntity* pHigher = Walker(100.0f, 100.0f, 4.0f);
    ASSERT_NE(pUnit, nullptr);
    ASSERT_NE(pHigher, nullptr);
    pUnit->UpdateShadows();
    pHigher->UpdateShadows();
    ASSERT_NE(pUnit->GetShadow(m_nLit), nullptr);
    ASSERT_NE(pHigher->GetShadow(m_nLit), nullptr);
    const float fLow = pUnit->GetShadow(m_nLit)->m_fIntensity;
    const float fHigh = pHigher->GetShadow(m_nLit)->m_fIntensity;
    EXPECT_GT(fLow, fHigh) << "a shadow further along the ray is lighter";
    // Lifted to the other's place, the first unit's shadow moves a tenth of the way there.
    CEntityShadow* pShadow = pUnit->GetShadow(m_nLit);
    pUnit->m_vPosition.z += 4.0f;
    pUnit->UpdateShadows();
    EXPECT_EQ(pUnit->GetShadow(m_nLit), pShadow) << "the same shadow, moved";
    EXPECT_NEAR(pShadow->m_fIntensity, 0.9f * fLow + 0.1f * fHigh, 1e-5f);
}

TEST_F(EntityShadows, NoShadowWithoutGroundWithinFiftyOrWhenRiding)
{
    if (m_nLit < 0)
        GTEST_SKIP() << "no sky light shines down at the start time";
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
