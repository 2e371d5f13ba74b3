// The computer players' root in the sample game, started past the menu on the null device.
//
//   BM_RivalManagerUpdate   one 1/30 s tick of the root with 2,000 knights of four players: every
//                           one watched for review and filed with its general; each thirtieth tick
//                           runs the generals' strategic second

#include "app/CApp.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_RivalManagerUpdate(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started())
    {
        state.SkipWithError("the game did not start");
        return;
    }
    CAIRivalManager& rivals = *game.m_pApp->m_pWorld->m_pAIRivalManager;
    constexpr int UNITS = 2000;
    int nMade = 0;
    for (int i = 0; i < UNITS; ++i)
        if (CEntity* pKnight =
                game.Spawn("Aldor_Knight", i % 4, 20.0f + float(i % 50) * 8.0f, 20.0f + float(i / 50) * 8.0f))
        {
            rivals.GetReviewManager().AddEntity(pKnight);
            ++nMade;
        }
    rivals.Update(0.0f); // hands the new units to their generals
    if (nMade != UNITS || rivals.GetReviewManager().GetWatchedCount() != UNITS ||
        rivals.GetGeneralCount() != 4)
    {
        state.SkipWithError("the units were not made");
        return;
    }
    for (auto _ : state)
        rivals.Update(1.0f / 30.0f);
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_RivalManagerUpdate)->Unit(benchmark::kMicrosecond);
} // namespace
