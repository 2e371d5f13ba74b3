// The turret object: its slots as built from the brain, its weapon entities, switching weapons,
// dropping the dead, upgrades and the saved record.

#include "TurretTestGame.h"

#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "things/CThingRegistry.h"
#include "units/SUpgradeDescription.h"
#include "world/CWorld.h"

#include <cstring>

using Turret = CTurretTestGame;

// The slot constants used throughout these tests are positions in this order, so a change to the
// sorting or to the tie rule shifts them and fails the other tests as well.
TEST_F(Turret, SlotsAreSortedByDamagePerSecondWithTheLaterOfEqualsFirst)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    CAITurret& turret = KnightTurret(pKnight);
    ASSERT_EQ(turret.GetSlotCount(), SLOT_COUNT) << "the weapon naming no force is left out";
    const struct
    {
        int m_nSlot;
        const char* m_pszForce;
        float m_fDamagePerSecond;
    } aCases[] = {
        {BOLTS, "Bolts", 100.0f},
        {CROSSBOW, "Crossbow", 7.5f},
        // The hand's clip lasts a second: (12 + 8) / 2 / (1 + 1). Equal figures: the axe, built
        // later, comes first.
        {AXE, "Axe", 5.0f},
        {SWORD, "Sword", 5.0f},
        // Recharge 0 and no clip: no figure rather than a division by zero.
        {INSTANT, "Instant", 0.0f},
        {HEAL, "Heal", -5.0f},
    };
    // The slot is looked up by its position and its weapon is then compared with the force's
    // index, so a wrong order shows up even where two figures are equal, as with the axe and the
    // sword.
    for (const auto& c : aCases)
    {
        EXPECT_EQ(turret.GetSlot(c.m_nSlot).m_Info.m_nWeapon, Force(c.m_pszForce)) << c.m_pszForce;
        EXPECT_FLOAT_EQ(turret.GetSlot(c.m_nSlot).m_fDamagePerSecond, c.m_fDamagePerSecond) << c.m_pszForce;
    }
    // Power sums the figures that do damage: 100 + 7.5 + 5 + 5 + 0 = 117.5. The healing slot's -5
    // is left out of it and appears as a positive 5 in the heal power below.
    EXPECT_FLOAT_EQ(turret.GetPower(), 117.5f);
    EXPECT_FLOAT_EQ(turret.GetHealPower(), 5.0f);
    EXPECT_EQ(turret.m_nTurretIndex, 0);
    EXPECT_EQ(turret.m_fHAngleMax, 90.0f);
    EXPECT_EQ(turret.m_fHAngleMin, -60.0f);
    // Without further data the default fire frame holds one barrel, the turret's own barrel bone,
    // and a frame of -1.
    ASSERT_EQ(turret.m_DefaultFireFrame.m_aBarrels.size(), 1u);
    EXPECT_EQ(turret.m_DefaultFireFrame.m_aBarrels[0], turret.m_nBarrelBone);
    EXPECT_EQ(turret.m_DefaultFireFrame.m_fFrame, -1.0f);
    ASSERT_EQ(turret.GetGunnerPlaceCount(), 2);
    EXPECT_EQ(turret.GetGunnerCount(), 0);
    // Both gunner places exist but stand empty. Asking for the place of a null gunner must still
    // fail rather than match one of the empty places.
    int nBone = 0, nAnimation = 0, bHidden = 0;
    EXPECT_FALSE(turret.GetGunnerPlaceData(nullptr, nBone, nAnimation, bHidden));
}

// Follows the sword's entity through its life: made with the unit, kept when creation runs again,
// removed when the weapon is switched off and made anew when it is switched on.
TEST_F(Turret, TheWeaponEntityFollowsItsUsableSlot)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    CAITurret& turret = KnightTurret(pKnight);
    CEntity* pSword = turret.GetSlot(SWORD).m_pWeaponEntity;
    ASSERT_NE(pSword, nullptr) << "made with the unit";
    EXPECT_EQ(pSword->GetDescription()->m_strType, "Box");
    EXPECT_EQ(pSword->m_nOwner, pKnight->m_nOwner) << "a weapon without AI takes its owner's player";
    EXPECT_EQ(turret.GetSlot(AXE).m_pWeaponEntity, nullptr) << "the axe shows no entity";
    // Creating the entities again must be harmless for a slot that already has one: the pointer
    // stays the same, so no second sword is made.
    turret.CreateWeaponEntities();
    EXPECT_EQ(turret.GetSlot(SWORD).m_pWeaponEntity, pSword) << "a usable slot keeps its entity";

    // The extra reference keeps the object alive after the turret drops it, so that IsRemoved can
    // still be read. After the matching Release the pointer is not used again, since that may have
    // been the last reference.
    pSword->AddRef();
    turret.SwitchWeapon(Force("Sword"), false);
    EXPECT_EQ(turret.GetSlot(SWORD).m_pWeaponEntity, nullptr);
    EXPECT_TRUE(pSword->IsRemoved()) << "a switched-off weapon's entity goes";
    pSword->Release();
    // The sword's 5 leaves the total with it: 117.5 - 5 = 112.5. Switching it on again below
    // brings back both the entity and the 5.
    EXPECT_FLOAT_EQ(turret.GetPower(), 112.5f);

    turret.SwitchWeapon(Force("Sword"), true);
    EXPECT_NE(turret.GetSlot(SWORD).m_pWeaponEntity, nullptr);
    EXPECT_FLOAT_EQ(turret.GetPower(), 117.5f);
}

// Switching a weapon off resets the attack state even when that weapon is not the one attacking,
// and even when it was off already.
TEST_F(Turret, SwitchingAWeaponOffTwiceStillEndsTheAttack)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    CAITurret& turret = KnightTurret(pKnight);
    // The first pass turns the Bolts off and the second finds them off. The attack state is set up
    // afresh in both, so the second pass cannot succeed merely on what the first one cleared.
    for (int nTime = 0; nTime < 2; ++nTime)
    {
        turret.m_bFireInProcess = 1;
        // The attack runs with the Crossbow while the Bolts are switched off, so the reset below
        // does not depend on the attacking slot being the one that goes.
        turret.m_nCurrentSlot = CROSSBOW;
        turret.m_nSlotInHand = CROSSBOW;
        turret.m_nWeaponChange = 1;
        turret.m_fStreamTime = 2.0f;
        // The returned figure is the power that remains without the Bolts: 7.5 + 5 + 5 = 17.5. The
        // second call returns the same, so the Bolts' 100 is not taken off twice.
        EXPECT_FLOAT_EQ(turret.SwitchWeapon(Force("Bolts"), false), 17.5f) << nTime;
        EXPECT_EQ(turret.m_bFireInProcess, 0) << nTime;
        EXPECT_EQ(turret.m_nCurrentSlot, -1) << nTime;
        EXPECT_EQ(turret.m_nSlotInHand, -1) << nTime;
        EXPECT_EQ(turret.m_nWeaponChange, 0) << nTime;
        EXPECT_EQ(turret.m_fStreamTime, 0.0f) << nTime;
    }
}

// A slot whose weapon entity died goes with it; the chosen slot and the slot in hand are indices
// that follow their slots, and an attack whose slot went ends.
TEST_F(Turret, ADeadWeaponEntityDropsItsSlotAndTheChosenSlotsFollow)
{
    const struct
    {
        int m_nCurrent;
        int m_nInHand;
        int m_nCurrentAfter;
        int m_nInHandAfter;
        // True where the attack is expected to end, so that m_bFireInProcess must read 0
        // afterwards; false where it must stay 1.
        bool m_bAttackGoes;
    } aCases[] = {
        {BOLTS, BOLTS, BOLTS, BOLTS, false},           // before the dead slot: unchanged
        {INSTANT, HEAL, INSTANT - 1, HEAL - 1, false}, // after it: one down
        {SWORD, SWORD, -1, -1, true},                  // the dead slot itself
        {CROSSBOW, SWORD, -1, -1, true},               // the slot in hand died
        {-1, -1, -1, -1, false},
    };
    // A fresh knight serves each case because the purge removes a slot for good. Losing the slot
    // in hand also clears the chosen slot, though the Crossbow itself survives, while the last
    // case shows that having no slot chosen does not by itself end the attack.
    for (const auto& c : aCases)
    {
        CEntity* pKnight = Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
        CAITurret& turret = KnightTurret(pKnight);
        CEntity* pSword = turret.GetSlot(SWORD).m_pWeaponEntity;
        ASSERT_NE(pSword, nullptr);
        turret.m_nCurrentSlot = c.m_nCurrent;
        turret.m_nSlotInHand = c.m_nInHand;
        turret.m_bFireInProcess = 1;
        // Setting the flag by hand marks the sword dead without running the rest of a death, so
        // what changes next is the work of PurgeDead alone.
        pSword->m_dwEntityFlags |= efDEAD;
        turret.PurgeDead();
        ASSERT_EQ(turret.GetSlotCount(), SLOT_COUNT - 1);
        EXPECT_EQ(turret.FindUsableSlot(Force("Sword")), -1);
        EXPECT_FLOAT_EQ(turret.GetPower(), 112.5f) << "the lost weapon's power goes with it";
        EXPECT_EQ(turret.m_nCurrentSlot, c.m_nCurrentAfter) << c.m_nCurrent;
        EXPECT_EQ(turret.m_nSlotInHand, c.m_nInHandAfter) << c.m_nCurrent;
        EXPECT_EQ(turret.m_bFireInProcess, c.m_bAttackGoes ? 0 : 1) << c.m_nCurrent;
        turret.m_bFireInProcess = 0;
        pKnight->Destroy();
    }
}

// Purges twice: first with everyone alive, when nothing may change, then with the target and the
// gunner dead.
TEST_F(Turret, PurgeDeadFreesDeadGunnersTargetsAndFiresButKeepsThePlaces)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", 2, 64.0f, 60.0f);
    CEntity* pGunner = Spawn("Aldor_Worker", 1, 62.0f, 62.0f);
    CAITurret& turret = KnightTurret(pKnight);
    turret.AddGunner(pGunner);
    // The target is written straight into the field, so the test itself takes the reference that
    // this pointer stands for. AddGunner above needs no such step here.
    AddRefTo(pEnemy);
    turret.m_pTarget = pEnemy;
    turret.m_nCurrentSlot = BOLTS;
    turret.PurgeDead();
    EXPECT_EQ(turret.m_pTarget, pEnemy);
    EXPECT_EQ(turret.GetGunnerCount(), 1);
    EXPECT_EQ(turret.m_nCurrentSlot, BOLTS);

    pEnemy->m_dwEntityFlags |= efDEAD;
    pGunner->m_dwEntityFlags |= efDEAD;
    turret.PurgeDead();
    EXPECT_EQ(turret.m_pTarget, nullptr);
    // The places belong to the turret and outlast their gunners: two remain, now with nobody in
    // them.
    EXPECT_EQ(turret.GetGunnerPlaceCount(), 2);
    EXPECT_EQ(turret.GetGunnerCount(), 0);
    EXPECT_EQ(turret.m_nCurrentSlot, -1) << "a lost gunner ends the attack";
}

// Applies one effect under three force names to show which slots it reaches and how repeated
// upgrades add up.
TEST_F(Turret, AnUpgradeNamesItsForceOrAnyAndSwitchesTheWeaponsMeshSet)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    CAITurret& turret = KnightTurret(pKnight);
    SUpgradeEffect upgrade;
    upgrade.m_nKind = ueWEAPON_UPGRADE;
    upgrade.m_fDist = 2.0f;
    upgrade.m_fForce = 3.0f;
    upgrade.m_fRechargeTime = 0.5f;
    upgrade.m_fFightSpeed = 1.5f;
    upgrade.m_nWeaponMeshSet = -1;
    upgrade.m_strText = "Unknown";
    turret.ApplyWeaponUpgrade(upgrade);
    for (int i = 0; i < turret.GetSlotCount(); ++i)
        EXPECT_EQ(turret.GetSlot(i).m_fDistanceFactor, 1.0f) << "a force no table has selects nothing";
    // The Crossbow is named once by itself and once through "Any", so it is upgraded twice while
    // the other slots are upgraded once.
    upgrade.m_strText = "Crossbow";
    turret.ApplyWeaponUpgrade(upgrade);
    upgrade.m_strText = "Any";
    turret.ApplyWeaponUpgrade(upgrade);
    for (int i = 0; i < turret.GetSlotCount(); ++i)
    {
        // Factors multiply and the force addition adds. For the Crossbow: distance 2 * 2 = 4,
        // force 3 + 3 = 6, recharge 0.5 * 0.5 = 0.25, fight speed 1.5 * 1.5 = 2.25. These values
        // are exact in floating point, so plain equality is enough.
        const bool bTwice = i == CROSSBOW;
        const SWeaponSlot& slot = turret.GetSlot(i);
        EXPECT_EQ(slot.m_fDistanceFactor, bTwice ? 4.0f : 2.0f) << i;
        EXPECT_EQ(slot.m_fForceAddition, bTwice ? 6.0f : 3.0f) << i;
        EXPECT_EQ(slot.m_fRechargeFactor, bTwice ? 0.25f : 0.5f) << i;
        EXPECT_EQ(slot.m_fFightSpeedFactor, bTwice ? 2.25f : 1.5f) << i;
        EXPECT_EQ(slot.m_nMeshSet, -1) << i;
    }
}

// The record round-trips byte for byte with a stream running, a target and a gunner; every prefix
// of it is refused, and a refused load leaves the turret empty.
TEST_F(Turret, ARecordMidStreamRoundTripsAndKeepsItsFires)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", 2, 66.0f, 60.0f);
    CEntity* pGunner = Spawn("Aldor_Worker", 1, 62.0f, 62.0f);
    CAITurret& turret = KnightTurret(pKnight);
    CWorld* pWorld = m_Game.m_pApp->m_pWorld;
    const int nSparks = m_Game.m_pApp->m_pFireSettings->GetIndex("Fire\\Sparks.fir");
    CFire* pFire = pWorld->m_pFireManager->CreateFire(
        nSparks, m_Game.m_pApp->m_pThingRegistry->NewId(), pKnight->m_vOrigin + CVector3(0, 0, 1),
        CVector3(0, 0, 1), CVector3(1, 0, 0), nullptr, nullptr, nullptr, 0.5f, 0.0f, -1.0f, 0, 0, nullptr);
    ASSERT_NE(pFire, nullptr);
    // The fire is put into the turret's list directly, so its reference is taken here, as for the
    // target further down.
    AddRefTo(pFire);
    turret.m_aFires.Add(pFire);
    turret.m_fStreamTime = 1.25f;
    turret.m_bFireInProcess = 1;
    turret.m_nCurrentSlot = CROSSBOW;
    turret.m_nSlotInHand = CROSSBOW;
    AddRefTo(pEnemy);
    turret.m_pTarget = pEnemy;
    turret.AddGunner(pGunner);
    turret.AddAmmo(Force("Bolts"), 3);
    // Besides the knight this lists what the turret points to: target, gunner, fire and the
    // sword's entity. The checks after loading expect these very objects back, not copies.
    ListForSave({pKnight, pEnemy, pGunner, pFire, turret.GetSlot(SWORD).m_pWeaponEntity});

    const std::string sFirst = Save(turret);
    CAITurret loaded(pKnight->GetAICinematic());
    ASSERT_TRUE(Load(loaded, sFirst));
    // Saving the loaded turret again compares the whole record at once, so a field that is written
    // but not restored shows up even without a check of its own.
    EXPECT_EQ(Save(loaded), sFirst);
    ASSERT_EQ(loaded.m_aFires.GetSize(), 1);
    EXPECT_EQ(loaded.m_aFires[0], pFire);
    EXPECT_EQ(loaded.m_fStreamTime, 1.25f);
    EXPECT_EQ(loaded.m_pTarget, pEnemy);
    EXPECT_EQ(loaded.GetGunner(0), pGunner);
    EXPECT_EQ(loaded.GetSlot(BOLTS).m_nLoadedAmmo, 3);
    EXPECT_EQ(loaded.GetSlot(SWORD).m_pWeaponEntity, turret.GetSlot(SWORD).m_pWeaponEntity);
    EXPECT_EQ(loaded.GetSlot(SWORD).m_pActionSlot, turret.GetSlot(SWORD).m_pActionSlot);
    ASSERT_EQ(loaded.m_DefaultFireFrame.m_aBarrels.size(), 1u);
    // The loaded turret points to the same entities as the live one, so it gives up its references
    // before it goes out of scope.
    loaded.FreeReferences();

    // Cuts the record at lengths 0, 5, 10 and so on, staying below the full size, and loads each
    // piece into a new turret so that nothing carries over from the cut before.
    for (size_t n = 0; n < sFirst.size(); n += 5)
    {
        CAITurret cut(pKnight->GetAICinematic());
        EXPECT_FALSE(Load(cut, sFirst.substr(0, n))) << n;
        EXPECT_EQ(cut.GetSlotCount(), 0) << n;
        EXPECT_EQ(cut.GetGunnerPlaceCount(), 0) << n;
        EXPECT_EQ(cut.m_aFires.GetSize(), 0) << n;
        EXPECT_EQ(cut.m_pTarget, nullptr) << n;
        EXPECT_EQ(cut.m_nCurrentSlot, -1) << n;
    }
}

// A dead unit's AI lets go of its references, and its corpse is saved with the turret: a turret
// that was mid-attack must still write a record that loads.
TEST_F(Turret, AFreedTurretMidAttackSavesARecordThatLoads)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    CAITurret& turret = KnightTurret(pKnight);
    turret.m_nCurrentSlot = SWORD;
    turret.m_nSlotInHand = SWORD;
    turret.m_nWeaponChange = 1;
    turret.m_bFireInProcess = 1;
    // Freeing drops the slots, so the indices must go back to -1 and the weapon change must end
    // too. Left at SWORD with no slots, or with a change running and nothing in hand, the record
    // would be one that loading refuses.
    turret.FreeReferences();
    EXPECT_EQ(turret.GetSlotCount(), 0);
    EXPECT_EQ(turret.m_nCurrentSlot, -1);
    EXPECT_EQ(turret.m_nSlotInHand, -1);
    ListForSave({pKnight});

    const std::string sBytes = Save(turret);
    CAITurret loaded(pKnight->GetAICinematic());
    EXPECT_TRUE(Load(loaded, sBytes));
    EXPECT_EQ(Save(loaded), sBytes);
}

// Damaged records: each field is written over in a saved record and the load must refuse it.
TEST_F(Turret, DamagedCountsAndIndicesAreRefused)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    CAITurret& turret = KnightTurret(pKnight);
    ListForSave({pKnight});
    const std::string sGood = Save(turret);
    {
        // The untouched record has to load first; otherwise the refusals below could have a cause
        // other than the patched value.
        CAITurret loaded(pKnight->GetAICinematic());
        ASSERT_TRUE(Load(loaded, sGood));
        loaded.FreeReferences();
    }
    // Offsets of the record: marker 4, heal power 4, head 32, target 4, barrel 36, seven flags 28,
    // the fired-on-move byte, then the current slot, the slot in hand.
    constexpr size_t CURRENT_SLOT = 4 + 4 + 32 + 4 + 36 + 28 + 1;
    // The fixed part before the current slot adds up to 109 bytes, which puts the slot in hand at
    // 113. A field added to or removed from the record ahead of these moves the offsets.
    constexpr size_t SLOT_IN_HAND = CURRENT_SLOT + 4;
    // The sum stops before the 28 bytes of flags, so this is byte 80, the first of the seven.
    constexpr size_t WEAPON_CHANGE = 4 + 4 + 32 + 4 + 36;
    // The sector list's array section follows the fixed part: marker 4, capacity 4, step 4, size 4.
    constexpr size_t SECTOR_SIZE = CURRENT_SLOT + 4 * 14 + 60 + 8 + 12;
    // Returns a copy of the good record with four bytes replaced, so the cases stay independent of
    // one another.
    auto patched = [&](size_t nAt, int32_t nValue)
    {
        std::string s = sGood;
        std::memcpy(&s[nAt], &nValue, 4);
        return s;
    };
    // The bounds are tried right at their edges: SLOT_COUNT is one past the last index, and -2
    // lies just below -1, which is valid and means no slot.
    const struct
    {
        const char* m_pszCase;
        size_t m_nAt;
        int32_t m_nValue;
    } aCases[] = {
        {"current slot past the slots", CURRENT_SLOT, SLOT_COUNT},
        {"current slot below -1", CURRENT_SLOT, -2},
        {"slot in hand past the slots", SLOT_IN_HAND, 1000},
        {"a weapon change with nothing in hand", WEAPON_CHANGE, 1},
        {"a weapon change of no kind", WEAPON_CHANGE, 7},
        {"sector targets listed", SECTOR_SIZE, 1},
    };
    for (const auto& c : aCases)
    {
        CAITurret loaded(pKnight->GetAICinematic());
        EXPECT_FALSE(Load(loaded, patched(c.m_nAt, c.m_nValue))) << c.m_pszCase;
        EXPECT_EQ(loaded.GetSlotCount(), 0) << c.m_pszCase;
        EXPECT_EQ(loaded.m_nCurrentSlot, -1) << c.m_pszCase;
        EXPECT_EQ(loaded.m_nSlotInHand, -1) << c.m_pszCase;
    }
    // The same record with the slot in hand valid loads.
    CAITurret loaded(pKnight->GetAICinematic());
    EXPECT_TRUE(Load(loaded, patched(SLOT_IN_HAND, HEAL)));
    // Reading HEAL back also confirms that the offset is right: the patched bytes really landed in
    // the slot in hand.
    EXPECT_EQ(loaded.m_nSlotInHand, HEAL);
    loaded.FreeReferences();
}

// The AI's answer to HasGunnerPlaces, kept as the turrets' place lists change, against a walk over
// its turrets: after the turrets are built, made again, freed with the AI's references, and after
// whole, cut and damaged records of the AI load.
TEST_F(Turret, TheAIsGunnerPlacesFollowItsTurrets)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    CEntity* pWorker = Spawn("Aldor_Worker", 1, 62.0f, 62.0f);
    CAICinematic& ai = *pKnight->GetAICinematic();
    // Counts the places afresh from the turrets, giving a figure that does not rely on the kept
    // count it is compared with.
    auto walked = [](const CAICinematic& brain)
    {
        int nPlaces = 0;
        for (int i = 0; i < brain.GetTurretCount(); ++i)
            nPlaces += brain.GetTurret(i)->GetGunnerPlaceCount();
        return nPlaces;
    };
    // Checks three things: that the walk gives what the caller expects, that the AI's answer
    // agrees, and that the kept number equals the walked one. A count that is wrong but still
    // above zero fails the last check only.
    auto expectKept = [&](const CAICinematic& brain, bool bPlaces, const char* pszWhen)
    {
        EXPECT_EQ(walked(brain) > 0, bPlaces) << pszWhen;
        EXPECT_EQ(brain.HasGunnerPlaces(), bPlaces) << pszWhen;
        EXPECT_EQ(brain.m_nGunnerPlaces, walked(brain)) << pszWhen;
    };
    expectKept(ai, true, "made");
    expectKept(*pWorker->GetAICinematic(), false, "a worker has no turret");

    // Building the turrets a second time must take the old places off the count before adding the
    // new ones; otherwise it would exceed the walk.
    ai.InitTurrets();
    expectKept(ai, true, "the turrets made again");

    ListForSave({pKnight, pWorker, KnightTurret(pKnight).GetSlot(SWORD).m_pWeaponEntity});
    const std::string sPath = Path("ai.bin");
    {
        // The block closes the file before its bytes are read back below.
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(ai.SaveLoad(file, true));
    }
    std::string sBytes;
    {
        std::ifstream in(sPath, std::ios::binary);
        sBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Loads into the same AI each time, over whatever the last load left. Bytes left unread count
    // as a failure too, so a load that stops early does not pass.
    auto load = [&](const std::string& sRecord)
    {
        m_Temp.Write("ai-load.bin", sRecord);
        CBinaryFile file(Path("ai-load.bin").c_str(), CBinaryFile::OPEN_READ);
        return ai.SaveLoad(file, false) && file.GetRemaining() == 0;
    };
    ASSERT_TRUE(load(sBytes));
    expectKept(ai, true, "loaded");
    // A record cut anywhere, the turrets' part included, leaves the count the turrets' own.
    for (size_t n = sBytes.size() / 2; n < sBytes.size(); n += 7)
    {
        // How many turrets survive depends on where the cut falls, so no fixed number is expected
        // here, just that the kept count and the walk agree.
        EXPECT_FALSE(load(sBytes.substr(0, n))) << n;
        EXPECT_EQ(ai.m_nGunnerPlaces, walked(ai)) << n;
        EXPECT_EQ(ai.HasGunnerPlaces(), walked(ai) > 0) << n;
    }
    // The failed loads must not leave anything in the AI that spoils a later good one.
    ASSERT_TRUE(load(sBytes));
    expectKept(ai, true, "loaded again after the cut records");

    // Freeing removes the places along with the turrets, so the count must fall to zero, and
    // building them again must start from there.
    ai.FreeReferences();
    expectKept(ai, false, "freed as a dead unit's AI is");
    ai.InitTurrets();
    expectKept(ai, true, "made again after the freeing");
}
