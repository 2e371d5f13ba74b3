// Path following of a worker inside the L wall walking to a goal beyond it: a step between re-path
// times (Arg 0), and a step that searches a new path with the navigation map's path cache emptied
// first (Arg 1).

#include "movement/CUnit.h"
#include "movement/MovementFixtures.h"
#include "players/CAIMap.h"
#include "unitai/CAICinematic.h"
#include "unitai/OrderTargets.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
void BM_FollowPath(benchmark::State& state)
{
    auto pWorld = std::make_unique<MovementFixtures::CMovementWorld>();
    CEntity* pWorker = nullptr;
    if (pWorld->Started())
    {
        pWorld->BuildLWall();
        pWorker = pWorld->Spawn("Aldor_Worker", 0, 20.0f, 20.0f);
    }
    CAIMap* pMap = OrderTargets::GetAIMap();
    if (pWorker == nullptr || pWorker->GetAICinematic() == nullptr || pMap == nullptr)
    {
        state.SkipWithError("the game could not be started");
        return;
    }
    CAICinematic& ai = *pWorker->GetAICinematic();
    CUnit& unit = ai.m_Unit;
    ai.m_tubBehaviour = tubGO_TO_POINT;
    ai.m_ActionPoint = SNavPoint(44.0f, 44.0f, 0.0f);
    unit.m_fRepathTimer = 10.0f;
    unit.FollowPath(0.0f);
    const bool bRepath = state.range(0) != 0;
    for (auto _ : state)
    {
        if (bRepath)
        {
            pMap->ClearPathCache();
            unit.m_aPath.RemoveAll();
            unit.m_nPathIndex = -1;
            unit.m_fRepathTimer = 10.0f;
        }
        else
            unit.m_fRepathTimer = 0.0f;
        unit.FollowPath(0.001f);
        benchmark::DoNotOptimize(unit.m_nPathIndex);
    }
    state.counters["points"] = unit.m_aPath.GetSize();
}
BENCHMARK(BM_FollowPath)->Arg(0)->Arg(1);
} // namespace
