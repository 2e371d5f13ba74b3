#include "app/RenderLinks.h"

#include "app/CApp.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "hud/COverhead.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "ui/CGUIFont.h"
#include "ui/CGUIManager.h"
#include "world/CWorld.h"

namespace
{
// The console of a network game writes in the interface's first font from the panel's console point.
const CGUIFont* ConsoleFont()
{
    CGUIManager* pGUI = g_pApp != nullptr ? g_pApp->m_pGUIManager : nullptr;
    if (pGUI == nullptr)
        return nullptr;
    const CGUIFont& font = pGUI->GetFont(CGUIManager::gfUI);
    return font.GetTexture() != nullptr ? &font : nullptr;
}

class CAppRenderHost final : public IRenderHost
{
public:
    uint32_t GetClearColor(uint32_t dwFallback) override
    {
        const CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
        return pWorld != nullptr ? pWorld->GetSkyColor(dwFallback) : dwFallback;
    }

    bool IsCapturing() override { return g_pApp != nullptr && g_pApp->m_bCapturing; }

    float GetCameraZoom() override { return g_pCamera != nullptr ? g_pCamera->m_fZoom : 1.0f; }

    void CaptureFrame() override
    {
        if (g_pApp != nullptr)
            g_pApp->CaptureFrame();
    }

    bool IsScreenshotRequested() override { return g_pApp != nullptr && g_pApp->m_bScreenshotRequested; }

    bool IsSavePictureAwaited() override
    {
        return g_pApp != nullptr && g_pApp->m_bWaitForSavePicture && !g_pApp->m_bSavePictureReady;
    }

    void GrabFrame(int32_t nPitch, const uint8_t* pBits) override
    {
        if (g_pApp != nullptr)
            g_pApp->GrabFrame(nPitch, pBits);
    }

    void ShowWaitCursor() override
    {
        if (g_pApp != nullptr && g_pApp->m_pCursor != nullptr)
            g_pApp->m_pCursor->ShowWait();
    }

    void DrawNotice(const std::u16string& strText, int32_t nWidth, int32_t nHeight, uint32_t dwColor) override
    {
        CGUIManager* pGUI = g_pApp != nullptr ? g_pApp->m_pGUIManager : nullptr;
        if (pGUI == nullptr)
            return;
        const SRect rcScreen = {0, 0, nWidth, nHeight};
        pGUI->Begin2D();
        pGUI->DrawTextCenteredOrLeft(rcScreen, strText, pGUI->GetFont(CGUIManager::gfUI), dwColor);
        pGUI->End2D();
    }

    bool GetConsoleOrigin(int32_t& nX, int32_t& nY) override
    {
        const COverhead* pOverhead = g_pApp != nullptr ? g_pApp->m_pOverhead : nullptr;
        if (pOverhead == nullptr || ConsoleFont() == nullptr)
            return false;
        nX = pOverhead->m_aptConsole[0];
        nY = pOverhead->m_aptConsole[1];
        return true;
    }

    void GetConsoleGlyphSize(char16_t c, int32_t& nWidth, int32_t& nHeight) override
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

    void BeginConsoleFont() override
    {
        if (g_pApp != nullptr && g_pApp->m_pGUIManager != nullptr)
            g_pApp->m_pGUIManager->Begin2D();
    }

    void DrawConsoleChar(int32_t nX, int32_t nY, uint32_t dwColor, char16_t c) override
    {
        CGUIManager* pGUI = g_pApp != nullptr ? g_pApp->m_pGUIManager : nullptr;
        const CGUIFont* pFont = ConsoleFont();
        if (pGUI == nullptr || pFont == nullptr || g_pApp->m_pD3DWrapper == nullptr)
            return;
        const SRect rcText = {nX, nY, static_cast<int32_t>(g_pApp->m_pD3DWrapper->m_nWidth),
                              static_cast<int32_t>(g_pApp->m_pD3DWrapper->m_nHeight)};
        pGUI->DrawText(rcText, std::u16string_view(&c, 1), *pFont, dwColor, true);
    }

    void EndConsoleFont() override
    {
        if (g_pApp != nullptr && g_pApp->m_pGUIManager != nullptr)
            g_pApp->m_pGUIManager->End2D();
    }
};

CAppRenderHost g_AppRenderHost;
} // namespace

void InstallRenderLinks()
{
    if (g_pRenderHost == nullptr)
        g_pRenderHost = &g_AppRenderHost;
}
