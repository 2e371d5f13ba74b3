// Small services of the application: the player's name and colours, network slots, the game-speed
// limit, option re-reads, the return to the menu, resolution changes, the start-up video options
// chooser and the loading-screen hooks.

#include "app/AppServices.h"
#include "app/AutoLog.h"
#include "app/CApp.h"
#include "app/CAppMultiplayerSession.h"
#include "app/CGameState.h"
#include "app/VideoOptions.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CSoundManager.h"
#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/CInput.h"
#include "core/LocalizedText.h"
#include "hud/COverhead.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/LocalPlayer.h"
#include "net/Session.h"
#include "platform/ListChooser.h"
#include "platform/SystemInfo.h"
#include "platform/TextCodePage.h"
#include "platform/Window.h"
#include "players/CAIRivalManager.h"
#include "render/CModelManager.h"
#include "render/D3DWrapper.h"
#include "script/CGlobalWorld.h"
#include "ui/menus/CMenuManager.h"
#include "world/CWorld.h"

#include <string>
#include <vector>

CStr CApp::GetPlayerName()
{
    if (m_strPlayerName.IsEmpty())
    {
        std::string sUser = m_pfnUserName ? m_pfnUserName() : Platform::GetUserName();
        if (sUser.empty())
            sUser = "Player";
        if (sUser.size() > 256)
            sUser.resize(256);
        m_strPlayerName = m_Settings.GetString("PlayerName", sUser.c_str());
    }
    return m_strPlayerName;
}

void CApp::SetPlayerName(const char* pszName)
{
    m_strPlayerName = pszName ? pszName : "";
    m_Settings.SetString("PlayerName", m_strPlayerName.GetString());
}

uint32_t CApp::GetPlayerColor(int nPlayer)
{
    return ::GetPlayerColor(nPlayer);
}

int CApp::GetPlayerSlot(int nPlayer) const
{
    return ::GetPlayerSlot(nPlayer);
}

void CApp::UpdatePlayerSlots()
{
    ::UpdateSessionPlayerSlots();
}

float CApp::GetAIPowerFactor() const
{
    if (m_fAIPower < 0.4f)
        return 1.0f;
    if (m_fAIPower < 0.9f)
        return 1.5f;
    return 2.0f;
}

void CApp::SetAIPower(float fValue)
{
    m_fAIPower = fValue;
    m_Settings.SetFloat("Game/AIpower", fValue);
}

void CApp::SetInScriptScene(bool bFlag)
{
    const bool bChanged = m_bInScriptScene != bFlag;
    m_bInScriptScene = bFlag;
    // The panel shows only outside a scene: it takes the flag now, not at its next activation.
    if (m_pOverhead)
        m_pOverhead->UpdateVisibility();
    if (m_pCamera)
        m_pCamera->ResetMotion();
    // A scene's start or end ends the player's drags and placement. The flag set to what it is
    // already is neither: a script that ends outside a scene, or a loaded game's scripts putting
    // back the flag the game was saved with, must leave the player's placement (and the loaded
    // one) as it stands.
    if (bChanged && m_pWorld && m_pWorld->m_pAIRivalManager)
        GetInputManager(m_pWorld->m_pAIRivalManager)->Reset();
}

void CApp::ApplyAudioOptions()
{
    if (m_pSoundManager)
        m_pSoundManager->LoadSettings();
    if (m_pDirectShow)
    {
        m_pDirectShow->LoadSettings();
        m_pDirectShow->ApplyVolume();
    }
}

void CApp::ApplyControlOptions()
{
    if (m_pInput)
        m_pInput->LoadMouseSensitivity();
}

void CApp::ExitToMainMenu()
{
    // The network session ends with the game: the host's server, else a client's connection. A
    // game on one machine goes on behind the menu: its settings stay with the game's rules.
    if (m_pNetworkManager && m_pNetworkManager->m_pServer)
    {
        if (IsInGameState() && !IsSessionShared())
            KeepSessionSettings(m_pNetworkManager->m_pServer->CopyServerInfo());
        delete m_pNetworkManager->m_pServer;
        m_pNetworkManager->m_pServer = nullptr;
    }
    else if (m_pNetworkManager && m_pNetworkManager->m_pClient)
    {
        delete m_pNetworkManager->m_pClient;
        m_pNetworkManager->m_pClient = nullptr;
    }
    if (m_pCursor)
        m_pCursor->ShowWait();
    RequestState(askMENU);
    ArmSavePicture();
}

// The in-game exit question's answer: 1 leaves the game (user value 1: a network game's player
// leaves as a single player would not).
void ExitConfirmCallback(int nResult, int nUserValue)
{
    if (!g_pApp || nResult != 1)
        return;
    if (nUserValue == 1 && g_pApp->GetGameState())
        g_pApp->GetGameState()->m_bSinglePlayer = false;
    g_pApp->ExitToMainMenu();
}

// Opens the menu's in-game options screen.
void MultiplayerOptionsCallback(int nResult)
{
    if (!g_pApp || nResult != 1)
        return;
    delete g_pApp->m_pMenuManager;
    g_pApp->m_pMenuManager = new CMenuManager;
    g_pApp->m_pMenuManager->Start(false, false, true, 0, "", "");
}

bool CApp::ChangeResolution(int nWidth, int nHeight, int nRefresh)
{
    if (!m_pD3DWrapper || nWidth <= 0 || nHeight <= 0 || nRefresh < 0)
        return false;
    if (!m_pD3DWrapper->SetDisplayMode(static_cast<uint32_t>(nWidth), static_cast<uint32_t>(nHeight),
                                       static_cast<uint32_t>(nRefresh)))
        return false;
    if (m_pWindow)
        m_pWindow->SetClientSize(nWidth, nHeight);
    // The new size shows at once with the loading picture, unless the intro video is about to play.
    if (m_pRequestedState != m_pVideoState)
        ShowLoadingScreen();
    if (m_pModelManager)
        m_pModelManager->ReadSettings();
    if (m_pWorld)
    {
        const bool bPush = m_pState != m_pGameState;
        if (bPush)
            PushState(askGAME);
        m_pWorld->ReadVideoSettings();
        if (bPush)
            PopState();
    }
    return true;
}

void CApp::ShowVideoOptionsDialog()
{
    // Without a display there is nothing to show, and the start-up must not wait.
    if (!Platform::HasDisplay())
        return;
    std::vector<std::string> aResolutions;
    for (int i = 0; i < VIDEO_RESOLUTION_COUNT; ++i)
        aResolutions.push_back(Platform::WideToUtf8(
            GetLocalizedText(FormatString("Menu_Options_Video_Resolution%d", i).c_str())));
    const int nCurrent = FindVideoResolution(m_Settings.GetInt("Graphics/ScreenWidth", 800),
                                             m_Settings.GetInt("Graphics/ScreenHeight", 600));
    const std::string sCaption = Platform::WideToUtf8(GetLocalizedText("VideoOptionsDialog_Caption"));
    const int nResolution = Platform::ChooseFromList(
        sCaption.c_str(),
        Platform::WideToUtf8(GetLocalizedText("VideoOptionsDialog_IDC_RESOLUTION_TEXT")).c_str(),
        aResolutions, nCurrent < 0 ? 0 : nCurrent);
    if (nResolution < 0)
        return;

    std::vector<SDisplayModeEntry> aModes = EnumerateDisplayModes();
    const std::vector<SRefreshEntry> aRefresh =
        BuildRefreshList(nResolution, aModes, m_Settings.GetInt("Graphics/Refresh", 0),
                         Platform::WideToUtf8(GetLocalizedText("Menu_Options_Video_Refresh_Default_Short")));
    std::vector<std::string> aRefreshTexts;
    int nSelected = 0;
    for (size_t i = 0; i < aRefresh.size(); ++i)
    {
        aRefreshTexts.push_back(aRefresh[i].m_sText);
        if (aRefresh[i].m_bSelected)
            nSelected = static_cast<int>(i);
    }
    const int nRefresh = Platform::ChooseFromList(
        sCaption.c_str(),
        Platform::WideToUtf8(GetLocalizedText("VideoOptionsDialog_IDC_REFRESH_TEXT")).c_str(), aRefreshTexts,
        nSelected);
    if (nRefresh < 0)
        return;
    m_Settings.SetInt("Graphics/ScreenWidth", VIDEO_RESOLUTIONS[nResolution].m_nWidth);
    m_Settings.SetInt("Graphics/ScreenHeight", VIDEO_RESOLUTIONS[nResolution].m_nHeight);
    m_Settings.SetInt("Graphics/Refresh", aRefresh[static_cast<size_t>(nRefresh)].m_nRate);
}

bool GetFreePointerPos(int& nX, int& nY)
{
    nX = nY = 0;
    // A mouse held exclusively moves the cursor by its motion alone: no position to follow.
    if (g_pApp != nullptr && g_pApp->m_pInput != nullptr && g_pApp->m_pInput->IsMouseExclusive())
        return false;
    return GetGamePointerPos(nX, nY);
}

bool GetGamePointerPos(int& nX, int& nY)
{
    nX = nY = 0;
    if (!g_pApp)
        return false;
    if (g_pApp->m_pInput != nullptr && g_pApp->m_pInput->IsMouseExclusive())
    {
        if (g_pApp->m_pCursor == nullptr)
            return false;
        nX = static_cast<int>(g_pApp->m_pCursor->GetX());
        nY = static_cast<int>(g_pApp->m_pCursor->GetY());
        return true;
    }
    if (g_pApp->m_pAutoLog && (g_pApp->m_pAutoLog->IsRecording() || g_pApp->m_pAutoLog->IsPlayingBack()))
    {
        g_pApp->m_pAutoLog->GetCursorPos(nX, nY);
        return true;
    }
    return g_pApp->m_pWindow && g_pApp->m_pWindow->GetCursorPos(nX, nY);
}

void CApp::ShowLoadingScreen(const char*, const char*) {}

void CApp::SetLoadingScreenProgress(float) {}

void CApp::CloseLoadingScreen() {}
