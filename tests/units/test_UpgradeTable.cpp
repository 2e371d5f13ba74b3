// The upgrade table and the requirement records: button pictures, upgrade sets, the kinds of
// upgrade effects, upgrade indices by first mention, and what a missing table leaves.

#include "UnitTableFixture.h"

#include "core/CTextTree.h"

namespace
{

// Reads a unit table together with an upgrade table and checks what the manager builds from them.
// The unit table comes first, so upgrade names it mentions take the lowest indices; the upgrade
// table then gives its buttons and results to the unit type each block names, and ties buttons to
// pictures by name. A result is broken down into a list of effects, each with a kind and its
// values. The last test works on requirement records directly, reading one from a text tree and
// adding it to another.
const char* const UNITS = R"(
Unit { Type = "Wall"  RequiredUpgrade = "Masonry"  RequiredBuilding = "Farm", Farm }
Unit { Type = "Tower" }
)";

// "Plain" stands first so that the picture of "Fortify" gets index 1, which can't be mistaken for
// the 0 of a failed lookup. In Attach the object comes before its bone, the reverse of the unit
// table's Attachment key.
const char* const UPGRADES = R"(
Buttons
{
    Button { Name = "Plain"  800 { Texture = "Data\Textures\p.tga" } }
    Button
    {
        Name = Fortify
        800 { Texture = "Data\Textures\a.tga"  X2 = "32" }
        1024 { Texture = "Data\Textures\b.tga"  X2 = "40" }
        1280 { Texture = "Data\Textures\c.tga"  X2 = "48" }
    }
}
Unit
{
    Type = Wall
    UpgradeButton { Name = "Fortify"  ButtonName = "Fortify"  Global = "1"  HideUnavailable = "1"  RequiredStone = "40"
                    RequiredUpgrade = "Masonry", "Roofs"  RequiredTime = "30" }
    UpgradeButton { Name = "Paint"  ButtonName = "fortify" }
    UpgradeResult
    {
        Name = Fortify
        AddMaxHP = "200"
        Detach = Scaffold, Ladder
        Attach = Banner, RallyPoint, Pennant, NoSuchBone, Odd
        ChangeUnitType = Gate
    }
    UpgradeResult { Name = "Rush"  Rush { RushLossValue = "0.5" } }
    UpgradeResult { Name = "Weapon"  WeaponUpgrade { NameWeapon = "Sword" } }
    UpgradeResult { Name = "Armor"  ArmorUpgrade { ArmorAbs = "2" } }
    UpgradeResult { Name = "Many"  Resource = "Stone"  ResourceAddition = "5"  Speed = "2"  SetBodyUpgrade = "1"
                    AddCradleProduct = A, B }
}
)";

TEST_F(UnitTable, UpgradeSetsButtonsAndResults)
{
    ASSERT_TRUE(Load(UNITS, UPGRADES));
    // Indices by first mention: the unit table, then buttons and results in reading order.
    EXPECT_EQ(m_Manager.GetUpgradeIndex("Masonry"), 0);
    // "Masonry" already has 0 from the unit table. The Fortify button then brings "Fortify" and,
    // through its requirements, "Roofs", which is why "Roofs" comes before the next button,
    // "Paint".
    EXPECT_EQ(m_Manager.GetUpgradeIndex("Fortify"), 1);
    EXPECT_EQ(m_Manager.GetUpgradeIndex("Roofs"), 2);
    EXPECT_EQ(m_Manager.GetUpgradeIndex("Paint"), 3);
    EXPECT_EQ(m_Manager.GetUpgradeIndex("Rush"), 4);
    EXPECT_EQ(m_Manager.GetUpgradeIndex("Nothing"), -1);
    EXPECT_STREQ(m_Manager.GetUpgradeName(4), "Rush");

    const SUpgradeSet* pSet = m_Manager.GetUpgradeSet(0);
    ASSERT_NE(pSet, nullptr);
    // Type 1 exists but has no upgrades, while -1 and 2 lie outside the table. All three answer
    // null, so callers must check the result.
    EXPECT_EQ(m_Manager.GetUpgradeSet(1), nullptr);
    EXPECT_EQ(m_Manager.GetUpgradeSet(-1), nullptr);
    EXPECT_EQ(m_Manager.GetUpgradeSet(2), nullptr);

    ASSERT_EQ(pSet->m_aButtons.size(), 2u);
    const SUpgradeButton* pFortify = pSet->FindUpgrade(1);
    // The result points into the set's own list and isn't a copy, so it is good only as long as
    // that list stays unchanged.
    ASSERT_EQ(pFortify, &pSet->m_aButtons[0]);
    EXPECT_EQ(pFortify->m_bGlobal, 1);
    EXPECT_EQ(pFortify->m_bHideUnavailable, 1);
    EXPECT_EQ(pFortify->m_nButtonImage, 1);
    EXPECT_EQ(pFortify->m_Requirements.m_nStone, 40);
    EXPECT_EQ(pFortify->m_Requirements.m_fTime, 30.0f);
    EXPECT_EQ(pFortify->m_Requirements.m_aRequiredUpgrades.GetSize(), 2);
    EXPECT_EQ(pSet->m_aButtons[1].m_nButtonImage, 0); // names compare exactly
    // FindUpgrade takes an upgrade index, not a position in the list. Upgrade 0 is "Masonry",
    // which is only required here and has no button.
    EXPECT_EQ(pSet->FindUpgrade(0), nullptr);

    // "1024" shows the "800" picture; "1280" keeps its own, "1600" was not given.
    const SUpgradeButtonImage* pImage = m_Manager.GetButtonImage(1);
    ASSERT_NE(pImage, nullptr);
    EXPECT_EQ(pImage->m_aSizes[1].m_strTexture, "a.tga");
    EXPECT_EQ(pImage->m_aSizes[1].m_nX2, 32);
    EXPECT_EQ(pImage->m_aSizes[2].m_strTexture, "c.tga");
    EXPECT_TRUE(pImage->m_aSizes[3].m_strTexture.IsEmpty());
    EXPECT_EQ(m_Manager.GetButtonImage(2), nullptr);

    ASSERT_EQ(pSet->m_aResults.size(), 5u);
    // The kinds are compared in order, and a list adds one effect per value. Fortify gives 1 for
    // the hit points, 11 twice for the two detached objects, 12 for the one valid attachment and
    // 14 for the type change. In "Many" the two cradle products give 3 twice.
    struct
    {
        int nResult;
        std::vector<int> aKinds;
    } const aKindCases[] = {
        {0, {1, 11, 11, 12, 14}}, {1, {9}}, {2, {4}}, {3, {5}}, {4, {13, 8, 2, 3, 3}},
    };
    for (const auto& c : aKindCases)
    {
        std::vector<int> aKinds;
        for (const SUpgradeEffect& effect : pSet->m_aResults[size_t(c.nResult)].m_aEffects)
            aKinds.push_back(effect.m_nKind);
        EXPECT_EQ(aKinds, c.aKinds) << c.nResult;
    }
    const std::vector<SUpgradeEffect>& aFortify = pSet->m_aResults[0].m_aEffects;
    // Amounts of this kind stay text in the effect, so whoever applies it has to convert them.
    EXPECT_EQ(aFortify[0].m_strText, "200");
    EXPECT_EQ(aFortify[2].m_strText, "Ladder");
    // The bone code, not its row: "RallyPoint" is row 124 and code 128. An unknown bone adds no
    // entry; an odd last value is left out.
    EXPECT_EQ(aFortify[3].m_strText, "Banner");
    EXPECT_EQ(aFortify[3].m_strText2, "128");
    EXPECT_EQ(aFortify[4].m_strText, "Gate");

    const SUpgradeEffect& rush = pSet->m_aResults[1].m_aEffects[0];
    // A rush value that isn't given is 0, while the weapon effect below uses 1 for several of its
    // own.
    EXPECT_EQ(rush.m_fRushAddForce, 0.0f);
    EXPECT_EQ(rush.m_fRushLossValue, 0.5f);
    const SUpgradeEffect& weapon = pSet->m_aResults[2].m_aEffects[0];
    EXPECT_EQ(weapon.m_strText, "Sword");
    // Omitted weapon values don't share one default: distance, recharge time and fight speed are
    // 1, force is 0 and the mesh set is -1.
    EXPECT_EQ(weapon.m_fDist, 1.0f);
    EXPECT_EQ(weapon.m_fForce, 0.0f);
    EXPECT_EQ(weapon.m_fRechargeTime, 1.0f);
    EXPECT_EQ(weapon.m_fFightSpeed, 1.0f);
    EXPECT_EQ(weapon.m_nWeaponMeshSet, -1);
    const SArmorDescription& armor = pSet->m_aResults[3].m_aEffects[0].m_Armor;
    EXPECT_EQ(armor.m_fArmorAbs, 2.0f);
    EXPECT_EQ(armor.m_fArmorRel, 1.0f);
    EXPECT_EQ(armor.m_fArmorStayAddition, 0.0f);
    // The rear pair follows the general values, defaults included: 2 from the given ArmorAbs and 1
    // from the ArmorRel that was left out.
    EXPECT_EQ(armor.m_fArmorAbsRear, 2.0f);
    EXPECT_EQ(armor.m_fArmorRelRear, 1.0f);
    const std::vector<SUpgradeEffect>& aMany = pSet->m_aResults[4].m_aEffects;
    // Resource and ResourceAddition are two keys but make a single effect.
    EXPECT_EQ(aMany[0].m_nResource, 2);
    EXPECT_EQ(aMany[0].m_nResourceAddition, 5);
    EXPECT_EQ(aMany[1].m_strText, "2");
    EXPECT_TRUE(aMany[1].m_strText2.IsEmpty());
    EXPECT_EQ(aMany[4].m_strText, "B");
    EXPECT_TRUE(s_aNotices.empty());
}

TEST_F(UnitTable, AMissingUpgradeTableLeavesNoUpgradesAndOneNotice)
{
    // The first table has no Buttons block and the second is never closed. Both count as a missing
    // upgrade table, and the units must load all the same.
    for (const char* pszUpgrades : {R"(Unit { Type = "Wall"  UpgradeButton { Name = "A" } })", "Buttons {"})
    {
        // The list is shared between the rounds, so without this the second round would count two
        // notices.
        s_aNotices.clear();
        ASSERT_TRUE(Load(UNITS, pszUpgrades));
        EXPECT_EQ(m_Manager.GetCount(), 2);
        EXPECT_EQ(m_Manager.GetUpgradeSet(0), nullptr);
        EXPECT_EQ(m_Manager.GetButtonImageCount(), 0);
        EXPECT_EQ(m_Manager.GetUpgradeIndex("Masonry"), 0); // the unit table's names stay
        // A table without Buttons is dropped before its units are read, so the name on its upgrade
        // button gets no index.
        EXPECT_EQ(m_Manager.GetUpgradeIndex("A"), -1);
        ASSERT_EQ(s_aNotices.size(), 1u) << pszUpgrades;
        EXPECT_NE(s_aNotices[0].find("Buttons"), std::string::npos);
    }
    EXPECT_FALSE(m_Manager.LoadUpgradeDescriptions((m_Temp / "missing.dat").c_str()));
}

TEST_F(UnitTable, RequirementsReadKeepDuplicatesAndAddSkipsThem)
{
    ASSERT_TRUE(Load(UNITS));
    const SRequirements& wall = Type("Wall").m_Requirements;
    // "Farm" is class 0, and naming it twice gives two entries, since reading doesn't look for
    // duplicates.
    ASSERT_EQ(wall.m_aRequiredBuildings.GetSize(), 2);
    EXPECT_EQ(wall.m_aRequiredBuildings[1], 0);

    m_Temp.Write("block.dat", R"(Block { RequiredWood = "5"  RequiredBuilding = "Farm", "Gate", "NoClass"
                                     RequiredUpgrade = "Masonry", "Walls"  RequiredTime = "2.5" })");
    CTextTree tree;
    ASSERT_TRUE(tree.Load((m_Temp / "block.dat").c_str(), CTextTree::ttREAD));
    SRequirements other;
    // Reading a record also registers upgrade names that are new to the manager. "Walls" becomes 1
    // here, so the order in which records are read decides the indices.
    other.Read(*tree.GetChild("Block"), m_Manager);
    EXPECT_EQ(m_Manager.GetUpgradeIndex("Walls"), 1);

    SRequirements sum = wall;
    sum.Add(other);
    EXPECT_EQ(sum.m_nWood, 5);
    SRequirements once;
    once.Add(wall);
    // Add compares with what it has already added too, so the two Farms of the wall shrink to one
    // in an empty record.
    EXPECT_EQ(once.m_aRequiredBuildings.GetSize(), 1);
    EXPECT_EQ(sum.m_fTime, 2.5f);
    // The wall's own duplicate stays; the other's Farm is not added again.
    ASSERT_EQ(sum.m_aRequiredBuildings.GetSize(), 4);
    EXPECT_EQ(sum.m_aRequiredBuildings[0], 0);
    EXPECT_EQ(sum.m_aRequiredBuildings[1], 0);
    // "Gate" is class 36. "NoClass" isn't known, yet it isn't skipped and goes in as the default
    // class 37.
    EXPECT_EQ(sum.m_aRequiredBuildings[2], 36);
    EXPECT_EQ(sum.m_aRequiredBuildings[3], 37);
    ASSERT_EQ(sum.m_aRequiredUpgrades.GetSize(), 2);
    // "Masonry" is in both records and is added once, which leaves only "Walls" to append.
    EXPECT_EQ(sum.m_aRequiredUpgrades[1], 1);
}

} // namespace
