#pragma once

// Shared pieces of the application tests: the game started in the test's process, an application
// object whose settings store is open in a private folder, and child processes of the built game.

#include "app/CApp.h"
#include "platform/TempFolder.h"
#include "support/TestGame.h"
#include "support/TestSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// The application started in this process from the game folder, without a display and on the
// null device (the settings folder's doing), installed; tests start it and drive its loop.
class CAppRunFixture : public ::testing::Test, public CTestGame
{
protected:
    void TearDown() override;
};

// The same on a clock that only the test moves: each pass of Frames is 20 ms after the last. The
// random generator starts from a fixed seed in place of the wall clock's, so every run of a test
// plays the same game (the units' idle phases and paces come from it).
class CAppSteppedClockFixture : public CAppRunFixture
{
protected:
    void SetUp() override;
    void Frames(int nCount);
    // A press and release of the key, typed as the keyboard types it (through the window's pump
    // into the key bindings), then the passes that take its messages and the one frame that reads
    // its items and carries out its action.
    void PressKey(uint32_t nVirtualKey);
    // The application deleted and a new one made on the same clock, not started; its start seed
    // is the caller's to fix (a playback takes the recorded one).
    void NewApp();
    // The camera, freed from any unit, looks down at the target from above; after one frame the
    // cursor sits in the middle of the screen, where the commands that act under the pointer act.
    void LookDownAt(const CVector3& vTarget);

    static constexpr uint32_t START_SEED = 20061;
    static int64_t s_nCounter;
};

// A CApp whose settings store is open in a private folder, with nothing else created.
class CAppFixtureBase
{
public:
    CAppFixtureBase();
    ~CAppFixtureBase();

    CTestSettingsFolder m_Settings;
    CApp* m_pApp;
};

struct SChildResult
{
    bool m_bExited = false; // ended by exit (else by a signal, or still running at the timeout)
    int m_nExitCode = -1;
    int m_nSignal = 0;
    bool m_bTimedOut = false;
    std::string m_sStderr;
    std::string m_sStdout;
};

// The built game copied into a folder of its own, so that what it writes beside itself
// ("Error.log") stays there, with a link to the sample Data folder.
class CGameCopy
{
public:
    CGameCopy();
    const std::string& Folder() const { return m_Folder.Path(); }
    std::string Executable() const { return m_Folder / "castelon"; }
    bool IsValid() const { return m_bValid; }
    std::string ReadFile(const char* pszName) const;

    // Starts the game with the arguments; the environment is this process's with XDG_CONFIG_HOME
    // (and any given variables) set, and no display named, so boxes answer themselves on stderr.
    pid_t Start(const std::vector<std::string>& aArgs, const std::string& sConfigHome,
                const std::vector<std::pair<std::string, std::string>>& aEnv = {});
    // Waits for the child; on timeout it is killed and the result says so.
    SChildResult Wait(pid_t pid, int nTimeoutSeconds);
    SChildResult Run(const std::vector<std::string>& aArgs, const std::string& sConfigHome,
                     const std::vector<std::pair<std::string, std::string>>& aEnv = {},
                     int nTimeoutSeconds = 60);

private:
    CTempFolder m_Folder;
    bool m_bValid;
    int m_nStderrCount;
    std::map<pid_t, std::string> m_aStderrFiles; // each beside its stdout, ".out" for ".txt"
};
