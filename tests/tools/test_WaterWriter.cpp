// The data tool's lake: its level and box from a height picture, and the sample area's file as the
// game reads it.

#include "SampleDataFolder.h"
#include "datatool/WaterWriter.h"
#include "water/CNeptune.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(WaterWriter, LakeFillsTheLowestGroundUpToItsLevel)
{
    // 4 × 4 grey values, top row first: one low vertex at picture row 2, column 1 (world y = 1).
    std::vector<uint8_t> aGrey(16, 128);
    aGrey[2 * 4 + 1] = 100;
    float fLevel = 0.0f;
    int32_t aRect[4] = {};
    std::string sError;
    ASSERT_TRUE(DataTool::FindLake(aGrey, 4, 4.0f, 0.5f, 10, fLevel, aRect, sError)) << sError;
    EXPECT_FLOAT_EQ(fLevel, (110 * 20 - 2550) * 0.025f);
    EXPECT_EQ(aRect[0], 0);
    EXPECT_EQ(aRect[1], 0);
    EXPECT_EQ(aRect[2], 8);
    EXPECT_EQ(aRect[3], 8);
    // A flat picture still has ground below a level above its lowest value; a tiny one is refused.
    EXPECT_FALSE(DataTool::FindLake(std::vector<uint8_t>(1, 0), 1, 4.0f, 0.5f, 10, fLevel, aRect, sError));
}

TEST(WaterWriter, SampleAreaHasOneLakeBelowThePlain)
{
    CNeptune neptune;
    neptune.Prepare();
    CStr sError;
    const std::string sPath = SampleDataFolder() + "/Areas/CastelonTest/CastelonTest.water";
    ASSERT_TRUE(neptune.LoadWaterFile(sPath.c_str(), sError)) << sError.GetString();
    ASSERT_EQ(neptune.GetBodyCount(), 1);
    const CWater& lake = *neptune.GetBody(0);
    EXPECT_LT(lake.BaseLevel, 0.0f);
    ASSERT_EQ(lake.m_aArea.GetCount(), 1);
    EXPECT_GT(lake.m_aArea[0].GetWidth(), 100);
    EXPECT_EQ(neptune.GetWaterLevel(2000.0f, 2000.0f), NO_WATER_LEVEL);
}
