// The general's queries in the sample game, started past the menu on the null device.
//
//   BM_UnitCounts   the six unit counters of a general holding 1,000 entities: workers, knights,
//                   houses, wall towers and gates over their class records

#include "players/CAIGeneral.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
void BM_UnitCounts(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started())
    {
        state.SkipWithError("the game did not start");
        return;
    }
    constexpr int ENTITIES = 1000;
    const char* const apszTypes[] = {"Aldor_Worker", "Aldor_Worker",    "Aldor_Knight",
                                     "Aldor_House",  "Aldor_WallTower", "Aldor_Gate"};
    CAIGeneral general(1, 1);
    int nHeld = 0;
    for (int i = 0; i < ENTITIES; ++i)
    {
        CEntity* pEntity =
            game.Spawn(apszTypes[i % 6], 1, 20.0f + float(i % 40) * 10.0f, 20.0f + float(i / 40) * 10.0f);
        if (pEntity == nullptr)
            continue;
        general.GetClassEntitiesOf(pEntity).Add(pEntity);
        ++nHeld;
    }
    if (nHeld != ENTITIES)
    {
        state.SkipWithError("the entities were not made");
        return;
    }
    uint32_t anCounts[CAIGeneral::UNIT_COUNT_VALUES] = {};
    for (auto _ : state)
    {
        general.GetUnitCounts(anCounts);
        benchmark::DoNotOptimize(anCounts);
    }
    state.SetItemsProcessed(state.iterations() * ENTITIES);
    general.Clear();
}
BENCHMARK(BM_UnitCounts)->Unit(benchmark::kMicrosecond);
} // namespace
