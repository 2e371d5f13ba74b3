// The goal rules: the range band a shooter backs off in, patrol points taken in turn, a guard
// facing its stay direction, walks that end on arrival, the visitor queue at a workshop, and the
// heading tolerance.

#include "movement/CUnit.h"

#include "movement/MovementFixtures.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAIInfo.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "world/CRefCounted.h"

#include <gtest/gtest.h>

namespace
{
using namespace MovementFixtures;

// Runs the goal decision of a unit's controller in isolation: a test spawns a unit, writes the AI
// fields the decision depends on, runs one update and reads back the bearing, the move and face
// flags or the behaviour. Units never walk here, because distances are handed in rather than
// measured. GoogleTest builds a new fixture for each test, so no world state carries over between
// them.
class GoalRules : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_World.Started()); }
    CAICinematic& SpawnAI(const char* pszType, int nPlayer, float x, float y)
    {
        CEntity* pEntity = m_World.Spawn(pszType, nPlayer, x, y);
        EXPECT_NE(pEntity, nullptr);
        return *pEntity->GetAICinematic();
    }
    // One update's goal decision with the action distance d.
    static void Decide(CAICinematic& ai, float d)
    {
        ai.m_fActionDistance = d;
        ai.m_fActionDistance3D = d;
        // The goal is decided only in the first sub-step; with 0 here UpdateGoal would leave the
        // previous decision in place.
        ai.m_bFirstSubStep = 1;
        ai.m_Unit.UpdateGoal();
    }
    static void SetHost(CAICinematic& ai, CEntity* pHost)
    {
        // The new host is counted before the old one is released, so setting the same host again
        // cannot drop its last reference in between.
        AddRefTo(pHost);
        ReleaseRef(ai.m_pHost);
        ai.m_pHost = pHost;
    }

    CMovementWorld m_World;
};

TEST_F(GoalRules, AShooterTooCloseBacksOffUntilAQuarterIntoItsRangeBand)
{
    // The tower's bolt reaches from 3 to 40: a quarter of the band is 3 + 9.25.
    CAICinematic& ai = SpawnAI("Tower", 0, 20.0f, 20.0f);
    CEntity* pEnemy = m_World.Spawn("Aldor_Knight", 1, 30.0f, 20.0f);
    ASSERT_NE(pEnemy, nullptr);
    // The test never sets m_pTarget itself: the decision has to pick the enemy up from this list.
    ai.m_aEnemies.Add(pEnemy);
    ai.m_tubBehaviour = tubASSAULT;
    // Between 3 and 12.25 the outcome depends on the previous state: at 3.1 a unit that was not
    // backing off stands, while at 12.2 one that was keeps going. This gap stops a shooter from
    // flickering at the near limit.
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
        // Set for each case, since the decision before has overwritten the flag.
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
    CAICinematic& ai = SpawnAI("Aldor_Knight", 0, 20.0f, 20.0f);
    ai.m_tubBehaviour = tubPATROL_PPM;
    for (int i = 0; i < 3; ++i)
        ai.m_aPatrolPoints.Add(SNavPoint(20.0f + 5.0f * static_cast<float>(i), 20.0f, 0.0f));
    ai.m_nPatrolPoint = 0;
    // Distance 0 counts as having arrived, so each decision advances the index by one: 0 to 1, 1
    // to 2, then past the last of three points back to 0.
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
    CAICinematic& ai = SpawnAI("Aldor_Knight", 0, 20.0f, 20.0f);
    ai.m_tubBehaviour = tubPATROL_STAY;
    ai.m_Unit.SetDirection(10.0f);
    // More than a full turn, to show the wrap: 450 - 360 = 90.
    ai.m_fStayDirection = 450.0f;
    Decide(ai, 5.0f);
    EXPECT_NEAR(ai.m_Unit.m_fBearing, 90.0f, 0.001f);
    EXPECT_EQ(ai.m_Unit.m_bFace, 1);
    EXPECT_EQ(ai.m_Unit.m_bMove, 0);
    // The 5 passed in is replaced by 0, as a guard that stays has nowhere to walk.
    EXPECT_EQ(ai.m_Unit.m_fTargetDistance, 0.0f);
    // A negative value means no stay direction, so the bearing falls back to the unit's own
    // heading of 10.
    ai.m_fStayDirection = -1.0f;
    Decide(ai, 5.0f);
    EXPECT_NEAR(ai.m_Unit.m_fBearing, 10.0f, 0.001f);
    // Already facing: nothing to turn.
    EXPECT_EQ(ai.m_Unit.m_bFace, 0);
    // Outside the first sub-step the decision stands.
    ai.m_fStayDirection = 200.0f;
    ai.m_bFirstSubStep = 0;
    // Called directly because Decide would set the first sub-step flag again.
    ai.m_Unit.UpdateGoal();
    EXPECT_NEAR(ai.m_Unit.m_fBearing, 10.0f, 0.001f);
}

TEST_F(GoalRules, AWalkMovesUntilTheLookAheadThenEnds)
{
    CAICinematic& ai = SpawnAI("Aldor_Worker", 0, 20.0f, 20.0f);
    const SNavPoint place(30.0f, 20.0f, 0.0f);
    ai.SetNewBehaviorAtPoint(tubGO_TO_POINT, &place, 0, false, 0);
    ASSERT_EQ(ai.m_tubBehaviour, tubGO_TO_POINT);
    Decide(ai, 10.0f);
    EXPECT_EQ(ai.m_Unit.m_bMove, 1);
    EXPECT_NEAR(ai.m_Unit.m_fBearing, 0.0f, 0.01f);
    EXPECT_EQ(ai.m_tubBehaviour, tubGO_TO_POINT);
    // Half a unit away is inside the look-ahead, which counts as arrival: the walk ends and the
    // default behaviour takes over.
    Decide(ai, 0.5f);
    EXPECT_EQ(ai.m_Unit.m_bMove, 0);
    EXPECT_EQ(ai.m_tubBehaviour, ai.m_tubDefaultBehaviour);
}

TEST_F(GoalRules, OnlyTheFirstInTheWorkshopsQueueGoesOnToTheDoor)
{
    CEntity* pWorkshop = m_World.Spawn("Aldor_Workshop", 0, 30.0f, 30.0f);
    ASSERT_NE(pWorkshop, nullptr);
    ASSERT_NE(pWorkshop->m_pAIInfo, nullptr);
    pWorkshop->m_dwEntityFlags |= efBUILT;
    CAICinematic* apAI[2] = {&SpawnAI("Aldor_Worker", 0, 36.0f, 30.0f),
                             &SpawnAI("Aldor_Worker", 0, 38.0f, 30.0f)};
    // Order in this queue decides who may enter; the loop below adds the workers so that apAI[0]
    // stands at index 0.
    CEntityVector& queue = pWorkshop->m_pAIInfo->GetVisitorQueue();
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
    // Removing the first moved the second up from index 1 to 0.
    EXPECT_EQ(queue.Find(apAI[1]->m_pOwner), 0);
    // An unbuilt host keeps everyone waiting in its queue.
    pWorkshop->m_dwEntityFlags &= ~efBUILT;
    // This worker now heads the queue, so only the missing efBUILT flag can hold it back.
    Decide(*apAI[1], 0.0f);
    EXPECT_EQ(apAI[1]->m_Unit.m_StateMovingInHouse, mhFIRST);
    // Gives back the host references taken above while the workshop still exists.
    for (CAICinematic* pAI : apAI)
        SetHost(*pAI, nullptr);
}

TEST_F(GoalRules, TheHeadingToleranceIsStrictOrGrowsWithTheMissAtTheGoal)
{
    CAICinematic& ai = SpawnAI("Aldor_Knight", 0, 20.0f, 20.0f);
    CUnit& unit = ai.m_Unit;
    unit.SetDirection(10.0f);
    unit.m_fLookAhead = 1.0f;
    // Loose checks accept up to 0.1 degrees at any distance and refuse beyond 0.5. In between, the
    // sideways miss at the goal must stay under the look-ahead of 1: 0.2 degrees off gives
    // sin(0.2) x 100 = 0.35, which passes, but 3.5 at 1000, which fails. The pairs near 359.9 are
    // 0.15 apart across north.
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
    // From (20, 20) this point lies at 90 degrees, the unit's heading. The point (30, 20) lies at
    // 0, so it matches only with the offset of 90.
    EXPECT_TRUE(unit.IsFacingPoint(SPoint2D{20.0f, 30.0f}, 0.0f));
    EXPECT_FALSE(unit.IsFacingPoint(SPoint2D{30.0f, 20.0f}, 0.0f));
    EXPECT_TRUE(unit.IsFacingPoint(SPoint2D{30.0f, 20.0f}, 90.0f));
}
} // namespace
