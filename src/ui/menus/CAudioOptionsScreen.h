#pragma once

#include "ui/menus/CMenuScreen.h"

class CGUIStaticTextWindow;

// The audio options: sound and 3D sound on or off, and the music, effects and speech levels
// (0 to 100), which the sliders make heard at once. OK stores them all and has the sound and the
// music re-read them; Back and Cancel store nothing and leave the levels heard as they are until
// the stored ones are applied again.
class CAudioOptionsScreen : public CMenuScreen
{
public:
    static constexpr int32_t ID_LEVEL = 3; // the overall level; no slider of this screen has it
    static constexpr int32_t ID_MUSIC = 4;
    static constexpr int32_t ID_EFFECTS = 5;
    static constexpr int32_t ID_SPEECH = 6;
    static constexpr int32_t ID_SOUND = 10;    // 10 on, 11 off
    static constexpr int32_t ID_3D_SOUND = 20; // 20 on, 21 off

    void Create(CMenuManager* pManager) override;
    void OnButton(CGUIButtonWindow* pButton) override;
    void OnSlider(CGUISliderWindow* pSlider, float fValue) override;
    void UpdateTexts();

    bool m_bSound = true;
    bool m_b3DSound = true;
    int32_t m_nLevel = 100;
    int32_t m_nMusicLevel = 100;
    int32_t m_nEffectsLevel = 100;
    int32_t m_nSpeechLevel = 100;
};
