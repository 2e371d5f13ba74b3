// Making units in numbers, as a mission script that raises an army does: 5,000 knights of one type
// in one go, in the sample game. Every knight takes a model instance from its type's pool, so the
// figure follows how the pool grows.

#include "support/UnitTestGame.h"
#include "units/CEntity.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int KNIGHTS = 5000;
constexpr int COLUMNS = 100;

void BM_CreateKnights(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A fresh game for every round: the knights' pool starts empty, as in a game that has
        // made none yet. Its start and end are not timed.
        state.PauseTiming();
        auto pGame = std::make_unique<CUnitTestGame>();
        if (!pGame->Started())
        {
            state.SkipWithError("the game could not be started");
            break;
        }
        state.ResumeTiming();
        int nMade = 0;
        // Rows of 100, 2 m apart, over the sample area's open middle.
        for (int i = 0; i < KNIGHTS; ++i)
            nMade += pGame->Spawn("Aldor_Knight", i % 3, 20.0f + 2.0f * float(i % COLUMNS),
                                  20.0f + 2.0f * float(i / COLUMNS)) != nullptr
                         ? 1
                         : 0;
        state.PauseTiming();
        pGame.reset();
        state.ResumeTiming();
        if (nMade != KNIGHTS)
        {
            state.SkipWithError("a knight could not be made");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * KNIGHTS);
}
// Each round starts a game: a few rounds are enough.
BENCHMARK(BM_CreateKnights)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
