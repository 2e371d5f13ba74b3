// The effect library's lookup of a definition by its index among 500 loaded definitions, as every
// spawned effect and every loaded torch asks (target: under 0.1 us).

#include "effects/CFireSetting.h"
#include "effects/CFireSettings.h"
#include "platform/TempFolder.h"
#include "support/TestSettings.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr int DEFINITIONS = 500;

void BM_GetSettingAmong500(benchmark::State& state)
{
    CTempFolder folder;
    std::string sList = "Fire = ";
    for (int i = 0; i < DEFINITIONS; ++i)
    {
        const std::string sName = "Bench\\Effect" + std::to_string(i) + ".fir";
        sList += (i > 0 ? ", \"" : "\"") + sName + "\"";
        folder.Write("Data/Fires/Bench/Effect" + std::to_string(i) + ".fir",
                     "FIRE SETTINGS\nSystem = \"s\"\nParticles = 20\n");
    }
    folder.Write("Data/Misc/Fires.dat", sList + "\n");
    CRunFromGameFolder run(folder.Path());
    CFireSettings library;
    library.LoadList();
    for (int i = 0; i < DEFINITIONS; ++i)
        library.GetSetting(CFireSettings::FIRST_INDEX + i);
    if (library.GetLoadedCount() != DEFINITIONS)
    {
        state.SkipWithError("the definitions did not load");
        return;
    }
    int nIndex = 0;
    for (auto _ : state)
    {
        // A spread of indices, as many effects of different kinds ask.
        nIndex = (nIndex + 197) % DEFINITIONS;
        benchmark::DoNotOptimize(library.GetSetting(CFireSettings::FIRST_INDEX + nIndex));
    }
}
BENCHMARK(BM_GetSettingAmong500);
} // namespace
