// The unit types: reading a unit table of 400 types with an upgrade table, the look-ups by index
// and by name that the unit code makes all the time, and the class pass after the AI tables.

#include "BenchTempFolder.h"
#include "units/CAIDescriptionManager.h"
#include "units/CUnitDescriptionManager.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

// Generates description tables as text, writes them to disk, and times the managers that read and
// query them. CTables joins the generators' output into four files when it is constructed, and its
// load methods feed those files to a manager. Each benchmark owns its tables and managers, so
// nothing carries over from one benchmark to the next. The look-up benchmarks load once before
// their timed loop, the table benchmark times the load itself, and the class pass reloads with the
// clock stopped.
constexpr int TYPE_COUNT = 400;
constexpr int BRAIN_COUNT = 60;

// A type of a kind by its number: soldiers and workers with an AI, houses, barracks, factories,
// stores and wall pieces, each with the keys such types give.
std::string MakeType(int i)
{
    std::string s = "Unit\n{\n    Type = \"Type" + std::to_string(i) + "\"\n";
    s += "    National = \"Aldor\"\n    ShadowType = \"Dynamic\"\n    Mass = \"80\"\n    BricksToBuild = "
         "\"10\"\n";
    s += "    Soul\n    {\n        MaxHP = \"100\"\n        ArmorAbs = \"2\"\n        ArmorRel = \"0.8\"\n   "
         " }\n";
    s += "    RequiredWood = \"20\"\n    RequiredStone = \"5\"\n    RequiredUpgrade = \"Upgrade" +
         std::to_string(i % 50) + "\"\n    RequiredBuilding = \"Farm\"\n    RequiredTime = \"12\"\n";
    for (const char* pszIcon : {"IconSelect", "IconInfo", "ButtonBuild"})
        s += std::string("    ") + pszIcon +
             "\n    {\n        800\n        {\n            Texture = "
             "\"Data\\Textures\\Interface\\Icons.tga\"\n"
             "            X1 = \"0\"\n            X2 = \"32\"\n            Y1 = \"0\"\n            Y2 = "
             "\"32\"\n"
             "        }\n    }\n";
    // The remainder picks the kind, and each reference to another type points back to one already
    // generated. Type 0 falls in the first case, so the subtractions below never give a negative
    // number. For example, 9 % 6 is 3, so Type9 produces Type6, which is a type with an AI.
    switch (i % 6)
    {
    case 0:
        // Here i is a multiple of 6, and so is BRAIN_COUNT, so the names used are Brain0, Brain6
        // and so on up to Brain54. Type66 shares Brain6 with Type6.
        s += "    AI = \"Brain" + std::to_string(i % BRAIN_COUNT) + "\"\n";
        break;
    case 1:
        s += "    Cradle\n    {\n        ProductionDelay = \"30\"\n        Product = \"Type" +
             std::to_string(i - 1) + "\", \"2\"\n    }\n";
        break;
    case 2:
        s += "    ChangeProfession\n    {\n        ChangeProfession1 = \"Type" + std::to_string(i - 2) +
             "\"\n        ChangeProfession2 = \"Type" + std::to_string(i - 2) +
             "\"\n        RequiredWood = \"5\"\n    }\n";
        break;
    case 3:
        s += "    FactoryInfo\n    {\n        Production = \"Type" + std::to_string(i - 3) +
             "\"\n        RequiredTime = \"60\"\n    }\n";
        break;
    case 4:
        s += "    ResourcesStorage = \"Stone\"\n";
        break;
    default:
        s += "    Wall = \"Type" + std::to_string(i) + "\"\n    WallTower = \"Type" + std::to_string(i - 1) +
             "\"\n";
        break;
    }
    // The last two braces close Model and the Unit block opened at the top, so any further key for
    // the type must be appended before this.
    s += "    Model\n    {\n        MeshSet\n        {\n            Mesh = "
         "\"Data\\Geometry\\Models\\Box.geo\"\n"
         "        }\n        Idle = \"Data\\Geometry\\Models\\Idle.anm\"\n        Walk = "
         "\"Data\\Geometry\\Models\\Walk.anm\"\n"
         "        Attack1 = \"Data\\Geometry\\Models\\Attack.anm\"\n    }\n}\n";
    return s;
}

std::string MakeUpgrades()
{
    std::string s = "Buttons\n{\n";
    for (int i = 0; i < 20; ++i)
        s += "    Button\n    {\n        Name = \"Button" + std::to_string(i) +
             "\"\n        800\n        {\n            Texture = \"Data\\Textures\\Interface\\Up.tga\"\n"
             "            X2 = \"32\"\n        }\n    }\n";
    s += "}\n";
    // Every fourth type gets a block, 100 in all, each with three button and result pairs.
    for (int i = 0; i < TYPE_COUNT; i += 4)
    {
        s += "Unit\n{\n    Type = \"Type" + std::to_string(i) + "\"\n";
        for (int k = 0; k < 3; ++k)
        {
            // The same name goes into the button and its result, which ties the pair together.
            // Names repeat after 80: Type80 offers Upgrade0 to Upgrade2, just as Type0 does.
            const std::string strName = "Upgrade" + std::to_string((i + k) % 80);
            s += "    UpgradeButton\n    {\n        Name = \"" + strName +
                 "\"\n        ButtonName = \"Button" + std::to_string(k) +
                 "\"\n        RequiredStone = \"40\"\n        RequiredTime = \"30\"\n    }\n";
            s += "    UpgradeResult\n    {\n        Name = \"" + strName +
                 "\"\n        AddMaxHP = \"50\"\n        Detach = \"Scaffold\"\n        Attach = \"Banner\", "
                 "\"RallyPoint\"\n"
                 "        ArmorUpgrade\n        {\n            ArmorAbs = \"2\"\n        }\n    }\n";
        }
        s += "}\n";
    }
    return s;
}

std::string MakeBrains()
{
    std::string s;
    for (int i = 0; i < BRAIN_COUNT; ++i)
    {
        s += "Brain\n{\n    AI = \"Brain" + std::to_string(i) + "\"\n";
        // A third of the brains name a class, a third an animal type, and the rest neither. The
        // tool below follows its own cycle of five, so Brain0 has a class and a tool, while Brain5
        // has only the tool.
        s += i % 3 == 0   ? "    UnitClass = \"Keeper\"\n"
             : i % 3 == 1 ? "    TypeAnimal = \"Herbivore\"\n"
                          : "";
        if (i % 5 == 0)
            s += "    HarvestingTool\n    {\n        ResourceTool\n        {\n            ResourceType = "
                 "\"Wood\"\n"
                 "        }\n    }\n";
        s += "}\n";
    }
    return s;
}

// The generated tables in a temporary folder, removed at the end.
class CTables
{
public:
    CTables() : m_Folder("castelon-bench-units")
    {
        std::string sUnits;
        for (int i = 0; i < TYPE_COUNT; ++i)
            sUnits += MakeType(i);
        m_Folder.Write("UnitDescription.dat", sUnits);
        m_Folder.Write("UpgradeDescription.dat", MakeUpgrades());
        m_Folder.Write("AIDescription.dat", MakeBrains());
        m_Folder.Write("Force.dat", "Force\n{\n    ID = \"Sword\"\n}\n");
    }
    std::string Path(const char* pszName) const { return m_Folder.Path(pszName); }
    bool Load(CUnitDescriptionManager& units) const
    {
        units.SetReport(nullptr);
        // The count check also covers a reload into a filled manager: reading must leave 400
        // types, not add to the earlier ones. The temporary path strings last until the call
        // returns.
        return units.LoadUnitDescriptions(Path("UnitDescription.dat").c_str(), nullptr, nullptr,
                                          Path("UpgradeDescription.dat").c_str()) &&
               units.GetCount() == TYPE_COUNT;
    }
    bool LoadAI(CAIDescriptionManager& ai) const
    {
        // The forces come first, and if they fail the descriptions are not read.
        return ai.LoadForces(Path("Force.dat").c_str()) &&
               ai.LoadDescriptions(Path("AIDescription.dat").c_str());
    }

private:
    CBenchTempFolder m_Folder;
};

} // namespace

static void BM_LoadUnitTable(benchmark::State& state)
{
    CTables tables;
    // One manager serves all rounds, so from the second round on the timed load runs over a table
    // that is already filled.
    CUnitDescriptionManager units;
    for (auto _ : state)
        if (!tables.Load(units))
            state.SkipWithError("the generated table did not load");
    state.counters["types"] = double(units.GetCount());
    state.counters["upgrades"] = double(units.GetUpgradeCount());
}
BENCHMARK(BM_LoadUnitTable)->Unit(benchmark::kMillisecond);

static void BM_GetDescription(benchmark::State& state)
{
    CTables tables;
    CUnitDescriptionManager units;
    tables.Load(units);
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(units.GetDescription(i));
        // The index runs from 0 to 400, then -1, then 0 again: 402 look-ups a cycle, 400 of them
        // inside the table. GetDescription must therefore accept indices out of range.
        i = i == TYPE_COUNT ? -1 : i + 1; // one look past each end per round
    }
}
BENCHMARK(BM_GetDescription);

static void BM_GetIndexByName(benchmark::State& state)
{
    CTables tables;
    CUnitDescriptionManager units;
    tables.Load(units);
    // The names are built before the loop so that string formatting stays out of the figure. All
    // of them are in the generated table, so only successful searches are meant to be timed.
    std::string asNames[TYPE_COUNT];
    for (int i = 0; i < TYPE_COUNT; ++i)
        asNames[i] = "Type" + std::to_string(i);
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(units.GetIndexByName(asNames[i]));
        i = (i + 1) % TYPE_COUNT;
    }
}
BENCHMARK(BM_GetIndexByName);

// The pass on a fresh table each time: every type that names no class derives one.
static void BM_AssignUnitClasses(benchmark::State& state)
{
    CTables tables;
    CAIDescriptionManager ai;
    if (!tables.LoadAI(ai))
        state.SkipWithError("the generated AI tables did not load");
    CUnitDescriptionManager units;
    for (auto _ : state)
    {
        // The reload is needed because the pass changes the types: without it, later rounds would
        // meet classes already assigned. The AI tables are loaded just once and serve every round.
        state.PauseTiming();
        tables.Load(units);
        state.ResumeTiming();
        units.AssignUnitClasses(&ai);
    }
    state.counters["types"] = double(units.GetCount());
}
BENCHMARK(BM_AssignUnitClasses)->Unit(benchmark::kMicrosecond);
