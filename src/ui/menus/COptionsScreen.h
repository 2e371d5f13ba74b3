#pragma once

#include "ui/menus/CMenuScreen.h"

// The options screen: Game, Audio, Video and Controls lead to their screens; Back returns to the
// main menu, or over a running network game (options-only) ends the menus, where the game options
// are not offered.
class COptionsScreen : public CMenuScreen
{
public:
    static constexpr int32_t ID_GAME = 1;
    static constexpr int32_t ID_AUDIO = 2;
    static constexpr int32_t ID_VIDEO = 3;
    static constexpr int32_t ID_CONTROLS = 4;

    void Create(CMenuManager* pManager) override;
    void OnButton(CGUIButtonWindow* pButton) override;
};
