// The visibility test between two knights 41 apart in the open: answered from the line-of-sight
// cache (Arg 0), and with the ray cast every time (Arg 1: the cache is emptied before each test).

#include "app/CApp.h"
#include "core/CVector3.h"
#include "movement/CLineOfSightCache.h"
#include "movement/MovementFixtures.h"
#include "movement/Proximity.h"
#include "navigation/CAIMap.h"
#include "players/AIStatistics.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "things/AgentPrefetch.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// One world tick (dt 0.05 s at AI power 0.5) of knights running on the sample map: every unit's
// update, sub-steps and behaviour step included. Arg: the number of knights, in columns of runners
// 2.5 apart, running to and fro between two lines; the counters give the cost per unit, the
// sub-steps a unit took per tick and the near records a unit held at the end. The columns stand
// farther apart than a runner's obstacle scan reaches, so every runner has the same neighbours
// whatever the count (a column holds 377 runners on the sample map: 200 fill one, 2000 six) and
// the per-unit costs of the three counts compare like with like.

namespace
{
constexpr float TICK = 0.05f;
constexpr float LANE_SPACING = 2.5f;
// Wider than a running knight's obstacle scan (about 12 across), so that columns never meet.
constexpr float COLUMN_SPACING = 15.0f;

struct SRunners
{
    std::vector<CEntity*> aUnits;
    std::vector<float> aTurnX; // each runner's two turning lines
    float fWest = 0.0f, fEast = 0.0f;
};

// The map's rectangle shrunk by the margin; a null rectangle without a map.
SRect2D PlayArea(CUnitTestGame& game, float fMargin)
{
    CAIMap& map = game.m_pApp->m_pWorld->m_pAIRivalManager->GetAIMap();
    SRect2D rc = map.GetMapRect();
    rc.left += fMargin;
    rc.right -= fMargin;
    rc.bottom += fMargin;
    rc.top -= fMargin;
    return rc;
}

void Order(CEntity& unit, float x, float y)
{
    const SNavPoint place(x, y, 0.0f);
    unit.GetAICinematic()->SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &place, 0, false, 0);
    unit.GetAICinematic()->m_nSpeedMode = smRUN;
}

bool MakeRunners(CUnitTestGame& game, int nCount, SRunners& runners)
{
    const SRect2D rc = PlayArea(game, 20.0f);
    runners.fWest = rc.left;
    runners.fEast = rc.right;
    const int nPerRow = static_cast<int>((rc.top - rc.bottom) / LANE_SPACING);
    if (nPerRow <= 0)
        return false;
    for (int i = 0; i < nCount; ++i)
    {
        const float x = rc.left + COLUMN_SPACING * static_cast<float>(i / nPerRow);
        const float y = rc.bottom + LANE_SPACING * static_cast<float>(i % nPerRow);
        CEntity* pKnight = game.Spawn("Aldor_Knight", i % 2, x, y);
        if (pKnight == nullptr || pKnight->GetAICinematic() == nullptr)
            return false;
        Order(*pKnight, x < (rc.left + rc.right) / 2.0f ? rc.right : rc.left, y);
        runners.aUnits.push_back(pKnight);
    }
    return true;
}

// FNV-1a over every unit's position and heading, in the order given: a change that is meant only to
// make the movement cheaper must leave it as it was.
std::string PositionsHash(const std::vector<CEntity*>& aUnits)
{
    uint64_t nHash = 14695981039346656037ull;
    auto add = [&nHash](float f)
    {
        uint32_t nBits = 0;
        std::memcpy(&nBits, &f, sizeof(nBits));
        for (int i = 0; i < 4; ++i)
        {
            nHash ^= (nBits >> (8 * i)) & 0xFFu;
            nHash *= 1099511628211ull;
        }
    };
    for (const CEntity* pUnit : aUnits)
    {
        add(pUnit->m_vOrigin.x);
        add(pUnit->m_vOrigin.y);
        add(pUnit->m_vOrigin.z);
        add(pUnit->GetAICinematic() != nullptr ? pUnit->GetAICinematic()->m_Unit.m_fDirection : 0.0f);
    }
    char acText[32];
    std::snprintf(acText, sizeof(acText), "positions %016" PRIx64, nHash);
    return acText;
}

// One tick of every unit, their records fetched ahead as the world's scheduler does; an idle
// runner turns round.
void Tick(SRunners& runners)
{
    const std::vector<CEntity*>& aUnits = runners.aUnits;
    for (size_t i = 0; i < aUnits.size(); ++i)
    {
        PrefetchAgentsAhead([&aUnits, i](int k) -> const CAgent*
                            { return i + k < aUnits.size() ? aUnits[i + k] : nullptr; });
        CEntity* pUnit = aUnits[i];
        pUnit->Update(TICK, TICK);
        if (pUnit->GetAICinematic()->IsIdle())
        {
            const float x = pUnit->m_vOrigin.x;
            Order(*pUnit, x < (runners.fWest + runners.fEast) / 2.0f ? runners.fEast : runners.fWest,
                  pUnit->m_vOrigin.y);
        }
    }
}

void BM_MoveOpen(benchmark::State& state)
{
    auto pGame = std::make_unique<CUnitTestGame>();
    SRunners runners;
    if (!pGame->Started() || !MakeRunners(*pGame, static_cast<int>(state.range(0)), runners))
    {
        state.SkipWithError("the game or its runners could not be made");
        return;
    }
    pGame->m_pApp->SetAIPower(0.5f);
    // Up to speed first: the measured ticks are those of running units.
    for (int i = 0; i < 40; ++i)
        Tick(runners);
    const int64_t nStepsBefore = AIStatistics::GetUpdateSteps();
    const int64_t nUpdatesBefore = AIStatistics::GetUpdateCount();
    for (auto _ : state)
        Tick(runners);
    const double fUnits = static_cast<double>(runners.aUnits.size());
    double fRecords = 0.0;
    for (CEntity* pUnit : runners.aUnits)
        fRecords += pUnit->GetAICinematic()->m_Unit.m_aObstacles.GetSize();
    state.counters["records_per_unit"] = fRecords / fUnits;
    const int64_t nUpdates = AIStatistics::GetUpdateCount() - nUpdatesBefore;
    state.counters["substeps_per_unit"] =
        nUpdates > 0 ? static_cast<double>(AIStatistics::GetUpdateSteps() - nStepsBefore) / nUpdates : 0.0;
    state.counters["per_unit"] = benchmark::Counter(fUnits, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
    state.SetLabel(PositionsHash(runners.aUnits));
}
BENCHMARK(BM_MoveOpen)->Arg(200)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(60);

// 100 workers through a 2-wide gap in a wall line: the tick's cost, how many are through within
// 120 s of game time, the game time the last one took, and how many stood stuck (moved less than
// 0.5 in the last 10 s) at the end. On the movement tests' clear flat square, so that nothing of
// the sample scene stands in the gap or among the workers.
void BM_Choke(benchmark::State& state)
{
    MovementFixtures::CMovementWorld world;
    if (!world.Started())
    {
        state.SkipWithError("the game could not be started");
        return;
    }
    // Inside the navigation map, which leaves out a margin of 20 along the square's lower and left
    // sides: the workers stand between x 22.5 and 36, the wall line runs along x 44 from below the
    // map's edge (y 7) to past the square (y 69), and the goal lies at x 59.
    const float fWallX = 44.0f;
    const float fGapY = 32.0f;
    // Wall pieces are 12 long and 3 thick, turned along y, leaving a gap of 2 at fGapY.
    for (int i = 0; i < 3; ++i)
    {
        const float fOffset = 1.0f + 6.0f + 12.0f * static_cast<float>(i);
        if (world.Spawn("TestWall", -1, fWallX, fGapY + fOffset, 90.0f) == nullptr ||
            (i < 2 && world.Spawn("TestWall", -1, fWallX, fGapY - fOffset, 90.0f) == nullptr))
        {
            state.SkipWithError("a wall piece could not be made");
            return;
        }
    }
    std::vector<CEntity*> aWorkers;
    for (int i = 0; i < 100; ++i)
    {
        const float x = fWallX - 8.0f - 1.5f * static_cast<float>(i / 10);
        const float y = fGapY - 7.0f + 1.5f * static_cast<float>(i % 10);
        CEntity* pWorker = world.Spawn("Aldor_Worker", 0, x, y);
        if (pWorker == nullptr || pWorker->GetAICinematic() == nullptr)
        {
            state.SkipWithError("a worker could not be made");
            return;
        }
        Order(*pWorker, fWallX + 15.0f, fGapY);
        aWorkers.push_back(pWorker);
    }
    world.m_Game.m_pApp->SetAIPower(0.5f);
    std::vector<CVector3> aTenAgo(aWorkers.size());
    int nTick = 0;
    float fLastThrough = -1.0f;
    for (auto _ : state)
    {
        for (CEntity* pWorker : aWorkers)
            pWorker->Update(TICK, TICK);
        ++nTick;
        state.PauseTiming();
        int nThrough = 0;
        for (CEntity* pWorker : aWorkers)
            nThrough += pWorker->m_vOrigin.x > fWallX + 1.5f ? 1 : 0;
        if (nThrough == static_cast<int>(aWorkers.size()) && fLastThrough < 0.0f)
            fLastThrough = static_cast<float>(nTick) * TICK;
        if (nTick % 200 == 0 && nTick < 2400)
            for (size_t i = 0; i < aWorkers.size(); ++i)
                aTenAgo[i] = aWorkers[i]->m_vOrigin;
        state.ResumeTiming();
    }
    int nThrough = 0, nStuck = 0;
    for (size_t i = 0; i < aWorkers.size(); ++i)
    {
        const CVector3& p = aWorkers[i]->m_vOrigin;
        nThrough += p.x > fWallX + 1.5f ? 1 : 0;
        const float dx = p.x - aTenAgo[i].x, dy = p.y - aTenAgo[i].y;
        nStuck += p.x <= fWallX + 1.5f && dx * dx + dy * dy < 0.25f ? 1 : 0;
    }
    state.counters["through"] = nThrough;
    state.counters["stuck"] = nStuck;
    state.counters["all_through_s"] = fLastThrough;
    state.SetLabel(PositionsHash(aWorkers));
}
BENCHMARK(BM_Choke)->Unit(benchmark::kMillisecond)->Iterations(2400);

// 50 knights chasing 50 running knights, ordered again to their quarry's place every tick (a new
// path each time).
void BM_Chasers(benchmark::State& state)
{
    auto pGame = std::make_unique<CUnitTestGame>();
    SRunners quarry;
    if (!pGame->Started() || !MakeRunners(*pGame, 50, quarry))
    {
        state.SkipWithError("the game or its runners could not be made");
        return;
    }
    std::vector<CEntity*> aChasers;
    for (size_t i = 0; i < quarry.aUnits.size(); ++i)
    {
        const CVector3& p = quarry.aUnits[i]->m_vOrigin;
        CEntity* pChaser = pGame->Spawn("Aldor_Knight", 1, p.x - 6.0f, p.y + 1.0f);
        if (pChaser == nullptr || pChaser->GetAICinematic() == nullptr)
        {
            state.SkipWithError("a chaser could not be made");
            return;
        }
        aChasers.push_back(pChaser);
    }
    pGame->m_pApp->SetAIPower(0.5f);
    for (auto _ : state)
    {
        Tick(quarry);
        for (size_t i = 0; i < aChasers.size(); ++i)
        {
            const CVector3& p = quarry.aUnits[i]->m_vOrigin;
            Order(*aChasers[i], p.x, p.y);
            aChasers[i]->Update(TICK, TICK);
        }
    }
}
BENCHMARK(BM_Chasers)->Unit(benchmark::kMillisecond)->Iterations(100);
} // namespace
