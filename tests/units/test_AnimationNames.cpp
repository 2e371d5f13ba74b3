// The animation name table and the small code tables of the model descriptions.

#include "units/AnimationNames.h"
#include "units/CUnitDescriptionManager.h"
#include "units/ModelCodeNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

// Ids do not follow from row positions, because the numbering jumps: Catch1 is 65609 but Catch2 is
// 65616. From Idle at 65537 to the last id, 65862, there are 326 values for 222 rows, so at least
// 104 stay unused. Each pair is checked from name to id and back.
TEST(AnimationNames, NamesAndIdsMatchBothWaysAcrossTheRestarts)
{
    struct
    {
        const char* pszName;
        uint32_t nId;
    } const aCases[] = {
        {"Idle", 65537},          {"Attack1", 65552},
        {"Targeting1", 65580},    {"Catch1", 65609},
        {"Catch2", 65616},        {"Catch4", 65618},
        {"StayHold", 65624},      {"Release", 65636},
        {"Prey", 65626},          {"Food", 65627},
        {"StayHoldSmall", 65635}, {"Press", 65625},
        {"Size", 65637},          {"Build", 65647},
        {"Repair", 65649},        {"IdleBurden6", 65695},
        {"TurnBurden1", 65792},   {"Work4", 65807},
        {"Work5", 65809},         {"Idle2", 65811},
        {"Listen", 65858},        {"--- Do not use this here 4 ---", 65862},
    };
    for (const auto& c : aCases)
    {
        EXPECT_EQ(FindAnimationId(c.pszName), c.nId) << c.pszName;
        EXPECT_STREQ(CUnitDescriptionManager::GetAnimationName(c.nId), c.pszName) << c.nId;
    }
}

TEST(AnimationNames, TheTableHas222RowsWithDistinctIds)
{
    // Sets drop duplicates, so a size of 222 after the loop means that no id and no name was
    // repeated.
    std::set<uint32_t> ids;
    std::set<std::string> names;
    const char* pszName = nullptr;
    uint32_t nId = 0;
    for (int i = 0; i < ANIMATION_NAME_COUNT; ++i)
    {
        ASSERT_TRUE(GetAnimationRow(i, pszName, nId));
        ids.insert(nId);
        names.insert(pszName);
    }
    EXPECT_EQ(ids.size(), 222u);
    EXPECT_EQ(names.size(), 222u);
    // The last row carries the highest id.
    EXPECT_EQ(nId, 65862u);
    EXPECT_EQ(*ids.rbegin(), 65862u);
    // Row indices start at zero, so 222 is one past the last row. Together with the set sizes this
    // fixes the row count: an extra row holding a duplicate would slip past the sets but be found
    // here.
    EXPECT_FALSE(GetAnimationRow(222, pszName, nId));
    EXPECT_FALSE(GetAnimationRow(-1, pszName, nId));
}

// The two directions signal a miss differently: an unknown id gives a null name, an unknown name
// gives id 0. Zero is free for this because it names no row itself.
TEST(AnimationNames, UnknownIdsAndNamesGiveNothing)
{
    // Ids the restarts skip, ids outside the table and the ids of mesh-set effects.
    for (uint32_t nId : {0u, 65536u, 65610u, 65615u, 65648u, 65808u, 65863u, 0x11000u})
        EXPECT_EQ(CUnitDescriptionManager::GetAnimationName(nId), nullptr) << nId;
    // Near misses show that the whole name must match: a trailing space or an added digit is
    // enough to fail, even in the lookup that ignores case.
    for (const char* pszName : {"", "Idle ", "Idle1", "Targeting21", "Attack10", "Nothing"})
    {
        EXPECT_EQ(FindAnimationId(pszName), 0u) << pszName;
        EXPECT_EQ(FindAnimationIdNoCase(pszName), 0u) << pszName;
    }
    EXPECT_EQ(FindAnimationId(nullptr), 0u);
    EXPECT_EQ(FindAnimationIdNoCase(nullptr), 0u);
}

TEST(AnimationNames, CaseMattersOnlyToTheExactLookup)
{
    EXPECT_EQ(CUnitDescriptionManager::FindAnimationByName("idle"), 0u);
    EXPECT_EQ(FindAnimationIdNoCase("idle"), 65537u);
    EXPECT_EQ(FindAnimationIdNoCase("TURNBURDEN1"), 65792u);
    EXPECT_EQ(FindAnimationIdNoCase("--- do NOT use this here 1 ---"), 65859u);
}

// Every name goes through both lookups, so a zero in one column also shows that the name does not
// belong to that table. "Head" is targeting kind 5 while "HeadLength" is only tweening kind 1, so
// a matching prefix is not enough. "Attack5" gives 10 and "Attack6" falls back to 0.
TEST(ModelCodeNames, TargetingAndTweeningKindsIgnoreCase)
{
    struct
    {
        const char* pszName;
        int nTargeting;
        int nTweening;
    } const aCases[] = {
        {"Throw", 1, 0},     {"blend", 2, 0},      {"ATTACK", 3, 0},    {"Look", 4, 0},
        {"Head", 5, 0},      {"Bend", 6, 0},       {"attack2", 7, 0},   {"Attack5", 10, 0},
        {"Attack6", 0, 0},   {"HeadLength", 0, 1}, {"headwidth", 0, 2}, {"TailLength", 0, 3},
        {"TAILWIDTH", 0, 4}, {"level", 0, 5},      {"", 0, 0},
    };
    for (const auto& c : aCases)
    {
        EXPECT_EQ(FindTargetingTypeNoCase(c.pszName), c.nTargeting) << c.pszName;
        EXPECT_EQ(FindTweeningTypeNoCase(c.pszName), c.nTweening) << c.pszName;
    }
    // The event lookup is exact, unlike the two above: "throw" in lower case finds nothing.
    EXPECT_EQ(FindAnimationEventByName("Throw"), 1);
    EXPECT_EQ(FindAnimationEventByName("throw"), 0);
    EXPECT_EQ(FindTargetingTypeNoCase(nullptr), 0);
    EXPECT_EQ(FindTweeningTypeNoCase(nullptr), 0);
}

// Zero means no such bone, and a null name gives it too.
TEST(ModelCodeNames, TheExactBoneLookupMindsCase)
{
    EXPECT_EQ(CUnitDescriptionManager::FindBoneByName("Weapon"), 26);
    EXPECT_EQ(CUnitDescriptionManager::FindBoneByName("weapon"), 0);
    EXPECT_EQ(CUnitDescriptionManager::FindBoneByName("Bip01 R Foot"), 39);
    // This code is above 255, so a bone code does not fit in one byte.
    EXPECT_EQ(CUnitDescriptionManager::FindBoneByName("Inner30"), 257);
    EXPECT_EQ(CUnitDescriptionManager::FindBoneByName("Nothing"), 0);
    EXPECT_EQ(CUnitDescriptionManager::FindBoneByName(nullptr), 0);
}

} // namespace
