// The lead search of a weapon mount's ballistic shot in its worst case: a target 150 m off running
// straight away at 20 m/s from a projectile of 50 m/s under gravity, so that the search walks the
// whole lead of about 80 m in 1 m steps and ends at its cap of 100 steps. BM_BallisticAim (target:
// under 2 us).

#include "unitai/TurretAiming.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_BallisticAim(benchmark::State& state)
{
    const CVector3 vStart(0.0f, 0.0f, 6.0f);
    const CVector3 vTarget(150.0f, 10.0f, 0.0f);
    const CVector3 vVelocity(20.0f, 0.0f, 0.0f);
    CVector3 vAim;
    CVector3 vArrival;
    for (auto _ : state)
    {
        const CVector3 vDirection = ComputeBallisticAimWithin(vStart, vTarget, vVelocity, 50.0f, 9.8f,
                                                              GetLeadTolerance(1.0f), &vAim, &vArrival);
        benchmark::DoNotOptimize(vDirection);
        benchmark::DoNotOptimize(vAim);
    }
    state.counters["lead"] = vAim.x - vTarget.x;
}
BENCHMARK(BM_BallisticAim);
} // namespace
