// The cursor and the camera among real units of the started game: which thing the cursor's pick
// passes settle on (the thing the camera follows is looked past, a small mobile unit ends the
// search, anything else is confirmed with its model), and the camera letting go of a unit marked
// dying unless a script scene holds the view on it.

#include "app/CApp.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class ControlsInPlay : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_pGame = new CUnitTestGame(); }
    static void TearDownTestSuite()
    {
        delete s_pGame;
        s_pGame = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_pGame->Started());
        ASSERT_NE(g_pCamera, nullptr);
        s_pGame->ClearArea(60.0f, 60.0f, 30.0f);
    }
    void TearDown() override
    {
        if (g_pCamera != nullptr)
            g_pCamera->BindToThing(nullptr, false);
        if (g_pApp != nullptr)
            g_pApp->m_bInScriptScene = false;
        for (CEntity* pEntity : m_aSpawned)
            if (!pEntity->IsRemoved())
                pEntity->RemoveFromWorld();
    }

    CEntity* Spawn(const char* pszType, float x, float y)
    {
        CEntity* pEntity = s_pGame->Spawn(pszType, 1, x, y);
        if (pEntity != nullptr)
            m_aSpawned.push_back(pEntity);
        return pEntity;
    }

    static inline CUnitTestGame* s_pGame = nullptr;
    std::vector<CEntity*> m_aSpawned;
};

// Each ray falls straight down onto a unit, at its centre or near a corner of its box. The box's
// top is where the first pass meets the unit; the confirming pass meets its model lower down, or
// misses it for the ground.
TEST_F(ControlsInPlay, PickPassesLookPastTheFollowedThingAndStopOnASmallMobileUnit)
{
    struct SCase
    {
        const char* pszWhat;
        const char* pszType;
        bool bFollowed;
        float fOffset; // of the box's half sizes, in x and y
        bool bUnit;    // the pick gives the unit (else the ground)
        bool bBoxTop;  // at the top of its box (else lower: the model or the ground)
    };
    const SCase aCases[] = {
        {"a knight ends the search at its box", "Aldor_Knight", false, 0.0f, true, true},
        {"a knight's box corner is still the knight", "Aldor_Knight", false, 0.9f, true, true},
        {"the followed knight is looked past", "Aldor_Knight", true, 0.0f, false, false},
        {"a wolf ends the search at its box", "Wolf", false, 0.9f, true, true},
        {"the followed wolf's model is found below its box", "Wolf", true, 0.9f, true, false},
        {"a balloon (radius 1) is not small: its model decides", "TestBalloon", false, 0.0f, true, false},
        {"past a balloon's model lies the ground", "TestBalloon", false, 0.9f, false, false},
        {"a wall has no mind: its model fills the box", "TestWall", false, 0.9f, true, true},
    };
    float x = 40.0f;
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        CEntity* pUnit = Spawn(c.pszType, x, 60.0f);
        x += 6.0f;
        ASSERT_NE(pUnit, nullptr);
        g_pCamera->BindToThing(c.bFollowed ? pUnit : nullptr, false);
        ASSERT_EQ(g_pCamera->GetBoundThing(), c.bFollowed ? pUnit : nullptr);

        const CVector3 vEye = pUnit->m_vPosition + CVector3(c.fOffset * pUnit->m_vExtents.x,
                                                            c.fOffset * pUnit->m_vExtents.y, 50.0f);
        CVector3 vPoint, vNormal;
        CThing* pThing = nullptr;
        ASSERT_TRUE(CCursor::PickAlong(vEye, CVector3(0.0f, 0.0f, -100.0f), &vPoint, &vNormal, &pThing, true,
                                       true, nullptr));
        EXPECT_EQ(pThing, c.bUnit ? pUnit : nullptr);
        const float fBoxTop = pUnit->m_vPosition.z + pUnit->m_vExtents.z;
        if (c.bBoxTop)
            EXPECT_NEAR(vPoint.z, fBoxTop, 1e-3f);
        else
            EXPECT_LT(vPoint.z, fBoxTop - 0.1f);
        g_pCamera->BindToThing(nullptr, false);
        pUnit->RemoveFromWorld();
    }
}

TEST_F(ControlsInPlay, TheCameraLetsGoOfAUnitMarkedDyingUnlessAScriptSceneHoldsIt)
{
    for (const bool bScriptScene : {false, true})
    {
        SCOPED_TRACE(bScriptScene ? "in a script scene" : "in play");
        CEntity* pKnight = Spawn("Aldor_Knight", 50.0f, 50.0f);
        ASSERT_NE(pKnight, nullptr);
        const int32_t nRefs = pKnight->GetRefCount();
        g_pCamera->BindToThing(pKnight, true);
        g_pCamera->Update(0.02f);
        ASSERT_EQ(g_pCamera->GetBoundThing(), pKnight);
        ASSERT_EQ(g_pCamera->m_bBound, 1);

        g_pApp->m_bInScriptScene = bScriptScene;
        pKnight->m_dwEntityFlags |= efDEAD;
        g_pCamera->Update(0.02f);
        g_pApp->m_bInScriptScene = false;
        if (bScriptScene)
        {
            EXPECT_EQ(g_pCamera->GetBoundThing(), pKnight);
            EXPECT_EQ(g_pCamera->m_bBound, 1);
            g_pCamera->BindToThing(nullptr, false);
        }
        else
        {
            EXPECT_EQ(g_pCamera->GetBoundThing(), nullptr);
            EXPECT_EQ(g_pCamera->m_bBound, 0);
        }
        EXPECT_EQ(pKnight->GetRefCount(), nRefs);
        pKnight->m_dwEntityFlags &= ~efDEAD;
        pKnight->RemoveFromWorld();
    }
}
} // namespace
