// The game speed, the pause, the interface's visibility and the panel's click handlers.

#include "hud/COverhead.h"

#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "core/AppHost.h"
#include "core/LocalizedText.h"
#include "hud/CGameOverhead.h"
#include "hud/OverheadLinks.h"
#include "players/CAIInputManager.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "script/CMissionScriptManager.h"
#include "script/ScriptServices.h"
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
bool IsMessageBoxOpen()
{
    return g_pGUIManager != nullptr && g_pGUIManager->m_pMessageBox != nullptr;
}
} // namespace

float COverhead::GetGameSpeed() const
{
    if (m_bPaused)
        return 0.0f;
    const bool bNetwork = IsOverheadNetworkGame();
    if (bNetwork)
    {
        if (g_OverheadLinks.pfnIsHeldForSlowClient != nullptr && g_OverheadLinks.pfnIsHeldForSlowClient())
            return 0.0f;
        return g_OverheadLinks.pfnGetSessionSpeed != nullptr ? g_OverheadLinks.pfnGetSessionSpeed() : 1.0f;
    }
    if (IsMessageBoxOpen())
        return 0.0f;
    if (IsInScriptScene())
        return 1.0f;
    return m_fGameSpeed;
}

void COverhead::SetGameSpeed(float fSpeed)
{
    m_fGameSpeed = std::isfinite(fSpeed) && fSpeed > 0.0f ? fSpeed : 0.0f;
    if (m_pSpeedSlider != nullptr)
        ShowSpeedOnSlider();
}

void COverhead::ShowSpeedOnSlider()
{
    // The slider calls its listeners whenever its thumb moves; the listener would round the speed
    // to the thumb's steps, so it is not told of this move.
    if (m_pSpeedSlider == nullptr)
        return;
    const bool bListening = m_pSpeedSlider->RemoveListener(this, &COverhead::OnSpeedSlider);
    m_pSpeedSlider->SetValue(m_fGameSpeed / GetOverheadLargestSpeed());
    if (bListening)
        m_pSpeedSlider->AddListener(this, &COverhead::OnSpeedSlider);
}

void COverhead::IncreaseSpeed()
{
    if (IsOverheadNetworkGame())
        return;
    const int32_t nQuarters = static_cast<int32_t>(std::clamp(m_fGameSpeed * 4.0f + 0.5f, 0.0f, 1000.0f));
    m_fGameSpeed = std::min(static_cast<float>(nQuarters + 1) * 0.25f, GetOverheadLargestSpeed());
    if (m_pSpeedSlider != nullptr)
        ShowSpeedOnSlider();
}

void COverhead::DecreaseSpeed()
{
    if (IsOverheadNetworkGame())
        return;
    const int32_t nQuarters = static_cast<int32_t>(std::clamp(m_fGameSpeed * 4.0f + 0.5f, 0.0f, 1000.0f));
    m_fGameSpeed = std::max(static_cast<float>(nQuarters - 1) * 0.25f, 0.0f);
    if (m_pSpeedSlider != nullptr)
        ShowSpeedOnSlider();
}

void COverhead::OnSpeedSlider(CGUISliderWindow*, float fFraction)
{
    // A fraction that is not a number would become any speed at all.
    if (IsOverheadNetworkGame() || std::isnan(fFraction))
        return;
    const float fSteps = std::clamp(GetOverheadLargestSpeed() * fFraction * 50.0f, 0.0f, 1000.0f);
    m_fGameSpeed = static_cast<float>(static_cast<int32_t>(fSteps)) * 0.02f;
}

void COverhead::TogglePause()
{
    if (IsOverheadNetworkGame())
        return;
    // Going into the pause waits while the scripts show a loading screen or a picture of their
    // own; leaving it is always allowed.
    const CMissionScriptManager* pScripts = g_pMissionScriptManager;
    if (!m_bPaused && pScripts != nullptr &&
        (pScripts->m_dwLoadingScreenSpriteId != CMissionScriptManager::NO_WINDOW ||
         pScripts->m_dwStaticPictureWindowId != CMissionScriptManager::NO_WINDOW))
        return;
    m_bPaused = !m_bPaused;
    if (m_pPauseText != nullptr)
        m_pPauseText->SetHidden(!m_bPaused);
    if (g_pD3DWrapper != nullptr && g_pD3DWrapper->m_pDevice != nullptr)
        g_pD3DWrapper->m_pDevice->EvictManagedResources();
}

void COverhead::UpdateVisibility()
{
    const bool bGame = g_OverheadLinks.pfnIsGameRequested != nullptr ? g_OverheadLinks.pfnIsGameRequested()
                                                                     : IsInGameState();
    if (m_pMainWindow != nullptr)
        m_pMainWindow->SetHidden(!(bGame && !IsInScriptScene() && m_bDrawOverhead));
    if (m_pPauseText != nullptr)
        m_pPauseText->SetHidden(!(bGame && m_bPaused));
}

void COverhead::OnDrawOverheadChanged(bool bDraw)
{
    m_bDrawOverhead = bDraw;
    if (m_pMainWindow != nullptr)
        m_pMainWindow->SetHidden(!bDraw);
}

void COverhead::Activate(bool bKeepHidden)
{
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
    if (pButton->m_nUserID == 0)
    {
        if (IsBuildPanelOpen())
            CloseBuildPanel();
        else
            OpenBuildPanel();
        return;
    }
    if (g_pWorld != nullptr && g_pWorld->m_pAIRivalManager != nullptr)
        g_pWorld->m_pAIRivalManager->GetInputManager().ExecuteCommand(pButton->m_nUserID);
}

void COverhead::OnCameraModeButton(CGUIButtonWindow* pButton)
{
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
    m_bSidePanelHidden = !m_bSidePanelHidden;
}

namespace
{
// The local player's command input; null without a world and its computer players.
CAIInputManager* GetInput()
{
    return g_pWorld != nullptr && g_pWorld->m_pAIRivalManager != nullptr
               ? &g_pWorld->m_pAIRivalManager->GetInputManager()
               : nullptr;
}
} // namespace

void COverhead::OnTogetherButton(CGUIButtonWindow*)
{
    CAIInputManager* pInput = GetInput();
    if (pInput == nullptr)
        return;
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
    if (IsOverheadNetworkGame())
    {
        if (g_OverheadLinks.pfnAskQuitNetworkGame != nullptr)
            g_OverheadLinks.pfnAskQuitNetworkGame(g_OverheadLinks.pfnIsNetworkHost != nullptr &&
                                                  g_OverheadLinks.pfnIsNetworkHost());
        return;
    }
    // A single-player game leaves at once, without asking.
    if (g_pCursor != nullptr)
        g_pCursor->ShowWait();
    if (g_OverheadLinks.pfnExitToMainMenu != nullptr)
        g_OverheadLinks.pfnExitToMainMenu();
}
