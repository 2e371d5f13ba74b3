// A turret's weapon, ammunition and gunner queries, and the unit AI's turret lookups.

#include "TurretTestGame.h"

#include "core/CTreeMap.h"
#include "units/BehaviourCodes.h"
#include "units/SUpgradeDescription.h"

using TurretWeapons = CTurretTestGame;

// Loading is clamped to the slot's capacity, and the lookups follow the load: an empty slot is one
// to refill, a loaded one is usable, and a partly loaded one may be topped up.
TEST_F(TurretWeapons, AmmunitionLoadsUpToTheCapacity)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    CAITurret& turret = KnightTurret(pKnight);
    const int nBolts = Force("Bolts");
    EXPECT_FALSE(turret.IsSlotUsable(BOLTS)) << "capacity 5, none loaded";
    // The two lookups split on the load: the empty bolts slot is unusable, so this one gives -1,
    // while the refill lookup returns that same slot.
    EXPECT_EQ(turret.FindUsableSlot(nBolts), -1);
    EXPECT_EQ(turret.FindSlotToRefill(nBolts), BOLTS);
    EXPECT_FALSE(turret.AddAmmo(Force("Sword"), 1)) << "an unlimited weapon takes none";
    EXPECT_FALSE(turret.AddAmmo(-1, 1));

    ASSERT_TRUE(turret.AddAmmo(nBolts, 3));
    EXPECT_EQ(turret.GetSlot(BOLTS).m_nLoadedAmmo, 3);
    // A partial load still counts as success, so a true result does not tell the caller that all
    // ten rounds went in. False comes only when nothing can be loaded.
    ASSERT_TRUE(turret.AddAmmo(nBolts, 10));
    EXPECT_EQ(turret.GetSlot(BOLTS).m_nLoadedAmmo, 5) << "holding 3, +10 loads 2";
    EXPECT_FALSE(turret.CanTakeAmmo(nBolts)) << "full refuses";
    EXPECT_FALSE(turret.AddAmmo(nBolts, 1));
    EXPECT_EQ(turret.FindUsableSlot(nBolts), BOLTS);
    EXPECT_TRUE(turret.HasWeaponReady(nBolts));

    // Switched off, the loaded slot is no longer usable, yet it still holds and credits its rounds.
    turret.SwitchWeapon(nBolts, false);
    EXPECT_FALSE(turret.IsSlotUsable(BOLTS));
    EXPECT_FALSE(turret.HasWeaponReady(nBolts));
    EXPECT_FALSE(turret.CanTakeAmmo(nBolts));
    EXPECT_TRUE(turret.HasLoadedAmmo());
    CTreeMap<int32_t, int32_t> store(4);
    // The store starts with 2 of the bolts so that crediting has to add to an entry already there:
    // 2 + 5 loaded = 7. Overwriting the entry would leave 5.
    store.Insert(nBolts, 2);
    turret.CreditAmmunition(store);
    ASSERT_NE(store.Find(nBolts), nullptr);
    EXPECT_EQ(store.Find(nBolts)->m_Value, 7);
    EXPECT_EQ(store.GetCount(), 1) << "unlimited weapons credit nothing";
}

// The main slot is the current slot if that is unlimited, otherwise the first usable unlimited
// one. An order to select a weapon overrides both and has no fallback.
TEST_F(TurretWeapons, TheMainSlotIsUnlimitedUnlessAnOrderNamesTheWeapon)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    CAITurret& turret = KnightTurret(pKnight);
    CAICinematic& ai = *pKnight->GetAICinematic();
    turret.AddAmmo(Force("Bolts"), 5);
    EXPECT_EQ(turret.GetMainSlot(), CROSSBOW) << "the loaded bolts come first but are limited";
    EXPECT_TRUE(turret.IsMainWeaponRanged());
    float fMin = 0.0f, fMax = 0.0f;
    turret.GetFireDistances(fMin, fMax);
    EXPECT_EQ(fMin, 3.0f);
    EXPECT_EQ(fMax, 40.0f);

    turret.m_nCurrentSlot = SWORD;
    EXPECT_EQ(turret.GetMainSlot(), SWORD);
    EXPECT_FALSE(turret.IsMainWeaponRanged());
    turret.m_nCurrentSlot = BOLTS;
    EXPECT_EQ(turret.GetMainSlot(), CROSSBOW) << "a limited chosen slot is not the main one";

    ai.m_tubBehaviour = tubSELECT_WEAPON_ENTITY;
    // Being limited does not matter here, because the order names the weapon itself.
    ai.m_nSelectedWeapon = Force("Bolts");
    EXPECT_EQ(turret.GetMainSlot(), BOLTS);
    // When the ordered weapon matches no slot the result is -1; the crossbow does not step in,
    // although it is still usable.
    ai.m_nSelectedWeapon = Force("Nothing");
    EXPECT_EQ(turret.GetMainSlot(), -1);
    // Both variables still hold 3 and 40 from the earlier call, so a zero shows that the outputs
    // are written even without a main slot.
    turret.GetFireDistances(fMin, fMax);
    EXPECT_EQ(fMax, 0.0f) << "no main slot: zeros";
    // Leaving the order behaviour is enough to drop the order: the selected weapon stays set to
    // the unmatched one, yet the lookups below ignore it.
    ai.m_tubBehaviour = tubPATROL_STAY;
    turret.m_nCurrentSlot = -1;

    for (int nForce : {Force("Crossbow"), Force("Axe"), Force("Sword"), Force("Instant")})
        turret.SwitchWeapon(nForce, false);
    EXPECT_EQ(turret.GetMainSlot(), HEAL);
    turret.SwitchWeapon(Force("Heal"), false);
    EXPECT_EQ(turret.GetMainSlot(), -1);
    // Unlike the main slot, this query counts limited weapons too, so the two can disagree.
    EXPECT_TRUE(turret.HasUsableWeapon()) << "the loaded bolts";
}

// A unit of level 1 whose best gunner has level 3: crew bonus 2, so a close weapon's damage bonus is
// 0.4 x the base plus the force addition; a ranged one gets the addition only; a hero of the first
// kind adds 0.3 x the base.
TEST_F(TurretWeapons, DamageBonusesFromTheCrewLevelAndAHeroNear)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    CAITurret& turret = KnightTurret(pKnight);
    CAICinematic& ai = *pKnight->GetAICinematic();
    ai.m_nLevel = 1;
    EXPECT_EQ(turret.GetCrewLevelBonus(), 0);
    CEntity* apGunners[2] = {Spawn("Aldor_Worker", 1, 62.0f, 60.0f), Spawn("Aldor_Worker", 1, 62.0f, 62.0f)};
    // The weaker gunner takes the first place, so a bonus of 2 can only come from the highest
    // level, 3 - 1, and neither from the first gunner nor from a sum.
    apGunners[0]->GetAICinematic()->m_nLevel = 2;
    apGunners[1]->GetAICinematic()->m_nLevel = 3;
    for (CEntity* pGunner : apGunners)
        turret.AddGunner(pGunner);
    EXPECT_EQ(turret.GetCrewLevelBonus(), 2);

    const struct
    {
        int m_nSlot;
        bool m_bHero;
        float m_fBonus;
    } aCases[] = {
        {SWORD, false, 1.5f + 0.4f * 10.0f},
        {CROSSBOW, false, 1.5f},
        {SWORD, true, 1.5f + 0.4f * 10.0f + 0.3f * 10.0f},
        {CROSSBOW, true, 1.5f + 0.3f * 10.0f},
        {-1, true, 0.0f},
    };
    // The text "Any" makes the upgrade reach the sword and the crossbow alike. It has to be
    // applied before the loop, since each case with a valid slot counts on its 1.5.
    SUpgradeEffect upgrade;
    upgrade.m_nKind = ueWEAPON_UPGRADE;
    upgrade.m_strText = "Any";
    upgrade.m_fForce = 1.5f;
    upgrade.m_nWeaponMeshSet = -1;
    turret.ApplyWeaponUpgrade(upgrade);
    // With base 10 the sword gets 1.5 + 4 = 5.5, and 8.5 with the hero near; the crossbow gets 1.5
    // and 4.5. Slot -1 gives 0 whatever the upgrade or hero would add.
    for (const auto& c : aCases)
    {
        ai.m_abHeroNear[0] = c.m_bHero ? 1 : 0;
        EXPECT_FLOAT_EQ(turret.GetDamageBonus(c.m_nSlot, 10.0f), c.m_fBonus) << c.m_nSlot << " " << c.m_bHero;
    }
    // Left set, the hero would add 0.3 x 12 = 3.6 to the figures below.
    ai.m_abHeroNear[0] = 0;
    // The bonus is worked out from the slot's own maximum: 12 + 1.5 + 4.8 = 18.3.
    EXPECT_FLOAT_EQ(turret.GetMaxDamage(SWORD), 12.0f + 1.5f + 0.4f * 12.0f);
    float fMin = 0.0f, fMax = 0.0f, fBonus = 0.0f;
    // The minimum and maximum come back without the bonus, which is returned apart and is based on
    // the maximum, not the minimum.
    turret.GetSlotFigures(SWORD, fMin, fMax, fBonus);
    EXPECT_EQ(fMin, 8.0f);
    EXPECT_EQ(fMax, 12.0f);
    EXPECT_FLOAT_EQ(fBonus, 1.5f + 0.4f * 12.0f);
    // An index outside the slots clears the outputs; the maximum still held 12 from the call
    // before.
    turret.GetSlotFigures(SLOT_COUNT, fMin, fMax, fBonus);
    EXPECT_EQ(fMax, 0.0f);
}

TEST_F(TurretWeapons, MovingHealingAndTheSector)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    CAITurret& turret = KnightTurret(pKnight);
    CAICinematic& ai = *pKnight->GetAICinematic();
    EXPECT_TRUE(turret.CanMoveNow());
    // A shot in progress holds the unit in place only if the current slot's weapon is not movable,
    // so the same flag gives different answers for sword and bolts.
    turret.m_bFireInProcess = 1;
    turret.m_nCurrentSlot = SWORD;
    EXPECT_FALSE(turret.CanMoveNow());
    ai.m_Unit.m_bMove = 1;
    EXPECT_FALSE(turret.CanUseWeaponNow()) << "a sword is not used on the move";
    turret.m_nCurrentSlot = BOLTS;
    EXPECT_TRUE(turret.CanMoveNow()) << "the bolts are movable";
    EXPECT_TRUE(turret.CanUseWeaponNow());
    ai.m_Unit.m_bMove = 0;
    turret.m_nCurrentSlot = SWORD;
    EXPECT_TRUE(turret.CanUseWeaponNow()) << "standing";
    turret.m_bFireInProcess = 0;
    turret.m_nCurrentSlot = -1;

    // The healing slot is loaded while its timer is below 0.
    EXPECT_FALSE(turret.CanHealNow());
    turret.m_aWeaponSlots[HEAL].m_fReloadTimer = -0.1f;
    EXPECT_TRUE(turret.CanHealNow());
    // The timer stays below 0 here, so switching the slot off is by itself enough to stop healing.
    turret.SwitchWeapon(Force("Heal"), false);
    EXPECT_FALSE(turret.CanHealNow()) << "no heal power left";

    float fLeft = 0.0f, fRight = 0.0f;
    // The limits are headings, not offsets, and the sector is lopsided: a rest heading of 100
    // gives 190 on the left and 40 on the right.
    turret.GetHorizontalSector(fLeft, fRight);
    EXPECT_FLOAT_EQ(fLeft, turret.GetRestHeading() + 90.0f);
    EXPECT_FLOAT_EQ(fRight, turret.GetRestHeading() - 60.0f);
}

TEST_F(TurretWeapons, GunnersTakeTheFirstFreePlaceAndGoWhenTheUnitDies)
{
    CEntity* pTower = Spawn("TestTower", 1, 60.0f, 60.0f);
    // The gunners' players differ from each other and from the tower's player 1, so the player
    // returned shows which gunner it was taken from.
    CEntity* pFirst = Spawn("Aldor_Worker", 2, 64.0f, 60.0f);
    CEntity* pSecond = Spawn("Aldor_Worker", 3, 64.0f, 64.0f);
    CEntity* pThird = Spawn("Aldor_Worker", 3, 64.0f, 68.0f);
    ASSERT_EQ(pTower->GetAICinematic()->GetTurretCount(), 1);
    CAITurret& turret = *pTower->GetAICinematic()->GetTurret(0);
    EXPECT_EQ(turret.GetGunnerPlayer(), -1);
    turret.AddGunner(nullptr);
    EXPECT_EQ(turret.GetGunnerCount(), 0);
    turret.AddGunner(pFirst);
    turret.AddGunner(pSecond);
    turret.AddGunner(pThird);
    EXPECT_EQ(turret.GetGunnerCount(), 2) << "a full turret takes nobody";
    EXPECT_FALSE(turret.IsGunner(pThird));
    EXPECT_FALSE(turret.IsGunner(nullptr));
    EXPECT_EQ(turret.GetGunnerPlayer(), 2);

    // The first place free, the second manned: the second gunner's player.
    turret.RemoveGunner(pFirst);
    // Removing a gunner leaves a gap; the second does not move up. The next one added fills that
    // gap instead of going behind the others.
    EXPECT_EQ(turret.GetGunner(0), nullptr);
    EXPECT_EQ(turret.GetGunnerPlayer(), 3);
    turret.AddGunner(pFirst);
    EXPECT_EQ(turret.GetGunner(0), pFirst);

    EXPECT_FALSE(turret.EjectGunner(pThird));
    EXPECT_TRUE(turret.EjectGunner(pSecond));
    EXPECT_FALSE(turret.IsGunner(pSecond));
    // Ejecting frees the place but leaves the unit in the world, whereas killing the gunners marks
    // them dead and removes them.
    EXPECT_FALSE(pSecond->IsRemoved());

    pFirst->GetAICinematic()->m_nLevel = 1;
    turret.AddGunnerExperience(5.0f);
    turret.KillGunners(true);
    EXPECT_NE(pFirst->m_dwEntityFlags & efDEAD, 0u);
    EXPECT_TRUE(pFirst->IsRemoved());
    EXPECT_FALSE(pThird->IsRemoved()) << "only the gunners";
}

TEST_F(TurretWeapons, TheUnitAIFindsItsTurretByWeaponAndBlock)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    CEntity* pWorker = Spawn("Aldor_Worker", 1, 64.0f, 60.0f);
    CAICinematic& ai = *pKnight->GetAICinematic();
    EXPECT_EQ(ai.FindTurretWithWeaponReady(-1), -1);
    EXPECT_EQ(ai.FindTurretWithWeaponReady(Force("Sword")), 0);
    // The same empty slot fails this lookup and satisfies the refill lookup. The sword is the
    // reverse: always ready without rounds, so there is nothing to refill.
    EXPECT_EQ(ai.FindTurretWithWeaponReady(Force("Bolts")), -1) << "unloaded";
    EXPECT_EQ(ai.FindTurretToRefill(Force("Bolts")), 0);
    EXPECT_EQ(ai.FindTurretToRefill(-1), -1);
    EXPECT_EQ(ai.FindTurretToRefill(Force("Sword")), -1);
    ai.m_nSelectedWeapon = -1;
    EXPECT_EQ(ai.FindTurretWithSelectedWeapon(), -1);
    ai.m_nSelectedWeapon = Force("Crossbow");
    EXPECT_EQ(ai.FindTurretWithSelectedWeapon(), 0);
    // This lookup returns the turret itself, with null for an index past the end; the others
    // return an index, with -1 for no match.
    EXPECT_EQ(ai.FindTurretByIndex(0), ai.GetTurret(0));
    EXPECT_EQ(ai.FindTurretByIndex(1), nullptr);
    EXPECT_EQ(ai.FindTurretForTarget(nullptr), -1);
    EXPECT_EQ(ai.FindTurretToHeal(nullptr), -1);
    EXPECT_EQ(pWorker->GetAICinematic()->FindTurretWithWeaponReady(Force("Sword")), -1) << "no turrets";
}
