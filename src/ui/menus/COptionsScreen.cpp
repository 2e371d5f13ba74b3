/*
 * Offers the buttons that lead to the separate option screens and passes each click to the menu
 * manager. The manager's options-only state is asked twice: when the column is built, to leave out
 * the game options, and on Back, to choose where it leads.
 */
#include "ui/menus/COptionsScreen.h"

#include "core/LocalizedText.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/MenuHost.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/MenuBackground.h"

void COptionsScreen::Create(CMenuManager* pManager)
{
    CMenuScreen::Create(pManager);
    SetMenuBackground(*this, "Overhead\\MainMenu\\optionsBack.tga");
    // Left out, the button leaves no gap to handle: clicks are told apart by id, not by position
    // in the column.
    if (!pManager->IsOptionsOnly())
        AddMenuButton(GetLocalizedText("Menu_Options_Game"), GetLocalizedText("Menu_Options_Game_Hint"),
                      ID_GAME, 55);
    AddMenuButton(GetLocalizedText("Menu_Options_Audio"), GetLocalizedText("Menu_Options_Audio_Hint"),
                  ID_AUDIO, 55);
    AddMenuButton(GetLocalizedText("Menu_Options_Video"), GetLocalizedText("Menu_Options_Video_Hint"),
                  ID_VIDEO, 55);
    AddMenuButton(GetLocalizedText("Menu_Options_Control"), GetLocalizedText("Menu_Options_Control_Hint"),
                  ID_CONTROLS, 55);
    m_pBack->SetHidden(false);
}

void COptionsScreen::OnButton(CGUIButtonWindow* pButton)
{
    switch (GetMenuID(pButton))
    {
    case ID_GAME:
        m_pManager->ShowGameOptions();
        return;
    case ID_AUDIO:
        m_pManager->ShowAudioOptions();
        return;
    case ID_VIDEO:
        m_pManager->ShowVideoOptions();
        return;
    case ID_CONTROLS:
        ShowWaitCursor();
        m_pManager->ShowControls();
        return;
    case ID_BACK:
        // Options-only menus have no main menu to return to, so the host is asked to close them;
        // without a host Back does nothing there.
        if (!m_pManager->IsOptionsOnly())
            m_pManager->ShowMainMenu();
        else if (g_pMenuHost != nullptr)
            g_pMenuHost->CloseOptionsOnly();
        return;
    default:
        return;
    }
}
