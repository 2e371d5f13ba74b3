// The interface manager's window tree: the root, the per-frame update and drawing of the tree, the
// deferred windows and the routing of interface messages.

#include "ui/CGUIManager.h"

#include "core/AppHost.h"
#include "core/CConsole.h"
#include "core/CoreServices.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIMessageBox.h"
#include "ui/CGUITestScene.h"
#include "ui/CGUIWindow.h"
#include "ui/WidgetHost.h"

void CGUIManager::InitWindows()
{
    if (m_pDesktop == nullptr)
        m_pDesktop = new CGUIDesktopWindow;
    if (g_pConsole != nullptr)
        CGUITestScene::RegisterConsoleCommand(*g_pConsole);
}

void CGUIManager::ReleaseWindows()
{
    if (g_pConsole != nullptr)
        CGUITestScene::UnregisterConsoleCommand(*g_pConsole);
    CGUITestScene::Hide();
    // An open box goes with the tree, quietly: no script hears of it at shutdown.
    if (CGUIMessageBox* pBox = m_pMessageBox)
    {
        m_pMessageBox = nullptr;
        pBox->Destroy();
        pBox->Release();
    }
    for (CSprite& picture : m_aMessageBoxPictures)
        picture.Release();
    // Deferred windows are only held between the tree's drawing and the end of the frame; any left
    // (a frame cut short) are let go first.
    std::vector<CGUIWindow*> vecDeferred;
    vecDeferred.swap(m_vecDeferred);
    for (CGUIWindow* pWindow : vecDeferred)
        pWindow->Release();
    if (m_pDesktop == nullptr)
        return;
    CGUIDesktopWindow* pDesktop = m_pDesktop;
    pDesktop->Destroy();
    m_pDesktop = nullptr;
    pDesktop->Release();
}

void CGUIManager::DeferRender(CGUIWindow* pWindow)
{
    if (pWindow == nullptr)
        return;
    pWindow->AddRef();
    m_vecDeferred.push_back(pWindow);
}

bool CGUIManager::SendMessage(int32_t nKind, SGUIMessage& msg)
{
    return m_pDesktop != nullptr && m_pDesktop->DispatchMessage(nKind, msg);
}

CGUIWindow* CGUIManager::GetWindowAt(int32_t nX, int32_t nY, bool bExact)
{
    SGUIMessage msg;
    msg.m_nX = nX;
    msg.m_nY = nY;
    msg.m_bExact = bExact ? 1 : 0;
    SendMessage(GM_HITTEST, msg);
    return msg.m_pResult;
}

void CGUIManager::Update()
{
    if (m_pDesktop == nullptr)
        return;
    if (SGUIMessage msg; g_pWidgetHost != nullptr && g_pWidgetHost->GetCursorPoint(msg.m_nX, msg.m_nY))
        SendMessage(GM_MOUSEMOVE, msg);
    const CStateClock* pState = GetRunningState();
    const double dFrameTime = pState != nullptr ? pState->GetSmoothFrameTime() : g_AppClock.dFrameTime;
    m_pDesktop->UpdateTree(static_cast<float>(dFrameTime));
}

void CGUIManager::Render()
{
    Begin2D();
    RenderTree();
    End2D();
}

void CGUIManager::RenderTree()
{
    for (CGUIWindow* pWindow : m_vecDeferred)
        pWindow->Release();
    m_vecDeferred.clear();
    if (m_pDesktop != nullptr)
        m_pDesktop->Render();
    // Windows deferred while the deferred ones draw land in the next round of the same frame.
    std::vector<CGUIWindow*> vecRound;
    while (!m_vecDeferred.empty())
    {
        vecRound.clear();
        vecRound.swap(m_vecDeferred);
        for (CGUIWindow* pWindow : vecRound)
        {
            pWindow->Render();
            pWindow->Release();
        }
    }
}
