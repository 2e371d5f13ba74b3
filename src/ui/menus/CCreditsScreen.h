#pragma once

#include "ui/menus/CMenuScreen.h"

class CGUIStaticSpriteWindow;
class CGUIStaticTextWindow;

// The credits text rising over the screen from its bottom edge, a twentieth of the screen's height
// a second, and starting over from below once it has wholly left at the top; Back returns to the
// main menu. Back and the hint line over it stand at the right, beside the text's column.
class CCreditsScreen : public CMenuScreen
{
public:
    // The share of the screen's height the text rises in a second.
    static constexpr double RISE_PER_SECOND = 0.05;
    static constexpr int32_t TEXT_X = 25;
    static constexpr int32_t TEXT_WIDTH = 635;
    // Between the hint line's bottom and Back's top.
    static constexpr int32_t HINT_GAP = 4;

    ~CCreditsScreen() override;

    void Create(CMenuManager* pManager) override;
    void Update() override;
    void OnButton(CGUIButtonWindow* pButton) override;

    CGUIStaticTextWindow* m_pCreditsText = nullptr;
    double m_dCreditsY = 0.0; // the text's top, in pixels from the top of the screen
    CGUIStaticSpriteWindow* m_pTopFrame = nullptr;

private:
    int32_t GetScreenHeight() const;
};
