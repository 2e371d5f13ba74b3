// Movement animations and placement of one knight in the sample game, started past the menu on the
// null device.
//
//   BM_StartMoveAnimation   the walk chosen for the gear and state and started looped from a random
//                           phase on the knight's model
//   BM_ComputePlacement/n   the knight placed at a point of the sample area's hills: n = 0 upright,
//                           1 leaning with the ground (Spider), 2 pitching only (Horse); with the
//                           orientation

#include "BenchGame.h"
#include "core/CMatrix3.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"

#include <benchmark/benchmark.h>

namespace
{
CEntity* Knight(float x, float y)
{
    return SpawnEntityByName("Aldor_Knight", 1, CEntity::OnGround(CVector3(x, y, 0.0f)), CMatrix3(), false,
                             false, false, false, false);
}

// The AI of a knight made in the started game; null (the benchmark skipped) without one.
CAICinematic* KnightAI(const CQuietBenchGame& game, benchmark::State& state)
{
    CEntity* pKnight = game.m_bStarted ? Knight(200.0f, 200.0f) : nullptr;
    if (pKnight == nullptr || pKnight->GetAICinematic() == nullptr)
    {
        state.SkipWithError("no sample game");
        return nullptr;
    }
    return pKnight->GetAICinematic();
}

void BM_StartMoveAnimation(benchmark::State& state)
{
    CQuietBenchGame game;
    CAICinematic* pAI = KnightAI(game, state);
    if (pAI == nullptr)
        return;
    CAICinematic& ai = *pAI;
    ai.m_Unit.m_nGear = 1;
    ai.m_Unit.m_SpeedState = ssNORM;
    for (auto _ : state)
    {
        ai.StartMoveAnimation();
        benchmark::DoNotOptimize(ai.m_nMoveAnim);
    }
}
BENCHMARK(BM_StartMoveAnimation);

void BM_ComputePlacement(benchmark::State& state)
{
    CQuietBenchGame game;
    CAICinematic* pAI = KnightAI(game, state);
    if (pAI == nullptr)
        return;
    CAICinematic& ai = *pAI;
    ai.m_Values.m_nSetAtNormale = static_cast<int32_t>(state.range(0));
    ai.m_Unit.SetDirection(35.0f);
    CVector3 vPosition;
    CMatrix3 mOrientation;
    float x = 0.0f;
    for (auto _ : state)
    {
        // Points wander over a few metres so the ground under them changes.
        x = x >= 8.0f ? 0.0f : x + 0.37f;
        ai.ComputePlacement(CVector3(196.0f + x, 203.0f - 0.5f * x, 0.0f), vPosition, &mOrientation);
        benchmark::DoNotOptimize(vPosition);
        benchmark::DoNotOptimize(mOrientation);
    }
}
BENCHMARK(BM_ComputePlacement)->Arg(0)->Arg(1)->Arg(2);
} // namespace
