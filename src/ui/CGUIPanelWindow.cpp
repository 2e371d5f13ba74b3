/*
 * Places a child container between two corners, the first kept as the window's own position and
 * the second beside it, each with its own anchor.
 */
#include "ui/CGUIPanelWindow.h"

CGUIPanelWindow::CGUIPanelWindow()
{
    m_bMouseTransparent = true;
}

void CGUIPanelWindow::Create(CGUIWindow* pParent, const SAnchoredPoint& ptTopLeft,
                             const SAnchoredPoint& ptBottomRight)
{
    Attach(pParent, ptTopLeft);
    m_ptBottomRight = ptBottomRight;
}

void CGUIPanelWindow::GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight)
{
    ptTopLeft = m_ptPos;
    ptBottomRight = m_ptBottomRight;
}
