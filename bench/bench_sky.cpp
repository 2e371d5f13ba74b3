// The sky drawn per frame on the null device: the frame's update (stages, rotation, bodies, cloud
// drift) and its drawing (the dome grid rewritten, stars and Milky Way at night, bodies, horizon,
// two cloud layers), at night and at noon. The target is under 1 ms of CPU per frame.

#include "app/CApp.h"
#include "app/CAppState.h"
#include "environment/CSky.h"
#include "platform/SystemInfo.h"
#include "render/D3DWrapper.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
class CClockState : public CAppState
{
public:
    CClockState() : CAppState(true) {}
    void Update() override {}
    void Render() override {}
};

// Settings in a folder of this run's own, the sample texture pack, the null device, a game state
// whose clock the benchmark sets, and a sky with the default stages.
class CSkyBench
{
public:
    CSkyBench()
        : m_Folder(std::filesystem::temp_directory_path() /
                   ("castelon-bench-sky-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(m_Folder / "Textures");
        setenv("XDG_CONFIG_HOME", m_Folder.c_str(), 1);
        setenv("CASTELON_NULL_DEVICE", "1", 1);
        Platform::SExecutableInfo exe;
        const std::filesystem::path data =
            Platform::GetExecutableInfo(exe)
                ? std::filesystem::path(exe.m_sPath).parent_path().parent_path() / "Data"
                : std::filesystem::path();
        m_pApp.reset(new CApp);
        m_pApp->m_Settings.Open("Software\\Tarvel\\Castelon");
        m_pApp->m_Settings.SetBool("Graphics/Windowed", true);
        m_pApp->m_bWindowed = true;
        m_pApp->m_pD3DWrapper = new D3DWrapper;
        m_pApp->m_pD3DWrapper->CreateDevice(-1, -1);
        m_pApp->m_pD3DWrapper->OpenTexturePack((data / "Textures.res").c_str(),
                                               (m_Folder / "Textures").c_str());
        m_pState = new CClockState;
        m_pApp->m_pGameState = m_pState;
        m_pApp->m_pState = m_pState;
        D3DWrapper* pWrapper = m_pApp->m_pD3DWrapper;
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
    ~CSkyBench()
    {
        m_pSky.reset();
        m_pApp.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_Folder, ec);
    }

    std::filesystem::path m_Folder;
    std::unique_ptr<CApp> m_pApp;
    CClockState* m_pState = nullptr; // owned by the application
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
