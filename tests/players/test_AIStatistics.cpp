// The computer players' statistics block: the frame rate of the last closed window (not a number
// before one, with the same text on every build), the running average of the sub-steps taken
// only while a window is open, and the lines the block shows in each state.

#include "players/AIStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

TEST(AIStatisticsTest, TheAverageTakesTheFirstValueThenHalvesTheWayOnlyWhileMeasuring)
{
    AIStatistics statistics;
    statistics.TakeUpdateSteps(9); // no window: ignored
    EXPECT_EQ(statistics.GetAverageSteps(), 0.0f);
    statistics.ToggleMeasureAt(0, 0.0);
    ASSERT_TRUE(statistics.IsMeasuring());
    statistics.TakeUpdateSteps(4);
    EXPECT_EQ(statistics.GetAverageSteps(), 4.0f);
    statistics.TakeUpdateSteps(8);
    EXPECT_EQ(statistics.GetAverageSteps(), 6.0f);
    statistics.ToggleMeasureAt(10, 1.0);
    statistics.TakeUpdateSteps(100); // closed again: ignored
    EXPECT_EQ(statistics.GetAverageSteps(), 6.0f);
    // A new window goes on from the kept average.
    statistics.ToggleMeasureAt(20, 2.0);
    statistics.TakeUpdateSteps(2);
    EXPECT_EQ(statistics.GetAverageSteps(), 4.0f);
}

TEST(AIStatisticsTest, TheBlockShowsTheLastClosedWindowAndNothingWhileOneIsOpen)
{
    AIStatistics statistics;
    // Nothing closed yet: 0 frames over 0 seconds, whatever sign the division gives its result.
    EXPECT_TRUE(std::isnan(statistics.GetAverageFps()));
    EXPECT_EQ(statistics.MakeLines(),
              (Lines{"AIStatistics", "Average FPS: nan; ", "Average AIUpdate: 0.00; "}));

    statistics.ToggleMeasureAt(100, 10.0);
    statistics.TakeUpdateSteps(3);
    EXPECT_EQ(statistics.MakeLines(), (Lines{"AIStatistics", "Average AIUpdate: 3.00; "}));

    statistics.ToggleMeasureAt(250, 13.0);
    EXPECT_DOUBLE_EQ(statistics.GetAverageFps(), 50.0);
    EXPECT_EQ(statistics.MakeLines(),
              (Lines{"AIStatistics", "Average FPS: 50.00; ", "Average AIUpdate: 3.00; "}));

    // A window closed in the frame it opened is 0 / 0 again.
    statistics.ToggleMeasureAt(300, 20.0);
    statistics.ToggleMeasureAt(300, 20.0);
    EXPECT_EQ(statistics.MakeLines()[1], "Average FPS: nan; ");
}
} // namespace
