#include "ui/menus/CMainMenuScreen.h"

#include "core/CSettings.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"
#include "ui/menus/CCreditsScreen.h"
#include "ui/menus/CLobbyScreen.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/CMultiplayerScreen.h"
#include "ui/menus/COptionsScreen.h"
#include "ui/menus/CSaveLoadScreen.h"
#include "ui/menus/MenuTestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using MenuTests::CMenuTestBed;

namespace
{
using CMM = CMainMenuScreen;

CMainMenuScreen* ShowMainMenu(CMenuTestBed& bed)
{
    bed.m_pMenus->ShowMainMenu();
    return dynamic_cast<CMainMenuScreen*>(bed.Screen());
}

std::vector<int32_t> ColumnIDs(const CMenuScreen& screen)
{
    std::vector<int32_t> aIDs;
    for (CGUIButtonWindow* pButton : screen.m_vecButtons)
        aIDs.push_back(GetMenuID(pButton));
    return aIDs;
}

TEST(MainMenuScreenTest, ColumnHoldsResumeAndSaveOnlyWithAGame)
{
    struct SCase
    {
        bool m_bGame;
        std::vector<int32_t> m_aIDs;
        int32_t m_nRowHeight;
    };
    // With Resume and Save the ten rows close up to end above the makers' mark at 800 x 600.
    const SCase aCases[] = {
        {false,
         {CMM::cmdNEW_GAME, CMM::cmdSKIRMISH, CMM::cmdTUTORIAL, CMM::cmdLOAD, CMM::cmdMULTIPLAYER,
          CMM::cmdOPTIONS, CMM::cmdCREDITS, CMM::cmdEXIT},
         42},
        {true,
         {CMM::cmdRESUME, CMM::cmdNEW_GAME, CMM::cmdSKIRMISH, CMM::cmdTUTORIAL, CMM::cmdLOAD, CMM::cmdSAVE,
          CMM::cmdMULTIPLAYER, CMM::cmdOPTIONS, CMM::cmdCREDITS, CMM::cmdEXIT},
         33},
    };
    for (const SCase& c : aCases)
    {
        CMenuTestBed bed;
        CMenuTestBed::s_bSinglePlayerGame = c.m_bGame;
        CMainMenuScreen* pScreen = ShowMainMenu(bed);
        ASSERT_NE(pScreen, nullptr);
        EXPECT_EQ(ColumnIDs(*pScreen), c.m_aIDs) << "game " << c.m_bGame;
        // Rows from y 133, each button over the whole 800-pixel width (where a player, and the
        // window test, find row r of the menu without a game at (400, 154 + 42 r)).
        const int32_t nRow = c.m_nRowHeight;
        for (size_t r = 0; r < pScreen->m_vecButtons.size(); ++r)
        {
            const SRect rc = pScreen->m_vecButtons[r]->GetScreenRect();
            EXPECT_EQ(rc.m_nTop, 133 + nRow * static_cast<int32_t>(r)) << r;
            EXPECT_EQ(rc.m_nBottom - rc.m_nTop, nRow) << r;
            EXPECT_LE(rc.m_nLeft, 0) << r;
            EXPECT_EQ(rc.m_nRight, 800) << r;
        }
        EXPECT_TRUE(pScreen->m_pBack->IsHidden());
        EXPECT_TRUE(pScreen->m_pCancel->IsHidden());
        EXPECT_TRUE(pScreen->m_pOK->IsHidden());
    }
}

TEST(MainMenuScreenTest, EscapeResumesOnlyARunningGame)
{
    for (const bool bGame : {false, true})
    {
        CMenuTestBed bed;
        CMenuTestBed::s_bSinglePlayerGame = bGame;
        CMainMenuScreen* pScreen = ShowMainMenu(bed);
        ASSERT_NE(pScreen, nullptr);
        pScreen->OnEscape();
        EXPECT_EQ(CMenuTestBed::s_Log,
                  bGame ? std::vector<std::string>{"state 0"} : std::vector<std::string>{})
            << "game " << bGame;
        EXPECT_EQ(bed.Screen(), pScreen);
    }
}

TEST(MainMenuScreenTest, LogoButtonPlaysTheManagersAnimationAndTheGameLogoStays)
{
    for (const bool bLogo : {false, true})
    {
        CMenuTestBed bed;
        if (bLogo)
        {
            CSprite frame;
            g_pGUIManager->GetDefaultSprite(frame);
            bed.m_pMenus->m_LogoAnimation.Append(frame);
            bed.m_pMenus->m_LogoAnimation.Append(frame);
        }
        CMainMenuScreen* pScreen = ShowMainMenu(bed);
        ASSERT_NE(pScreen, nullptr);
        if (bLogo)
        {
            ASSERT_NE(pScreen->m_pLogoButton, nullptr);
            EXPECT_TRUE(pScreen->m_pLogoButton->m_bMouseTransparent);
            EXPECT_EQ(pScreen->m_pLogoButton->m_aNormalAnims[CGUIButtonWindow::SET_NORMAL].GetFrameCount(),
                      2);
        }
        else
            EXPECT_EQ(pScreen->m_pLogoButton, nullptr);
        // The game logo: a 256 x 128 picture at 528 pixels from the right, 10 from the top.
        int32_t nGameLogos = 0;
        for (CGUIWindow* pChild : pScreen->m_pRoot->GetChildren())
        {
            const SRect rc = pChild->GetScreenRect();
            nGameLogos += pChild->GetType() == GWT_STATIC_SPRITE && rc.m_nLeft == 800 - 528 &&
                          rc.m_nTop == 10 && rc.m_nRight - rc.m_nLeft == 256 &&
                          rc.m_nBottom - rc.m_nTop == 128;
        }
        EXPECT_EQ(nGameLogos, 1) << "logo " << bLogo;
    }
}

TEST(MainMenuScreenTest, DisabledLogoLeavesNoAnimationButton)
{
    CMenuTestBed bed;
    bed.m_Bed.m_pApp->Settings().SetBool("Debug/DisableLogo", true);
    bed.m_pMenus->Start(false, false, false, 0, "", "");
    auto* pScreen = dynamic_cast<CMainMenuScreen*>(bed.Screen());
    ASSERT_NE(pScreen, nullptr);
    EXPECT_EQ(pScreen->m_pLogoButton, nullptr);
}

TEST(MainMenuScreenTest, TopFrameStaysInFront)
{
    CMenuTestBed bed;
    CMainMenuScreen* pScreen = ShowMainMenu(bed);
    ASSERT_NE(pScreen, nullptr);
    pScreen->m_vecButtons.front()->BringToFront();
    bed.Frame(0.02);
    EXPECT_EQ(pScreen->m_pRoot->GetChildren().back(), pScreen->m_pTopFrame);
}

// New game and Tutorial start a game in their area; the strategic map is told while the game state
// is pushed for a moment.
TEST(MainMenuScreenTest, StartingAGameTellsTheStrategicMapAndRequestsTheGame)
{
    struct SCase
    {
        int32_t m_nID;
        const char* m_pszArea;
        bool m_bCampaign;
    };
    const SCase aCases[] = {
        {CMM::cmdNEW_GAME, "FirstEarth", true},
        {CMM::cmdTUTORIAL, "Tutorial", false},
    };
    for (const SCase& c : aCases)
    {
        CMenuTestBed bed;
        CMainMenuScreen* pScreen = ShowMainMenu(bed);
        ASSERT_NE(pScreen, nullptr);
        CMenuTestBed::s_World.m_bDemoMode = true;
        CMenuTestBed::s_World.m_bGlobalMission = !c.m_bCampaign;
        int32_t nX = 0, nY = 0;
        CMenuTestBed::CenterOf(bed.FindButton(c.m_nID), nX, nY);
        bed.ClickAt(nX, nY);
        EXPECT_EQ(CMenuTestBed::s_Log, (std::vector<std::string>{"push 0", "pop", "new game", "state 0"}))
            << c.m_pszArea;
        EXPECT_EQ(CMenuTestBed::s_World.m_strStartArea, c.m_pszArea);
        EXPECT_EQ(CMenuTestBed::s_World.m_bGlobalMission, c.m_bCampaign);
        EXPECT_FALSE(CMenuTestBed::s_World.m_bDemoMode);
        // The menu state and its screen live on until the game state takes over.
        EXPECT_EQ(bed.Screen(), pScreen);
    }
}

// A refresh rate past the device's list: starting a game stays in the menu, resuming still returns.
TEST(MainMenuScreenTest, BadVideoSettingsKeepNewGamesButNotResumeInTheMenu)
{
    struct SCase
    {
        int32_t m_nID;
        std::vector<std::string> m_aLog;
    };
    const SCase aCases[] = {
        {CMM::cmdNEW_GAME, {}},
        {CMM::cmdTUTORIAL, {}},
        {CMM::cmdRESUME, {"state 0"}},
    };
    for (const SCase& c : aCases)
    {
        CMenuTestBed bed;
        bed.m_Bed.m_pApp->Settings().SetInt("Options/Video/Refresh", 1000);
        CMenuTestBed::s_bSinglePlayerGame = true;
        CMainMenuScreen* pScreen = ShowMainMenu(bed);
        ASSERT_NE(pScreen, nullptr);
        int32_t nX = 0, nY = 0;
        CMenuTestBed::CenterOf(bed.FindButton(c.m_nID), nX, nY);
        bed.ClickAt(nX, nY);
        EXPECT_EQ(CMenuTestBed::s_Log, c.m_aLog) << c.m_nID;
        EXPECT_EQ(bed.Screen(), pScreen) << c.m_nID;
        EXPECT_NE(g_pGUIManager->m_pMessageBox, nullptr) << c.m_nID;
    }
}

// Every other command, clicked: the screen it switches to (deleting the main menu from inside its own
// click) or what it asks of the application.
TEST(MainMenuScreenTest, CommandsSwitchScreensOrCloseTheProgram)
{
    struct SCase
    {
        int32_t m_nID;
        bool (*pfnIsExpected)(CMenuScreen*);
        std::vector<std::string> m_aLog;
    };
    const SCase aCases[] = {
        {CMM::cmdSKIRMISH,
         [](CMenuScreen* p)
         {
             auto* pLobby = dynamic_cast<CLobbyScreen*>(p);
             return pLobby != nullptr && pLobby->m_bHost && pLobby->m_bSkirmish;
         },
         // The lobby lists the areas of the strategic map, which the game state holds.
         {"push 0", "pop"}},
        {CMM::cmdLOAD,
         [](CMenuScreen* p)
         {
             auto* pSaveLoad = dynamic_cast<CSaveLoadScreen*>(p);
             return pSaveLoad != nullptr && !pSaveLoad->m_bSave;
         },
         {}},
        {CMM::cmdSAVE,
         [](CMenuScreen* p)
         {
             auto* pSaveLoad = dynamic_cast<CSaveLoadScreen*>(p);
             return pSaveLoad != nullptr && pSaveLoad->m_bSave;
         },
         {}},
        {CMM::cmdMULTIPLAYER,
         [](CMenuScreen* p) { return dynamic_cast<CMultiplayerScreen*>(p) != nullptr; },
         {}},
        {CMM::cmdOPTIONS, [](CMenuScreen* p) { return dynamic_cast<COptionsScreen*>(p) != nullptr; }, {}},
        {CMM::cmdCREDITS, [](CMenuScreen* p) { return dynamic_cast<CCreditsScreen*>(p) != nullptr; }, {}},
        {CMM::cmdEXIT,
         [](CMenuScreen* p) { return dynamic_cast<CMainMenuScreen*>(p) != nullptr; },
         {"close"}},
    };
    for (const SCase& c : aCases)
    {
        CMenuTestBed bed;
        CMenuTestBed::s_bSinglePlayerGame = true;
        ASSERT_NE(ShowMainMenu(bed), nullptr);
        int32_t nX = 0, nY = 0;
        CMenuTestBed::CenterOf(bed.FindButton(c.m_nID), nX, nY);
        bed.ClickAt(nX, nY);
        EXPECT_TRUE(c.pfnIsExpected(bed.Screen())) << c.m_nID;
        EXPECT_EQ(CMenuTestBed::s_Log, c.m_aLog) << c.m_nID;
        // The new screen runs its frames.
        bed.Frame(0.02);
    }
}

// Back (a click, and Escape) on every screen but the main menu returns to the main menu.
TEST(MenuScreensTest, BackReturnsToTheMainMenu)
{
    struct SCase
    {
        const char* m_pszName;
        void (*pfnShow)(CMenuManager&);
        int32_t m_nBackX; // the Back button's centre
    };
    const SCase aCases[] = {
        {"options", [](CMenuManager& m) { m.ShowOptions(); }, 667},
        {"save", [](CMenuManager& m) { m.ShowSaveLoad(true); }, 667},
        {"load", [](CMenuManager& m) { m.ShowSaveLoad(false); }, 667},
        {"multiplayer", [](CMenuManager& m) { m.ShowMultiplayer(); }, 667},
        {"lobby", [](CMenuManager& m) { m.ShowLobby(true, true); }, 667},
        {"credits", [](CMenuManager& m) { m.ShowCredits(); }, 706},
    };
    for (const SCase& c : aCases)
        for (const bool bEscape : {false, true})
        {
            CMenuTestBed bed;
            c.pfnShow(*bed.m_pMenus);
            // What building the screen asked (the lobby looks at the strategic map) does not count.
            CMenuTestBed::s_Log.clear();
            ASSERT_NE(bed.Screen(), nullptr) << c.m_pszName;
            EXPECT_FALSE(bed.Screen()->m_pBack->IsHidden()) << c.m_pszName;
            bed.Frame(0.02);
            if (bEscape)
                bed.Screen()->OnEscape();
            else
                bed.ClickAt(c.m_nBackX, 532);
            EXPECT_NE(dynamic_cast<CMainMenuScreen*>(bed.Screen()), nullptr)
                << c.m_pszName << " escape " << bEscape;
            EXPECT_TRUE(CMenuTestBed::s_Log.empty()) << c.m_pszName;
        }
}

// On a 600-pixel screen at 60 frames a second the text rises by half a pixel a frame from the bottom
// edge, and starts over only once it has wholly left the top.
TEST(CreditsScreenTest, TextRisesAndStartsOverOnceAboveTheTop)
{
    for (const bool bShort : {false, true})
    {
        CMenuTestBed bed;
        bed.m_pMenus->ShowCredits();
        auto* pCredits = dynamic_cast<CCreditsScreen*>(bed.Screen());
        ASSERT_NE(pCredits, nullptr);
        std::u16string strText = u"abc";
        if (!bShort)
            for (int32_t i = 0; i < 60; ++i)
                strText += u"\nabcd abcd";
        pCredits->m_pCreditsText->SetText(strText);
        EXPECT_EQ(pCredits->m_dCreditsY, 600.0);
        EXPECT_EQ(pCredits->m_pCreditsText->GetScreenRect().m_nTop, 600);

        for (int32_t nFrame = 1; nFrame <= 4; ++nFrame)
        {
            bed.Frame(1.0 / 60.0);
            EXPECT_NEAR(pCredits->m_dCreditsY, 600.0 - 0.5 * nFrame, 1e-6);
            EXPECT_EQ(pCredits->m_pCreditsText->m_ptPos.m_nY,
                      static_cast<int32_t>(600.0 - 0.5 * nFrame + 0.5));
        }
        const SRect rc = pCredits->m_pCreditsText->GetScreenRect();
        const int32_t nHeight = rc.m_nBottom - rc.m_nTop;
        ASSERT_GT(nHeight, 0);
        EXPECT_EQ(nHeight > 600, !bShort);

        // The last line just at the top edge: it keeps rising.
        pCredits->m_dCreditsY = -nHeight;
        pCredits->m_pCreditsText->m_ptPos.m_nY = -nHeight;
        bed.Frame(1.0 / 60.0);
        EXPECT_NEAR(pCredits->m_dCreditsY, -nHeight - 0.5, 1e-6) << "short " << bShort;
        // One pixel above: it starts again from the bottom.
        pCredits->m_pCreditsText->m_ptPos.m_nY = -nHeight - 1;
        bed.Frame(1.0 / 60.0);
        EXPECT_NEAR(pCredits->m_dCreditsY, 599.5, 1e-6) << "short " << bShort;
        EXPECT_EQ(pCredits->m_pCreditsText->m_ptPos.m_nY, 600);
        // The top frame, then the hint line, stay in front.
        const auto& aChildren = pCredits->m_pRoot->GetChildren();
        ASSERT_GE(aChildren.size(), 2u);
        EXPECT_EQ(aChildren[aChildren.size() - 2], pCredits->m_pTopFrame);
        EXPECT_EQ(aChildren.back(), pCredits->m_pHintPanel);
    }
}
} // namespace
