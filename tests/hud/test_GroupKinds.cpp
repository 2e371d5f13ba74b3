// The group panel's kinds of units and the step between their icons.

#include "hud/GroupKinds.h"

#include <gtest/gtest.h>

#include <vector>

// Up to three kinds keep the first step. More kinds share three first steps, rounded toward zero:
// 30 with 4 kinds gives 90 / 4 = 22. With 5 kinds 90 / 5 = 18 falls under the second step, so 20
// is expected.
TEST(GroupKinds, TheStepSharesThreeRowsAmongTheKindsButNeverGoesBelowTheSecondStep)
{
    const struct
    {
        // The sign of nStep1 sets the direction and nStep2 counts by size alone: -30 and 20 with 8
        // kinds give -20.
        int32_t nStep1, nStep2, nKinds, nStep;
    } aCases[] = {
        {30, 20, 0, 30},
        {30, 20, 1, 30},
        {30, 20, 3, 30},
        {30, 20, 4, 22},
        {30, 20, 5, 20},
        {30, 20, 8, 20},
        {30, 20, 10, 20},
        {40, 10, 6, 20},
        {40, 10, 9, 13},
        {40, 10, 10, 12},
        {0, 0, 10, 0},
        // A rising column: the sizes as above, upwards.
        {-30, -20, 2, -30},
        {-30, -20, 4, -22},
        {-30, -20, 8, -20},
        {-30, 20, 8, -20},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(GroupKinds::GetIconStep(c.nStep1, c.nStep2, c.nKinds), c.nStep)
            << c.nStep1 << "/" << c.nStep2 << " with " << c.nKinds;
}

// The cap works in the order of adding, before the sort. Types 10 down to 1 fill the list, so type
// 0 is dropped though it would sort first, while the last 10 still raises its kind's count to 2.
TEST(GroupKinds, MembersAreCountedByTypeAndCarriedThingSortedAndCappedAtTen)
{
    using GroupKinds::gcEXPLOSIVE;
    using GroupKinds::gcLADDER;
    using GroupKinds::gcNOTHING;
    struct SMember
    {
        int32_t nType, nVariant;
    };
    struct SExpected
    {
        int32_t nType, nVariant, nCount;
    };
    const struct
    {
        const char* pszName;
        std::vector<SMember> aMembers;
        std::vector<SExpected> aKinds;
    } aCases[] = {
        {"empty", {}, {}},
        {"two soldiers, one with a ladder",
         {{7, gcNOTHING}, {7, gcLADDER}},
         {{7, gcNOTHING, 1}, {7, gcLADDER, 1}}},
        {"sorted by type, then by what is carried",
         {{9, gcLADDER}, {3, gcNOTHING}, {9, gcEXPLOSIVE}, {3, gcNOTHING}, {9, gcLADDER}},
         {{3, gcNOTHING, 2}, {9, gcEXPLOSIVE, 1}, {9, gcLADDER, 2}}},
        {"eleven kinds: the first ten listed, the eleventh's members not shown",
         {{10, 0}, {9, 0}, {8, 0}, {7, 0}, {6, 0}, {5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}, {10, 0}},
         {{1, 0, 1},
          {2, 0, 1},
          {3, 0, 1},
          {4, 0, 1},
          {5, 0, 1},
          {6, 0, 1},
          {7, 0, 1},
          {8, 0, 1},
          {9, 0, 1},
          {10, 0, 2}}},
    };
    // One list serves all cases, so Clear must leave no kinds or counts behind.
    GroupKinds::CKindList kinds;
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        kinds.Clear();
        for (const SMember& member : c.aMembers)
            kinds.Add(member.nType, member.nVariant);
        kinds.Sort();
        // A wrong count ends the test here, before the loop could index past the end of aKinds.
        ASSERT_EQ(kinds.Count(), static_cast<int32_t>(c.aKinds.size()));
        for (int32_t i = 0; i < kinds.Count(); ++i)
        {
            EXPECT_EQ(kinds[i].m_nType, c.aKinds[static_cast<size_t>(i)].nType) << i;
            EXPECT_EQ(kinds[i].m_nVariant, c.aKinds[static_cast<size_t>(i)].nVariant) << i;
            EXPECT_EQ(kinds[i].m_nCount, c.aKinds[static_cast<size_t>(i)].nCount) << i;
        }
    }
}
