// Combat in the sample game, started past the menu on the null device, at Game/AIpower 0.5.
//
//   BM_EnemyScan     one unit's enemy scan among 1,000 knights of two sides standing 4 m apart
//                    (sight 20, near 2, field 30 degrees): the box queries of the neutral and enemy
//                    grids, the reach tests, the reports to the general and the sight filter; the
//                    scanning unit changes every iteration
//   BM_ChooseTarget  one unit ranking 50 enemy knights standing round it

#include "app/CApp.h"
#include "core/CDynArray.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "unitai/UnitScans.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int SIDE_A = 1;
constexpr int SIDE_B = 2;

bool PrepareGame(CUnitTestGame& game, benchmark::State& state)
{
    if (!game.Started() || g_pApp->m_pWorld == nullptr || g_pApp->m_pWorld->m_pAIRivalManager == nullptr)
    {
        state.SkipWithError("the game did not start");
        return false;
    }
    g_pApp->SetAIPower(0.5f);
    g_pApp->m_pWorld->m_pAIRivalManager->GetOrCreateGeneral(SIDE_A, 0);
    g_pApp->m_pWorld->m_pAIRivalManager->GetOrCreateGeneral(SIDE_B, 0);
    return true;
}

void BM_EnemyScan(benchmark::State& state)
{
    CUnitTestGame game;
    if (!PrepareGame(game, state))
        return;
    // 40 columns by 25 rows, the sides alternating like a chess board.
    constexpr int COLUMNS = 40;
    constexpr int UNITS = 1000;
    std::vector<CEntity*> aUnits;
    for (int i = 0; i < UNITS; ++i)
    {
        const int x = i % COLUMNS, y = i / COLUMNS;
        CEntity* pUnit = game.Spawn("Aldor_Knight", (x + y) % 2 == 0 ? SIDE_A : SIDE_B, 60.0f + 4.0f * x,
                                    60.0f + 4.0f * y);
        if (pUnit != nullptr && pUnit->GetAI() != nullptr)
            aUnits.push_back(pUnit);
    }
    if (aUnits.size() != UNITS)
    {
        state.SkipWithError("the units were not made");
        return;
    }
    CDynArray<CEntity*> aEnemies{10};
    size_t nNext = 0;
    int64_t nFound = 0;
    for (auto _ : state)
    {
        CEntity* pUnit = aUnits[nNext];
        nNext = (nNext + 1) % aUnits.size();
        const CAICinematic& ai = *pUnit->GetAI();
        aEnemies.RemoveAll();
        CollectVisibleEnemies(pUnit, pUnit->m_vOrigin + CVector3(0.0f, 0.0f, 1.5f),
                              ai.m_mOrientation.GetRow(0), 20.0f, 2.0f, 30.0f, aEnemies);
        nFound += aEnemies.GetSize();
    }
    state.counters["seen"] = benchmark::Counter(double(nFound) / double(state.iterations()));
}
BENCHMARK(BM_EnemyScan)->Unit(benchmark::kMicrosecond);

void BM_ChooseTarget(benchmark::State& state)
{
    CUnitTestGame game;
    if (!PrepareGame(game, state))
        return;
    CEntity* pUnit = game.Spawn("Aldor_Knight", SIDE_A, 200.0f, 200.0f);
    if (pUnit == nullptr || pUnit->GetAI() == nullptr)
    {
        state.SkipWithError("the unit was not made");
        return;
    }
    // Two rings of 25 round the unit, at 3 and 6 m.
    constexpr int CANDIDATES = 50;
    CDynArray<CEntity*> aCandidates{CANDIDATES};
    for (int i = 0; i < CANDIDATES; ++i)
    {
        const float fAngle = 6.2831855f * float(i % 25) / 25.0f;
        const float fRadius = i < 25 ? 3.0f : 6.0f;
        CEntity* pFoe = game.Spawn("Aldor_Knight", SIDE_B, 200.0f + fRadius * std::cos(fAngle),
                                   200.0f + fRadius * std::sin(fAngle));
        if (pFoe != nullptr)
            aCandidates.Add(pFoe);
    }
    if (aCandidates.GetSize() != CANDIDATES)
    {
        state.SkipWithError("the candidates were not made");
        return;
    }
    CAICinematic& ai = *pUnit->GetAI();
    CEntityVector engage, other;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ai.ChooseTarget(&aCandidates, &engage, &other));
        engage.RemoveAll();
        other.RemoveAll();
    }
}
BENCHMARK(BM_ChooseTarget)->Unit(benchmark::kMicrosecond);
} // namespace
