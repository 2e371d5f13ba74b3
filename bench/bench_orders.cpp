// The order check a selection runs for every unit and every command it offers: an order without a
// place (an attack on an enemy), and a walk whose place must be free and reachable.

#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"

#include <benchmark/benchmark.h>

namespace
{
struct SOrderScene
{
    CUnitTestGame m_Game;
    CEntity* m_pKnight = nullptr;
    CEntity* m_pEnemy = nullptr;

    SOrderScene()
    {
        if (!m_Game.Started())
            return;
        m_pKnight = m_Game.Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
        m_pEnemy = m_Game.Spawn("Aldor_Knight", 2, 84.0f, 50.0f);
    }
    bool IsReady() const
    {
        return m_pKnight != nullptr && m_pEnemy != nullptr && m_pKnight->GetAICinematic() != nullptr;
    }
};

void BM_CheckOrder(benchmark::State& state)
{
    SOrderScene scene;
    if (!scene.IsReady())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    const CAICinematic& ai = *scene.m_pKnight->GetAICinematic();
    for (auto _ : state)
        benchmark::DoNotOptimize(ai.CheckOrder(tubKILL_HIM, scene.m_pEnemy, nullptr, 0, false));
}
BENCHMARK(BM_CheckOrder);

void BM_CheckOrderWithPlaceAndReach(benchmark::State& state)
{
    SOrderScene scene;
    if (!scene.IsReady())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    const CAICinematic& ai = *scene.m_pKnight->GetAICinematic();
    const SNavPoint place(96.0f, 70.0f, 0.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(ai.CheckOrder(tubPATROL_TO_POINT, nullptr, &place, 0, false));
}
BENCHMARK(BM_CheckOrderWithPlaceAndReach);
} // namespace
