#include "app/MenuLinks.h"

#include "app/CApp.h"
#include "app/CGameState.h"
#include "ui/MenuLinks.h"

namespace
{
bool IsSinglePlayerGame()
{
    return g_pApp != nullptr && g_pApp->IsSinglePlayerGame();
}

void EndSinglePlayerGame()
{
    if (g_pApp != nullptr && g_pApp->GetGameState() != nullptr)
        g_pApp->GetGameState()->m_bSinglePlayer = false;
}

void ExitToMainMenu()
{
    if (g_pApp != nullptr)
        g_pApp->ExitToMainMenu();
}

void RequestState(int nKind)
{
    if (g_pApp != nullptr)
        g_pApp->RequestState(nKind);
}

void PushState(int nKind)
{
    if (g_pApp != nullptr)
        g_pApp->PushState(nKind);
}

void PopState()
{
    if (g_pApp != nullptr)
        g_pApp->PopState();
}

void RequestClose()
{
    if (g_pApp != nullptr)
        g_pApp->RequestClose();
}

void RequestNewGame()
{
    if (g_pApp != nullptr && g_pApp->GetGameState() != nullptr)
        g_pApp->GetGameState()->RequestNewGame();
}

bool ChangeResolution(int nWidth, int nHeight, int nRefresh)
{
    return g_pApp != nullptr && g_pApp->ChangeResolution(nWidth, nHeight, nRefresh);
}

int GetNetMode()
{
    return g_pApp != nullptr ? g_pApp->m_nNetMode : 0;
}

void ClearNetMode()
{
    if (g_pApp != nullptr)
        g_pApp->m_nNetMode = 0;
}

double GetFrameTime()
{
    return g_pApp != nullptr ? static_cast<double>(g_pApp->GetFrameTime()) : 0.0;
}
void RequestSaveLoadGame(const char* pszFile, bool bSave)
{
    if (g_pApp != nullptr)
        g_pApp->RequestSaveLoadGame(pszFile, bSave);
}
} // namespace

void InstallMenuLinks()
{
    SMenuLinks& links = g_MenuLinks;
    if (links.pfnIsSinglePlayerGame == nullptr)
        links.pfnIsSinglePlayerGame = IsSinglePlayerGame;
    if (links.pfnEndSinglePlayerGame == nullptr)
        links.pfnEndSinglePlayerGame = EndSinglePlayerGame;
    if (links.pfnExitToMainMenu == nullptr)
        links.pfnExitToMainMenu = ExitToMainMenu;
    if (links.pfnRequestState == nullptr)
        links.pfnRequestState = RequestState;
    if (links.pfnPushState == nullptr)
        links.pfnPushState = PushState;
    if (links.pfnPopState == nullptr)
        links.pfnPopState = PopState;
    if (links.pfnRequestClose == nullptr)
        links.pfnRequestClose = RequestClose;
    if (links.pfnRequestNewGame == nullptr)
        links.pfnRequestNewGame = RequestNewGame;
    if (links.pfnChangeResolution == nullptr)
        links.pfnChangeResolution = ChangeResolution;
    if (links.pfnGetNetMode == nullptr)
        links.pfnGetNetMode = GetNetMode;
    if (links.pfnClearNetMode == nullptr)
        links.pfnClearNetMode = ClearNetMode;
    if (links.pfnGetFrameTime == nullptr)
        links.pfnGetFrameTime = GetFrameTime;
    if (links.pfnRequestSaveLoadGame == nullptr)
        links.pfnRequestSaveLoadGame = RequestSaveLoadGame;
}
