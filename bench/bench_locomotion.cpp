// The visibility test between two knights 41 apart in the open: answered from the line-of-sight
// cache (Arg 0), and with the ray cast every time (Arg 1: the cache is emptied before each test).

#include "app/CApp.h"
#include "core/CVector3.h"
#include "movement/CLineOfSightCache.h"
#include "movement/Proximity.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
void BM_IsVisible(benchmark::State& state)
{
    auto pGame = std::make_unique<CUnitTestGame>();
    CEntity* pObserver = pGame->Started() ? pGame->Spawn("Aldor_Knight", 1, 60.0f, 59.0f) : nullptr;
    CEntity* pTarget = pGame->Started() ? pGame->Spawn("Aldor_Knight", 2, 60.0f, 100.0f) : nullptr;
    if (pObserver == nullptr || pTarget == nullptr)
    {
        state.SkipWithError("the game could not be started");
        return;
    }
    CLineOfSightCache& cache = pGame->m_pApp->m_pWorld->m_pAIRivalManager->GetLineOfSightCache();
    const CVector3 vEye = pObserver->m_vOrigin + CVector3(0.0f, 0.0f, 5.0f);
    const CVector3 vView(0.0f, 1.0f, 0.0f);
    const bool bRay = state.range(0) != 0;
    for (auto _ : state)
    {
        if (bRay)
            cache.Tick(CLineOfSightCache::FLUSH_PERIOD * 2.0f);
        benchmark::DoNotOptimize(IsVisible(pTarget, pObserver, vEye, vView, 100.0f, 0.0f, 120.0f));
    }
    state.counters["visible"] = IsVisible(pTarget, pObserver, vEye, vView, 100.0f, 0.0f, 120.0f) ? 1 : 0;
}
BENCHMARK(BM_IsVisible)->Arg(0)->Arg(1);
} // namespace
