// The generals' strategic second in the sample game, started past the menu on the null device.
//
//   BM_Generals   one strategic second of 10 generals holding 200 units each (workers with the
//                 resource chiefs, knights with the defend chief): every list purged and every
//                 chief updated

#include "players/CAIGeneral.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
void BM_Generals(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started())
    {
        state.SkipWithError("the game did not start");
        return;
    }
    constexpr int GENERALS = 10;
    constexpr int UNITS = 200;
    std::vector<std::unique_ptr<CAIGeneral>> apGenerals;
    int nHeld = 0;
    for (int g = 0; g < GENERALS; ++g)
    {
        apGenerals.push_back(std::make_unique<CAIGeneral>(g, 1));
        for (int i = 0; i < UNITS; ++i)
        {
            const int nCell = g * UNITS + i;
            CEntity* pUnit = game.Spawn(i % 5 < 3 ? "Aldor_Worker" : "Aldor_Knight", g,
                                        20.0f + float(nCell % 50) * 8.0f, 20.0f + float(nCell / 50) * 8.0f);
            if (pUnit == nullptr)
                continue;
            apGenerals.back()->TakeEntity(pUnit);
            ++nHeld;
        }
    }
    if (nHeld != GENERALS * UNITS)
    {
        state.SkipWithError("the units were not made");
        return;
    }
    for (auto _ : state)
        for (const auto& pGeneral : apGenerals)
            pGeneral->StrategicUpdate();
    state.SetItemsProcessed(state.iterations() * GENERALS * UNITS);
    for (const auto& pGeneral : apGenerals)
        pGeneral->Clear();
}
BENCHMARK(BM_Generals)->Unit(benchmark::kMicrosecond);
} // namespace
