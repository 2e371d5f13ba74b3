// The locomotion controller: construction and binding, gear selection and turn speeds, the target
// speed on slopes, the velocity limit, the braking corridor, and its saved record. The speed rules
// that need no entity (UnitGears) run with a fake unit AI and no game.

#include "movement/CUnit.h"

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "movement/FakeMover.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
class UnitLocomotion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pKnight = m_Game.Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
        ASSERT_NE(m_pKnight, nullptr);
        m_pAI = m_pKnight->GetAICinematic();
        ASSERT_NE(m_pAI, nullptr);
        m_pSavedGears = m_pAI->m_pSpeedGears;
        m_nSavedCount = m_pAI->m_nGearCount;
        m_fSavedBraking = m_pAI->m_fBraking;
        m_SavedPersonal = m_pAI->m_Personal;
    }
    void TearDown() override
    {
        if (m_pAI == nullptr)
            return;
        m_pAI->m_pSpeedGears = m_pSavedGears;
        m_pAI->m_nGearCount = m_nSavedCount;
        m_pAI->m_fBraking = m_fSavedBraking;
        m_pAI->m_Personal = m_SavedPersonal;
        m_pAI->m_vUp = CVector3(0.0f, 0.0f, 1.0f);
    }

    // Gears of our own: speeds 1, 2, 4 (and 8) with turn speeds 90, 60, 30 (and 20) degrees a second.
    void UseThreeGears(float fBraking = 2.0f, int nCount = 3)
    {
        m_pAI->m_pSpeedGears = m_aGears;
        m_pAI->m_nGearCount = nCount;
        m_pAI->m_Personal.m_fSpeedFactor = 1.0f;
        m_pAI->m_Personal.m_fTurnFactor = 1.0f;
        m_pAI->m_fBraking = fBraking;
        Unit().Init(m_pAI);
    }
    CUnit& Unit() { return m_pAI->m_Unit; }
    std::string Path(const char* pszName) const
    {
        const char* pszFolder = std::getenv("XDG_CONFIG_HOME");
        return std::string(pszFolder != nullptr ? pszFolder : "/tmp") + "/cunit_" + pszName + ".bin";
    }

    CUnitTestGame m_Game;
    CEntity* m_pKnight = nullptr;
    CAICinematic* m_pAI = nullptr;
    SAISpeedGear m_aGears[4] = {{1.0f, 90.0f}, {2.0f, 60.0f}, {4.0f, 30.0f}, {8.0f, 20.0f}};
    SAISpeedGear* m_pSavedGears = nullptr;
    SAIPersonalValues m_SavedPersonal;
    int m_nSavedCount = 0;
    float m_fSavedBraking = 0.0f;
};

TEST(UnitConstruction, StartsUnboundStandingWithNothingToAvoid)
{
    CUnit unit;
    EXPECT_EQ(unit.m_pAI, nullptr);
    EXPECT_EQ(unit.m_SpeedState, ssNORM);
    EXPECT_EQ(unit.m_TurnState, tsNORM);
    EXPECT_EQ(unit.m_nPathIndex, -1);
    EXPECT_EQ(unit.m_fLookAhead, 1.0f);
    EXPECT_EQ(unit.m_Avoidance.m_nKind, avNOTHING);
    EXPECT_EQ(unit.m_aPath.GetGrowBy(), 10);
    EXPECT_EQ(unit.m_aObstacles.GetGrowBy(), 10);
    // Unbound, there are no gears to move with.
    EXPECT_EQ(unit.GetGearCount(), 0);
    EXPECT_EQ(unit.GetTurnSpeed(ssNORM, 0, 1.0f), 0.0f);
    EXPECT_EQ(unit.GetGearExact(0.0f), -1);
    EXPECT_EQ(unit.IsAtLowestSpeed(), ssNORM);
}

// The controller's own speed rules, driven by a fake unit AI: no game is started.
class UnitGears : public ::testing::Test
{
protected:
    // The first nCount of the gears 1, 2, 4, 8 (turn speeds 90, 60, 30, 20), braking 2; walk, run
    // and top speeds as the unit AI gives them for those gears: gear 1, gear 2 (the last of
    // two), the last gear.
    void UseGears(int nCount)
    {
        const std::vector<SAISpeedGear> aAll = {{1.0f, 90.0f}, {2.0f, 60.0f}, {4.0f, 30.0f}, {8.0f, 20.0f}};
        std::vector<SAISpeedGear> aGears(aAll.begin(), aAll.begin() + nCount);
        const float fRun = aGears[static_cast<size_t>(nCount > 2 ? 2 : 1)].m_fSpeed;
        m_AI.SetGears(aGears, 2.0f, aGears[1].m_fSpeed, fRun, aGears.back().m_fSpeed);
    }
    CUnit& Unit() { return m_AI.m_Unit; }

    MovementFixtures::CFakeMover m_AI;
};

TEST_F(UnitGears, WithoutGearsNothingMoves)
{
    m_AI.SetGears({}, 2.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Unit().m_fVelocity, 0.0f);
    EXPECT_EQ(Unit().m_fBrakingDistance, 0.0f);
    EXPECT_EQ(Unit().m_fVelocityLimit, 0.0f);
    Unit().SetVelocityLimit(1.0f);
    Unit().m_nGear = 2;
    Unit().m_SpeedState = ssUP;
    Unit().Stop();
    EXPECT_EQ(Unit().m_fVelocityLimit, 0.0f);
    EXPECT_EQ(Unit().m_nGear, 2);
    EXPECT_EQ(Unit().m_SpeedState, ssUP);
    EXPECT_EQ(Unit().GetAnimSpeedRatio(), 1.0f);
    SPoint2D v = {9.0f, 9.0f};
    Unit().GetTopSpeedVector(v, 1.0f);
    EXPECT_EQ(v, (SPoint2D{0.0f, 0.0f}));
}

TEST_F(UnitGears, GearSelectionIsExactOrByTheNextGear)
{
    UseGears(3);
    struct SCase
    {
        float fSpeed;
        int nExact, nSlowing, nSpeeding, nNorm;
    };
    const SCase aCases[] = {
        {0.5f, -1, 0, 0, 0}, {1.0f, 0, 1, 0, 0},  {std::nextafter(1.0f, 2.0f), -1, 1, 0, 1},
        {2.0f, 1, 2, 0, 1},  {3.0f, -1, 2, 1, 2}, {4.0f, 2, 2, 1, 2},
        {5.0f, -1, 2, 2, 2},
    };
    for (const SCase& c : aCases)
    {
        EXPECT_EQ(Unit().GetGearExact(c.fSpeed), c.nExact) << c.fSpeed;
        EXPECT_EQ(Unit().GetGearSlowingDown(c.fSpeed), c.nSlowing) << c.fSpeed;
        EXPECT_EQ(Unit().GetGearSpeedingUp(c.fSpeed), c.nSpeeding) << c.fSpeed;
        EXPECT_EQ(Unit().GetGearForState(ssNORM, c.fSpeed), c.nNorm) << c.fSpeed;
        EXPECT_EQ(Unit().GetGearForState(ssDOWN, c.fSpeed), c.nSlowing) << c.fSpeed;
        EXPECT_EQ(Unit().GetGearForState(ssUP, c.fSpeed), c.nSpeeding) << c.fSpeed;
    }
}

TEST_F(UnitGears, VelocityLimitIsKeptOnlyStrictlyInsideItsRange)
{
    UseGears(3);
    Unit().m_fVelocityLimit = 2.0f;
    for (float fIgnored : {1.0f, 0.5f, 120.0f, 200.0f})
    {
        Unit().SetVelocityLimit(fIgnored);
        EXPECT_EQ(Unit().m_fVelocityLimit, 2.0f) << fIgnored;
    }
    Unit().SetVelocityLimit(std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(Unit().m_fVelocityLimit, std::nextafter(1.0f, 2.0f));
    Unit().SetVelocityLimit(119.0f);
    EXPECT_EQ(Unit().m_fVelocityLimit, 119.0f);
}

TEST_F(UnitGears, TargetSpeedSnapsToTheNearestGearWithTheSlope)
{
    UseGears(4);
    const float fWalk = m_AI.GetWalkSpeed();
    const float fRun = m_AI.GetRunSpeed();
    const float fTop = m_AI.GetMaxSpeed();
    ASSERT_LT(fWalk, fRun);
    ASSERT_LT(fRun, fTop);
    Unit().SetDirection(0.0f);
    m_AI.m_vUp = CVector3(0.0f, 0.0f, 1.0f);
    // Half-way between walk and run on level ground: the lower one.
    Unit().m_fVelocityLimit = (fWalk + fRun) / 2.0f;
    EXPECT_EQ(Unit().GetTargetSpeed(), fWalk);
    Unit().m_fVelocityLimit = std::nextafter((fWalk + fRun) / 2.0f, 100.0f);
    EXPECT_EQ(Unit().GetTargetSpeed(), fRun);
    Unit().m_fVelocityLimit = 0.1f;
    EXPECT_EQ(Unit().GetTargetSpeed(), fWalk);
    Unit().m_fVelocityLimit = 100.0f;
    EXPECT_EQ(Unit().GetTargetSpeed(), fTop);

    // Steep ground counts as 60 degrees: falling 80 degrees ahead, a limit of 2.5 becomes
    // 2.5 x (1 + 0.02 x 60) = 5.5, nearer the run speed 4 than the top speed 8 (unclamped it would
    // be 6.5, nearer the top).
    const float fSteep = 80.0f * 0.017453292f;
    m_AI.m_vUp = CVector3(std::sin(fSteep), 0.0f, std::cos(fSteep));
    Unit().m_fVelocityLimit = 2.5f;
    EXPECT_EQ(Unit().GetTargetSpeed(), fRun);
    // Rising 20 degrees ahead, the top speed's limit falls to 8 x (1 - 0.025 x 20) = 4.
    const float fRise = 20.0f * 0.017453292f;
    m_AI.m_vUp = CVector3(-std::sin(fRise), 0.0f, std::cos(fRise));
    Unit().m_fVelocityLimit = fTop;
    EXPECT_EQ(Unit().GetTargetSpeed(), fRun);
    // A flying unit and a carrying one keep their limit.
    m_AI.m_bFlying = true;
    Unit().m_fVelocityLimit = 3.0f;
    EXPECT_EQ(Unit().GetTargetSpeed(), 3.0f);
    m_AI.m_bFlying = false;
    m_AI.m_bCarrying = true;
    Unit().m_fVelocityLimit = 2.5f;
    EXPECT_EQ(Unit().GetTargetSpeed(), 2.5f);
}

TEST_F(UnitLocomotion, InitTakesTheGearsPlaceAndHeading)
{
    UseThreeGears();
    EXPECT_EQ(Unit().m_pAI, m_pAI);
    EXPECT_EQ(Unit().m_fVelocity, 1.0f);
    // (4^2 - 1^2) / (2 x 2)
    EXPECT_FLOAT_EQ(Unit().m_fBrakingDistance, 3.75f);
    EXPECT_EQ(Unit().m_vPosition, m_pKnight->m_vOrigin);
    EXPECT_EQ(Unit().m_fBearing, Unit().m_fDirection);
    EXPECT_EQ(Unit().m_fWantedDirection, Unit().m_fDirection);
    const float fHalf = m_pKnight->GetDiameter() / 2.0f + 2.0f;
    EXPECT_FLOAT_EQ(Unit().m_Reach.m_fSide, 2.0f * fHalf);
    EXPECT_FLOAT_EQ(Unit().m_Reach.m_fLeft, m_pKnight->m_vOrigin.x - fHalf);
    EXPECT_FLOAT_EQ(Unit().m_Reach.m_fTop, m_pKnight->m_vOrigin.y + fHalf);
}

TEST_F(UnitLocomotion, TurnSpeedFollowsTheGearsByState)
{
    UseThreeGears();
    m_pAI->m_Personal.m_fTurnFactor = 2.0f;
    struct SCase
    {
        int nState, nGear;
        float fSpeed, fTurn;
    };
    const SCase aCases[] = {
        {ssNORM, 1, 3.0f, 120.0f}, {ssUP, 0, 1.5f, 150.0f},  // half-way from 180 to 120
        {ssUP, 1, 3.0f, 90.0f},                              // half-way from 120 to 60
        {ssUP, 2, 9.0f, 60.0f},                              // the last gear
        {ssDOWN, 0, 0.5f, 180.0f}, {ssDOWN, 2, 4.5f, 60.0f}, // above the gear's speed
        {ssDOWN, 2, 3.0f, 90.0f},                            // half-way between gears 1 and 2
        {ssNORM, 7, 1.0f, 60.0f},                            // a gear beyond the table is the last one
    };
    for (const SCase& c : aCases)
        EXPECT_FLOAT_EQ(Unit().GetTurnSpeed(c.nState, c.nGear, c.fSpeed), c.fTurn)
            << c.nState << " " << c.nGear << " " << c.fSpeed;
    // Turning faster with speed: a result below 0 takes the next gear's turn speed.
    m_aGears[1].m_fTurnSpeed = 300.0f;
    EXPECT_FLOAT_EQ(Unit().GetTurnSpeed(ssUP, 0, -10.0f), 600.0f);
}

// The quick answer for behaviours outside the exempting set must agree with the full one in any
// phase: every code is tried with each phase that exempts in some behaviour.
TEST_F(UnitLocomotion, CollisionExemptionAgreesWithTheFullAnswerInEveryBehaviour)
{
    CAICinematic& ai = *m_pAI;
    const int32_t nSavedBehaviour = ai.m_tubBehaviour, nSavedHouse = Unit().m_StateMovingInHouse;
    const int32_t nSavedLoad = ai.m_nLoadPhase, nSavedBerth = ai.m_nBerthPhase,
                  nSavedEject = ai.m_nEjectPhase;
    const int32_t nSavedHarvest = ai.m_HarvestPhase;
    int nExempt = 0;
    for (int32_t nBehaviour = -1; nBehaviour < 80; ++nBehaviour)
        for (int nPhase = 0; nPhase < 5; ++nPhase)
        {
            ai.m_tubBehaviour = nBehaviour;
            Unit().m_StateMovingInHouse = nPhase % 2 == 0 ? mhLAST : mhFIRST;
            ai.m_HarvestPhase = nPhase < 2 ? hpACCUMULATION : hpHARVEST;
            ai.m_nLoadPhase = nPhase;
            ai.m_nBerthPhase = nPhase;
            ai.m_nEjectPhase = nPhase;
            const bool bFull = ai.IsExemptInBehaviour();
            nExempt += bFull ? 1 : 0;
            ASSERT_EQ(Unit().IsExemptFromCollisions(), bFull) << nBehaviour << " phase " << nPhase;
        }
    EXPECT_GT(nExempt, 20);
    ai.m_tubBehaviour = tubPATROL_TO_POINT;
    ai.m_bSkipCollision = 1;
    EXPECT_TRUE(Unit().IsExemptFromCollisions());
    ai.m_bSkipCollision = 0;
    ai.m_tubBehaviour = nSavedBehaviour;
    Unit().m_StateMovingInHouse = nSavedHouse;
    ai.m_nLoadPhase = nSavedLoad;
    ai.m_nBerthPhase = nSavedBerth;
    ai.m_nEjectPhase = nSavedEject;
    ai.m_HarvestPhase = nSavedHarvest;
}

TEST_F(UnitLocomotion, BrakingCorridorRunsAlongTheHeading)
{
    UseThreeGears();
    const float d = m_pKnight->GetDiameter() / 2.0f;
    // From speed 3: (9 - 1) / 4 = 2, plus half the diameter.
    Unit().UpdateStepQuad(10.0f, 20.0f, 3.0f, 90.0f, 0.0f);
    const float fStop = 2.0f + d;
    EXPECT_FLOAT_EQ(Unit().m_fStopDistance, fStop);
    int nCount = 0;
    const SPoint2D* pQuad = Unit().GetStepQuad(nCount);
    ASSERT_EQ(nCount, 4);
    const SPoint2D aExpected[4] = {
        {10.0f - d, 20.0f}, {10.0f - d, 20.0f + fStop}, {10.0f + d, 20.0f + fStop}, {10.0f + d, 20.0f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(pQuad[i].x, aExpected[i].x, 1e-5f) << i;
        EXPECT_NEAR(pQuad[i].y, aExpected[i].y, 1e-5f) << i;
    }
    EXPECT_FLOAT_EQ(Unit().m_Reach.m_fSide, 2.0f * std::max(fStop, d + 2.0f));
    // A positive distance caps the stop distance.
    Unit().UpdateStepQuad(10.0f, 20.0f, 3.0f, 90.0f, 0.5f);
    EXPECT_FLOAT_EQ(Unit().m_fStopDistance, 0.5f);
    // A table without Braking stops the unit within itself, with no division.
    m_pAI->m_fBraking = 0.0f;
    Unit().UpdateStepQuad(10.0f, 20.0f, 3.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(Unit().m_fStopDistance, d);
    EXPECT_TRUE(std::isfinite(Unit().m_aStepQuad[1].x));
}

TEST_F(UnitLocomotion, ObstacleRecordsGoByEntityOrRemovalKeepingTheirOrder)
{
    CEntity* pA = m_Game.Spawn("Aldor_Knight", 2, 70.0f, 60.0f);
    CEntity* pB = m_Game.Spawn("Aldor_Knight", 2, 72.0f, 60.0f);
    ASSERT_TRUE(pA && pB);
    CUnit& unit = Unit();
    for (CEntity* pEntity : {pA, static_cast<CEntity*>(nullptr), pB, pA})
    {
        SNearObstacle obstacle;
        obstacle.m_pEntity = pEntity;
        AddRefTo(pEntity);
        unit.m_aObstacles.Add(obstacle);
    }
    EXPECT_EQ(unit.RemoveObstacle(pA), 2);
    EXPECT_EQ(unit.m_aObstacles[0].m_pEntity, nullptr);
    EXPECT_EQ(unit.m_aObstacles[1].m_pEntity, pB);
    // A removed entity's record goes with the target.
    unit.m_pTarget = pA;
    pB->AddRef();
    pB->Destroy();
    unit.ClearTarget();
    EXPECT_EQ(unit.m_pTarget.Get(), nullptr);
    ASSERT_EQ(unit.m_aObstacles.GetSize(), 1);
    EXPECT_EQ(unit.m_aObstacles[0].m_pEntity, nullptr);
    pB->Release();
    // The sub-step's purge keeps the target and, with nothing removed, every record; a removed
    // entity's record goes from the middle of the list, the order of the rest kept.
    CEntity* pC = m_Game.Spawn("Aldor_Knight", 2, 74.0f, 60.0f);
    CEntity* pD = m_Game.Spawn("Aldor_Knight", 2, 76.0f, 60.0f);
    ASSERT_TRUE(pC && pD);
    for (CEntity* pEntity : {pC, pD, pC})
    {
        SNearObstacle obstacle;
        obstacle.m_pEntity = pEntity;
        AddRefTo(pEntity);
        unit.m_aObstacles.Add(obstacle);
    }
    unit.m_pTarget = pC;
    unit.DropRemovedObstacles();
    ASSERT_EQ(unit.m_aObstacles.GetSize(), 4);
    pD->AddRef();
    pD->Destroy();
    unit.DropRemovedObstacles();
    EXPECT_EQ(unit.m_pTarget.Get(), pC);
    ASSERT_EQ(unit.m_aObstacles.GetSize(), 3);
    EXPECT_EQ(unit.m_aObstacles[0].m_pEntity, nullptr);
    EXPECT_EQ(unit.m_aObstacles[1].m_pEntity, pC);
    EXPECT_EQ(unit.m_aObstacles[2].m_pEntity, pC);
    pD->Release();
    unit.m_pTarget = nullptr;
    unit.m_Avoidance.m_nKind = avBLOCKED;
    unit.ReleaseObstacles();
    EXPECT_EQ(unit.m_aObstacles.GetSize(), 0);
    EXPECT_EQ(unit.m_Avoidance.m_nKind, avNOTHING);
}

TEST_F(UnitLocomotion, SavedRecordKeepsFieldsPathAndObstaclesInOrder)
{
    UseThreeGears();
    CEntity* pFirst = m_Game.Spawn("Aldor_Knight", 2, 70.0f, 60.0f);
    CEntity* pSecond = m_Game.Spawn("Aldor_Knight", 2, 72.0f, 60.0f);
    ASSERT_TRUE(pFirst && pSecond);
    CUnit& unit = Unit();
    unit.m_fVelocity = 1.75f;
    unit.m_nGear = 1;
    unit.m_SpeedState = ssUP;
    unit.m_StateMovingInHouse = mhOUT;
    unit.m_bFace = 1;
    unit.m_nPathIndex = 2;
    for (int i = 0; i < 3; ++i)
        unit.m_aPath.Add(SPoint2D{float(i), float(10 - i)});
    const CEntity* apOrder[3] = {pSecond, nullptr, pFirst};
    for (const CEntity* pEntity : apOrder)
    {
        SNearObstacle obstacle;
        obstacle.m_pEntity = const_cast<CEntity*>(pEntity);
        AddRefTo(obstacle.m_pEntity);
        obstacle.m_Rect = {1.0f, 2.0f, 3.0f, 4.0f};
        obstacle.m_bPassable = pEntity == pFirst;
        unit.m_aObstacles.Add(obstacle);
    }
    unit.m_pTarget = pFirst;
    unit.m_bRecomputeAvoidance = 1;
    unit.m_Avoidance.m_nKind = avBOTH_SIDES;
    unit.m_Avoidance.m_fAngleA = 30.0f;
    unit.m_Avoidance.m_vPointB = SPoint2D{5.0f, -2.0f};
    unit.m_bPushedOut = 1;
    unit.m_vBrakingPoint = SPoint2D{7.0f, 8.0f};
    unit.m_bBrakingPointValid = 1;

    auto Write = [&](CUnit& source, const std::string& sPath)
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        m_Game.m_pApp->m_SaveObjects.RemoveAll();
        m_Game.m_pApp->m_SaveObjects.Add(pFirst);
        m_Game.m_pApp->m_SaveObjects.Add(pSecond);
        m_Game.m_pApp->IndexSaveObjects();
        EXPECT_TRUE(source.SaveLoad(m_pAI, file, true));
        EXPECT_TRUE(file.Close());
    };
    Write(unit, Path("first"));

    CUnit copy(m_pAI);
    {
        CBinaryFile file(Path("first").c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(copy.SaveLoad(file, false));
    }
    EXPECT_EQ(copy.m_pAI, m_pAI);
    EXPECT_EQ(copy.m_fVelocity, 1.75f);
    EXPECT_EQ(copy.m_nGear, 1);
    EXPECT_EQ(copy.m_SpeedState, ssUP);
    EXPECT_EQ(copy.m_StateMovingInHouse, mhOUT);
    EXPECT_EQ(copy.m_nPathIndex, 2);
    EXPECT_EQ(copy.m_pTarget.Get(), pFirst);
    EXPECT_EQ(copy.m_bRecomputeAvoidance, 1);
    // The step state a loaded game goes on with, as the saved one did.
    EXPECT_EQ(copy.m_Avoidance.m_nKind, avBOTH_SIDES);
    EXPECT_EQ(copy.m_Avoidance.m_fAngleA, 30.0f);
    EXPECT_EQ(copy.m_Avoidance.m_vPointB, (SPoint2D{5.0f, -2.0f}));
    EXPECT_EQ(copy.m_bPushedOut, 1);
    EXPECT_EQ(copy.m_vBrakingPoint, (SPoint2D{7.0f, 8.0f}));
    EXPECT_EQ(copy.m_bBrakingPointValid, 1);
    ASSERT_EQ(copy.m_aPath.GetSize(), 3);
    EXPECT_EQ(copy.m_aPath[2], (SPoint2D{2.0f, 8.0f}));
    ASSERT_EQ(copy.m_aObstacles.GetSize(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(copy.m_aObstacles[i].m_pEntity, apOrder[i]) << i;
        EXPECT_EQ(copy.m_aObstacles[i].m_bPassable, apOrder[i] == pFirst) << i;
        EXPECT_EQ(copy.m_aObstacles[i].m_Rect, (SRect2D{1.0f, 2.0f, 3.0f, 4.0f})) << i;
    }
    // Saved again, the bytes are the same.
    Write(copy, Path("second"));
    m_Game.m_pApp->ClearSaveObjects();
    auto Read = [](const std::string& sPath)
    {
        std::ifstream in(sPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(Read(Path("first")), Read(Path("second")));
}

TEST_F(UnitLocomotion, DamagedRecordsFailAndLeaveNoHalfLists)
{
    UseThreeGears();
    CEntity* pOther = m_Game.Spawn("Aldor_Knight", 2, 70.0f, 60.0f);
    ASSERT_NE(pOther, nullptr);
    SNearObstacle obstacle;
    obstacle.m_pEntity = pOther;
    AddRefTo(pOther);
    Unit().m_aObstacles.Add(obstacle);
    Unit().m_aObstacles.Add(obstacle);
    AddRefTo(pOther);
    Unit().m_aPath.Add(SPoint2D{1.0f, 2.0f});
    m_Game.m_pApp->m_SaveObjects.RemoveAll();
    m_Game.m_pApp->m_SaveObjects.Add(pOther);
    m_Game.m_pApp->IndexSaveObjects();
    {
        CBinaryFile file(Path("whole").c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(Unit().SaveLoad(m_pAI, file, true));
        ASSERT_TRUE(file.Close());
    }
    std::ifstream in(Path("whole"), std::ios::binary);
    const std::string strWhole((std::istreambuf_iterator<char>(in)), {});
    // Every cut fails, and no cut leaves a half obstacle list behind.
    for (size_t nCut = 0; nCut < strWhole.size(); nCut += 3)
    {
        {
            std::ofstream out(Path("cut"), std::ios::binary);
            out.write(strWhole.data(), static_cast<std::streamsize>(nCut));
        }
        CUnit copy(m_pAI);
        CBinaryFile file(Path("cut").c_str(), CBinaryFile::OPEN_READ);
        EXPECT_FALSE(copy.SaveLoad(file, false)) << nCut;
        EXPECT_TRUE(copy.m_aObstacles.GetSize() == 0 || copy.m_aObstacles.GetSize() == 2) << nCut;
    }
    // The step state before the closing marker: the advice (kind, angle A, point A, angle B,
    // point B), the pushed-out flag, the braking point and its flag. A kind or flag out of range
    // or a number that is not finite fails the load.
    const size_t nAdvice = strWhole.size() - 4 - 1 - 8 - 1 - sizeof(SAvoidance);
    struct SDamage
    {
        const char* pszName;
        size_t nOffset;
        uint32_t dwValue;
    } const aDamages[] = {
        {"advice kind 5", nAdvice, 5u},
        {"advice kind -1", nAdvice, 0xFFFFFFFFu},
        {"angle A NaN", nAdvice + 4, 0x7FC00000u},
        {"point B infinite", nAdvice + 20, 0x7F800000u},
        {"pushed-out flag 2", nAdvice + sizeof(SAvoidance), 2u},
    };
    for (const SDamage& damage : aDamages)
    {
        std::string strDamaged = strWhole;
        const size_t nBytes = damage.nOffset == nAdvice + sizeof(SAvoidance) ? 1 : 4;
        std::memcpy(strDamaged.data() + damage.nOffset, &damage.dwValue, nBytes);
        {
            std::ofstream out(Path("damaged"), std::ios::binary);
            out << strDamaged;
        }
        CUnit copy(m_pAI);
        CBinaryFile file(Path("damaged").c_str(), CBinaryFile::OPEN_READ);
        EXPECT_FALSE(copy.SaveLoad(file, false)) << damage.pszName;
        EXPECT_EQ(copy.m_Avoidance.m_nKind, avNOTHING) << damage.pszName;
    }
    {
        CUnit copy(m_pAI);
        CBinaryFile file(Path("whole").c_str(), CBinaryFile::OPEN_READ);
        EXPECT_TRUE(copy.SaveLoad(file, false)) << "the undamaged record";
    }
    // A reference to an object the saved game does not list fails the load.
    m_Game.m_pApp->ClearSaveObjects();
    CUnit copy(m_pAI);
    CBinaryFile file(Path("whole").c_str(), CBinaryFile::OPEN_READ);
    EXPECT_FALSE(copy.SaveLoad(file, false));
    EXPECT_EQ(copy.m_aObstacles.GetSize(), 0);
    // Without a unit AI there is nothing to bind to.
    EXPECT_FALSE(CUnit().SaveLoad(file, false));
}
} // namespace
