// The crash report and the fatal-error exit, each in a child process of its own.

#include "AppTestEnvironment.h"

#include "app/CrashLog.h"
#include "render/D3DWrapper.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A file that can't be opened gives an empty string, so a comparison with "" also holds when no
// log was written.
std::string ReadText(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The search resumes one character after each match, so overlapping matches count: three newlines
// in a row hold "\n\n" twice.
size_t Count(const std::string& sText, const std::string& sWhat)
{
    size_t n = 0;
    for (size_t i = sText.find(sWhat); i != std::string::npos; i = sText.find(sWhat, i + 1))
        ++n;
    return n;
}

// Runs the body in a forked child whose current folder is the given one and whose stderr goes to
// a file there; returns the wait status.
template <class F>
int RunInChild(const std::string& sFolder, F body)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Exit codes 120 and 121 tell the child's own failures apart: 120 means the folder could
        // not be entered, 121 that the body returned when it should have ended the process.
        if (chdir(sFolder.c_str()) != 0)
            _exit(120);
        // The relative name lands in the test's folder only because chdir came first.
        const int nFd = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (nFd >= 0)
            dup2(nFd, 2);
        // Without a display variable the child has no X11 or Wayland desktop to show a message box
        // on; the tests read the message from stderr.txt instead.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        body();
        // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
        // so the test program's shutdown does not run a second time in the child.
        _exit(121);
    }
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    return nStatus;
}

// Faults made in machine code: the sanitizers' checks of a null store or a division by zero would
// otherwise stop the program before the processor faults.
void WriteToNull()
{
    // The volatile read hides the null from the compiler, which must load the pointer at run time.
    int* volatile pNull = nullptr;
    int* p = pNull;
    // A 32-bit store to address 0, which the report must show as a write to 0x00000000.
    asm volatile("movl $1, (%0)" : : "r"(p) : "memory");
}

int DivideByZero()
{
    volatile int nZero = 0;
    int nDivisor = nZero;
    int nQuotient = 10;
    // cltd extends the sign of eax into edx, and idivl divides that pair by the operand. With 10
    // and 0 the processor traps, which arrives as SIGFPE.
    asm volatile("cltd\n\tidivl %1" : "+a"(nQuotient) : "r"(nDivisor) : "edx");
    return nQuotient;
}
} // namespace

TEST(CrashLog, NullWriteAppendsAReportAndTheProcessStillDies)
{
    CTempFolder folder;
    // Both runs share one folder, so the second child finds the first one's log and must add to
    // it.
    for (int nRun = 0; nRun < 2; ++nRun)
    {
        const int nStatus = RunInChild(folder.Path(),
                                       []
                                       {
                                           InstallCrashLog();
                                           WriteToNull();
                                       });
        ASSERT_TRUE(WIFSIGNALED(nStatus));
        EXPECT_EQ(WTERMSIG(nStatus), SIGSEGV);
    }
    const std::string sLog = ReadText(folder / "Error.log");
    // Each report starts after an empty line; the second one is appended.
    EXPECT_EQ(Count(sLog, "\tException: 0xc0000005, address: 0x"), 2u) << sLog;
    EXPECT_EQ(Count(sLog, "\t\taccess type: write, access address: 0x00000000\n"), 2u) << sLog;
    // rfind with position 0 can match only at the very start, so this says that the log begins
    // with a newline.
    EXPECT_EQ(sLog.rfind("\n", 0), 0u);
    // The single "\n\n" is where the first report's last newline meets the second's leading one;
    // it also shows that no report has an empty line inside.
    EXPECT_EQ(Count(sLog, "\n\n"), 1u) << sLog;
    EXPECT_NE(sLog.find("' size: "), std::string::npos);
    EXPECT_NE(sLog.find(" bytes, modification time: "), std::string::npos);
    EXPECT_NE(sLog.find("\tCompilation time: "), std::string::npos);
    EXPECT_NE(sLog.find("\tWindows version: "), std::string::npos);
    EXPECT_NE(sLog.find("\tstack(0): "), std::string::npos);
    // Before the application exists there is no area, driver or script state.
    EXPECT_EQ(sLog.find("\tarea: "), std::string::npos);
    EXPECT_EQ(sLog.find("\tDriver: "), std::string::npos);
    const std::string sErr = ReadText(folder / "stderr.txt");
    // canonical resolves symbolic links in the temporary path, so that the expected text matches
    // the full path the child prints.
    const std::string sWhere = std::filesystem::canonical(folder.Path()).string() + "/Error.log";
    EXPECT_NE(sErr.find("Access violation. 'Error.log' updated.\nThe report is in " + sWhere + "\n"),
              std::string::npos)
        << sErr;
}

TEST(CrashLog, OtherFaultsHaveNoAccessLine)
{
    CTempFolder folder;
    const int nStatus = RunInChild(folder.Path(),
                                   []
                                   {
                                       InstallCrashLog();
                                       // If the division did not trap, the child would exit
                                       // normally with the quotient and the WIFSIGNALED check
                                       // would fail.
                                       _exit(DivideByZero());
                                   });
    ASSERT_TRUE(WIFSIGNALED(nStatus));
    EXPECT_EQ(WTERMSIG(nStatus), SIGFPE);
    const std::string sLog = ReadText(folder / "Error.log");
    EXPECT_NE(sLog.find("\tException: 0xc0000094, address: 0x"), std::string::npos) << sLog;
    EXPECT_EQ(sLog.find("access type"), std::string::npos);
    EXPECT_EQ(ReadText(folder / "stderr.txt").find("Access violation"), std::string::npos);
}

// Calls WriteCrashLog directly in the test process with a filled-in record, so no fault or child
// is needed. The area and driver lines come from the state of the CApp built here.
TEST(CrashLog, ReportNamesTheAreaAndTheDriver)
{
    CTestSettingsFolder settings;
    CApp app;
    app.m_Settings.Open("Software\\Tarvel\\Castelon");
    app.m_pGlobalWorld = new CGlobalWorld;
    app.m_pGlobalWorld->m_pCurrentArea = app.m_pGlobalWorld->AddArea(new CArea);
    app.m_pGlobalWorld->m_pCurrentArea->m_strName = "Valley";
    app.m_pD3DWrapper = new D3DWrapper;
    D3DADAPTER_IDENTIFIER9& id = app.m_pD3DWrapper->m_AdapterIdentifier;
    std::strcpy(id.Driver, "llvmpipe");
    std::strcpy(id.Description, "Software rasterizer");
    // Four 16-bit fields, highest first: 1, 2, 3 and 4 pack to 0x0001000200030004 and are printed
    // as 1.2.3.4.
    id.DriverVersion = (uint64_t(1) << 48) | (uint64_t(2) << 32) | (uint64_t(3) << 16) | 4u;

    // Zeroing the record leaves it without stack frames, which the last check relies on.
    Platform::SCrashInfo info = {};
    info.m_nSignal = SIGSEGV;
    info.m_nAccess = Platform::caREAD;
    info.m_nFaultAddress = 0x1234;
    info.m_nInstructionAddress = 0xDEADBEEF;
    const std::string sPath = settings.Path() + "/Error.log";
    WriteCrashLog(info, sPath.c_str());
    const std::string sLog = ReadText(sPath);
    EXPECT_NE(sLog.find("\tException: 0xc0000005, address: 0xdeadbeef\n"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("\t\taccess type: read, access address: 0x00001234\n"), std::string::npos);
    EXPECT_NE(sLog.find("\tarea: 'Valley'\n"), std::string::npos);
    EXPECT_NE(sLog.find("\tDriver: 'llvmpipe', description: 'Software rasterizer', version: 1.2.3.4\n"),
              std::string::npos);
    // No stack frames were given: no stack lines.
    EXPECT_EQ(sLog.find("stack("), std::string::npos);
}

TEST(CrashLog, UnwritableLogStillEndsTheProcess)
{
    CTempFolder folder;
    const std::string sLog = folder / "Error.log";
    // A folder of that name blocks opening the file for writing even for root, whom permission
    // bits would not stop.
    ASSERT_EQ(mkdir(sLog.c_str(), 0755), 0); // a folder where the file should be
    const int nStatus = RunInChild(folder.Path(),
                                   []
                                   {
                                       InstallCrashLog();
                                       WriteToNull();
                                   });
    ASSERT_TRUE(WIFSIGNALED(nStatus));
    EXPECT_EQ(WTERMSIG(nStatus), SIGSEGV);
    // The message does not call the log updated, and says which file could not be written.
    const std::string sErr = ReadText(folder / "stderr.txt");
    const std::string sWhere = std::filesystem::canonical(folder.Path()).string() + "/Error.log";
    EXPECT_EQ(sErr.find("updated"), std::string::npos) << sErr;
    EXPECT_NE(sErr.find("Access violation. 'Error.log' could not be written: " + sWhere + "\n"),
              std::string::npos)
        << sErr;
    Platform::SCrashInfo info = {};
    info.m_nSignal = SIGSEGV;
    // The same record fails on the blocked path and succeeds on another name in the same folder,
    // so the result depends on the path alone.
    EXPECT_FALSE(WriteCrashLog(info, sLog.c_str()));
    EXPECT_TRUE(WriteCrashLog(info, (folder / "Other.log").c_str()));
}

TEST(CriticalError, ShowsItsBoxAndExitsWithThree)
{
    CTempFolder folder;
    const int nStatus = RunInChild(folder.Path(),
                                   []
                                   {
                                       InstallCrashLog();
                                       CApp app;
                                       app.CriticalError("Not supported Z-buffer / stencil format.");
                                   });
    // A normal exit is required here, not a signal; code 121 would mean that CriticalError had
    // returned to its caller.
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 3);
    const std::string sErr = ReadText(folder / "stderr.txt");
    EXPECT_NE(sErr.find("Critical Error"), std::string::npos) << sErr;
    EXPECT_NE(sErr.find("Not supported Z-buffer / stencil format."), std::string::npos) << sErr;
    // The fatal exit does not pass through the crash handler.
    EXPECT_EQ(ReadText(folder / "Error.log"), "");
}
