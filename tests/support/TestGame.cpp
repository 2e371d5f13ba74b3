/*
 * Wraps one application from construction through its passes to Finish, with the settings written
 * and the folder entered before the application is made. Either RunToEnd or End drives the loop
 * after Start.
 */
#include "support/TestGame.h"

#include "app/CApp.h"

#include <cstdlib>

namespace
{
CTestGame* s_pGameToDeleteAtExit = nullptr;

void DeleteGameAtExit()
{
    CTestGame* pGame = s_pGameToDeleteAtExit;
    s_pGameToDeleteAtExit = nullptr;
    delete pGame;
}
} // namespace

CTestGame::CTestGame(bool bNullDevice, const std::string& sGameFolder)
    : m_Settings(bNullDevice), m_Folder(sGameFolder), m_pApp(nullptr), m_pKeptWorldLinks(g_pWorldLinks)
{
    m_Settings.Install(sGameFolder);
    m_Settings.SetBool("Show/Video", false);
    m_pApp = new CApp;
}

CTestGame::~CTestGame()
{
    delete m_pApp;
    // Comes after the delete, so the application still sees the current links while it goes.
    g_pWorldLinks = m_pKeptWorldLinks;
}

bool CTestGame::Start(const char* pszCommandLine)
{
    int nExitCode = -1;
    return m_pApp->Start(pszCommandLine, nExitCode);
}

int CTestGame::RunToEnd(int nMaxPasses)
{
    for (int i = 0; i < nMaxPasses; ++i)
        if (!m_pApp->RunOnePass())
            return m_pApp->Finish();
    // At the limit the application is left unfinished, so the caller can run more passes or call
    // End.
    return -1;
}

void CTestGame::End()
{
    m_pApp->RequestClose();
    while (m_pApp->RunOnePass())
    {
    }
    m_pApp->Finish();
}

void DeleteTestGameAtExit(CTestGame* pGame)
{
    // Handlers run in the reverse order of their registration: this one, made after the pools'
    // destructors were registered at start-up, runs before them.
    if (s_pGameToDeleteAtExit == nullptr && std::atexit(DeleteGameAtExit) != 0)
        return;
    s_pGameToDeleteAtExit = pGame;
}
