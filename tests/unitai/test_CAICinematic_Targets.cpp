// Target choice, reactions to attack, the alarm and the idle blocks: the ranking rules (can-fire,
// building class by who asks, reach, distance and heading), the human player's soldier that leaves
// walls alone, the reactions by class, the friends called by the alarm with one draw each, and
// the idle blocks (hold position, the chase limit, the wander's three draws, the crewless vehicle,
// the ends of the escapes and of a simple stay).

#include "core/Random.h"
#include "unitai/CAICinematic.h"
#include "unitai/CombatTestGame.h"
#include "unitai/SAIOrder.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/UnitClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Spawns a handful of units on a test map and checks what the unit AI decides about them, by
// calling one decision method at a time instead of running whole updates. The lists a scan would
// fill (enemies, idle friends), the post in m_TargetPoint and the timers are set by hand, so each
// outcome follows from the values written in the test. TargetChoice holds the helpers for ranking
// candidates; Reactions and IdleBlocks derive from it for the answers to damage and for the idle
// steps. Where a decision draws random numbers, the test replays the same seed and compares the
// next draw, which fixes both the values and the number of draws.
constexpr int HUMAN = 0; // the local player
constexpr int OWN = 1;
constexpr int FOE = 2;

// Rank passes its candidates straight to ChooseTarget, so other entities in the world do not get
// into the list being ranked.
class TargetChoice : public CCombatTestGame
{
protected:
    // A round unit of the radius at the place, its AI's heading along +x.
    CEntity* Round(const char* pszType, int nPlayer, float x, float y, float fRadius)
    {
        // A failed spawn is handed back as null, so the caller must assert on the result before
        // using it.
        CEntity* pUnit = Spawn(pszType, nPlayer, x, y);
        if (pUnit != nullptr)
        {
            // The radius is set by hand because the ranking limits scale with it; the distances in
            // the cases are worked out for exactly these radii.
            pUnit->m_bExplicitRadius = 1;
            pUnit->m_fRadius = fRadius;
            if (pUnit->GetAICinematic() != nullptr)
                pUnit->GetAICinematic()->m_Unit.m_fDirection = 0.0f;
        }
        return pUnit;
    }
    // The engage list of the unit's ranking of the candidates.
    static std::vector<CEntity*> Rank(CEntity* pUnit, std::initializer_list<CEntity*> candidates,
                                      std::vector<CEntity*>* pOthers = nullptr)
    {
        // The initializer list is copied in the order written, which matters because ties and the
        // near-distance rule depend on the order of the candidates.
        CDynArray<CEntity*> aCandidates{10};
        for (CEntity* pCandidate : candidates)
            aCandidates.Add(pCandidate);
        CEntityVector engage, other;
        CEntity* pBest = AI(pUnit).ChooseTarget(&aCandidates, &engage, &other);
        std::vector<CEntity*> aOut;
        for (int i = 0; i < engage.GetSize(); ++i)
            aOut.push_back(engage.GetAt(i));
        // Each ranking also checks the return value: it must be the head of the engage list, or
        // null when nobody is to be engaged.
        EXPECT_EQ(pBest, aOut.empty() ? nullptr : aOut.front());
        if (pOthers != nullptr)
            for (int i = 0; i < other.GetSize(); ++i)
                pOthers->push_back(other.GetAt(i));
        return aOut;
    }
};

TEST_F(TargetChoice, ASoldierPrefersUnitsARamBuildings)
{
    CEntity* pKnight = Spawn("Aldor_Knight", OWN, 80.0f, 50.0f);
    CEntity* pRam = Spawn("Aldor_Ram", OWN, 80.0f, 44.0f);
    CEntity* pFoe = Spawn("Aldor_Knight", FOE, 86.0f, 50.0f);
    CEntity* pHouse = Spawn("Aldor_House", FOE, 95.0f, 40.0f, false);
    ASSERT_TRUE(pKnight && pRam && pFoe && pHouse);
    // The classes are set after the spawn, so the ranking is tested on the class alone, whatever
    // the unit descriptions say.
    SetClass(pRam, 27);
    SetClass(pHouse, ucFARM);
    // Both lists are given with the expected loser first, so a ranking that merely kept the order
    // would fail. The same two candidates come out in opposite order for the two askers.
    EXPECT_EQ(Rank(pKnight, {pHouse, pFoe}), (std::vector<CEntity*>{pFoe, pHouse}));
    EXPECT_EQ(Rank(pRam, {pFoe, pHouse}), (std::vector<CEntity*>{pHouse, pFoe}));
    EXPECT_EQ(Rank(pKnight, {}), std::vector<CEntity*>{});
    EXPECT_EQ(Rank(pKnight, {pKnight}), std::vector<CEntity*>{}) << "never itself";
}

// Both in reach (within 4 radii): squared distances closer than 4 diameters go by the angle off
// the heading, farther apart by distance; out of reach, equal strengths keep their order.
TEST_F(TargetChoice, InReachTheNearerWinsUnlessTheDistancesAreCloseThenTheHeadingDoes)
{
    struct SCase
    {
        const char* pszWhat;
        float ax, ay; // the first candidate's offset
        float bx, by; // the second's
        bool bFirstWins;
    };
    // Each case is chosen so that the rejected rule would give the other winner. In the fourth, d2
    // is 10 against 12: distance would pick the first, but the difference of 2 is under the limit,
    // so the one straight ahead wins. In the last, the second is nearer (25 against 30), yet the
    // first stays in front.
    const SCase cases[] = {
        {"d2 16 ahead against 13 aside: by angle", 4.0f, 0.0f, 2.0f, 3.0f, true},
        {"d2 16 ahead against 10 aside: by distance", 4.0f, 0.0f, 1.0f, 3.0f, false},
        {"d2 9 ahead against 5 aside, exactly 4 apart: by distance", 3.0f, 0.0f, 1.0f, 2.0f, false},
        {"d2 10 aside against 12 ahead, the edge case", 1.0f, 3.0f, std::sqrt(12.0f), 0.0f, false},
        {"both out of reach: the order given", 30.0f, 0.0f, 0.0f, 25.0f, true},
    };
    // A radius of 0.5 makes the diameter 1, so the limit on the difference of squared distances is
    // 4. That is why 16 against 13 goes by angle, and 9 against 5, exactly 4 apart, goes by
    // distance.
    CEntity* pUnit = Round("Aldor_Knight", OWN, 80.0f, 50.0f, 0.5f);
    ASSERT_NE(pUnit, nullptr);
    for (const SCase& c : cases)
    {
        CEntity* pA = Round("Aldor_Knight", FOE, 80.0f + c.ax, 50.0f + c.ay, 1.5f);
        CEntity* pB = Round("Aldor_Knight", FOE, 80.0f + c.bx, 50.0f + c.by, 1.5f);
        ASSERT_TRUE(pA && pB);
        const std::vector<CEntity*> aRanked = Rank(pUnit, {pA, pB});
        ASSERT_EQ(aRanked.size(), 2u) << c.pszWhat;
        EXPECT_EQ(aRanked[0], c.bFirstWins ? pA : pB) << c.pszWhat;
        // The pair leaves before the next case spawns its own, since some cases use the same place
        // (84, 50).
        pA->RemoveFromWorld();
        pB->RemoveFromWorld();
    }
}

// The near-distance rule does not chain: A (ahead, d2 16) beats B (d2 13) by the angle, B beats C
// (d2 10) by the angle, and C beats A by the distance. The ranked list's head then depends on the
// order the candidates come in, and the choice asked for alone (a reaction's) must be that head in
// every order.
TEST_F(TargetChoice, TheBestAskedForAloneIsTheHeadOfTheRankingInEveryOrder)
{
    CEntity* pUnit = Round("Aldor_Knight", OWN, 80.0f, 50.0f, 0.5f);
    CEntity* pA = Round("Aldor_Knight", FOE, 84.0f, 50.0f, 1.5f);
    CEntity* pB = Round("Aldor_Knight", FOE, 82.0f, 53.0f, 1.5f);
    CEntity* pC = Round("Aldor_Knight", FOE, 81.0f, 53.0f, 1.5f);
    ASSERT_TRUE(pUnit && pA && pB && pC);
    // A running best explains both results. Over A, B, C it keeps A against B, then loses A to C,
    // whose d2 is 6 smaller. Over C, B, A it goes from C to B to A, each step won by the angle.
    EXPECT_EQ(Rank(pUnit, {pA, pB, pC}).front(), pC);
    EXPECT_EQ(Rank(pUnit, {pC, pB, pA}).front(), pA);
    // Every order, walked by thing id.
    const auto byId = [](const CEntity* pX, const CEntity* pY) { return pX->m_dwId < pY->m_dwId; };
    std::vector<CEntity*> aOrder{pA, pB, pC};
    // next_permutation stops after the last order in sorted sequence, so it visits the six orders
    // only when it starts from the sorted one. Sorting and stepping must use the same comparison.
    std::sort(aOrder.begin(), aOrder.end(), byId);
    do
    {
        const std::vector<CEntity*> aRanked = Rank(pUnit, {aOrder[0], aOrder[1], aOrder[2]});
        ASSERT_EQ(aRanked.size(), 3u);
        CDynArray<CEntity*> aCandidates{3};
        for (CEntity* pCandidate : aOrder)
            aCandidates.Add(pCandidate);
        // With null for both lists the method returns only its choice. It has to match the full
        // ranking for the same order, so a shortcut for the single best must compare the
        // candidates in the same sequence.
        EXPECT_EQ(AI(pUnit).ChooseTarget(&aCandidates, nullptr, nullptr), aRanked.front());
    } while (std::next_permutation(aOrder.begin(), aOrder.end(), byId));
}

// The two knights are of the same type and get the same candidates; what differs is the owning
// player. For the human's knight the engage list stays empty and the armed candidate moves to the
// other list, while the wall appears in neither.
TEST_F(TargetChoice, AHumanPlayersSoldierLeavesWallsToOthersAComputersDoesNot)
{
    CEntity* pHumanKnight = Spawn("Aldor_Knight", HUMAN, 80.0f, 50.0f);
    CEntity* pComputerKnight = Spawn("Aldor_Knight", OWN, 80.0f, 56.0f);
    CEntity* pWall = Spawn("Aldor_Wall", FOE, 90.0f, 52.0f, false);
    CEntity* pArcher = Spawn("TestCart", FOE, 86.0f, 50.0f);
    ASSERT_TRUE(pHumanKnight && pComputerKnight && pWall && pArcher);
    SetClass(pWall, 33);
    SetClass(pArcher, 11);
    std::vector<CEntity*> aOthers;
    EXPECT_EQ(Rank(pHumanKnight, {pWall, pArcher}, &aOthers), std::vector<CEntity*>{});
    EXPECT_EQ(aOthers, std::vector<CEntity*>{pArcher})
        << "an armed tower is a threat, an unarmed wall nothing";
    EXPECT_EQ(Rank(pComputerKnight, {pWall, pArcher}).size(), 2u);
}

// Adds no members; the separate fixture name gives these tests a suite of their own.
class Reactions : public TargetChoice
{
};

TEST_F(Reactions, DamageByTheUnitItselfIsNothingOtherDamagePassesUnchanged)
{
    CEntity* pKnight = Spawn("Aldor_Knight", OWN, 80.0f, 50.0f);
    CEntity* pFoe = Spawn("Aldor_Knight", FOE, 95.0f, 50.0f);
    ASSERT_TRUE(pKnight && pFoe);
    CAICinematic& ai = AI(pKnight);
    const CVector3 vPlace = pFoe->m_vOrigin;
    // The return value is the damage left to apply. A unit named as its own attacker gets 0 with a
    // weapon force, with no force (-1) and with Rage alike, while a null attacker lets the full 10
    // through.
    EXPECT_EQ(ai.OnDamaged(pKnight, vPlace, 10.0f, Force("Sword"), 0), 0.0f);
    EXPECT_EQ(ai.OnDamaged(pKnight, vPlace, 10.0f, -1, 0), 0.0f);
    EXPECT_EQ(ai.OnDamaged(pKnight, vPlace, 10.0f, Force("Rage"), 0), 0.0f);
    EXPECT_EQ(ai.OnDamaged(nullptr, vPlace, 10.0f, -1, 0), 10.0f);
    EXPECT_EQ(ai.OnDamaged(pFoe, vPlace, -4.0f, Force("Sword"), 0), -4.0f) << "healing is no attack";
    // Checked once after the five calls: neither the self-inflicted hits, nor the one without an
    // attacker, nor the healing may have started a reaction.
    EXPECT_EQ(ai.GetBehaviour(), tubPATROL_STAY);
}

TEST_F(Reactions, AKeeperStrikesBackWithinChaseRangeFleesWhenToldOrIgnoresWhenHeld)
{
    CEntity* pKnight = Spawn("Aldor_Knight", OWN, 80.0f, 50.0f);
    CEntity* pFoe = Spawn("Aldor_Knight", FOE, 86.0f, 50.0f);
    ASSERT_TRUE(pKnight && pFoe);
    CAICinematic& ai = AI(pKnight);
    const CVector3 vPlace = pFoe->m_vOrigin;
    const int nSword = Force("Sword");

    EXPECT_EQ(ai.OnDamaged(pFoe, vPlace, 3.0f, nSword, 0), 3.0f);
    // The foe stands 6 away, near enough to be answered. The attack takes the place of the foe as
    // its target point, which overwrites the post kept there.
    EXPECT_EQ(ai.GetBehaviour(), tubASSAULT);
    EXPECT_FLOAT_EQ(ai.m_TargetPoint.x, 86.0f);

    // The behaviour is put back to guarding before each new attack, because the reaction depends
    // on what the unit is doing when it is hit.
    ai.SetBehaviour(tubPATROL_STAY);
    ai.OnDamaged(pFoe, vPlace, 3.0f, nSword, 1);
    EXPECT_EQ(ai.GetBehaviour(), tubESCAPE_POINT) << "hit with the flee flag";
    EXPECT_FLOAT_EQ(ai.m_AimPoint.x, 86.0f);

    ai.SetBehaviour(tubPATROL_STAY);
    CEntityVector attackers;
    attackers.Add(pFoe);
    // The flee flag is set, but the last argument is false, unlike in the calls below. Such a call
    // leads neither to an escape nor to a counterattack, though the foe is still 6 away.
    ai.ReactToAttack(&attackers, &vPlace, true, false);
    EXPECT_EQ(ai.GetBehaviour(), tubPATROL_STAY) << "a call with the flee flag is no reason to run";

    // These behaviours are not interrupted by an attack, even with a foe in range and no flee
    // flag.
    for (int nCode : {tubKILL_HIM, tubPATROL_TO_POINT, tubSIMPLE_STAY})
    {
        ai.SetBehaviour(nCode);
        ai.ReactToAttack(&attackers, &vPlace, false, true);
        EXPECT_EQ(ai.GetBehaviour(), nCode) << "behaviour " << nCode << " goes on";
    }
    ai.SetBehaviour(tubPATROL_STAY);
    ai.SetAggressive(agHOLD_POSITION);
    ai.ReactToAttack(&attackers, &vPlace, false, true);
    EXPECT_EQ(ai.GetBehaviour(), tubPATROL_STAY) << "hold position";

    // The hold is lifted first, so that only the client role can explain why the knight does not
    // react.
    ai.SetAggressive(agAGGRESSIVE);
    m_Game.MakeClient();
    ai.ReactToAttack(&attackers, &vPlace, false, true);
    // The role is put back right after the call, so nothing later in the test or its teardown runs
    // as a client.
    m_Game.MakeSinglePlayer();
    EXPECT_EQ(ai.GetBehaviour(), tubPATROL_STAY) << "a network client decides nothing";
}

TEST_F(Reactions, AHitWorkerFleesAndDestroysWhatItCarriesButKeepsALadder)
{
    CEntity* pWorker = Spawn("Aldor_Worker", OWN, 80.0f, 50.0f);
    CEntity* pFoe = Spawn("Aldor_Knight", FOE, 84.0f, 50.0f);
    CEntity* pBox = Spawn("TestBox", -1, 80.0f, 52.0f, false);
    CEntity* pLadder = Spawn("Aldor_Ladder", -1, 80.0f, 48.0f, false);
    ASSERT_TRUE(pWorker && pFoe && pBox && pLadder);
    CAICinematic& ai = AI(pWorker);
    const CVector3 vPlace = pFoe->m_vOrigin;

    // Carrying a ladder, the worker is no free worker: it stays and keeps it.
    ai.m_LadderInfo.m_nBasedType = pLadder->m_nType;
    // Both ladder types are set to the type of the carried entity, so it counts as a ladder. The
    // box further down has another type and gets no such protection.
    ai.m_LadderInfo.m_nMovedType = pLadder->m_nType;
    // m_pCarried owns a reference, so one is added before the pointer is stored by hand and
    // released before it is cleared.
    AddRefTo(pLadder);
    ai.m_pCarried = pLadder;
    ai.OnDamaged(pFoe, vPlace, 2.0f, Force("Sword"), 0);
    EXPECT_EQ(ai.m_pCarried, pLadder);
    EXPECT_FALSE(pLadder->IsRemoved());
    EXPECT_EQ(ai.GetBehaviour(), tubPATROL_STAY);
    ReleaseRef(ai.m_pCarried);
    ai.m_pCarried = nullptr;

    AddRefTo(pBox);
    ai.m_pCarried = pBox;
    ai.OnDamaged(pFoe, vPlace, 2.0f, Force("Sword"), 0);
    // The test releases nothing here: dropping the box, clearing the pointer and removing the box
    // from the world are the work of the reaction.
    EXPECT_EQ(ai.m_pCarried, nullptr);
    EXPECT_TRUE(pBox->IsRemoved());
    // Unarmed, it ranks no attacker as a target: it runs from the place of the hit.
    EXPECT_EQ(ai.GetBehaviour(), tubESCAPE_POINT);
    EXPECT_FLOAT_EQ(ai.m_AimPoint.x, 84.0f);
    EXPECT_FLOAT_EQ(ai.m_TargetPoint.x, 80.0f) << "the post to come back to";
}

TEST_F(Reactions, TheAlarmCallsIdleFightersNotWorkersWithOneDrawEach)
{
    CEntity* pKnight = Spawn("Aldor_Knight", OWN, 80.0f, 50.0f);
    CEntity* pFriend = Spawn("Aldor_Knight", OWN, 80.0f, 54.0f);
    CEntity* pWorker = Spawn("Aldor_Worker", OWN, 78.0f, 50.0f);
    CEntity* pFoe = Spawn("Aldor_Knight", FOE, 86.0f, 52.0f);
    ASSERT_TRUE(pKnight && pFriend && pWorker && pFoe);
    CAICinematic& ai = AI(pKnight);
    // The lists are filled by hand in place of the scans. The worker is listed as an idle friend
    // too, so it is the alarm itself that has to pass it over.
    ai.m_aEnemies.Add(pFoe);
    ai.m_aIdleFriends.Add(pFriend);
    ai.m_aIdleFriends.Add(pWorker);

    ai.m_fAlarmTimer = 0.5f;
    // Takes the timer from 0.5 to 0.4, so nobody is called yet; the later step of 0.5 carries it
    // past zero.
    ai.UpdateAlarm(0.1f);
    EXPECT_EQ(AI(pFriend).GetBehaviour(), tubPATROL_STAY) << "the alarm has not run out";

    // The seed is played through once to learn the first two draws, then set again. If the alarm
    // takes exactly one number, the next draw afterwards is the second of the sequence.
    SetRandomSeed(4242);
    const float r = static_cast<float>(NextRandom()) / 32768.0f;
    const int nAfter = NextRandom();
    SetRandomSeed(4242);
    ai.UpdateAlarm(0.5f);
    EXPECT_EQ(NextRandom(), nAfter) << "one draw";
    // The new countdown is 3 + 4r, so r = 0.5 gives 5 s. The 0.1 s by which the old one overran is
    // not carried over.
    EXPECT_FLOAT_EQ(ai.m_fAlarmTimer, (5.0f - 2.0f) + 4.0f * r);
    EXPECT_EQ(AI(pFriend).GetBehaviour(), tubASSAULT);
    EXPECT_EQ(AI(pWorker).GetBehaviour(), tubPATROL_STAY) << "a worker is not called";
    // The alarm list must be empty again once the friends have been called.
    EXPECT_EQ(ai.m_aAlarm.GetSize(), 0);
}

// Adds no members either; its tests call StepIdleBlocks directly, so time passes only by the step
// given.
class IdleBlocks : public TargetChoice
{
};

// On hold position a close fighter goes for an enemy up to 5 plus its reach from its post; a
// ranged unit does not move for it at all.
TEST_F(IdleBlocks, OnHoldRangedUnitsStayCloseFightersChaseTo5PlusTheirReach)
{
    struct SCase
    {
        const char* pszType;
        float fGap;
        int nExpected;
    };
    // The gaps 7.5 and 8.5 lie on either side of the knight's limit. The cart's gap of 2 is well
    // inside the 5 that a close fighter gets even without its reach, so its staying comes from
    // being a ranged unit and not from the distance.
    const SCase cases[] = {
        {"Aldor_Knight", 7.5f, tubAPPROACH_TO_TARGET},
        {"Aldor_Knight", 8.5f, tubPATROL_STAY},
        {"TestCart", 2.0f, tubPATROL_STAY},
    };
    for (const SCase& c : cases)
    {
        CEntity* pUnit = Round(c.pszType, OWN, 80.0f, 50.0f, 0.5f);
        // The foe's centre is placed at the gap plus 1, the sum of the two radii of 0.5, so fGap
        // is the free space between the edges.
        CEntity* pFoe = Round("Aldor_Knight", FOE, 80.0f + 1.0f + c.fGap, 50.0f, 0.5f);
        ASSERT_TRUE(pUnit && pFoe);
        CAICinematic& ai = AI(pUnit);
        ai.SetAggressive(agHOLD_POSITION);
        ai.SetBehaviour(tubPATROL_STAY);
        // The post is the unit's own place, so the distance from the post and the distance from
        // the unit are the same.
        ai.m_TargetPoint = Place(80.0f, 50.0f);
        ai.m_aEnemies.Add(pFoe);
        ai.StepIdleBlocks(0.05f);
        EXPECT_EQ(ai.GetBehaviour(), c.nExpected) << c.pszType << " at gap " << c.fGap;
        // The list is emptied before the foe leaves the world, so the unit does not go on listing
        // a removed entity.
        ai.m_aEnemies.RemoveAll();
        pUnit->RemoveFromWorld();
        pFoe->RemoveFromWorld();
    }
}

TEST_F(IdleBlocks, AChaseTooFarFromThePostTurnsBackAndEndsThere)
{
    CEntity* pKnight = Spawn("Aldor_Knight", OWN, 80.0f, 50.0f);
    CEntity* pFoe = Spawn("Aldor_Knight", FOE, 84.0f, 50.0f);
    ASSERT_TRUE(pKnight && pFoe);
    CAICinematic& ai = AI(pKnight);
    ai.SetBehaviour(tubAPPROACH_TO_TARGET);
    ai.m_aEnemies.Add(pFoe);
    // The test moves the post instead of the knight. Here it is 2 away, well within the chase
    // limit of 10; at (80, 75) it is 25 away and the chase is given up.
    ai.m_TargetPoint = Place(80.0f, 52.0f);
    ai.StepIdleBlocks(0.05f);
    EXPECT_EQ(ai.GetBehaviour(), tubAPPROACH_TO_TARGET) << "near its post and the enemy in range";

    ai.m_TargetPoint = Place(80.0f, 75.0f); // beyond half the sight range of 20
    ai.StepIdleBlocks(0.05f);
    EXPECT_EQ(ai.GetBehaviour(), tubRETRIEVE_TO_BASE_POINT);

    ai.m_aEnemies.RemoveAll();
    ai.StepIdleBlocks(0.05f);
    EXPECT_EQ(ai.GetBehaviour(), tubRETRIEVE_TO_BASE_POINT) << "still on its way back";
    // The post is now about 2.8 away (2 aside and 2 ahead), which already counts as having
    // arrived; the knight need not stand exactly on it.
    ai.m_TargetPoint = Place(82.0f, 52.0f);
    ai.StepIdleBlocks(0.05f);
    EXPECT_EQ(ai.GetBehaviour(), tubPATROL_STAY) << "back at the post";
}

TEST_F(IdleBlocks, AWolfWandersBetween1And50FromHomeDrawingThreeNumbersEach)
{
    CEntity* pWolf = Spawn("Wolf", -1, 80.0f, 50.0f);
    ASSERT_NE(pWolf, nullptr);
    CAICinematic& ai = AI(pWolf);
    ai.m_vHome = CVector3(80.0f, 50.0f, 0.0f);
    ai.m_fWanderRange = 50.0f;
    for (uint32_t nSeed : {1u, 77u, 9000u, 123456u})
    {
        // Orders of the previous seed are dropped, so that the first order read below is the new
        // wander.
        ai.CancelOrders();
        ai.SetBehaviour(tubPATROL_STAY);
        // A countdown below zero has run out, so the very next step must choose a new place.
        ai.m_fCountdown = -1.0f;
        SetRandomSeed(nSeed);
        // The draws are used in a fixed order: the first gives the angle, the second the distance.
        // The third is only counted here, and the fourth shows where the generator must stand
        // afterwards. Swapping or adding a draw in the wander breaks these checks.
        const float r1 = static_cast<float>(NextRandom()) / 32768.0f;
        const float r2 = static_cast<float>(NextRandom()) / 32768.0f;
        NextRandom();
        const int nFourth = NextRandom();
        SetRandomSeed(nSeed);
        ai.StepIdleBlocks(0.05f);
        ASSERT_EQ(ai.GetBehaviour(), tubPATROL_TO_POINT) << nSeed;
        const SAIOrder& order = ai.GetOrders()[0];
        const float dx = order.m_Target.x - 80.0f;
        const float dy = order.m_Target.y - 50.0f;
        const float fDistance = std::sqrt(dx * dx + dy * dy);
        EXPECT_GE(fDistance, 1.0f - 1e-3f);
        EXPECT_LE(fDistance, 50.0f + 1e-3f);
        // The second draw spreads the distance evenly from 1 to 50: r2 = 0.5 gives 25.5.
        EXPECT_NEAR(fDistance, 1.0f + r2 * 49.0f, 1e-3f);
        // atan2 answers between minus and plus half a turn, so an angle beyond half a turn is
        // compared after taking off a full one: r1 = 0.75 is 4.71, which comes back as -1.57.
        EXPECT_NEAR(std::atan2(dy, dx), r1 * 6.2831855f - (r1 > 0.5f ? 6.2831855f : 0.0f), 1e-3f);
        EXPECT_EQ(NextRandom(), nFourth) << "three draws a wander";
    }
}

TEST_F(IdleBlocks, AVehicleWithoutCrewStopsItsOrders)
{
    CEntity* pTower = Spawn("TestTower", OWN, 80.0f, 50.0f);
    ASSERT_NE(pTower, nullptr);
    CAICinematic& ai = AI(pTower);
    // The tower must have at least one place for a gunner or driver, or the lack of a crew would
    // mean nothing and the test would prove nothing.
    ASSERT_GT(ai.GetGunnerPlaceCount() + (ai.HasDriverPlace() ? 1 : 0), 0);
    ai.SetBehaviour(tubGO_TO_POINT);
    ai.StepIdleBlocks(0.05f);
    EXPECT_EQ(ai.GetBehaviour(), tubPATROL_STAY);
}

TEST_F(IdleBlocks, EscapesAndASimpleStayEndOnTheirClocks)
{
    CEntity* pWorker = Spawn("Aldor_Worker", OWN, 80.0f, 50.0f);
    CEntity* pKnight = Spawn("Aldor_Knight", OWN, 70.0f, 50.0f);
    ASSERT_TRUE(pWorker && pKnight);
    CAICinematic& worker = AI(pWorker);
    worker.SetBehaviour(tubESCAPE_POINT);
    worker.StepIdleBlocks(1.0f);
    EXPECT_EQ(worker.GetBehaviour(), tubESCAPE_POINT);
    // The steps add up: 1.0 s is short of the 1.5 s limit, 1.6 s is past it. The worker goes
    // straight back to guarding, unlike the knight below.
    worker.StepIdleBlocks(0.6f);
    EXPECT_EQ(worker.GetBehaviour(), tubPATROL_STAY) << "1.5 s from a place";

    CAICinematic& knight = AI(pKnight);
    // The post is set 10 away, so the knight has somewhere to walk back to when its escape ends.
    knight.m_TargetPoint = Place(70.0f, 60.0f);
    knight.SetBehaviour(tubESCAPE);
    knight.StepIdleBlocks(3.5f);
    EXPECT_EQ(knight.GetBehaviour(), tubGO_TO_POINT) << "a soldier walks back to its post";

    SAIOrder stop;
    stop.m_tub = tubSIMPLE_STAY;
    // The stop is given as an order while the knight is walking back, and it must replace that
    // walk at once.
    knight.StartOrder(&stop);
    ASSERT_EQ(knight.GetBehaviour(), tubSIMPLE_STAY);
    // The clock starts anew with the order: the 3.5 s of the escape do not count, or this step
    // would already end the stay. 2.9 s is still short of 3, and 0.2 more passes it.
    knight.StepIdleBlocks(2.9f);
    EXPECT_EQ(knight.GetBehaviour(), tubSIMPLE_STAY);
    knight.StepIdleBlocks(0.2f);
    EXPECT_EQ(knight.GetBehaviour(), tubPATROL_STAY) << "a stopped unit guards after 3 s";
}
} // namespace
