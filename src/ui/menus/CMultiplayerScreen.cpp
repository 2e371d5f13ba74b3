#include "ui/menus/CMultiplayerScreen.h"

#include "core/LocalizedText.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/MenuBackground.h"

void CMultiplayerScreen::Create(CMenuManager* pManager)
{
    CMenuScreen::Create(pManager);
    SetMenuBackground(*this, "Overhead\\MainMenu\\multiBack.tga");
    // The buttons are at least this wide.
    m_nColumnX = -480;
    AddMenuButton(GetLocalizedText("Menu_Multiplayer_Host"), GetLocalizedText("Menu_Multiplayer_Host_Hint"),
                  ID_HOST, ROW_HEIGHT);
    AddMenuButton(GetLocalizedText("Menu_Multiplayer_Join"), GetLocalizedText("Menu_Multiplayer_Join_Hint"),
                  ID_JOIN, ROW_HEIGHT);
    m_pBack->SetHidden(false);
}

void CMultiplayerScreen::OnButton(CGUIButtonWindow* pButton)
{
    // A switch deletes this screen: nothing of it is touched after one.
    CMenuManager* pManager = m_pManager;
    switch (GetMenuID(pButton))
    {
    case ID_HOST:
        ShowWaitCursor();
        pManager->ShowLobby(true, false);
        break;
    case ID_JOIN:
        ShowWaitCursor();
        pManager->ShowLobby(false, false);
        break;
    case ID_BACK:
        pManager->ShowMainMenu();
        break;
    default:
        break;
    }
}
