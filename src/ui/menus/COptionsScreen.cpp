#include "ui/menus/COptionsScreen.h"

#include "ui/CGUIButtonWindow.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/MenuBackground.h"

void COptionsScreen::Create(CMenuManager* pManager)
{
    CMenuScreen::Create(pManager);
    SetMenuBackground(*this, "Overhead\\MainMenu\\optionsBack.tga");
    m_pBack->SetHidden(false);
}

void COptionsScreen::OnButton(CGUIButtonWindow* pButton)
{
    if (GetMenuID(pButton) == ID_BACK)
        m_pManager->ShowMainMenu();
}
