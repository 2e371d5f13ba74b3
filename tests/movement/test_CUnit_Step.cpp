// The locomotion step: the velocity change of a speed state (with a table lacking its rates), the
// heading tolerance, the push-out of overlaps (a table: escape, remembered free point, stop on a
// push from behind, the last probe), the slow-down by pushed masses, trampling and steep ground, and a
// knight walking to a point and stopping there.

#include "movement/CUnit.h"

#include "app/CApp.h"
#include "movement/MovementFixtures.h"
#include "movement/MovingUnits.h"
#include "navigation/CAIMap.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "things/CRefCounted.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

using namespace MovementFixtures;

namespace
{
// Records the other entity as an obstacle of the unit (one reference, as the scan holds it).
void Record(CUnit& unit, CEntity* pOther, bool bPassable = false)
{
    SNearObstacle record;
    record.m_pEntity = pOther;
    record.m_bPassable = bPassable ? 1 : 0;
    AddRefTo(pOther);
    unit.m_aObstacles.Add(record);
}
void RecordRect(CUnit& unit, const SRect2D& rc)
{
    SNearObstacle record;
    record.m_Rect = rc;
    unit.m_aObstacles.Add(record);
}

class UnitStep : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_World.Started()); }
    void TearDown() override
    {
        for (CEntity* pEntity : m_aMade)
            if (pEntity->GetAICinematic() != nullptr)
                pEntity->GetAICinematic()->m_Unit.ReleaseObstacles();
    }

    CEntity* Knight(int nPlayer, float x, float y, float fHeading = 0.0f)
    {
        CEntity* pKnight = m_World.Spawn("Aldor_Knight", nPlayer, x, y, fHeading);
        EXPECT_TRUE(pKnight != nullptr && pKnight->GetAICinematic() != nullptr);
        if (pKnight != nullptr)
        {
            MakeRound(*pKnight, 0.5f);
            m_aMade.push_back(pKnight);
        }
        return pKnight;
    }

    CMovementWorld m_World;
    std::vector<CEntity*> m_aMade;
};

TEST_F(UnitStep, AccelerateFollowsTheStateAndATableWithoutRatesKeepsTheSpeed)
{
    CEntity* pKnight = Knight(0, 20.0f, 20.0f);
    ASSERT_NE(pKnight, nullptr);
    CAICinematic& ai = *pKnight->GetAICinematic();
    CUnit& unit = ai.m_Unit;
    const float fFirst = unit.GetGearSpeed(0);
    unit.m_fVelocityLimit = ai.GetMaxSpeed();
    const float fTarget = unit.GetTargetSpeed();
    ASSERT_GT(fTarget, fFirst);

    struct SCase
    {
        int nState;
        float fVelocity;
        bool bCap;
        float fExpected;
    };
    const float a = ai.m_fAcceleration, b = ai.m_fBraking;
    const SCase aCases[] = {
        {ssUP, fFirst, true, std::fmin(fFirst + 0.1f * a, fTarget)},
        {ssUP, fTarget - 0.01f, true, fTarget},                     // capped at the target speed
        {ssUP, fTarget - 0.01f, false, fTarget - 0.01f + 0.1f * a}, // a client catching up
        {ssDOWN, fTarget, true, fTarget - 0.1f * b},
        {ssDOWN, fFirst + 0.01f, true, fFirst}, // never below the first gear
        {ssNORM, 3.0f, true, 3.0f},
    };
    for (const SCase& c : aCases)
        EXPECT_FLOAT_EQ(unit.Accelerate(c.nState, c.fVelocity, 0.1f, c.bCap), c.fExpected) << c.nState;

    // A table with no Acceleration or Braking neither divides nor moves the speed.
    ai.m_fAcceleration = 0.0f;
    ai.m_fBraking = 0.0f;
    EXPECT_EQ(unit.Accelerate(ssUP, 2.0f, 0.1f, true), 2.0f);
    EXPECT_EQ(unit.Accelerate(ssDOWN, 2.0f, 0.1f, true), 2.0f);
    EXPECT_EQ(unit.GetBrakingDistanceFrom(4.0f), 0.0f);
    unit.m_fWantedDirection = 40.0f;
    unit.m_fTargetDistance = 10.0f;
    const int nState = unit.ChooseSpeedStateWhileTurning(0.1f);
    EXPECT_TRUE(nState == ssUP || nState == ssNORM || nState == ssDOWN);
}

TEST_F(UnitStep, HeadingToleranceCountsTheMissAtTheSteeringPoint)
{
    CEntity* pKnight = Knight(0, 20.0f, 20.0f);
    ASSERT_NE(pKnight, nullptr);
    CUnit& unit = pKnight->GetAICinematic()->m_Unit;
    unit.SetDirection(10.0f);
    unit.m_fLookAhead = 2.5f;
    struct SCase
    {
        float fOff;
        float fDistance;
        bool bStrict;
        bool bWithin;
    };
    const SCase aCases[] = {
        {0.05f, 1000.0f, false, true}, // within 0.1 always
        {0.3f, 400.0f, false, true},   // sin(0.3) x 400 = 2.09 < 2.5
        {0.3f, 600.0f, false, false},  // 3.14 > 2.5
        {0.6f, 1.0f, false, false},    // beyond 0.5 never
        {-0.3f, 400.0f, false, true},  // either side
        {0.0005f, 10.0f, true, true},  // strict: 0.001
        {0.002f, 10.0f, true, false},
        {-10.05f, 10.0f, false, false}, // 359.95 is 10.05 off, folded across north
    };
    for (const SCase& c : aCases)
    {
        unit.m_fTargetDistance = c.fDistance;
        EXPECT_EQ(unit.IsHeadingWithin(NormalizeAngle(10.0f + c.fOff), c.bStrict), c.bWithin)
            << c.fOff << " at " << c.fDistance;
    }
    EXPECT_FLOAT_EQ(CUnit::FoldDegrees(350.0f), -10.0f);
    EXPECT_FLOAT_EQ(CUnit::FoldDegrees(-190.0f), 170.0f);
    EXPECT_FLOAT_EQ(CUnit::FoldDegrees(180.0f), 180.0f);
}

TEST_F(UnitStep, TwoUnitsOnOneSpotArePushedApart)
{
    // Two newborns at one door: the same place, the same heading, both standing.
    CEntity* pFirst = Knight(0, 20.0f, 20.0f, 90.0f);
    CEntity* pSecond = Knight(0, 20.0f, 20.0f, 90.0f);
    ASSERT_TRUE(pFirst != nullptr && pSecond != nullptr);
    ASSERT_LT(pFirst->m_dwId, pSecond->m_dwId);
    CUnit& first = pFirst->GetAICinematic()->m_Unit;
    CUnit& second = pSecond->GetAICinematic()->m_Unit;
    for (CUnit* pUnit : {&first, &second})
    {
        pUnit->m_vPosition = CVector3(20.0f, 20.0f, 0.0f);
        pUnit->SetReach(20.0f, 20.0f, 0.0f);
        pUnit->m_fVelocity = 0.0f;
    }
    Record(first, pSecond);
    Record(second, pFirst);

    first.PushOut(0.1f);
    second.PushOut(0.1f);
    EXPECT_EQ(first.m_bPushedOut, 1);
    EXPECT_EQ(second.m_bPushedOut, 1);
    EXPECT_GT(std::fabs(first.m_vPosition.x - second.m_vPosition.x), 0.3f)
        << first.m_vPosition.x << " and " << second.m_vPosition.x;
}

TEST_F(UnitStep, TwoMovingUnitsOverlappingFaceToFacePartAndTheHigherIdGivesWay)
{
    // Each walks towards the other's side, so each is pushed from the front: neither may just stand,
    // or the two hold each other there for good (the velocity never drops below the first gear's).
    CEntity* pFirst = Knight(0, 20.0f, 20.0f, 0.0f);
    CEntity* pSecond = Knight(0, 20.5f, 20.0f, 180.0f);
    ASSERT_TRUE(pFirst != nullptr && pSecond != nullptr);
    ASSERT_LT(pFirst->m_dwId, pSecond->m_dwId);
    CUnit& first = pFirst->GetAICinematic()->m_Unit;
    CUnit& second = pSecond->GetAICinematic()->m_Unit;
    first.m_vPosition = CVector3(20.0f, 20.0f, 0.0f);
    second.m_vPosition = CVector3(20.5f, 20.0f, 0.0f);
    first.m_fDirection = 0.0f;
    second.m_fDirection = 180.0f;
    for (CUnit* pUnit : {&first, &second})
    {
        pUnit->SetReach(20.0f, 20.0f, 0.0f);
        pUnit->m_fVelocity = 2.0f;
    }
    Record(first, pSecond);
    Record(second, pFirst);

    int nSteps = 0;
    for (; nSteps < 40 && (first.m_bPushedOut != 0 || second.m_bPushedOut != 0 || nSteps == 0); ++nSteps)
    {
        first.PushOut(0.1f);
        second.PushOut(0.1f);
        pFirst->m_vOrigin = first.m_vPosition;
        pSecond->m_vOrigin = second.m_vPosition;
        first.m_fVelocity = second.m_fVelocity = 2.0f;
    }
    EXPECT_EQ(first.m_bPushedOut, 0) << "after " << nSteps << " steps";
    EXPECT_EQ(second.m_bPushedOut, 0);
    EXPECT_FLOAT_EQ(first.m_vPosition.x, 20.0f) << "the lower id holds its place";
    EXPECT_GT(second.m_vPosition.x, 20.5f) << "the higher id is pushed back";
}

// One unit at (20, 20) with a disc of 0.5 overlapping knights of its own side or walls, pushed out
// once; a case may go on from there.
struct SPushOutCase
{
    const char* pName = "";
    std::vector<float> aOthers{}; // x of a knight at y 20
    std::vector<SRect2D> aWalls{};
    float fVelocity = -1.0f; // -1: as spawned
    bool bRunning = false;   // gear 2, speeding up
    bool bSetDirection = false;
    float fDirection = 0.0f;
    bool bFreePoint = false;
    CVector3 vFreePoint{};
    // Expected after the push.
    int nPushedOut = -1; // -1: not checked
    float fX = 0.0f;
    float fY = 0.0f;
    float fTolerance = 1e-5f; // 0: exactly
    bool bCheckY = true;
    int nFreePointSet = -1; // -1: not checked
    bool bCheckFreeX = false;
    float fFreeX = 0.0f;
    float fKeptVelocity = -1.0f; // the speed the push leaves, when it keeps it
    bool bStops = false;         // first gear, its speed, steady
    void (*pfnThen)(CUnit& unit, CEntity& knight) = nullptr;
};

// The last of the probes, 85 degrees clockwise of the heading.
const float LAST_PROBE = -85.0f * 0.017453292f;

const SPushOutCase PUSH_OUT_CASES[] = {
    {.pName = "a moving unit behind pushes out ahead and the place is remembered",
     .aOthers = {19.6f},
     .fVelocity = 2.0f,
     .nPushedOut = 1,
     .fX = 20.2f,
     .fY = 20.0f,
     .nFreePointSet = 1,
     .bCheckFreeX = true,
     .fFreeX = 20.2f,
     .fKeptVelocity = 2.0f},
    {.pName = "a wall jumps back to the free point while it is free",
     .aWalls = {Rect(20.2f, 19.0f, 22.0f, 21.0f)}, // overlaps the disc from the east
     .bFreePoint = true,
     .vFreePoint = CVector3(19.0f, 20.0f, 0.0f),
     .fX = 19.0f,
     .fY = 20.0f,
     .fTolerance = 0.0f,
     .bCheckY = false,
     .nFreePointSet = 1,
     .pfnThen =
         [](CUnit& unit, CEntity&)
     {
         // The remembered place taken too: pushed out along the escape, and the memory goes.
         RecordRect(unit, Rect(18.0f, 19.0f, 19.2f, 21.0f));
         unit.m_vPosition = CVector3(20.0f, 20.0f, 0.0f);
         unit.SetDirection(180.0f);
         unit.PushOut(0.1f);
         EXPECT_NEAR(unit.m_vPosition.x, 19.8f, 1e-5f);
         EXPECT_EQ(unit.m_bFreePointSet, 0);
     }},
    {.pName = "a push from behind stops the unit at once, where it was",
     .aOthers = {20.4f},
     .fVelocity = 4.0f,
     .bRunning = true,
     .fX = 20.0f,
     .fY = 20.0f,
     .fTolerance = 0.0f,
     .bCheckY = false,
     .nFreePointSet = -1,
     .bStops = true},
    // Walking east into a wall with nothing remembered: every step used to keep it where it
    // was, in the wall, since its velocity never drops below the first gear's.
    {.pName = "a wall with the way out behind pushes out backwards and stops the unit",
     .aWalls = {Rect(20.2f, 19.0f, 22.0f, 21.0f)},
     .fVelocity = 4.0f,
     .bRunning = true,
     .bSetDirection = true,
     .fDirection = 0.0f,
     .nPushedOut = 1,
     .fX = 19.8f,
     .fY = 20.0f,
     .nFreePointSet = 0,
     .bStops = true,
     .pfnThen =
         [](CUnit& unit, CEntity& knight)
     {
         EXPECT_EQ(unit.m_vPosition.y, 20.0f);
         // Still moving at the first gear, and out within a few more steps.
         int nSteps = 0;
         while (unit.m_bPushedOut != 0 && nSteps < 20)
         {
             unit.PushOut(0.1f);
             ++nSteps;
         }
         EXPECT_EQ(unit.m_bPushedOut, 0);
         EXPECT_LT(unit.m_vPosition.x + knight.GetRadius(), 20.2f + 1e-4f);
     }},
    // Walls east, north and south, clear of the unit's disc but in the way of every probe.
    {.pName = "with no free probe the unit ends on the last one",
     .aOthers = {19.6f},
     .aWalls = {Rect(20.55f, 17.0f, 23.0f, 23.0f), Rect(17.0f, 20.55f, 23.0f, 23.0f),
                Rect(17.0f, 17.0f, 23.0f, 19.45f)},
     .fX = 20.0f + 0.2f * std::cos(LAST_PROBE),
     .fY = 20.0f + 0.2f * std::sin(LAST_PROBE),
     .fTolerance = 1e-4f,
     .nFreePointSet = 0},
};

class UnitPushOut : public UnitStep, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(UnitPushOut, PushesOutOfTheOverlap)
{
    const SPushOutCase& c = PUSH_OUT_CASES[GetParam()];
    SCOPED_TRACE(c.pName);
    CEntity* pKnight = Knight(0, 20.0f, 20.0f);
    ASSERT_NE(pKnight, nullptr);
    std::vector<CEntity*> aOthers;
    for (float x : c.aOthers)
    {
        aOthers.push_back(Knight(0, x, 20.0f));
        ASSERT_NE(aOthers.back(), nullptr);
    }
    CUnit& unit = pKnight->GetAICinematic()->m_Unit;
    unit.m_vPosition = CVector3(20.0f, 20.0f, 0.0f);
    unit.SetReach(20.0f, 20.0f, 0.0f);
    if (c.bSetDirection)
        unit.SetDirection(c.fDirection);
    if (c.fVelocity >= 0.0f)
        unit.m_fVelocity = c.fVelocity;
    if (c.bRunning)
    {
        unit.m_nGear = 2;
        unit.m_SpeedState = ssUP;
    }
    if (c.bFreePoint)
        unit.SetFreePoint(c.vFreePoint);
    for (CEntity* pOther : aOthers)
        Record(unit, pOther);
    for (const SRect2D& rc : c.aWalls)
        RecordRect(unit, rc);
    if (!c.bFreePoint)
    {
        ASSERT_EQ(unit.m_bFreePointSet, 0);
    }

    unit.PushOut(0.1f);
    if (c.nPushedOut >= 0)
    {
        EXPECT_EQ(unit.m_bPushedOut, c.nPushedOut);
    }
    if (c.fTolerance == 0.0f)
    {
        EXPECT_EQ(unit.m_vPosition.x, c.fX);
        if (c.bCheckY)
        {
            EXPECT_EQ(unit.m_vPosition.y, c.fY);
        }
    }
    else
    {
        EXPECT_NEAR(unit.m_vPosition.x, c.fX, c.fTolerance);
        if (c.bCheckY)
        {
            EXPECT_NEAR(unit.m_vPosition.y, c.fY, c.fTolerance);
        }
    }
    if (c.nFreePointSet >= 0)
    {
        EXPECT_EQ(unit.m_bFreePointSet, c.nFreePointSet);
    }
    if (c.bCheckFreeX)
    {
        EXPECT_NEAR(unit.m_vFreePoint.x, c.fFreeX, 1e-5f);
    }
    if (c.fKeptVelocity >= 0.0f)
    {
        EXPECT_EQ(unit.m_fVelocity, c.fKeptVelocity) << "a push ahead keeps the speed";
    }
    if (c.bStops)
    {
        EXPECT_EQ(unit.m_nGear, 0);
        EXPECT_EQ(unit.m_fVelocity, unit.GetGearSpeed(0));
        EXPECT_EQ(unit.m_SpeedState, ssNORM);
    }
    if (c.pfnThen != nullptr)
        c.pfnThen(unit, *pKnight);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnitPushOut, ::testing::Range<size_t>(0, std::size(PUSH_OUT_CASES)));

TEST_F(UnitStep, PassingThroughAUnitCountsItsMassAndTramplesOnlyATrampledEnemy)
{
    CEntity* pKnight = Knight(0, 20.0f, 20.0f);
    CEntity* pUnder = Knight(1, 20.3f, 20.0f);  // centre within the unit's radius
    CEntity* pBeside = Knight(1, 20.0f, 20.8f); // overlapping, centre outside
    ASSERT_TRUE(pKnight != nullptr && pUnder != nullptr && pBeside != nullptr);
    CUnit& unit = pKnight->GetAICinematic()->m_Unit;
    unit.m_vPosition = CVector3(20.0f, 20.0f, 0.0f);
    Record(unit, pUnder, true);
    Record(unit, pBeside, true);
    const float fUnder = pUnder->GetHP();
    const float fBeside = pBeside->GetHP();

    // The sample knights weigh nothing: give their type a mass for this test.
    auto* pBrain = const_cast<SUnitDescription*>(pKnight->GetDescription());
    ASSERT_NE(pBrain, nullptr);
    const float fSampleMass = pBrain->m_fMass;
    pBrain->m_fMass = 80.0f;
    float fMass = 0.0f;
    SPoint2D vEscape;
    bool bImmobile = true;
    EXPECT_FALSE(unit.GetOverlapEscape(10.0f, &fMass, &vEscape, bImmobile))
        << "passable records give no escape";
    EXPECT_FALSE(bImmobile);
    EXPECT_FLOAT_EQ(fMass, 160.0f);
    EXPECT_LT(pUnder->GetHP(), fUnder) << "30 hit points of trampling, less the armour";
    EXPECT_EQ(pBeside->GetHP(), fBeside);

    // A step through one of its own mass leaves it no speed: it drops to the first gear at once,
    // where braking alone would have taken off a few hundredths.
    unit.RemoveObstacle(pBeside);
    pBeside->RemoveFromWorld();
    for (const bool bThrough : {true, false})
    {
        if (!bThrough)
            unit.RemoveObstacle(pUnder);
        unit.m_fVelocity = 4.0f;
        unit.m_nGear = 2;
        unit.m_SpeedState = ssNORM;
        unit.m_bMove = 0;
        unit.m_bFace = 0;
        pKnight->GetAICinematic()->StepLocomotion(CVector3(20.0f, 20.0f, 0.0f), CVector3(0.0f, 0.0f, 0.0f),
                                                  0.01f);
        if (bThrough)
            EXPECT_EQ(unit.m_fVelocity, unit.GetGearSpeed(0));
        else
            EXPECT_GT(unit.m_fVelocity, 3.9f);
    }
    pBrain->m_fMass = fSampleMass;
}

TEST(UnitWalk, AKnightRunsToItsGoalAndStopsThere)
{
    // On the sample map (the clear square lies outside the navigation map's boundary, where a
    // unit is sent back to the middle).
    CUnitTestGame game;
    ASSERT_TRUE(game.Started());
    CEntity* pKnight = game.Spawn("Aldor_Knight", 0, 55.0f, 64.0f);
    ASSERT_TRUE(pKnight != nullptr && pKnight->GetAICinematic() != nullptr);
    CAICinematic& ai = *pKnight->GetAICinematic();
    const SNavPoint goal(80.0f, 64.0f, 0.0f);
    ai.m_nSpeedMode = smRUN;
    ASSERT_TRUE(ai.SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &goal, 0, false, 0));
    ai.m_Unit.SetVelocityLimit(ai.GetRunSpeed());
    float fTop = 0.0f;
    for (int i = 0; i < 400 && ai.m_tubBehaviour == tubPATROL_TO_POINT; ++i)
    {
        pKnight->Update(0.05f, 0.05f);
        fTop = std::fmax(fTop, ai.m_Unit.m_fVelocity);
    }
    // From standing (speed 0) the speed climbs in steps of one tick's acceleration, so the step
    // before the run speed may be the highest one when a bend of the path holds it there.
    EXPECT_GE(fTop, ai.GetRunSpeed() - 0.05f * ai.m_fAcceleration - 1e-3f);
    EXPECT_GT(fTop, ai.m_Unit.GetGearSpeed(1)) << "ran faster than it walks";
    EXPECT_NE(ai.m_tubBehaviour, tubPATROL_TO_POINT) << "arrived";
    // Standing at the goal, it brakes to its first gear.
    for (int i = 0; i < 20; ++i)
        pKnight->Update(0.05f, 0.05f);
    EXPECT_NEAR(pKnight->m_vOrigin.x, goal.x, 2.0f);
    EXPECT_NEAR(pKnight->m_vOrigin.y, goal.y, 2.0f);
    EXPECT_EQ(ai.m_Unit.m_fVelocity, ai.m_Unit.GetGearSpeed(0));
}
} // namespace
