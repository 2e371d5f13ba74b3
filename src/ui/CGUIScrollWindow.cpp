/*
 * Keeps one scroll position and derives the rest from it: GetClientRect shifts the children,
 * Update hides those that stick out and LayOutBar places the thumb. The wheel, track clicks and
 * arrow buttons go through SetScrollPos, which clamps and snaps to the step; a drag writes the
 * position directly and snaps on release. Track and thumb coordinates are only as fresh as the
 * last LayOutBar, so Draw and a press both call it before reading them.
 */
#include "ui/CGUIScrollWindow.h"

#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIFrameWindow.h"
#include "ui/CGUIManager.h"
#include "ui/UIServices.h"
#include "ui/WidgetHost.h"

#include <algorithm>
#include <cmath>

namespace
{
int32_t RoundUpToStep(int32_t nValue, int32_t nStep)
{
    if (nValue <= 0)
        return nValue;
    // A value of 45 with step 20 gives (45 + 19) / 20 * 20 = 60. The sum is made in 64 bits so
    // that it can't overflow, and the cap leaves room to add a step later.
    const int64_t nRounded = (int64_t{nValue} + nStep - 1) / nStep * nStep;
    return static_cast<int32_t>(std::min<int64_t>(nRounded, INT32_MAX / 2));
}
} // namespace

CGUIScrollWindow::~CGUIScrollWindow()
{
    // The buttons may outlive the window: their clicks must no longer reach it.
    ReleaseButtons();
}

void CGUIScrollWindow::Create(CGUIWindow* pParent, const SAnchoredPoint& ptTopLeft,
                              const SAnchoredPoint& ptBottomRight)
{
    Attach(pParent, ptTopLeft);
    m_ptBottomRight = ptBottomRight;
}

void CGUIScrollWindow::SetScrollBar(const CSprite& topCap, const CSprite& track, const CSprite& bottomCap,
                                    const CSprite& thumb, int32_t nTopOffset, int32_t nBottomOffset)
{
    m_TopCap.Assign(topCap);
    m_Track.Assign(track);
    m_BottomCap.Assign(bottomCap);
    m_Thumb.Assign(thumb);
    m_nTopOffset = nTopOffset;
    m_nBottomOffset = nBottomOffset;
    m_bHasScrollBar = true;
    LayOutBar(GetScreenRect());
}

void CGUIScrollWindow::SetScrollStep(int32_t nStep)
{
    m_nScrollStep = std::max(nStep, 1);
    // Rounds the maximum already in force, so 1000 with step 30 becomes 1020. The position is left
    // alone until the next SetScrollPos.
    m_nMaxScroll = RoundUpToStep(m_nMaxScroll, m_nScrollStep);
}

void CGUIScrollWindow::SetContentHeight(int32_t nHeight)
{
    int32_t nWidth = 0, nWindowHeight = 0;
    GetSize(nWidth, nWindowHeight);
    // Content 500 high in a window of 300 with step 30 overhangs by 200, which rounds up to 210.
    // Content that fits gives 0, and nothing scrolls.
    m_nMaxScroll = RoundUpToStep(std::max(nHeight - nWindowHeight, 0), m_nScrollStep);
    // Set again so that shorter content pulls the position back within the new maximum.
    SetScrollPos(m_nScrollPos);
}

void CGUIScrollWindow::SetScrollPos(int32_t nPos)
{
    // Clamping comes before rounding: the maximum is itself rounded to the step, so rounding up
    // doesn't pass it. With step 30, position 35 becomes 60.
    m_nScrollPos = RoundUpToStep(std::clamp(nPos, 0, std::max(m_nMaxScroll, 0)), m_nScrollStep);
}

void CGUIScrollWindow::ScrollUp()
{
    SetScrollPos(m_nScrollPos - m_nScrollStep);
}

void CGUIScrollWindow::ScrollDown()
{
    SetScrollPos(m_nScrollPos + m_nScrollStep);
}

void CGUIScrollWindow::SetButtons(CGUIButtonWindow* pUpButton, CGUIButtonWindow* pDownButton)
{
    // Taken first, so buttons set again are not lost when the old ones are let go.
    if (pUpButton != nullptr)
        pUpButton->AddRef();
    if (pDownButton != nullptr)
        pDownButton->AddRef();
    // This also unbinds the old handlers, so a button passed in again doesn't scroll twice per
    // click.
    ReleaseButtons();
    m_pUpButton = pUpButton;
    m_pDownButton = pDownButton;
    if (m_pUpButton != nullptr)
    {
        m_pUpButton->m_bAutoRepeat = true;
        m_pUpButton->AddClickHandler(this, &CGUIScrollWindow::OnUpButton);
    }
    if (m_pDownButton != nullptr)
    {
        m_pDownButton->m_bAutoRepeat = true;
        m_pDownButton->AddClickHandler(this, &CGUIScrollWindow::OnDownButton);
    }
}

void CGUIScrollWindow::ReleaseButtons()
{
    if (m_pUpButton != nullptr)
    {
        // Unbound before the release, since that may drop the last reference to the button.
        m_pUpButton->RemoveClickHandler(this, &CGUIScrollWindow::OnUpButton);
        m_pUpButton->Release();
        m_pUpButton = nullptr;
    }
    if (m_pDownButton != nullptr)
    {
        m_pDownButton->RemoveClickHandler(this, &CGUIScrollWindow::OnDownButton);
        m_pDownButton->Release();
        m_pDownButton = nullptr;
    }
}

void CGUIScrollWindow::OnUpButton(CGUIButtonWindow*)
{
    ScrollUp();
}

void CGUIScrollWindow::OnDownButton(CGUIButtonWindow*)
{
    ScrollDown();
}

void CGUIScrollWindow::GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight)
{
    ptTopLeft = m_ptPos;
    ptBottomRight = m_ptBottomRight;
}

void CGUIScrollWindow::GetClientRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight)
{
    GetRect(ptTopLeft, ptBottomRight);
    // Both edges move by the same amount, so the client area keeps its height while its content
    // goes up.
    ptTopLeft.m_nY -= m_nScrollPos;
    ptBottomRight.m_nY -= m_nScrollPos;
}

void CGUIScrollWindow::Update(float)
{
    const SRect rc = GetScreenRect();
    for (CGUIWindow* pChild : GetChildren())
    {
        // Frames marked to stay visible keep whatever hidden state they have; the type test is
        // what makes the cast valid.
        if (pChild->GetType() == GWT_FRAME && static_cast<CGUIFrameWindow*>(pChild)->m_bStayVisible)
            continue;
        const SRect rcChild = pChild->GetScreenRect();
        // Children are hidden whole, not cut: in a window from 100 to 300, a child from 290 to 310
        // disappears. The state is rewritten on each update, so hiding such a child from elsewhere
        // doesn't last.
        pChild->SetHidden(rcChild.m_nTop < rc.m_nTop || rcChild.m_nBottom > rc.m_nBottom);
    }
}

void CGUIScrollWindow::LayOutBar(const SRect& rc)
{
    m_nTrackTop = rc.m_nTop + m_TopCap.m_nHeight;
    m_nTrackTiles = 0;
    // Only whole tiles are used, and a track picture without height leaves none. A height of 200
    // with caps of 16 and tiles of 10 gives 168 / 10 = 16 tiles, and the bottom cap follows the
    // last tile, not the window's edge.
    if (m_Track.m_nHeight > 0)
        m_nTrackTiles = std::max(
            (rc.m_nBottom - m_BottomCap.m_nHeight - m_TopCap.m_nHeight - rc.m_nTop) / m_Track.m_nHeight, 0);
    m_nTrackBottom = m_nTrackTop + m_nTrackTiles * m_Track.m_nHeight;
    // The thumb's centre, not its top, runs along the track, so half of it overhangs at either
    // end. On a track of 160, position 105 of 210 puts the centre 80 below the top.
    int32_t nThumbCenter = m_nTrackTop;
    if (m_nMaxScroll > 0)
        nThumbCenter =
            m_nTrackTop + static_cast<int32_t>(int64_t{GetTrackLength()} * m_nScrollPos / m_nMaxScroll);
    m_nThumbX = rc.m_nRight - m_Thumb.m_nWidth;
    m_nThumbY = nThumbCenter - m_Thumb.m_nHeight / 2;
}

void CGUIScrollWindow::Draw()
{
    CGUIManager* pManager = g_pGUIManager;
    if (!m_bHasScrollBar || pManager == nullptr)
        return;
    const SRect rc = GetScreenRect();
    LayOutBar(rc);
    // A bar with no room for its track is not drawn at all (and takes no clicks).
    if (GetTrackLength() <= 0)
        return;
    // The cap offsets shift only the pictures; the track and the click areas ignore them.
    pManager->DrawSprite(rc.m_nRight - m_TopCap.m_nWidth, rc.m_nTop + m_nTopOffset, m_TopCap, m_dwColor);
    for (int32_t i = 0; i < m_nTrackTiles; ++i)
        pManager->DrawSprite(rc.m_nRight - m_Track.m_nWidth, m_nTrackTop + i * m_Track.m_nHeight, m_Track,
                             m_dwColor);
    pManager->DrawSprite(rc.m_nRight - m_BottomCap.m_nWidth, m_nTrackBottom + m_nBottomOffset, m_BottomCap,
                         m_dwColor);
    pManager->DrawSprite(m_nThumbX, m_nThumbY, m_Thumb, m_dwColor);
}

bool CGUIScrollWindow::OnMessage(int32_t nKind, SGUIMessage& msg)
{
    const SRect rc = GetScreenRect();
    switch (nKind)
    {
    case GM_WHEEL:
    {
        int32_t nCursorX = 0;
        int32_t nCursorY = 0;
        if (g_pWidgetHost == nullptr || !g_pWidgetHost->GetCursorPoint(nCursorX, nCursorY) ||
            !rc.Contains(nCursorX, nCursorY) || !std::isfinite(msg.m_fDelta))
            return false;
        // Rounds to whole notches, upwards being positive: with step 30, a delta of 120 moves
        // position 60 to 30.
        const double dNotches = std::floor(static_cast<double>(msg.m_fDelta) / WHEEL_NOTCH + 0.5);
        const double dPos = m_nScrollPos - dNotches * m_nScrollStep;
        // Limited while still a double, because a huge delta wouldn't fit the integer cast.
        // SetScrollPos does the exact clamping.
        SetScrollPos(static_cast<int32_t>(std::clamp(dPos, -1.0, static_cast<double>(m_nMaxScroll) + 1.0)));
        return false;
    }
    case GM_BUTTON:
    {
        if (!m_bHasScrollBar)
            return false;
        if (!msg.m_bDown)
        {
            if (m_bDragging)
            {
                m_bDragging = false;
                // Snaps the freely dragged position to the step.
                SetScrollPos(m_nScrollPos);
            }
            return false;
        }
        // The window may have moved or scrolled since the last draw, so the hit tests need a new
        // layout.
        LayOutBar(rc);
        const int32_t nLength = GetTrackLength();
        if (nLength <= 0)
            return false;
        if (m_Thumb.IsOpaqueAt(msg.m_nX - m_nThumbX, msg.m_nY - m_nThumbY))
        {
            m_bDragging = true;
            m_nDragStartPos = m_nScrollPos;
            // The cursor's distance from the thumb's centre: a thumb at 50, 20 high and pressed at
            // 65, gives 5. Subtracting it during the drag keeps the thumb from jumping.
            m_nGrabOffset = msg.m_nY - m_Thumb.m_nHeight / 2 - m_nThumbY;
        }
        else if (msg.m_nX >= rc.m_nRight - m_TopCap.m_nWidth && msg.m_nX < rc.m_nRight &&
                 msg.m_nY >= rc.m_nTop && msg.m_nY < rc.m_nBottom)
            SetScrollPos(static_cast<int32_t>(int64_t{m_nMaxScroll} * (msg.m_nY - m_nTrackTop) / nLength));
        return false;
    }
    case GM_MOUSEMOVE:
    {
        if (!m_bDragging)
            return false;
        const int32_t nLength = GetTrackLength();
        const int32_t nColumnLeft = rc.m_nRight - m_TopCap.m_nWidth;
        const bool bNear = msg.m_nX >= nColumnLeft - DRAG_RANGE && msg.m_nX < rc.m_nRight + DRAG_RANGE &&
                           msg.m_nY >= rc.m_nTop - DRAG_RANGE && msg.m_nY < rc.m_nBottom + DRAG_RANGE;
        // Straying too far restores the old position but doesn't end the drag, which resumes when
        // the cursor returns.
        if (!bNear || nLength <= 0)
            m_nScrollPos = m_nDragStartPos;
        else
        {
            // With the track's top at 116, length 160, maximum 210 and grab offset 5, a cursor at
            // 201 gives 210 * 80 / 160 = 105.
            const int64_t nPos = int64_t{m_nMaxScroll} * (msg.m_nY - m_nTrackTop - m_nGrabOffset) / nLength;
            m_nScrollPos = static_cast<int32_t>(std::clamp<int64_t>(nPos, 0, std::max(m_nMaxScroll, 0)));
        }
        return false;
    }
    default:
        return CGUIWindow::OnMessage(nKind, msg);
    }
}
