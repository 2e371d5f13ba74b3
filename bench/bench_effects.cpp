// Particle effects, one core:
//
//   BM_ParticlesUpdate     20,000 particles (40 effects of one 500-particle system) updated and
//                          emitted for one 1/30 s frame, on a library of their own without a world
//   BM_ParticlesVertexFill the same particles' quads written into vertex memory
//   BM_ParticlesSaveLoad   100 effects of 200 particles each (20,000) saved, then loaded
//   BM_CollidingParticles  1,000 sticky sparks falling onto the sample area's ground, one frame
//   BM_CampFireLife        the sample camp fire made, updated once and destroyed

#include "BenchGame.h"
#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSetting.h"
#include "effects/CFireSettings.h"
#include "effects/CFireSmokeParticle.h"
#include "effects/CParticleSystemSetting.h"
#include "effects/CTorch.h"
#include "effects/FireVertex.h"
#include "platform/TempFolder.h"
#include "support/TestGame.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A library of one effect file over a temporary folder, and fires outside any world that run it.
class CBenchEffects
{
public:
    CBenchEffects(const char* pszSystem, int nFires)
    {
        m_Folder.Write("Data/Fires/System/Speech.fir", "FIRE SETTINGS\n");
        m_Folder.Write("Data/Fires/Bench.fir", std::string("FIRE SETTINGS\n") + pszSystem);
        m_Folder.Write("Data/Misc/Fires.dat", "Fire = \"System\\\\Speech.fir\", \"Bench.fir\"\n");
        m_pRun = std::make_unique<CRunFromGameFolder>(m_Folder.Path());
        m_pApp = new CApp;
        m_pApp->m_pFireSettings = new CFireSettings;
        m_pApp->m_pFireSettings->LoadList();
        SetRandomSeed(4711);
        const int nIndex = m_pApp->m_pFireSettings->GetIndex("Bench.fir");
        for (int i = 0; i < nFires; ++i)
        {
            CFire* pFire = new CFire;
            pFire->AddRef();
            pFire->m_vPosition = CVector3(static_cast<float>(i), 0.0f, 0.0f);
            pFire->m_pTorch = new CTorch;
            pFire->m_pTorch->Start(pFire, nIndex, CVector3(0, 0, 1), CVector3(1, 0, 0));
            m_aFires.push_back(pFire);
        }
    }
    ~CBenchEffects()
    {
        for (CFire* pFire : m_aFires)
            pFire->Release();
        delete m_pApp;
    }
    int CountParticles() const
    {
        int n = 0;
        for (CFire* pFire : m_aFires)
            n += pFire->m_pTorch->GetTotalParticles();
        return n;
    }

    CTempFolder m_Folder;
    std::unique_ptr<CRunFromGameFolder> m_pRun;
    CApp* m_pApp = nullptr;
    std::vector<CFire*> m_aFires;
};

constexpr const char* SMOKE =
    "System = \"Smoke\"\nParticles = 500\nParticleLifeTime = 2\nInitialPart = 0.5\n"
    "Tornado = 20\nParticleRandomSpeed = 30\nEndColor = 40; 40; 40\nLifeTime = 1e9\n";

void BM_ParticlesUpdate(benchmark::State& state)
{
    CBenchEffects effects(SMOKE, 40);
    for (int i = 0; i < 30; ++i) // a second of warm-up: most particles are out
        for (CFire* pFire : effects.m_aFires)
            pFire->m_pTorch->Update(1.0f / 30.0f, false, nullptr);
    for (auto _ : state)
        for (CFire* pFire : effects.m_aFires)
            benchmark::DoNotOptimize(pFire->m_pTorch->Update(1.0f / 30.0f, false, nullptr));
    state.counters["particles"] = static_cast<double>(effects.CountParticles());
}
BENCHMARK(BM_ParticlesUpdate)->Unit(benchmark::kMicrosecond);

void BM_ParticlesVertexFill(benchmark::State& state)
{
    CBenchEffects effects(SMOKE, 40);
    for (int i = 0; i < 30; ++i)
        for (CFire* pFire : effects.m_aFires)
            pFire->m_pTorch->Update(1.0f / 30.0f, false, nullptr);
    std::vector<SFireVertex> aVertices(4 * 500);
    uint32_t nQuads = 0;
    for (auto _ : state)
    {
        nQuads = 0;
        for (CFire* pFire : effects.m_aFires)
        {
            CTorch& torch = *pFire->m_pTorch;
            const auto* pSystem =
                static_cast<const CParticleSystemSetting*>(torch.m_pSetting->GetComponent(0));
            SParticleQuadSetup setup;
            setup.m_pSetting = pSystem;
            setup.m_vRight = CVector3(0.0f, 1.0f, 0.0f);
            setup.m_vUp = CVector3(0.0f, 0.0f, 1.0f);
            setup.m_bTurn = true;
            setup.m_dwStartColor = pSystem->m_dwColor;
            setup.m_dwEndColor = pSystem->m_dwEndColor;
            setup.m_bHasEndColor = pSystem->m_bHasEndColor;
            const uint32_t nWritten =
                torch.BuildParticleQuads(torch.m_aParticles[0], 500, 0, setup, aVertices.data());
            benchmark::DoNotOptimize(aVertices.data());
            nQuads += nWritten;
        }
    }
    state.counters["quads"] = static_cast<double>(nQuads);
}
BENCHMARK(BM_ParticlesVertexFill)->Unit(benchmark::kMicrosecond);

void BM_ParticlesSaveLoad(benchmark::State& state)
{
    CBenchEffects effects("System = \"S\"\nParticles = 200\nInitialPart = 0.5\nLifeTime = 1e9\n", 100);
    for (int i = 0; i < 10; ++i)
        for (CFire* pFire : effects.m_aFires)
            pFire->m_pTorch->Update(1.0f / 30.0f, false, nullptr);
    const std::string sPath = effects.m_Folder / "torches.bin";
    std::vector<CTorch*> aLoaded;
    for (size_t i = 0; i < effects.m_aFires.size(); ++i)
        aLoaded.push_back(new CTorch);
    const bool bSave = state.range(0) != 0;
    {
        CBinaryFile file;
        file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        for (CFire* pFire : effects.m_aFires)
            pFire->m_pTorch->SaveLoad(file, true);
    }
    for (auto _ : state)
    {
        CBinaryFile file;
        if (bSave)
        {
            file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE);
            for (CFire* pFire : effects.m_aFires)
                benchmark::DoNotOptimize(pFire->m_pTorch->SaveLoad(file, true));
        }
        else
        {
            file.Open(sPath.c_str(), CBinaryFile::OPEN_READ);
            for (CTorch* pTorch : aLoaded)
                benchmark::DoNotOptimize(pTorch->SaveLoad(file, false));
        }
    }
    for (CTorch* pTorch : aLoaded)
        delete pTorch;
    state.counters["particles"] = static_cast<double>(effects.CountParticles());
}
BENCHMARK(BM_ParticlesSaveLoad)->Arg(1)->Arg(0)->ArgName("save")->Unit(benchmark::kMicrosecond);

void BM_CollidingParticles(benchmark::State& state)
{
    CBenchGame game;
    if (!game.m_bStarted)
    {
        state.SkipWithError("the game did not start");
        return;
    }
    std::vector<CFire*> aFires;
    int nParticles = 0;
    for (int i = 0; nParticles < 1000 && i < 200; ++i)
    {
        CVector3 vAt(60.0f + static_cast<float>(i % 10), 60.0f + static_cast<float>(i / 10), 0.0f);
        vAt.z = game.m_pApp->m_pWorld->SurfaceHeightAt(vAt) + 3.0f;
        CFire* pFire = game.Make("Fire\\Sparks.fir", vAt);
        if (pFire == nullptr)
            break;
        pFire->AddRef();
        aFires.push_back(pFire);
        nParticles += pFire->m_pTorch->GetTotalParticles();
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        // Each round starts from the same falling sparks: a fresh start of every effect.
        for (CFire* pFire : aFires)
        {
            const int nIndex = pFire->m_pTorch->m_pSetting->m_nIndex;
            delete pFire->m_pTorch;
            pFire->m_pTorch = new CTorch;
            pFire->m_pTorch->Start(pFire, nIndex, CVector3(0, 0, 1), CVector3(1, 0, 0));
            pFire->m_pTorch->Update(0.2f, false, nullptr);
        }
        state.ResumeTiming();
        for (CFire* pFire : aFires)
            benchmark::DoNotOptimize(pFire->m_pTorch->Update(1.0f / 30.0f, false, nullptr));
    }
    state.counters["particles"] = nParticles;
    for (CFire* pFire : aFires)
        pFire->Release();
}
BENCHMARK(BM_CollidingParticles)->Unit(benchmark::kMicrosecond);

void BM_CampFireLife(benchmark::State& state)
{
    CBenchGame game;
    if (!game.m_bStarted)
    {
        state.SkipWithError("the game did not start");
        return;
    }
    CVector3 vAt(60.0f, 60.0f, 0.0f);
    vAt.z = game.m_pApp->m_pWorld->SurfaceHeightAt(vAt);
    for (auto _ : state)
    {
        CFire* pFire = game.Make("Fire\\CampFire.fir", vAt);
        pFire->Update(1.0f / 30.0f, 1.0f / 30.0f);
        pFire->Destroy();
    }
}
BENCHMARK(BM_CampFireLife)->Unit(benchmark::kMicrosecond);
} // namespace
