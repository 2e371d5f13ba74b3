// The test car: one 0.1 s step of its physics (ten sub-steps of body casts and four wheels each),
// driving in a circle on the sample area's ground.

#include "support/UnitTestGame.h"
#include "units/CCarPhysics.h"
#include "units/CEntity.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct SCarWorld
{
    std::unique_ptr<CUnitTestGame> m_pGame = std::make_unique<CUnitTestGame>();
    CEntity* m_pCar = nullptr;

    SCarWorld()
    {
        if (!m_pGame->Started())
            return;
        m_pCar = m_pGame->Spawn("Car", -1, 500.0f, 500.0f);
        if (m_pCar == nullptr || m_pCar->m_pPhysics == nullptr)
        {
            m_pCar = nullptr;
            return;
        }
        // Settled on its wheels, then under way: full throttle, full left.
        for (int i = 0; i < 30; ++i)
            m_pCar->m_pPhysics->Update(0.1f);
        m_pCar->m_pPhysics->SetForward(true);
        m_pCar->m_pPhysics->SetSteerLeft(true);
        for (int i = 0; i < 30; ++i)
            m_pCar->m_pPhysics->Update(0.1f);
    }
};

void BM_CarUpdate(benchmark::State& state)
{
    static SCarWorld s_World;
    if (s_World.m_pCar == nullptr)
    {
        state.SkipWithError("the car could not be made");
        return;
    }
    CCarPhysics& physics = *s_World.m_pCar->m_pPhysics;
    for (auto _ : state)
    {
        physics.Update(0.1f);
        benchmark::DoNotOptimize(physics.m_vVelocity);
    }
}
BENCHMARK(BM_CarUpdate);
} // namespace
