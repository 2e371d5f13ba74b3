#pragma once

#include "ui/menus/CMenuScreen.h"

// The options screen: for now only its background and Back, which returns to the main menu.
class COptionsScreen : public CMenuScreen
{
public:
    void Create(CMenuManager* pManager) override;
    void OnButton(CGUIButtonWindow* pButton) override;
};
