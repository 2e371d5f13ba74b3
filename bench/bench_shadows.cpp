// Model shadows in the game frame: the sample area with 100 walking units (each casting a shadow
// for the sun) around the camera's unit, started as a player starts it (menu skipped, 800 x 600,
// windowed, no display).
//
//   BM_ShadowFrame/<device>/<shadows>/<casters>
//                                       device 0 the null device, 1 OpenGL (software renderer, off
//                                       screen); shadows 0 off (Debug/DrawShadows), 1 on; casters
//                                       100 walkers, or 390 knights of two players in battle. Per
//                                       frame, with the device's draw calls and triangles, and
//                                       "casting": the units that have a shadow thing at the end.
//                                       The software renderer draws on the main thread
//                                       (LP_NUM_THREADS=0 unless set), so that the CPU time holds it.
//
// The settings live in a folder of the run's own; the game folder is the build's.

#include "app/CApp.h"
#include "platform/FileSystem.h"
#include "platform/d3d9/D3D9.h"
#include "render/CModelManager.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "support/TestGame.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int WARM_UP_FRAMES = 30;

// The game started in the sample area; null (with the benchmark skipped) when it refused.
CApp* StartGame(benchmark::State& state, bool bShadows, int nCasters, CTestGame& game,
                std::vector<CEntity*>& aCasters)
{
    std::error_code ec;
    if (game.m_Settings.Path().empty() ||
        !fs::is_directory(fs::path(GetGameFolder()) / "Data" / "Areas" / "CastelonTest", ec))
    {
        state.SkipWithError("the sample data was not found beside the build");
        return nullptr;
    }
    game.m_Settings.SetBool("Debug/SkipMenu", true);
    game.m_Settings.SetString("Debug/CreateUnit", "Walker");
    game.m_Settings.SetBool("Debug/DrawShadows", bShadows);
    game.m_Settings.SetInt("Graphics/ScreenWidth", 800);
    game.m_Settings.SetInt("Graphics/ScreenHeight", 600);
    game.m_Settings.SetBool("Graphics/Windowed", true);
    CApp* pApp = game.m_pApp;
    if (!game.Start() || pApp->m_pWorld == nullptr || !pApp->m_pWorld->IsLoaded())
    {
        state.SkipWithError("the game did not start in the sample area");
        return nullptr;
    }
    // A ring of walkers around the camera's unit, 6 to 30 m away, all in view of the camera that
    // follows it; or a battle: knights of two players in the same ring, every other one an enemy.
    const bool bBattle = nCasters > 100;
    const CVector3 vCentre(85.0f, 50.0f, 0.0f);
    for (int i = 0; i < nCasters; ++i)
    {
        const float fAngle = float(i) * 2.399963f;
        const float fDistance = 6.0f + 24.0f * float(i) / float(nCasters);
        const CVector3 vPlace =
            vCentre + CVector3(std::fabs(std::cos(fAngle)) * fDistance, std::sin(fAngle) * fDistance, 0.0f);
        if (CEntity* pEntity =
                SpawnEntityByName(bBattle ? "Aldor_Knight" : "Walker", bBattle ? i % 2 : -1,
                                  CEntity::OnGround(vPlace), CMatrix3(), false, false, true, false, false))
            aCasters.push_back(pEntity);
    }
    for (int i = 0; i < WARM_UP_FRAMES; ++i)
        pApp->RunOnePass();
    return pApp;
}

// The close request and the last passes of the loop; the application goes with the game object.
void EndLoop(CApp* pApp)
{
    pApp->RequestClose();
    while (pApp->RunOnePass())
    {
    }
}

void BM_ShadowFrame(benchmark::State& state)
{
    // The software renderer's own threads would keep its work out of this thread's CPU time.
    setenv("LP_NUM_THREADS", "0", 0);
    const bool bNullDevice = state.range(0) == 0;
    const bool bShadows = state.range(1) != 0;
    CTestGame game(bNullDevice);
    std::vector<CEntity*> aCasters;
    CApp* pApp = StartGame(state, bShadows, static_cast<int>(state.range(2)), game, aCasters);
    if (pApp == nullptr)
        return;
    // The device's draw calls and triangles a frame, as the statistics overlay counts them.
    IDirect3DDevice9* pDevice = pApp->m_pD3DWrapper != nullptr ? pApp->m_pD3DWrapper->m_pDevice : nullptr;
    SD3DDeviceStats before = {}, after = {};
    if (pDevice != nullptr)
        pDevice->GetStats(&before);
    int64_t nBatches = 0;
    for (auto _ : state)
    {
        pApp->RunOnePass();
        nBatches += g_pModelManager != nullptr ? g_pModelManager->GetShadowBatchCount() : 0;
    }
    if (pDevice != nullptr)
        pDevice->GetStats(&after);
    const double dFrames = double(std::max<int64_t>(1, state.iterations()));
    state.counters["draws"] = double(after.m_nDraws - before.m_nDraws) / dFrames;
    state.counters["batches"] = double(nBatches) / dFrames;
    state.counters["triangles"] = double(after.m_nTriangles - before.m_nTriangles) / dFrames;
    int nCasting = 0;
    for (const CEntity* pEntity : aCasters)
        nCasting += pEntity->GetShadow(0) != nullptr;
    state.counters["casting"] = double(nCasting);
    EndLoop(pApp);
}

} // namespace

BENCHMARK(BM_ShadowFrame)
    ->ArgsProduct({{0, 1}, {0, 1}, {100, 390}})
    ->ArgNames({"gl", "shadows", "casters"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);
