// The cursor and the camera among real units of the started game: which thing the cursor's pick
// passes settle on (the thing the camera follows is looked past, a small mobile unit ends the
// search, wood and stone stop the ray only for a selection that could harvest them, anything else
// is confirmed with its model), and the camera letting go of a unit marked dying unless a script
// scene holds the view on it.

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "players/CAIRivalManager.h"
#include "support/SharedUnitTestGame.h"
#include "things/CThingGrid.h"
#include "things/RayFilters.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
class ControlsInPlay : public CSharedUnitTestGame
{
protected:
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

    // The start of a stretch of ground ROW_LENGTH long along x that is level within a tenth: a ray
    // along it a little above the ground meets only what stands on it.
    static constexpr float ROW_LENGTH = 16.0f;
    static bool FindLevelRow(CVector3& vStart)
    {
        for (float y = 100.0f; y < 900.0f; y += 16.0f)
            for (float x = 100.0f; x < 900.0f; x += 16.0f)
            {
                float fLow = 1e9f, fHigh = -1e9f;
                for (float dx = 0.0f; dx <= ROW_LENGTH; dx += 1.0f)
                {
                    const float z = CEntity::OnGround(CVector3(x + dx, y, 0.0f)).z;
                    fLow = std::min(fLow, z);
                    fHigh = std::max(fHigh, z);
                }
                if (fHigh - fLow < 0.1f)
                {
                    vStart = CVector3(x, y, fHigh);
                    return true;
                }
            }
        return false;
    }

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

// A rock of stone among what the player points at: the first pass looks through it; the second
// stops at it only for a selection that could harvest it (an empty one too), and the last confirms
// that pass's answer. A small mobile unit behind the rock still ends the search at once, and an iron
// source is never looked through.
TEST_F(ControlsInPlay, TheHarvestPassStopsAtWoodAndStoneOnlyForASelectionThatCouldHarvest)
{
    enum EBehind
    {
        GROUND,
        KNIGHT,
        HOUSE,
    };
    enum ESelection
    {
        NONE,
        SOLDIER,
        WORKER,
        BOTH,
    };
    enum EPicked
    {
        PICKED_SOURCE,
        PICKED_BEHIND,
    };
    struct SCase
    {
        const char* pszWhat;
        const char* pszSource;
        EBehind nBehind;
        ESelection nSelection;
        EPicked nPicked;
    };
    const SCase aCases[] = {
        {"nothing selected: the rock", "BigRock", GROUND, NONE, PICKED_SOURCE},
        {"a soldier looks through the rock to the ground", "BigRock", GROUND, SOLDIER, PICKED_BEHIND},
        {"a worker stops at the rock", "BigRock", GROUND, WORKER, PICKED_SOURCE},
        {"one harvester in the selection is enough", "BigRock", GROUND, BOTH, PICKED_SOURCE},
        {"a soldier looks through the rock to a house", "BigRock", HOUSE, SOLDIER, PICKED_BEHIND},
        {"a worker takes the rock before the house behind it", "BigRock", HOUSE, WORKER, PICKED_SOURCE},
        {"a knight behind the rock ends the first pass", "BigRock", KNIGHT, WORKER, PICKED_BEHIND},
        {"an iron source is never looked through", "IronMine", GROUND, SOLDIER, PICKED_SOURCE},
    };
    CVector3 vRow;
    ASSERT_TRUE(FindLevelRow(vRow));
    s_pGame->ClearArea(vRow.x + ROW_LENGTH / 2.0f, vRow.y, ROW_LENGTH);
    CAIInputManager& input = *GetInputManager(g_pApp->m_pWorld->m_pAIRivalManager);
    const int nPlayer = input.m_nPlayer;
    input.m_nPlayer = 1;
    CEntity* pSoldier = Spawn("Aldor_Knight", vRow.x, vRow.y + 10.0f);
    CEntity* pWorker = Spawn("Aldor_Worker", vRow.x + 4.0f, vRow.y + 10.0f);
    ASSERT_NE(pSoldier, nullptr);
    ASSERT_NE(pWorker, nullptr);
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        input.DeselectAll();
        if (c.nSelection == SOLDIER || c.nSelection == BOTH)
            input.Select(pSoldier);
        if (c.nSelection == WORKER || c.nSelection == BOTH)
            input.Select(pWorker);
        ASSERT_EQ(input.m_Selection.GetSize(), c.nSelection == NONE ? 0 : c.nSelection == BOTH ? 2 : 1);
        CEntity* pSource = Spawn(c.pszSource, vRow.x + 5.0f, vRow.y);
        ASSERT_NE(pSource, nullptr);
        CEntity* pBehind = nullptr;
        if (c.nBehind != GROUND)
        {
            pBehind = Spawn(c.nBehind == KNIGHT ? "Aldor_Knight" : "Aldor_House", vRow.x + 12.0f, vRow.y);
            ASSERT_NE(pBehind, nullptr);
        }
        // Straight down onto the source, or level along the ground, low enough to pass through the
        // source's model, to the thing behind it.
        CVector3 vEye = pSource->m_vPosition + CVector3(0.0f, 0.0f, 50.0f);
        CVector3 vDirection(0.0f, 0.0f, -100.0f);
        if (pBehind != nullptr)
        {
            vEye = vRow + CVector3(0.0f, 0.0f, 0.5f);
            vDirection = CVector3(ROW_LENGTH, 0.0f, 0.0f);
        }
        CVector3 vPoint, vNormal;
        CThing* pThing = nullptr;
        ASSERT_TRUE(CCursor::PickAlong(vEye, vDirection, &vPoint, &vNormal, &pThing, true, true, nullptr));
        EXPECT_EQ(pThing, c.nPicked == PICKED_SOURCE ? pSource : pBehind);
        pSource->RemoveFromWorld();
        if (pBehind != nullptr)
            pBehind->RemoveFromWorld();
    }
    input.DeselectAll();
    input.m_nPlayer = nPlayer;
}

// The last pass marks its cast with a bit that the grid reads nothing from: where that pass decides
// (a balloon's model, or the ground past it), the pick is the grid's own confirmed cast.
TEST_F(ControlsInPlay, TheLastPassAnswersAsTheGridsConfirmedCast)
{
    CEntity* pBalloon = Spawn("TestBalloon", 60.0f, 60.0f);
    ASSERT_NE(pBalloon, nullptr);
    CThingGrid* pGrid = GetWorldMainGrid();
    ASSERT_NE(pGrid, nullptr);
    const PFNRayHitTest pfnModel = g_pApp->m_pWorld->GetHost()->GetModelHitTest();
    ASSERT_NE(pfnModel, nullptr);
    for (float fOffset : {0.0f, 0.5f, 0.9f})
    {
        SCOPED_TRACE(fOffset);
        const CVector3 vEye = pBalloon->m_vPosition + CVector3(fOffset * pBalloon->m_vExtents.x,
                                                               fOffset * pBalloon->m_vExtents.y, 50.0f);
        const CVector3 vDirection(0.0f, 0.0f, -100.0f);
        CVector3 vPoint, vNormal;
        CThing* pThing = nullptr;
        ASSERT_TRUE(CCursor::PickAlong(vEye, vDirection, &vPoint, &vNormal, &pThing, false, true, nullptr));
        float t = 0.0f;
        CVector3 vGridNormal;
        CThing* pGridThing = nullptr;
        ASSERT_TRUE(pGrid->RayCast(vEye, vEye + vDirection, RAY_LANDSCAPE | RAY_THINGS | RAY_CONFIRM,
                                   MakeRayFilterPick(), &t, &vGridNormal, &pGridThing, pfnModel));
        EXPECT_EQ(pThing, pGridThing);
        EXPECT_EQ(vPoint, vEye + vDirection * t);
        EXPECT_EQ(vNormal, vGridNormal);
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
