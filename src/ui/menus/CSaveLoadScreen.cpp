#include "ui/menus/CSaveLoadScreen.h"

#include "ui/CGUIButtonWindow.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/MenuBackground.h"

void CSaveLoadScreen::Create(CMenuManager* pManager)
{
    CMenuScreen::Create(pManager);
    SetMenuBackground(*this,
                      m_bSave ? "Overhead\\MainMenu\\saveBack.tga" : "Overhead\\MainMenu\\loadBack.tga");
    m_pBack->SetHidden(false);
}

void CSaveLoadScreen::OnButton(CGUIButtonWindow* pButton)
{
    if (GetMenuID(pButton) == ID_BACK)
        m_pManager->ShowMainMenu();
}
