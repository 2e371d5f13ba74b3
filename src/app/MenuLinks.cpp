/*
 * Carries the menus' requests to the application: state changes, new and saved games, resolution,
 * net mode and the applying of changed options. The handlers look up g_pApp when called, so they
 * may be installed early; without it, actions do nothing and queries answer false or zero. Most
 * only forward the call, but rebuilding the in-game layout switches the state for a moment, and
 * closing the options deletes the menu manager.
 */
#include "app/MenuLinks.h"

#include "app/CApp.h"
#include "app/CGameState.h"
#include "hud/COverhead.h"
#include "ui/MenuLinks.h"
#include "ui/menus/CMenuManager.h"

namespace
{
bool IsSinglePlayerGame()
{
    return g_pApp != nullptr && g_pApp->IsSinglePlayerGame();
}

// Clears the flag only; the game state itself stays as it is and no state change is requested.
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
    // The game state is tested as well as the application, since the request is made on that
    // object and is dropped without it.
    if (g_pApp != nullptr && g_pApp->GetGameState() != nullptr)
        g_pApp->GetGameState()->RequestNewGame();
}

bool ChangeResolution(int nWidth, int nHeight, int nRefresh)
{
    return g_pApp != nullptr && g_pApp->ChangeResolution(nWidth, nHeight, nRefresh);
}

int GetNetMode()
{
    // Zero means no net mode, the same value ClearNetMode writes; the lobby's connect address link
    // reads it that way too.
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
float GetAIPower()
{
    return g_pApp != nullptr ? g_pApp->GetAIPower() : 0.0f;
}

void SetAIPower(float fPower)
{
    if (g_pApp != nullptr)
        g_pApp->SetAIPower(fPower);
}

// The two steps are independent: a missing overhead does not stop the difficulty from being
// applied, nor the other way round.
void ApplyGameOptions()
{
    if (g_pApp == nullptr)
        return;
    // Read from the settings at this moment, so the menu must store its choice before calling; a
    // setting never stored counts as on.
    if (g_pApp->m_pOverhead != nullptr)
        g_pApp->m_pOverhead->SetDrawFlyingHits(g_pApp->m_Settings.GetBool("Debug/DrawFlyingHits", true));
    if (g_pApp->GetGameState() != nullptr)
        g_pApp->GetGameState()->ApplyDifficulty();
}

// The in-game interface lays itself out in the game state: the menu's state is left for the while.
void RebuildInGameLayout(bool bOnlyIfResized)
{
    if (g_pApp == nullptr || g_pApp->m_pOverhead == nullptr)
        return;
    // Remembered before the push, because m_pState changes with it. The pop at the end must match:
    // popping when the game state was already current would remove a state this function did not
    // push.
    const bool bPush = g_pApp->m_pState != g_pApp->m_pGameState;
    if (bPush)
        g_pApp->PushState(askGAME);
    // The conditional form leaves the decision to the overhead, which knows the size it was laid
    // out for.
    if (bOnlyIfResized)
        g_pApp->m_pOverhead->RebuildLayoutIfResized();
    else
        g_pApp->m_pOverhead->RebuildLayout();
    if (bPush)
        g_pApp->PopState();
}

void ApplyAudioOptions()
{
    if (g_pApp != nullptr)
        g_pApp->ApplyAudioOptions();
}

void ApplyControlOptions()
{
    if (g_pApp != nullptr)
        g_pApp->ApplyControlOptions();
}

// Deletes the application's menu manager and requests no state change. The pointer is cleared so
// that it is not used or deleted again; callers must not touch the old manager after this returns.
void CloseOptionsOnly()
{
    if (g_pApp == nullptr)
        return;
    delete g_pApp->m_pMenuManager;
    g_pApp->m_pMenuManager = nullptr;
}
} // namespace

void InstallMenuLinks()
{
    // Links are tested one at a time, so those a test has set stay and a repeated call is
    // harmless.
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
    if (links.pfnGetAIPower == nullptr)
        links.pfnGetAIPower = GetAIPower;
    if (links.pfnSetAIPower == nullptr)
        links.pfnSetAIPower = SetAIPower;
    if (links.pfnApplyGameOptions == nullptr)
        links.pfnApplyGameOptions = ApplyGameOptions;
    // The menus' links take no argument, so two small lambdas fix the flag: false always rebuilds,
    // true only after a change of size.
    if (links.pfnRebuildInGameLayout == nullptr)
        links.pfnRebuildInGameLayout = [] { RebuildInGameLayout(false); };
    if (links.pfnRebuildInGameLayoutIfResized == nullptr)
        links.pfnRebuildInGameLayoutIfResized = [] { RebuildInGameLayout(true); };
    if (links.pfnApplyAudioOptions == nullptr)
        links.pfnApplyAudioOptions = ApplyAudioOptions;
    if (links.pfnApplyControlOptions == nullptr)
        links.pfnApplyControlOptions = ApplyControlOptions;
    if (links.pfnCloseOptionsOnly == nullptr)
        links.pfnCloseOptionsOnly = CloseOptionsOnly;
}
