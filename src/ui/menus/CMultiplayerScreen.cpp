/*
 * Builds the column of multiplayer buttons and answers their clicks by command id. Host and Join
 * go to the lobby through the menu manager, while the name button opens an edit over itself. The
 * name lives in the session, not here: ShowName reads it back for the label once the button exists
 * and again after an edit ends. m_pNameEdit is set while that edit is open, and the screen stops
 * listening to it before closing it, both in OnNameEdited and in the destructor.
 */
#include "ui/menus/CMultiplayerScreen.h"

#include "core/LocalizedText.h"
#include "platform/TextCodePage.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIEditWindow.h"
#include "ui/CGUIManager.h"
#include "ui/UIServices.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/ILobbySession.h"
#include "ui/menus/MenuBackground.h"
#include "ui/menus/MenuEdit.h"

CMultiplayerScreen::~CMultiplayerScreen()
{
    // The listener goes first, so that closing the edit cannot call back into a screen that is
    // being destroyed.
    if (m_pNameEdit != nullptr)
        m_pNameEdit->RemoveListener(this, &CMultiplayerScreen::OnNameEdited);
    CloseButtonEdit(m_pNameEdit);
}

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
    m_pNameButton =
        AddMenuButton(std::u16string(), GetLocalizedText("Menu_Multiplayer_Name_Hint"), ID_NAME, ROW_HEIGHT);
    ShowName();
    m_pBack->SetHidden(false);
}

void CMultiplayerScreen::ShowName()
{
    const std::string strName = m_Session.GetPlayerName();
    if (g_pGUIManager == nullptr)
        return;
    // In the fonts of the column's other buttons (an edit's opening replaced them).
    CGUIFont* pLit = &g_pGUIManager->GetFont(CGUIManager::gfMENU_HIGHLIGHTED);
    m_pNameButton->SetText(
        TextFormatString("Menu_Multiplayer_Name", "@NAME@", Platform::NarrowToWide(CutPlayerName(strName))),
        pLit, false, false);
    // The array must supply LABEL_COLORS fonts: entries left out of the list would be null
    // pointers.
    CGUIFont* const apFonts[CGUIButtonWindow::LABEL_COLORS] = {pLit, pLit, pLit,
                                                               &g_pGUIManager->GetFont(CGUIManager::gfMENU)};
    m_pNameButton->SetFonts(apFonts);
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
    case ID_NAME:
        // A second click while the edit is open does nothing, which keeps the text typed so far
        // and avoids a second edit.
        if (m_pNameEdit == nullptr)
        {
            const std::string strName = m_Session.GetPlayerName();
            m_pNameEdit = OpenButtonEdit(m_pNameButton, Platform::NarrowToWide(CutPlayerName(strName)));
            m_pNameEdit->AddListener(this, &CMultiplayerScreen::OnNameEdited);
            SetHint(GetLocalizedText("Menu_Edit_Active_Hint"));
        }
        break;
    case ID_BACK:
        pManager->ShowMainMenu();
        break;
    default:
        break;
    }
}

void CMultiplayerScreen::OnNameEdited(CGUIEditWindow* pEdit, bool bAccepted)
{
    SetHint(std::u16string());
    // The text has to be taken before the edit is closed below. It is narrowed first and cut
    // afterwards, so the limit counts bytes of the narrow text, not typed characters.
    if (bAccepted)
        m_Session.SetPlayerName(CutPlayerName(Platform::WideToNarrow(pEdit->GetTypedText())));
    if (pEdit == m_pNameEdit)
    {
        m_pNameEdit->RemoveListener(this, &CMultiplayerScreen::OnNameEdited);
        CloseButtonEdit(m_pNameEdit);
    }
    // After Escape the session still holds the old name, so the same call restores the old label.
    ShowName();
}
