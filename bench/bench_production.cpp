// Production in the sample game, started past the menu on the null device.
//
//   BM_ProductionUpdate   one 0.1 s step of 500 houses and 100 workshops: each house's cradle has
//                         drawn its product and runs its timer; each workshop's factory checks
//                         its owner's stocks (which cannot pay) and waits

#include "app/CApp.h"
#include "players/CAIGeneral.h"
#include "support/UnitTestGame.h"
#include "unitai/CFactory.h"
#include "units/CAIInfo.h"
#include "units/CCradle.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void BM_ProductionUpdate(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started())
    {
        state.SkipWithError("the game did not start");
        return;
    }
    CUnitDescriptionManager& units = *game.m_pApp->m_pUnitDescriptions;
    // A delay no step reaches: every cradle keeps running its timer.
    auto* pCradle = const_cast<SCradleDescription*>(units.FindDescription("Aldor_House")->m_pCradle.get());
    pCradle->m_fFirstProductionDelay = 1e9f;
    pCradle->m_fProductionDelay = 1e9f;
    std::vector<CCradle*> aCradles;
    std::vector<CFactory*> aFactories;
    for (int i = 0; i < 500; ++i)
        if (CEntity* pHouse =
                game.Spawn("Aldor_House", 1, 20.0f + float(i % 25) * 12.0f, 20.0f + float(i / 25) * 12.0f))
            aCradles.push_back(pHouse->m_pCradle);
    for (int i = 0; i < 100; ++i)
    {
        CEntity* pWorkshop =
            game.Spawn("Aldor_Workshop", 1, 330.0f + float(i % 10) * 12.0f, 20.0f + float(i / 10) * 12.0f);
        CEntity* pHand =
            game.Spawn("Aldor_Worker", 1, 330.0f + float(i % 10) * 12.0f, 25.0f + float(i / 10) * 12.0f);
        if (pWorkshop == nullptr || pHand == nullptr)
            continue;
        pWorkshop->GetAIInfo()->SetOccupant(pHand);
        pWorkshop->SetTeamNumber(1);
        aFactories.push_back(pWorkshop->GetAIInfo()->GetFactory());
    }
    if (aCradles.size() != 500 || aFactories.size() != 100)
    {
        state.SkipWithError("the units were not made");
        return;
    }
    for (auto _ : state)
    {
        for (CCradle* p : aCradles)
            p->Update(0.1f);
        for (CFactory* p : aFactories)
            p->Update(0.1f);
    }
    state.SetItemsProcessed(state.iterations() * 600);
}
BENCHMARK(BM_ProductionUpdate)->Unit(benchmark::kMicrosecond);
} // namespace
