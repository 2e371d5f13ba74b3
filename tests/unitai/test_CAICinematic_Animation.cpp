// Movement animations and gear speeds: speeds from the strides of the walk clips (a clip that moves
// nothing keeps the table's speed), the choice by gear, speed and turn state, the flight choice,
// the random start phase, carry sets and their restoring, the idle animation by alertness, the stay
// set-up's countdown, the animations the AI drives itself, the launch effect of a troop leaving
// its ship and the hand tool of a starting behaviour.

#include "core/Random.h"
#include "effects/CFire.h"
#include "effects/CFireSettings.h"
#include "render/CModel.h"
#include "things/CRefCounted.h"
#include "unitai/AnimPlaceTestGame.h"
#include "units/BehaviourCodes.h"
#include "units/CEntityPtr.h"

#include <gtest/gtest.h>

namespace
{

class UnitAnimations : public CAnimPlaceTestGame
{
};

TEST_F(UnitAnimations, GearSpeedsAreTheWalkClipsStridesAndAClipWithoutStrideKeepsTheTable)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 20.0f, 20.0f);
    CEntity* pWorker = Spawn("Aldor_Worker", 24.0f, 20.0f);
    ASSERT_TRUE(pKnight != nullptr && pWorker != nullptr);
    const CAICinematic& knight = AI(pKnight);
    // "Walk" moves 1.05 a second, "Run" 4.5; "Idle" and "Left0" move nothing.
    EXPECT_NEAR(knight.GetAnimationStride(Id("Walk")), 1.05f, 1e-4f);
    EXPECT_NEAR(knight.GetAnimationStride(Id("Run")), 4.5f, 1e-4f);
    EXPECT_EQ(knight.GetAnimationStride(Id("Idle")), 0.0f);
    EXPECT_EQ(knight.GetAnimationStride(Id("Attack9")), 0.0f) << "a clip the model lacks";
    ASSERT_EQ(knight.GetSpeedLevelCount(), 3);
    EXPECT_FLOAT_EQ(knight.GetSpeedGears()[0].m_fSpeed, 1.5f);
    EXPECT_NEAR(knight.GetSpeedGears()[1].m_fSpeed, 2.1f, 1e-4f);
    EXPECT_NEAR(knight.GetSpeedGears()[2].m_fSpeed, 4.5f, 1e-4f);
    // The times from the stride speeds: (4.5 - 1.5) / 6 braking, / 4 accelerating.
    EXPECT_NEAR(knight.m_fBrakingTime, 0.5f, 1e-4f);
    EXPECT_NEAR(knight.m_fAccelTime, 0.75f, 1e-4f);

    const CAICinematic& worker = AI(pWorker);
    ASSERT_EQ(worker.GetSpeedLevelCount(), 2);
    EXPECT_FLOAT_EQ(worker.GetSpeedGears()[1].m_fSpeed, 1.25f);
    // Braking and Acceleration 0: no time rather than a division by zero.
    EXPECT_EQ(worker.m_fBrakingTime, -1.0f);
    EXPECT_EQ(worker.m_fAccelTime, -1.0f);
}

TEST_F(UnitAnimations, TheMoveAnimationFollowsGearSpeedStateAndTurn)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 20.0f, 20.0f);
    ASSERT_NE(pKnight, nullptr);
    CAICinematic& ai = AI(pKnight);
    struct SCase
    {
        int nGear;
        int nSpeedState;
        int nTurnState;
        float fTurnStep;
        const char* pszExpected;
    };
    const SCase aCases[] = {
        {1, ssNORM, tsNORM, 0.0f, "Walk"},
        {1, ssUP, tsNORM, 0.0f, "Run"},
        {1, ssDOWN, tsNORM, 0.0f, "Idle"},
        {2, ssDOWN, tsNORM, 0.0f, "Walk"},
        {0, ssNORM, tsNORM, 0.0f, "Idle"},
        // A turn wins over the speed state; its side follows the sign of the last heading step.
        {1, ssUP, tsTURN, -2.0f, "Right0"},
        {0, ssUP, tsTURN, -0.5f, "Right0"},
        {1, ssNORM, tsTURN, 2.0f, "Left0"},
        {1, ssDOWN, tsTURN, 0.0f, "Left0"},
    };
    for (const SCase& c : aCases)
    {
        ai.m_Unit.m_nGear = c.nGear;
        ai.m_Unit.m_SpeedState = c.nSpeedState;
        ai.m_Unit.m_TurnState = c.nTurnState;
        ai.m_Unit.m_fTurnStep = c.fTurnStep;
        float fSpeed = 0.0f;
        EXPECT_EQ(ai.GetMoveAnimation(fSpeed), Id(c.pszExpected))
            << "gear " << c.nGear << " state " << c.nSpeedState << " turn " << c.nTurnState << " step "
            << c.fTurnStep;
    }
    // The playback speed is the controller's speed ratio times the gear's AnimSpeed.
    ai.m_Unit.m_nGear = 1;
    ai.m_Unit.m_SpeedState = ssNORM;
    ai.m_Unit.m_TurnState = tsNORM;
    ai.m_Unit.m_fVelocity = ai.GetSpeedGears()[1].m_fSpeed * 0.5f;
    float fSpeed = 0.0f;
    ai.GetMoveAnimation(fSpeed);
    EXPECT_NEAR(fSpeed, 0.5f * 2.0f, 1e-5f);
}

TEST_F(UnitAnimations, AUnitWithoutGearsHasNoMoveAnimationAndStandsWithNone)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 20.0f, 20.0f);
    ASSERT_NE(pKnight, nullptr);
    Brain("Knight").m_aGears.clear();
    Brain("Knight").m_aGearAnimations.clear();
    CAICinematic& ai = AI(pKnight);
    ai.ApplyAIDescription(ai.GetAIDescription());
    float fSpeed = 0.0f;
    EXPECT_EQ(ai.GetMoveAnimation(fSpeed), 0u);
    EXPECT_EQ(fSpeed, 1.0f);
    EXPECT_EQ(ai.GetStandAnimation(), 0u);
    EXPECT_FALSE(ai.HasOwnAnimInfo());
}

TEST_F(UnitAnimations, StartingPlaysTheChoiceLoopedFromOneRandomPhase)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 20.0f, 20.0f);
    ASSERT_NE(pKnight, nullptr);
    CAICinematic& ai = AI(pKnight);
    CModel* pModel = pKnight->GetCurrentModel();
    ASSERT_NE(pModel, nullptr);
    ai.m_Unit.m_nGear = 1;
    ai.m_Unit.m_SpeedState = ssNORM;
    ai.m_Unit.m_TurnState = tsNORM;

    SetRandomSeed(4321);
    const float fPhase = static_cast<float>(NextRandom()) / 32768.0f;
    const int nAfter = NextRandom();
    SetRandomSeed(4321);
    ai.StartMoveAnimation();
    EXPECT_EQ(NextRandom(), nAfter) << "one draw";
    EXPECT_EQ(ai.m_nMoveAnim, static_cast<int32_t>(Id("Walk")));
    EXPECT_EQ(ai.m_nPrevMoveAnim, 0);
    EXPECT_TRUE(pModel->IsAnimationPlaying(Id("Walk")));
    EXPECT_NEAR(pModel->GetAnimationTime(Id("Walk")), fPhase * pModel->GetAnimationLength(Id("Walk")), 1e-4f);
    EXPECT_FLOAT_EQ(pModel->GetAnimationWeight(Id("Walk")), 1.0f);

    // The draw is made also when the model lacks the animation: replays count every draw.
    ai.m_Unit.m_SpeedState = ssUP;
    ai.m_pGearAnimations[1].m_nAcceleration = static_cast<int32_t>(Id("Attack9"));
    SetRandomSeed(4321);
    ai.StartMoveAnimation();
    EXPECT_EQ(NextRandom(), nAfter);

    ai.ResetMoveAnimations();
    EXPECT_EQ(ai.m_nMoveAnim, 0);
    EXPECT_FALSE(pModel->IsAnimationPlaying(Id("Walk")));
}

TEST_F(UnitAnimations, ACarrySetReplacesTheWalkAndTheDescriptionsSetRestoresTheSpeeds)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 20.0f, 20.0f);
    ASSERT_NE(pKnight, nullptr);
    CAICinematic& ai = AI(pKnight);
    const float afSpeeds[3] = {ai.GetSpeedGears()[0].m_fSpeed, ai.GetSpeedGears()[1].m_fSpeed,
                               ai.GetSpeedGears()[2].m_fSpeed};
    const float fBrakingTime = ai.m_fBrakingTime;
    EXPECT_FALSE(ai.HasOwnAnimInfo());

    // A burden walk: "Run" as the walk (stride 4.5 at AnimSpeed 2), turns slowed to 0.3.
    ai.SetWalkAnimations(Id("Idle2"), Id("Run"), Id("Right0"), Id("Walk"), 0.3f);
    EXPECT_TRUE(ai.HasOwnAnimInfo());
    const SAIGearAnimations* pGears = ai.GetGearAnimations();
    EXPECT_EQ(pGears[0].m_nSpeed, static_cast<int32_t>(Id("Idle2")));
    EXPECT_EQ(pGears[0].m_nBraking, static_cast<int32_t>(Id("Idle2")));
    EXPECT_EQ(pGears[0].m_nAcceleration, static_cast<int32_t>(Id("Run")));
    EXPECT_EQ(pGears[0].m_nTurnLeft, static_cast<int32_t>(Id("Right0")));
    EXPECT_EQ(pGears[1].m_nSpeed, static_cast<int32_t>(Id("Run")));
    EXPECT_EQ(pGears[1].m_nTurnRight, static_cast<int32_t>(Id("Run")));
    EXPECT_EQ(pGears[1].m_nAcceleration, static_cast<int32_t>(Id("Walk")));
    EXPECT_EQ(pGears[2].m_nBraking, static_cast<int32_t>(Id("Run")));
    EXPECT_EQ(pGears[2].m_nSpeed, static_cast<int32_t>(Id("Run"))) << "gear 2's own speed clip stays";
    EXPECT_NEAR(ai.GetSpeedGears()[1].m_fSpeed, 9.0f, 1e-3f);
    EXPECT_FLOAT_EQ(ai.GetSpeedGears()[0].m_fTurnSpeed, 0.3f * 180.0f);
    EXPECT_FLOAT_EQ(ai.GetSpeedGears()[1].m_fTurnSpeed, 0.3f * 160.0f);

    ai.RestoreWalkAnimations();
    EXPECT_FALSE(ai.HasOwnAnimInfo());
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(ai.GetSpeedGears()[i].m_fSpeed, afSpeeds[i]) << "gear " << i;
    EXPECT_FLOAT_EQ(ai.m_fBrakingTime, fBrakingTime);
    EXPECT_FLOAT_EQ(ai.GetSpeedGears()[0].m_fTurnSpeed, 180.0f);
    EXPECT_FLOAT_EQ(ai.GetSpeedGears()[1].m_fTurnSpeed, 160.0f);
    EXPECT_EQ(ai.GetGearAnimations()[1].m_nAcceleration, static_cast<int32_t>(Id("Run")));

    // Ids of 0 keep their fields; only the turn factor changes.
    ai.SetWalkAnimations(0, 0, 0, 0, 0.7f);
    EXPECT_FALSE(ai.HasOwnAnimInfo());
    EXPECT_FLOAT_EQ(ai.GetSpeedGears()[1].m_fTurnSpeed, 0.7f * 160.0f);
}

TEST_F(UnitAnimations, TheIdleAnimationFollowsAlertnessButNotWhileACarrySetIsHeld)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 20.0f, 20.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", 30.0f, 20.0f, 0.0f, 1);
    ASSERT_TRUE(pKnight != nullptr && pEnemy != nullptr);
    CAICinematic& ai = AI(pKnight);
    const int32_t nIdle = static_cast<int32_t>(Id("Idle"));
    const int32_t nBattle = static_cast<int32_t>(Id("Idle2"));

    ai.UpdateCombatAnimations();
    EXPECT_EQ(ai.GetStandAnimation(), Id("Idle"));

    // Holding position stands ready although no enemy is near; the braking clip that was the
    // standing one follows it.
    ai.SetAggressive(agHOLD_POSITION);
    ai.UpdateCombatAnimations();
    EXPECT_EQ(ai.GetStandAnimation(), Id("Idle2"));
    EXPECT_EQ(ai.GetGearAnimations()[0].m_nBraking, nBattle);
    EXPECT_EQ(ai.GetGearAnimations()[0].m_nTurnLeft, static_cast<int32_t>(Id("Left0")));

    ai.SetAggressive(agAGGRESSIVE);
    ai.UpdateCombatAnimations();
    EXPECT_EQ(ai.GetGearAnimations()[0].m_nSpeed, nIdle);
    EXPECT_EQ(ai.GetGearAnimations()[0].m_nBraking, nIdle);

    ai.m_aEnemies.Add(pEnemy);
    ai.UpdateCombatAnimations();
    EXPECT_EQ(ai.GetStandAnimation(), Id("Idle2"));
    ai.m_aEnemies.RemoveAll();
    ai.UpdateCombatAnimations();
    EXPECT_EQ(ai.GetStandAnimation(), Id("Idle"));

    // A fight behaviour counts as alert.
    ai.m_tubBehaviour = tubKILL_HIM;
    ai.UpdateCombatAnimations();
    EXPECT_EQ(ai.GetStandAnimation(), Id("Idle2"));
    ai.m_tubBehaviour = tubPATROL_STAY;
    ai.UpdateCombatAnimations();

    // A ladder in the hands keeps its carry set when enemies appear.
    ai.SetWalkAnimations(Id("Idle3"), Id("Run"), 0, 0, 0.3f);
    AddRefTo(pEnemy);
    ai.m_pCarried = pEnemy;
    ai.m_aEnemies.Add(pEnemy);
    ai.UpdateCombatAnimations();
    EXPECT_EQ(ai.GetStandAnimation(), Id("Idle3"));
    ai.m_aEnemies.RemoveAll();
    ReleaseRef(ai.m_pCarried);
    ai.m_pCarried = nullptr;

    // Without a ReadyBattleIdle animation nothing changes.
    Brain("Knight").m_nBattleIdleAnimation = 0;
    ai.SetAggressive(agHOLD_POSITION);
    ai.UpdateCombatAnimations();
    EXPECT_EQ(ai.GetStandAnimation(), Id("Idle3"));
}

TEST_F(UnitAnimations, TheFlightAnimationIsNoneForAClipTheModelLacks)
{
    CEntity* pBalloon = Spawn("TestBalloon", 20.0f, 20.0f);
    ASSERT_NE(pBalloon, nullptr);
    CAICinematic& ai = AI(pBalloon);
    ASSERT_TRUE(ai.IsFlying());
    ai.m_Unit.m_bCloseToTarget = 0;
    // Climbing fast (twice the climb above the run speed of 3 x 1): "FlyLift", which the balloon has,
    // while slow; "FlyLiftFly", which it lacks, once the flight speed makes up for the run speed.
    ai.m_fVerticalSpeed = 2.0f;
    ai.m_fFlightSpeed = 0.5f;
    float fSpeed = 0.0f;
    EXPECT_EQ(ai.GetFlightAnimation(fSpeed), Id("FlyLift"));
    EXPECT_FLOAT_EQ(fSpeed, ai.GetGearAnimations()[ai.m_Unit.m_nGear].m_fAnimSpeed);
    ai.m_fFlightSpeed = 3.0f;
    EXPECT_EQ(ai.GetFlightAnimation(fSpeed), 0u);
    ai.m_fVerticalSpeed = -2.0f;
    EXPECT_EQ(ai.GetFlightAnimation(fSpeed), 0u) << "no FlyDescendFly either";
    // Level flight chooses as a walker does; close to its point it brakes, or stands at speed 0.
    ai.m_fVerticalSpeed = 0.0f;
    EXPECT_EQ(ai.GetFlightAnimation(fSpeed), Id("Idle"));
    ai.m_Unit.m_bCloseToTarget = 1;
    ai.m_Unit.m_fVelocity = 0.0f;
    EXPECT_EQ(ai.GetFlightAnimation(fSpeed), Id("Idle"));
}

TEST_F(UnitAnimations, AnOwnerlessWandererDrawsItsDelayWhenItFallsBackToStanding)
{
    CEntity* pOwned = Spawn("Aldor_Knight", 20.0f, 20.0f);
    CEntity* pStray = Spawn("Aldor_Knight", 24.0f, 20.0f, 0.0f, -1);
    ASSERT_TRUE(pOwned != nullptr && pStray != nullptr);

    SetRandomSeed(99);
    const int nFirst = NextRandom();
    SetRandomSeed(99);
    AI(pOwned).m_fCountdown = 7.0f;
    AI(pOwned).OnBecomeIdle();
    EXPECT_EQ(AI(pOwned).m_fCountdown, 7.0f);
    EXPECT_EQ(NextRandom(), nFirst) << "an owned unit draws nothing";

    SetRandomSeed(99);
    CAICinematic& stray = AI(pStray);
    stray.OnBecomeIdle();
    const float fLength = stray.GetAnimationLength(stray.GetStandAnimation());
    ASSERT_GT(fLength, 0.0f);
    EXPECT_FLOAT_EQ(stray.m_fCountdown, (static_cast<float>(nFirst) / 32768.0f * 5.0f - 3.0f) * fLength);
}

TEST_F(UnitAnimations, RepairingMakesTheHandToolAtItsBoneAndAnotherBehaviourTakesItAway)
{
    CEntity* pWorker = Spawn("Aldor_Worker", 20.0f, 20.0f);
    ASSERT_NE(pWorker, nullptr);
    CAICinematic& ai = AI(pWorker);
    ai.m_tubBehaviour = tubREPAIR;
    ASSERT_GT(ai.GetAIDescription()->m_nRepairTool, 0);
    ai.CreateToolEntity();
    ASSERT_NE(ai.m_pTool, nullptr);
    CEntityPtr pTool(ai.m_pTool);
    EXPECT_STREQ(pTool->GetDescription()->m_strType.GetString(), "Box");
    EXPECT_EQ(pTool->m_pParent, pWorker);
    EXPECT_EQ(pTool->m_nOwner, pWorker->m_nOwner) << "a tool without an AI takes the unit's player";
    EXPECT_FALSE(pTool->IsRemoved());

    // A new tool replaces the old one; a behaviour without a tool leaves none.
    ai.CreateToolEntity();
    EXPECT_NE(ai.m_pTool, pTool.Get());
    EXPECT_TRUE(pTool->IsRemoved());
    ai.m_tubBehaviour = tubPATROL_STAY;
    ai.CreateToolEntity();
    EXPECT_EQ(ai.m_pTool, nullptr);
}

TEST_F(UnitAnimations, TheAIDrivesItsNamedAnimationsAndThoseOfItsGears)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 20.0f, 20.0f);
    ASSERT_NE(pKnight, nullptr);
    const CAICinematic& ai = AI(pKnight);
    for (const char* pszName : {"Idle", "Walk", "FlyLift", "Right3", "WalkBurden6", "Idle7", "DamageShake"})
        EXPECT_TRUE(ai.IsAIAnimation(Id(pszName))) << pszName;
    for (const char* pszName : {"Attack1", "Dead", "OpenDoor"})
        EXPECT_FALSE(ai.IsAIAnimation(Id(pszName))) << pszName;
    EXPECT_FALSE(ai.IsAIAnimation(0));
}

} // namespace

namespace
{

// The effects attached to the thing whose author is the unit.
int CountFiresBy(const CEntity& thing, const CEntity* pAuthor)
{
    int nCount = 0;
    for (int i = 0; i < thing.m_aChildren.GetSize(); ++i)
    {
        const CFire* pFire = dynamic_cast<const CFire*>(thing.m_aChildren[i]);
        nCount += pFire != nullptr && pFire->m_pAuthor == pAuthor ? 1 : 0;
    }
    return nCount;
}

TEST_F(UnitAnimations, ATroopLeavingItsShipStartsTheLaunchEffectOnTheShipWithItselfAsAuthor)
{
    CEntity* pTroop = Spawn("Aldor_Knight", 20.0f, 20.0f);
    CEntity* pShip = Spawn("Aldor_Knight", 24.0f, 20.0f);
    ASSERT_TRUE(pTroop != nullptr && pShip != nullptr);
    CAICinematic& ai = AI(pTroop);
    pShip->AddRef();
    ai.m_pHost = pShip;
    struct SCase
    {
        int nBehaviour;
        int32_t nEffect;
        int nFires;
    };
    // A listed sample effect; -1 names none.
    const int32_t nSparks = g_pApp->m_pFireSettings->GetIndex("Fire\\Sparks.fir");
    ASSERT_GE(nSparks, 0);
    const SCase aCases[] = {{tubDISEMBARK, nSparks, 1}, {tubDISEMBARK, -1, 0}, {tubPATROL_STAY, nSparks, 0}};
    for (const SCase& c : aCases)
    {
        Brain("Knight").m_nLaunchEffectBone = c.nEffect;
        ai.m_tubBehaviour = c.nBehaviour;
        const int nBefore = CountFiresBy(*pShip, pTroop);
        ai.StartMoveAnimation();
        EXPECT_EQ(CountFiresBy(*pShip, pTroop) - nBefore, c.nFires)
            << "behaviour " << c.nBehaviour << ", effect " << c.nEffect;
    }
    ai.m_tubBehaviour = tubPATROL_STAY;
    ReleaseRef(ai.m_pHost);
    ai.m_pHost = nullptr;
}

TEST_F(UnitAnimations, StartingABehaviourSetsUpItsHandToolAndEndsTheOldWorkAnimation)
{
    Brain("Worker").m_nRepairAnimation = static_cast<int32_t>(Id("Idle2"));
    CEntity* pWorker = Spawn("Aldor_Worker", 20.0f, 20.0f);
    ASSERT_NE(pWorker, nullptr);
    CAICinematic& ai = AI(pWorker);
    CModel* pModel = pWorker->GetCurrentModel();
    ASSERT_NE(pModel, nullptr);

    ai.SetBehaviour(tubREPAIR);
    ASSERT_NE(ai.m_pTool, nullptr) << "repairing takes the repair tool";
    CEntityPtr pTool(ai.m_pTool);
    ai.PlayToolAnimation();
    ASSERT_EQ(ai.m_nWorkPhase, 1);

    ai.SetBehaviour(tubPATROL_STAY);
    EXPECT_EQ(ai.m_pTool, nullptr);
    EXPECT_TRUE(pTool->IsRemoved());
    EXPECT_EQ(ai.m_nWorkPhase, 0);
    if (pModel->HasAnimation(Id("Idle2")))
    {
        const CModelAnimationPrivateData* pState = pModel->GetAnimationState(Id("Idle2"));
        ASSERT_NE(pState, nullptr);
        EXPECT_EQ(pState->m_fFadeTarget, 0.0f) << "the repair animation fades out";
    }
}

} // namespace
