#pragma once

#include "ui/CGUIProgressBar.h"
#include "ui/CGUIWindow.h"

// A window holding one progress bar, as large as the bar's background picture; it draws the bar at
// its top-left in the window's colour. The owner sets the fraction through GetBar.
class CGUIProgressWindow : public CGUIWindow
{
public:
    void Create(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const CSprite& background,
                const CSpriteAnimation& fill, int32_t nMode, uint32_t nEdgeLength, uint32_t nStart,
                uint32_t nWidth, bool bFadeToClear, bool bSubPixel);

    CGUIProgressBar& GetBar() { return m_Bar; }
    const CGUIProgressBar& GetBar() const { return m_Bar; }

    void Draw() override;
    void GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight) override;
    int32_t GetType() const override { return GWT_PROGRESS; }

    CGUIProgressBar m_Bar;
};
