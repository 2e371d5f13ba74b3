// Path following of a worker inside an L wall walking to a goal beyond it: a step between re-path
// times (Arg 0), and a step that searches a new path with the navigation map's path cache emptied
// first (Arg 1).

#include "app/CApp.h"
#include "movement/CUnit.h"
#include "movement/MovementFixtures.h"
#include "navigation/CAIMap.h"
#include "unitai/CAICinematic.h"
#include "unitai/OrderTargets.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <memory>

namespace
{
void BM_FollowPath(benchmark::State& state)
{
    auto pWorld = std::make_unique<MovementFixtures::CMovementWorld>();
    CEntity* pWorker = nullptr;
    if (pWorld->Started())
    {
        // An L of wall pieces in the navigation map with the worker inside it.
        for (CEntity* pWall :
             {pWorld->Spawn("TestWall", -1, 42.0f, 60.0f), pWorld->Spawn("TestWall", -1, 54.0f, 60.0f),
              pWorld->Spawn("TestWall", -1, 58.5f, 52.5f, 90.0f),
              pWorld->Spawn("TestWall", -1, 58.5f, 40.5f, 90.0f)})
            if (pWall != nullptr)
                g_pApp->m_pWorld->GetHost()->RegisterInAIMap(pWall, false);
        pWorker = pWorld->Spawn("Aldor_Worker", 0, 45.0f, 45.0f);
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
    ai.m_ActionPoint = SNavPoint(66.0f, 66.0f, 0.0f);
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
