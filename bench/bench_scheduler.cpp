// One scheduler tick of a populated world: 10,000 agents, of which 500 move every tick (the
// units in view) and the rest are scenery at the slowest period. Target: under 1 ms a tick.

#include "core/CVector3.h"
#include "things/CAgent.h"
#include "things/CUpdateManager.h"
#include "things/WorldLinks.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
class CBenchAgent : public CAgent
{
public:
    CBenchAgent(int nPeriod, const CVector3& vVelocity) : m_nPeriod(nPeriod), m_vVelocity(vVelocity) {}

    void Update(float fGameDt, float) override { m_vPosition += m_vVelocity * fGameDt; }
    int GetUpdatePeriod() override { return m_nPeriod; }
    void RemoveFromWorld() override {}

    int m_nPeriod;
    CVector3 m_vPosition;
    CVector3 m_vVelocity;
};

CUpdateManager* g_pBenchManager = nullptr;
SWorldClock g_BenchClock;

void AdvanceClock(double dt)
{
    g_BenchClock.dAppFrameTime = dt;
    g_BenchClock.dGameFrameTime = dt;
    g_BenchClock.dAppTime += dt;
    g_BenchClock.dGameTime += dt;
}

void BM_SchedulerTick(benchmark::State& state)
{
    const int nAgents = static_cast<int>(state.range(0));
    const int nMovers = static_cast<int>(state.range(1));
    const double dt = 1.0 / 60.0;

    g_BenchClock = SWorldClock();
    g_pBenchManager = new CUpdateManager;
    struct SLinks final : IWorldLinks
    {
        CUpdateManager* GetUpdateManager() override { return g_pBenchManager; }
        void ReadClock(SWorldClock& clock) override { clock = g_BenchClock; }
    } links;
    g_pWorldLinks = &links;

    for (int i = 0; i < nAgents; ++i)
    {
        bool bMover = i < nMovers;
        auto* pAgent = new CBenchAgent(bMover ? prEVERY_TICK : prFOUR_SECONDS,
                                       bMover ? CVector3(1.0f, 0.5f, 0.0f) : CVector3());
        pAgent->Schedule();
        // Spread the creation over a few seconds of ticks, as an area fills while it plays.
        if (i % 50 == 49)
        {
            AdvanceClock(dt);
            g_pBenchManager->Tick();
        }
    }
    for (int i = 0; i < 600; ++i) // ten seconds: every ring has come round and been balanced
    {
        AdvanceClock(dt);
        g_pBenchManager->Tick();
    }

    int64_t nUpdated = 0;
    for (auto _ : state)
    {
        AdvanceClock(dt);
        g_pBenchManager->Tick();
        nUpdated += g_pBenchManager->GetUpdatedCount();
    }
    state.counters["updates/tick"] =
        benchmark::Counter(static_cast<double>(nUpdated) / static_cast<double>(state.iterations()));

    g_pBenchManager->ReleaseAll();
    delete g_pBenchManager;
    g_pBenchManager = nullptr;
    g_pWorldLinks = nullptr;
}
BENCHMARK(BM_SchedulerTick)->Args({10000, 500})->Unit(benchmark::kMicrosecond);
} // namespace
