#pragma once

#include "ui/menus/CMenuScreen.h"

#include <vector>

class CGUIDropDownWindow;

// The video options: the game's resolution (800 x 600, 1024 x 768, 1280 x 1024, 1600 x 1200), the
// refresh rate among those the display offers for it, the quality (0 to 2) and the gamma (0 to
// 100), which the slider changes at once. The menus stay at 800 x 600: the resolution and rate take
// effect when a game is entered, or at once over a running game. OK stores them; Back and Cancel
// put the stored gamma back.
class CVideoOptionsScreen : public CMenuScreen
{
public:
    static constexpr int32_t RESOLUTIONS = 4;
    static constexpr int32_t ID_GAMMA = 3;
    static constexpr int32_t ID_RESOLUTION = 10; // 10 to 13
    static constexpr int32_t ID_QUALITY = 20;    // 20 to 22
    static constexpr int32_t ID_REFRESH = 1000;  // 1000 + the rate's index
    static constexpr int32_t MAX_REFRESH_ITEMS = 100;

    void Create(CMenuManager* pManager) override;
    void OnButton(CGUIButtonWindow* pButton) override;
    void OnSlider(CGUISliderWindow* pSlider, float fValue) override;
    void UpdateTexts();
    // The resolution moves on to the next the display offers (800 x 600 is always taken), its rates
    // are listed again and the chosen rate stays within them.
    void RebuildRefreshList();

    int32_t m_nResolution = 0;
    int32_t m_nRefresh = 0;
    int32_t m_nQuality = 0;
    int32_t m_nGamma = 0;
    std::vector<int32_t> m_vecRefreshRates; // hertz; 0 is the display's default rate
};
