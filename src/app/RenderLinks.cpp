#include "app/RenderLinks.h"

#include "app/CApp.h"
#include "control/CCursor.h"
#include "hud/COverhead.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "ui/CGUIFont.h"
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

// The console of a network game writes in the interface's first font from the panel's console point.
const CGUIFont* ConsoleFont()
{
    CGUIManager* pGUI = g_pApp != nullptr ? g_pApp->m_pGUIManager : nullptr;
    if (pGUI == nullptr)
        return nullptr;
    const CGUIFont& font = pGUI->GetFont(CGUIManager::gfUI);
    return font.GetTexture() != nullptr ? &font : nullptr;
}

bool GetConsoleOrigin(int32_t& nX, int32_t& nY)
{
    const COverhead* pOverhead = g_pApp != nullptr ? g_pApp->m_pOverhead : nullptr;
    if (pOverhead == nullptr || ConsoleFont() == nullptr)
        return false;
    nX = pOverhead->m_aptConsole[0];
    nY = pOverhead->m_aptConsole[1];
    return true;
}

void GetConsoleGlyphSize(char16_t c, int32_t& nWidth, int32_t& nHeight)
{
    nWidth = nHeight = 0;
    const CGUIFont* pFont = ConsoleFont();
    if (pFont == nullptr)
        return;
    // A character the font lacks takes the room of the widest and tallest glyph.
    const CGUIFont::SGlyphSize& size = pFont->GetGlyphSize(c);
    nWidth = size.m_nWidth >= 0 ? size.m_nWidth : pFont->GetMaxWidth();
    nHeight = size.m_nHeight >= 0 ? size.m_nHeight : pFont->GetMaxHeight();
}

void BeginConsoleFont()
{
    if (g_pApp != nullptr && g_pApp->m_pGUIManager != nullptr)
        g_pApp->m_pGUIManager->Begin2D();
}

void DrawConsoleChar(int32_t nX, int32_t nY, uint32_t dwColor, char16_t c)
{
    CGUIManager* pGUI = g_pApp != nullptr ? g_pApp->m_pGUIManager : nullptr;
    const CGUIFont* pFont = ConsoleFont();
    if (pGUI == nullptr || pFont == nullptr || g_pApp->m_pD3DWrapper == nullptr)
        return;
    const SRect rcText = {nX, nY, static_cast<int32_t>(g_pApp->m_pD3DWrapper->m_nWidth),
                          static_cast<int32_t>(g_pApp->m_pD3DWrapper->m_nHeight)};
    pGUI->DrawText(rcText, std::u16string_view(&c, 1), *pFont, dwColor, true);
}

void EndConsoleFont()
{
    if (g_pApp != nullptr && g_pApp->m_pGUIManager != nullptr)
        g_pApp->m_pGUIManager->End2D();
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
    if (links.pfnGetConsoleOrigin == nullptr)
        links.pfnGetConsoleOrigin = GetConsoleOrigin;
    if (links.pfnGetConsoleGlyphSize == nullptr)
        links.pfnGetConsoleGlyphSize = GetConsoleGlyphSize;
    if (links.pfnBeginConsoleFont == nullptr)
        links.pfnBeginConsoleFont = BeginConsoleFont;
    if (links.pfnDrawConsoleChar == nullptr)
        links.pfnDrawConsoleChar = DrawConsoleChar;
    if (links.pfnEndConsoleFont == nullptr)
        links.pfnEndConsoleFont = EndConsoleFont;
}
