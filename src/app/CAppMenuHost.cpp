/*
 * Carries out what the menus ask of the application: changes of state, the running game's flags,
 * the options and the in-game layout. The single host object has no data of its own and forwards
 * to g_pApp; without an application its calls do nothing or answer false or zero. InstallMenuHost
 * must run before the menus can reach the application through g_pMenuHost.
 */
#include "app/CAppMenuHost.h"

#include "app/CApp.h"
#include "app/CGameState.h"
#include "hud/COverhead.h"
#include "ui/MenuHost.h"
#include "ui/menus/CMenuManager.h"

namespace
{
// The in-game interface lays itself out in the game state: the menu's state is left for the while.
void RebuildLayout(bool bOnlyIfResized)
{
    if (g_pApp == nullptr || g_pApp->m_pOverhead == nullptr)
        return;
    // The push and the pop below must stay paired. When the game state is already current nothing
    // is pushed, and a pop would then remove a state this function did not enter.
    const bool bPush = g_pApp->m_pState != g_pApp->m_pGameState;
    if (bPush)
        g_pApp->PushState(askGAME);
    if (bOnlyIfResized)
        g_pApp->m_pOverhead->RebuildLayoutIfResized();
    else
        g_pApp->m_pOverhead->RebuildLayout();
    if (bPush)
        g_pApp->PopState();
}

class CAppMenuHost final : public IMenuHost
{
public:
    bool IsSinglePlayerGame() override { return g_pApp != nullptr && g_pApp->IsSinglePlayerGame(); }

    void EndSinglePlayerGame() override
    {
        if (g_pApp != nullptr && g_pApp->GetGameState() != nullptr)
            g_pApp->GetGameState()->m_bSinglePlayer = false;
    }

    void ExitToMainMenu() override
    {
        if (g_pApp != nullptr)
            g_pApp->ExitToMainMenu();
    }

    void RequestState(int nKind) override
    {
        if (g_pApp != nullptr)
            g_pApp->RequestState(nKind);
    }

    void PushState(int nKind) override
    {
        if (g_pApp != nullptr)
            g_pApp->PushState(nKind);
    }

    void PopState() override
    {
        if (g_pApp != nullptr)
            g_pApp->PopState();
    }

    void RequestClose() override
    {
        if (g_pApp != nullptr)
            g_pApp->RequestClose();
    }

    void RequestNewGame() override
    {
        if (g_pApp != nullptr && g_pApp->GetGameState() != nullptr)
            g_pApp->GetGameState()->RequestNewGame();
    }

    bool ChangeResolution(int nWidth, int nHeight, int nRefresh) override
    {
        return g_pApp != nullptr && g_pApp->ChangeResolution(nWidth, nHeight, nRefresh);
    }

    // Zero is also what ClearNetMode stores, so a missing application looks the same as a cleared
    // mode.
    int GetNetMode() override { return g_pApp != nullptr ? g_pApp->m_nNetMode : 0; }

    void ClearNetMode() override
    {
        if (g_pApp != nullptr)
            g_pApp->m_nNetMode = 0;
    }

    double GetFrameTime() override
    {
        return g_pApp != nullptr ? static_cast<double>(g_pApp->GetFrameTime()) : 0.0;
    }

    void RequestSaveLoadGame(const char* pszFile, bool bSave) override
    {
        if (g_pApp != nullptr)
            g_pApp->RequestSaveLoadGame(pszFile, bSave);
    }

    float GetAIPower() override { return g_pApp != nullptr ? g_pApp->GetAIPower() : 0.0f; }

    void SetAIPower(float fPower) override
    {
        if (g_pApp != nullptr)
            g_pApp->SetAIPower(fPower);
    }

    void ApplyGameOptions() override
    {
        if (g_pApp == nullptr)
            return;
        // The fallback is true, so the hits are drawn unless the setting turns them off.
        if (g_pApp->m_pOverhead != nullptr)
            g_pApp->m_pOverhead->SetDrawFlyingHits(g_pApp->m_Settings.GetBool("Debug/DrawFlyingHits", true));
        // Tested apart from the panel, so the difficulty is applied even when there is no in-game
        // panel.
        if (g_pApp->GetGameState() != nullptr)
            g_pApp->GetGameState()->ApplyDifficulty();
    }

    void ApplyAudioOptions() override
    {
        if (g_pApp != nullptr)
            g_pApp->ApplyAudioOptions();
    }

    void ApplyControlOptions() override
    {
        if (g_pApp != nullptr)
            g_pApp->ApplyControlOptions();
    }

    void CloseOptionsOnly() override
    {
        if (g_pApp == nullptr)
            return;
        // The menu manager is destroyed before this returns, so a caller that was reached through
        // it must not touch it afterwards. The pointer is cleared so that later null tests on it
        // hold and it is not deleted twice.
        delete g_pApp->m_pMenuManager;
        g_pApp->m_pMenuManager = nullptr;
    }

    void RebuildInGameLayout() override { RebuildLayout(false); }

    void RebuildInGameLayoutIfResized() override { RebuildLayout(true); }
};

CAppMenuHost s_MenuHost;
} // namespace

void InstallMenuHost()
{
    if (g_pMenuHost == nullptr)
        g_pMenuHost = &s_MenuHost;
}
