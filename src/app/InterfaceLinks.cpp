/*
 * Routes input from the controls to the interface, and application actions to g_pApp, through two
 * tables of function pointers. Each handler looks up its target when called and does nothing, or
 * answers false, while that target is missing. The handlers can therefore be installed before the
 * application or the interface exists, and stay valid after either is gone.
 */
#include "app/InterfaceLinks.h"

#include "app/AutoLog.h"
#include "app/CApp.h"
#include "platform/Window.h"

#include "control/ControlServices.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIMessageBox.h"
#include "ui/CGUIWindow.h"
#include "ui/UIServices.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuScreen.h"

namespace
{
// Gives back what SendMessage answers for the button message, or false when there is no manager to
// send it to.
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
// Passes presses and releases alike to the open box, whose handler decides the result. With no box
// open, or a key outside the three cases, the answer is false.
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
void GetPointer(int32_t& nX, int32_t& nY)
{
    // Both start at zero, so without an application or a recorder the pointer reads as (0, 0) and
    // the outputs are still set.
    int x = 0;
    int y = 0;
    if (g_pApp != nullptr && g_pApp->m_pAutoLog != nullptr)
        g_pApp->m_pAutoLog->GetCursorPos(x, y);
    nX = x;
    nY = y;
}

// Unlike GetPointer, this goes straight to the window and not through the recorder.
void SetPointer(int32_t nX, int32_t nY)
{
    if (g_pApp != nullptr && g_pApp->m_pWindow != nullptr)
        g_pApp->m_pWindow->SetCursorPos(nX, nY);
}

bool IsVideoPlaying()
{
    // The null test on m_pState matters: with neither a current state nor a video state, two null
    // pointers would compare equal and report a playing video.
    return g_pApp != nullptr && g_pApp->m_pState != nullptr && g_pApp->m_pState == g_pApp->m_pVideoState;
}

void EndVideo()
{
    // No state is chosen here; the video gives way to whatever state request the application has
    // deferred.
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
} // namespace

void InstallInterfaceLinks()
{
    // Each link is tested on its own, so a test may replace a single one and still get the rest.
    // Calling this again changes nothing that is already set.
    SInterfaceLinks& links = g_InterfaceLinks;
    if (links.pfnButton == nullptr)
        links.pfnButton = SendButton;
    if (links.pfnIsWindowAt == nullptr)
        links.pfnIsWindowAt = IsWindowAt;
    if (links.pfnWheel == nullptr)
        links.pfnWheel = SendWheel;
    if (links.pfnMessageBoxKey == nullptr)
        links.pfnMessageBoxKey = SendMessageBoxKey;
    if (links.pfnMenuEscape == nullptr)
        links.pfnMenuEscape = SendMenuEscape;
    if (links.pfnGetPointer == nullptr)
        links.pfnGetPointer = GetPointer;
    if (links.pfnSetPointer == nullptr)
        links.pfnSetPointer = SetPointer;
    SAppActionLinks& app = g_AppActionLinks;
    if (app.pfnIsVideoPlaying == nullptr)
        app.pfnIsVideoPlaying = IsVideoPlaying;
    if (app.pfnEndVideo == nullptr)
        app.pfnEndVideo = EndVideo;
    if (app.pfnRequestScreenshot == nullptr)
        app.pfnRequestScreenshot = RequestScreenshot;
    if (app.pfnToggleVideoCapture == nullptr)
        app.pfnToggleVideoCapture = ToggleVideoCapture;
    if (app.pfnQuickSave == nullptr)
        app.pfnQuickSave = QuickSave;
    if (app.pfnQuickLoad == nullptr)
        app.pfnQuickLoad = QuickLoad;
}
