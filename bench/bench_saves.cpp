// Saving and loading the sample scene (its 2,000 scenery boxes and the walking unit) as the game
// does it, started past the menu on the null device with the build's sample data.
//
//   BM_SaveSampleScene   one saved game written (temporary file, then put in place)
//   BM_LoadSampleScene   the same file read back into the running game

#include "app/CApp.h"
#include "support/TestGame.h"
#include "things/CUpdateManager.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// The game in the sample scene, with a private settings folder that holds the saves too; both go at
// the end.
class CSampleGame : public CTestGame
{
public:
    CSampleGame()
    {
        m_Settings.SetBool("Debug/SkipMenu", true);
        m_Settings.SetString("Debug/CreateUnit", "Walker");
        m_Settings.SetBool("Graphics/Windowed", true);
        m_bStarted = Start();
        for (int i = 0; m_bStarted && i < 5; ++i)
            m_pApp->RunOnePass();
        m_sSave = m_Settings.Path() + "/bench.sav";
    }
    ~CSampleGame() { End(); }

    int Entities() const { return m_pApp->m_pWorld->m_pUpdateManager->GetEntityCount(); }

    bool m_bStarted = false;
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
