#include "render/CDebugConsoleRenderer.h"

#include "platform/TextCodePage.h"
#include "render/CDebugText.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

CDebugConsoleRenderer::CDebugConsoleRenderer(D3DWrapper* pWrapper)
    : m_pWrapper(pWrapper), m_bWasDrawDebug(false)
{
}

void CDebugConsoleRenderer::BeginConsole()
{
    if (m_bInterfaceFont)
    {
        if (g_RenderLinks.pfnBeginConsoleFont != nullptr)
            g_RenderLinks.pfnBeginConsoleFont();
        return;
    }
    m_bWasDrawDebug = m_pWrapper->GetDrawDebug();
    m_pWrapper->SetDrawDebug(true);
    if (m_pWrapper->m_pDevice)
        m_pWrapper->m_pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

void CDebugConsoleRenderer::EndConsole()
{
    if (m_bInterfaceFont)
    {
        m_bInterfaceFont = false;
        if (g_RenderLinks.pfnEndConsoleFont != nullptr)
            g_RenderLinks.pfnEndConsoleFont();
        return;
    }
    // Off draws the batch; then the switch and the fill mode go back as they were.
    m_pWrapper->SetDrawDebug(true);
    m_pWrapper->SetDrawDebug(false);
    m_pWrapper->SetDrawDebug(m_bWasDrawDebug);
    if (m_pWrapper->m_pDevice)
        m_pWrapper->m_pDevice->SetRenderState(D3DRS_FILLMODE,
                                              m_pWrapper->m_bWireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
}

void CDebugConsoleRenderer::DrawDebugChar(int nX, int nY, uint32_t nColor, char c)
{
    const char szText[2] = {c, '\0'};
    m_pWrapper->DrawDebugText(nX, nY, nColor, szText, false);
}

bool CDebugConsoleRenderer::GetChatOrigin(int& nX, int& nY)
{
    const SRenderLinks& links = g_RenderLinks;
    int32_t nOriginX = 0, nOriginY = 0;
    m_bInterfaceFont = links.pfnGetConsoleOrigin != nullptr && links.pfnGetConsoleGlyphSize != nullptr &&
                       links.pfnDrawConsoleChar != nullptr && links.pfnGetConsoleOrigin(nOriginX, nOriginY);
    if (!m_bInterfaceFont)
        return false;
    nX = nOriginX;
    nY = nOriginY;
    return true;
}

void CDebugConsoleRenderer::GetGlyphSize(char16_t c, int& nWidth, int& nHeight)
{
    nWidth = DEBUG_FONT_CELL_WIDTH;
    nHeight = DEBUG_FONT_CELL_HEIGHT;
    if (g_RenderLinks.pfnGetConsoleGlyphSize == nullptr)
        return;
    int32_t nGlyphWidth = 0, nGlyphHeight = 0;
    g_RenderLinks.pfnGetConsoleGlyphSize(c, nGlyphWidth, nGlyphHeight);
    nWidth = nGlyphWidth;
    nHeight = nGlyphHeight;
}

void CDebugConsoleRenderer::DrawFontChar(int nX, int nY, uint32_t nColor, char16_t c)
{
    if (m_bInterfaceFont && g_RenderLinks.pfnDrawConsoleChar != nullptr)
        g_RenderLinks.pfnDrawConsoleChar(nX, nY, nColor, c);
    else
        DrawDebugChar(nX, nY, nColor, static_cast<char>(Platform::WideToCodePage(c)));
}
