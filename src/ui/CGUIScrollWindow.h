#pragma once

#include "ui/CGUIWindow.h"
#include "ui/CSprite.h"

class CGUIButtonWindow;

// A rectangle whose content scrolls vertically: by the wheel while the cursor is over it, by clicks
// on its scroll bar and by dragging the bar's thumb. Children are placed in its client area, which
// moves up by the scroll position; a child not wholly inside the rectangle is hidden. Positions
// stay within 0 to the maximum on multiples of the step (a drag moves freely and snaps back when the
// cursor strays more than DRAG_RANGE pixels from the bar). Two arrow buttons may scroll it by a step
// a click, repeating while held.
class CGUIScrollWindow : public CGUIWindow
{
public:
    static constexpr int32_t DRAG_RANGE = 100;
    static constexpr float WHEEL_NOTCH = 120.0f;

    CGUIScrollWindow() = default;
    ~CGUIScrollWindow() override;

    void Create(CGUIWindow* pParent, const SAnchoredPoint& ptTopLeft, const SAnchoredPoint& ptBottomRight);

    // The bar's pictures from top to bottom and the thumb, with the caps' vertical offsets; switches
    // the bar on.
    void SetScrollBar(const CSprite& topCap, const CSprite& track, const CSprite& bottomCap,
                      const CSprite& thumb, int32_t nTopOffset, int32_t nBottomOffset);
    // A step of 0 or less counts as 1. The maximum is rounded up to a multiple of it.
    void SetScrollStep(int32_t nStep);
    // The maximum becomes what the content reaches below the window, rounded up to the step.
    void SetContentHeight(int32_t nHeight);
    void ScrollUp();
    void ScrollDown();
    // Keeps a reference to each button (either may be null), switches on its auto-repeat and has its
    // clicks scroll up or down by a step. Buttons set before are let go.
    void SetButtons(CGUIButtonWindow* pUpButton, CGUIButtonWindow* pDownButton);
    CGUIButtonWindow* GetUpButton() const { return m_pUpButton; }
    CGUIButtonWindow* GetDownButton() const { return m_pDownButton; }
    // Moves to the position after the scrolling rules (clamped, then rounded up to the step).
    void SetScrollPos(int32_t nPos);
    int32_t GetScrollPos() const { return m_nScrollPos; }
    int32_t GetMaxScroll() const { return m_nMaxScroll; }
    int32_t GetScrollStep() const { return m_nScrollStep; }
    bool IsDragging() const { return m_bDragging; }

    void Update(float fSeconds) override;
    void Draw() override;
    bool OnMessage(int32_t nKind, SGUIMessage& msg) override;
    void GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight) override;
    void GetClientRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight) override;
    int32_t GetType() const override { return GWT_SCROLL; }

    SAnchoredPoint m_ptBottomRight;

private:
    // Where the bar's track and thumb lie on the screen; drawing uses the same layout as clicks.
    void LayOutBar(const SRect& rcScreen);
    // The track's length in pixels; 0 when the bar cannot be used (no track picture, no room).
    int32_t GetTrackLength() const { return m_nTrackBottom - m_nTrackTop; }
    void OnUpButton(CGUIButtonWindow* pButton);
    void OnDownButton(CGUIButtonWindow* pButton);
    // Unbinds and lets go of both buttons.
    void ReleaseButtons();

    bool m_bHasScrollBar = false;
    bool m_bDragging = false;
    int32_t m_nDragStartPos = 0;
    int32_t m_nThumbX = 0; // screen
    int32_t m_nThumbY = 0;
    int32_t m_nTrackTop = 0; // screen
    int32_t m_nTrackBottom = 0;
    int32_t m_nTrackTiles = 0;
    int32_t m_nGrabOffset = 0;
    int32_t m_nTopOffset = 0;
    int32_t m_nBottomOffset = 0;
    int32_t m_nScrollPos = 0;
    int32_t m_nMaxScroll = 1000;
    int32_t m_nScrollStep = 1;
    CSprite m_TopCap;
    CSprite m_Track;
    CSprite m_BottomCap;
    CSprite m_Thumb;
    CGUIButtonWindow* m_pUpButton = nullptr; // one reference each
    CGUIButtonWindow* m_pDownButton = nullptr;
};
