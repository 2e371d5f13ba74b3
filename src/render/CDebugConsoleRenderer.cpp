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
        if (g_pRenderHost != nullptr)
            g_pRenderHost->BeginConsoleFont();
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
        if (g_pRenderHost != nullptr)
            g_pRenderHost->EndConsoleFont();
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
    int32_t nOriginX = 0, nOriginY = 0;
    m_bInterfaceFont = g_pRenderHost != nullptr && g_pRenderHost->GetConsoleOrigin(nOriginX, nOriginY);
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
    if (g_pRenderHost == nullptr)
        return;
    int32_t nGlyphWidth = 0, nGlyphHeight = 0;
    g_pRenderHost->GetConsoleGlyphSize(c, nGlyphWidth, nGlyphHeight);
    nWidth = nGlyphWidth;
    nHeight = nGlyphHeight;
}

void CDebugConsoleRenderer::DrawFontChar(int nX, int nY, uint32_t nColor, char16_t c)
{
    if (m_bInterfaceFont && g_pRenderHost != nullptr)
        g_pRenderHost->DrawConsoleChar(nX, nY, nColor, c);
    else
        DrawDebugChar(nX, nY, nColor, static_cast<char>(Platform::WideToCodePage(c)));
}
