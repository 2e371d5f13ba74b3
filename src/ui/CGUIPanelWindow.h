#pragma once

#include "ui/CGUIWindow.h"

// An invisible window that groups and places its children between two corners. It takes no mouse
// message itself, so clicks between its children reach the windows below it.
class CGUIPanelWindow : public CGUIWindow
{
public:
    CGUIPanelWindow();

    void Create(CGUIWindow* pParent, const SAnchoredPoint& ptTopLeft, const SAnchoredPoint& ptBottomRight);

    void GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight) override;
    int32_t GetType() const override { return GWT_PANEL; }

    SAnchoredPoint m_ptBottomRight;
};
