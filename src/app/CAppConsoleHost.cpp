/*
 * Passes the developer console's questions and requests to the application, its input manager and
 * the network manager. Each method checks the pointers it goes through, so without them the answer
 * is false or zero, or the call has no effect.
 */
#include "app/CAppConsoleHost.h"

#include "app/CApp.h"
#include "control/CInput.h"
#include "core/CConsole.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/Session.h"
#include "platform/TextCodePage.h"
#include "platform/Window.h"

bool CAppConsoleHost::IsNetworkGame() const
{
    return g_pApp && g_pApp->IsNetworkGame();
}

void CAppConsoleHost::SendChat(const CStr& strLine)
{
    CNetworkManager* pManager = g_pNetworkManager;
    if (pManager == nullptr)
        return;
    const std::u16string strText = Platform::NarrowToWide(strLine.GetView());
    // The server is tried first, so a process that holds both a server and a client sends the line
    // once, as the host.
    if (pManager->m_pServer != nullptr)
        pManager->m_pServer->SendConsoleChat(strText);
    else if (pManager->m_pClient != nullptr)
        pManager->m_pClient->SendChat(strText);
}

void CAppConsoleHost::RequestClose()
{
    if (g_pApp)
        g_pApp->RequestClose();
}

float CAppConsoleHost::GetFrameTime() const
{
    return g_pApp ? static_cast<float>(g_pApp->m_dFrameTime) : 0.0f;
}

void CAppConsoleHost::SetKeyCallback(CConsole* pConsole)
{
    // A null console clears the callback together with its argument, so no pointer to a console
    // that is going away stays behind.
    if (g_pApp && g_pApp->m_pInput)
        g_pApp->m_pInput->SetTextCallback(pConsole ? &CConsole::KeyCallback : nullptr, pConsole);
}

char CAppConsoleHost::TranslateKey(uint32_t nVirtualKey, uint32_t nScanCode, bool bShift, bool bCtrl,
                                   bool bAlt) const
{
    // A window on a display sends what is typed as character messages, in the user's own keyboard
    // layout; there the key itself types nothing, or every character would come twice.
    if (g_pApp && g_pApp->m_pWindow && g_pApp->m_pWindow->IsCreated() && !g_pApp->m_pWindow->IsHeadless())
        return '\0';
    return CConsoleHost::TranslateKey(nVirtualKey, nScanCode, bShift, bCtrl, bAlt);
}
