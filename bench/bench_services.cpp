// Shell services per frame: the input recorder writing one frame record (with two key messages),
// the counters table computed and laid out every frame with the default columns, and one captured
// frame at 800 x 600 (back-buffer conversion, the frame's sound, the hand-over to the writer thread).

#include "app/AutoLog.h"
#include "app/CApp.h"
#include "app/Screenshot.h"
#include "app/VideoCapture.h"
#include "core/CPerfCounters.h"
#include "core/CSettings.h"
#include "support/TestSettings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Lays the text out as the device would be asked to, without drawing.
class CCountingView : public CPerfCountersView
{
public:
    int GetBackBufferWidth() const override { return 1024; }
    float GetDeviceFrameRate() const override { return 60.0f; }
    double GetTime() const override { return m_dTime; }
    double GetFrameTime() const override { return 1.0 / 60.0; }
    void DrawText(int, int, uint32_t, const char* pszText) override
    {
        m_nChars += std::char_traits<char>::length(pszText);
    }
    void BeginLines() override {}
    void DrawLine(float, float, float, float, uint32_t) override { ++m_nLines; }
    void EndLines() override {}
    double m_dTime = 0.0;
    size_t m_nChars = 0;
    size_t m_nLines = 0;
};
} // namespace

static void BM_RecordFrame(benchmark::State& state)
{
    CTestSettingsFolder folder;
    CApp app;
    app.m_Settings.Open("Software\\Tarvel\\Castelon");
    app.m_Settings.SetInt("Graphics/ScreenWidth", 800);
    AutoLog log;
    log.Init(&app.m_Settings);
    log.OpenLog((folder.Path() + "/Auto.log").c_str());
    log.StartRecording();
    for (auto _ : state)
    {
        log.RecordMessage(0x100, 0x41, 0x1E0001);
        log.RecordMessage(0x100, 0x42, 0x300001);
        log.WriteFrame();
    }
    log.Close();
}
BENCHMARK(BM_RecordFrame);

static void BM_CountersTable(benchmark::State& state)
{
    CCountingView view;
    CPerfCounters counters;
    counters.SetView(&view);
    counters.Reset();
    for (int i : {2, 3, 50, 93, 97})
        counters.ShowCounter(i);
    counters.m_bTable = true;
    counters.m_bFPSGraph = true;
    for (auto _ : state)
    {
        counters.AddTicks(PERF_FRAME, 160000);
        counters.AddTicks(PERF_UPDATE, 50000);
        counters.AddTicks(93, 300, 3);
        counters.ComputeFrame();
        counters.Render();
        view.m_dTime += 1.0 / 60.0;
    }
    benchmark::DoNotOptimize(view.m_nChars);
}
BENCHMARK(BM_CountersTable);

static void BM_CaptureFrame(benchmark::State& state)
{
    CTestSettingsFolder folder;
    CVideoCapture capture;
    if (!capture.Start(folder.Path() + "/capture.tmp", 800, 600, 15, false))
    {
        state.SkipWithError("no capture file");
        return;
    }
    std::vector<uint8_t> aBackBuffer(800 * 600 * 4, 0x80);
    for (auto _ : state)
    {
        ConvertToBottomUpBgr(SCREENSHOT_X8R8G8B8, 800, 600, 800 * 4, aBackBuffer.data(),
                             capture.GetPicture());
        capture.FinishFrame();
    }
    std::string sError;
    capture.Stop(folder.Path() + "/x.avi", "msvc", 10000, sError);
}
// Each frame writes 1.4 MB: a few hundred frames are enough.
BENCHMARK(BM_CaptureFrame)->Iterations(300);
