// The goal rules: the range band a shooter backs off in, patrol points taken in turn, a guard
// facing its stay direction, walks that end on arrival, the visitor queue at a workshop and a manned mill,
// whom a full factory stops at its door, a carrier that lets go of one who stood at the door, and the
// heading tolerance.

#include "unitai/CGoalRules.h"

#include "movement/CUnit.h"
#include "movement/MovementFixtures.h"
#include "things/CRefCounted.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "unitai/CFactory.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"

#include <gtest/gtest.h>

namespace
{
using namespace MovementFixtures;

class GoalRules : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_World.Started()); }
    // The unit AI of a new unit of the type; null when it cannot be made.
    CAICinematic* SpawnAI(const char* pszType, int nPlayer, float x, float y)
    {
        CEntity* pEntity = m_World.Spawn(pszType, nPlayer, x, y);
        return pEntity != nullptr ? pEntity->GetAICinematic() : nullptr;
    }
    // One update's goal decision with the action distance d.
    static void Decide(CAICinematic& ai, float d)
    {
        ai.m_fActionDistance = d;
        ai.m_fActionDistance3D = d;
        ai.m_bFirstSubStep = 1;
        CGoalRules(ai).Update();
    }
    static void SetHost(CAICinematic& ai, CEntity* pHost)
    {
        AddRefTo(pHost);
        ReleaseRef(ai.m_pHost);
        ai.m_pHost = pHost;
    }

    CMovementWorld m_World;
};

TEST_F(GoalRules, AShooterTooCloseBacksOffUntilAQuarterIntoItsRangeBand)
{
    // The tower's bolt reaches from 3 to 40: a quarter of the band is 3 + 9.25.
    CAICinematic* pAI = SpawnAI("TestTower", 0, 30.0f, 30.0f);
    ASSERT_NE(pAI, nullptr);
    CAICinematic& ai = *pAI;
    CEntity* pEnemy = m_World.Spawn("Aldor_Knight", 1, 40.0f, 30.0f);
    ASSERT_NE(pEnemy, nullptr);
    // Loaded, so the slot is usable.
    ASSERT_EQ(ai.GetTurretCount(), 1);
    ai.GetTurret(0)->m_aWeaponSlots[0].m_nLoadedAmmo = 40;
    ai.m_aEnemies.Add(pEnemy);
    ai.m_tubBehaviour = tubASSAULT;
    struct SCase
    {
        int m_bWasBackingOff;
        float m_fDistance;
        int m_bBackOff;
        int m_bMove;
    } const aCases[] = {
        {0, 2.9f, 1, 1},  {0, 3.1f, 0, 0},  {1, 12.2f, 1, 1},
        {1, 12.3f, 0, 0}, {0, 39.9f, 0, 0}, {0, 40.1f, 0, 1},
    };
    for (const SCase& c : aCases)
    {
        ai.m_Unit.m_bBackOff = c.m_bWasBackingOff;
        Decide(ai, c.m_fDistance);
        EXPECT_EQ(ai.m_Unit.m_bBackOff, c.m_bBackOff) << c.m_fDistance;
        EXPECT_EQ(ai.m_Unit.m_bMove, c.m_bMove) << c.m_fDistance;
        EXPECT_EQ(ai.m_Unit.m_pTarget.Get(), pEnemy);
        // Backing off, the bearing points away from the target.
        EXPECT_NEAR(ai.m_Unit.m_fBearing, c.m_bBackOff != 0 ? 180.0f : 0.0f, 0.01f) << c.m_fDistance;
    }
}

TEST_F(GoalRules, PatrolPointsAreTakenInTurnAsTheUnitStopsAtEach)
{
    CAICinematic* pAI = SpawnAI("Aldor_Knight", 0, 20.0f, 20.0f);
    ASSERT_NE(pAI, nullptr);
    CAICinematic& ai = *pAI;
    ai.m_tubBehaviour = tubPATROL_PPM;
    for (int i = 0; i < 3; ++i)
        ai.m_aPatrolPoints.Add(SNavPoint(20.0f + 5.0f * static_cast<float>(i), 20.0f, 0.0f));
    ai.m_nPatrolPoint = 0;
    for (int nExpected : {1, 2, 0, 1})
    {
        Decide(ai, 0.0f);
        EXPECT_EQ(ai.m_nPatrolPoint, nExpected);
    }
    // Still on the way: the point stays.
    Decide(ai, 10.0f);
    EXPECT_EQ(ai.m_Unit.m_bMove, 1);
    EXPECT_EQ(ai.m_nPatrolPoint, 1);
}

TEST_F(GoalRules, AnIdleGuardFacesItsStayDirectionElseKeepsItsHeading)
{
    CAICinematic* pAI = SpawnAI("Aldor_Knight", 0, 20.0f, 20.0f);
    ASSERT_NE(pAI, nullptr);
    CAICinematic& ai = *pAI;
    ai.m_tubBehaviour = tubPATROL_STAY;
    ai.m_Unit.SetDirection(10.0f);
    ai.m_fStayDirection = 450.0f;
    Decide(ai, 5.0f);
    EXPECT_NEAR(ai.m_Unit.m_fBearing, 90.0f, 0.001f);
    EXPECT_EQ(ai.m_Unit.m_bFace, 1);
    EXPECT_EQ(ai.m_Unit.m_bMove, 0);
    EXPECT_EQ(ai.m_Unit.m_fTargetDistance, 0.0f);
    ai.m_fStayDirection = -1.0f;
    Decide(ai, 5.0f);
    EXPECT_NEAR(ai.m_Unit.m_fBearing, 10.0f, 0.001f);
    // Already facing: nothing to turn.
    EXPECT_EQ(ai.m_Unit.m_bFace, 0);
    // Outside the first sub-step the decision stands.
    ai.m_fStayDirection = 200.0f;
    ai.m_bFirstSubStep = 0;
    CGoalRules(ai).Update();
    EXPECT_NEAR(ai.m_Unit.m_fBearing, 10.0f, 0.001f);
}

TEST_F(GoalRules, AWalkMovesUntilTheLookAheadThenEnds)
{
    CAICinematic* pAI = SpawnAI("Aldor_Worker", 0, 30.0f, 30.0f);
    ASSERT_NE(pAI, nullptr);
    CAICinematic& ai = *pAI;
    ai.m_tubBehaviour = tubGO_TO_POINT;
    ai.m_TargetPoint = SNavPoint(40.0f, 30.0f, 0.0f);
    ai.m_ActionPoint = ai.m_TargetPoint;
    Decide(ai, 10.0f);
    EXPECT_EQ(ai.m_Unit.m_bMove, 1);
    EXPECT_NEAR(ai.m_Unit.m_fBearing, 0.0f, 0.01f);
    EXPECT_EQ(ai.m_tubBehaviour, tubGO_TO_POINT);
    Decide(ai, 0.5f);
    EXPECT_EQ(ai.m_Unit.m_bMove, 0);
    EXPECT_EQ(ai.m_tubBehaviour, ai.m_tubDefaultBehaviour);
}

TEST_F(GoalRules, OnlyTheFirstInTheWorkshopsQueueGoesOnToTheDoor)
{
    CEntity* pWorkshop = m_World.Spawn("Aldor_Workshop", 0, 30.0f, 30.0f);
    ASSERT_NE(pWorkshop, nullptr);
    ASSERT_NE(pWorkshop->GetAIInfo(), nullptr);
    pWorkshop->m_dwEntityFlags |= efBUILT;
    CAICinematic* apAI[2] = {SpawnAI("Aldor_Worker", 0, 36.0f, 30.0f),
                             SpawnAI("Aldor_Worker", 0, 38.0f, 30.0f)};
    ASSERT_TRUE(apAI[0] != nullptr && apAI[1] != nullptr);
    CEntityVector& queue = pWorkshop->GetAIInfo()->GetVisitorQueue();
    for (CAICinematic* pAI : apAI)
    {
        SetHost(*pAI, pWorkshop);
        pAI->m_tubBehaviour = tubIN_WORKHOUSE;
        pAI->m_Unit.m_StateMovingInHouse = mhFIRST;
        queue.Add(pAI->m_pOwner);
    }
    // The second decides first: it waits behind the first, which then goes on.
    Decide(*apAI[1], 0.0f);
    EXPECT_EQ(apAI[1]->m_Unit.m_StateMovingInHouse, mhFIRST);
    Decide(*apAI[0], 0.0f);
    EXPECT_EQ(apAI[0]->m_Unit.m_StateMovingInHouse, mhINDIR);
    EXPECT_EQ(queue.Find(apAI[0]->m_pOwner), -1);
    EXPECT_EQ(queue.Find(apAI[1]->m_pOwner), 0);
    // An unbuilt host keeps everyone waiting in its queue.
    pWorkshop->m_dwEntityFlags &= ~efBUILT;
    Decide(*apAI[1], 0.0f);
    EXPECT_EQ(apAI[1]->m_Unit.m_StateMovingInHouse, mhFIRST);
    for (CAICinematic* pAI : apAI)
        SetHost(*pAI, nullptr);
}

// Past the queue, at a workshop whose ram has its driver inside already (so its factory has no
// free place): a unit coming to work in the factory stops there, but the worker of the work place
// walks on to the door, or it would stand outside for good.
TEST_F(GoalRules, AFullFactoryStopsItsWorkersButNotTheWorkPlacesWorker)
{
    CEntity* pWorkshop = m_World.Spawn("Aldor_Workshop", 0, 30.0f, 30.0f);
    ASSERT_NE(pWorkshop, nullptr);
    ASSERT_NE(pWorkshop->GetAIInfo(), nullptr);
    ASSERT_TRUE(pWorkshop->GetAIInfo()->HasFactory());
    CAICinematic* pDriver = SpawnAI("Aldor_Worker", 0, 26.0f, 30.0f);
    ASSERT_NE(pDriver, nullptr);
    ASSERT_EQ(pWorkshop->GetAIInfo()->GetFactory()->AddWorker(pDriver->m_pOwner), 0);
    ASSERT_FALSE(pWorkshop->GetAIInfo()->GetFactory()->CanTakeWorker());
    pWorkshop->m_dwEntityFlags |= efBUILT;
    const struct
    {
        int nBehaviour;
        int bMoves;
    } aCases[] = {{tubIN_WORKHOUSE, 1}, {tubIN_FACTORY, 0}};
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.nBehaviour);
        CAICinematic* pAI = SpawnAI("Aldor_Worker", 0, 34.0f, 30.0f);
        ASSERT_NE(pAI, nullptr);
        SetHost(*pAI, pWorkshop);
        pAI->m_tubBehaviour = c.nBehaviour;
        pAI->m_Unit.m_StateMovingInHouse = mhINDIR;
        Decide(*pAI, 2.0f);
        EXPECT_EQ(pAI->m_Unit.m_bMove, c.bMoves);
        EXPECT_EQ(pAI->m_Unit.m_StateMovingInHouse, mhINDIR);
        SetHost(*pAI, nullptr);
    }
}

// A manned LumberMill: the worker inside does not keep a wood carrier at the door (the mill takes
// loads only while it is manned), so the carrier goes on to hand its load in.
TEST_F(GoalRules, AMillsWorkerDoesNotHoldACarrierAtTheDoor)
{
    CEntity* pMill = m_World.Spawn("LumberMill", 0, 30.0f, 30.0f);
    ASSERT_NE(pMill, nullptr);
    ASSERT_NE(pMill->GetAIInfo(), nullptr);
    pMill->m_dwEntityFlags |= efBUILT;
    CAICinematic* pMiller = SpawnAI("Aldor_Worker", 0, 33.0f, 30.0f);
    CAICinematic* pAI = SpawnAI("Aldor_Worker", 0, 36.0f, 30.0f);
    ASSERT_TRUE(pMiller != nullptr && pAI != nullptr);
    pMill->GetAIInfo()->SetOccupant(pMiller->m_pOwner);
    ASSERT_TRUE(pMill->GetAIInfo()->HasOccupant());
    SetHost(*pAI, pMill);
    pAI->m_tubBehaviour = tubHARVEST;
    pAI->m_HarvestPhase = hpACCUMULATION;
    pAI->m_MovingStateInHouse = mshAPPROACH;
    pAI->m_Unit.m_StateMovingInHouse = mhFIRST;
    Decide(*pAI, 0.0f);
    EXPECT_EQ(pAI->m_Unit.m_StateMovingInHouse, mhINDIR) << "on to the mill's door";
    EXPECT_EQ(pMill->GetAIInfo()->GetVisitorQueue().Find(pAI->m_pOwner), -1);
    SetHost(*pAI, nullptr);
    pMill->GetAIInfo()->SetOccupant(nullptr);
}

// A carrier walking to the mill's door while another worker stands there makes that worker its
// target; once the worker has walked off, the door is the goal again and the walker is nobody's:
// kept, the path would follow it away and the load would never come in.
TEST_F(GoalRules, ACarrierLetsGoOfTheOneAtTheDoorOnceItWalksOff)
{
    CEntity* pMill = m_World.Spawn("LumberMill", 0, 30.0f, 30.0f);
    ASSERT_NE(pMill, nullptr);
    pMill->m_dwEntityFlags |= efBUILT;
    CAICinematic* pAI = SpawnAI("Aldor_Worker", 0, 70.0f, 30.0f);
    ASSERT_NE(pAI, nullptr);
    SetHost(*pAI, pMill);
    pAI->m_tubBehaviour = tubHARVEST;
    pAI->m_HarvestPhase = hpACCUMULATION;
    pAI->m_MovingStateInHouse = mshAPPROACH;
    pAI->m_Unit.m_StateMovingInHouse = mhFIRST;
    CVector3 vDoor;
    pAI->GetHostMovePoint(vDoor, false);
    pAI->m_ActionPoint = SNavPoint(vDoor.x, vDoor.y, vDoor.z);
    CEntity* pWalker = m_World.Spawn("Aldor_Worker", 0, vDoor.x, vDoor.y);
    ASSERT_NE(pWalker, nullptr);
    const float fFar = 30.0f;
    Decide(*pAI, fFar);
    EXPECT_EQ(pAI->m_Unit.m_pTarget.Get(), pWalker) << "it stands at the door";
    EXPECT_EQ(pAI->m_Unit.m_bMove, 1);

    const CVector3 vAway(vDoor.x, vDoor.y + 40.0f, 0.0f);
    pWalker->SetPosition(&vAway, nullptr, false);
    Decide(*pAI, fFar);
    EXPECT_EQ(pAI->m_Unit.m_pTarget.Get(), nullptr) << "it has walked off";
    EXPECT_EQ(pAI->m_Unit.m_bMove, 1);
    EXPECT_NEAR(pAI->m_Unit.m_vTargetPoint.x, vDoor.x, 0.01f) << "on to the door";
    EXPECT_NEAR(pAI->m_Unit.m_vTargetPoint.y, vDoor.y, 0.01f);
    pMill->GetAIInfo()->GetVisitorQueue().RemoveAll();
    SetHost(*pAI, nullptr);
}

TEST_F(GoalRules, TheHeadingToleranceIsStrictOrGrowsWithTheMissAtTheGoal)
{
    CAICinematic* pAI = SpawnAI("Aldor_Knight", 0, 20.0f, 20.0f);
    ASSERT_NE(pAI, nullptr);
    CAICinematic& ai = *pAI;
    CUnit& unit = ai.m_Unit;
    unit.SetDirection(10.0f);
    unit.m_fLookAhead = 1.0f;
    struct SCase
    {
        float m_fHeading;
        float m_fAngle;
        float m_fDistance;
        bool m_bStrict;
        bool m_bWithin;
    } const aCases[] = {
        {10.0f, 10.0f, 0.0f, true, true},       {10.0f, 10.01f, 0.0f, true, false},
        {10.0f, 10.05f, 1000.0f, false, true},  {10.0f, 10.2f, 100.0f, false, true},
        {10.0f, 10.2f, 1000.0f, false, false},  {10.0f, 10.6f, 0.0f, false, false},
        {10.0f, 9.7f, 50.0f, false, true},      {359.9f, 0.05f, 100.0f, false, true},
        {0.05f, 359.9f, 1000.0f, false, false},
    };
    for (const SCase& c : aCases)
    {
        unit.SetDirection(c.m_fHeading);
        unit.m_fTargetDistance = c.m_fDistance;
        EXPECT_EQ(unit.IsHeadingWithin(c.m_fAngle, c.m_bStrict), c.m_bWithin)
            << c.m_fAngle << " " << c.m_fDistance;
    }
    // Facing a point: the angle to it plus the offset.
    unit.SetDirection(90.0f);
    EXPECT_TRUE(unit.IsFacingPoint(SPoint2D{20.0f, 30.0f}, 0.0f));
    EXPECT_FALSE(unit.IsFacingPoint(SPoint2D{30.0f, 20.0f}, 0.0f));
    EXPECT_TRUE(unit.IsFacingPoint(SPoint2D{30.0f, 20.0f}, 90.0f));
}
} // namespace
