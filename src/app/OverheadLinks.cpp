#include "app/OverheadLinks.h"

#include "app/CApp.h"
#include "app/CGameState.h"
#include "core/LocalizedText.h"
#include "hud/OverheadLinks.h"
#include "net/Session.h"
#include "ui/CGUIManager.h"
#include "ui/MessageBoxFlags.h"

namespace
{
bool IsNetworkHost()
{
    return IsNetworkGame() && IsSessionHost();
}

float GetLargestSpeed()
{
    return g_pApp != nullptr ? g_pApp->GetAIPowerFactor() : 1.0f;
}

bool IsGameRequested()
{
    return g_pApp != nullptr && g_pApp->GetGameState() != nullptr &&
           g_pApp->m_pRequestedState == static_cast<CAppState*>(g_pApp->GetGameState());
}

void ExitToMainMenu()
{
    if (g_pApp != nullptr)
        g_pApp->ExitToMainMenu();
}

// Yes leaves the network game; any answer closes the box.
void OnQuitAnswer(int32_t nCode, intptr_t)
{
    if (g_pApp != nullptr && g_pApp->m_pGUIManager != nullptr)
        g_pApp->m_pGUIManager->CloseMessageBox();
    if (nCode == mbcYES)
        ExitToMainMenu();
}

void AskQuitNetworkGame(bool bHost)
{
    if (g_pApp != nullptr && g_pApp->m_pGUIManager != nullptr)
        g_pApp->m_pGUIManager->ShowMessageBox(
            u"", GetLocalizedText(bHost ? "Multiplayer_QuitServer" : "Multiplayer_QuitClient"),
            mbfYES | mbfNO, OnQuitAnswer, 1);
}
} // namespace

void InstallOverheadLinks()
{
    SOverheadLinks& links = g_OverheadLinks;
    if (links.pfnIsNetworkGame == nullptr)
        links.pfnIsNetworkGame = IsNetworkGame;
    if (links.pfnIsNetworkHost == nullptr)
        links.pfnIsNetworkHost = IsNetworkHost;
    if (links.pfnGetPlayerColor == nullptr)
        links.pfnGetPlayerColor = GetPlayerColor;
    if (links.pfnGetLargestSpeed == nullptr)
        links.pfnGetLargestSpeed = GetLargestSpeed;
    if (links.pfnIsGameRequested == nullptr)
        links.pfnIsGameRequested = IsGameRequested;
    if (links.pfnExitToMainMenu == nullptr)
        links.pfnExitToMainMenu = ExitToMainMenu;
    if (links.pfnAskQuitNetworkGame == nullptr)
        links.pfnAskQuitNetworkGame = AskQuitNetworkGame;
}
