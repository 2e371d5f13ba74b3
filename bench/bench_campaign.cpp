// The campaign's per-frame and per-save costs: the scripts' waits and events, the strategic map's
// frame, its file, the mission scripts' section of a saved game, the choice of an area's next lair
// and the strategic map's groups saved and read back.

#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "platform/FileSystem.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/CMissionScriptManager.h"
#include "script/CScript.h"
#include "script/CVirtualUnitsGroup.h"
#include "script/ScriptServices.h"
#include "support/FakeAppHost.h"
#include "things/AgentTestHarness.h"
#include "things/CThingRegistry.h"
#include "units/CModelDescriptionReader.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"
#include "world/CNamedThingPlacement.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{
// A working folder of its own with the files the benchmark writes, and a game clock.
class CCampaignBench : public CFakeAppHost
{
public:
    // Gives the benchmark a scratch folder as working folder and makes this object the
    // application's host, so that relative paths and the game clock both come from here. The
    // destructor undoes both, so a benchmark declares this object first and everything that uses
    // it afterwards.
    CCampaignBench()
    {
        // mkdtemp overwrites the six X's in place, so it needs a writable buffer rather than a
        // literal.
        std::string strTemplate = "/tmp/castelon-campaign-XXXXXX";
        if (mkdtemp(strTemplate.data()) != nullptr)
            m_strFolder = strTemplate;
        m_strOldFolder = Platform::GetWorkingFolder();
        Platform::SetWorkingFolder(m_strFolder);
        m_pOldHost = g_pAppHost;
        g_pAppHost = this;
    }
    ~CCampaignBench() override
    {
        // The working folder is put back before the scratch folder is deleted, so the process does
        // not stay in a folder that is gone. The error code keeps remove_all from throwing out of
        // a destructor, and the flush drops cached paths to the deleted files.
        g_pAppHost = m_pOldHost;
        Platform::SetWorkingFolder(m_strOldFolder);
        std::error_code error;
        std::filesystem::remove_all(m_strFolder, error);
        Platform::FlushPathCache();
    }
    void Write(const std::string& strPath, const std::string& strText) const
    {
        const std::filesystem::path path = m_strFolder + "/" + strPath;
        std::filesystem::create_directories(path.parent_path());
        // The unnamed stream closes at the end of this statement, so the text is in the file
        // before the path cache is flushed. An existing file of the same name is overwritten.
        std::ofstream(path, std::ios::binary) << strText;
        Platform::FlushPathCache();
    }
    CStateClock* GetState() const override { return &m_Clock; }
    // Only the game state has a clock here; a request for another kind gets null.
    CStateClock* GetStateOfKind(int nKind) const override { return nKind == askGAME ? &m_Clock : nullptr; }

    // Mutable because the const getters above hand out a pointer through which the clock can be
    // changed.
    mutable CStateClock m_Clock{true};

private:
    std::string m_strFolder;
    std::string m_strOldFolder;
    IAppHost* m_pOldHost = nullptr;
};

// A report sink that discards its text, so that script messages add no output to the measured
// work.
void Drop(void*, const std::string&) {}

// 50 scripts, each waiting for a time far ahead and for a unit to reach a place it never reaches.
void BM_UpdateWaits(benchmark::State& state)
{
    CCampaignBench bench;
    // The unit registered below as 7 stands at (500, 500), about 707 from the (0, 0) named here,
    // so the second wait cannot be met either.
    bench.Write("Data/Scripts/Wait.dsc", "main() { EnableEvent(\"TimePassed\", 100000); "
                                         "EnableEvent(\"EntityAtPlace\", 7, \"Field\", 0, 0, 5); wait; }");
    CThingRegistry registry;
    CThingRegistry* pOldRegistry = g_GameTables.m_pThingRegistry;
    g_GameTables.m_pThingRegistry = &registry;
    CTestThing thing("unit", prSECOND, cbENTITY);
    thing.m_vPosition = CVector3(500.0f, 500.0f, 0.0f);
    registry.AddEntity(&thing, 7);
    CGlobalWorld map;
    // The current area takes the name "Field", the one the script's EntityAtPlace gives, so the
    // wait refers to the area being played.
    map.m_pCurrentArea = map.AddArea(new CArea);
    map.m_pCurrentArea->m_strName = "Field";
    g_pGlobalWorld = &map;
    {
        // The inner block destroys the manager and its scripts while the global map and registry
        // they were started with are still in place.
        CMissionScriptManager manager;
        manager.SetReportSink(Drop, nullptr);
        for (int i = 0; i < 50; ++i)
            manager.StartScript("Data\\Scripts\\Wait.dsc");
        if (manager.GetScriptCount() != 50)
            state.SkipWithError("the scripts did not start");
        // The clock stands: millions of frames would otherwise reach the time waited for.
        for (auto _ : state)
            manager.UpdateWaits();
        // A script whose wait ended would run off the end of main, so a count still at 50 shows
        // that the timed frames tested waits and did not run scripts.
        if (manager.GetScriptCount() != 50)
            state.SkipWithError("a wait ended");
    }
    g_pGlobalWorld = nullptr;
    // The unit lives on the stack and is destroyed before the registry, so it is taken out first.
    registry.RemoveEntity(7);
    g_GameTables.m_pThingRegistry = pOldRegistry;
}
BENCHMARK(BM_UpdateWaits)->Unit(benchmark::kMicrosecond);

// A death reaches 50 scripts that wait for the death of another unit.
void BM_FireEvent(benchmark::State& state)
{
    CCampaignBench bench;
    bench.Write("Data/Scripts/Death.dsc", "main() { EnableEvent(\"EntityKilled\", \"15\", \"\"); wait; }");
    CMissionScriptManager manager;
    manager.SetReportSink(Drop, nullptr);
    for (int i = 0; i < 50; ++i)
        manager.StartScript("Data\\Scripts\\Death.dsc");
    if (manager.GetScriptCount() != 50)
        state.SkipWithError("the scripts did not start");
    // The scripts wait for 15 and the death reported is 16. With no match the waits stay enabled,
    // and one pass costs the same as the next.
    for (auto _ : state)
        manager.OnEntityKilled(16, 2);
}
BENCHMARK(BM_FireEvent)->Unit(benchmark::kMicrosecond);

void BM_StrategicUpdate(benchmark::State& state)
{
    CGlobalWorld map;
    for (int64_t i = 0; i < state.range(0); ++i)
        map.AddArea(new CArea);
    // Area 0 must exist, so the argument has to be at least 1.
    map.m_pCurrentArea = map.GetArea(0);
    for (auto _ : state)
    {
        map.Update();
        benchmark::DoNotOptimize(map.GetTurnIndex());
    }
}
BENCHMARK(BM_StrategicUpdate)->Arg(100)->Unit(benchmark::kNanosecond);

// A strategic map file of 100 areas, each linked to the next.
void BM_ReadGlobalWorld(benchmark::State& state)
{
    CCampaignBench bench;
    std::string strFile;
    // The links form a ring: area 0 names Area1, and area 99 names Area0 because (99 + 1) % 100 is
    // 0. Every link but the last names an area that comes later in the file.
    for (int i = 0; i < 100; ++i)
        strFile += "Area\n{\n    Name = \"Area" + std::to_string(i) +
                   "\"\n    MaxPlayers = 2\n    FarPlane = 1000\n"
                   "    Invasions { SmallInvasionPeriod = 300 }\n    Links { Link = \"Area" +
                   std::to_string((i + 1) % 100) + "\" }\n}\n";
    bench.Write("Data/Areas/GlobalWorld.dat", strFile);
    for (auto _ : state)
    {
        // A new map for each pass keeps areas from piling up; making and destroying it is part of
        // the figure.
        CGlobalWorld map;
        benchmark::DoNotOptimize(map.ReadGlobalWorldFile());
    }
}
BENCHMARK(BM_ReadGlobalWorld)->Unit(benchmark::kMicrosecond);

// 20 scripts of 200 variables each and 200 stored units: saved, then read back.
void BM_ScriptsSaveLoad(benchmark::State& state)
{
    CCampaignBench bench;
    bench.Write("Data/Scripts/Vars.dsc",
                "main() { for (i = 0; i < 200; i++) v[i] = i * 3; "
                "EnableEvent(\"TimePassed\", 100); EnableEvent(\"AnyKey\"); wait; }");
    CMissionScriptManager manager;
    manager.SetReportSink(Drop, nullptr);
    for (int i = 0; i < 20; ++i)
        manager.StartScript("Data\\Scripts\\Vars.dsc");
    if (manager.GetScriptCount() != 20)
        state.SkipWithError("the scripts did not start");
    // Even numbers go to the short-term list and odd ones to the long-term list, 100 each. The
    // upgrades and the ammunition entry give the variable-length parts of a unit some content to
    // save.
    for (int i = 0; i < 200; ++i)
    {
        auto pUnit = std::make_unique<SInterMissionUnit>();
        pUnit->m_aUpgrades = {1, 2, 3};
        pUnit->m_mapAmmunition[4] = 10;
        (i % 2 == 0 ? manager.m_aShortTermUnits : manager.m_aLongTermUnits).push_back(std::move(pUnit));
    }
    const std::string strPath = "scripts.sav";
    for (auto _ : state)
    {
        {
            // The block closes the written file before it is opened again for reading.
            CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_WRITE);
            manager.SaveLoad(file, true);
        }
        // Loading goes into an empty manager, so the saved scripts and units are not added to
        // those already there.
        CMissionScriptManager loaded;
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_READ);
        if (!loaded.SaveLoad(file, false))
            state.SkipWithError("the section did not load");
    }
}
BENCHMARK(BM_ScriptsSaveLoad)->Unit(benchmark::kMillisecond);
// An area of 50 lair types, ten of each allowed, on 500 placements (ten a type), 100 of them
// standing: the next lair drawn among the free ones.
void BM_ChooseNextLair(benchmark::State& state)
{
    constexpr int TYPES = 50, PLACES_PER_TYPE = 10, LAIRS = 100;
    CCampaignBench bench;
    std::string strUnits;
    for (int i = 0; i < TYPES; ++i)
        strUnits += "Unit { Type = \"Den" + std::to_string(i) + "\" }\n";
    bench.Write("Units.dat", strUnits);
    CModelDescriptionReader reader(nullptr, nullptr);
    CUnitDescriptionManager units;
    // This early return comes before the global table is replaced, so there is nothing to restore.
    if (!units.LoadUnitDescriptions("Units.dat", reader, nullptr))
    {
        state.SkipWithError("the unit table did not load");
        return;
    }
    CUnitDescriptionManager* pOldUnits = g_GameTables.m_pUnitDescriptions;
    g_GameTables.m_pUnitDescriptions = &units;
    {
        // The area is destroyed at the end of this block, while the global unit table is still the
        // local one.
        CArea area;
        for (int i = 0; i < TYPES; ++i)
            area.m_aLairTypes.push_back({"Den" + std::to_string(i), PLACES_PER_TYPE});
        for (int i = 0; i < TYPES * PLACES_PER_TYPE; ++i)
        {
            auto pPlace = std::make_unique<CNamedThingPlacement>();
            pPlace->m_strName = ("Den" + std::to_string(i % TYPES)).c_str();
            area.m_aLairPlacements.push_back(std::move(pPlace));
        }
        // Placement and type both follow i % 50, so a lair stands on a place of its own type:
        // lairs 0 and 50 are both Den0, on placements 0 and 50. That leaves each type 2 lairs
        // standing, 8 more allowed and 8 places free.
        for (int i = 0; i < LAIRS; ++i)
        {
            auto pLair = std::make_unique<SLair>();
            pLair->m_nUnitType = units.GetIndexByName(("Den" + std::to_string(i % TYPES)).c_str());
            pLair->m_nPlacement = i;
            area.m_aLairs.push_back(std::move(pLair));
        }
        for (auto _ : state)
        {
            area.ChooseNextLair(true);
            benchmark::DoNotOptimize(area.m_nChosenPlacement);
        }
        // With 400 places free a choice must exist; a negative index means that none was made.
        if (area.m_nChosenPlacement < 0)
            state.SkipWithError("nothing was chosen");
    }
    g_GameTables.m_pUnitDescriptions = pOldUnits;
}
BENCHMARK(BM_ChooseNextLair)->Unit(benchmark::kMicrosecond);

// 100 groups of 50 unit entries each, heading for one of two areas: saved, then read back.
void BM_GroupsSaveLoad(benchmark::State& state)
{
    CCampaignBench bench;
    CGlobalWorld map;
    map.AddArea(new CArea);
    map.AddArea(new CArea);
    // Saving and loading are given the same areas in the same order.
    const std::vector<CArea*> aAreas = {map.GetArea(0), map.GetArea(1)};
    CVirtualUnitsGroups groups;
    for (int i = 0; i < 100; ++i)
    {
        CVirtualUnitsGroup& group = groups.Add();
        group.m_pTargetArea = aAreas[size_t(i % 2)];
        // The second number differs in every entry, from 0 to 4999: group 2, entry 3 gets 2 * 50 +
        // 3 = 103. The first repeats from 0 to 6.
        for (int j = 0; j < 50; ++j)
            group.AddUnits({j % 7, i * 50 + j});
    }
    // In memory where the system has a memory folder: the section's own work, not the disk's.
    const std::string strPath =
        std::filesystem::exists("/dev/shm") ? "/dev/shm/castelon-groups.sav" : "groups.sav";
    for (auto _ : state)
    {
        {
            CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_WRITE);
            groups.SaveLoad(file, true, aAreas);
        }
        // The groups are read into an empty object, so the count must be exactly 100 * 50 = 5000;
        // a short read or a doubled one would show.
        CVirtualUnitsGroups loaded;
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_READ);
        if (!loaded.SaveLoad(file, false, aAreas) || loaded.CountUnits() != 5000)
            state.SkipWithError("the groups did not load");
    }
}
BENCHMARK(BM_GroupsSaveLoad)->Unit(benchmark::kMicrosecond);
} // namespace
