// The query buffers: their first capacities, growth to twice the need, clearing, and freeing.

#include "movement/UnitQueryBuffers.h"

#include <gtest/gtest.h>

namespace
{
class UnitQueryBuffers : public ::testing::Test
{
protected:
    void SetUp() override { AllocUnitQueryBuffers(); }
    void TearDown() override { FreeUnitQueryBuffers(); }
};

TEST_F(UnitQueryBuffers, StartWithTheirCapacitiesAndFreeToNothing)
{
    EXPECT_EQ(GetObstacleFlagCapacity(), 20);
    EXPECT_EQ(GetHandicapFlagCapacity(), 40);
    EXPECT_EQ(GetNodeFlagCapacity(), 10);
    EXPECT_EQ(GetByteFlagCapacity(), 20);
    FreeUnitQueryBuffers();
    EXPECT_EQ(GetObstacleFlags(), nullptr);
    EXPECT_EQ(GetByteFlags(), nullptr);
    EXPECT_EQ(GetObstacleFlagCapacity(), 0);
    // A query without buffers makes them on first use.
    ClearVisitFlags(3, nullptr, 0);
    ASSERT_NE(GetObstacleFlags(), nullptr);
    EXPECT_EQ(GetObstacleFlagCapacity(), 20);
}

TEST_F(UnitQueryBuffers, GrowToTwiceTheNeedAndClearWhatTheyHold)
{
    struct SCase
    {
        int nNeed;
        int nCapacity;
    };
    const SCase aCases[] = {{5, 20}, {20, 20}, {21, 42}, {30, 42}, {43, 86}};
    for (const SCase& c : aCases)
    {
        GetByteFlags()[GetByteFlagCapacity() - 1] = 7;
        ClearByteFlags(c.nNeed);
        ASSERT_EQ(GetByteFlagCapacity(), c.nCapacity) << c.nNeed;
        for (int i = 0; i < GetByteFlagCapacity(); ++i)
            ASSERT_EQ(GetByteFlags()[i], 0) << c.nNeed << " at " << i;

        GetObstacleFlags()[GetObstacleFlagCapacity() - 1] = 9;
        ClearVisitFlags(c.nNeed, nullptr, 0);
        ASSERT_EQ(GetObstacleFlagCapacity(), c.nCapacity) << c.nNeed;
        for (int i = 0; i < GetObstacleFlagCapacity(); ++i)
            ASSERT_EQ(GetObstacleFlags()[i], 0) << c.nNeed << " at " << i;
    }
    // Without a platform the shape and node flags are left alone.
    EXPECT_EQ(GetHandicapFlagCapacity(), 40);
    EXPECT_EQ(GetNodeFlagCapacity(), 10);
}
} // namespace
