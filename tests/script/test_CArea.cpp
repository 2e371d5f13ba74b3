/*
 * Reads small area files from the test bed's folder into a CArea and checks the fields that
 * result. Several tests use one object for more than one read, because what an earlier read left
 * behind shows whether the next one replaced it, added to it or left it alone. The last test
 * resets a filled area instead.
 */
#include "CampaignTestBed.h"

#include "script/CArea.h"

namespace
{
using AreaFile = CampaignTestBed;

TEST_F(AreaFile, TheFileFillsTheAreaAndAReadAgainDuplicatesNothing)
{
    CArea area;
    ASSERT_TRUE(area.ReadAreaFile("A", false));
    EXPECT_EQ(area.m_nMaxPlayers, 1u);
    EXPECT_EQ(area.m_afStartPlace[0], 100.0f);
    EXPECT_EQ(area.GetStartTime(), 8.0f);
    EXPECT_EQ(area.GetMinCameraHeight(), 20.0f);
    EXPECT_EQ(area.GetMaxCameraHeight(), 200.0f);
    // No Music line: the two default tracks.
    EXPECT_EQ(area.GetMusic(), (std::vector<std::string>{"AmbienceHeavy.mp3", "Ambience2.mp3"}));
    // A null name reads the same area again: appending would give 8 boundary points and 4 tracks.
    ASSERT_TRUE(area.ReadAreaFile(nullptr, false));
    EXPECT_EQ(area.m_aBoundary.GetSize(), 4);
    EXPECT_EQ(area.GetMusic().size(), 2u);

    m_Folder.Write("Data/Areas/M/M.are", "AREA PARAMETERS\nMusic = Battle.mp3\nAmbience = Wind.mp3\n"
                                         "[SKY]\nStartTime = 6\n");
    ASSERT_TRUE(area.ReadAreaFile("M", false));
    EXPECT_EQ(area.GetMusic(), (std::vector<std::string>{"Battle.mp3"}));
    EXPECT_EQ(area.GetAmbience(), "Wind.mp3");
    EXPECT_EQ(area.GetStartTime(), 6.0f); // keys hold in any section
    // M has no Boundary line, so the four points from A must be gone.
    EXPECT_EQ(area.m_aBoundary.GetSize(), 0);
}

TEST_F(AreaFile, AHeaderOnlyReadStopsAfterMaxPlayers)
{
    m_Folder.Write("Data/Areas/H/H.are",
                   "AREA PARAMETERS\nFarPlane = 700\nMaxPlayers = 3\nStartPlace = 7; 7\n"
                   "Boundary = 1; 1\n");
    CArea area;
    ASSERT_TRUE(area.ReadAreaFile("H", true));
    EXPECT_EQ(area.m_fFarPlane, 700.0f);
    EXPECT_EQ(area.m_nMaxPlayers, 3u);
    // A new CArea already holds 100 here; 7 would mean reading went on past MaxPlayers.
    EXPECT_EQ(area.m_afStartPlace[0], 100.0f);
    EXPECT_EQ(area.m_aBoundary.GetSize(), 0);
}

TEST_F(AreaFile, AMissingFileOrWrongHeaderChangesNothing)
{
    m_Folder.Write("Data/Areas/W/W.are", "FIRE SETTINGS\nMaxPlayers = 3\n");
    CArea area;
    // A is loaded first so that a failed read has something to spoil: W's 3 players or an emptied
    // boundary would show.
    ASSERT_TRUE(area.ReadAreaFile("A", false));
    for (const char* pszName : {"W", "Missing"})
    {
        EXPECT_FALSE(area.ReadAreaFile(pszName, false)) << pszName;
        EXPECT_EQ(area.m_aBoundary.GetSize(), 4) << pszName;
        EXPECT_EQ(area.m_nMaxPlayers, 1u) << pszName;
    }
}

TEST_F(AreaFile, ANewGameForgetsTheVisitAndTheStoredRecordsButKeepsTheFiles)
{
    CArea area;
    ASSERT_TRUE(area.ReadAreaFile("A", false));
    area.m_bVisited = true;
    area.m_aScriptEntities.push_back({1, 2.0f, 3.0f, 0});
    area.m_aStoredUnits.emplace_back();
    // Set by hand as a map setting, which the reset must keep, unlike the records above.
    area.m_afInvasionPeriods[0] = 40.0f;
    area.ResetForNewGame();
    EXPECT_FALSE(area.m_bVisited);
    EXPECT_TRUE(area.m_aScriptEntities.empty());
    EXPECT_TRUE(area.m_aStoredUnits.empty());
    EXPECT_EQ(area.m_afInvasionPeriods[0], 40.0f);
    EXPECT_EQ(area.m_aBoundary.GetSize(), 4);
}
} // namespace
