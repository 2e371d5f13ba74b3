// The dynamic lights' share of a frame: 1,000 visible things on a 256 m terrain lit by the sky
// (their brightness behind the hills and choice of sky lights) and by 30 effect lights scattered
// among them, each asking the thing grid for the things in its reach (each thing keeps the nearest
// light that reaches it). The target is under 0.5 ms for the frame. Each relight casts the sun's
// and the moon's rays over the terrain: a steady frame relights one thing in 30 (each at most once a
// second), relight_all:1 every thing, as when all came into view at once. The halo's sprite layout for
// the sun and a queued light is measured alongside, and the light spots' rasterizers: a spot of
// 254 x 254 lumels over rolling ground, scalar against SIMD (target under 0.5 ms).

#include "BenchTerrain.h"
#include "landscape/CHeightField.h"
#include "landscape/CLandscape.h"
#include "landscape/TerrainParameters.h"
#include "lights/CHaloLight.h"
#include "lights/CLightManager.h"
#include "lights/CLightSource.h"
#include "lights/CLightSpots.h"
#include "lights/CSunHalo.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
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
constexpr int RELIGHT_SHARE = 30;

struct SScene
{
    SScene()
    {
        // Hills of up to 10 m, slopes up to 27 degrees.
        if (MakeBenchTerrain(8, 0.1f))
        {
            landscape.RecomputeParameters();
            world.m_pLandscape = &landscape;
            manager.SetWorldLinks(nullptr, &landscape, nullptr);
        }
        grid.SetDepth();
        manager.SetMaxLights(2);
        manager.CreateSkyLights(0);
        manager.SetSkyRay(0, CVector3(40.0f, 0.0f, 10.0f), 0.8f); // a low sun
        manager.SetSkyRay(1, CVector3(-20.0f, 0.0f, 20.0f), 0.1f);
        manager.SetSkyRay(2, CVector3(), -1.0f);
        manager.SetThingAmbient(0.2f);
        for (int i = 0; i < THINGS; ++i)
        {
            auto* pThing = new CLitThing; // the grid holds the only reference
            pThing->m_dwFlags = 0;
            pThing->m_vPosition =
                OnGround(static_cast<float>(i % 40) * 5.0f, static_cast<float>(i / 40) * 5.0f, 1.5f);
            pThing->m_vExtents = CVector3(1.0f, 1.0f, 1.5f);
            pThing->m_fLight = 1.0f;
            pThing->m_fPrevLight = 1.0f;
            pThing->m_fRelightTimer = 0.0f;
            grid.Register(pThing);
            grid.AddVisible(pThing);
            apVisible.push_back(pThing);
        }
        for (int i = 0; i < LIGHTS; ++i)
        {
            auto pLight = std::make_unique<CLightSource>(&manager);
            const CVector3 v =
                OnGround(static_cast<float>(i * 37 % 200), static_cast<float>(i * 53 % 125), 3.0f);
            pLight->m_Light.Position = {v.x, v.y, v.z};
            pLight->SetQuadraticFalloff(2.0f, 1.0f, 15.0f, 0.1f);
            pLight->Changed(true, true);
            apLights.push_back(std::move(pLight));
        }
    }

    CVector3 OnGround(float x, float y, float fAbove) const
    {
        const float z = world.m_pLandscape != nullptr ? landscape.GetHeight(CVector3(x, y, 0.0f)) : 0.0f;
        return CVector3(x, y, z + fAbove);
    }

    ~SScene()
    {
        apLights.clear();
        grid.Clear();
        world.m_pLandscape = nullptr; // the scene's, not the world's
        landscape.FreeData();
    }

    CLandscape landscape;
    CWorld world;
    CThingGrid grid{&world, GRID_KEY_MAIN};
    CLightManager manager;
    std::vector<CThing*> apVisible;
    std::vector<std::unique_ptr<CLightSource>> apLights;
};

void BM_LightThousandThings(benchmark::State& state)
{
    SScene scene;
    // A thing is relit at most once a second: in a steady frame one in RELIGHT_SHARE of them.
    const int nRelightStep = state.range(0) != 0 ? 1 : RELIGHT_SHARE;
    int nFirst = 0;
    int nLit = 0;
    for (auto _ : state)
    {
        // The scene set the sky rays that PrepareThingLighting would take from a sky.
        for (int i = 0; i < THINGS; ++i)
        {
            scene.apVisible[i]->m_nLightSlot = -1;
            if (i % nRelightStep == nFirst)
                scene.manager.UpdateThingLighting(scene.apVisible[i]);
        }
        nFirst = (nFirst + 1) % nRelightStep;
        scene.manager.CollectVisibleLights(10.0f, &scene.grid);
        scene.manager.Render();
        for (CThing* pThing : scene.apVisible)
        {
            scene.manager.SelectLightsForThing(pThing);
            scene.manager.ApplyThingLights(pThing);
        }
        benchmark::DoNotOptimize(scene.manager.m_afLitColor[0]);
        nLit = 0;
        for (CThing* pThing : scene.apVisible)
            nLit += pThing->m_fLight < 0.999f ? 1 : 0;
        scene.manager.EndFrame();
    }
    // Things behind a hill from the sun, a check that the terrain is there.
    state.counters["shaded"] = nLit;
}
// Argument: 1 relights every thing in every frame (all came into view at once).
BENCHMARK(BM_LightThousandThings)->ArgName("relight_all")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_HaloLayout(benchmark::State& state)
{
    CSunHalo halo;
    SHaloDesc desc;
    desc.m_aFlares.resize(4);
    CHaloLight light(nullptr, &desc);
    light.m_fHaloAlpha = 1.0f;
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

// A flat base colour for the spots: the rasterizers read a rectangle of it per spot.
class CBenchSpotHost : public CLightSpotHost
{
public:
    IDirect3DDevice9* GetDevice() override { return nullptr; }
    CVector3 GetCameraPosition() override { return CVector3(); }
    float GetProjectionScale() override { return 1.0f; }
    bool IsBoxInFrustum(const CVector3&, const CVector3&) override { return true; }
    bool TakeTexture(uint32_t, IDirect3DTexture9**, bool*, uint32_t*) override { return false; }
    void ReturnTexture(IDirect3DTexture9*, uint32_t) override {}
    void SetSpotFog(bool) override {}
    void DrawText(const CVector3&, uint32_t, const char*) override {}
    int32_t GetColorImageSize() override { return IMAGE; }
    bool GetVisibleColor(const CLandscape*, const SIntRect& rect, const uint8_t** ppPixels, int32_t* pnPitch,
                         bool* pbOwned) override
    {
        *ppPixels = m_Image.data() + (static_cast<size_t>(rect.y0) * IMAGE + rect.x0) * 3;
        *pnPitch = IMAGE * 3;
        *pbOwned = false;
        return true;
    }
    static constexpr int32_t IMAGE = 512;
    std::vector<uint8_t> m_Image = std::vector<uint8_t>(size_t(IMAGE) * IMAGE * 3, 120);
};

// Arguments: 1 for the SIMD members; 1 for both rasters (else the diffuse one alone).
void BM_SpotRaster(benchmark::State& state)
{
    // 256 cells of 2 m with hills; the grid is the program's own, set here and taken back after.
    constexpr int CELLS = 256, SIDE = CELLS + 1, RASTER = 254;
    std::vector<int16_t> aHeights(size_t(SIDE) * SIDE);
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x)
            aHeights[size_t(y) * SIDE + x] =
                static_cast<int16_t>(1000.0 * std::sin(x * 0.11) * std::cos(y * 0.07));
    g_pHeights = aHeights.data();
    g_nHeightSide = SIDE;
    g_nGridCells = CELLS;
    g_fGridScale = 2.0f;
    g_fHeightScale = 0.05f;

    CBenchSpotHost host;
    CLightSpots spots;
    spots.SetHost(&host);
    CLightSource light(nullptr);
    light.m_Light.Range = 60.0f;
    light.m_Light.Position = {256.0f, 256.0f, 40.0f};
    light.m_afSpotAttenuation[0] = 1.0f;
    light.m_afSpotAttenuation[1] = 0.02f;
    light.m_afSpotAttenuation[2] = 0.001f;
    light.m_nSpotSize = RASTER;
    light.m_fSpotLumelSize = 2.0f * 60.0f / RASTER;
    std::vector<uint8_t> a(size_t(RASTER) * RASTER * 4), b(a.size());
    SSpotRaster rasterA{a.data(), RASTER * 4}, rasterB{b.data(), RASTER * 4};
    CLightSpots::SetSimdChoice(static_cast<int>(state.range(0)));
    const bool bBoth = state.range(1) != 0;
    for (auto _ : state)
    {
        spots.Rasterize(light, bBoth ? &rasterA : nullptr, &rasterB, false);
        benchmark::DoNotOptimize(b.data());
    }
    CLightSpots::SetSimdChoice(-1);
    g_pHeights = nullptr;
    g_nHeightSide = 0;
    g_nGridCells = 0;
}
BENCHMARK(BM_SpotRaster)
    ->ArgNames({"simd", "both"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);
} // namespace
