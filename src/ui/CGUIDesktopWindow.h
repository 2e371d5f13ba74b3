#pragma once

#include "ui/CGUIWindow.h"

// The root of the window tree: the whole back buffer. It claims the points no window claims only
// for hit tests that are not exact, so an exact test over empty screen finds nothing.
class CGUIDesktopWindow : public CGUIWindow
{
public:
    CGUIDesktopWindow() = default;

    bool OnMessage(int32_t nKind, SGUIMessage& msg) override;
    void GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight) override;
    int32_t GetType() const override { return GWT_DESKTOP; }

    // A fixed size in place of the back buffer's (tests, and a tree without a wrapper); 0 by 0 goes
    // back to the back buffer.
    void SetSize(int32_t nWidth, int32_t nHeight);

private:
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
};
