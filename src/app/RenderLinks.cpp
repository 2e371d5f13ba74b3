#include "app/RenderLinks.h"

#include "app/CApp.h"
#include "control/CCursor.h"
#include "render/RenderServices.h"
#include "ui/CGUIManager.h"
#include "world/CWorld.h"

namespace
{
uint32_t GetClearColor(uint32_t dwFallback)
{
    const CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
    return pWorld != nullptr ? pWorld->GetSkyColor(dwFallback) : dwFallback;
}

bool IsCapturing()
{
    return g_pApp != nullptr && g_pApp->m_bCapturing;
}

void CaptureFrame()
{
    if (g_pApp != nullptr)
        g_pApp->CaptureFrame();
}

bool IsScreenshotRequested()
{
    return g_pApp != nullptr && g_pApp->m_bScreenshotRequested;
}

bool IsSavePictureAwaited()
{
    return g_pApp != nullptr && g_pApp->m_bWaitForSavePicture && !g_pApp->m_bSavePictureReady;
}

void GrabFrame(int32_t nPitch, const uint8_t* pBits)
{
    if (g_pApp != nullptr)
        g_pApp->GrabFrame(nPitch, pBits);
}

void ShowWaitCursor()
{
    if (g_pApp != nullptr && g_pApp->m_pCursor != nullptr)
        g_pApp->m_pCursor->ShowWait();
}

void DrawNotice(const std::u16string& strText, int32_t nWidth, int32_t nHeight, uint32_t dwColor)
{
    CGUIManager* pGUI = g_pApp != nullptr ? g_pApp->m_pGUIManager : nullptr;
    if (pGUI == nullptr)
        return;
    const SRect rcScreen = {0, 0, nWidth, nHeight};
    pGUI->Begin2D();
    pGUI->DrawTextCenteredOrLeft(rcScreen, strText, pGUI->GetFont(CGUIManager::gfUI), dwColor);
    pGUI->End2D();
}
} // namespace

void InstallRenderLinks()
{
    SRenderLinks& links = g_RenderLinks;
    if (links.pfnGetClearColor == nullptr)
        links.pfnGetClearColor = GetClearColor;
    if (links.pfnIsCapturing == nullptr)
        links.pfnIsCapturing = IsCapturing;
    if (links.pfnCaptureFrame == nullptr)
        links.pfnCaptureFrame = CaptureFrame;
    if (links.pfnIsScreenshotRequested == nullptr)
        links.pfnIsScreenshotRequested = IsScreenshotRequested;
    if (links.pfnIsSavePictureAwaited == nullptr)
        links.pfnIsSavePictureAwaited = IsSavePictureAwaited;
    if (links.pfnGrabFrame == nullptr)
        links.pfnGrabFrame = GrabFrame;
    if (links.pfnShowWaitCursor == nullptr)
        links.pfnShowWaitCursor = ShowWaitCursor;
    if (links.pfnDrawNotice == nullptr)
        links.pfnDrawNotice = DrawNotice;
}
