#include "CampaignTestBed.h"

#include "core/CBinaryFile.h"
#include "core/Random.h"
#include "script/CArea.h"

#include <cmath>

namespace
{
using StrategicMap = CampaignTestBed;

std::vector<std::string> LinkNames(const CArea& area)
{
    std::vector<std::string> aNames;
    for (const CArea* pLink : area.GetLinks())
        aNames.push_back(pLink->GetName());
    return aNames;
}

std::string SaveToBytes(CGlobalWorld& map, const std::string& sPath)
{
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        EXPECT_TRUE(map.SaveLoad(file, true));
    }
    return ReadBytes(sPath);
}

bool LoadFromBytes(CGlobalWorld& map, const std::string& sPath, const std::string& sBytes)
{
    WriteBytes(sPath, sBytes);
    CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
    return map.SaveLoad(file, false);
}

TEST_F(StrategicMap, TheFileAndTheScanListTheAreasAndLinkThemBothWays)
{
    CGlobalWorld map;
    ASSERT_TRUE(map.ReadGlobalWorldFile());
    // The file's three in file order, then the one folder the scan takes: E has no ".land", "menu"
    // never counts and B is listed already.
    ASSERT_EQ(map.GetAreaCount(), 4);
    const char* const NAMES[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(map.GetArea(i)->GetName(), NAMES[i]);
        EXPECT_EQ(map.GetArea(i)->GetIndex(), i);
    }
    // Listed in both blocks, stored once in each; the link to no area is left out.
    EXPECT_EQ(LinkNames(*map.GetArea(0)), (std::vector<std::string>{"B"}));
    EXPECT_EQ(LinkNames(*map.GetArea(1)), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(LinkNames(*map.GetArea(2)), (std::vector<std::string>{"B"}));

    const CArea& b = *map.GetArea(1);
    EXPECT_EQ(b.m_strTownType, "Fort");
    EXPECT_EQ(b.m_strMapBW, "Data\\Maps\\BBW.tga");
    EXPECT_EQ(b.m_nMapRotated, 90);
    EXPECT_EQ(b.m_afInvasionPeriods[0], 30.0f);
    EXPECT_EQ(b.m_afInvasionPeriods[1], -1.0f);
    EXPECT_EQ(b.m_afInvasionGroupSizes[2], 20.0f);
    EXPECT_EQ(b.m_anStones[0], 2);

    // The scanned area: pictures beside its files, only the head of its file read.
    const CArea& d = *map.GetArea(3);
    EXPECT_TRUE(d.m_bFoundByScan);
    EXPECT_EQ(d.m_strMapColor, "..\\..\\Data/Areas/D\\D.tga");
    EXPECT_EQ(d.m_strMapBW, "..\\..\\Data/Areas/D\\DBW.tga");
    EXPECT_EQ(d.m_nMaxPlayers, 4u);
    EXPECT_EQ(d.m_afStartPlace[0], 100.0f); // after MaxPlayers: not read

    std::remove((m_Folder / "Data/Areas/GlobalWorld.dat").c_str());
    Platform::FlushPathCache();
    CGlobalWorld empty;
    EXPECT_FALSE(empty.ReadGlobalWorldFile());
    EXPECT_EQ(empty.GetAreaCount(), 0); // and no scan either
}

TEST_F(StrategicMap, MapPositionsAndTravelDistances)
{
    CGlobalWorld map;
    for (int i = 0; i < 14; ++i)
        map.AddArea(new CArea);
    const struct
    {
        int nIndex;
        float fX, fY;
    } aCases[] = {{0, 114, 124}, {1, 198, 156}, {11, 612, 444}, {12, 662, 444}, {13, 662, 444}};
    for (const auto& c : aCases)
    {
        const SPoint2D point = map.GetMapPosition(map.GetArea(c.nIndex));
        EXPECT_EQ(point.x, c.fX) << c.nIndex;
        EXPECT_EQ(point.y, c.fY) << c.nIndex;
    }
    EXPECT_EQ(map.GetMapDistance(map.GetArea(1)), 0.0f); // no current area
    map.m_pCurrentArea = map.GetArea(0);
    EXPECT_NEAR(map.GetMapDistance(map.GetArea(1)), 89.88f, 0.01f);
    EXPECT_EQ(map.GetMapDistance(nullptr), 0.0f);
}

TEST_F(StrategicMap, TravelMovesTheClockAndAFirstVisitGoesOnToTheStartHour)
{
    CGlobalWorld map;
    ASSERT_TRUE(map.ReadGlobalWorldFile());
    CStateClock& clock = m_Host.m_Clock;
    clock.m_dDayTime = 10.0 * 3600.0;

    const uint32_t nDraws = GetRandomSeed();
    ASSERT_TRUE(map.LoadArea("a")); // names compare without regard to case
    EXPECT_EQ(map.m_pCurrentArea, map.GetArea(0));
    EXPECT_NE(GetRandomSeed(), nDraws); // the loading picture's draw
    // A first visit: no travel, and the day goes on to the next 8 o'clock.
    EXPECT_EQ(clock.m_dGameTime, 0.0);
    EXPECT_NEAR(clock.m_dDayTime, 32.0 * 3600.0, 1e-6);
    EXPECT_TRUE(map.GetArea(0)->m_bVisited);

    ASSERT_TRUE(map.LoadArea("B"));
    EXPECT_NEAR(clock.m_dGameTime, 89.88, 0.01);
    const double dDayAtB = clock.m_dDayTime;
    EXPECT_NEAR(std::fmod(dDayAtB / 3600.0, 24.0), 8.0, 1e-6);

    // A return: only the travel time.
    ASSERT_TRUE(map.LoadArea("A"));
    EXPECT_NEAR(clock.m_dGameTime, 2 * 89.88, 0.02);
    EXPECT_NEAR(clock.m_dDayTime - dDayAtB, 89.88, 0.01);

    // A name with no area and no file, or one that is not a folder name: nothing changes.
    for (const char* pszName : {"Nowhere", "..", "../A", ""})
    {
        EXPECT_FALSE(map.LoadArea(pszName)) << pszName;
        EXPECT_EQ(map.m_pCurrentArea, map.GetArea(0)) << pszName;
    }
    EXPECT_EQ(map.GetAreaCount(), 4);
    EXPECT_NEAR(clock.m_dGameTime, 2 * 89.88, 0.02);

    // A new game forgets the visits; with no start area named, single play starts in the first.
    map.m_strStartArea.clear();
    map.StartNewGame();
    EXPECT_EQ(map.m_strStartArea, "A");
    EXPECT_EQ(map.m_pCurrentArea, map.GetArea(0));
    EXPECT_FALSE(map.GetArea(1)->m_bVisited);
}

TEST_F(StrategicMap, EachFrameUpdatesTheCurrentAreaAndOneOtherInTurn)
{
    const struct
    {
        int nAreas;
        int nCurrent;
        std::vector<int> aTurns;
    } aCases[] = {
        {3, 0, {1, 2, 1, 2}},
        {3, 1, {2, 0, 2, 0}},
        {3, 2, {1, 0, 1, 0}},
        {1, 0, {0, 0}},
    };
    for (const auto& c : aCases)
    {
        CGlobalWorld map;
        for (int i = 0; i < c.nAreas; ++i)
            map.AddArea(new CArea);
        map.m_pCurrentArea = map.GetArea(c.nCurrent);
        std::vector<int> aTurns;
        for (size_t i = 0; i < c.aTurns.size(); ++i)
        {
            map.Update();
            aTurns.push_back(map.GetTurnIndex());
        }
        EXPECT_EQ(aTurns, c.aTurns) << c.nAreas << " areas, current " << c.nCurrent;
    }
    // Without a current area (a start area that could not be loaded) nothing happens.
    CGlobalWorld empty;
    empty.Update();
    EXPECT_EQ(empty.GetTurnIndex(), 0);
}

TEST_F(StrategicMap, SaveLoadSaveIsIdenticalAndARefusedLoadChangesNothing)
{
    CGlobalWorld map;
    ASSERT_TRUE(map.ReadGlobalWorldFile());
    ASSERT_TRUE(map.LoadArea("B"));
    map.GetArea(1)->m_aScriptEntities.push_back({3, 10.0f, 20.0f, 1});
    map.GetArea(2)->m_nTownLevel = 3;
    map.m_bGlobalMission = true;
    map.Update();
    const std::string sPath = m_Folder / "map.sav";
    const std::string sSaved = SaveToBytes(map, sPath);

    CGlobalWorld loaded;
    ASSERT_TRUE(loaded.ReadGlobalWorldFile());
    ASSERT_TRUE(LoadFromBytes(loaded, sPath, sSaved));
    EXPECT_EQ(loaded.m_pCurrentArea, loaded.GetArea(1));
    EXPECT_EQ(loaded.GetArea(2)->m_nTownLevel, 3);
    ASSERT_EQ(loaded.GetArea(1)->m_aScriptEntities.size(), 1u);
    EXPECT_EQ(loaded.GetArea(1)->m_aScriptEntities[0].m_fY, 20.0f);
    EXPECT_TRUE(loaded.m_bGlobalMission);
    EXPECT_EQ(LinkNames(*loaded.GetArea(1)), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(SaveToBytes(loaded, sPath), sSaved);

    // Damaged sections: each refused, the map as it was.
    const auto patched = [&](size_t nOffset, const std::string& sBytes)
    {
        std::string s = sSaved;
        s.replace(nOffset, sBytes.size(), sBytes);
        return s;
    };
    const std::string sNameA = std::string("\x01\x00\x00\x00", 4) + "A";
    const size_t nName = sSaved.find(sNameA);
    ASSERT_NE(nName, std::string::npos);
    const std::string sColor = std::string("\x0F\x00\x00\x00", 4) + "Data\\Maps\\B.tga";
    const size_t nColor = sSaved.find(sColor);
    ASSERT_NE(nColor, std::string::npos);
    const std::string aDamaged[] = {
        sSaved.substr(0, sSaved.size() - 3),            // cut short
        patched(8, std::string("\x07\x00\x00\x00", 4)), // current index past the areas
        patched(4, std::string("\xFF\xFF\xFF\x7F", 4)), // an area count beyond the file
        patched(nName + 4, "/"),                        // a saved name that is no folder name
        patched(nColor + 4, "/etc/Maps/B.tga"),         // a picture outside Data
    };
    for (const std::string& sBytes : aDamaged)
    {
        EXPECT_FALSE(LoadFromBytes(loaded, sPath, sBytes));
        EXPECT_EQ(loaded.m_pCurrentArea, loaded.GetArea(1));
        EXPECT_EQ(loaded.GetAreaCount(), 4);
        EXPECT_EQ(loaded.GetArea(1)->m_aScriptEntities.size(), 1u);
    }
    EXPECT_EQ(SaveToBytes(loaded, sPath), sSaved);
}
} // namespace
