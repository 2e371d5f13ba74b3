// The general's economy in the sample game, started past the menu on the null device.
//
//   BM_GatherMarks      the gather place asked after the marks were cleared (a wall was built):
//                       50 trees behind a row of houses, listed farthest first so that every one
//                       is nearer than the best so far and has its path tested again
//   BM_HouseAssignment  200 homeless people (workers, knights) given to 20 Farms with room

#include "players/CAIGeneral.h"
#include "support/UnitTestGame.h"
#include "units/CCradle.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int PLAYER = 2;

void BM_GatherMarks(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started())
    {
        state.SkipWithError("the game did not start");
        return;
    }
    constexpr int SOURCES = 50;
    CAIGeneral general(PLAYER, 1);
    const SPoint2D ptTown{60.0f, 60.0f};
    general.SetTownPosition(ptTown);
    CEntity* pWorker = game.Spawn("Aldor_Worker", PLAYER, ptTown.x, ptTown.y);
    CEntity* pHouse = game.Spawn("Aldor_House", PLAYER, ptTown.x - 12.0f, ptTown.y);
    if (pWorker == nullptr || pHouse == nullptr)
    {
        state.SkipWithError("the units were not made");
        return;
    }
    pHouse->m_dwEntityFlags |= efBUILT;
    general.GetClassEntities(ucWORKER).Add(pWorker);
    general.GetClassEntities(ucFARM).Add(pHouse);
    // The wall: houses across the way from the town to the trees.
    for (int i = 0; i < 8; ++i)
        game.Spawn("Aldor_House", -1, ptTown.x + 30.0f, ptTown.y - 40.0f + float(i) * 11.0f);
    CEntityDataVector& group = general.GetGroup(1);
    for (int i = SOURCES - 1; i >= 0; --i)
    {
        CEntity* pTree = game.Spawn("Tree_Pine", -1, ptTown.x + 60.0f + float(i % 10) * 6.0f,
                                    ptTown.y - 30.0f + float(i / 10) * 12.0f + float(i % 10) * 0.1f);
        if (pTree != nullptr)
            group.Add(pTree);
    }
    int nReachable = 0;
    for (auto _ : state)
    {
        general.ClearGroupMarks();
        benchmark::DoNotOptimize(general.GetGatherPlace(1));
    }
    for (int i = 0; i < group.GetSize(); ++i)
        nReachable += group.GetValue(i) == 2 ? 1 : 0;
    state.counters["sources"] = group.GetSize();
    state.counters["reachable"] = nReachable;
    general.Clear();
}
BENCHMARK(BM_GatherMarks)->Unit(benchmark::kMillisecond);

void BM_HouseAssignment(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started())
    {
        state.SkipWithError("the game did not start");
        return;
    }
    constexpr int FARMS = 20;
    constexpr int PEOPLE = 200;
    CAIGeneral general(PLAYER, 1);
    std::vector<CEntity*> apFarms;
    for (int i = 0; i < FARMS; ++i)
    {
        CEntity* pFarm =
            game.Spawn("Aldor_House", PLAYER, 40.0f + float(i % 5) * 20.0f, 40.0f + float(i / 5) * 20.0f);
        if (pFarm == nullptr || pFarm->GetCradle() == nullptr)
        {
            state.SkipWithError("the Farms were not made");
            return;
        }
        pFarm->m_dwEntityFlags |= efBUILT;
        general.GetClassEntities(ucFARM).Add(pFarm);
        apFarms.push_back(pFarm);
    }
    for (int i = 0; i < PEOPLE; ++i)
    {
        const bool bWorker = i % 4 != 0;
        CEntity* pPerson = game.Spawn(bWorker ? "Aldor_Worker" : "Aldor_Knight", PLAYER,
                                      150.0f + float(i % 20) * 4.0f, 40.0f + float(i / 20) * 4.0f);
        if (pPerson == nullptr)
        {
            state.SkipWithError("the people were not made");
            return;
        }
        general.GetClassEntities(bWorker ? ucWORKER : ucKEEPER).Add(pPerson);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        for (CEntity* pFarm : apFarms)
            pFarm->GetCradle()->Clear();
        state.ResumeTiming();
        general.AssignHouses();
    }
    int nHoused = 0;
    for (CEntity* pFarm : apFarms)
        nHoused += pFarm->GetCradle()->GetProductCount();
    state.counters["housed"] = nHoused;
    general.Clear();
}
BENCHMARK(BM_HouseAssignment)->Unit(benchmark::kMicrosecond);
} // namespace
