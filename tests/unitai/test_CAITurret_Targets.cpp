// A turret's targets on units of the sample game: who a weapon may hurt or heal, which slot it takes,
// whom a tower keeps as its target, and the line of fire with its cache keyed by thing ids.

#include "unitai/AimTestGame.h"

#include "movement/CLineOfSightCache.h"
#include "movement/Proximity.h"
#include "things/CThingRegistry.h"
#include "unitai/EntityVulnerability.h"
#include "units/BehaviourCodes.h"
#include "units/CMissile.h"
#include "units/CUnitDescriptionManager.h"

using TurretTargets = CAimTestGame;

namespace
{
// The line tests run this high over the shooter's feet: the sample ground is not flat.
constexpr float LIFT = 3.0f;
} // namespace

TEST_F(TurretTargets, VulnerabilityNeedsLifeAndAStrongerBlow)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 2, 100.0f, 100.0f);
    CEntity* pTree = Spawn("Tree_Pine", -1, 110.0f, 100.0f);
    ASSERT_TRUE(pKnight != nullptr && pTree != nullptr);
    EXPECT_FALSE(IsEntityVulnerable(nullptr, 1000.0f));
    EXPECT_TRUE(IsEntityVulnerable(pKnight, 1000.0f));
    float afArmor[2] = {0.0f, 0.0f};
    pKnight->GetArmor(afArmor);
    EXPECT_FALSE(IsEntityVulnerable(pKnight, std::min(afArmor[0], afArmor[1])));
    EXPECT_FALSE(IsEntityVulnerable(pTree, 1000.0f)) << "a tree has no life to take";
    pKnight->m_dwEntityFlags |= efDEAD;
    EXPECT_FALSE(IsEntityVulnerable(pKnight, 1000.0f)) << "the dying are left alone";
    pKnight->m_dwEntityFlags &= ~efDEAD;
}

TEST_F(TurretTargets, HealingAndHurtingWeaponsNeverSwapRoles)
{
    CEntity* pMedic = Spawn("Aldor_Knight", 1, 100.0f, 100.0f);
    CEntity* pFriend = Spawn("Aldor_Knight", 1, 101.0f, 100.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", 2, 99.0f, 100.0f);
    ASSERT_TRUE(pMedic != nullptr && pFriend != nullptr && pEnemy != nullptr);
    CAITurret& turret = ArmWith(pMedic, {{"Heal"}, {"Sword"}});
    const int HEAL = 0;
    const int SWORD = 1;

    EXPECT_FALSE(turret.CanSlotAttack(HEAL, pEnemy));
    EXPECT_TRUE(turret.CanSlotAttack(SWORD, pEnemy));
    EXPECT_FALSE(turret.CanSlotHeal(SWORD, pFriend));
    EXPECT_TRUE(turret.CanSlotHeal(HEAL, pFriend));
    EXPECT_FALSE(turret.CanSlotAttack(SWORD, pMedic)) << "never itself";
    EXPECT_FALSE(turret.CanSlotHeal(HEAL, pMedic));

    EXPECT_EQ(turret.SelectSlot(false, true, pFriend->m_vOrigin, pFriend, 1.0f), HEAL);
    EXPECT_EQ(turret.SelectSlot(false, false, pEnemy->m_vOrigin, pEnemy, 1.0f), SWORD);
    EXPECT_EQ(turret.FindSlotForTarget(pEnemy), SWORD);
    EXPECT_EQ(turret.FindSlotForTarget(pFriend), SWORD) << "attack tests leave friend and foe to the lists";

    // A loading weapon reaches but is not taken; out of reach it neither reaches nor is taken.
    turret.m_aWeaponSlots[SWORD].m_fReloadTimer = 0.5f;
    EXPECT_EQ(turret.SelectSlot(false, false, pEnemy->m_vOrigin, pEnemy, 1.0f), -1);
    EXPECT_EQ(turret.m_bTargetInReach, 1);
    turret.m_aWeaponSlots[SWORD].m_fReloadTimer = -1.0f;
    EXPECT_EQ(turret.SelectSlot(false, false, pEnemy->m_vOrigin, pEnemy, 2.5f), -1);
    EXPECT_EQ(turret.m_bTargetInReach, 0);
}

TEST_F(TurretTargets, LimitedAmmunitionOnlyByOrder)
{
    CEntity* pShooter = Spawn("Aldor_Knight", 1, 100.0f, 100.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", 2, 110.0f, 100.0f);
    ASSERT_TRUE(pShooter != nullptr && pEnemy != nullptr);
    CAITurret& turret = ArmWith(pShooter, {{"Bolt", 40, 5}});
    CAICinematic* pAI = pShooter->GetAICinematic();

    EXPECT_EQ(turret.SelectSlot(false, false, pEnemy->m_vOrigin, pEnemy, 10.0f), -1) << "even when loaded";
    pAI->m_nSelectedWeapon = Force("Bolt");
    EXPECT_EQ(turret.SelectSlot(true, false, pEnemy->m_vOrigin, pEnemy, 10.0f), 0);
    EXPECT_EQ(turret.SelectSlot(true, false, pEnemy->m_vOrigin, pEnemy, 2.0f), -1) << "inside Distance_MIN";
    turret.m_aWeaponSlots[0].m_nLoadedAmmo = 0;
    EXPECT_EQ(turret.SelectSlot(true, false, pEnemy->m_vOrigin, pEnemy, 10.0f), -1) << "an empty weapon";
    pAI->m_nSelectedWeapon = -1;
}

TEST_F(TurretTargets, CloseCombatMissesPassengersAndFlyers)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 100.0f, 100.0f);
    CEntity* pRider = Spawn("Aldor_Knight", 2, 101.0f, 100.0f);
    CEntity* pBalloon = Spawn("TestBalloon", 2, 100.0f, 101.0f);
    ASSERT_TRUE(pKnight != nullptr && pRider != nullptr && pBalloon != nullptr);
    CAITurret& turret = ArmWith(pKnight, {{"Sword"}});

    EXPECT_TRUE(turret.CanAttackEntity(pRider));
    CAICinematic* pRiderAI = pRider->GetAICinematic();
    for (int nInside : {tubDRIVE, tubGUNNER_PASSIVE, tubPASSENGER, tubLANDINGSHIP_PASSENGER})
    {
        pRiderAI->m_tubBehaviour = nInside;
        EXPECT_FALSE(turret.CanAttackEntity(pRider)) << "behaviour " << nInside;
    }
    pRiderAI->m_tubBehaviour = pRiderAI->m_tubDefaultBehaviour;

    pBalloon->GetAICinematic()->m_fHeightToGo = 8.0f;
    EXPECT_FALSE(turret.CanAttackEntity(pBalloon));
    pKnight->GetAICinematic()->m_bFly = 1;
    EXPECT_TRUE(turret.CanAttackEntity(pBalloon)) << "a flyer fights flyers";
    pKnight->GetAICinematic()->m_bFly = 0;

    // A bolt is no close-combat weapon: the balloon is fair game.
    ArmWith(pKnight, {{"Bolt"}});
    EXPECT_TRUE(turret.CanAttackEntity(pBalloon));
}

// A tower holds on to its present target while it stays valid; a listed enemy replaces it only
// when its squared distance is smaller by more than 0.25. A walking unit takes the first in list.
TEST_F(TurretTargets, ATowerKeepsItsTargetUnlessAnotherIsClearlyNearer)
{
    struct SCase
    {
        const char* pszName;
        float fX, fY; // the other enemy's offset; the present target stands at (10, 0.5): d^2 100.25
        bool bSwitches;
    };
    const SCase aCases[] = {
        {"nearer by exactly 0.25", 10.0f, 0.0f, false},
        {"nearer by 1", 9.5f, 3.0f, true},
        {"farther", 12.0f, 0.0f, false},
        {"nearer by 0.1875", 10.0f, 0.25f, false},
    };
    CEntity* pTower = Spawn("TestTower", 1, 100.0f, 100.0f);
    CEntity* pPresent = Spawn("Aldor_Knight", 2, 110.0f, 100.5f);
    CEntity* pOther = Spawn("Aldor_Knight", 2, 110.0f, 104.0f);
    ASSERT_TRUE(pTower != nullptr && pPresent != nullptr && pOther != nullptr);
    CAITurret& turret = ArmWith(pTower, {{"Bolt"}});
    CAICinematic* pAI = pTower->GetAICinematic();
    ASSERT_LT(pAI->GetSpeedLevelCount(), 2);
    const CVector3 vBase = pTower->m_vOrigin;
    pPresent->m_vOrigin = vBase + CVector3(10.0f, 0.5f, 0.0f);
    pAI->m_aEnemies.Add(pOther);
    pAI->m_aEnemies.Add(pPresent);
    for (const SCase& c : aCases)
    {
        pOther->m_vOrigin = vBase + CVector3(c.fX, c.fY, 0.0f);
        turret.SetTarget(pPresent);
        turret.ChooseTarget();
        EXPECT_EQ(turret.m_pTarget, c.bSwitches ? pOther : pPresent) << c.pszName;
    }

    // A present target that is no longer listed gives way to the first that passes.
    pAI->m_aEnemies.Remove(pPresent);
    pOther->m_vOrigin = vBase + CVector3(12.0f, 0.0f, 0.0f);
    turret.SetTarget(pPresent);
    turret.ChooseTarget();
    EXPECT_EQ(turret.m_pTarget, pOther);
    // Nobody listed: the target is released.
    pAI->m_aEnemies.RemoveAll();
    turret.ChooseTarget();
    EXPECT_EQ(turret.m_pTarget, nullptr);
}

TEST_F(TurretTargets, AWalkingUnitTakesTheFirstListedEnemy)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 100.0f, 100.0f);
    CEntity* pFar = Spawn("Aldor_Knight", 2, 101.5f, 100.0f);
    CEntity* pNear = Spawn("Aldor_Knight", 2, 100.0f, 101.0f);
    ASSERT_TRUE(pKnight != nullptr && pFar != nullptr && pNear != nullptr);
    CAITurret& turret = ArmWith(pKnight, {{"Sword"}});
    CAICinematic* pAI = pKnight->GetAICinematic();
    pAI->m_aEnemies.Add(pFar);
    pAI->m_aEnemies.Add(pNear);
    turret.SetTarget(pNear);
    turret.ChooseTarget();
    EXPECT_EQ(turret.m_pTarget, pFar);

    // The behaviour's own enemy comes first when the turret can hurt it.
    pAI->m_tubBehaviour = tubKILL_HIM;
    AddRefTo(pNear);
    ReleaseRef(pAI->m_pHost);
    pAI->m_pHost = pNear;
    turret.ChooseTarget();
    EXPECT_EQ(turret.m_pTarget, pNear);
    pAI->m_tubBehaviour = pAI->m_tubDefaultBehaviour;
    ReleaseRef(pAI->m_pHost);
    pAI->m_pHost = nullptr;
    turret.SetTarget(nullptr);
}

// The line of fire between a shooter and its target 20 away: free in the open and past the
// shooter's own soldiers and a missile in flight; blocked by its own house; through an enemy's
// house.
TEST_F(TurretTargets, WhatBlocksTheLineOfFire)
{
    struct SCase
    {
        const char* pszBlocker;
        int nPlayer;
        int nFree;
    };
    const SCase aCases[] = {
        {nullptr, 0, 1},       {"Aldor_Knight", 1, 1}, {"Aldor_House", 1, 0},
        {"Aldor_House", 2, 1}, {"Arrow", -1, 1},
    };
    float y = 100.0f;
    for (const SCase& c : aCases)
    {
        // A row of its own for every case, the line well above the ground's bumps.
        y += 15.0f;
        CEntity* pShooter = Spawn("Aldor_Knight", 1, 100.0f, y);
        CEntity* pTarget = Spawn("Aldor_Knight", 2, 120.0f, y);
        ASSERT_TRUE(pShooter != nullptr && pTarget != nullptr);
        pShooter->m_vOrigin.z += LIFT;
        pTarget->m_vOrigin.z = pShooter->m_vOrigin.z;
        if (c.pszBlocker != nullptr && c.nPlayer == -1)
        {
            // A missile in flight right across the line.
            CMissile* pArrow = new CMissile;
            ASSERT_TRUE(pArrow->Launch(g_pApp->m_pUnitDescriptions->GetIndexByName(c.pszBlocker),
                                       g_pApp->m_pThingRegistry->NewId(),
                                       CVector3(110.0f, y, pShooter->m_vOrigin.z), CVector3(0.0f, 1.0f, 0.0f),
                                       1.0f, 0.0f, 0, 0, nullptr, 0.0f));
        }
        else if (c.pszBlocker != nullptr)
        {
            ASSERT_NE(Spawn(c.pszBlocker, c.nPlayer, 110.0f, y), nullptr);
        }
        CAITurret& turret = ArmWith(pShooter, {{"Bolt"}});
        EXPECT_EQ(turret.TestShotLine(0, pTarget), c.nFree)
            << (c.pszBlocker != nullptr ? c.pszBlocker : "none");
        bool bFree = false;
        EXPECT_TRUE(turret.TestShotLineAny(pTarget, bFree));
        EXPECT_EQ(bFree, c.nFree == 1);
    }
}

// The cached line of fire asks the world's cache by the two thing ids, and keeps the first answer
// until the cache empties; a close weapon and a low AI power never test.
TEST_F(TurretTargets, TheLineOfFireIsCachedByThingIds)
{
    CEntity* pShooter = Spawn("Aldor_Knight", 1, 100.0f, 100.0f);
    CEntity* pTarget = Spawn("Aldor_Knight", 2, 120.0f, 100.0f);
    ASSERT_TRUE(pShooter != nullptr && pTarget != nullptr);
    pShooter->m_vOrigin.z += LIFT;
    pTarget->m_vOrigin.z = pShooter->m_vOrigin.z;
    CLineOfSightCache* pCache = FindLineOfSightCache();
    ASSERT_NE(pCache, nullptr);
    CAITurret& turret = ArmWith(pShooter, {{"Bolt"}, {"Sword"}});
    turret.m_fDistToTarget = 20.0f;

    uint8_t byFree = 0;
    EXPECT_FALSE(pCache->LookupIds(pShooter->m_dwId, pTarget->m_dwId, byFree));
    EXPECT_TRUE(turret.IsShotLineFreeCached(0, pTarget));
    ASSERT_TRUE(pCache->LookupIds(pTarget->m_dwId, pShooter->m_dwId, byFree));
    EXPECT_EQ(byFree, 1);

    // A house rises in between: the pair's answer stands until the cache empties.
    CEntity* pHouse = Spawn("Aldor_House", 1, 110.0f, 100.0f);
    ASSERT_NE(pHouse, nullptr);
    EXPECT_TRUE(turret.IsShotLineFreeCached(0, pTarget));
    EXPECT_EQ(turret.TestShotLine(0, pTarget), 0);
    pCache->Tick(CLineOfSightCache::FLUSH_PERIOD + 0.1f);
    EXPECT_FALSE(turret.IsShotLineFreeCached(0, pTarget));

    EXPECT_TRUE(turret.IsShotLineFreeCached(1, pTarget)) << "a sword needs no line of fire";
    g_pApp->SetAIPower(0.05f);
    EXPECT_TRUE(turret.IsShotLineFreeCached(0, pTarget)) << "low power tests nothing";
    EXPECT_EQ(turret.TestShotLine(0, pTarget), 1);
    EXPECT_FALSE(turret.IsShotLineFreeCached(0, nullptr));
}

TEST_F(TurretTargets, ReachCountsTheWeaponsDistances)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 100.0f, 100.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", 2, 101.0f, 100.0f);
    ASSERT_TRUE(pKnight != nullptr && pEnemy != nullptr);
    CAITurret& turret = ArmWith(pKnight, {{"Sword"}, {"Bolt"}});
    struct SCase
    {
        int nSlot;
        float fDistance;
        bool bReaches;
    };
    // Sword: up to 2; Bolt: 3 to 40.
    const SCase aCases[] = {{0, 1.9f, true}, {0, 2.0f, true},  {0, 2.1f, false}, {1, 2.9f, false},
                            {1, 3.0f, true}, {1, 40.0f, true}, {1, 40.5f, false}};
    for (const SCase& c : aCases)
        EXPECT_EQ(turret.CanSlotReach(c.nSlot, c.fDistance, pEnemy->m_vOrigin, pEnemy), c.bReaches)
            << "slot " << c.nSlot << " at " << c.fDistance;
    turret.m_aWeaponSlots[0].m_Info.m_bSwitchedOn = 0;
    EXPECT_FALSE(turret.CanSlotReach(0, 1.0f, pEnemy->m_vOrigin, pEnemy)) << "a switched-off weapon";
}

// The weapon for the present target is chosen once it is in hand: the first call starts taking it.
TEST_F(TurretTargets, TheWeaponIsChosenOnceInHand)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 100.0f, 100.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", 2, 101.0f, 100.0f);
    ASSERT_TRUE(pKnight != nullptr && pEnemy != nullptr);
    CAITurret& turret = ArmWith(pKnight, {{"Heal"}, {"Sword"}});
    turret.SetTarget(pEnemy);
    turret.m_fDistToTarget = 1.0f;
    turret.ChooseWeapon();
    EXPECT_EQ(turret.m_nCurrentSlot, -1);
    EXPECT_EQ(turret.m_nSlotInHand, 1);
    turret.ChooseWeapon();
    EXPECT_EQ(turret.m_nCurrentSlot, 1);

    turret.m_fDistToTarget = 5.0f;
    turret.ChooseWeapon();
    EXPECT_EQ(turret.m_nCurrentSlot, -1) << "out of the sword's reach";
    turret.SetTarget(nullptr);
}

// Above AI power 0.9 a close-combat weapon leaves alone an enemy whose place it cannot reach.
TEST_F(TurretTargets, AtHighPowerMeleeSkipsAnUnreachableEnemy)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 100.0f, 100.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", 2, 101.0f, 100.0f);
    ASSERT_TRUE(pKnight != nullptr && pEnemy != nullptr);
    CAITurret& turret = ArmWith(pKnight, {{"Sword"}});
    const CVector3 vStands = pEnemy->GetAICinematic()->m_Unit.m_vPosition;
    // The enemy's place as if it stood beyond the map's edge.
    pEnemy->GetAICinematic()->m_Unit.m_vPosition = CVector3(-100.0f, -100.0f, vStands.z);

    g_pApp->SetAIPower(0.9f);
    EXPECT_TRUE(turret.CanAttackEntity(pEnemy));
    g_pApp->SetAIPower(0.95f);
    EXPECT_FALSE(turret.CanAttackEntity(pEnemy));
    pEnemy->GetAICinematic()->m_Unit.m_vPosition = vStands;
    EXPECT_TRUE(turret.CanAttackEntity(pEnemy));
}

// The line of fire at a place, in two halves: free in the open, blocked by the shooter's own house
// on the way; a close weapon or a place nearer than 0.3 tests nothing.
TEST_F(TurretTargets, TheLineOfFireToAPlace)
{
    CEntity* pShooter = Spawn("Aldor_Knight", 1, 100.0f, 160.0f);
    ASSERT_NE(pShooter, nullptr);
    pShooter->m_vOrigin.z += LIFT;
    CAITurret& turret = ArmWith(pShooter, {{"Bolt"}, {"Sword"}});
    turret.m_fDistToTarget = 20.0f;
    const CVector3 vPlace(120.0f, 160.0f, pShooter->m_vOrigin.z);
    EXPECT_EQ(turret.TestShotLineToPoint(0, vPlace), 1);

    ASSERT_NE(Spawn("Aldor_House", 1, 106.0f, 160.0f), nullptr);
    EXPECT_EQ(turret.TestShotLineToPoint(0, vPlace), 0);
    EXPECT_EQ(turret.TestShotLineToPoint(1, vPlace), 1) << "a sword";
    turret.m_fDistToTarget = 0.2f;
    EXPECT_EQ(turret.TestShotLineToPoint(0, vPlace), 1) << "too near to test";
}
