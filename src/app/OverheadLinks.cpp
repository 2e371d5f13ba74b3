#include "app/OverheadLinks.h"

#include "app/CApp.h"
#include "app/CGameState.h"
#include "core/LocalizedText.h"
#include "hud/OverheadLinks.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/Session.h"
#include "ui/CGUIManager.h"
#include "ui/MessageBoxFlags.h"

namespace
{
bool IsNetworkHost()
{
    return IsNetworkGame() && g_pNetworkManager != nullptr && g_pNetworkManager->m_pServer != nullptr;
}

// The host holds the game while a client cannot keep up: the game stands still meanwhile.
bool IsHeldForSlowClient()
{
    return IsNetworkHost() && g_pNetworkManager->IsHoldingGame();
}

// The session's chosen game speed: the host's settings, or a client's copy of them. A received
// speed that is no number from 0 to 4 plays at 1.
float GetSessionSpeed()
{
    const CNetworkManager* pNetwork = g_pNetworkManager;
    const CNetSession* pSession = nullptr;
    if (pNetwork != nullptr)
        pSession = pNetwork->m_pServer != nullptr ? static_cast<const CNetSession*>(pNetwork->m_pServer)
                                                  : static_cast<const CNetSession*>(pNetwork->m_pClient);
    if (pSession == nullptr)
        return 1.0f;
    const float fSpeed = pSession->GetServerInfo().m_fGameSpeed;
    return fSpeed >= 0.0f && fSpeed <= 4.0f ? fSpeed : 1.0f;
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
    if (links.pfnIsHeldForSlowClient == nullptr)
        links.pfnIsHeldForSlowClient = IsHeldForSlowClient;
    if (links.pfnGetPlayerColor == nullptr)
        links.pfnGetPlayerColor = GetPlayerColor;
    if (links.pfnGetSessionSpeed == nullptr)
        links.pfnGetSessionSpeed = GetSessionSpeed;
    if (links.pfnGetLargestSpeed == nullptr)
        links.pfnGetLargestSpeed = GetLargestSpeed;
    if (links.pfnIsGameRequested == nullptr)
        links.pfnIsGameRequested = IsGameRequested;
    if (links.pfnExitToMainMenu == nullptr)
        links.pfnExitToMainMenu = ExitToMainMenu;
    if (links.pfnAskQuitNetworkGame == nullptr)
        links.pfnAskQuitNetworkGame = AskQuitNetworkGame;
}
