#pragma once

#include "ui/menus/CMenuScreen.h"

// The multiplayer screen: for now only its background and Back, which returns to the main menu.
class CMultiplayerScreen : public CMenuScreen
{
public:
    void Create(CMenuManager* pManager) override;
    void OnButton(CGUIButtonWindow* pButton) override;
};
