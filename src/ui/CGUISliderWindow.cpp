/*
 * Stores the thumb's left edge, relative to the slider, as its one position and computes the 0 to
 * 1 value from it on demand. SetValue, presses and drags all write it through ClampThumbX and then
 * call the listeners. Those calls may destroy the slider, so a method must not touch a member once
 * CallListeners or CallHoverHandlers has returned.
 */
#include "ui/CGUISliderWindow.h"

#include "ui/CGUIManager.h"
#include "ui/UIServices.h"

#include <algorithm>
#include <cmath>

void CGUISliderWindow::Create(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const CSprite& background,
                              const CSprite& thumb, int32_t nMinX, int32_t nMaxX)
{
    Attach(pParent, ptPos);
    m_Background.Assign(background);
    m_Thumb.Assign(thumb);
    m_nMinX = nMinX;
    m_nMaxX = nMaxX;
    // The value must lie in 0..1 from the start, before the owner sets one.
    m_nThumbX = ClampThumbX(m_nThumbX);
}

int32_t CGUISliderWindow::ClampThumbX(int64_t nX) const
{
    // std::clamp is undefined when its lower bound exceeds the upper, hence the larger of the two
    // limits as the upper one.
    return static_cast<int32_t>(std::clamp<int64_t>(nX, m_nMinX, std::max(m_nMinX, m_nMaxX)));
}

float CGUISliderWindow::GetValue() const
{
    if (m_nMaxX <= m_nMinX)
        return 0.0f;
    // A thumb at 60 between 10 and 110 gives 50 / 100 = 0.5.
    return static_cast<float>(int64_t{m_nThumbX} - m_nMinX) / static_cast<float>(int64_t{m_nMaxX} - m_nMinX);
}

void CGUISliderWindow::SetValue(float fValue)
{
    const float fClamped = std::isnan(fValue) ? 0.0f : std::clamp(fValue, 0.0f, 1.0f);
    const double dRange = static_cast<double>(int64_t{m_nMaxX} - m_nMinX);
    // Adding a half rounds to the nearest pixel: 0.256 of a range of 100 is 25.6 and lands on 26.
    m_nThumbX = ClampThumbX(int64_t{m_nMinX} + static_cast<int64_t>(dRange * fClamped + 0.5));
    CallListeners();
}

void CGUISliderWindow::CallListeners()
{
    // A listener may destroy the slider (a menu leaving its screen).
    AddRef();
    m_Listeners.Call(this, GetValue());
    Release();
}

void CGUISliderWindow::CallHoverHandlers(bool bOver)
{
    AddRef();
    m_HoverHandlers.Call(this, bOver);
    Release();
}

bool CGUISliderWindow::IsCursorOver(int32_t nX, int32_t nY)
{
    const SRect rc = GetScreenClientRect();
    if (!rc.Contains(nX, nY) || !m_Background.IsOpaqueAt(nX - rc.m_nLeft, nY - rc.m_nTop))
        return false;
    for (CGUIWindow* pChild : GetChildren())
        if (!pChild->IsHidden() && !pChild->m_bMouseTransparent && pChild->GetScreenRect().Contains(nX, nY))
            return false;
    return g_pGUIManager != nullptr && g_pGUIManager->GetWindowAt(nX, nY, true) == this;
}

bool CGUISliderWindow::OnMessage(int32_t nKind, SGUIMessage& msg)
{
    switch (nKind)
    {
    case GM_MOUSEMOVE:
    {
        if (!m_bDragging)
        {
            CallHoverHandlers(IsCursorOver(msg.m_nX, msg.m_nY));
            return false;
        }
        const SRect rc = GetScreenRect();
        const bool bNear = msg.m_nX >= rc.m_nLeft - DRAG_RANGE && msg.m_nX < rc.m_nRight + DRAG_RANGE &&
                           msg.m_nY >= rc.m_nTop - DRAG_RANGE && msg.m_nY < rc.m_nBottom + DRAG_RANGE;
        if (bNear)
            m_nThumbX = ClampThumbX(int64_t{msg.m_nX} - m_nGrabOffset - GetScreenClientRect().m_nLeft);
        else
            m_nThumbX = m_nDragStartX;
        // Called on each mouse move of a drag, even when the clamped thumb stayed where it was.
        CallListeners();
        return false;
    }
    case GM_BUTTON:
    {
        if (!msg.m_bDown)
        {
            m_bDragging = false;
            // Changes something only if the public limits were altered since the last move.
            m_nThumbX = ClampThumbX(m_nThumbX);
            return false;
        }
        const SRect rc = GetScreenClientRect();
        // The thumb is tested before the background because it lies on top; a press on one of its
        // transparent pixels falls through to the background case.
        if (m_Thumb.IsOpaqueAt(msg.m_nX - rc.m_nLeft - m_nThumbX, msg.m_nY - rc.m_nTop))
        {
            m_bDragging = true;
            m_nDragStartX = m_nThumbX;
            // Remembers which part of the thumb was grabbed: a thumb at 40 pressed at 47 gives 7,
            // so a cursor at 67 later puts it at 60.
            m_nGrabOffset = msg.m_nX - m_nThumbX - rc.m_nLeft;
            return false;
        }
        if (rc.Contains(msg.m_nX, msg.m_nY))
        {
            // A press at 60 with a thumb 20 wide puts its left edge at 50. This starts no drag.
            m_nThumbX = ClampThumbX(int64_t{msg.m_nX} - m_Thumb.m_nWidth / 2 - rc.m_nLeft);
            CallListeners();
        }
        return false;
    }
    case GM_HITTEST:
        return CGUIWindow::OnMessage(nKind, msg);
    // Of all message kinds, only the hit test is passed on to the base window.
    default:
        return false;
    }
}

void CGUISliderWindow::Draw()
{
    if (g_pGUIManager == nullptr)
        return;
    const SRect rc = GetScreenClientRect();
    g_pGUIManager->DrawSprite(rc.m_nLeft, rc.m_nTop, m_Background, m_dwColor);
    g_pGUIManager->DrawSprite(rc.m_nLeft + m_nThumbX, rc.m_nTop, m_Thumb, m_dwColor);
}

void CGUISliderWindow::GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight)
{
    ptTopLeft = m_ptPos;
    // The background alone sets the size, so a thumb reaching past it doesn't widen the rectangle.
    ptBottomRight = SAnchoredPoint{m_ptPos.m_nX + m_Background.m_nWidth,
                                   m_ptPos.m_nY + m_Background.m_nHeight, m_ptPos.m_nAnchor};
}
