// The scripts' callbacks for the campaign: counts and availability of the areas, records left for
// areas not being played, the unit store between missions and the queued travel, through real
// scripts over the test campaign's strategic map.

#include "CampaignTestBed.h"
#include "ScriptReports.h"

#include "script/CArea.h"
#include "script/CMissionScriptManager.h"
#include "support/DoorScope.h"
#include "support/FakeCampaignHost.h"

#include <array>
#include <memory>

namespace
{
// Every expected report starts with this, followed by the callback's name and the condition that
// failed.
const std::string ASSERT = "Assert in CMissionScriptManager::";

// Runs one-line scripts through a real script manager over a real strategic map. Only the campaign
// host is a fake, and it records what the scripts ask of it. Answers are read from the script's
// variable r, complaints through m_Reports.
class CampaignCallbacks : public CampaignTestBed
{
protected:
    void SetUp() override
    {
        CampaignTestBed::SetUp();
        ASSERT_TRUE(m_Map.ReadGlobalWorldFile());
        // The callbacks reach the map through this global, so it must be set before the first
        // script starts.
        g_pGlobalWorld = &m_Map;
        m_Map.m_pCurrentArea = m_Map.FindAreaByName("A");
        m_Reports.Attach(m_Manager);
        // The list is static and outlives each fixture, so requests of an earlier test have to be
        // dropped.
        s_asRequested.clear();
        m_CampaignHost.m_fnRequestLoadArea = [](const char* pszName) { s_asRequested.push_back(pszName); };
    }
    void TearDown() override
    {
        // Scripts left in their wait are ended before the base class takes down what they run on.
        m_Manager.StopAllScripts();
        CampaignTestBed::TearDown();
    }
    int Run(const std::string& sLines)
    {
        const std::string sName = "Campaign" + std::to_string(++m_nScripts) + ".dsc";
        // The closing wait keeps the script from finishing, so its variables can still be read
        // with Var after StartScript has returned.
        m_Folder.Write("Data/Scripts/" + sName, "main() { " + sLines + " EnableEvent(\"AnyKey\"); wait; }");
        // The file was written only now, so lookups remembered from before must not hide it.
        Platform::FlushPathCache();
        return m_Manager.StartScript("Data\\Scripts\\" + sName);
    }
    std::string Var(int nId, const char* pszName) const { return ScriptVariable(m_Manager, nId, pszName); }
    std::vector<std::string> TakeReports() { return m_Reports.Take(); }

    CGlobalWorld m_Map;
    CMissionScriptManager m_Manager;
    CScriptReports m_Reports;
    // Static because the host's callback above is a lambda without captures, which could not reach
    // a member of the fixture.
    static inline std::vector<std::string> s_asRequested;
    CFakeCampaignHost m_CampaignHost;

private:
    // Declared after m_CampaignHost, so it is destroyed first and does not outlast the fake it
    // refers to.
    CDoorScope<ICampaignHost> m_CampaignHostScope{g_pCampaignHost, &m_CampaignHost};
    // Each test has a fresh fixture, so the names start again at Campaign1.dsc; the unit store
    // test depends on that.
    int m_nScripts = 0;
};

TEST_F(CampaignCallbacks, AnswersAndReportsOfTheAreaCallbacks)
{
    struct SCase
    {
        const char* m_pszLines;
        const char* m_pszResult;
        std::vector<std::string> m_asReports;
    };
    // The cases share one map and run in order. The first leaves two monsters and one human in B,
    // which gives 2 + 10 * 1 = 12. An empty result means that r was given no value.
    const std::vector<SCase> aCases = {
        // Records for another area count by side, whatever the case of the side's name; the area
        // being played counts none.
        {"CreateEntityInArea(\"B\", \"Wolf\", \"monster\", 1, 2); CreateEntityInArea(\"b\", \"Wolf\", "
         "\"MONSTER\", 3, "
         "4); CreateEntityInArea(\"B\", \"Peasant\", \"human\", 5, 6); r = GetNumberOfMonsters(\"B\") + 10 * "
         "GetNumberOfHumans(\"B\");",
         "12",
         {}},
        {"r = GetNumberOfMonsters(\"A\");", "0", {}},
        {"r = GetNumberOfMonsters(\"Nowhere\");",
         "0",
         {ASSERT +
          "GetNumberOfMonstersCB, exp='pArea', Ошибка в скрипте (GetNumberOfMonsters): Area \"Nowhere\" не "
          "найдена."}},
        {"CreateEntityInArea(\"Nowhere\", \"Wolf\", \"monster\", 1, 2);",
         "",
         {ASSERT +
          "CreateEntityInAreaCB, exp='pArea', Script CreateEntityInArea: Area \"Nowhere\" не существует!"}},
        {"r = GetCurrentArea();", "A", {}},
        {"r = GetNumberOfLairs(\"B\") + GetTownHealth(\"C\");", "0", {}},
        {"r = HostileTown(\"B\");",
         "",
         {ASSERT + "HostileTownCB, exp='pArea->m_pTown', HostileTown в скрипте при отсутствии города."}},
        {"r = IsTownUnderAttack() + AreThereMonstersOrLairsInTheAreasWithOurTowns();", "0", {}},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.m_pszLines);
        const int nId = Run(test.m_pszLines);
        EXPECT_EQ(Var(nId, "r"), test.m_pszResult);
        EXPECT_EQ(TakeReports(), test.m_asReports);
    }
    // Only the three records of the first case are there; the creation in "Nowhere" added none.
    // They are kept in the order of the calls, so index 1 is the wolf placed at 3, 4.
    ASSERT_EQ(m_Map.FindAreaByName("B")->m_aScriptEntities.size(), 3u);
    EXPECT_EQ(m_Map.FindAreaByName("B")->m_aScriptEntities[1].m_fX, 3.0f);
}

TEST_F(CampaignCallbacks, OnlyTheTextOneOpensAnAreaAndTravelIsQueuedForPlainNames)
{
    CArea& b = *m_Map.FindAreaByName("B");
    // The text "true" does not count as yes; the area stays closed until "1" is given.
    Run("SetAreaAvailability(\"B\", \"true\");");
    EXPECT_FALSE(b.m_bOpen);
    Run("SetAreaAvailability(\"b\", \"1\");");
    EXPECT_TRUE(b.m_bOpen);
    // B was opened just before, so the loop below shows a real change for at least that area.
    Run("SetAllAreasAvailability(0); DisableAreaTravel();");
    for (int i = 0; i < m_Map.GetAreaCount(); ++i)
        EXPECT_FALSE(m_Map.GetArea(i)->m_bOpen) << m_Map.GetArea(i)->GetName();
    EXPECT_FALSE(m_Map.m_bTravelEnabled);
    Run("EnableAreaTravel();");
    EXPECT_TRUE(m_Map.m_bTravelEnabled);
    EXPECT_TRUE(TakeReports().empty());

    // The two names that contain a path are refused with a report each, and only the plain one
    // reaches the host.
    Run("TeleportPlayerToArea(\"../x\"); TeleportPlayerToArea(\"/tmp/B\"); TeleportPlayerToArea(\"B\");");
    EXPECT_EQ(s_asRequested, std::vector<std::string>{"B"});
    EXPECT_EQ(TakeReports().size(), 2u);
}

TEST_F(CampaignCallbacks, OpenMapRevealsThePointsCircleAndRefusesNumbersThatAreNone)
{
    static std::vector<std::array<float, 3>> s_aOpened;
    s_aOpened.clear();
    m_CampaignHost.m_fnOpenMap = [](float x, float y, float fRadius) {
        s_aOpened.push_back({x, y, fRadius});
    };
    // 1e39 is beyond the largest float, about 3.4e38, so it turns into infinity and the check for
    // finite numbers refuses the call. A number given as text, like "250.5", is accepted.
    Run("OpenMap(100, \"250.5\", 40); OpenMap(1, \"1e39\", 2); OpenMap(1, 2, \"-1e39\");");
    EXPECT_EQ(s_aOpened, (std::vector<std::array<float, 3>>{{100.0f, 250.5f, 40.0f}}));
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{
                                 ASSERT + "OpenMapCB, exp='std::isfinite(in_vecArguments[1])'",
                                 ASSERT + "OpenMapCB, exp='std::isfinite(in_vecArguments[2])'",
                             }));
    // Without an interface nothing is shown and nothing is said.
    m_CampaignHost.m_fnOpenMap = nullptr;
    Run("OpenMap(1, 2, 3);");
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(CampaignCallbacks, TheUnitStoreBetweenMissions)
{
    // Started straight from the start-mission setting, before anything was stored: the default.
    m_Manager.m_strStartMission = "Data\\Scripts\\Campaign1.dsc";
    const int nFirst = Run("r = GetInterMissionUnitsNumber(\"Nothing\", \"5\");");
    EXPECT_EQ(Var(nFirst, "r"), "5");
    EXPECT_EQ(TakeReports(), std::vector<std::string>{
                                 ASSERT + "GetInterMissionUnitsNumberCB, exp='dwUnitDescID != DWORD(-1)', "
                                          "Script: GetInterMissionUnitsNumber: unit \"Nothing\" not found."});

    // Two kept records come back once each; a second restore copies nothing more.
    for (int i = 0; i < 2; ++i)
        m_Manager.m_aLongTermUnits.push_back(std::make_unique<SInterMissionUnit>());
    // This script is Campaign2.dsc and so not the start mission; the stored units are counted and
    // the default 5 is not used. Had the second restore copied again, there would be four.
    const int nId = Run("RestoreInterMissionUnitsLongterm(); RestoreInterMissionUnitsLongterm(); "
                        "r = GetInterMissionUnitsNumber(\"Nothing\", \"5\");");
    EXPECT_EQ(m_Manager.m_aShortTermUnits.size(), 2u);
    // An unknown type counts the records of type -1.
    EXPECT_EQ(Var(nId, "r"), "2");
    TakeReports();
}
} // namespace
