// Saving and loading the sample scene (its 2,000 scenery boxes and the walking unit) as the game
// does it, started past the menu on the null device with the build's sample data.
//
//   BM_SaveSampleScene   one saved game written (temporary file, then put in place)
//   BM_LoadSampleScene   the same file read back into the running game

#include "app/CApp.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "world/CUpdateManager.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
const char* const ROOT = "Software\\Tarvel\\Castelon";

// The game in the sample scene, with a private settings folder and a folder for the saves; both go
// at the end.
class CSampleGame
{
public:
    CSampleGame()
    {
        std::string sTemplate = (std::filesystem::temp_directory_path() / "castelon-bench-XXXXXX").string();
        if (mkdtemp(sTemplate.data()))
            m_sFolder = sTemplate;
        setenv("XDG_CONFIG_HOME", m_sFolder.c_str(), 1);
        setenv("CASTELON_NULL_DEVICE", "1", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // The benchmark lies in the build folder's "bench"; the sample data beside it.
        const std::string sGame = Platform::GetExecutableFolder() + "/..";
        Platform::SetWorkingFolder(sGame);
        Platform::CRegistry registry;
        registry.OpenUser();
        registry.SetString(std::string(ROOT) + "\\Installation", "Destination", Platform::GetWorkingFolder());
        registry.SetDWord(std::string(ROOT) + "\\Show", "Video", 0);
        registry.SetDWord(std::string(ROOT) + "\\Debug", "SkipMenu", 1);
        registry.SetString(std::string(ROOT) + "\\Debug", "CreateUnit", "Walker");
        registry.SetDWord(std::string(ROOT) + "\\Graphics", "Windowed", 1);
        m_pApp = new CApp;
        int nExitCode = 0;
        m_bStarted = m_pApp->Start("", nExitCode);
        for (int i = 0; m_bStarted && i < 5; ++i)
            m_pApp->RunOnePass();
        m_sSave = m_sFolder + "/bench.sav";
    }
    ~CSampleGame()
    {
        m_pApp->RequestClose();
        while (m_pApp->RunOnePass())
        {
        }
        m_pApp->Finish();
        delete m_pApp;
        std::error_code ec;
        std::filesystem::remove_all(m_sFolder, ec);
    }

    int Entities() const { return m_pApp->m_pWorld->m_pUpdateManager->GetEntityCount(); }

    CApp* m_pApp = nullptr;
    bool m_bStarted = false;
    std::string m_sFolder;
    std::string m_sSave;
};

void BM_SaveSampleScene(benchmark::State& state)
{
    CSampleGame game;
    if (!game.m_bStarted)
    {
        state.SkipWithError("start-up refused");
        return;
    }
    for (auto _ : state)
        if (!game.m_pApp->SaveLoadGame(game.m_sSave.c_str(), true))
            state.SkipWithError("the save failed");
    state.counters["entities"] = game.Entities();
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(game.m_sSave));
}
BENCHMARK(BM_SaveSampleScene)->Unit(benchmark::kMillisecond);

void BM_LoadSampleScene(benchmark::State& state)
{
    CSampleGame game;
    if (!game.m_bStarted || !game.m_pApp->SaveLoadGame(game.m_sSave.c_str(), true))
    {
        state.SkipWithError("start-up or the first save failed");
        return;
    }
    for (auto _ : state)
        if (!game.m_pApp->SaveLoadGame(game.m_sSave.c_str(), false))
            state.SkipWithError("the load failed");
    state.counters["entities"] = game.Entities();
}
BENCHMARK(BM_LoadSampleScene)->Unit(benchmark::kMillisecond);
} // namespace
