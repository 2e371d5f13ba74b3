// The areas' lairs, production, ticker lines, town energy and groups on the strategic map: a small
// campaign (CampaignTestBed) with a unit table of its own, a map read from its file and an
// interface that records the ticker.

#include "CampaignTestBed.h"
#include "RecordingScreens.h"

#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/CoreServices.h"
#include "core/Random.h"
#include "platform/TempFolder.h"
#include "script/CArea.h"
#include "script/CVirtualUnitsGroup.h"
#include "script/ScriptServices.h"
#include "units/CModelDescriptionReader.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"

#include <cmath>
#include <cstring>
#include <set>

namespace
{
constexpr const char* UNITS = R"(
Unit { Type = "Wolf" }
Unit { Type = "Bear" }
Unit
{
    Type = "Wolf_Den"
    Lair
    {
        MonsterHoursToBuild = 1
        ProductAI = "Monster"
        Product = "Wolf", 3
        Product = "Bear", 1
    }
}
Unit
{
    Type = "Village"
    Lair
    {
        MonsterHoursToBuild = 1
        ProductAI = "Human"
        Product = "Wolf", 5
    }
}
Unit { Type = "Bear_Den" }
)";

// B may hold two wolf dens on three places; a fourth place is a bear den's.
constexpr const char* B_LAIRS = R"(Types
{
    Type { Name = "Wolf_Den"  Quantity = 2 }
    Type { Name = "Village"  Quantity = 4 }
    Type { Name = "Unknown"  Quantity = 1 }
}
Lair
{
    Unit = "Wolf_Den"
    X = 10
    Y = 20
    Head = 1.5
}
Lair
{
    Unit = "Bear_Den"
    X = 30
    Y = 40
}
Lair
{
    Unit = "Wolf_Den"
    X = 50
    Y = 60
    Norm = 1
}
Lair
{
    Unit = "Wolf_Den"
    X = 70
    Y = 80
}
)";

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

std::string Int(int32_t n)
{
    return std::string(reinterpret_cast<const char*>(&n), 4);
}

class AreaLairs : public CampaignTestBed
{
protected:
    void SetUp() override
    {
        CampaignTestBed::SetUp();
        m_Folder.Write("Data/Areas/B/B.lair", B_LAIRS);
        m_Folder.Write("Units.dat", UNITS);
        ASSERT_TRUE(m_Units.LoadUnitDescriptions((m_Folder / "Units.dat").c_str(), m_Reader, nullptr));
        m_pOldUnits = g_GameTables.m_pUnitDescriptions;
        g_GameTables.m_pUnitDescriptions = &m_Units;
        m_pOldScreens = g_pScriptScreens;
        g_pScriptScreens = &m_Screens;
        m_pOldConsole = g_pConsole;
        g_pConsole = nullptr;
        SetRandomSeed(1234);
        ASSERT_TRUE(m_Map.ReadGlobalWorldFile());
        g_pGlobalWorld = &m_Map;
        ASSERT_TRUE(m_Map.LoadArea("A"));
    }
    void TearDown() override
    {
        g_pConsole = m_pOldConsole;
        g_pScriptScreens = m_pOldScreens;
        g_GameTables.m_pUnitDescriptions = m_pOldUnits;
        CampaignTestBed::TearDown();
    }
    CArea& Area(const char* pszName) { return *m_Map.FindAreaByName(pszName); }

    CModelDescriptionReader m_Reader{nullptr, nullptr};
    CUnitDescriptionManager m_Units;
    CRecordingScreens m_Screens;
    CGlobalWorld m_Map;

private:
    CUnitDescriptionManager* m_pOldUnits = nullptr;
    IScriptScreens* m_pOldScreens = nullptr;
    CConsole* m_pOldConsole = nullptr;
};

TEST_F(AreaLairs, TheLairFileGivesTypesAndPlacementsInOrder)
{
    const CArea& b = Area("B");
    ASSERT_EQ(b.m_aLairTypes.size(), 3u);
    EXPECT_EQ(b.m_aLairTypes[0].m_strName, "Wolf_Den");
    EXPECT_EQ(b.m_aLairTypes[0].m_nQuantity, 2u);
    EXPECT_EQ(b.m_aLairTypes[1].m_nQuantity, 4u);
    ASSERT_EQ(b.m_aLairPlacements.size(), 4u);
    EXPECT_EQ(b.m_aLairPlacements[1]->m_strName, "Bear_Den");
    EXPECT_EQ(b.m_aLairPlacements[0]->m_fHead, 1.5f);
    EXPECT_EQ(b.m_aLairPlacements[2]->m_bNorm, 1);
    EXPECT_EQ(b.m_aLairPlacements[3]->m_fY, 80.0f);
    // No file: nothing.
    EXPECT_TRUE(Area("C").m_aLairTypes.empty());
    EXPECT_TRUE(Area("C").m_aLairPlacements.empty());
    // Only monster lairs the unit table knows count; a Village makes humans.
    EXPECT_EQ(b.GetLairCapacityUnits(), 2);
    EXPECT_EQ(b.GetMaxMonsters(), 2 * 4);

    struct SCase
    {
        const char* pszFile;
        std::vector<uint32_t> aQuantities;
    };
    const SCase aCases[] = {
        // Two Types blocks: all types are ignored.
        {"Types { Type { Name = \"Wolf_Den\" Quantity = 2 } }\nTypes { Type { Name = \"Bear\" } }", {}},
        // The sum is bounded: the type that passes the bound keeps what is left, later ones nothing.
        {"Types { Type { Name = \"A\" Quantity = 4000000000 } Type { Name = \"B\" Quantity = 5 } }",
         {10000, 0}},
        {"Types { Type { Name = \"A\" Quantity = 9998 } Type { Name = \"B\" Quantity = 5 } }", {9998, 2}},
        {"Types { Type { Name = \"A\" } }", {0}},
    };
    for (const SCase& c : aCases)
    {
        m_Folder.Write("Data/Areas/C/C.lair", c.pszFile);
        CArea& area = Area("C");
        area.ReadLairFile();
        std::vector<uint32_t> aGot;
        for (const SLairType& type : area.m_aLairTypes)
            aGot.push_back(type.m_nQuantity);
        EXPECT_EQ(aGot, c.aQuantities) << c.pszFile;
    }
}

TEST_F(AreaLairs, TheChoiceTakesOnlyFreePlacementsOfTheDrawnType)
{
    m_Folder.Write("Data/Areas/C/C.lair", "Types { Type { Name = \"Wolf_Den\" Quantity = 2 } }\n"
                                          "Lair { Unit = \"Wolf_Den\" }\nLair { Unit = \"Bear_Den\" }\n"
                                          "Lair { Unit = \"Wolf_Den\" }\nLair { Unit = \"Wolf_Den\" }\n");
    CArea& c = Area("C");
    c.ReadLairFile();
    std::set<int32_t> aSeen;
    for (uint32_t nSeed = 0; nSeed < 200; ++nSeed)
    {
        SetRandomSeed(nSeed);
        c.ChooseNextLair(true);
        EXPECT_EQ(c.m_nChosenLairType, 0);
        aSeen.insert(c.m_nChosenPlacement);
    }
    EXPECT_EQ(aSeen, (std::set<int32_t>{0, 2, 3}));

    // Standing lairs take their place and one of their type; a dying one takes nothing.
    auto pLair = std::make_unique<SLair>();
    pLair->m_nUnitType = m_Units.GetIndexByName("Wolf_Den");
    pLair->m_nPlacement = 2;
    c.m_aLairs.push_back(std::move(pLair));
    aSeen.clear();
    for (uint32_t nSeed = 0; nSeed < 200; ++nSeed)
    {
        SetRandomSeed(nSeed);
        c.ChooseNextLair(true);
        aSeen.insert(c.m_nChosenPlacement);
    }
    EXPECT_EQ(aSeen, (std::set<int32_t>{0, 3}));
    // Both dens stand: nothing is left to choose, and without force a choice stays.
    auto pSecond = std::make_unique<SLair>();
    pSecond->m_nUnitType = m_Units.GetIndexByName("Wolf_Den");
    pSecond->m_nPlacement = 0;
    c.m_aLairs.push_back(std::move(pSecond));
    c.ChooseNextLair(true);
    EXPECT_EQ(c.m_nChosenLairType, -1);
    EXPECT_EQ(c.m_nChosenPlacement, -1);
    c.m_nChosenLairType = 0;
    c.ChooseNextLair(false);
    EXPECT_EQ(c.m_nChosenLairType, 0);

    // The largest file the reader accepts is chosen from without a list of ten thousand entries,
    // and draws two numbers exactly as a small one does.
    m_Folder.Write("Data/Areas/C/C.lair", "Types { Type { Name = \"Bear_Den\" Quantity = 9999 }\n"
                                          "Type { Name = \"Wolf_Den\" Quantity = 1 } }\n"
                                          "Lair { Unit = \"Wolf_Den\" }\n");
    c.m_aLairs.clear();
    c.ReadLairFile();
    SetRandomSeed(77);
    c.ChooseNextLair(true);
    const uint32_t nAfter = GetRandomSeed();
    SetRandomSeed(77);
    const int r1 = NextRandom();
    EXPECT_EQ(c.m_nChosenLairType, (10000 * r1) >> 15 == 9999 ? 1 : -1);
    EXPECT_EQ(GetRandomSeed() == nAfter, c.m_nChosenLairType == -1);
}

TEST_F(AreaLairs, MonstersBuildTheNextLairAtTwentyWorkersAtMost)
{
    CArea& b = Area("B");
    SetRandomSeed(5);
    b.ChooseNextLair(true);
    // Types drawn until a Wolf_Den (1 hour) is chosen.
    for (uint32_t nSeed = 6; b.m_nChosenLairType != 0; ++nSeed)
    {
        SetRandomSeed(nSeed);
        b.ChooseNextLair(true);
    }
    const int32_t nChosen = b.m_nChosenPlacement;
    CVirtualUnitsGroup& group = b.m_MonsterGroups.Add();
    for (int i = 0; i < 25; ++i)
        group.AddUnits({m_Units.GetIndexByName("Wolf"), 0});
    b.m_nRememberedMonsters = 25;
    EXPECT_EQ(b.GetNumberOfMonsters(), 25);
    b.UpdateLairProduction(179.0f);
    EXPECT_EQ(b.m_fProductionProgress, 20.0f * 179.0f);
    EXPECT_EQ(b.m_nChosenPlacement, nChosen);
    b.UpdateLairProduction(1.0f);
    // Done: a new choice starts from nothing (the lair itself is never built).
    EXPECT_EQ(b.m_fProductionProgress, 0.0f);
    EXPECT_TRUE(b.m_aLairs.empty());
    EXPECT_TRUE(m_Screens.m_aLines.empty());

    // Production off: the clock stands.
    m_Map.m_bLairProduction = 0;
    b.m_nChosenLairType = 0;
    b.UpdateLairProduction(100.0f);
    EXPECT_EQ(b.m_fProductionProgress, 0.0f);
}

TEST_F(AreaLairs, TheTickerSaysOnceWhenMonstersOrLairsAreGone)
{
    CArea& b = Area("B");
    b.m_aScriptEntities.push_back({0, 1.0f, 1.0f, 1});
    b.m_aScriptEntities.push_back({0, 1.0f, 1.0f, 0});
    b.OnGameStart();
    EXPECT_EQ(b.m_nRememberedMonsters, 1);
    b.UpdateLairProduction(1.0f);
    EXPECT_TRUE(m_Screens.m_aLines.empty());

    // B becomes the current area: its monsters count 0 there, said once.
    ASSERT_TRUE(m_Map.LoadArea("B"));
    for (int i = 0; i < 3; ++i)
        b.UpdateLairProduction(1.0f);
    ASSERT_EQ(m_Screens.m_aLineTexts.size(), 1u);
    EXPECT_EQ(m_Screens.m_aLineTexts[0], u"Teletype_NoMonstersCurrent");
    EXPECT_EQ(m_Screens.m_aLines[0], std::make_pair(std::string("B"), 30.0f));

    // Elsewhere the line names no current area; lost lairs are said once too.
    CArea& c = Area("C");
    c.m_aScriptEntities.push_back({0, 1.0f, 1.0f, 1});
    c.OnGameStart();
    c.m_aScriptEntities.clear();
    c.m_nLairsLost = 2;
    c.UpdateLairProduction(1.0f);
    c.UpdateLairProduction(1.0f);
    ASSERT_EQ(m_Screens.m_aLineTexts.size(), 3u);
    EXPECT_EQ(m_Screens.m_aLineTexts[1], u"Teletype_NoMonsters");
    EXPECT_EQ(m_Screens.m_aLineTexts[2], u"Teletype_NoLairs");
    EXPECT_EQ(c.m_nLairsLost, 0);
}

TEST_F(AreaLairs, OpeningAnAreaIsAnnouncedUnlessItIsOpenOrPlayed)
{
    struct SCase
    {
        const char* pszArea;
        bool bWasOpen;
        bool bOpen;
        size_t nLines;
    };
    const SCase aCases[] = {
        {"B", false, true, 1}, // a closed area opens
        {"B", true, true, 0},  // already open
        {"B", true, false, 0}, // closing says nothing
        {"A", false, true, 0}, // the area being played
    };
    for (const SCase& c : aCases)
    {
        m_Screens.m_aLines.clear();
        CArea& area = Area(c.pszArea);
        area.m_bOpen = c.bWasOpen;
        area.SetAvailability(c.bOpen);
        EXPECT_EQ(area.m_bOpen, c.bOpen);
        EXPECT_EQ(m_Screens.m_aLines.size(), c.nLines) << c.pszArea << c.bWasOpen << c.bOpen;
    }
}

TEST_F(AreaLairs, TownEnergyAddsTheWholePartAndTheRestByChance)
{
    CArea& a = Area("A");
    a.AddTownEnergy(5.0f); // no town: nothing, nothing drawn
    a.m_pTown = std::make_unique<STown>();
    int nThree = 0;
    for (int i = 0; i < 1000; ++i)
    {
        a.m_pTown->m_nEnergy = 0;
        a.AddTownEnergy(2.5f);
        EXPECT_TRUE(a.m_pTown->m_nEnergy == 2 || a.m_pTown->m_nEnergy == 3);
        nThree += a.m_pTown->m_nEnergy == 3 ? 1 : 0;
    }
    EXPECT_GT(nThree, 400);
    EXPECT_LT(nThree, 600);
    // Values that are no number, or too large for energy, change nothing.
    a.m_pTown->m_nEnergy = 7;
    for (float f : {std::nanf(""), INFINITY, -INFINITY, 3e9f})
        a.AddTownEnergy(f);
    EXPECT_EQ(a.m_pTown->m_nEnergy, 7);
}

TEST_F(AreaLairs, ThePlayedAreaCountsNothingAndOthersCountTheirSides)
{
    CArea& b = Area("B");
    b.m_HumanGroups.Add().AddUnits({0, 0});
    b.m_MonsterGroups.Add().AddUnits({1, 0});
    b.m_MonsterGroups.Add().AddUnits({1, 0});
    CArea::SStoredUnit unit;
    unit.m_bMonster = 1;
    b.m_aStoredUnits.push_back(unit);
    b.m_aScriptEntities.push_back({0, 1.0f, 1.0f, 0});
    EXPECT_EQ(b.GetNumberOfHumans(), 2);
    EXPECT_EQ(b.GetNumberOfMonsters(), 3);
    ASSERT_TRUE(m_Map.LoadArea("B"));
    EXPECT_EQ(b.GetNumberOfHumans(), 0);
    EXPECT_EQ(b.GetNumberOfMonsters(), 0);
}

TEST_F(AreaLairs, AGroupSavesItsFieldsInOrderAndLoadsThemBack)
{
    // Without a unit table a type index is a plain integer.
    g_GameTables.m_pUnitDescriptions = nullptr;
    CVirtualUnitsGroup group;
    group.m_nKept = 11;
    group.m_nKeptByte = 2;
    group.m_nKeptValue = -3;
    for (int32_t n : {4, 5, 6})
        EXPECT_EQ(group.AddUnits({n, n * 10}), n - 3);
    const std::vector<CArea*> aAreas{&Area("A"), &Area("B"), &Area("C")};
    const std::string sPath = m_Folder / "group.sav";
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(group.SaveLoad(file, true, aAreas));
    }
    const std::string sMarker = Int(static_cast<int32_t>(SectionMarker("CVirtualUnitsGroupStart")));
    const std::string sExpected = sMarker + std::string(1, '\0') + Int(11) + std::string(1, '\0') +
                                  std::string(1, '\x02') + Int(-3) + Int(3) + Int(4) + Int(40) + Int(5) +
                                  Int(50) + Int(6) + Int(60) + sMarker;
    EXPECT_EQ(ReadBytes(sPath), sExpected);

    const auto Load = [&](const std::string& sBytes, CVirtualUnitsGroup& out)
    {
        WriteBytes(sPath, sBytes);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        return out.SaveLoad(file, false, aAreas);
    };
    CVirtualUnitsGroup loaded;
    ASSERT_TRUE(Load(sExpected, loaded));
    ASSERT_EQ(loaded.GetCount(), 3);
    EXPECT_EQ(loaded.GetUnits()[2].m_nUnitType, 6);
    EXPECT_EQ(loaded.GetUnits()[2].m_nValue, 60);
    EXPECT_EQ(loaded.m_nKeptValue, -3);

    // A target area and an origin lair are named by index; an index that names nothing is refused.
    const std::string sHead = sMarker + std::string(1, '\x01');
    const std::string sTail =
        Int(11) + std::string(1, '\0') + std::string(1, '\0') + Int(0) + Int(0) + sMarker;
    EXPECT_TRUE(Load(sHead + Int(2) + sTail, loaded));
    EXPECT_EQ(loaded.m_pTargetArea, &Area("C"));
    const std::string aRefused[] = {
        sHead + Int(3) + sTail,  // past the areas
        sHead + Int(-1) + sTail, // negative
        sMarker + std::string(1, '\0') + Int(11) + std::string(1, '\x01') + Int(1) + std::string(1, '\0') +
            Int(0) + std::string(1, '\0') + Int(0) + Int(0) + sMarker, // lair 0 of B, which holds none
        sMarker + std::string(1, '\0') + Int(11) + std::string(1, '\0') + std::string(1, '\0') + Int(0) +
            Int(0x7FFFFFFF) + sMarker,             // more entries than bytes
        sExpected.substr(0, sExpected.size() - 1), // cut short
    };
    for (const std::string& sBytes : aRefused)
        EXPECT_FALSE(Load(sBytes, loaded));
    // The lair's area and a "none" position load back as no lair.
    EXPECT_TRUE(Load(sMarker + std::string(1, '\0') + Int(11) + std::string(1, '\x01') + Int(1) +
                         std::string(1, '\0') + Int(-1) + std::string(1, '\0') + Int(0) + Int(0) + sMarker,
                     loaded));
    EXPECT_EQ(loaded.m_pOriginLair, nullptr);
}

TEST_F(AreaLairs, AGroupsEntriesAreReadThroughTheSavedTypeTable)
{
    // The saved game's types: 0 "Bear", 1 "Gone" (no longer in the table), 2 "Wolf".
    const std::string sPath = m_Folder / "group.sav";
    const auto Str = [](const std::string& s) { return Int(static_cast<int32_t>(s.size())) + s; };
    WriteBytes(sPath, Int(static_cast<int32_t>(SectionMarker("CUnitDescriptionManagerStart"))) + Int(3) +
                          Str("Bear") + Str("Gone") + Str("Wolf") +
                          Int(static_cast<int32_t>(SectionMarker("CUnitDescriptionManagerEnd"))));
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(m_Units.SaveLoad(file, false));
    }
    const std::vector<CArea*> aAreas{&Area("A")};
    const std::string sMarker = Int(static_cast<int32_t>(SectionMarker("CVirtualUnitsGroupStart")));
    const auto Load = [&](const std::vector<int32_t>& aTypes, CVirtualUnitsGroup& out)
    {
        std::string sBytes = sMarker + std::string(1, '\0') + Int(0) + std::string(2, '\0') + Int(0) +
                             Int(static_cast<int32_t>(aTypes.size()));
        for (size_t i = 0; i < aTypes.size(); ++i)
            sBytes += Int(aTypes[i]) + Int(static_cast<int32_t>(100 + i));
        WriteBytes(sPath, sBytes + sMarker);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        return out.SaveLoad(file, false, aAreas);
    };
    CVirtualUnitsGroup loaded;
    ASSERT_TRUE(Load({2, 0, -1, 1}, loaded));
    ASSERT_EQ(loaded.GetCount(), 4);
    const std::vector<int32_t> aExpected = {m_Units.GetIndexByName("Wolf"), m_Units.GetIndexByName("Bear"),
                                            -1, 0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(loaded.GetUnits()[size_t(i)].m_nUnitType, aExpected[size_t(i)]) << i;
        EXPECT_EQ(loaded.GetUnits()[size_t(i)].m_nValue, 100 + i) << i;
    }
    // A type the saved table does not have is damage, at any place in the list.
    for (const std::vector<int32_t>& aTypes : {std::vector<int32_t>{3}, {0, 2, -2}, {0, 0, 0, 7}})
        EXPECT_FALSE(Load(aTypes, loaded));
    // Without a unit table the indexes stay as they are, but none below -1.
    g_GameTables.m_pUnitDescriptions = nullptr;
    EXPECT_TRUE(Load({7, -1}, loaded));
    EXPECT_EQ(loaded.GetUnits()[0].m_nUnitType, 7);
    EXPECT_FALSE(Load({7, -2}, loaded));
    // An empty list reads and saves as its count alone.
    EXPECT_TRUE(Load({}, loaded));
    EXPECT_EQ(loaded.GetCount(), 0);
}

TEST_F(AreaLairs, TheMapSavesLairsAndGroupsAndRefusesIndexesThatNameNothing)
{
    CArea& b = Area("B");
    SetRandomSeed(3);
    b.ChooseNextLair(true);
    b.m_fProductionProgress = 42.0f;
    b.m_nLairsLost = 1;
    CVirtualUnitsGroup& humans = b.m_HumanGroups.Add();
    humans.AddUnits({m_Units.GetIndexByName("Wolf"), 7});
    humans.m_pTargetArea = &Area("C");
    b.m_MonsterGroups.Add().AddUnits({m_Units.GetIndexByName("Bear"), 1});
    b.m_MonsterGroups.Add();
    // A section read alone has no saved type table: type indexes go as they are.
    g_GameTables.m_pUnitDescriptions = nullptr;
    const std::string sPath = m_Folder / "map.sav";
    const std::string sSaved = SaveToBytes(m_Map, sPath);

    CGlobalWorld loaded;
    ASSERT_TRUE(loaded.ReadGlobalWorldFile());
    ASSERT_TRUE(LoadFromBytes(loaded, sPath, sSaved));
    const CArea& lb = *loaded.FindAreaByName("B");
    EXPECT_EQ(lb.m_nChosenLairType, b.m_nChosenLairType);
    EXPECT_EQ(lb.m_nChosenPlacement, b.m_nChosenPlacement);
    EXPECT_EQ(lb.m_fProductionProgress, 42.0f);
    ASSERT_EQ(lb.m_aLairPlacements.size(), 4u);
    EXPECT_EQ(lb.m_aLairPlacements[1]->m_strName, "Bear_Den");
    ASSERT_EQ(lb.m_HumanGroups.GetCount(), 1);
    ASSERT_EQ(lb.m_MonsterGroups.GetCount(), 2);
    EXPECT_EQ(lb.GetNumberOfMonsters(), 1);
    EXPECT_EQ(loaded.FindAreaByName("B")->m_HumanGroups.GetAt(0).m_pTargetArea, loaded.FindAreaByName("C"));
    EXPECT_EQ(SaveToBytes(loaded, sPath), sSaved);

    // A chosen type or placement the area does not have is refused, the map kept.
    const auto Refused = [&](int32_t nType, int32_t nPlacement)
    {
        b.m_nChosenLairType = nType;
        b.m_nChosenPlacement = nPlacement;
        const std::string sBytes = SaveToBytes(m_Map, sPath);
        return !LoadFromBytes(loaded, sPath, sBytes);
    };
    EXPECT_TRUE(Refused(3, 0));
    EXPECT_TRUE(Refused(0, 4));
    EXPECT_TRUE(Refused(-2, 0));
    EXPECT_FALSE(Refused(-1, -1));
}

TEST_F(AreaLairs, InitArmsTheInvasionCountdownsBetweenSevenAndThirteenTenths)
{
    const CArea& b = Area("B"); // a small invasion every 30 s, no others
    EXPECT_GE(b.m_afInvasionCountdowns[0], 0.7f * 30.0f);
    EXPECT_LE(b.m_afInvasionCountdowns[0], 1.3f * 30.0f);
    EXPECT_EQ(b.m_afInvasionCountdowns[1], -1.0f);
    EXPECT_EQ(b.m_afInvasionCountdowns[2], -1.0f);
    EXPECT_EQ(b.m_fInvasionRate, 0.0f);
}
} // namespace
