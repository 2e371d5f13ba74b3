// The near-obstacle scan and the avoidance advice of one knight in a crowd of 200 knights standing
// 2 m apart on the clear flat square (about 20 of them within its reach), and the avoidance search
// at its bound: a chain of rectangles that takes all 10000 rounds.

#include "core/CDynArray.h"
#include "movement/Avoidance.h"
#include "movement/AvoidanceChain.h"
#include "movement/MovementFixtures.h"
#include "movement/NearObstacles.h"
#include "things/CRefCounted.h"
#include "units/CEntity.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace MovementFixtures;

namespace
{
constexpr int CROWD = 200;
constexpr float REACH = 4.5f;
constexpr float LOOK = 4.0f;

// The crowd: rows of 15 from (10, 10), 2 m apart, all round with radius 0.5. The middle one is
// the unit measured.
struct SCrowd
{
    std::unique_ptr<CMovementWorld> pWorld = std::make_unique<CMovementWorld>();
    std::vector<CEntity*> aUnits;
    CEntity* pMiddle = nullptr;

    bool Build()
    {
        if (!pWorld->Started())
            return false;
        for (int i = 0; i < CROWD; ++i)
        {
            CEntity* pUnit =
                pWorld->Spawn("Aldor_Knight", 1 + i % 2, 10.0f + 2.0f * (i % 15), 10.0f + 2.0f * (i / 15));
            if (pUnit == nullptr)
                return false;
            MakeRound(*pUnit, 0.5f);
            aUnits.push_back(pUnit);
        }
        pMiddle = aUnits[6 * 15 + 7];
        return true;
    }
};

void ReleaseAll(CDynArray<SNearObstacle>& aObstacles)
{
    for (SNearObstacle& record : aObstacles)
        ReleaseRef(record.m_pEntity);
    aObstacles.RemoveAll();
}

void BM_CollectNearObstacles(benchmark::State& state)
{
    SCrowd crowd;
    if (!crowd.Build())
    {
        state.SkipWithError("the game could not be started");
        return;
    }
    CDynArray<SNearObstacle> aObstacles{10};
    int32_t nAvoidState = 0;
    CEntity* pHost = nullptr;
    int32_t nContour = -1;
    float fCeiling = 0.0f;
    for (auto _ : state)
    {
        ReleaseAll(aObstacles);
        CollectNearObstacles(crowd.pMiddle, REACH, nullptr, aObstacles, &nAvoidState, pHost, nContour,
                             fCeiling);
        benchmark::DoNotOptimize(aObstacles.GetData());
    }
    state.counters["records"] = aObstacles.GetSize();
    ReleaseAll(aObstacles);
}
BENCHMARK(BM_CollectNearObstacles)->Unit(benchmark::kMicrosecond);

// Arg 0: the crowd's middle knight heading into its neighbours with its own near records.
// Arg 1: the chain that uses every round.
void BM_AvoidanceAdvice(benchmark::State& state)
{
    SCrowd crowd;
    if (!crowd.Build())
    {
        state.SkipWithError("the game could not be started");
        return;
    }
    CDynArray<SNearObstacle> aObstacles{10};
    const SPoint2D vPosition{crowd.pMiddle->m_vOrigin.x, crowd.pMiddle->m_vOrigin.y};
    const bool bBound = state.range(0) != 0;
    float fLook = LOOK;
    if (bBound)
    {
        fLook = 100.0f;
        BuildBypassChain(aObstacles, vPosition, crowd.pMiddle->GetRadius(), fLook, AVOIDANCE_MAX_ROUNDS + 1);
    }
    else
    {
        CEntity* pHost = nullptr;
        int32_t nContour = -1;
        float fCeiling = 0.0f;
        CollectNearObstacles(crowd.pMiddle, REACH, nullptr, aObstacles, nullptr, pHost, nContour, fCeiling);
    }
    SAvoidance advice;
    for (auto _ : state)
    {
        advice =
            ComputeAvoidanceAdvice(crowd.pMiddle, vPosition, fLook, 0.0f, nullptr, aObstacles, nullptr, -1);
        benchmark::DoNotOptimize(advice);
    }
    state.counters["records"] = aObstacles.GetSize();
    state.counters["kind"] = advice.m_nKind;
    ReleaseAll(aObstacles);
}
BENCHMARK(BM_AvoidanceAdvice)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
