// The dynamic lights' share of a frame: 1,000 visible things lit by the sky (their brightness and
// choice of sky lights) and by 30 effect lights scattered among them (each thing keeps the nearest
// light that reaches it). The target is under 0.5 ms for the frame. The halo's sprite layout for
// the sun and a queued light is measured alongside.

#include "environment/CLightFX.h"
#include "environment/CLightManager.h"
#include "environment/CLightSource.h"
#include "environment/CSunHalo.h"
#include "world/CThing.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// A thing that draws nothing: the lights only read its place, box and light level.
class CLitThing : public CThing
{
public:
    void Render() override {}
};
constexpr int THINGS = 1000;
constexpr int LIGHTS = 30;

struct SScene
{
    SScene()
    {
        manager.SetMaxLights(2);
        manager.CreateSkyLights(0);
        manager.SetSkyRay(0, CVector3(20.0f, 0.0f, 20.0f), 0.8f);
        manager.SetSkyRay(1, CVector3(-20.0f, 0.0f, 20.0f), 0.1f);
        manager.SetSkyRay(2, CVector3(), -1.0f);
        manager.SetThingAmbient(0.2f);
        for (int i = 0; i < THINGS; ++i)
        {
            auto pThing = std::make_unique<CLitThing>();
            pThing->m_dwFlags = 0;
            pThing->m_vPosition =
                CVector3(static_cast<float>(i % 40) * 5.0f, static_cast<float>(i / 40) * 5.0f, 0.0f);
            pThing->m_vExtents = CVector3(1.0f, 1.0f, 1.5f);
            pThing->m_fLight = 1.0f;
            pThing->m_fPrevLight = 1.0f;
            pThing->m_fRelightTimer = 0.0f;
            apVisible.push_back(pThing.get());
            apThings.push_back(std::move(pThing));
        }
        for (int i = 0; i < LIGHTS; ++i)
        {
            auto pLight = std::make_unique<CLightSource>(&manager);
            pLight->m_Light.Position = {static_cast<float>(i * 37 % 200), static_cast<float>(i * 53 % 125),
                                        3.0f};
            pLight->SetQuadraticFalloff(2.0f, 1.0f, 15.0f, 0.1f);
            pLight->Changed(true, true);
            apLights.push_back(std::move(pLight));
        }
    }

    CLightManager manager;
    std::vector<std::unique_ptr<CThing>> apThings;
    std::vector<CThing*> apVisible;
    std::vector<std::unique_ptr<CLightSource>> apLights;
};

void BM_LightThousandThings(benchmark::State& state)
{
    SScene scene;
    for (auto _ : state)
    {
        scene.manager.PrepareThingLighting();
        for (CThing* pThing : scene.apVisible)
        {
            pThing->m_nLightSlot = -1;
            scene.manager.UpdateThingLighting(pThing);
        }
        scene.manager.CollectVisibleLights(10.0f, scene.apVisible.data(), THINGS);
        scene.manager.Render();
        for (CThing* pThing : scene.apVisible)
        {
            scene.manager.SelectLightsForThing(pThing);
            scene.manager.ApplyThingLights(pThing);
        }
        benchmark::DoNotOptimize(scene.manager.m_afLitColor[0]);
        scene.manager.EndFrame();
    }
}
BENCHMARK(BM_LightThousandThings)->Unit(benchmark::kMicrosecond);

void BM_HaloLayout(benchmark::State& state)
{
    CSunHalo halo;
    SLightFXDesc desc;
    desc.m_aFlares.resize(4);
    CLightFX light(nullptr, nullptr, &desc);
    light.m_fIntensity = 1.0f;
    std::vector<SHaloQuad> aQuads;
    aQuads.reserve(32);
    for (auto _ : state)
    {
        aQuads.clear();
        halo.ComputeFlares({1.0f, 500.0f, 300.0f, true, nullptr, 0.0f, 1.0f, 1.0f}, 1024.0f, 768.0f, aQuads);
        halo.ComputeFlares({1.0f, 520.0f, 380.0f, false, &light, 20.0f, 1.0f, 0.001f}, 1024.0f, 768.0f,
                           aQuads);
        benchmark::DoNotOptimize(aQuads.data());
    }
}
BENCHMARK(BM_HaloLayout);
} // namespace
