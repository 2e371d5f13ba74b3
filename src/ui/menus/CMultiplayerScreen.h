#pragma once

#include "ui/menus/CMenuScreen.h"

// The multiplayer screen: Host and Join, each opening the lobby in that role, and Back to the
// main menu.
class CMultiplayerScreen : public CMenuScreen
{
public:
    static constexpr int32_t ID_HOST = 1;
    static constexpr int32_t ID_JOIN = 2;
    static constexpr int32_t ROW_HEIGHT = 55;

    void Create(CMenuManager* pManager) override;
    void OnButton(CGUIButtonWindow* pButton) override;
};
