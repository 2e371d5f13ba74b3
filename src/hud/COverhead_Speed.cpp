// The game speed, the pause, the interface's visibility and the panel's click handlers.

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "core/AppHost.h"
#include "core/GameSession.h"
#include "core/LocalizedText.h"
#include "hud/CGameOverhead.h"
#include "hud/OverheadHost.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUISliderWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>

namespace
{
// Clicks, slider moves and state changes become calls on the shared g_GameClock, the camera, the
// local player's command input or the overhead host. The clock holds the speed and the pause, and
// the slider and pause text are set from it after a change. Handlers for the selection leave their
// buttons alone, because UpdateSelection reads the resulting state back and checks them. Window
// visibility is worked out from the game state, the script scene and m_bDrawOverhead.
bool IsMessageBoxOpen()
{
    return g_pGUIManager != nullptr && g_pGUIManager->m_pMessageBox != nullptr;
}
} // namespace

// The zero is only an answer to the caller: the clock is not changed, so its own speed applies
// again once the box closes. A paused clock skips the box test and answers for itself.
float COverhead::GetGameSpeed() const
{
    // A game played alone stands still under an open message box; a network game runs on.
    if (!g_GameClock.IsPaused() && !IsNetworkGame() && IsMessageBoxOpen())
        return 0.0f;
    return g_GameClock.GetGameSpeed();
}

void COverhead::SetGameSpeed(float fSpeed)
{
    // The clock must take the speed first, since ShowSpeedOnSlider reads it back from there.
    g_GameClock.SetChosenSpeed(fSpeed);
    if (m_pSpeedSlider != nullptr)
        ShowSpeedOnSlider();
}

void COverhead::ShowSpeedOnSlider()
{
    // The slider calls its listeners whenever its thumb moves; the listener would round the speed
    // to the thumb's steps, so it is not told of this move.
    if (m_pSpeedSlider == nullptr)
        return;
    // The result tells whether the listener was attached, so a slider that had none does not gain
    // one here.
    const bool bListening = m_pSpeedSlider->RemoveListener(this, &COverhead::OnSpeedSlider);
    // The thumb stands at a fraction of the largest speed: a chosen speed of 2 with a largest of 4
    // gives 0.5. OnSpeedSlider passes the same largest speed with the fraction, so both directions
    // must use one scale.
    m_pSpeedSlider->SetValue(g_GameClock.GetChosenSpeed() / GetOverheadLargestSpeed());
    if (bListening)
        m_pSpeedSlider->AddListener(this, &COverhead::OnSpeedSlider);
}

void COverhead::ShowGameClock()
{
    ShowSpeedOnSlider();
    if (m_pPauseText != nullptr)
        m_pPauseText->SetHidden(!g_GameClock.IsPaused());
}

void COverhead::IncreaseSpeed()
{
    // The thumb moves only when the clock reports a change.
    if (g_GameClock.IncreaseSpeed(GetOverheadLargestSpeed()))
        ShowSpeedOnSlider();
}

void COverhead::DecreaseSpeed()
{
    if (g_GameClock.DecreaseSpeed())
        ShowSpeedOnSlider();
}

void COverhead::OnSpeedSlider(CGUISliderWindow*, float fFraction)
{
    // The slider is not set again, as the thumb already stands where it was moved.
    g_GameClock.SetSpeedFraction(GetOverheadLargestSpeed(), fFraction);
}

void COverhead::TogglePause()
{
    // When the clock refuses the toggle, the text and the device stay untouched.
    if (!g_GameClock.TogglePause())
        return;
    if (m_pPauseText != nullptr)
        m_pPauseText->SetHidden(!g_GameClock.IsPaused());
    // Direct3D drops the video memory copies of managed resources and loads them again from system
    // memory when next used. This happens on resuming as well as on pausing.
    if (g_pD3DWrapper != nullptr && g_pD3DWrapper->m_pDevice != nullptr)
        g_pD3DWrapper->m_pDevice->EvictManagedResources();
}

void COverhead::UpdateVisibility()
{
    // The host's answer takes precedence; the application's state counts only without a host.
    const bool bGame = g_pOverheadHost != nullptr ? g_pOverheadHost->IsGameRequested() : IsInGameState();
    if (m_pMainWindow != nullptr)
        m_pMainWindow->SetHidden(!(bGame && !IsInScriptScene() && m_bDrawOverhead));
    // Unlike the main window, the pause text's own flag ignores script scenes and m_bDrawOverhead.
    if (m_pPauseText != nullptr)
        m_pPauseText->SetHidden(!(bGame && g_GameClock.IsPaused()));
}

void COverhead::OnDrawOverheadChanged(bool bDraw)
{
    // Stored because later UpdateVisibility calls combine it with the game state and the script
    // scene.
    m_bDrawOverhead = bDraw;
    if (m_pMainWindow != nullptr)
        m_pMainWindow->SetHidden(!bDraw);
}

void COverhead::Activate(bool bKeepHidden)
{
    // Takes the parked object back only when none is current, so a repeated call changes nothing.
    if (m_pGameOverhead == nullptr)
    {
        m_pGameOverhead = m_pParkedGameOverhead;
        m_pParkedGameOverhead = nullptr;
    }
    if (!bKeepHidden)
        UpdateVisibility();
}

void COverhead::Deactivate(bool bKeepShown)
{
    // Without this test a second call would overwrite the parked pointer with null and Activate
    // would have nothing to restore.
    if (m_pGameOverhead != nullptr)
    {
        m_pParkedGameOverhead = m_pGameOverhead;
        m_pGameOverhead = nullptr;
    }
    if (!bKeepShown)
    {
        UpdateVisibility();
        if (m_pQuickSaveText != nullptr)
            m_pQuickSaveText->SetHidden(true);
    }
}

// --- click handlers ---

void COverhead::OnCommandButton(CGUIButtonWindow* pButton)
{
    // The build command opens the build panel, or closes it when open; every other command goes to
    // the local player's input.
    if (pButton == nullptr)
        return;
    // Id 0 is the build command, the same bit 0 of the enabled mask that UpdateSelection tests
    // before closing the build panel.
    if (pButton->m_nUserID == 0)
    {
        if (IsBuildPanelOpen())
            CloseBuildPanel();
        else
            OpenBuildPanel();
        return;
    }
    if (g_pWorld != nullptr && g_pWorld->m_pAIRivalManager != nullptr)
        GetInputManager(g_pWorld->m_pAIRivalManager)->ExecuteCommand(pButton->m_nUserID);
}

void COverhead::OnCameraModeButton(CGUIButtonWindow* pButton)
{
    // Ids run from 1 to 3 while the button array runs from 0 to 2, so id 2 checks index 1 and
    // unchecks the other two.
    if (pButton == nullptr || pButton->m_nUserID < 1 || pButton->m_nUserID > 3)
        return;
    if (g_pCamera != nullptr)
        g_pCamera->SetCameraPreset(pButton->m_nUserID);
    for (int i = 0; i < 3; ++i)
        if (m_apCameraModeButtons[i] != nullptr)
            m_apCameraModeButtons[i]->SetChecked(i + 1 == pButton->m_nUserID);
}

void COverhead::OnAlliancePanelButton(CGUIButtonWindow*)
{
    // Only the flag changes here; no window is touched.
    m_bSidePanelHidden = !m_bSidePanelHidden;
}

namespace
{
// The local player's command input; null without a world and its computer players.
CAIInputManager* GetInput()
{
    return GetWorldInputManager();
}
} // namespace

void COverhead::OnTogetherButton(CGUIButtonWindow*)
{
    CAIInputManager* pInput = GetInput();
    if (pInput == nullptr)
        return;
    // The world and its manager are used untested, relying on GetInput having returned null
    // without them.
    CGeneralProxy& proxy = g_pWorld->m_pAIRivalManager->GetGeneralProxy();
    const int nPlayer = pInput->GetLocalPlayer();
    proxy.SetSpeedTogether(nPlayer, !proxy.GetSpeedTogether(nPlayer));
}

void COverhead::OnFormationButton(CGUIButtonWindow* pButton)
{
    CAIInputManager* pInput = GetInput();
    if (pInput != nullptr && pButton != nullptr && pButton->m_nUserID >= 0 &&
        pButton->m_nUserID < FORMATION_COUNT)
        pInput->SetFormation(pButton->m_nUserID);
}

void COverhead::OnGroupButton(CGUIButtonWindow* pButton)
{
    // The group keys count from 1; the buttons from 0.
    CAIInputManager* pInput = GetInput();
    // Button 0 uses group 1, and the last accepted id, GROUP_COUNT - 1, uses group GROUP_COUNT.
    if (pInput != nullptr && pButton != nullptr && pButton->m_nUserID >= 0 &&
        pButton->m_nUserID < GROUP_COUNT)
        pInput->UseGroup(pButton->m_nUserID + 1);
}

void COverhead::OnResourceButton(CGUIButtonWindow* pButton)
{
    // Wood, stone and iron select their gatherers (resource kinds 1 to 3); people the idle workers.
    CAIInputManager* pInput = GetInput();
    if (pInput == nullptr || pButton == nullptr)
        return;
    if (pButton->m_nUserID >= 0 && pButton->m_nUserID < 3)
        pInput->SelectGatherers(pButton->m_nUserID + 1);
    else if (pButton->m_nUserID == 3)
        pInput->SelectIdleWorkers();
}

void COverhead::OnUnitIconButton(CGUIButtonWindow*)
{
    if (CAIInputManager* pInput = GetInput())
        pInput->FocusCameraOnSelection();
}

void COverhead::OnMissionButton(CGUIButtonWindow*)
{
    if (g_pGUIManager != nullptr)
        g_pGUIManager->ShowMessageBox(GetLocalizedText("CurrentMissionHeader"), m_strMissionDescription, 1);
}

void COverhead::OnMenuButton(CGUIButtonWindow*)
{
    // A network game is left through the host's question, and the return keeps the wait cursor and
    // the direct exit for single-player games.
    if (IsNetworkGame())
    {
        if (g_pOverheadHost != nullptr)
            g_pOverheadHost->AskQuitNetworkGame(IsSessionHost());
        return;
    }
    // A single-player game leaves at once, without asking.
    if (g_pCursor != nullptr)
        g_pCursor->ShowWait();
    if (g_pOverheadHost != nullptr)
        g_pOverheadHost->ExitToMainMenu();
}
