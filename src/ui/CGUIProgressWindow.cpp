/*
 * Gives a progress bar a place in the window tree: Create attaches the window and sets up the bar,
 * and Draw passes it the current screen position.
 */
#include "ui/CGUIProgressWindow.h"

#include "ui/CGUIManager.h"
#include "ui/UIServices.h"

void CGUIProgressWindow::Create(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const CSprite& background,
                                const CSpriteAnimation& fill, int32_t nMode, uint32_t nEdgeLength,
                                uint32_t nStart, uint32_t nWidth, bool bFadeToClear, bool bSubPixel)
{
    Attach(pParent, ptPos);
    m_Bar.Init(background, fill, nMode, nEdgeLength, nStart, nWidth, bFadeToClear, bSubPixel);
}

void CGUIProgressWindow::Draw()
{
    if (g_pGUIManager == nullptr)
        return;
    const SRect rc = GetScreenRect();
    m_Bar.Draw(*g_pGUIManager, static_cast<float>(rc.m_nLeft), static_cast<float>(rc.m_nTop), m_dwColor);
}

void CGUIProgressWindow::GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight)
{
    // Both corners use the same anchor, so the size stays fixed: position (10, 20) with a 200 by
    // 16 background ends at (210, 36).
    ptTopLeft = m_ptPos;
    ptBottomRight = SAnchoredPoint{m_ptPos.m_nX + m_Bar.m_Background.m_nWidth,
                                   m_ptPos.m_nY + m_Bar.m_Background.m_nHeight, m_ptPos.m_nAnchor};
}
