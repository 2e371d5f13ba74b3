// The keeper of the dead with 2,000 corpses: one update, half of them lying and half fading (each
// fading one sets its opacity), the game clock standing so the set stays the same.

#include "app/CApp.h"
#include "effects/CGrimReaper.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int CORPSES = 2000;

void BM_GrimReaperUpdate(benchmark::State& state)
{
    auto pGame = std::make_unique<CUnitTestGame>();
    CGrimReaper* pReaper = pGame->Started() ? pGame->m_pApp->m_pWorld->m_pGrimReaper : nullptr;
    if (pReaper == nullptr)
    {
        state.SkipWithError("the game could not be started");
        return;
    }
    pGame->SetGameTime(0.0);
    pReaper->Clear();
    pReaper->Init();
    for (int i = 0; i < CORPSES; ++i)
    {
        if (i == CORPSES / 2)
        {
            // The first half is 44 s old, within a soldier's fading.
            pGame->SetGameTime(44.0);
            pReaper->Update();
        }
        if (CEntity* p = pGame->Spawn("Aldor_Knight", i % 3, 20.0f + 2.0f * float(i % 40),
                                      20.0f + 2.0f * float(i / 40)))
            pReaper->Add(p, false);
    }
    if (pReaper->GetCount() != CORPSES)
    {
        state.SkipWithError("the corpses could not be made");
        return;
    }
    for (auto _ : state)
        pReaper->Update();
    state.counters["corpses"] = pReaper->GetCount();
}
BENCHMARK(BM_GrimReaperUpdate)->Unit(benchmark::kMicrosecond);
} // namespace
