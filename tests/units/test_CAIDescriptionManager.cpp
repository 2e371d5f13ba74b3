// The force and AI description tables read from text: defaults, the keys read only when present,
// values that do not parse, name tables, crew places, the scrambled form and the notices.

#include "core/Scramble.h"
#include "platform/TempFolder.h"
#include "units/CAIDescriptionManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Every table test runs the same path: text goes to a file in the temporary folder, m_AI loads
// that file, and the test then checks records through Force or Brain and messages through Noticed.
// Going through real files lets the tests cover the file name in the notices and the scrambled
// form as well.
class AITables : public ::testing::Test
{
protected:
    // The list of notices is static and outlives each test's fixture object, so it has to be
    // emptied here, or counts such as the single notice for FORCES would include those of an
    // earlier test. The lambda needs no capture because the list is static.
    AITables()
    {
        s_aNotices.clear();
        m_AI.SetReport([](const char* pszText) { s_aNotices.emplace_back(pszText); });
    }

    // The fixed name "Force.dat" is part of what is tested, since notices are searched for it. The
    // result is handed back unchecked, so callers wrap it in ASSERT_TRUE to stop before they read
    // a table that did not load.
    bool LoadForces(const std::string& sText, bool bScrambled = false)
    {
        Write("Force.dat", sText, bScrambled);
        return m_AI.LoadForces((m_Temp / "Force.dat").c_str());
    }
    // Brains get a file name of their own, so a notice shows which of the two tables it came from.
    // Names of forces inside the text are matched against whatever forces m_AI holds at that
    // moment.
    bool LoadBrains(const std::string& sText, bool bScrambled = false)
    {
        Write("AIDescription.dat", sText, bScrambled);
        return m_AI.LoadDescriptions((m_Temp / "AIDescription.dat").c_str());
    }
    // The text is taken by value because scrambling changes it in place; callers pass constants
    // such as FORCES that must stay readable for the next load.
    void Write(const char* pszName, std::string sText, bool bScrambled)
    {
        if (bScrambled)
        {
            // The marker goes in after the scrambling, so it stands in plain form at the head of
            // the file. In the other order it would be scrambled along with the text.
            ScrambleData(sText.data(), sText.size());
            sText.insert(0, SCRAMBLED_FILE_MARKER);
        }
        m_Temp.Write(pszName, sText);
    }
    // A missing force is recorded as a failure, and a default-made record is returned in its
    // place, so the expectations that follow fail one by one instead of going through a null
    // pointer. ASSERT_NE cannot be used here, because it returns from the function without a
    // value.
    const SForceParams& Force(const char* pszID) const
    {
        const SForceParams* p = m_AI.GetForce(m_AI.FindForce(pszID));
        EXPECT_NE(p, nullptr) << pszID;
        static const SForceParams s_Empty;
        return p != nullptr ? *p : s_Empty;
    }
    // Works as Force does, but by the brain's name. For a name that occurs twice this gives the
    // first block, so the second "Knight" can be reached only by its index, 4.
    const SAIDescription& Brain(const char* pszName) const
    {
        const SAIDescription* p = m_AI.FindDescription(pszName);
        EXPECT_NE(p, nullptr) << pszName;
        static const SAIDescription s_Empty;
        return p != nullptr ? *p : s_Empty;
    }
    // True when some notice holds every one of the texts.
    static bool Noticed(std::initializer_list<const char*> texts)
    {
        for (const std::string& s : s_aNotices)
        {
            // The flag starts anew for each notice, so all the texts must occur in the same one; a
            // file name in one notice and a key in another do not add up to a match. The search is
            // for exact, case-sensitive parts of the text.
            bool bAll = true;
            for (const char* p : texts)
                bAll = bAll && s.find(p) != std::string::npos;
            if (bAll)
                return true;
        }
        return false;
    }

    // Shared by the whole class so that the captureless report function can reach it. Tests that
    // load more than once clear it themselves before they count.
    static inline std::vector<std::string> s_aNotices;
    CTempFolder m_Temp;
    CAIDescriptionManager m_AI;
};

// The order of the blocks matters: Sword is 0, Curse 1, Lonely 2, Arrow 3, Ball 4, the second
// Sword 5 and the unnamed force 6. Tests rely on these indices and on 7 being the first one
// outside, so a new block means changing them too. Unquoted values stand last on their line or in
// their block, or they would swallow the next key.
const char* const FORCES = R"(
Force { ID = "Sword"  Distance_MAX = "2"  ForcePowerMax = "12"  ForcePowerMin = "8"  RechargeTime = 1.5 }
Force
{
    ID = "Curse"
    Type = "SideBySide"
    GoalQuality = "Speed", "ChangeArmor", "Nonsense", "RandResetImpact"
    OperationTime = 4
    ForceQuality = 0.5
    EffectQuality = 7
    ObjectOperation = "Build"
    SelfOperation = 1
}
Force { ID = "Lonely"  OperationTime = "4"  ForceQuality = "2"  EffectQuality = 3 }
Force { ID = "Arrow"  Type = "Missile"  NameMissile = "NoSuchType"  Movable = "1"  UnMovableKoeff = 0.25 }
Force { ID = "Ball"  Type = "Shot"  NameMissile = "Arrow"  FireStreamTime = "3"  ImpactMovingKoeff = 0.5 }
Force { ID = "Sword"  ForcePowerMax = 99 }
Force { Type = "missile"  RechargeTime = "x"  ObjectOperation = "build" }
)";

} // namespace

TEST_F(AITables, ForcesTakeTheirKeysAndTheDefaultsOfAbsentOnes)
{
    ASSERT_TRUE(LoadForces(FORCES));
    // The repeated "Sword" and the block without an ID both count: neither is merged or dropped.
    ASSERT_EQ(m_AI.GetForceCount(), 7);

    const SForceParams& sword = Force("Sword");
    EXPECT_EQ(m_AI.FindForce("Sword"), 0); // a duplicate ID finds the first
    EXPECT_EQ(sword.m_fPowerMax, 12.0f);
    EXPECT_EQ(sword.m_fRechargeTime, 1.5f);
    // From here on the keys are absent from Sword's block, and their defaults differ: -1 for
    // times, qualities and types, but 1 for the stream time and the two factors. A default changed
    // to 0 across the board would be caught here.
    EXPECT_EQ(sword.m_fOperationTime, -1.0f);
    EXPECT_EQ(sword.m_nEffectQuality, -1);
    EXPECT_EQ(sword.m_fStreamTime, 1.0f);
    EXPECT_EQ(sword.m_fUnMovableFactor, 1.0f);
    EXPECT_EQ(sword.m_fImpactMovingFactor, 1.0f);
    EXPECT_EQ(sword.m_nEffect, -1);
    EXPECT_EQ(sword.m_nMissileType, -1);

    const SForceParams& curse = Force("Curse");
    // An unknown name is not skipped: "Nonsense" becomes gqLIFE and keeps its place, so four names
    // give four entries.
    EXPECT_EQ(curse.m_aGoalQualities,
              (std::vector<int32_t>{gqSPEED, gqCHANGEARMOR, gqLIFE, gqRANDRESETIMPACT}));
    EXPECT_EQ(curse.m_fOperationTime, 4.0f);
    EXPECT_EQ(curse.m_fForceQuality, 0.5f);
    EXPECT_EQ(curse.m_nEffectQuality, 7);
    EXPECT_EQ(curse.m_nObjectOperation, ooBUILD);
    EXPECT_TRUE(m_AI.IsSelfOperation(m_AI.FindForce("Curse")));

    // Without "GoalQuality" the quality keys are not read.
    const SForceParams& lonely = Force("Lonely");
    // Lonely's block does hold "4", "2" and 3 for these keys, so the values expected here show
    // that they were passed over and not merely missing.
    EXPECT_EQ(lonely.m_fOperationTime, -1.0f);
    EXPECT_EQ(lonely.m_fForceQuality, 0.0f);
    EXPECT_EQ(lonely.m_nEffectQuality, -1);

    // "NameMissile" counts only for a missile force; an unknown type is -1 either way.
    EXPECT_EQ(Force("Arrow").m_nType, ftMISSILE);
    EXPECT_EQ(Force("Arrow").m_nMissileType, -1);
    EXPECT_EQ(Force("Arrow").m_bMovable, 1);
    EXPECT_EQ(Force("Arrow").m_fUnMovableFactor, 0.25f);
    EXPECT_EQ(Force("Ball").m_nType, ftSHOT);
    EXPECT_EQ(Force("Ball").m_nMissileType, -1);
    EXPECT_EQ(Force("Ball").m_fStreamTime, 3.0f);
    EXPECT_EQ(Force("Ball").m_fImpactMovingFactor, 0.5f);

    // The unnamed force: names compare exactly, and "x" is no number.
    const SForceParams& unnamed = Force("");
    // "missile" and "build" differ from the known names only in their first letter, yet they fall
    // back to ftSIDEBYSIDE and ooNONE. The number "x" gives 0.
    EXPECT_EQ(m_AI.FindForce(""), 6);
    EXPECT_EQ(unnamed.m_nType, ftSIDEBYSIDE);
    EXPECT_EQ(unnamed.m_fRechargeTime, 0.0f);
    EXPECT_EQ(unnamed.m_nObjectOperation, ooNONE);
    EXPECT_TRUE(Noticed({"Force.dat", "RechargeTime", "not a number"}));
    // Exactly one notice for the whole text: the duplicate ID, the unknown quality, the unknown
    // missile type and the misspelt type and operation names all pass silently. Only the bad
    // number is told.
    EXPECT_EQ(s_aNotices.size(), 1u);
}

// An unquoted value runs up to the next '=', blanks and all: a number with a key after it on its
// line swallows that key. The number is kept and the swallowing told; quoted values end at their
// quote, so the same line quoted gives every key.
TEST_F(AITables, ANumberWithAKeyAfterItOnItsLineIsToldAndKept)
{
    ASSERT_TRUE(LoadForces(R"(
Force { ID = "Bare"  ForcePowerMax = 10  RechargeTime = 1  Distance_MAX = 3 }
Force { ID = "Quoted"  ForcePowerMax = "10"  RechargeTime = "1"  Distance_MAX = "3" }
)"));
    EXPECT_EQ(Force("Bare").m_fPowerMax, 10.0f);
    // The text says 3, but the key was swallowed by the value before it, so the field is left at
    // 0.
    EXPECT_EQ(Force("Bare").m_fDistanceMax, 0.0f);
    EXPECT_TRUE(Noticed({"Force.dat", "\"Bare\"", "ForcePowerMax", "more than a number"}));
    EXPECT_EQ(Force("Quoted").m_fPowerMax, 10.0f);
    EXPECT_EQ(Force("Quoted").m_fRechargeTime, 1.0f);
    EXPECT_EQ(Force("Quoted").m_fDistanceMax, 3.0f);
    EXPECT_FALSE(Noticed({"\"Quoted\""}));

    // The forces have already left a notice about their own "Bare". Without this clearing the
    // count at the end would not be that of the brains alone.
    s_aNotices.clear();
    ASSERT_TRUE(LoadBrains(R"(
Brain { AI = "Bare"  RepairTool { Speed = 2  Dist = 4 } }
Brain { AI = "Quoted"  RepairTool { Speed = "2"  Dist = "4" } }
)"));
    EXPECT_EQ(Brain("Bare").m_fRepairSpeed, 2.0f);
    EXPECT_TRUE(Noticed({"AIDescription.dat", "\"Bare\"", "Speed", "more than a number"}));
    EXPECT_EQ(Brain("Quoted").m_fRepairSpeed, 2.0f);
    EXPECT_EQ(Brain("Quoted").m_fRepairDistance, 4.0f);
    EXPECT_EQ(s_aNotices.size(), 1u);
}

// With seven forces the valid indices are 0 to 6, so -1 and 7 test both edges. No brains are
// loaded, which makes even index 0 invalid for descriptions and gives a crew of 0 for any name.
TEST_F(AITables, LookupsOutsideTheTablesGiveNothing)
{
    ASSERT_TRUE(LoadForces(FORCES));
    EXPECT_EQ(m_AI.GetForce(-1), nullptr);
    EXPECT_EQ(m_AI.GetForce(7), nullptr);
    EXPECT_EQ(m_AI.GetForceName(1), CStr("Curse"));
    EXPECT_EQ(m_AI.GetForceName(-1), CStr(""));
    EXPECT_FALSE(m_AI.IsSelfOperation(-1));
    EXPECT_EQ(m_AI.FindForce("sword"), -1);
    EXPECT_EQ(m_AI.GetDescription(-1), nullptr);
    EXPECT_EQ(m_AI.GetDescription(0), nullptr);
    EXPECT_EQ(m_AI.FindDescription("Knight"), nullptr);
    EXPECT_EQ(m_AI.GetCrewPlaceCount("Knight"), 0);
}

// The name functions are called through plain function pointers and need no loaded table, hence no
// fixture. Each has its own answer for an unknown name: 0 for a force type, gqLIFE for a quality,
// ooNONE for an operation and asNONE for a slot. "Cast10" begins with the valid "Cast1" and must
// still give asNONE, so a comparison by prefix would fail.
TEST(AITableNames, EveryNameTableIsExact)
{
    struct
    {
        int (*pfn)(std::string_view);
        const char* pszName;
        int nCode;
    } const aCases[] = {
        {CAIDescriptionManager::GetForceTypeByName, "SideBySide", ftSIDEBYSIDE},
        {CAIDescriptionManager::GetForceTypeByName, "Missile", ftMISSILE},
        {CAIDescriptionManager::GetForceTypeByName, "missile", 0},
        {CAIDescriptionManager::GetForceTypeByName, "SectorImpact", ftSECTORIMPACT},
        {CAIDescriptionManager::GetForceTypeByName, "", 0},
        {CAIDescriptionManager::GetGoalQualityByName, "Eyesight_Hearing", gqEYESIGHT_HEARING},
        {CAIDescriptionManager::GetGoalQualityByName, "TeleportOutImpactFull", gqTELEPORTOUTIMPACTFULL},
        {CAIDescriptionManager::GetGoalQualityByName, "life", gqLIFE},
        {CAIDescriptionManager::GetObjectOperationByName, "Movable", ooMOVABLE},
        {CAIDescriptionManager::GetObjectOperationByName, "Build", ooBUILD},
        {CAIDescriptionManager::GetObjectOperationByName, "None", ooNONE},
        {CAIDescriptionManager::GetActionSlotByName, "Eyes", asEYES},
        {CAIDescriptionManager::GetActionSlotByName, "Eyes2", asEYES2},
        {CAIDescriptionManager::GetActionSlotByName, "Hand", asHAND},
        {CAIDescriptionManager::GetActionSlotByName, "Boom", asBOOM},
        {CAIDescriptionManager::GetActionSlotByName, "Cast1", asCAST1},
        {CAIDescriptionManager::GetActionSlotByName, "Cast9", asCAST9},
        {CAIDescriptionManager::GetActionSlotByName, "Cast10", asNONE},
        {CAIDescriptionManager::GetActionSlotByName, "", asNONE},
        {CAIDescriptionManager::GetActionSlotByName, "hand", asNONE},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(c.pfn(c.pszName), c.nCode) << c.pszName;
}

namespace
{

// The blocks have the indices Knight 0, Tower 1, Balloon 2, Cart 3 and the second Knight 4.
// Repeated inner blocks count by their order: the second "SpeedInfo" belongs with the second
// "AnimInfo", and the third has no partner.
const char* const BRAINS = R"(
Brain
{
    AI = "Knight"
    Acceleration = 2
    Braking = 3
    SpeedInfo { Speed = "1.5"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1"  Speed = "Walk"  Acceleration = "Walk"  Braking = "Idle"  Turn_left = "Walk"  Turn_right = "Walk" }
    SpeedInfo { Speed = "3"  Turn_speed = "90" }
    AnimInfo { Speed = "Walk"  Damage = "DamageShake" }
    SpeedInfo { Speed = "9" }
    SetAtNormale = "Horse"
    Altitude = 5
    PersonalInfo { RushAddForce = 2 }
    AppendIdle = "Idle2", "Idle3", "NoSuchAnimation"
    LandingTop
    {
        Name = "Hand"
        Animate = "Attack1"
        FireFrame { Frame = "12"  Barrel = "Weapon", "Eyes" }
        WeaponInfo { Weapon = "Sword" }
        WeaponInfo { Weapon = "Axe"  SwitchOn = "0"  Ammo = "5"  TakeAnim = "Take1"  PutAnim = "Put1"  FramePut = 4 }
        WeaponInfo { Weapon = "Sword"  WeaponEntity = "Spear"  WeaponEntityBone = "Weapon"  Retractable = 1 }
    }
    Turret { LandingTop = "Hand", "Eyes"  HAngleLeft = "90"  VAngleDown = "steep" }
}
Brain
{
    AI = "Tower"
    TypeMove = "Walk"
    ScreamPeriod = "often"
    Turret { GunnerInfo { GunnerBone = "Gunner1" }  GunnerInfo { GunnerBone = "Gunner2" }  GunnerInfo { Hide = 1 } }
    Turret { DriverNeed = "1"  GunnerInfo { GunnerAnim = "Idle" } }
    DriverInfo { Bone = "Driver" }
}
Brain
{
    AI = "Balloon"
    TypeMove = "FLY"
    SetAtNormale = "Spider"
    Altitude = 8
    AltitudeSeaLevel = 2
    FlyClimb = 1.5
    LandingInfo { Count = "3"  Bone = "LandingPlace" }
}
Brain
{
    AI = "Cart"
    PassengerInfo { Count = "4"  Bone = "Pass1" }
    DriverInfo { Walk = "Walk" }
    LaunchInfo { Effect = "Exit" }
    RepairTool { Speed = "4"  Tool = "Hammer"  ToolPlace = "RightHand" }
    HarvestingTool { ResourceTool { ResourceType = "Stone"  Capacity = "8"  ComeIn = "1"  Frames = 1, 2.5 } }
}
Brain { AI = "Knight"  Level = 9 }
)";

} // namespace

TEST_F(AITables, BrainsTakeTheirKeysInOrder)
{
    // The forces come first because weapon names are turned into force indices: "Sword" becomes 0,
    // its first block in FORCES, while "Axe" is no force and becomes -1.
    ASSERT_TRUE(LoadForces(FORCES));
    ASSERT_TRUE(LoadBrains(BRAINS));
    ASSERT_EQ(m_AI.GetCount(), 5);
    EXPECT_EQ(m_AI.GetDescription(4)->m_nIndex, 4);
    EXPECT_EQ(m_AI.FindDescription("Knight")->m_nIndex, 0); // a duplicate name finds the first

    const SAIDescription& knight = Brain("Knight");
    // Three "SpeedInfo" and two "AnimInfo" make two gears; "AnimSpeed" absent is 0.
    ASSERT_EQ(knight.GetGearCount(), 2);
    ASSERT_EQ(knight.m_aGearAnimations.size(), 2u);
    // Gear 1 holds the values of the second "SpeedInfo". The third, with speed 9, is dropped for
    // want of an "AnimInfo", and the notice about 2 gears tells so.
    EXPECT_EQ(knight.m_aGears[1].m_fSpeed, 3.0f);
    EXPECT_EQ(knight.m_aGears[1].m_fTurnSpeed, 90.0f);
    EXPECT_EQ(knight.m_aGearAnimations[0].m_fAnimSpeed, 1.0f);
    EXPECT_EQ(knight.m_aGearAnimations[1].m_fAnimSpeed, 0.0f);
    // Animation ids are only compared with 0, the value for no name or an unknown one, so the test
    // does not depend on the actual numbers.
    EXPECT_NE(knight.m_aGearAnimations[0].m_nBraking, 0);
    EXPECT_EQ(knight.m_aGearAnimations[0].m_nDamage, 0);
    EXPECT_NE(knight.m_aGearAnimations[1].m_nDamage, 0);
    EXPECT_EQ(knight.m_aGearAnimations[1].m_nAcceleration, 0); // absent: no name
    EXPECT_TRUE(Noticed({"AIDescription.dat", "\"Knight\"", "SpeedInfo", "2 gears"}));
    // Walking: the ground fit counts, the flying keys do not.
    EXPECT_EQ(knight.m_nGroundFit, gfHORSE);
    EXPECT_EQ(knight.m_fAltitude, 0.0f);
    EXPECT_EQ(knight.m_fScreamPeriod, 5.0f);
    EXPECT_EQ(knight.m_fScreamRadius, 20.0f);
    EXPECT_EQ(knight.m_fPersonalSpeed, 1.0f);
    EXPECT_EQ(knight.m_fRushAddForce, 2.0f);
    // The second "Knight" has level 9; the 1 here shows that its keys do not leak into the first.
    EXPECT_EQ(knight.m_nLevel, 1);
    EXPECT_EQ(knight.m_aExtraIdles.size(), 3u);
    // The unknown animation keeps its place in the list as 0, which is why the size is still 3.
    EXPECT_EQ(knight.m_aExtraIdles[2], 0);

    ASSERT_EQ(knight.m_aActionSlots.size(), 1u);
    const SAIActionSlot& hand = knight.m_aActionSlots[0];
    EXPECT_EQ(hand.m_nSlot, asHAND);
    EXPECT_NE(hand.m_nAnimation, 0);
    ASSERT_EQ(hand.m_aFireFrames.size(), 1u);
    EXPECT_EQ(hand.m_aFireFrames[0].m_fFrame, 12.0f);
    EXPECT_EQ(hand.m_aFireFrames[0].m_aBarrels.size(), 2u);
    ASSERT_EQ(hand.m_aWeapons.size(), 3u);
    // Without "TakeAnim" the frames stay -1; with it an absent "FrameTake" is 0.
    const SAIWeaponInfo& sword = hand.m_aWeapons[0];
    EXPECT_EQ(sword.m_nWeapon, 0);
    EXPECT_EQ(sword.m_bSwitchedOn, 1);
    EXPECT_EQ(sword.m_nAmmoCapacity, -1);
    EXPECT_EQ(sword.m_fTakeFrame, -1.0f);
    EXPECT_EQ(sword.m_fPutFrame, -1.0f);
    const SAIWeaponInfo& axe = hand.m_aWeapons[1];
    EXPECT_EQ(axe.m_nWeapon, -1);
    EXPECT_EQ(axe.m_bSwitchedOn, 0);
    EXPECT_EQ(axe.m_nAmmoCapacity, 5);
    EXPECT_EQ(axe.m_fTakeFrame, 0.0f);
    EXPECT_EQ(axe.m_fPutFrame, 4.0f);
    EXPECT_NE(axe.m_nTakeAnimation, 0);
    const SAIWeaponInfo& spear = hand.m_aWeapons[2];
    EXPECT_EQ(spear.m_nWeaponEntity, -1); // no unit table here
    EXPECT_NE(spear.m_nWeaponEntityBone, 0);
    EXPECT_EQ(spear.m_bRetractable, 1);

    ASSERT_EQ(knight.m_aTurrets.size(), 1u);
    const SAITurretInfo& turret = knight.m_aTurrets[0];
    EXPECT_EQ(turret.m_aActionSlots, (std::vector<int32_t>{asHAND, asEYES}));
    EXPECT_EQ(turret.m_fHAngleLeft, 90.0f);
    // An absent angle is -180, whereas "steep", which is present but does not parse, gives 0. A
    // failed number does not fall back to the default of its key.
    EXPECT_EQ(turret.m_fHAngleRight, -180.0f);
    EXPECT_EQ(turret.m_fVAngleUp, -180.0f);
    EXPECT_EQ(turret.m_fVAngleDown, 0.0f); // present but not a number
    EXPECT_TRUE(Noticed({"\"Knight\"", "VAngleDown", "not a number"}));

    const SAIDescription& tower = Brain("Tower");
    EXPECT_EQ(tower.GetGearCount(), 0);
    // This key has three outcomes: its number when it parses, 5 when it is absent, as for Knight,
    // and 3 when it does not parse. Other numbers that fail to parse in these tests become 0.
    EXPECT_EQ(tower.m_fScreamPeriod, 3.0f); // present but not a number
    EXPECT_EQ(tower.m_aTurrets[1].m_bDriverNeeded, 1);
    // A gunner block with nothing but "Hide" still makes a gunner, with bone 0, and it counts as a
    // crew place too.
    EXPECT_EQ(tower.m_aTurrets[0].m_aGunners[2].m_bHidden, 1);
    EXPECT_EQ(tower.m_aTurrets[0].m_aGunners[2].m_nBone, 0);

    // "FLY" flies: the flying keys count, the ground fit does not.
    const SAIDescription& balloon = Brain("Balloon");
    EXPECT_EQ(balloon.m_bFlying, 1);
    EXPECT_EQ(balloon.m_nGroundFit, gfNONE);
    EXPECT_EQ(balloon.m_fAltitude, 8.0f);
    EXPECT_EQ(balloon.m_fSeaLevelAltitude, 2.0f);
    EXPECT_EQ(balloon.m_fClimb, 1.5f);
    EXPECT_EQ(balloon.m_nLandingPlaces, 3);
    EXPECT_NE(balloon.m_nLandingBone, 0);
    EXPECT_EQ(balloon.m_fLandingDelay, 1.0f);

    const SAIDescription& cart = Brain("Cart");
    EXPECT_EQ(cart.m_nPassengerPlaces, 4);
    EXPECT_NE(cart.m_nPassengerBone, 0);
    EXPECT_NE(cart.m_nDriverWalkAnimation, 0);
    EXPECT_EQ(cart.m_nDriverBone, 0);
    EXPECT_NE(cart.m_nLaunchEffectBone, -1);
    EXPECT_EQ(cart.m_nLaunchBone, 0);
    EXPECT_EQ(cart.m_fRepairSpeed, 4.0f);
    EXPECT_EQ(cart.m_nRepairTool, -1); // named but not in a unit table
    EXPECT_NE(cart.m_nRepairToolBone, 0);
    EXPECT_EQ(cart.m_fBuildSpeed, 0.0f);
    ASSERT_EQ(cart.m_aResourceTools.size(), 1u);
    EXPECT_EQ(cart.m_aResourceTools[0].m_nResourceType, 2);
    EXPECT_EQ(cart.m_aResourceTools[0].m_nCapacity, 8);
    EXPECT_EQ(cart.m_aResourceTools[0].m_bComesIn, 1);
    EXPECT_EQ(cart.m_aResourceTools[0].m_nResourceEntity, -1);
    // No tool is named for this resource, which gives 0; the repair tool above is named but not
    // found, which gives -1.
    EXPECT_EQ(cart.m_aResourceTools[0].m_nTool, 0);
    EXPECT_EQ(cart.m_aResourceTools[0].m_aFrames, (std::vector<float>{1.0f, 2.5f}));
}

// Tower has 3 + 1 gunners and 1 driver, so 5. Knight's turret has no gunner block and adds
// nothing, and neither Cart's four passengers nor Balloon's three landing places count as crew. An
// unknown name gives 0.
TEST_F(AITables, CrewPlacesCountGunnersAndADriver)
{
    ASSERT_TRUE(LoadBrains(BRAINS));
    struct
    {
        const char* pszName;
        int nPlaces;
    } const aCases[] = {
        {"Tower", 5}, // turrets of 3 and 1 gunners and a driver bone
        {"Cart", 1},  // a driver's walk animation alone is a driver place
        {"Knight", 0}, {"Balloon", 0}, {"Nobody", 0},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(m_AI.GetCrewPlaceCount(c.pszName), c.nPlaces) << c.pszName;
}

// Neither brain sets "Braking" or "Acceleration", so both are 0. That is told for Runner with its
// two gears but not for Walker with one, and the notice does not alter the value.
TEST_F(AITables, ZeroBrakingWithGearsIsToldAndOneGearIsNot)
{
    ASSERT_TRUE(LoadBrains(R"(
Brain { AI = "Runner"  SpeedInfo { Speed = 1 }  AnimInfo { }  SpeedInfo { Speed = 2 }  AnimInfo { } }
Brain { AI = "Walker"  SpeedInfo { Speed = 1 }  AnimInfo { } }
)"));
    EXPECT_TRUE(Noticed({"\"Runner\"", "Braking", "two or more gears"}));
    EXPECT_TRUE(Noticed({"\"Runner\"", "Acceleration", "two or more gears"}));
    EXPECT_FALSE(Noticed({"\"Walker\""}));
    EXPECT_EQ(Brain("Runner").m_fBraking, 0.0f);
}

TEST_F(AITables, AScrambledTableReadsAsItsPlainForm)
{
    ASSERT_TRUE(LoadForces(FORCES, true));
    ASSERT_TRUE(LoadBrains(BRAINS, true));
    CAIDescriptionManager plain;
    // The plain manager does not report to the fixture's list, so the search for the key at the
    // end sees only notices from the scrambled load.
    plain.SetReport(nullptr);
    m_Temp.Write("PlainForce.dat", FORCES);
    m_Temp.Write("PlainAI.dat", BRAINS);
    ASSERT_TRUE(plain.LoadForces((m_Temp / "PlainForce.dat").c_str()));
    ASSERT_TRUE(plain.LoadDescriptions((m_Temp / "PlainAI.dat").c_str()));
    // The counts must agree before the loop, because an index beyond the shorter table gives a
    // null pointer that the loop would go through.
    ASSERT_EQ(plain.GetForceCount(), m_AI.GetForceCount());
    for (int i = 0; i < plain.GetForceCount(); ++i)
    {
        EXPECT_EQ(plain.GetForceName(i), m_AI.GetForceName(i));
        EXPECT_EQ(plain.GetForce(i)->m_aGoalQualities, m_AI.GetForce(i)->m_aGoalQualities);
        EXPECT_EQ(plain.GetForce(i)->m_fRechargeTime, m_AI.GetForce(i)->m_fRechargeTime);
    }
    ASSERT_EQ(plain.GetCount(), m_AI.GetCount());
    for (int i = 0; i < plain.GetCount(); ++i)
    {
        const SAIDescription &a = *plain.GetDescription(i), &b = *m_AI.GetDescription(i);
        EXPECT_EQ(a.m_strName, b.m_strName);
        EXPECT_EQ(a.GetGearCount(), b.GetGearCount());
        EXPECT_EQ(a.m_aTurrets.size(), b.m_aTurrets.size());
        EXPECT_EQ(a.m_aActionSlots.size(), b.m_aActionSlots.size());
        EXPECT_EQ(a.m_fScreamPeriod, b.m_fScreamPeriod);
        // Crew places are looked up by name, so for index 4, the second "Knight", this compares
        // the first one again.
        EXPECT_EQ(plain.GetCrewPlaceCount(a.m_strName.GetView()),
                  m_AI.GetCrewPlaceCount(b.m_strName.GetView()));
    }
    // The notices name the file and the key, never the scrambled text or its key.
    for (const std::string& s : s_aNotices)
        EXPECT_EQ(s.find(SCRAMBLE_KEY), std::string::npos) << s;
}

TEST_F(AITables, AMissingTableIsEmptyWithOneNotice)
{
    // Both tables are filled first, so the zero counts below prove that a failed load empties the
    // old contents instead of keeping them. These loads leave notices of their own, hence the
    // clearing before the two failures are counted.
    ASSERT_TRUE(LoadForces(FORCES));
    ASSERT_TRUE(LoadBrains(BRAINS));
    s_aNotices.clear();
    EXPECT_FALSE(m_AI.LoadForces((m_Temp / "Missing.dat").c_str()));
    EXPECT_FALSE(m_AI.LoadDescriptions((m_Temp / "Missing.dat").c_str()));
    EXPECT_EQ(m_AI.GetForceCount(), 0);
    EXPECT_EQ(m_AI.GetCount(), 0);
    EXPECT_EQ(m_AI.FindDescription("Knight"), nullptr);
    ASSERT_EQ(s_aNotices.size(), 2u);
    EXPECT_TRUE(Noticed({"Missing.dat"}));
    // A table without blocks is empty and no fault.
    s_aNotices.clear();
    EXPECT_TRUE(LoadBrains("# nothing\n"));
    EXPECT_EQ(m_AI.GetCount(), 0);
    EXPECT_TRUE(s_aNotices.empty());
}
