// The keys of the unit table and their nested blocks, the unit classes derived after the AI tables,
// the links resolved then, and the name tables.

#include "UnitTableFixture.h"

#include "units/AnimationNames.h"

#include <cmath>

namespace
{

// Feeds short unit tables, written as text inside each test, through the fixture's Load and checks
// the descriptions that come out. A table is read first; where a test needs the AI tables, LoadAI
// follows, and after that AssignUnitClasses or ResolveReferences fills in what depends on other
// types, forces or AI entries. Results are looked up by type name or by index, the position in the
// table counted from 0. Notices raised while reading collect in s_aNotices, which some tests
// compare as well. The closing test checks the name lookups without loading a table.
TEST_F(UnitTable, ATypeOnlyBlockKeepsEveryDefault)
{
    ASSERT_TRUE(Load("Unit { Type = \"Plain\" }"));
    // Both passes run without AI tables, so the values below must survive a null argument as well
    // as the reading itself.
    m_Manager.AssignUnitClasses(nullptr);
    m_Manager.ResolveReferences(nullptr);
    const SUnitDescription& d = Type("Plain");
    EXPECT_EQ(d.m_strAI, "None");
    EXPECT_EQ(d.m_pSoul, nullptr);
    EXPECT_EQ(d.m_pCradle, nullptr);
    EXPECT_EQ(d.m_pMissile, nullptr);
    EXPECT_EQ(d.m_apIcons[ikSELECT], nullptr);
    EXPECT_EQ(d.m_bBigForFood, 1);
    EXPECT_EQ(d.m_bHaveTooltip, 1);
    EXPECT_EQ(d.m_nShadowType, 1);
    EXPECT_EQ(d.m_fMass, -1.0f);
    EXPECT_EQ(d.m_fRadius2DCollision, -1.0f);
    EXPECT_EQ(d.m_fBuildingRadius, -1.0f);
    EXPECT_EQ(d.m_nHero, 5);
    // 37 is the class named "Default", which is also the answer for a class name that isn't known.
    EXPECT_EQ(d.m_nUnitClass, 37);
    // -1 means no type or no effect. Zero can't serve for that, because index 0 is the first type
    // of the table.
    EXPECT_EQ(d.m_nWall, -1);
    EXPECT_EQ(d.m_nWallTower, -1);
    EXPECT_EQ(d.m_nWallGate, -1);
    EXPECT_EQ(d.m_nDamageEffect, -1);
    EXPECT_EQ(d.m_nMissileDamageEffect, -1);
    EXPECT_EQ(d.m_nCorpseDestroyEffect, -1);
    EXPECT_EQ(d.m_Ammo.m_nCount, -1);
    // This -1 holds only while the type has no ExplosiveLab block. With the block present and the
    // frame left out, the value is 0, as MissingRequiredKeysAreReported expects.
    EXPECT_EQ(d.m_ExplosiveLab.m_Product.m_fFramePutting, -1.0f);
    EXPECT_EQ(d.m_LadderLab.m_Product.m_nMovedType, -1);
    EXPECT_FALSE(d.m_bProducesPredator);
    EXPECT_TRUE(s_aNotices.empty());
}

// One table of single-type cases: the keys of a block and what they become.
TEST_F(UnitTable, KeysBecomeTheirFields)
{
    // The keys are pasted into the body of a single unit. The check is a plain function pointer,
    // so its lambda can capture nothing and judges by the description alone.
    struct SCase
    {
        const char* pszKeys;
        bool (*pfnCheck)(const SUnitDescription&);
    };
    const SCase aCases[] = {
        {R"(Soul { MaxHP = "50"  ArmorAbs = "3"  ArmorRel = "0.5" })",
         [](const SUnitDescription& d)
         {
             // Rear armor that isn't given takes the general values: ArmorAbs 3 and ArmorRel 0.5
             // also become the rear pair.
             const SArmorDescription& a = d.m_pSoul->m_Armor;
             return d.m_pSoul->m_fMaxHP == 50.0f && a.m_fArmorAbsRear == 3.0f && a.m_fArmorRelRear == 0.5f &&
                    a.m_fArmorStayAddition == 0.0f;
         }},
        {R"(Soul { ArmorAbs = "3"  ArmorAbsRear = "1"  ArmorRelRear = "0.25" })",
         [](const SUnitDescription& d) {
             // A rear key of its own wins over the general one, so the rear value is 1 and not 3.
             return d.m_pSoul->m_Armor.m_fArmorAbsRear == 1.0f && d.m_pSoul->m_Armor.m_fArmorRelRear == 0.25f;
         }},
        // 10 characters leave nothing; 25 keep the last 11.
        {R"(TeamTextures { Base = "0123456789"  Team = "Data\Textures\Red1234.tga", "Data\Textures\B" })",
         [](const SUnitDescription& d)
         {
             // The folder part is cut by length, not by comparing text: "Data\Textures\" has 14
             // characters, so 25 - 14 leaves the 11 of "Red1234.tga", and the 10 digits of Base
             // vanish although they name no folder.
             return d.m_strBaseTexture.IsEmpty() && d.m_aTeamTextures.size() == 2 &&
                    d.m_aTeamTextures[0] == "Red1234.tga" && d.m_aTeamTextures[1] == "B";
         }},
        {R"(IconSelect { 800 { Texture = "Data\Textures\a.tga"  X2 = "32" } 1024 { Texture = "Data\Textures\b.tga"  X2 = "40" } })",
         [](const SUnitDescription& d)
         {
             // Slot 1 belongs to "1024" and slot 3 to "1600". Both show the "800" picture here:
             // "b.tga" with its X2 of 40 is passed over, and the absent "1600" borrows "a.tga".
             const SIconSet& i = *d.m_apIcons[ikSELECT];
             return i.m_aSizes[1].m_strTexture == "a.tga" && i.m_aSizes[1].m_nX2 == 32 &&
                    i.m_aSizes[3].m_strTexture == "a.tga";
         }},
        {R"(ButtonBuild { 800 { Texture = "Data\Textures\a.tga"  X2 = "32" } 1600 { Texture = "Data\Textures\c.tga"  X2 = "96" } })",
         [](const SUnitDescription& d)
         {
             // A button block differs from IconSelect in its largest size: "1600" is read from its
             // own block, and the absent "1280" in slot 2 stays empty instead of borrowing a
             // picture.
             const SIconSet& i = *d.m_apIcons[ikBUTTON_BUILD];
             return i.m_aSizes[1].m_strTexture == "a.tga" && i.m_aSizes[2].m_strTexture.IsEmpty() &&
                    i.m_aSizes[3].m_strTexture == "c.tga" && i.m_aSizes[3].m_nX2 == 96;
         }},
        // An icon block given twice is not read; a size block left out stays empty.
        {R"(IconInfo { 800 { Texture = "x" } }  IconInfo { 800 { Texture = "y" } })",
         [](const SUnitDescription& d) { return d.m_apIcons[ikINFO] == nullptr; }},
        {R"(Cradle { Product = "A", "2", "B" })",
         [](const SUnitDescription& d)
         {
             // Products come as pairs of name and count. "B" has no count and is dropped, so one
             // product with a total of 2 remains; the radius and the maximum, not given, read -1.
             return d.m_pCradle->m_aProducts.size() == 1 && d.m_pCradle->m_aProducts[0].m_strType == "A" &&
                    d.m_pCradle->m_nTotalCount == 2 && d.m_pCradle->m_fAnimalAreaRadius == -1.0f &&
                    d.m_pCradle->m_nMaxNumberOfProducts == -1;
         }},
        {R"(Cradle { Product = "A", "5", "B", "2" })", [](const SUnitDescription& d)
         { return d.m_pCradle->m_aProducts.size() == 2 && d.m_pCradle->m_nTotalCount == 7; }},
        {R"(Lair { ProductAI = "Monster"  Product = "A", "1" })", [](const SUnitDescription& d)
         { return d.m_pLair->m_nProductAI == 2 && d.m_pLair->m_nTotalCount == 1; }},
        {R"(Lair { ProductAI = "monster" })",
         [](const SUnitDescription& d) { return d.m_pLair->m_nProductAI == 0; }},
        {"Missile { }",
         [](const SUnitDescription& d)
         {
             // An empty block is enough to create the missile record, and its defaults are mostly
             // not zero, so a missing key must not be taken for 0.
             const SMissileDescription& m = *d.m_pMissile;
             return m.m_fSpeed == 10.0f && m.m_fLifeTime == 10.0f && m.m_fDeflection == 5.0f &&
                    m.m_fDeflectionSpeed == 2.0f && m.m_fDeflectionEndPart == 0.3f &&
                    m.m_fCollisionAvoidanceDistance == 10.0f && m.m_fCollisionAvoidanceRadius == 2.0f &&
                    m.m_fCollisionAvoidanceEndDistance == 10.0f &&
                    m.m_fDeflectionMaxAngle == 0.17453292f * 0.017453292f && m.m_nExplosionEffect == -1;
         }},
        {R"(Missile { HomingAngle = "90"  ExplosionEffect = "Blast.fir"  Sticky = "1" })",
         [](const SUnitDescription& d)
         {
             // The table gives degrees and the field holds radians: 90 becomes about 1.5707964.
             // The comparison allows for float rounding.
             return std::fabs(d.m_pMissile->m_fHomingAngle - 1.5707964f) < 1e-6f &&
                    d.m_pMissile->m_nExplosionEffect == 10003 && d.m_pMissile->m_bSticky == 1;
         }},
        {R"(DamageEffect = "Smoke.fir"  CorpseDestroyEffect = "Gone.fir")", [](const SUnitDescription& d)
         { return d.m_nDamageEffect == 10004 && d.m_nCorpseDestroyEffect == -1; }},
        {R"(Hero = "Regeneration"  National = "Barbarian"  ResourcesIssue = "Iron"  ResourcesStorage = "wood")",
         [](const SUnitDescription& d) {
             // Resource names compare exactly, so the lower-case "wood" gives 0, the same value as
             // no resource, while "Iron" gives 3.
             return d.m_nHero == 4 && d.m_nNational == 3 && d.m_nResourcesIssue == 3 &&
                    d.m_nResourcesStorage == 0;
         }},
        {R"(WorkPlacePresent = "1"  WorkerAnim = "work1"  HideWorker = "1")", [](const SUnitDescription& d)
         { return d.m_bWorkPlacePresent == 1 && d.m_nWorkerAnim != 0 && d.m_bHideWorker == 1; }},
        // Without "WorkPlacePresent" the worker keys are not read.
        {R"(WorkerAnim = "Work1")", [](const SUnitDescription& d) { return d.m_nWorkerAnim == 0; }},
        // The first pair's bone is known exactly; the second's is not; an odd last value is left out.
        {R"(Attach { Attachment = "RallyPoint", "Flag", "rallypoint", "Banner", "Weapon" })",
         [](const SUnitDescription& d)
         {
             // Here the bone comes first in a pair and the object second. The lower-case bone name
             // is not matched, yet its pair is kept with bone 0.
             return d.m_aAttachments.size() == 2 && d.m_aAttachments[0].m_nBone == 128 &&
                    d.m_aAttachments[0].m_strObject == "Flag" && d.m_aAttachments[1].m_nBone == 0;
         }},
        {R"(Berth { BerthBone = "rallypoint" }  Berth { PlaceBone = "Weapon" })",
         [](const SUnitDescription& d)
         {
             // Repeated Berth blocks add up, unlike a repeated icon block, which is dropped. The
             // lower-case bone name is accepted here and gives 128, which Attach does not do.
             return d.m_aBerths.size() == 2 && d.m_aBerths[0].m_nBerthBone == 128 &&
                    d.m_aBerths[1].m_nPlaceBone != 0;
         }},
        {R"(Ammo { Weapon = "Sword"  Count = "12" }  Gate { Wide = "4.5" }  FactoryInfo { Production = "X"  ExitMode = "flyout" })",
         [](const SUnitDescription& d)
         {
             return d.m_Ammo.m_strWeapon == "Sword" && d.m_Ammo.m_nCount == 12 && d.m_fGateWide == 4.5f &&
                    d.m_pFactory->m_nExitMode == 1;
         }},
        {R"(Ladder { Top = "1; 2; 3"  Width = "2" }  UnitClass = "LadderLab"  BigForFood = "0"  HaveTooltip = "0")",
         [](const SUnitDescription& d)
         {
             // The explicit "0" values must win over the two flags' default of 1, and the third
             // number of Top lands in z.
             return d.m_pLadder->m_vTop.z == 3.0f && d.m_pLadder->m_fWidth == 2.0f && d.m_nUnitClass == 14 &&
                    d.m_bBigForFood == 0 && d.m_bHaveTooltip == 0;
         }},
        {R"(UnitClass = "keeper")", [](const SUnitDescription& d) { return d.m_nUnitClass == 37; }},
    };
    for (const SCase& c : aCases)
    {
        // Every case loads a table with exactly one unit, so index 0 is the type under test. The
        // keys go on a line of their own, between the type name and the closing brace.
        ASSERT_TRUE(Load(std::string("Unit { Type = T\n") + c.pszKeys + "\n}")) << c.pszKeys;
        const SUnitDescription* p = m_Manager.GetDescription(0);
        // The check dereferences the pointer, so a missing description has to end the test here.
        ASSERT_NE(p, nullptr) << c.pszKeys;
        EXPECT_TRUE(c.pfnCheck(*p)) << c.pszKeys;
    }
}

// Family names are looked up while the table is being read, so the order of the units matters. The
// indices are Tower 0, Wall 1, Gate 2, Diagonal 3 and Straight 4.
TEST_F(UnitTable, WallFamilyMembersAreEarlierTypesOrTheTypeItself)
{
    ASSERT_TRUE(Load(R"(
Unit { Type = "Tower" }
Unit { Type = "Wall"  Wall = "Wall"  WallTower = "Tower"  WallGate = "Gate" }
Unit { Type = "Gate"  WallTower = "Gate"  Wall = "Wall"  WallGate = "Gate" }
Unit { Type = "Diagonal"  WallGate = "Gate"  WallDiagonal = "1" }
Unit { Type = "Straight"  WallGate = "Gate" }
)"));
    EXPECT_EQ(Type("Wall").m_nWall, 1);
    EXPECT_EQ(Type("Wall").m_nWallTower, 0);
    // "Gate" comes after "Wall" in the table, so it isn't known yet when this link is read, and
    // the link stays -1 even once the whole table is loaded.
    EXPECT_EQ(Type("Wall").m_nWallGate, -1);
    EXPECT_EQ(Type("Gate").m_nWallTower, -1); // only "Wall" may name the type itself
    EXPECT_EQ(Type("Gate").m_nWall, 1);
    // The search runs from the gate back to a wall that names it. Both Diagonal and Straight name
    // gate 2, and the flag picks by WallDiagonal: 3 with it, 4 without.
    EXPECT_EQ(m_Manager.FindWallForGate(2, true), 3);
    EXPECT_EQ(m_Manager.FindWallForGate(2, false), 4);
    // Type 0 is the tower, which no wall names as its gate.
    EXPECT_EQ(m_Manager.FindWallForGate(0, false), -1);
}

// Required keys that a table leaves out keep their defaults, with one notice each.
TEST_F(UnitTable, MissingRequiredKeysAreReported)
{
    ASSERT_TRUE(Load(R"(
Unit
{
    Type = Lab
    ExplosiveLab { NameExplosive = "Bomb"  IdleAnimate = "idle"  WalkAnimate = "Walk"  TurnAnimate = "Walk" }
    TeamTextures { Team = "Data\Textures\Red.tga" }
    ButtonBuild { 1280 { X1 = "4" } }
}
)"));
    const SUnitDescription& d = Type("Lab");
    // The lower-case "idle" still finds the idle animation, so the spelling of this key's value
    // need not match in case.
    EXPECT_EQ(d.m_ExplosiveLab.m_Product.m_nIdleAnimate, int32_t(ANIMATION_ID_IDLE));
    EXPECT_EQ(d.m_ExplosiveLab.m_Product.m_nAttachPlace, 0);
    EXPECT_EQ(d.m_ExplosiveLab.m_Product.m_fFramePutting, 0.0f);
    // A size block without a texture is still read: X1 reaches slot 2, the one for "1280".
    EXPECT_EQ(d.m_apIcons[ikBUTTON_BUILD]->m_aSizes[2].m_nX1, 4);
    // The notices follow the order in which the reader asks for the keys, not the order in the
    // table, where ExplosiveLab stands first. The missing frame adds none, so the count is three.
    // The count is asserted because the lines below index into the list.
    ASSERT_EQ(s_aNotices.size(), 3u);
    EXPECT_NE(s_aNotices[0].find("TeamTextures/Base"), std::string::npos);
    EXPECT_NE(s_aNotices[1].find("ButtonBuild/1280/Texture"), std::string::npos);
    EXPECT_NE(s_aNotices[2].find("\"Lab\" lacks \"ExplosiveLab/AttachPlace\""), std::string::npos);
}

// The AI tables of the class cases: a soldier, a harvester that names the medic class, a predator
// and a herbivore, a ram.
const char* const FORCES = R"(Force { ID = "Sword" }  Force { ID = "Bow"  Type = "Shot" })";
// Forces count from 0, so "Sword" is 0 and "Bow" is 1. "Axe" is left out of the forces on purpose,
// to give a weapon name that can't be resolved.
const char* const BRAINS = R"(
Brain { AI = "Knight"  UnitClass = "Keeper"  LandingTop { Name = "Hand"  WeaponInfo { Weapon = "Sword" }  WeaponInfo { Weapon = "Axe" } } }
Brain { AI = "Worker"  UnitClass = "Medic"  HarvestingTool { ResourceTool { ResourceType = "Wood" } } }
Brain { AI = "Boat"  PassengerInfo { Count = "4" } }
Brain { AI = "Lander"  LandingInfo { Count = "2" } }
Brain { AI = "Wolf"  TypeAnimal = "Predator"  TypeMove = "fly" }
Brain { AI = "Deer"  TypeAnimal = "Herbivore" }
Brain { AI = "Ram"  UnitClass = "Ram" }
)";

// A class can depend on types further down the table, as RamFactory does on BatteringRam, and on
// the AI entries. That is why it is derived in a pass of its own after both are loaded.
TEST_F(UnitTable, DerivedUnitClasses)
{
    ASSERT_TRUE(Load(R"(
Unit { Type = "Keeper"  AI = "Knight"  UnitClass = "Keeper" }
Unit { Type = "Barracks"  ChangeProfession { ChangeProfession1 = "Peasant"  ChangeProfession2 = "Keeper" } }
Unit { Type = "RamFactory"  FactoryInfo { Production = "BatteringRam" } }
Unit { Type = "KeeperFactory"  FactoryInfo { Production = "Keeper" } }
Unit { Type = "House"  Cradle { Product = "Keeper", 1 } }
Unit { Type = "Herd"  Cradle { Product = "Stag", 1 }  ResourcesStorage = "Stone" }
Unit { Type = "Nowhere"  Cradle { Product = "Missing", 1 }  ResourcesIssue = "Iron" }
Unit { Type = "Harvester"  AI = "Worker" }
Unit { Type = "Ferry"  AI = "Boat" }
Unit { Type = "Lander"  AI = "Lander" }
Unit { Type = "Stranger"  AI = "Unknown" }
Unit { Type = "WallPiece"  Wall = "WallPiece" }
Unit { Type = "ExplosiveLab"  ExplosiveLab { NameExplosive = "Bomb" } }
Unit { Type = "LadderLab"  LadderLab { NameLadderBased = "Ladder" } }
Unit { Type = "BatteringRam"  AI = "Ram" }
Unit { Type = "Stag"  AI = "Deer" }
Unit { Type = "LoopA"  FactoryInfo { Production = "LoopB" } }
Unit { Type = "LoopB"  ChangeProfession { ChangeProfession2 = "LoopA" } }
Unit { Type = "Walk"  UnitClass = "WallWalk" }
)"));
    LoadAI(FORCES, BRAINS);
    // This has to be asked before the assignment below. Nothing but its AI entry tells what the
    // Harvester is, so without the tables it is a default unit.
    EXPECT_EQ(m_Manager.DeriveUnitClassOf(m_Manager.GetIndexByName("Harvester"), nullptr),
              37); // no AI tables
    m_Manager.AssignUnitClasses(&m_AI);
    // Harvester gets 1 because its harvesting tool outweighs the "Medic" its AI entry names. House
    // breeds a Keeper and gets 0, while Herd breeds an animal and is classed by what it stores:
    // "Stone" is resource 2, whose storage class is 4. Nowhere breeds an unknown type and is
    // classed by the iron it issues. LoopA and LoopB lead to each other, so the derivation must
    // stop by itself and leaves both at 37.
    struct
    {
        const char* pszType;
        int nClass;
    } const aCases[] = {
        {"Keeper", 21},       {"Barracks", 7},   {"RamFactory", 16},   {"KeeperFactory", 37},
        {"House", 0},         {"Herd", 4},       {"Nowhere", 6},       {"Harvester", 1},
        {"Ferry", 30},        {"Lander", 31},    {"Stranger", 37},     {"WallPiece", 32},
        {"ExplosiveLab", 13}, {"LadderLab", 14}, {"BatteringRam", 27}, {"Stag", 37},
        {"LoopA", 37},        {"LoopB", 37},     {"Walk", 33},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(Type(c.pszType).m_nUnitClass, c.nClass) << c.pszType;
    // An index outside the table and a null description both answer the default class, so callers
    // need no check of their own.
    EXPECT_EQ(m_Manager.DeriveUnitClassOf(-1, &m_AI), 37);
    EXPECT_EQ(SUnitDescription::DeriveUnitClass(nullptr, m_Manager, &m_AI), 37);
    // Whether a type is an animal is known only from its AI entry, so the same type is no animal
    // when the AI tables are absent.
    EXPECT_TRUE(SUnitDescription::IsAnimal(&Type("Stag"), &m_AI));
    EXPECT_FALSE(SUnitDescription::IsAnimal(&Type("Stag"), nullptr));
    EXPECT_FALSE(SUnitDescription::IsAnimal(&Type("Keeper"), &m_AI));
    // Barracks gives no "National" and is found under nation 0 but not under 1. Setting the last
    // argument rules it out even though class and nation match.
    EXPECT_EQ(m_Manager.FindByClassAndNation(7, 0, false), &Type("Barracks"));
    EXPECT_EQ(m_Manager.FindByClassAndNation(7, 0, true), nullptr);
    EXPECT_EQ(m_Manager.FindByClassAndNation(7, 1, false), nullptr);
}

TEST_F(UnitTable, ResolvedAmmunitionAndPredatorLairs)
{
    ASSERT_TRUE(Load(R"(
Unit { Type = "Archer"  Ammo { Weapon = "Bow"  Count = "5" } }
Unit { Type = "Slinger"  Ammo { Weapon = "Stone" } }
Unit { Type = "Wolf"  AI = "Wolf" }
Unit { Type = "Deer"  AI = "Deer" }
Unit { Type = "Den"  Cradle { Product = "Deer", 1, Wolf, 2 } }
Unit { Type = "EmptyDen"  Cradle { Product = "Wolf", 0, Missing, 1 } }
Unit { Type = "Pen"  Cradle { Product = "Deer", 3 } }
)"));
    LoadAI(FORCES, BRAINS);
    // The forces must be loaded by now, since weapon names turn into force indices in this pass.
    m_Manager.ResolveReferences(&m_AI);
    EXPECT_EQ(Type("Archer").m_Ammo.m_nForce, 1);
    EXPECT_EQ(Type("Slinger").m_Ammo.m_nForce, -1);
    // One predator among the products is enough, here the second one. EmptyDen names a Wolf with a
    // count of 0, which doesn't count, and an unknown type, which is passed over.
    EXPECT_TRUE(Type("Den").m_bProducesPredator);
    EXPECT_FALSE(Type("EmptyDen").m_bProducesPredator);
    EXPECT_FALSE(Type("Pen").m_bProducesPredator);
    ASSERT_NE(m_AI.FindDescription("Knight"), nullptr);
    // A weapon without a force keeps its place in the slot, so readers of the list must expect -1.
    EXPECT_EQ(m_AI.FindDescription("Knight")->m_aActionSlots[0].m_aWeapons[1].m_nWeapon,
              -1); // "Axe" is no force
    EXPECT_EQ(m_AI.FindDescription("Wolf")->m_bFlying, 1);
    EXPECT_EQ(m_AI.GetForce(1)->m_nType, 1);
    EXPECT_EQ(m_AI.GetDescription(-1), nullptr);
}

TEST(UnitNames, ClassesResourcesAndAnimations)
{
    EXPECT_STREQ(GetUnitClassName(14), "LadderLab");
    EXPECT_STREQ(GetUnitClassName(37), "Default");
    // Numbers beyond the table or below zero also give a name, never null, so the result can be
    // printed directly.
    EXPECT_STREQ(GetUnitClassName(40), "Default");
    EXPECT_STREQ(GetUnitClassName(-1), "Default");
    EXPECT_EQ(GetUnitClassByName("Factory_Landingship"), 20);
    EXPECT_EQ(GetUnitClassByName("Default"), 37);
    EXPECT_EQ(GetUnitClassByName(nullptr), 37);
    EXPECT_EQ(GetStorageClassOfResource(2), 4);
    // Resource 0 stands for none and has no storage, hence the default class.
    EXPECT_EQ(GetStorageClassOfResource(0), 37);
    EXPECT_EQ(GetResourceTypeByName("Iron"), 3);
    EXPECT_EQ(GetResourceTypeByName("iron"), 0);
    EXPECT_EQ(GetHeroPropertyByName("Aim"), 1);
    // The exact lookup answers 0 for a name in the wrong case, and the one that ignores case finds
    // it. The bone lookups below split the same way, 128 against 0, so swapping one for the other
    // changes which tables are accepted.
    EXPECT_EQ(CUnitDescriptionManager::FindAnimationByName("idle"), 0u);
    EXPECT_EQ(FindAnimationIdNoCase("idle"), 65537u);
    EXPECT_EQ(CUnitDescriptionManager::FindAnimationEventByName("Attack5"), 10);
    EXPECT_EQ(CUnitDescriptionManager::GetBoneId("rallypoint"), 128);
    EXPECT_EQ(CUnitDescriptionManager::FindBoneByName("rallypoint"), 0);
}

} // namespace
