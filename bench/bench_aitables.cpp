// The AI tables: reading 200 forces and 300 brains of the kinds the game ships (soldiers with
// gears, weapons and a turret, towers with gunners, workers with tools, carts with places), and
// the look-up by name the unit AI makes whenever a unit is made or changes type.

#include "BenchTempFolder.h"
#include "units/CAIDescriptionManager.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr int FORCE_COUNT = 200;
constexpr int BRAIN_COUNT = 300;

// The type cycles with i % 4 and the optional lines come with every fifth force. As 4 and 5 share
// no factor, each type occurs both with and without them: forces 0, 5, 10 and 15 carry them on
// SideBySide, Shot, Missile and Stream.
std::string MakeForce(int i)
{
    static const char* const s_apTypes[] = {"SideBySide", "Shot", "Missile", "Stream"};
    std::string s =
        "Force\n{\n    ID = \"Force" + std::to_string(i) + "\"\n    Type = \"" + s_apTypes[i % 4] + "\"\n";
    s += "    Distance_MAX = \"30\"\n    Distance_MIN = \"2\"\n    ForcePowerMax = \"12\"\n    ForcePowerMin "
         "= "
         "\"8\"\n    RechargeTime = \"1.5\"\n    Dispersion = \"3\"\n    RadiusDamage = \"2\"\n";
    if (i % 5 == 0)
        s +=
            "    GoalQuality = \"Speed\", \"Armor\"\n    OperationTime = \"4\"\n    ForceQuality = \"0.5\"\n";
    return s + "}\n";
}

// One gear's pair of blocks; MakeBrain repeats it once for each gear of a brain.
const char* const GEAR =
    "    SpeedInfo\n    {\n        Speed = \"2\"\n        Turn_speed = \"180\"\n    }\n"
    "    AnimInfo\n    {\n        AnimSpeed = \"1\"\n        Speed = \"Walk\"\n"
    "        Acceleration = \"Walk\"\n        Braking = \"Idle\"\n        Turn_left = \"Walk\"\n"
    "        Turn_right = \"Walk\"\n    }\n";

// The remainders of i by 3 and by 4 choose the gears and the extra blocks independently, so the
// mix repeats every 12 brains.
std::string MakeBrain(int i)
{
    std::string s = "Brain\n{\n    AI = \"Brain" + std::to_string(i) + "\"\n    UnitClass = \"Keeper\"\n";
    s += "    VisibleRange = \"30\"\n    Acceleration = \"4\"\n    Braking = \"6\"\n";
    s += "    Eyes\n    {\n        Barrel = \"Eyes\"\n    }\n";
    // One to three gears: brain 0 gets one, brain 2 gets three, brain 3 one again.
    const int nGears = i % 3 + 1;
    for (int g = 0; g < nGears; ++g)
        s += GEAR;
    s += "    LandingTop\n    {\n        Name = \"Hand\"\n        Animate = \"Attack1\"\n"
         "        FireFrame\n        {\n            Frame = \"12\"\n            Barrel = \"Weapon\"\n        "
         "}\n";
    // Two neighbouring forces for each brain, wrapped so that the name is one MakeForce has
    // written: brain 29 gives 203 and 204, hence Force3 and Force4.
    for (int w = 0; w < 2; ++w)
        s += "        WeaponInfo\n        {\n            Weapon = \"Force" +
             std::to_string((i * 7 + w) % FORCE_COUNT) + "\"\n            Ammo = \"40\"\n        }\n";
    s += "    }\n    Turret\n    {\n        LandingTop = \"Hand\"\n        VAngleUp = \"-30\"\n";
    // Remainder 1 adds two gunners inside the Turret block, so this must come before the block is
    // closed below. Remainder 0 adds nothing, which leaves a quarter of the brains plain.
    if (i % 4 == 1)
        s += "        GunnerInfo\n        {\n            GunnerBone = \"Gunner1\"\n        }\n"
             "        GunnerInfo\n        {\n            GunnerBone = \"Gunner2\"\n        }\n";
    s += "    }\n";
    if (i % 4 == 2)
        s += "    HarvestingTool\n    {\n        ResourceTool\n        {\n            ResourceType = "
             "\"Wood\"\n"
             "            Capacity = \"10\"\n            Frames = \"10\", \"20\"\n        }\n    }\n"
             "    RepairTool\n    {\n        Speed = \"4\"\n    }\n    BuildTool\n    {\n        Speed = "
             "\"5\"\n    }\n";
    if (i % 4 == 3)
        s += "    PassengerInfo\n    {\n        Bone = \"Pass1\"\n        Count = \"4\"\n    }\n"
             "    DriverInfo\n    {\n        Bone = \"Driver\"\n    }\n";
    return s + "}\n";
}

// The generated tables in a temporary folder, removed at the end.
class CTables
{
public:
    CTables() : m_Folder("castelon-bench-ai")
    {
        std::string sForces, sBrains;
        for (int i = 0; i < FORCE_COUNT; ++i)
            sForces += MakeForce(i);
        for (int i = 0; i < BRAIN_COUNT; ++i)
            sBrains += MakeBrain(i);
        m_Folder.Write("Force.dat", sForces);
        m_Folder.Write("AIDescription.dat", sBrains);
    }
    // Reads both files into the given manager. The counts must match exactly after every call, so
    // a table read only in part fails, and so would a repeated load that added to the earlier
    // entries instead of replacing them.
    bool Load(CAIDescriptionManager& ai) const
    {
        ai.SetReport(nullptr);
        return ai.LoadForces(m_Folder.Path("Force.dat").c_str()) &&
               ai.LoadDescriptions(m_Folder.Path("AIDescription.dat").c_str()) &&
               ai.GetForceCount() == FORCE_COUNT && ai.GetCount() == BRAIN_COUNT;
    }

private:
    CBenchTempFolder m_Folder;
};

} // namespace

static void BM_LoadAIDescriptions(benchmark::State& state)
{
    // The files are generated and written before the loop, so only reading them is timed. The one
    // manager is loaded again in each iteration, so from the second on it already holds a full
    // set.
    CTables tables;
    CAIDescriptionManager ai;
    for (auto _ : state)
        if (!tables.Load(ai))
            state.SkipWithError("the generated tables did not load");
    state.counters["forces"] = double(ai.GetForceCount());
    state.counters["brains"] = double(ai.GetCount());
}
BENCHMARK(BM_LoadAIDescriptions)->Unit(benchmark::kMillisecond);

static void BM_FindDescription(benchmark::State& state)
{
    CTables tables;
    CAIDescriptionManager ai;
    tables.Load(ai);
    // The names are built ahead to keep string formatting out of the measured look-up; the extra
    // slot is for the miss.
    std::string asNames[BRAIN_COUNT + 1];
    for (int i = 0; i < BRAIN_COUNT; ++i)
        asNames[i] = "Brain" + std::to_string(i);
    asNames[BRAIN_COUNT] = "Nobody"; // one miss per round
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ai.FindDescription(asNames[i]));
        // Wraps after index 300, so a round is 301 look-ups: 300 hits in table order and then the
        // miss.
        i = i == BRAIN_COUNT ? 0 : i + 1;
    }
}
BENCHMARK(BM_FindDescription);
