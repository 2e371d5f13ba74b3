// The sample fighters as the shipped tables and models make them: a knight that stands has speed 0,
// so his sword, which cannot strike on the move, strikes once he faces his enemy.

#include "app/CApp.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "units/CMissile.h"
#include "units/EntitySpawn.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace
{
constexpr float TICK = 0.05f;
constexpr float RADIANS_PER_DEGREE = 0.017453292f;

class SampleFighters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.m_pApp->SetAIPower(0.5f);
    }

    // Ticks every unit for the seconds given, the game clock moving with them.
    void Run(std::initializer_list<CEntity*> units, float fSeconds)
    {
        for (float t = 0.0f; t < fSeconds; t += TICK)
        {
            m_dTime += TICK;
            m_Game.SetGameTime(m_dTime);
            for (CEntity* pUnit : units)
                if (!pUnit->IsRemoved())
                    pUnit->Update(TICK, TICK);
        }
    }

    CUnitTestGame m_Game;
    double m_dTime = 100.0;
};
} // namespace

// Every standing sample unit that moves stands still: gear 0 is the standing gear, and a weapon
// that waits for its unit to stand would wait for ever behind a creeping gear 0.
TEST_F(SampleFighters, AStandingUnitHasSpeedZero)
{
    for (const char* pszType : {"Aldor_Knight", "Aldor_CrossBow", "Aldor_Medic"})
    {
        SCOPED_TRACE(pszType);
        CEntity* pUnit = m_Game.Spawn(pszType, 0, 60.0f, 60.0f);
        ASSERT_NE(pUnit, nullptr);
        ASSERT_NE(pUnit->GetAICinematic(), nullptr);
        ASSERT_GE(pUnit->GetAICinematic()->m_Unit.GetGearCount(), 2);
        EXPECT_EQ(pUnit->GetAICinematic()->m_Unit.GetGearSpeed(0), 0.0f);
        Run({pUnit}, 1.0f);
        EXPECT_EQ(pUnit->GetAICinematic()->m_Unit.m_fVelocity, 0.0f);
        pUnit->Destroy();
    }
}

// Two knights of two sides a sword's length apart, each told to kill the other: both draw, both
// strike, both bleed.
TEST_F(SampleFighters, KnightsFaceToFaceStrikeEachOther)
{
    CEntity* pWest = m_Game.Spawn("Aldor_Knight", 0, 60.0f, 60.0f);
    CEntity* pEast = m_Game.Spawn("Aldor_Knight", 1, 61.8f, 60.0f);
    ASSERT_NE(pWest, nullptr);
    ASSERT_NE(pEast, nullptr);
    const float fWestHP = pWest->GetHP(), fEastHP = pEast->GetHP();
    ASSERT_TRUE(pWest->GetAICinematic()->SetNewBehaviorOnEntity(tubKILL_HIM, pEast, false, 0, 0));
    ASSERT_TRUE(pEast->GetAICinematic()->SetNewBehaviorOnEntity(tubKILL_HIM, pWest, false, 0, 0));
    bool bWestStruck = false, bEastStruck = false;
    for (int i = 0; i < 200 && !(bWestStruck && bEastStruck); ++i)
    {
        Run({pWest, pEast}, TICK);
        bWestStruck = bWestStruck || pWest->GetAICinematic()->GetTurret(0)->m_bFireInProcess != 0;
        bEastStruck = bEastStruck || pEast->GetAICinematic()->GetTurret(0)->m_bFireInProcess != 0;
    }
    EXPECT_TRUE(bWestStruck);
    EXPECT_TRUE(bEastStruck);
    Run({pWest, pEast}, 3.0f);
    EXPECT_LT(pEast->GetHP(), fEastHP);
    EXPECT_LT(pWest->GetHP(), fWestHP);
}

// The arrow tower, which never moves, finds a knight of the other side in range and shoots arrows
// at him. An enemy scan searches the players that have generals, as both sides of a game do.
TEST_F(SampleFighters, TheArrowTowerShootsArrowsAtAnEnemyInRange)
{
    CAIRivalManager* pRivals = m_Game.m_pApp->m_pWorld->m_pAIRivalManager;
    ASSERT_NE(pRivals->GetOrCreateGeneral(0, 0), nullptr);
    ASSERT_NE(pRivals->GetOrCreateGeneral(1, 0), nullptr);
    CEntity* pTower = m_Game.Spawn("TestArrowTower", 1, 60.0f, 60.0f);
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 0, 75.0f, 60.0f);
    ASSERT_NE(pTower, nullptr);
    ASSERT_NE(pKnight, nullptr);
    ASSERT_NE(pTower->GetAICinematic(), nullptr);
    const CThingRegistry& registry = *m_Game.m_pApp->m_pThingRegistry;
    int nArrows = 0;
    for (int i = 0; i < 200 && nArrows == 0; ++i)
    {
        Run({pTower, pKnight}, TICK);
        for (uint32_t nId = 1; nId < registry.GetNextId(); ++nId)
            nArrows += dynamic_cast<CMissile*>(registry.FindEntity(nId)) != nullptr ? 1 : 0;
    }
    EXPECT_GT(nArrows, 0);
}

// A medic beside a wounded knight of its own side goes to him and gives him life back: he gains more
// than a knight wounded alike far away, who only gets his strength back by himself.
TEST_F(SampleFighters, AMedicHealsAWoundedFriend)
{
    CAIRivalManager* pRivals = m_Game.m_pApp->m_pWorld->m_pAIRivalManager;
    ASSERT_NE(pRivals->GetOrCreateGeneral(0, 0), nullptr);
    CEntity* pMedic = m_Game.Spawn("Aldor_Medic", 0, 60.0f, 60.0f);
    CEntity* pPatient = m_Game.Spawn("Aldor_Knight", 0, 66.0f, 60.0f);
    CEntity* pAlone = m_Game.Spawn("Aldor_Knight", 0, 160.0f, 160.0f);
    ASSERT_NE(pMedic, nullptr);
    ASSERT_NE(pPatient, nullptr);
    ASSERT_NE(pAlone, nullptr);
    ASSERT_NE(pMedic->GetAICinematic(), nullptr);
    for (CEntity* pKnight : {pPatient, pAlone})
        pKnight->Damage(nullptr, 0, 0.5f * pKnight->GetMaxHP(), nullptr, -1, 0, nullptr, nullptr, false);
    const float fWounded = pPatient->GetHP();
    ASSERT_LT(fWounded, pPatient->GetMaxHP());
    ASSERT_EQ(pAlone->GetHP(), fWounded);
    bool bHealed = false;
    for (int i = 0; i < 400 && !bHealed; ++i)
    {
        Run({pMedic, pPatient, pAlone}, TICK);
        bHealed = pPatient->GetHP() >= pAlone->GetHP() + 3.0f;
    }
    EXPECT_TRUE(bHealed) << "hit points " << pPatient->GetHP() << " against " << pAlone->GetHP() << ", from "
                         << fWounded;
}

// The arrow tower never turns, yet its loopholes face every way: a knight in front of it, beside
// it or straight behind it is seen and shot at, whichever way the tower was set down (a tower made
// from the console takes a random heading).
TEST_F(SampleFighters, TheArrowTowerShootsAllRoundWhateverItsHeading)
{
    CAIRivalManager* pRivals = m_Game.m_pApp->m_pWorld->m_pAIRivalManager;
    ASSERT_NE(pRivals->GetOrCreateGeneral(0, 0), nullptr);
    ASSERT_NE(pRivals->GetOrCreateGeneral(1, 0), nullptr);
    const CThingRegistry& registry = *m_Game.m_pApp->m_pThingRegistry;
    auto CountArrows = [&registry]
    {
        int nArrows = 0;
        for (uint32_t nId = 1; nId < registry.GetNextId(); ++nId)
            nArrows += dynamic_cast<CMissile*>(registry.FindEntity(nId)) != nullptr ? 1 : 0;
        return nArrows;
    };
    constexpr float RANGE = 15.0f;
    // Tower headings, and the knight's bearing from the tower's front (0 ahead, 180 behind).
    for (float fHeading : {0.0f, 90.0f, 213.0f})
        for (float fBearing : {0.0f, 90.0f, 180.0f, 270.0f})
        {
            SCOPED_TRACE(testing::Message() << "heading " << fHeading << ", knight at " << fBearing);
            CMatrix3 mHeading;
            mHeading.SetRotationZ(fHeading * RADIANS_PER_DEGREE);
            CEntity* pTower =
                SpawnEntityByName("TestArrowTower", 1, CEntity::OnGround(CVector3(60.0f, 60.0f, 0.0f)),
                                  mHeading, false, false, true, false, false);
            const float fAt = (fHeading + fBearing) * RADIANS_PER_DEGREE;
            CEntity* pKnight =
                m_Game.Spawn("Aldor_Knight", 0, 60.0f + RANGE * std::cos(fAt), 60.0f + RANGE * std::sin(fAt));
            ASSERT_NE(pTower, nullptr);
            ASSERT_NE(pKnight, nullptr);
            ASSERT_NE(pTower->GetAICinematic(), nullptr);
            int nArrows = 0;
            for (int i = 0; i < 100 && nArrows == 0; ++i)
            {
                Run({pTower, pKnight}, TICK);
                nArrows = CountArrows();
            }
            EXPECT_GT(nArrows, 0);
            // The next case starts with no tower, knight or arrow of this one.
            pTower->Destroy();
            pKnight->Destroy();
            for (uint32_t nId = 1; nId < registry.GetNextId(); ++nId)
                if (CMissile* pArrow = dynamic_cast<CMissile*>(registry.FindEntity(nId)))
                    pArrow->Destroy();
        }
}

// The siege of a walled town: a wall piece shrugs off a knight's sword, whose blow its stone
// armour swallows, but a driven ram told to break it brings it down within a minute, and a ram
// without its driver does not strike at all.
TEST_F(SampleFighters, ADrivenRamBreaksAWallThatASwordCannot)
{
    CAIRivalManager* pRivals = m_Game.m_pApp->m_pWorld->m_pAIRivalManager;
    ASSERT_NE(pRivals->GetOrCreateGeneral(0, 0), nullptr);
    ASSERT_NE(pRivals->GetOrCreateGeneral(1, 0), nullptr);
    struct SCase
    {
        const char* m_pszAttacker;
        bool m_bDriven;
        bool m_bBreaks;
    };
    const SCase aCases[] = {
        {"Aldor_Ram", true, true}, {"Aldor_Ram", false, false}, {"Aldor_Knight", false, false}};
    float fY = 60.0f;
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(testing::Message() << test.m_pszAttacker << (test.m_bDriven ? " driven" : ""));
        CEntity* pWall = m_Game.Spawn("Aldor_Wall", 0, 60.0f, fY);
        ASSERT_NE(pWall, nullptr);
        pWall->m_dwEntityFlags |= efBUILT;
        CEntity* pAttacker = m_Game.Spawn(test.m_pszAttacker, 1, 63.5f, fY);
        ASSERT_NE(pAttacker, nullptr);
        ASSERT_NE(pAttacker->GetAICinematic(), nullptr);
        if (test.m_bDriven)
        {
            CEntity* pDriver = m_Game.Spawn("Aldor_Worker", 1, 66.0f, fY);
            ASSERT_NE(pDriver, nullptr);
            ASSERT_TRUE(pDriver->GetAICinematic()->PutIntoDrivePlace(pAttacker));
            ASSERT_EQ(pAttacker->m_nOwner, 1);
        }
        ASSERT_TRUE(pAttacker->GetAICinematic()->SetNewBehaviorOnEntity(tubKILL_HIM, pWall, false, 0, 0));
        const float fFull = pWall->GetHP();
        for (int i = 0; i < 60 * 20 && !EntityRefs::IsDeadOrDying(pWall); ++i)
            Run({pAttacker, pWall}, TICK);
        EXPECT_EQ(EntityRefs::IsDeadOrDying(pWall), test.m_bBreaks)
            << "hit points " << pWall->GetHP() << " of " << fFull;
        if (!test.m_bBreaks)
            EXPECT_GT(pWall->GetHP(), 0.5f * fFull) << "a minute of blows leaves most of it standing";
        fY += 40.0f;
    }
}
