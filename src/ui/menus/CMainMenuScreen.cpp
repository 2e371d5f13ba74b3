/*
 * Builds the main menu as a column of buttons over a picture background and acts on the button
 * pressed. One constant table drives the column: Create filters it by whether a single-player game
 * runs, fits the row height to the screen and adds the buttons, whose IDs come back in OnButton.
 * From there control goes to another screen through the menu manager, back to the running game
 * through Resume, or to a new game through StartMenuGame. The last two apply the video settings
 * and then request the game state from the menu host.
 */
#include "ui/menus/CMainMenuScreen.h"

#include "core/AppHost.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/LocalizedText.h"
#include "core/Math.h"
#include "script/CGlobalWorld.h"
#include "script/ScriptServices.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/MenuHost.h"
#include "ui/UIServices.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/MenuBackground.h"
#include "ui/menus/VersionText.h"
#include "ui/menus/VideoSettings.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{
// One row of the column. The label and hint are text keys, looked up with GetLocalizedText only
// when the button is made, so the table itself can stay constant.
struct SMenuCommand
{
    // Handed to AddMenuButton and read back with GetMenuID: a new row also needs a case in
    // OnButton, or its click does nothing.
    int32_t m_nID;
    const char* m_pszLabel;
    const char* m_pszHint;
    bool m_bGameOnly; // only while a single-player game runs
};

// The column, top to bottom.
constexpr SMenuCommand COMMANDS[] = {
    {CMainMenuScreen::cmdRESUME, "Menu_Main_Resume", "Menu_Main_Resume_Hint", true},
    {CMainMenuScreen::cmdNEW_GAME, "Menu_Main_NewGame", "Menu_Main_NewGame_Hint", false},
    {CMainMenuScreen::cmdSKIRMISH, "Menu_Main_Skirmish", "Menu_Main_Skirmish_Hint", false},
    {CMainMenuScreen::cmdTUTORIAL, "Menu_Main_Tutorial", "Menu_Main_Tutorial_Hint", false},
    {CMainMenuScreen::cmdLOAD, "Menu_Main_Load", "Menu_Main_Load_Hint", false},
    {CMainMenuScreen::cmdSAVE, "Menu_Main_Save", "Menu_Main_Save_Hint", true},
    {CMainMenuScreen::cmdMULTIPLAYER, "Menu_Main_Multiplayer", "Menu_Main_Multiplayer_Hint", false},
    {CMainMenuScreen::cmdOPTIONS, "Menu_Main_Options", "Menu_Main_Options_Hint", false},
    {CMainMenuScreen::cmdCREDITS, "Menu_Main_Credits", "Menu_Main_Credits_Hint", false},
    {CMainMenuScreen::cmdEXIT, "Menu_Main_Exit", "Menu_Main_Exit_Hint", false},
};

// Without a menu host no game counts as running, so the rows for a running game stay out and
// Escape does nothing.
bool IsSinglePlayerGame()
{
    return g_pMenuHost != nullptr && g_pMenuHost->IsSinglePlayerGame();
}

// Falls back to "Russian" both when there are no settings and when the "Language" key is missing.
// The result names a folder, so a language needs its own pictures there.
std::string GetLanguage()
{
    return g_pSettings != nullptr ? std::string(g_pSettings->GetString("Language", "Russian").GetView())
                                  : std::string("Russian");
}

// A picture of the language's folder: "Overhead\MainMenu\<language>\<name>".
CSprite LanguagePicture(const char* pszName)
{
    const std::string strPath = "Overhead\\MainMenu\\" + GetLanguage() + "\\" + pszName;
    return CSprite(strPath.c_str(), 0, 0, 256, 128);
}

// A window that only shows: the screen keeps no reference, its parent holds it.
void AddPicture(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const CSprite& sprite)
{
    auto* pPicture = new CGUIStaticSpriteWindow;
    pPicture->Create(pParent, ptPos, sprite);
    pPicture->Release();
}

// Needs g_pGUIManager to exist, since the font is taken from it unchecked. As with the pictures,
// the parent keeps the window after the Release.
void AddTextLine(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const std::u16string& strText)
{
    auto* pText = new CGUIStaticTextWindow;
    pText->Create(pParent, ptPos, strText, &g_pGUIManager->GetFont(CGUIManager::gfUI));
    pText->m_bOutline = true;
    pText->m_bShadow = false;
    pText->m_bMouseTransparent = true;
    pText->Release();
}
} // namespace

// Gives up the two references the screen kept for itself. The logo button may be null, as Create
// makes it only when the manager's animation has frames.
CMainMenuScreen::~CMainMenuScreen()
{
    if (m_pLogoButton != nullptr)
        m_pLogoButton->Release();
    if (m_pTopFrame != nullptr)
        m_pTopFrame->Release();
}

void CMainMenuScreen::Create(CMenuManager* pManager)
{
    CMenuScreen::Create(pManager);
    SetMenuBackground(*this, "Overhead\\MainMenu\\mmBackground.tga");

    m_pTopFrame = new CGUIStaticSpriteWindow;
    m_pTopFrame->Create(m_pRoot, SAnchoredPoint{0, 0, SAnchoredPoint::apLEFT_TOP},
                        CSprite("Overhead\\MainMenu\\TopFramed.tga", 0, 0, CMenuManager::MENU_WIDTH,
                                CMenuManager::MENU_HEIGHT));
    // With the second corner anchored at the root's bottom right with no offset, the frame spans
    // the whole root instead of keeping the sprite's size.
    m_pTopFrame->m_bStretched = true;
    m_pTopFrame->m_ptBottomRight = SAnchoredPoint{0, 0, SAnchoredPoint::apRIGHT_BOTTOM};

    AddTextLine(m_pRoot, SAnchoredPoint{-440, -35, SAnchoredPoint::apRIGHT_BOTTOM}, GetVersionText());
    AddTextLine(m_pRoot, SAnchoredPoint{-290, -35, SAnchoredPoint::apRIGHT_BOTTOM},
                GetLocalizedText("Copyright_Text"));
    AddPicture(m_pRoot, SAnchoredPoint{-257, MAKERS_MARK_Y, SAnchoredPoint::apRIGHT_BOTTOM},
               LanguagePicture("TarvelAndPublisherLogos.tga"));

    m_nFirstRowY = FIRST_ROW_Y;
    if (pManager != nullptr && pManager->m_LogoAnimation.HasFrames())
    {
        // Mouse-transparent, so it stays in its normal state and plays the logo over and over.
        CSprite defaultSprite;
        g_pGUIManager->GetDefaultSprite(defaultSprite);
        const CSpriteAnimation still(defaultSprite);
        m_pLogoButton = new CGUIButtonWindow;
        m_pLogoButton->Create(m_pRoot, SAnchoredPoint{-528, -15, SAnchoredPoint::apRIGHT_TOP}, defaultSprite,
                              pManager->m_LogoAnimation, still, still);
        m_pLogoButton->m_bMouseTransparent = true;
    }
    AddPicture(m_pRoot, SAnchoredPoint{-528, 10, SAnchoredPoint::apRIGHT_TOP},
               LanguagePicture("GameLogo.tga"));

    m_nColumnX = COLUMN_X;
    m_pHintText->SetWrapWidth(300);
    const bool bGame = IsSinglePlayerGame();
    int32_t nRows = 0;
    // The sum groups as (bGame || !m_bGameOnly) ? 1 : 0, giving 8 rows outside a game and all 10
    // within one. The loop that adds the buttons must use the same test, or the height is worked
    // out for the wrong number of rows.
    for (const SMenuCommand& command : COMMANDS)
        nRows += bGame || !command.m_bGameOnly ? 1 : 0;
    const int32_t nRowHeight = GetRowHeight(nRows, m_pRoot->GetScreenRect().GetHeight());
    for (const SMenuCommand& command : COMMANDS)
        if (bGame || !command.m_bGameOnly)
            AddMenuButton(GetLocalizedText(command.m_pszLabel), GetLocalizedText(command.m_pszHint),
                          command.m_nID, nRowHeight);
}

// Shares the free height among the rows, rounding down: a room of 300 gives 37 for 8 rows and 30
// for 10, before the limits apply. A room too small or even negative yields MIN_ROW_HEIGHT, and
// the column then runs past the room.
int32_t CMainMenuScreen::GetRowHeight(int32_t nRows, int32_t nScreenHeight)
{
    if (nRows <= 0)
        return ROW_HEIGHT;
    // MAKERS_MARK_Y is the logo picture's offset from the bottom edge, so adding it to the screen
    // height gives the picture's top, where the column's room ends but for the
    // MAKERS_MARK_CLEAR_TOP adjustment.
    const int32_t nRoom = nScreenHeight + MAKERS_MARK_Y + MAKERS_MARK_CLEAR_TOP - FIRST_ROW_Y;
    return std::clamp(nRoom / nRows, MIN_ROW_HEIGHT, ROW_HEIGHT);
}

// The frame is made before the buttons, so it is raised again on each update to stay drawn over
// them.
void CMainMenuScreen::Update()
{
    if (m_pTopFrame != nullptr)
        m_pTopFrame->BringToFront();
}

void CMainMenuScreen::OnEscape()
{
    if (IsSinglePlayerGame())
        Resume();
}

void CMainMenuScreen::Resume()
{
    ShowWaitCursor();
    // A failure has shown its box; the game goes on at its old display mode all the same.
    ApplyVideoSettings();
    if (g_pMenuHost != nullptr)
        g_pMenuHost->RequestState(askGAME);
}

void CMainMenuScreen::OnButton(CGUIButtonWindow* pButton)
{
    // A switch deletes this screen: nothing of it is touched after one.
    CMenuManager* pManager = m_pManager;
    switch (GetMenuID(pButton))
    {
    case cmdRESUME:
        Resume();
        break;
    case cmdNEW_GAME:
        StartMenuGame("FirstEarth", true);
        break;
    case cmdTUTORIAL:
        StartMenuGame("Tutorial", false);
        break;
    case cmdSKIRMISH:
        ShowWaitCursor();
        pManager->ShowLobby(true, true);
        break;
    case cmdLOAD:
        ShowWaitCursor();
        pManager->ShowSaveLoad(false);
        break;
    case cmdSAVE:
        ShowWaitCursor();
        pManager->ShowSaveLoad(true);
        break;
    case cmdMULTIPLAYER:
        pManager->ShowMultiplayer();
        break;
    case cmdOPTIONS:
        pManager->ShowOptions();
        break;
    case cmdCREDITS:
        ShowWaitCursor();
        pManager->ShowCredits();
        break;
    case cmdEXIT:
        ShowWaitCursor();
        if (g_pMenuHost != nullptr)
            g_pMenuHost->RequestClose();
        break;
    default:
        break;
    }
}

// Returns false, with no state or world field touched, when the display mode cannot be applied;
// the menu then simply stays. True means the game was requested, not that it already runs.
bool StartMenuGame(std::string_view strArea, bool bCampaign)
{
    if (!ApplyVideoSettings())
        return false;
    // The strategic map exists only while the game state is entered: enter it for a moment, keeping
    // the menu state (with its manager and screens) to come back to.
    if (g_pMenuHost != nullptr)
        g_pMenuHost->PushState(askGAME);
    if (g_pGlobalWorld != nullptr)
    {
        // Must happen between the push and the pop, while the world exists. The view is copied
        // into a string of the world's own, so the caller's text need not outlive the call.
        g_pGlobalWorld->m_strStartArea = std::string(strArea);
        g_pGlobalWorld->m_bGlobalMission = bCampaign;
        g_pGlobalWorld->m_bDemoMode = false;
    }
    if (g_pMenuHost != nullptr)
        g_pMenuHost->PopState();
    ShowWaitCursor();
    if (g_pMenuHost != nullptr)
        g_pMenuHost->RequestNewGame();
    if (g_pMenuHost != nullptr)
        g_pMenuHost->RequestState(askGAME);
    // A string_view need not end in a zero, so its length is passed as the precision.
    DebugTrace("Menu game: %.*s\n", static_cast<int>(strArea.size()), strArea.data());
    return true;
}
