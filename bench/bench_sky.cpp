// The sky drawn per frame on the null device: the frame's update (stages, rotation, bodies, cloud
// drift) and its drawing (the dome grid rewritten, stars and Milky Way at night, bodies, horizon,
// two cloud layers), at night and at noon. The target is under 1 ms of CPU per frame.

#include "NullDeviceBench.h"
#include "sky/CSky.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// The null device's application with a sky of the default stages.
class CSkyBench : public CNullDeviceBench
{
public:
    CSkyBench()
    {
        D3DWrapper* pWrapper = Wrapper();
        pWrapper->SetProjection(90.0f, 0.0f, 1500.0f, 1.0f);
        // Level, looking along +x from 40 units up: the dome's lower rows are dropped as in play.
        CMatrix3 axes;
        axes.SetRow(0, CVector3(1.0f, 0.0f, 0.0f));
        axes.SetRow(1, CVector3(0.0f, 1.0f, 0.0f));
        axes.SetRow(2, CVector3(0.0f, 0.0f, 1.0f));
        pWrapper->SetViewFromCamera(CVector3(0.0f, 0.0f, 40.0f), axes);
        m_pSky = std::make_unique<CSky>();
        m_pSky->Init();
        m_pSky->SetDefaultStages(true, true, true, true, true);
        m_pSky->FinishAreaLoad();
    }
    ~CSkyBench() { m_pSky.reset(); }

    std::unique_ptr<CSky> m_pSky;
};

// The argument is the hour: 0 draws the stars and the Milky Way, 12 only the day's layers.
void BM_SkyFrame(benchmark::State& state)
{
    CSkyBench bench;
    D3DWrapper* pWrapper = bench.m_pApp->m_pD3DWrapper;
    bench.m_pState->SetDayTime(static_cast<double>(state.range(0)) * 3600.0);
    pWrapper->BeginFrame();
    for (auto _ : state)
    {
        // A few seconds of the day pass every frame, as with a fast day clock.
        bench.m_pState->m_dDayTime += 2.0;
        bench.m_pState->m_dGameTime += 1.0 / 60.0;
        bench.m_pSky->Update();
        bench.m_pSky->Render();
    }
    pWrapper->EndFrame(false);
    state.counters["domeRows"] = bench.m_pSky->GetDomeRows();
}
BENCHMARK(BM_SkyFrame)->Arg(0)->Arg(12)->Unit(benchmark::kMicrosecond);
} // namespace
