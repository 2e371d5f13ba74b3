#pragma once

// The game started in this process as its run command starts it, for tests, benchmarks and fuzz
// targets: private settings (installed, the opening video off; further settings are the caller's,
// written before Start), the game folder current, no display, the null device unless asked
// otherwise.

#include "support/TestSettings.h"
#include "things/WorldLinks.h"

#include <string>

class CApp;

class CTestGame
{
public:
    // sGameFolder holds the Data folder the game runs on.
    explicit CTestGame(bool bNullDevice = true, const std::string& sGameFolder = GetGameFolder());
    // Deletes the application as it stands (End first for a game that should close as a player
    // closes it), then puts back the world links as they were before: a fixture's test clock or
    // hook must not reach the next game started in the same process.
    ~CTestGame();
    CTestGame(const CTestGame&) = delete;
    CTestGame& operator=(const CTestGame&) = delete;

    // Starts the application; false when start-up refused.
    bool Start(const char* pszCommandLine = "");
    // Runs passes until the loop ends or the limit is reached; the exit code or -1.
    int RunToEnd(int nMaxPasses = 1000);
    // Asks the game to close and runs the loop to its end.
    void End();

    CTestSettingsFolder m_Settings;
    CRunFromGameFolder m_Folder;
    CApp* m_pApp;

private:
    IWorldLinks* m_pKeptWorldLinks;
};

// Deletes the game when the process exits, before the global block pools are freed: the records of
// its world (the scheduler's entries, the grids') live in those pools, and a game kept running to
// the end of the process would otherwise lose them first. The leak check that runs after the pools
// go would then find unreachable whatever only the world held, such as an effect nobody keeps a
// pointer to. Called once, with a started game that nothing else deletes.
void DeleteTestGameAtExit(CTestGame* pGame);
