#pragma once

#include "ui/menus/CMenuScreen.h"

class CGUIDropDownWindow;

// The game options: difficulty (0 to 4), the hit numbers over units, and the computer players'
// power in thirds (the drop-down offers 1 to 3; a stored power below a sixth reads and stays 0).
// OK stores them and lets them take effect; Back and Cancel store nothing. When it goes, the
// in-game interface lays itself out again.
class CGameOptionsScreen : public CMenuScreen
{
public:
    static constexpr int32_t ID_DIFFICULTY = 10;  // 10 to 14
    static constexpr int32_t ID_FLYING_HITS = 20; // 20, 21
    static constexpr int32_t ID_AI_POWER = 30;    // 30 to 33
    static constexpr float AI_POWER_STEP = 0.33333334f;

    ~CGameOptionsScreen() override;
    void Create(CMenuManager* pManager) override;
    void OnButton(CGUIButtonWindow* pButton) override;
    void UpdateTexts();

    int32_t m_nDifficulty = 0;
    bool m_bFlyingHits = false;
    int32_t m_nAIPower = 2;
};
