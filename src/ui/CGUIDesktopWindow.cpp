#include "ui/CGUIDesktopWindow.h"

#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

bool CGUIDesktopWindow::OnMessage(int32_t nKind, SGUIMessage& msg)
{
    // An exact test asks for a window that is really there; the screen itself is not one.
    if (nKind == GM_HITTEST && msg.m_bExact)
        return false;
    return CGUIWindow::OnMessage(nKind, msg);
}

void CGUIDesktopWindow::GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight)
{
    int32_t nWidth = m_nWidth;
    int32_t nHeight = m_nHeight;
    // The wrapper's size has all bits set until its device exists.
    if (nWidth <= 0 && nHeight <= 0 && g_pD3DWrapper != nullptr && g_pD3DWrapper->m_pDevice != nullptr)
    {
        nWidth = static_cast<int32_t>(g_pD3DWrapper->m_nWidth);
        nHeight = static_cast<int32_t>(g_pD3DWrapper->m_nHeight);
    }
    ptTopLeft = SAnchoredPoint{0, 0, SAnchoredPoint::apLEFT_TOP};
    ptBottomRight = SAnchoredPoint{nWidth, nHeight, SAnchoredPoint::apLEFT_TOP};
}

void CGUIDesktopWindow::SetSize(int32_t nWidth, int32_t nHeight)
{
    m_nWidth = nWidth;
    m_nHeight = nHeight;
}
