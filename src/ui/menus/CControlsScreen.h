#pragma once

#include "ui/menus/CMenuScreen.h"

class CGUIScrollWindow;

// The controls: every game action the player may rebind with its two keys in a scrolling list
// (a click on a key waits for the next key pressed), Default, and the mouse sensitivity. The keys
// are edited on the input's working copy, which OK applies and Back and Cancel drop; OK also
// stores the sensitivity (the slider's 0 to 100 map to 0.25 to 2.0, 50 to 1.0).
class CControlsScreen : public CMenuScreen
{
public:
    static constexpr int32_t ID_DEFAULT = 1;
    static constexpr int32_t ID_SENSITIVITY = 2;
    static constexpr int32_t ROW_STEP = 20;
    static constexpr int32_t STRIPES = 18;

    ~CControlsScreen() override;
    void Create(CMenuManager* pManager) override;
    void OnButton(CGUIButtonWindow* pButton) override;
    void OnSlider(CGUISliderWindow* pSlider, float fValue) override;
    // The rows again from the input's actions and keys, and the sensitivity's label.
    void RebuildKeyList();
    void OnKeyButton(CGUIButtonWindow* pButton);

    // The slider's 0 to 100 of a stored sensitivity, and back.
    static int32_t SensitivityToPercent(float fSensitivity);
    static float PercentToSensitivity(int32_t nPercent);

    CGUIScrollWindow* m_pKeyList = nullptr;
    int32_t m_nSensitivity = 50;

private:
    static void OnBindingsChanged(void* pUser);

    CGUIWindow* m_pKeyListFrame = nullptr;
    bool m_bListening = false;
};
