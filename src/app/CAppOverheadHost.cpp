/*
 * Answers the in-game interface's questions about the application and runs the quit question of a
 * network game. AskQuitNetworkGame only opens the box and returns; the choice arrives later in
 * OnQuitAnswer, which may call for the exit.
 */
#include "app/CAppOverheadHost.h"

#include "app/CApp.h"
#include "app/CGameState.h"
#include "core/LocalizedText.h"
#include "hud/OverheadHost.h"
#include "ui/CGUIManager.h"
#include "ui/MessageBoxFlags.h"

namespace
{
// Yes leaves the network game; any answer closes the box.
void OnQuitAnswer(int32_t nCode, intptr_t)
{
    // The box is closed before the exit, while the interface it belongs to has not yet been
    // touched by leaving the game.
    if (g_pApp != nullptr && g_pApp->m_pGUIManager != nullptr)
        g_pApp->m_pGUIManager->CloseMessageBox();
    if (nCode == mbcYES && g_pApp != nullptr)
        g_pApp->ExitToMainMenu();
}

class CAppOverheadHost final : public IOverheadHost
{
public:
    float GetLargestSpeed() const override { return g_pApp != nullptr ? g_pApp->GetAIPowerFactor() : 1.0f; }

    bool IsGameRequested() const override
    {
        // True only while the game state is the one requested; the null test keeps an absent game
        // state from matching an empty request.
        return g_pApp != nullptr && g_pApp->GetGameState() != nullptr &&
               g_pApp->m_pRequestedState == static_cast<CAppState*>(g_pApp->GetGameState());
    }

    void ExitToMainMenu() override
    {
        if (g_pApp != nullptr)
            g_pApp->ExitToMainMenu();
    }

    void AskQuitNetworkGame(bool bHost) override
    {
        if (g_pApp != nullptr && g_pApp->m_pGUIManager != nullptr)
            g_pApp->m_pGUIManager->ShowMessageBox(
                u"", GetLocalizedText(bHost ? "Multiplayer_QuitServer" : "Multiplayer_QuitClient"),
                mbfYES | mbfNO, OnQuitAnswer, 1);
    }
};

CAppOverheadHost s_OverheadHost;
} // namespace

void InstallOverheadHost()
{
    if (g_pOverheadHost == nullptr)
        g_pOverheadHost = &s_OverheadHost;
}
