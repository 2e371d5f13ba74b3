#include "AppTestEnvironment.h"

#include "control/CCamera.h"
#include "control/CCursor.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "render/D3DWrapper.h"
#include "support/PumpedInput.h"
#include "support/TestSettings.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
const char* const ROOT = "Software\\Tarvel\\Castelon";

// "stderrN.txt" -> "stderrN.out": the child's stdout beside its stderr.
std::string StdoutFile(const std::string& sStderrFile)
{
    return sStderrFile.substr(0, sStderrFile.size() - 4) + ".out";
}
} // namespace

void CAppRunFixture::TearDown()
{
    delete m_pApp;
    m_pApp = nullptr;
}

int64_t CAppSteppedClockFixture::s_nCounter = 0;

void CAppSteppedClockFixture::SetUp()
{
    CAppRunFixture::SetUp();
    m_pApp->m_pfnReadCounter = [] { return s_nCounter; };
    m_pApp->m_pfnCounterFrequency = []() -> int64_t { return 1000000; };
    m_pApp->m_pfnStartSeed = [] { return START_SEED; };
}

void CAppSteppedClockFixture::NewApp()
{
    delete m_pApp;
    m_pApp = new CApp;
    m_pApp->m_pfnReadCounter = [] { return s_nCounter; };
    m_pApp->m_pfnCounterFrequency = []() -> int64_t { return 1000000; };
}

void CAppSteppedClockFixture::Frames(int nCount)
{
    for (int i = 0; i < nCount; ++i)
    {
        s_nCounter += 20000;
        ASSERT_TRUE(m_pApp->RunOnePass());
    }
}

void CAppSteppedClockFixture::PressKey(uint32_t nVirtualKey)
{
    const int nMessages = PumpedInput::PushKey(nVirtualKey);
    ASSERT_GT(nMessages, 0);
    const int nFrames = m_pApp->m_nFramesCompleted;
    Frames(nMessages + 1);
    ASSERT_EQ(m_pApp->m_nFramesCompleted, nFrames + 1) << "a frame after the key's messages";
}

void CAppSteppedClockFixture::LookDownAt(const CVector3& vTarget)
{
    m_pApp->m_pCamera->BindToThing(nullptr, false);
    // The eye stands 80 over the spot, higher than the free camera keeps it over the ground of an
    // area without height limits: the limit would pull it down and off the spot.
    m_pApp->m_pCamera->m_bHeightBoundaries = 0;
    // Nor may it be pulled back towards what the player's units see.
    m_pApp->m_pCamera->m_bVisibleBoundaries = 0;
    m_pApp->m_pCamera->LookAt(vTarget + CVector3(-60.0f, -40.0f, 80.0f), vTarget, CVector3(0.0f, 0.0f, 1.0f),
                              true);
    Frames(1);
    const D3DWrapper& view = *m_pApp->m_pD3DWrapper;
    m_pApp->m_pCursor->SetPosition(static_cast<float>(view.m_nWidth / 2),
                                   static_cast<float>(view.m_nHeight / 2));
}

CAppFixtureBase::CAppFixtureBase() : m_pApp(new CApp)
{
    m_pApp->m_Settings.Open(ROOT);
}

CAppFixtureBase::~CAppFixtureBase()
{
    delete m_pApp;
}

CGameCopy::CGameCopy() : m_bValid(false), m_nStderrCount(0)
{
    namespace fs = std::filesystem;
    const fs::path data = GetTestDataFolder();
    const fs::path built = data.parent_path() / "castelon";
    std::error_code ec;
    fs::copy_file(built, Executable(), ec);
    if (ec)
        return;
    fs::create_directory_symlink(data, m_Folder / "Data", ec);
    m_bValid = true;
}

std::string CGameCopy::ReadFile(const char* pszName) const
{
    std::ifstream in(m_Folder / pszName, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

pid_t CGameCopy::Start(const std::vector<std::string>& aArgs, const std::string& sConfigHome,
                       const std::vector<std::pair<std::string, std::string>>& aEnv)
{
    const std::string sStderr = m_Folder / ("stderr" + std::to_string(++m_nStderrCount) + ".txt");
    const std::string sExe = Executable();
    std::vector<std::string> aEnvStrings;
    for (char** p = environ; *p; ++p)
    {
        const std::string s = *p;
        if (s.rfind("DISPLAY=", 0) == 0 || s.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            s.rfind("XDG_CONFIG_HOME=", 0) == 0)
            continue;
        aEnvStrings.push_back(s);
    }
    aEnvStrings.push_back("XDG_CONFIG_HOME=" + sConfigHome);
    for (const auto& [sName, sValue] : aEnv)
        aEnvStrings.push_back(sName + "=" + sValue);

    const pid_t pid = fork();
    if (pid != 0)
    {
        m_aStderrFiles[pid] = sStderr;
        return pid;
    }
    const int nFd = open(sStderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (nFd >= 0)
        dup2(nFd, 2);
    const int nOutFd = open(StdoutFile(sStderr).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (nOutFd >= 0)
        dup2(nOutFd, 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(sExe.c_str()));
    for (const std::string& s : aArgs)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& s : aEnvStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    execve(sExe.c_str(), argv.data(), envp.data());
    _exit(127);
}

SChildResult CGameCopy::Wait(pid_t pid, int nTimeoutSeconds)
{
    SChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(nTimeoutSeconds);
    int nStatus = 0;
    for (;;)
    {
        const pid_t r = waitpid(pid, &nStatus, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return result;
        if (std::chrono::steady_clock::now() > deadline)
        {
            result.m_bTimedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &nStatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(nStatus))
    {
        result.m_bExited = true;
        result.m_nExitCode = WEXITSTATUS(nStatus);
    }
    else if (WIFSIGNALED(nStatus))
        result.m_nSignal = WTERMSIG(nStatus);
    std::ifstream in(m_aStderrFiles[pid], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    result.m_sStderr = ss.str();
    std::ifstream out(StdoutFile(m_aStderrFiles[pid]), std::ios::binary);
    std::stringstream ssOut;
    ssOut << out.rdbuf();
    result.m_sStdout = ssOut.str();
    return result;
}

SChildResult CGameCopy::Run(const std::vector<std::string>& aArgs, const std::string& sConfigHome,
                            const std::vector<std::pair<std::string, std::string>>& aEnv, int nTimeoutSeconds)
{
    return Wait(Start(aArgs, sConfigHome, aEnv), nTimeoutSeconds);
}
