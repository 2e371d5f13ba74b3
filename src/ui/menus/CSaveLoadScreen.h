#pragma once

#include "ui/menus/CMenuScreen.h"

// The save screen or the load screen: for now only its background and Back, which returns to the
// main menu.
class CSaveLoadScreen : public CMenuScreen
{
public:
    explicit CSaveLoadScreen(bool bSave) : m_bSave(bSave) {}

    void Create(CMenuManager* pManager) override;
    void OnButton(CGUIButtonWindow* pButton) override;

    bool m_bSave; // the save screen, else the load screen
};
