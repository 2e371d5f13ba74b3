// Air trails and effect lights, one core:
//
//   BM_TrailsUpdateAndFill  100 moving trails of about 50 points each, updated for one 1/30 s frame
//                           and their ribbons written into vertex memory
//   BM_LightsUpdateAndDraw  100 blinking lights updated and drawn for one frame (no world: no light
//                           source, and the halo's visibility without a camera)

#include "app/CApp.h"
#include "core/Random.h"
#include "effects/CAirTrail.h"
#include "effects/CFire.h"
#include "effects/CFireSetting.h"
#include "effects/CFireSettings.h"
#include "effects/CLightFX.h"
#include "effects/CTorch.h"
#include "effects/FireVertex.h"
#include "platform/TempFolder.h"
#include "support/TestGame.h"
#include "support/WorldLinksRelay.h"
#include "things/WorldLinks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
double s_dClock = 0.0;

void ReadBenchClock(SWorldClock& clock)
{
    clock.dGameTime = s_dClock;
    clock.dAppTime = s_dClock;
}

constexpr float FRAME = 1.0f / 30.0f;

// Fires outside any world, each running the one effect file, on a clock of the benchmark's own.
class CBenchComponents
{
public:
    CBenchComponents(const char* pszComponents, int nFires)
    {
        m_Folder.Write("Data/Fires/System/Speech.fir", "FIRE SETTINGS\n");
        m_Folder.Write("Data/Fires/Bench.fir", std::string("FIRE SETTINGS\n") + pszComponents);
        m_Folder.Write("Data/Misc/Fires.dat", "Fire = \"System\\\\Speech.fir\", \"Bench.fir\"\n");
        m_pRun = std::make_unique<CRunFromGameFolder>(m_Folder.Path());
        m_pApp = new CApp;
        m_pApp->m_pFireSettings = new CFireSettings;
        m_pApp->m_pFireSettings->LoadList();
        m_Clock.emplace(ReadBenchClock);
        s_dClock = 0.0;
        SetRandomSeed(4711);
        const int nIndex = m_pApp->m_pFireSettings->GetIndex("Bench.fir");
        for (int i = 0; i < nFires; ++i)
        {
            CFire* pFire = new CFire;
            pFire->AddRef();
            pFire->m_vPosition = CVector3(static_cast<float>(i) * 10.0f, 0.0f, 5.0f);
            pFire->m_pTorch = new CTorch;
            pFire->m_pTorch->Start(pFire, nIndex, CVector3(0, 0, 1), CVector3(1, 0, 0));
            m_aFires.push_back(pFire);
        }
    }
    ~CBenchComponents()
    {
        for (CFire* pFire : m_aFires)
            pFire->Release();
        delete m_pApp;
        m_Clock.reset();
    }
    // One frame: the clock moves on and every torch goes round a circle of radius 3.
    void Step()
    {
        s_dClock += FRAME;
        const float fAngle = static_cast<float>(s_dClock) * 2.0f;
        for (size_t i = 0; i < m_aFires.size(); ++i)
        {
            CTorch& torch = *m_aFires[i]->m_pTorch;
            torch.m_vPosition = CVector3(static_cast<float>(i) * 10.0f + 3.0f * std::cos(fAngle),
                                         3.0f * std::sin(fAngle), 5.0f);
            torch.Update(FRAME, false, nullptr);
        }
    }

    CTempFolder m_Folder;
    std::unique_ptr<CRunFromGameFolder> m_pRun;
    CApp* m_pApp = nullptr;
    std::vector<CFire*> m_aFires;
    std::optional<CWorldClockRelay> m_Clock;
};

void BM_TrailsUpdateAndFill(benchmark::State& state)
{
    // At 6 units a second a point is frozen about every frame, and each lives 50 frames.
    CBenchComponents effects("AirTrail = \"T\"\nStartHeight = 0\nMaxSegmentLength = 0.15\n"
                             "ElementLifeTime = 1.6667\nLifeTime = 1e9\n",
                             100);
    for (int i = 0; i < 60; ++i)
        effects.Step();
    std::vector<SFireVertex> aVertices(2 * CAirTrail::MAX_POINTS);
    int64_t nPoints = 0;
    for (auto _ : state)
    {
        effects.Step();
        for (CFire* pFire : effects.m_aFires)
        {
            CTorch& torch = *pFire->m_pTorch;
            g_pCurrentFireComponent = torch.m_pSetting->GetComponent(0);
            auto* pTrail = static_cast<CAirTrail*>(torch.GetRuntimes(CTorch::rlAIRTRAIL));
            nPoints = pTrail->m_aPoints.GetSize();
            benchmark::DoNotOptimize(
                pTrail->FillVertices(aVertices.data(), CVector3(0.0f, -30.0f, 30.0f), 1.0f, s_dClock));
        }
        g_pCurrentFireComponent = nullptr;
    }
    state.counters["points"] = static_cast<double>(nPoints);
}
BENCHMARK(BM_TrailsUpdateAndFill)->Unit(benchmark::kMicrosecond);

void BM_LightsUpdateAndDraw(benchmark::State& state)
{
    CBenchComponents effects(
        "Light = \"L\"\nColor = 255; 200; 100\nSecondColor = 200; 100; 50\n"
        "BlinkingPeriod = 0.1\nBlinkingPeriodDispersion = 0.5\nLensFlare\nLifeTime = 1e9\n",
        100);
    for (int i = 0; i < 10; ++i)
        effects.Step();
    for (auto _ : state)
    {
        effects.Step();
        for (CFire* pFire : effects.m_aFires)
            pFire->m_pTorch->Render();
    }
}
BENCHMARK(BM_LightsUpdateAndDraw)->Unit(benchmark::kMicrosecond);
} // namespace
