#include "app/CAppControlDoors.h"

#include "app/AutoLog.h"
#include "app/CApp.h"
#include "app/CMenuState.h"
#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "core/LocalizedText.h"
#include "hud/COverhead.h"
#include "platform/Window.h"
#include "script/CMissionScriptManager.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIMessageBox.h"
#include "ui/CGUIWindow.h"
#include "ui/CSprite.h"
#include "ui/MessageBoxFlags.h"
#include "ui/UIServices.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuScreen.h"

namespace
{
bool SendButton(int32_t nX, int32_t nY, bool bDown)
{
    if (g_pGUIManager == nullptr)
        return false;
    SGUIMessage msg;
    msg.m_nX = nX;
    msg.m_nY = nY;
    msg.m_bDown = bDown ? 1 : 0;
    return g_pGUIManager->SendMessage(GM_BUTTON, msg);
}

bool IsWindowAt(int32_t nX, int32_t nY)
{
    return g_pGUIManager != nullptr && g_pGUIManager->GetWindowAt(nX, nY, true) != nullptr;
}

void SendWheel(float fDelta)
{
    if (g_pGUIManager == nullptr)
        return;
    SGUIMessage msg;
    msg.m_fDelta = fDelta;
    g_pGUIManager->SendMessage(GM_WHEEL, msg);
}
bool SendMessageBoxKey(int32_t nKey, bool bDown)
{
    CGUIMessageBox* pBox = g_pGUIManager != nullptr ? g_pGUIManager->m_pMessageBox : nullptr;
    if (pBox == nullptr)
        return false;
    switch (nKey)
    {
    case mbkACCEPT:
        return pBox->OnAcceptKey(bDown);
    case mbkOK:
        return pBox->OnOkKey(bDown);
    case mbkCANCEL:
        return pBox->OnCancelKey(bDown);
    default:
        return false;
    }
}

void SendMenuEscape()
{
    CMenuScreen* pScreen = g_pMenuManager != nullptr ? g_pMenuManager->GetScreen() : nullptr;
    if (pScreen != nullptr)
        pScreen->OnEscape();
}
// The pointer as the recorder answers it, so that a recording replays camera control's return.
bool GetPointer(int32_t& nX, int32_t& nY)
{
    int x = 0;
    int y = 0;
    if (g_pApp != nullptr && g_pApp->m_pAutoLog != nullptr)
        g_pApp->m_pAutoLog->GetCursorPos(x, y);
    nX = x;
    nY = y;
    return true;
}

void SetPointer(int32_t nX, int32_t nY)
{
    if (g_pApp != nullptr && g_pApp->m_pWindow != nullptr)
        g_pApp->m_pWindow->SetCursorPos(nX, nY);
}

bool IsFrontMenuOpen()
{
    return g_pMenuManager != nullptr;
}

bool IsVideoPlaying()
{
    return g_pApp != nullptr && g_pApp->m_pState != nullptr && g_pApp->m_pState == g_pApp->m_pVideoState;
}

void EndVideo()
{
    if (g_pApp != nullptr)
        g_pApp->ApplyDeferredStateRequest();
}

void RequestScreenshot()
{
    if (g_pApp != nullptr)
        g_pApp->RequestScreenshot();
}

void ToggleVideoCapture()
{
    if (g_pApp != nullptr)
        g_pApp->ToggleVideoCapture();
}

void QuickSave()
{
    if (g_pApp != nullptr)
        g_pApp->RequestQuickSave();
}

void QuickLoad()
{
    if (g_pApp != nullptr)
        g_pApp->RequestQuickLoad();
}

// The save key leaves a single-player game for the save screen; the load key leaves any game but a
// network one for the load screen. The menu state opens the screen when it is entered.
void OpenSaveLoadScreen(bool bSave)
{
    if (g_pApp == nullptr || g_pApp->m_pMenuState == nullptr)
        return;
    if (g_pApp->RefuseInNetworkGame() || (bSave && !g_pApp->IsSinglePlayerGame()))
        return;
    auto* pMenuState = static_cast<CMenuState*>(g_pApp->m_pMenuState);
    (bSave ? pMenuState->m_bOpenSaveScreen : pMenuState->m_bOpenLoadScreen) = true;
    g_pApp->ExitToMainMenu();
}

bool IsButtonBoxOpen()
{
    const CGUIMessageBox* pBox = g_pGUIManager != nullptr ? g_pGUIManager->m_pMessageBox : nullptr;
    return pBox != nullptr && !pBox->GetButtons().empty();
}

void DrawCursorPicture(IDirect3DTexture9* pTexture, int32_t nX, int32_t nY)
{
    CGUIManager* pGUI = g_pGUIManager;
    if (pGUI == nullptr || pTexture == nullptr)
        return;
    CSprite sprite;
    if (!sprite.Load(pTexture, 0, 0, CCursor::PICTURE_SIZE, CCursor::PICTURE_SIZE))
        return;
    // The cursor draws last, inside the frame's 2D drawing or, when that has ended, in its own.
    const bool bOpen = !pGUI->Is2DMode();
    if (bOpen)
        pGUI->Begin2D();
    pGUI->DrawSprite(nX, nY, sprite, 0xffffffff);
    if (bOpen)
        pGUI->End2D();
}
AutoLog* GetAutoLog()
{
    return g_pApp != nullptr ? g_pApp->m_pAutoLog : nullptr;
}

bool IsInputPlayingBack()
{
    const AutoLog* pLog = GetAutoLog();
    return pLog != nullptr && pLog->IsPlayingBack();
}

bool NextRecordedInput(uint8_t& nDevice, int32_t& nOffset, int32_t& nData)
{
    AutoLog* pLog = GetAutoLog();
    return pLog != nullptr && pLog->GetNextInputEvent(nDevice, nOffset, nData);
}

void RecordInput(uint8_t nDevice, int32_t nOffset, int32_t nData)
{
    if (AutoLog* pLog = GetAutoLog())
        pLog->RecordInputEvent(nDevice, nOffset, nData);
}
void OnQuitAnswered(int32_t nCode, intptr_t /*nUser*/)
{
    if (g_pGUIManager != nullptr)
        g_pGUIManager->CloseMessageBox();
    if (nCode == mbcYES && g_pApp != nullptr)
        g_pApp->ExitToMainMenu();
}

void AskQuit(const char* pszTextKey)
{
    if (g_pGUIManager != nullptr)
        g_pGUIManager->ShowMessageBox(u"", GetLocalizedText(pszTextKey), mbfYES | mbfNO, OnQuitAnswered, 1);
}

void ExitToMainMenu()
{
    if (g_pApp != nullptr)
        g_pApp->ExitToMainMenu();
}

// The pause and speed commands go to the game's clock through the in-game panel, which shows what
// the clock then holds; the clock refuses them in network play and keeps the pause out of a
// script's loading screen or picture window.
COverhead* LocalOverhead()
{
    return g_pApp != nullptr ? g_pApp->m_pOverhead : nullptr;
}

void TogglePause()
{
    if (COverhead* pOverhead = LocalOverhead())
        pOverhead->TogglePause();
}

void IncreaseSpeed()
{
    if (COverhead* pOverhead = LocalOverhead())
        pOverhead->IncreaseSpeed();
}

// The panel's windows belong to the game state, which the rebuild enters for the while (the options
// screen that commits a key rebinding runs in the menu state).
void RebuildInterface()
{
    COverhead* pOverhead = LocalOverhead();
    if (pOverhead == nullptr)
        return;
    const bool bPush = g_pApp->GetStateKind() != askGAME;
    if (bPush)
        g_pApp->PushState(askGAME);
    pOverhead->RebuildLayout();
    if (bPush)
        g_pApp->PopState();
}

void DecreaseSpeed()
{
    if (COverhead* pOverhead = LocalOverhead())
        pOverhead->DecreaseSpeed();
}

void OpenBuildPanel()
{
    if (COverhead* pOverhead = LocalOverhead())
        pOverhead->OpenBuildPanel();
}

// The tint key: the game part tints every unit while it is held and lets go once it is released.
void ShowUnitMarkers(bool bShow)
{
    if (COverhead* pOverhead = LocalOverhead())
        pOverhead->m_bActionKeyHeld = bShow;
}
// A key in the game first asks whether a script waited for any key.
bool OnAnyKey()
{
    return g_pApp != nullptr && g_pApp->m_pMissionScriptManager != nullptr &&
           g_pApp->m_pMissionScriptManager->OnAnyKey();
}

class CAppInterfaceRouter final : public IInterfaceRouter
{
public:
    bool Button(int32_t nX, int32_t nY, bool bDown) override { return SendButton(nX, nY, bDown); }
    bool IsWindowAt(int32_t nX, int32_t nY) override { return ::IsWindowAt(nX, nY); }
    void Wheel(float fDelta) override { SendWheel(fDelta); }
    bool MessageBoxKey(int32_t nKey, bool bDown) override { return SendMessageBoxKey(nKey, bDown); }
    void MenuEscape() override { SendMenuEscape(); }
    bool IsButtonBoxOpen() override { return ::IsButtonBoxOpen(); }
    void DrawCursorPicture(IDirect3DTexture9* pTexture, int32_t nX, int32_t nY) override
    {
        ::DrawCursorPicture(pTexture, nX, nY);
    }
    bool GetPointer(int32_t& nX, int32_t& nY) override { return ::GetPointer(nX, nY); }
    void SetPointer(int32_t nX, int32_t nY) override { ::SetPointer(nX, nY); }
    bool IsFrontMenuOpen() override { return ::IsFrontMenuOpen(); }
};

class CAppActions final : public IAppActions
{
public:
    bool IsVideoPlaying() override { return ::IsVideoPlaying(); }
    void EndVideo() override { ::EndVideo(); }
    bool OnAnyKey() override { return ::OnAnyKey(); }
    void RequestScreenshot() override { ::RequestScreenshot(); }
    void ToggleVideoCapture() override { ::ToggleVideoCapture(); }
    void QuickSave() override { ::QuickSave(); }
    void QuickLoad() override { ::QuickLoad(); }
    void AskQuit(const char* pszTextKey) override { ::AskQuit(pszTextKey); }
    void ExitToMainMenu() override { ::ExitToMainMenu(); }
    void TogglePause() override { ::TogglePause(); }
    void IncreaseSpeed() override { ::IncreaseSpeed(); }
    void DecreaseSpeed() override { ::DecreaseSpeed(); }
    void OpenBuildPanel() override { ::OpenBuildPanel(); }
    void ShowUnitMarkers(bool bShow) override { ::ShowUnitMarkers(bShow); }
    void RebuildInterface() override { ::RebuildInterface(); }
    void OpenSaveScreen() override { OpenSaveLoadScreen(true); }
    void OpenLoadScreen() override { OpenSaveLoadScreen(false); }
};

class CAppInputRecorder final : public IInputRecorder
{
public:
    bool IsPlayingBack() override { return IsInputPlayingBack(); }
    bool NextItem(uint8_t& nDevice, int32_t& nOffset, int32_t& nData) override
    {
        return NextRecordedInput(nDevice, nOffset, nData);
    }
    void Record(uint8_t nDevice, int32_t nOffset, int32_t nData) override
    {
        RecordInput(nDevice, nOffset, nData);
    }
};

CAppInterfaceRouter s_InterfaceRouter;
CAppActions s_AppActions;
CAppInputRecorder s_InputRecorder;
} // namespace

void InstallControlDoors()
{
    if (g_pInterfaceRouter == nullptr)
        g_pInterfaceRouter = &s_InterfaceRouter;
    if (g_pAppActions == nullptr)
        g_pAppActions = &s_AppActions;
    if (g_pInputRecorder == nullptr)
        g_pInputRecorder = &s_InputRecorder;
}
