#include "ui/menus/CLobbyScreen.h"

#include "core/LocalizedText.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/menus/CMainMenuScreen.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/MenuBackground.h"

void CLobbyScreen::Create(CMenuManager* pManager)
{
    CMenuScreen::Create(pManager);
    SetMenuBackground(*this, "Overhead\\MainMenu\\multiBack.tga");
    // A skirmish has no chat, so its frames end above where the chat would be.
    auto* pFrames = new CGUIStaticSpriteWindow;
    pFrames->Create(
        m_pRoot, SAnchoredPoint{0, 0, SAnchoredPoint::apLEFT_TOP},
        CSprite("Overhead\\MainMenu\\multiplayer_frames.tga", 0, 0, 607, m_bSkirmish ? 442 : 600));
    pFrames->Release();

    m_pHintPanel->m_ptPos = SAnchoredPoint{65, -50, SAnchoredPoint::apLEFT_BOTTOM};
    m_pHintPanel->m_ptBottomRight = SAnchoredPoint{65, -10, SAnchoredPoint::apLEFT_BOTTOM};
    m_nFirstRowY = 120;
    m_pStartButton =
        m_bHost ? AddMenuButton(GetLocalizedText("Menu_Multiplayer_Start"),
                                GetLocalizedText("Menu_Multiplayer_Start_Hint"), ID_START, START_ROW_HEIGHT)
                : AddMenuButton(GetLocalizedText("Menu_Multiplayer_Ready"),
                                GetLocalizedText("Menu_Multiplayer_Ready_Hint"), ID_START, START_ROW_HEIGHT);
    m_pStartButton->m_ptPos.m_nY = START_Y;
    m_pBack->SetHidden(false);
}

void CLobbyScreen::OnButton(CGUIButtonWindow* pButton)
{
    switch (GetMenuID(pButton))
    {
    case ID_START:
        // Without a session only the skirmish can start; a failure keeps the lobby.
        if (m_bHost && m_bSkirmish)
            StartMenuGame(SKIRMISH_AREA, false);
        break;
    case ID_BACK:
        m_pManager->ShowMainMenu();
        break;
    default:
        break;
    }
}
