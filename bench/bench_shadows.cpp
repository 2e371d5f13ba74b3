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
#include "platform/Registry.h"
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
const char* const ROOT = "Software\\Tarvel\\Castelon";

class CConfigFolder
{
public:
    CConfigFolder()
    {
        std::string sTemplate = (fs::temp_directory_path() / "castelon-bench-shadows-XXXXXX").string();
        if (mkdtemp(sTemplate.data()) != nullptr)
            m_Root = sTemplate;
    }
    ~CConfigFolder()
    {
        std::error_code ec;
        if (!m_Root.empty())
            fs::remove_all(m_Root, ec);
    }
    fs::path m_Root;
};

CApp* StartGame(benchmark::State& state, bool bNullDevice, bool bShadows, const CConfigFolder& config,
                std::vector<CEntity*>& aCasters)
{
    const fs::path game = fs::path(Platform::GetExecutableFolder()).parent_path();
    std::error_code ec;
    if (config.m_Root.empty() || !fs::is_directory(game / "Data" / "Areas" / "CastelonTest", ec))
    {
        state.SkipWithError("the sample data was not found beside the build");
        return nullptr;
    }
    setenv("XDG_CONFIG_HOME", config.m_Root.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (bNullDevice)
        setenv("CASTELON_NULL_DEVICE", "1", 1);
    else
        unsetenv("CASTELON_NULL_DEVICE");
    Platform::CRegistry registry;
    registry.OpenUser();
    const std::string sRoot = ROOT;
    registry.SetString(sRoot + "\\Installation", "Destination", game.string());
    registry.SetDWord(sRoot + "\\Show", "Video", 0);
    registry.SetDWord(sRoot + "\\Debug", "SkipMenu", 1);
    registry.SetString(sRoot + "\\Debug", "CreateUnit", "Walker");
    registry.SetDWord(sRoot + "\\Debug", "DrawShadows", bShadows ? 1 : 0);
    registry.SetString(sRoot + "\\Graphics", "ScreenWidth", "800");
    registry.SetString(sRoot + "\\Graphics", "ScreenHeight", "600");
    registry.SetDWord(sRoot + "\\Graphics", "Windowed", 1);
    Platform::SetWorkingFolder(game.string());
    CApp* pApp = new CApp;
    int nExitCode = 0;
    if (!pApp->Start("", nExitCode) || pApp->m_pWorld == nullptr || !pApp->m_pWorld->IsLoaded())
    {
        state.SkipWithError("the game did not start in the sample area");
        delete pApp;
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

void EndGame(CApp* pApp)
{
    pApp->RequestClose();
    while (pApp->RunOnePass())
    {
    }
    delete pApp;
}

void BM_ShadowFrame(benchmark::State& state)
{
    const bool bNullDevice = state.range(0) == 0;
    const bool bShadows = state.range(1) != 0;
    CConfigFolder config;
    std::vector<CEntity*> aCasters;
    CApp* pApp = StartGame(state, bNullDevice, bShadows, config, aCasters);
    if (pApp == nullptr)
        return;
    for (auto _ : state)
        pApp->RunOnePass();
    int nCasting = 0;
    for (const CEntity* pEntity : aCasters)
        nCasting += pEntity->GetShadow(0) != nullptr;
    state.counters["casting"] = double(nCasting);
    EndGame(pApp);
}

} // namespace

BENCHMARK(BM_ShadowFrame)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"gl", "shadows"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);
