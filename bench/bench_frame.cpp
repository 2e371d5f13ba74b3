// The frame bracket of the graphics wrapper, BeginFrame + EndFrame, on the OpenGL device at 800 x 600
// with no display (the off-screen driver). Argument 0: debug drawing off; 1: on, with the statistics
// text drawn every frame (needs the sample data beside the build's bench folder).

#include "app/CApp.h"
#include "platform/SystemInfo.h"
#include "platform/Window.h"
#include "render/D3DWrapper.h"
#include "support/RenderTestApp.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
void BM_FrameBracketGL(benchmark::State& state)
{
    // Settings in a folder of this run's own, no display, the OpenGL device; the build folder
    // (which holds Data) current, so that the debug font can be found.
    CRenderTestApp app(false);
    CApp* pApp = app.m_pApp;
    app.Settings().SetBool("Debug/DrawDebug", state.range(0) != 0);
    std::unique_ptr<Platform::CWindow> pWindow(new Platform::CWindow);
    Platform::SWindowDesc desc;
    if (!pWindow->Create(desc))
    {
        state.SkipWithError("no window");
        return;
    }
    pApp->m_pWindow = pWindow.get();
    D3DWrapper* w = app.CreateWrapper();
    pApp->m_dRawFrameTime = 0.01;
    for (auto _ : state)
    {
        pApp->m_dRawTime += 0.01;
        if (!w->BeginFrame())
        {
            state.SkipWithError("device lost");
            break;
        }
        w->EndFrame(true);
    }
    state.counters["frames"] = static_cast<double>(w->m_nFrameNumber);
    // The device goes before its window.
    delete pApp->m_pD3DWrapper;
    pApp->m_pD3DWrapper = nullptr;
    pApp->m_pWindow = nullptr;
}
BENCHMARK(BM_FrameBracketGL)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
