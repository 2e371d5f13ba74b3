// The incremental lightmap processor over a 256 × 256 lightmap whose second stage is all dirty,
// on rolling hills lit by a sun and the sky, shadow rays marching 32 steps over the hills, with the
// frame's real clock:
//   BM_StepWithinBudget       one frame's step with the 0.03 s budget; counters: lumels per frame,
//                             lumels per second, the longest step by the wall clock and the
//                             longest by this thread's processor time (on a busy machine the
//                             wall clock also counts the time the step waited for a processor)
//   BM_StepWithinBudgetNine   the same with nine samples per lumel (the highest shadow quality)

#include "lightmaps/CLightmapProcessor.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/LightFileWriter.h"
#include "lightmaps/LightingLinks.h"
#include "lightmaps/LightmapsStorage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <time.h>
#include <vector>

namespace
{

std::chrono::steady_clock::time_point g_FrameStart;

// This thread's processor time in seconds: a step's own work, without the time other programs took
// the processor from it (the wall clock's longest step includes that on a busy machine).
double ThreadSeconds()
{
    timespec ts = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

float Hills(float x, float y)
{
    return 3.0f * std::sin(x / 20.0f) * std::cos(y / 25.0f);
}

class CBenchProcessor
{
public:
    explicit CBenchProcessor(int nQuality)
    {
        SLightFileContent content;
        content.m_nTileSide = 66;
        content.m_nTiles = 4;
        content.m_aStages = {{6.0, 6.0}, {18.0, 18.0}};
        const int32_t R = content.GetResolution();
        for (int s = 0; s < 2; ++s)
            content.m_aaLighting.push_back(std::vector<uint8_t>(size_t(R) * R * 3, uint8_t(60 + 50 * s)));
        content.m_aBase.assign(size_t(R) * R * 3, 128);
        std::vector<uint8_t> aFile;
        std::string sError;
        EncodeLightFile(content, aFile, sError);
        char szTemplate[] = "/tmp/castelon-bench-lightproc-XXXXXX";
        if (mkdtemp(szTemplate) != nullptr)
            m_Folder = szTemplate;
        const std::string sPath = (m_Folder / "Bench.light").string();
        if (FILE* pFile = std::fopen(sPath.c_str(), "wb"))
        {
            std::fwrite(aFile.data(), 1, aFile.size(), pFile);
            std::fclose(pFile);
        }
        g_LightingLinks.pfnGetExtent = [](float& w, float& h) { w = h = 512.0f; };
        g_LightingLinks.pfnGetHeight = Hills;
        g_LightingLinks.pfnGetNormal = [](float x, float y, CVector3& n)
        {
            // The hills' gradient: heights rise along (dz/dx, dz/dy).
            const float fDx = 0.15f * std::cos(x / 20.0f) * std::cos(y / 25.0f);
            const float fDy = -0.12f * std::sin(x / 20.0f) * std::sin(y / 25.0f);
            n = CVector3(-fDx, -fDy, 1.0f);
            n.Normalize();
        };
        g_LightingLinks.pfnCastShadowRay = [](const CVector3& a, const CVector3& b, uint32_t, float& t)
        {
            // 32 steps along the ray: the first point under the hills is the hit.
            for (int i = 1; i <= 32; ++i)
            {
                const float f = float(i) / 32.0f;
                const CVector3 p = a + (b - a) * f;
                if (p.z < Hills(p.x, p.y))
                {
                    t = f;
                    return true;
                }
            }
            return false;
        };
        g_LightingLinks.pfnGetBodyLight = [](int nBody, double, CVector3& d, uint32_t& c)
        {
            d = CVector3(0.6f, 0.0f, 0.8f);
            c = nBody == 0 ? 0xC8C8C8u : 0u;
            return true;
        };
        g_LightingLinks.pfnGetSkyColor = [](double) { return 0x406080u; };
        g_LightmapProcessorLinks = SLightmapProcessorLinks();
        g_LightmapProcessorLinks.pfnGetTimeInFrame = []
        { return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_FrameStart).count(); };
        m_bLoaded = m_Storage.LoadFile(sPath.c_str());
        m_Storage.SetDefaultAreaParameters();
        m_Storage.Init(nullptr);
        m_Storage.SetShadowQuality(nQuality);
    }
    ~CBenchProcessor()
    {
        m_Storage.Reset(true);
        g_LightingLinks = SLightingLinks();
        g_LightmapProcessorLinks = SLightmapProcessorLinks();
        std::error_code error;
        std::filesystem::remove_all(m_Folder, error);
    }

    LightmapsStorage m_Storage;
    std::filesystem::path m_Folder;
    bool m_bLoaded = false;
};

void RunSteps(benchmark::State& state, int nQuality)
{
    CBenchProcessor bench(nQuality);
    if (!bench.m_bLoaded)
    {
        state.SkipWithError("the lightmap did not load");
        return;
    }
    CLightmapProcessor& processor = *bench.m_Storage.GetProcessor();
    const int32_t R = bench.m_Storage.GetLightmapResolution();
    int64_t nLumels = 0;
    double dSeconds = 0.0, dLongest = 0.0, dLongestWork = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Always an all-dirty stage: the piece in progress and the tree start over when used up.
        if (processor.ChooseStage() < 0 && processor.GetCurrentStage() < 0)
            processor.InvalidateRect(1, {0, 0, R, R});
        state.ResumeTiming();
        const double dWorkStart = ThreadSeconds();
        g_FrameStart = std::chrono::steady_clock::now();
        nLumels += processor.Step();
        const double dStep =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - g_FrameStart).count();
        dLongestWork = std::max(dLongestWork, ThreadSeconds() - dWorkStart);
        dSeconds += dStep;
        dLongest = std::max(dLongest, dStep);
    }
    state.counters["lumels_per_frame"] =
        benchmark::Counter(double(nLumels), benchmark::Counter::kAvgIterations);
    state.counters["lumels_per_second"] = dSeconds > 0.0 ? double(nLumels) / dSeconds : 0.0;
    state.counters["longest_step_ms"] = dLongest * 1000.0;
    state.counters["longest_step_cpu_ms"] = dLongestWork * 1000.0;
}

void BM_StepWithinBudget(benchmark::State& state)
{
    RunSteps(state, 0);
}
BENCHMARK(BM_StepWithinBudget)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_StepWithinBudgetNine(benchmark::State& state)
{
    RunSteps(state, 2);
}
BENCHMARK(BM_StepWithinBudgetNine)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
