// Model shadows in the game frame: the sample area with 100 walking units (each casting a shadow
// for the sun) around the camera's unit, started as a player starts it (menu skipped, 800 x 600,
// windowed, no display).
//
//   BM_ShadowFrame/<device>/<shadows>   device 0 the null device, 1 OpenGL (software renderer, off
//                                       screen); shadows 0 off (Debug/DrawShadows), 1 on. Wall
//                                       clock per frame, and "casting": the walkers that have a
//                                       shadow thing at the end.
//
// The settings live in a folder of the run's own; the game folder is the build's.

#include "app/CApp.h"
#include "platform/FileSystem.h"
#include "support/TestGame.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int CASTERS = 100;
constexpr int WARM_UP_FRAMES = 30;

// The game started in the sample area; null (with the benchmark skipped) when it refused.
CApp* StartGame(benchmark::State& state, bool bShadows, CTestGame& game, std::vector<CEntity*>& aCasters)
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
    // follows it.
    const CVector3 vCentre(85.0f, 50.0f, 0.0f);
    for (int i = 0; i < CASTERS; ++i)
    {
        const float fAngle = float(i) * 2.399963f;
        const float fDistance = 6.0f + 24.0f * float(i) / float(CASTERS);
        const CVector3 vPlace =
            vCentre + CVector3(std::fabs(std::cos(fAngle)) * fDistance, std::sin(fAngle) * fDistance, 0.0f);
        if (CEntity* pEntity = SpawnEntityByName("Walker", -1, CEntity::OnGround(vPlace), CMatrix3(), false,
                                                 false, true, false, false))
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
    const bool bNullDevice = state.range(0) == 0;
    const bool bShadows = state.range(1) != 0;
    CTestGame game(bNullDevice);
    std::vector<CEntity*> aCasters;
    CApp* pApp = StartGame(state, bShadows, game, aCasters);
    if (pApp == nullptr)
        return;
    for (auto _ : state)
        pApp->RunOnePass();
    int nCasting = 0;
    for (const CEntity* pEntity : aCasters)
        nCasting += pEntity->GetShadow(0) != nullptr;
    state.counters["casting"] = double(nCasting);
    EndLoop(pApp);
}

} // namespace

BENCHMARK(BM_ShadowFrame)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"gl", "shadows"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);
