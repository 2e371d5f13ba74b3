#include "ui/menus/CMultiplayerScreen.h"

#include "ui/CGUIButtonWindow.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/MenuBackground.h"

void CMultiplayerScreen::Create(CMenuManager* pManager)
{
    CMenuScreen::Create(pManager);
    SetMenuBackground(*this, "Overhead\\MainMenu\\multiBack.tga");
    m_pBack->SetHidden(false);
}

void CMultiplayerScreen::OnButton(CGUIButtonWindow* pButton)
{
    if (GetMenuID(pButton) == ID_BACK)
        m_pManager->ShowMainMenu();
}
