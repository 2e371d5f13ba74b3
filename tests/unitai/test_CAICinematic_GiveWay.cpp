// Giving way between two moving units: head-on pairs keep to their sides, the slower or lighter one
// waits, one crossing behind never makes the other wait, and the degenerate cases decide nothing.

#include "unitai/CAICinematic.h"

#include "movement/MovementFixtures.h"
#include "movement/MovingUnits.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

using namespace MovementFixtures;

namespace
{
class GiveWay : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_World.Started()); }

    // A round unit of the type (radius 0.5) in the given motion.
    CEntity* Make(const char* pszType, const SMotion& motion)
    {
        CEntity* pEntity = m_World.Spawn(pszType, 1, motion.x, motion.y, motion.fHeading);
        EXPECT_NE(pEntity, nullptr) << pszType;
        if (pEntity == nullptr)
            return nullptr;
        MakeRound(*pEntity, 0.5f);
        EXPECT_TRUE(SetMotion(*pEntity, motion)) << pszType;
        return pEntity;
    }
    static int Decide(CEntity* pUnit, CEntity* pOther) { return pUnit->GetAI()->DecideGiveWay(pOther); }

    CMovementWorld m_World;
};

// East-bound at (20, 20) towards (40, 20); the other comes west-bound 6 ahead, 0.6 to one side.
SMotion EastBound(int nSpeedMode)
{
    return SMotion{20.0f, 20.0f, 0.0f, 8.0f, {40.0f, 20.0f}, nSpeedMode};
}
SMotion WestBound(float fOffset, int nSpeedMode)
{
    return SMotion{26.0f, 20.0f + fOffset, 180.0f, 8.0f, {1.0f, 20.0f + fOffset}, nSpeedMode};
}

TEST_F(GiveWay, HeadOnPairsKeepToTheirSidesAndTheSlowerWaitsOtherwise)
{
    // Each on the other's counter-clockwise side: both go on.
    CEntity* pA = Make("Aldor_Knight", EastBound(smWALK));
    CEntity* pB = Make("Aldor_Knight", WestBound(0.6f, smWALK));
    ASSERT_TRUE(pA && pB);
    EXPECT_EQ(Decide(pA, pB), 0);
    EXPECT_EQ(Decide(pB, pA), 0);

    // Each on the other's clockwise side: the walker waits for the runner, and the runner passes
    // on the side of its action point (clockwise here).
    SetMotion(*pB, WestBound(-0.6f, smRUN));
    EXPECT_EQ(Decide(pA, pB), 3);
    EXPECT_EQ(Decide(pB, pA), 1);
    // The runner that stops moving no longer makes the walker wait; a unit not moving is ignored.
    pB->GetAI()->m_Unit.m_bMove = 0;
    EXPECT_EQ(Decide(pA, pB), 0);
}

TEST_F(GiveWay, TheLighterYieldsEvenOnItsOwnSide)
{
    // The knight has no mass of its own; the cart weighs 600. Each lies on the other's
    // counter-clockwise side, which lets equal masses go on.
    CEntity* pKnight = Make("Aldor_Knight", EastBound(smRUN));
    CEntity* pCart = Make("TestCart", WestBound(0.6f, smRUN));
    ASSERT_TRUE(pKnight && pCart);
    ASSERT_LT(pKnight->GetMass(), pCart->GetMass());
    // The running knight is faster than the cart (2.5): it passes the cart on the side of its
    // action point.
    ASSERT_GT(pKnight->GetAI()->GetCurrentSpeed(), pCart->GetAI()->GetCurrentSpeed());
    EXPECT_EQ(Decide(pKnight, pCart), 2);
    EXPECT_EQ(Decide(pCart, pKnight), 0);
    // Patrolling at its slowest gear it waits for the cart.
    pKnight->GetAI()->m_nSpeedMode = smAUTO;
    pKnight->GetAI()->m_tubBehaviour = tubPATROL_STAY;
    ASSERT_LT(pKnight->GetAI()->GetCurrentSpeed(), pCart->GetAI()->GetCurrentSpeed());
    EXPECT_EQ(Decide(pKnight, pCart), 3);
    EXPECT_EQ(Decide(pCart, pKnight), 0);
}

TEST_F(GiveWay, OneCrossingBehindNeverMakesTheOtherWait)
{
    // The other lies ahead, north-bound, and moves away from the unit's line.
    const int anModes[][2] = {{smWALK, smWALK}, {smWALK, smRUN}, {smRUN, smWALK}};
    for (const auto& modes : anModes)
    {
        CEntity* pA = Make("Aldor_Knight", EastBound(modes[0]));
        CEntity* pB = Make("Aldor_Knight", SMotion{24.0f, 21.0f, 90.0f, 8.0f, {24.0f, 40.0f}, modes[1]});
        ASSERT_TRUE(pA && pB);
        const int nAnswer = Decide(pA, pB);
        EXPECT_NE(nAnswer, 3) << modes[0] << " " << modes[1];
        // At least as fast: nothing to do; slower: pass it on a side.
        EXPECT_EQ(nAnswer == 0, modes[1] >= modes[0]) << modes[0] << " " << modes[1];
        pA->RemoveFromWorld();
        pB->RemoveFromWorld();
    }
}

TEST_F(GiveWay, DegenerateCasesDecideNothing)
{
    CEntity* pA = Make("Aldor_Knight", EastBound(smWALK));
    CEntity* pB = Make("Aldor_Knight", WestBound(-0.6f, smRUN));
    ASSERT_TRUE(pA && pB);
    ASSERT_EQ(Decide(pA, pB), 3);
    EXPECT_EQ(Decide(pA, nullptr), 0);
    // An entity without a unit AI.
    CEntity* pRock = m_World.Spawn("TestRock", -1, 24.0f, 20.0f);
    ASSERT_NE(pRock, nullptr);
    EXPECT_EQ(Decide(pA, pRock), 0);

    // No step ahead: the corridor's first two corners coincide.
    CUnit& unit = pA->GetAI()->m_Unit;
    const SPoint2D vSaved = unit.m_aStepQuad[1];
    unit.m_aStepQuad[1] = unit.m_aStepQuad[0] + SPoint2D{0.0005f, -0.0005f};
    EXPECT_EQ(Decide(pA, pB), 0);
    unit.m_aStepQuad[1] = vSaved;
    // Standing on its action point.
    pA->GetAI()->m_ActionPoint = SNavPoint(20.05f, 20.0f, 0.0f);
    EXPECT_EQ(Decide(pA, pB), 0);
    pA->GetAI()->m_ActionPoint = SNavPoint(40.0f, 20.0f, 0.0f);
    // Far apart, nothing conflicts.
    SetMotion(*pB, SMotion{26.0f, 30.0f, 180.0f, 8.0f, {1.0f, 30.0f}, smRUN});
    EXPECT_EQ(Decide(pA, pB), 0);
}
} // namespace
