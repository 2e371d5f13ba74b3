// The built game as a child process: its refusals, its single instance, a full headless run, a
// crash and a fatal error, with exit codes and messages as the player sees them.

#include "AppTestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{
class ExecutableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.IsValid()) << "the built game was not found beside the Data folder";
    }

    // Waits until the running game has read a setting, which it shows by writing the default back
    // into the settings file: "AIpower" comes after the single-instance lock, "SkipMenu" after every
    // manager exists.
    bool WaitUntilRunning(int nSeconds, const char* pszSetting = "AIpower")
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            std::ifstream in(m_Settings.Path() + "/Tarvel/Castelon/Settings.txt");
            std::stringstream ss;
            ss << in.rdbuf();
            if (ss.str().find(pszSetting) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    CTestSettingsFolder m_Settings;
    CGameCopy m_Game;
};
} // namespace

TEST_F(ExecutableTest, RefusesToStartWhenNotInstalled)
{
    const SChildResult result = m_Game.Run({"-frames", "5"}, m_Settings.Path());
    ASSERT_TRUE(result.m_bExited);
    EXPECT_EQ(result.m_nExitCode, 1);
    EXPECT_NE(result.m_sStderr.find("Game is not installed properly. Run Setup."), std::string::npos)
        << result.m_sStderr;
}

TEST_F(ExecutableTest, RefusesToStartWithoutItsDataFolderAndSaysWhereItLooked)
{
    m_Settings.Install();
    std::filesystem::remove(m_Game.Folder() + "/Data");
    const SChildResult result = m_Game.Run({"-frames", "5"}, m_Settings.Path());
    ASSERT_TRUE(result.m_bExited) << result.m_sStderr;
    EXPECT_EQ(result.m_nExitCode, 1) << result.m_sStderr;
    const std::string sLooked = std::filesystem::canonical(m_Game.Folder()).string() + "/Data";
    EXPECT_NE(result.m_sStderr.find("The Data folder was not found: " + sLooked), std::string::npos)
        << result.m_sStderr;
}

// The run says what it did in one line; without a sound card the libraries' own reports stay
// back (the sound manager's line says it), unless ALSOFT_LOGLEVEL asks for them.
TEST_F(ExecutableTest, RunsHeadlessAndEndsAfterTheFrameLimit)
{
    m_Settings.Install();
    const SChildResult result = m_Game.Run({"-frames", "100"}, m_Settings.Path());
    ASSERT_TRUE(result.m_bExited) << result.m_sStderr;
    EXPECT_EQ(result.m_nExitCode, 0) << result.m_sStderr;
    EXPECT_EQ(m_Game.ReadFile("Error.log"), "");
    EXPECT_EQ(result.m_sStdout, "castelon: ran 100 frames of the menu off screen; exit 0\n");
    EXPECT_EQ(result.m_sStderr.find("ALSA lib"), std::string::npos) << result.m_sStderr;
    EXPECT_EQ(result.m_sStderr.find("AL lib"), std::string::npos) << result.m_sStderr;

    m_Settings.SetBool("Debug/SkipMenu", true);
    const SChildResult area = m_Game.Run({"-frames", "20"}, m_Settings.Path());
    ASSERT_TRUE(area.m_bExited) << area.m_sStderr;
    EXPECT_EQ(area.m_sStdout, "castelon: ran 20 frames of CastelonTest off screen; exit 0\n");
}

TEST_F(ExecutableTest, SecondCopyLeavesAtOnceWhileTheFirstRuns)
{
    m_Settings.Install();
    const pid_t first = m_Game.Start({"-frames", "100000000"}, m_Settings.Path());
    ASSERT_TRUE(WaitUntilRunning(30));
    const SChildResult second = m_Game.Run({"-frames", "5"}, m_Settings.Path(), {}, 10);
    ASSERT_TRUE(second.m_bExited);
    EXPECT_EQ(second.m_nExitCode, 0);
    EXPECT_EQ(second.m_sStderr, "");
    // The first copy is still running.
    EXPECT_EQ(kill(first, 0), 0);
    kill(first, SIGKILL);
    m_Game.Wait(first, 10);
}

TEST_F(ExecutableTest, CrashAppendsItsReportToErrorLog)
{
    m_Settings.Install();
    const pid_t pid = m_Game.Start({"-frames", "100000000"}, m_Settings.Path());
    ASSERT_TRUE(WaitUntilRunning(30, "SkipMenu"));
    kill(pid, SIGSEGV);
    const SChildResult result = m_Game.Wait(pid, 30);
    EXPECT_EQ(result.m_nSignal, SIGSEGV);
    const std::string sLog = m_Game.ReadFile("Error.log");
    EXPECT_NE(sLog.find("\tException: 0xc0000005, address: 0x"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("\t\taccess type: "), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("\t'castelon' size: "), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("\tWindows version: "), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("\tDriver: '"), std::string::npos) << sLog;
}

// On the OpenGL device the window is destroyed before the device that draws into it: the run must
// still end with 0 and nothing reported, from the menu and from a loaded area (the sample scene:
// its scenery models, the walking debug unit and the model overlay), with debug drawing.
TEST_F(ExecutableTest, EndsCleanlyOnTheOpenGLDevice)
{
    m_Settings.Install();
    m_Settings.SetBool("Debug/DrawDebug", true);
    m_Settings.SetString("Debug/CreateUnit", "Walker");
    m_Settings.SetBool("Debug/DisplayModelInfo", true);
    for (const bool bSkipMenu : {false, true})
    {
        m_Settings.SetBool("Debug/SkipMenu", bSkipMenu);
        const SChildResult result =
            m_Game.Run({"-frames", "50"}, m_Settings.Path(), {{"CASTELON_NULL_DEVICE", "0"}});
        if (result.m_bExited && result.m_nExitCode == 3 &&
            result.m_sStderr.find("DirectX 9 required") != std::string::npos)
            GTEST_SKIP() << "no OpenGL driver: " << result.m_sStderr;
        ASSERT_TRUE(result.m_bExited) << "signal " << result.m_nSignal << "\n" << result.m_sStderr;
        EXPECT_EQ(result.m_nExitCode, 0) << result.m_sStderr;
        EXPECT_EQ(result.m_sStderr.find("Sanitizer"), std::string::npos) << result.m_sStderr;
        EXPECT_EQ(m_Game.ReadFile("Error.log"), "");
    }
}

TEST_F(ExecutableTest, GraphicsThatCannotStartAreAFatalError)
{
    m_Settings.Install();
    const SChildResult result = m_Game.Run({"-frames", "5"}, m_Settings.Path(),
                                           {{"CASTELON_NULL_DEVICE", "0"}, {"SDL_VIDEODRIVER", "none"}});
    ASSERT_TRUE(result.m_bExited) << result.m_sStderr;
    EXPECT_EQ(result.m_nExitCode, 3) << result.m_sStderr;
    EXPECT_NE(result.m_sStderr.find("DirectX 9 required"), std::string::npos) << result.m_sStderr;
    EXPECT_EQ(m_Game.ReadFile("Error.log"), "");
}
