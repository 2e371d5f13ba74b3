// The application loop: one pass in the menu state with nothing drawn (null device), and the time
// from starting the game to its first frame without a display (off-screen OpenGL).

#include "app/CApp.h"
#include "platform/FileSystem.h"
#include "support/TestGame.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The argument is the screen width (height 3/4 of it): the null device clears a real back buffer,
// whose cost grows with the screen, while the loop's own work does not.
void BM_LoopPassInMenu(benchmark::State& state)
{
    CTestGame game;
    const int nWidth = static_cast<int>(state.range(0));
    game.m_Settings.SetInt("Graphics/ScreenWidth", nWidth);
    game.m_Settings.SetInt("Graphics/ScreenHeight", nWidth * 3 / 4);
    // Windowed: the null adapter offers only a few full-screen modes.
    game.m_Settings.SetBool("Graphics/Windowed", true);
    if (!game.Start())
    {
        state.SkipWithError("start-up refused");
        return;
    }
    for (auto _ : state)
        game.m_pApp->RunOnePass();
    game.End();
}
BENCHMARK(BM_LoopPassInMenu)->Arg(320)->Arg(800)->Unit(benchmark::kMicrosecond);

void BM_StartupToFirstFrame(benchmark::State& state)
{
    // The game, a child process, installed in its private settings folder.
    CTestSettingsFolder settings;
    settings.Install(settings.Path());
    settings.SetBool("Show/Video", false);
    const std::string sGame =
        (std::filesystem::path(Platform::GetExecutableFolder()) / ".." / "castelon").string();
    if (access(sGame.c_str(), X_OK) != 0)
    {
        state.SkipWithError("the built game was not found");
        return;
    }
    for (auto _ : state)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            unsetenv("CASTELON_NULL_DEVICE");
            execl(sGame.c_str(), sGame.c_str(), "-frames", "1", static_cast<char*>(nullptr));
            _exit(127);
        }
        int nStatus = 0;
        waitpid(pid, &nStatus, 0);
        if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0)
        {
            state.SkipWithError("the game did not end with 0");
            break;
        }
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
} // namespace
