// The lobby screen against a test session (LobbyTestSession.h): what it shows for a host, a client
// and a skirmish, what each control changes, when Start and Ready are refused, and the joining side.

#include "ui/menus/CLobbyScreen.h"

#include "core/CSettings.h"
#include "core/CStringTable.h"
#include "core/LocalizedText.h"
#include "platform/TextCodePage.h"
#include "script/CArea.h"
#include "support/LobbyTestSession.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIDropDownWindow.h"
#include "ui/CGUIEditWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIMessageBox.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUIScrollWindow.h"
#include "ui/CGUISliderWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"
#include "ui/menus/CMainMenuScreen.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/CMultiplayerScreen.h"
#include "ui/menus/MenuTestBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using MenuTests::CLobbyTestSession;
using MenuTests::CMenuTestBed;
using Platform::NarrowToWide;

namespace
{
using CLS = CLobbyScreen;
using Session = CLobbyTestSession;

// A lobby over a test session in a menu test bed, with the real text table loaded. Tests change
// the session directly, act on the lobby through its commands or by real clicks, and then compare
// the session's log (what would go to the network) and the bed's log (what was asked of the
// application).
class LobbyScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Texts.Load("Data\\Misc\\Strings.dat", "Data\\Misc\\Strings_Unicode.dat", "English"));
        SetLocalizedTextTable(&m_Texts);
        // The strategic map the pushed game state shows: the two sample areas with their own
        // folders, one area for a single player and one whose folder has no area file.
        CGlobalWorld& world = CMenuTestBed::s_World;
        // The map is static and outlives the fixture, so the areas are added by the first test
        // only. Adding them again would list every playable area twice.
        if (world.FindAreaByName("CastelonTest") == nullptr)
        {
            const struct
            {
                const char* m_pszName;
                uint32_t m_nPlayers;
            } aAreas[] = {{"CastelonTest", 2}, {"Solo", 1}, {"CastelonSkirmish", 3}, {"Nowhere", 4}};
            for (const auto& a : aAreas)
            {
                auto* pArea = new CArea;
                pArea->m_strName = a.m_pszName;
                pArea->m_nMaxPlayers = a.m_nPlayers;
                // The area is handed over to the map and not freed here.
                world.AddArea(pArea);
            }
        }
    }
    void TearDown() override
    {
        // Screens go first and the message box next, while the text table is still set. The global
        // pointer is cleared last, before m_Texts is destroyed with the fixture.
        m_Bed.m_pMenus.reset();
        if (g_pGUIManager != nullptr)
            g_pGUIManager->CloseMessageBox();
        SetLocalizedTextTable(nullptr);
    }

    CLS* Lobby(bool bHost, bool bSkirmish)
    {
        // Shows a lobby in the given role and returns the menu manager's current screen, or null
        // if that is not a lobby. A test takes the pointer anew after each call, since another
        // screen then stands in its place.
        m_Bed.m_pMenus->ShowLobby(bHost, bSkirmish);
        return dynamic_cast<CLS*>(m_Bed.Screen());
    }

    // The lobby's command as a click on a control with the id would give it.
    static void Press(CMenuScreen* pScreen, int32_t nID)
    {
        // The button is a loose one that carries only the id, so nothing checks whether the real
        // control is shown, active or even present. That lets a test give a command the screen
        // does not offer, such as adding a computer to a full area.
        auto* pButton = new CGUIButtonWindow;
        pButton->SetUserData(new CMenuTag(nID, std::u16string()));
        pScreen->OnButton(pButton);
        pButton->Release();
    }

    static void ChooseArea(CLS* pLobby, const std::string& strArea)
    {
        // Matched by the area name in the button's tag, not by its label, which may be a
        // translated name. An area that is not listed fails the test, but the test goes on with
        // the old choice.
        for (CGUIButtonWindow* pButton : pLobby->m_vecAreaButtons)
            if (dynamic_cast<CNamedMenuTag*>(pButton->GetUserData())->m_strName == strArea)
                return pLobby->OnAreaChosen(pButton);
        ADD_FAILURE() << strArea << " is not listed";
    }

    // The open message box's text (closing it), or empty.
    static std::u16string TakeBox()
    {
        if (g_pGUIManager == nullptr || g_pGUIManager->m_pMessageBox == nullptr)
            return std::u16string();
        // The text is copied out before closing the box. Because no box gives an empty string,
        // comparing the result with u"" checks that nothing was refused.
        const std::u16string strText = g_pGUIManager->m_pMessageBox->GetText();
        g_pGUIManager->CloseMessageBox();
        return strText;
    }

    static std::vector<int32_t> ItemIDs(CGUIDropDownWindow* pDropDown)
    {
        std::vector<int32_t> aIDs;
        for (CGUIButtonWindow* pItem : pDropDown->GetItems())
            aIDs.push_back(GetMenuID(pItem));
        return aIDs;
    }

    static std::u16string Text(const char* pszKey) { return GetLocalizedText(pszKey); }

    CStringTable m_Texts;
    Session m_Session;
    // Declared after the session, so it is destroyed before it: the menus hold a pointer to the
    // session.
    CMenuTestBed m_Bed{&m_Session};
};

// The three cases build their own controls, and a skirmish's speed tops out at 100 %.
TEST_F(LobbyScreenTest, EachCaseShowsItsOwnControls)
{
    struct SCase
    {
        bool m_bHost, m_bSkirmish;
        // The exact log entry the session makes when it opens. "client " ends in a space because
        // an address would follow it and none was given.
        const char* m_pszSession;
        bool m_bChat, m_bAddress, m_bLanSpeed, m_bAreaList;
        int32_t m_nFrameHeight;
    };
    const SCase aCases[] = {
        {true, false, "server", true, true, true, true, 600},
        {false, false, "client ", true, true, false, false, 600},
        {true, true, "server skirmish", false, false, false, true, 442},
    };
    for (const SCase& c : aCases)
    {
        m_Session.m_Log.clear();
        CLS* pLobby = Lobby(c.m_bHost, c.m_bSkirmish);
        ASSERT_NE(pLobby, nullptr);
        EXPECT_NE(std::find(m_Session.m_Log.begin(), m_Session.m_Log.end(), c.m_pszSession),
                  m_Session.m_Log.end())
            << c.m_pszSession;
        EXPECT_NE(m_Session.m_pListener, nullptr);
        EXPECT_EQ(!pLobby->m_pChatText->IsHidden(), c.m_bChat) << c.m_pszSession;
        EXPECT_EQ(!pLobby->m_pChatButton->IsHidden(), c.m_bChat) << c.m_pszSession;
        EXPECT_EQ(!pLobby->m_pAddressButton->IsHidden(), c.m_bAddress) << c.m_pszSession;
        EXPECT_EQ(pLobby->m_pLanSpeedDropDown != nullptr, c.m_bLanSpeed) << c.m_pszSession;
        EXPECT_EQ(pLobby->m_pAreaList != nullptr, c.m_bAreaList) << c.m_pszSession;
        EXPECT_EQ(pLobby->m_pHostList != nullptr, !c.m_bAreaList) << c.m_pszSession;
        EXPECT_EQ(pLobby->m_pGameTypeDropDown->m_bInactive, !c.m_bHost) << c.m_pszSession;
        int32_t nFrameHeight = 0;
        // The frame is known by its width of 607 among the root's pictures. If none has that
        // width, the height stays 0 and the check fails.
        for (CGUIWindow* pWindow : pLobby->m_pRoot->GetChildrenOfType(GWT_STATIC_SPRITE))
        {
            const CSprite& sprite = static_cast<CGUIStaticSpriteWindow*>(pWindow)->m_Sprite;
            if (sprite.m_nWidth == 607)
                nFrameHeight = sprite.m_nHeight;
        }
        EXPECT_EQ(nFrameHeight, c.m_nFrameHeight) << c.m_pszSession;
    }
    // Only the one playable area with more than one player and an area file is listed, in the
    // map's order.
    CLS* pLobby = Lobby(true, true);
    // Of the four areas in the map, Solo drops out for its single player and Nowhere for want of
    // an area file, which leaves two.
    std::vector<std::string> aListed;
    for (const CLS::SPlayableArea& area : pLobby->m_aPlayableAreas)
        aListed.push_back(area.m_strName);
    EXPECT_EQ(aListed, (std::vector<std::string>{"CastelonTest", "CastelonSkirmish"}));
}

TEST_F(LobbyScreenTest, SlidersReachTheirEnds)
{
    struct SCase
    {
        bool m_bSkirmish;
        int32_t m_nLanSpeedItem; // -1: none pressed
        // The slider's position from 0 to 1, which the lobby maps onto its speed range. The low
        // end is 0.25 in each case that tries it, while the top depends on the game: position 1
        // gives 1.0 in a skirmish and 1.5 in a network game at network speed 0.
        float m_fValue;
        float m_fSpeed;
    };
    // A skirmish keeps network speed 1, so its speed tops at 1; a network game at speed 0 reaches
    // the computer players' maximum.
    const SCase aCases[] = {
        {true, -1, 0.0f, 0.25f},
        {true, -1, 1.0f, 1.0f},
        {false, CLS::ID_LAN_SPEED, 1.0f, 1.5f},
        {false, CLS::ID_LAN_SPEED, 0.0f, 0.25f},
        {false, CLS::ID_LAN_SPEED + 1, 1.0f, 1.0f},
    };
    for (const SCase& c : aCases)
    {
        CLS* pLobby = Lobby(true, c.m_bSkirmish);
        // The network speed is the item's offset from ID_LAN_SPEED. It is pressed before the
        // slider moves because it decides how far the slider reaches.
        if (c.m_nLanSpeedItem >= 0)
            Press(pLobby, c.m_nLanSpeedItem);
        pLobby->OnSlider(pLobby->m_pSpeedSlider, c.m_fValue);
        EXPECT_FLOAT_EQ(m_Session.m_Settings.m_fGameSpeed, c.m_fSpeed) << c.m_bSkirmish << " " << c.m_fValue;
    }
    CLS* pLobby = Lobby(true, false);
    for (const auto& [fValue, fDuration] : {std::pair{0.0f, 300.0f}, std::pair{1.0f, 7200.0f}})
    {
        pLobby->OnSlider(pLobby->m_pDurationSlider, fValue);
        EXPECT_FLOAT_EQ(m_Session.m_Settings.m_fDuration, fDuration);
    }
    // A change made by a slider has to go out to the other machines as well.
    EXPECT_EQ(m_Session.m_Log.back(), "send");
}

TEST_F(LobbyScreenTest, ComputerPlayersFillTheAreaAndNoMore)
{
    CLS* pLobby = Lobby(true, true);
    ChooseArea(pLobby, "CastelonSkirmish");
    ASSERT_EQ(pLobby->m_nAreaMaxPlayers, 3);
    // Pressing the item of an empty row adds a computer at the end of the slot list. The host is
    // slot 0, so these two become slots 1 and 2 and fill the area's three places.
    Press(pLobby, CLS::ID_ROW + 1);
    Press(pLobby, CLS::ID_ROW + 2);
    ASSERT_EQ(m_Session.m_Settings.m_aSlots.size(), 3u);
    EXPECT_EQ(m_Session.m_Settings.m_aSlots[1].m_strName,
              Platform::WideToNarrow(Text("Menu_Multiplayer_AIPlayerName1")));
    EXPECT_EQ(m_Session.m_Settings.m_aSlots[2].m_nColor, 2);
    // At the area's maximum another does nothing.
    Press(pLobby, CLS::ID_ROW + 3);
    EXPECT_EQ(m_Session.m_Settings.m_aSlots.size(), 3u);

    // A left-out computer frees its number for the next one.
    Press(pLobby, CLS::ID_ROW + 1);
    // Leaving out only marks the slot; it keeps its place in the list, and the slots after it keep
    // their numbers.
    EXPECT_TRUE(m_Session.m_Settings.m_aSlots[1].m_bGone);
    // Raised by hand to make room for one more. The newcomer becomes slot 3 and not slot 1, but
    // takes colour 1, which the left-out computer held, while slot 2 still has colour 2.
    pLobby->m_nAreaMaxPlayers = 4;
    Press(pLobby, CLS::ID_ROW + 3);
    ASSERT_EQ(m_Session.m_Settings.m_aSlots.size(), 4u);
    EXPECT_EQ(m_Session.m_Settings.m_aSlots[3].m_nColor, 1);

    // A computer's nation and colour change; the host's own slot and a person's do not.
    Press(pLobby, CLS::ID_AI_TESMAR + 2);
    // A colour command packs two numbers: a thousand for each colour, plus the slot. Here 6002
    // after the base means colour 6 for slot 2.
    Press(pLobby, CLS::ID_AI_COLOR + 1000 * 6 + 2);
    EXPECT_EQ(m_Session.m_Settings.m_aSlots[2].m_nNation, 2);
    EXPECT_EQ(m_Session.m_Settings.m_aSlots[2].m_nColor, 6);
    // The same command aimed at slot 0, the host, which must keep its nation 1.
    Press(pLobby, CLS::ID_AI_TESMAR + 0);
    EXPECT_EQ(m_Session.m_Settings.m_aSlots[0].m_nNation, 1);
}

// The host's lobby opens with the first area that plays the game type chosen, its player count
// in rows, so that a computer player is added and the game started by clicks alone.
TEST_F(LobbyScreenTest, OpensWithAnAreaChosenAndItsSlotsShown)
{
    for (const bool bSkirmish : {true, false})
    {
        // CastelonTest comes first in the map but has no script for game type 0, so the lobby
        // passes it over. The chosen area is therefore the second in the list, and its button has
        // index 1 below.
        CLS* pLobby = Lobby(true, bSkirmish);
        EXPECT_EQ(m_Session.m_Settings.m_strArea, "CastelonSkirmish") << "CastelonTest has no deathmatch";
        EXPECT_EQ(m_Session.m_Settings.m_nGameType, 0);
        ASSERT_EQ(pLobby->m_nAreaMaxPlayers, 3);
        // The area's button says 3 players, and 3 rows show: the host and two empty slots.
        EXPECT_NE(pLobby->m_vecAreaButtons[1]->GetText().find(u"3"), std::u16string::npos);
        ASSERT_EQ(pLobby->m_vecPlayerRows.size(), 3u);
        for (size_t t = 1; t < 3; ++t)
            EXPECT_EQ(pLobby->m_vecPlayerRows[t]->GetText(), Text("Menu_Multiplayer_EmptySlot"));
    }

    // From here the test uses real clicks at screen points instead of Press, so that layout, hit
    // testing and the drop-down's opening are covered too.
    CLS* pLobby = Lobby(true, true);
    int32_t nX = 0, nY = 0;
    CMenuTestBed::CenterOf(pLobby->m_vecPlayerRows[1], nX, nY);
    m_Bed.ClickAt(nX, nY);
    // The first click opens the row's list. Only then is the item's rectangle asked for, as the
    // place of the second click.
    ASSERT_FALSE(pLobby->m_vecPlayerRows[1]->GetItems().empty());
    CMenuTestBed::CenterOf(pLobby->m_vecPlayerRows[1]->GetItems().front(), nX, nY);
    m_Bed.ClickAt(nX, nY);
    ASSERT_EQ(m_Session.m_Settings.m_aSlots.size(), 2u) << "a computer player joined";
    EXPECT_TRUE(m_Session.m_Settings.m_aSlots[1].m_bComputer);
    CMenuTestBed::s_Log.clear();
    CMenuTestBed::CenterOf(pLobby->m_pStartButton, nX, nY);
    m_Bed.ClickAt(nX, nY);
    EXPECT_EQ(TakeBox(), u"");
    // The game state is pushed only to reach the map and is popped again before the new game is
    // asked for. The start area has to be written between the two, since the bed hides the map
    // after the pop.
    EXPECT_EQ(CMenuTestBed::s_Log, (std::vector<std::string>{"push 0", "pop", "new game", "state 0"}));
    EXPECT_EQ(CMenuTestBed::s_World.m_strStartArea, "CastelonSkirmish");
}

// The row item leaves out (or lets back) a computer player or a connected person; on any other
// slot it does nothing.
TEST_F(LobbyScreenTest, RowItemsToggleOnlyComputersAndConnectedPlayers)
{
    CLS* pLobby = Lobby(true, false);
    // The last two arguments are whether the person is ready and whether they are connected.
    m_Session.AddHuman("Connected", false, true);
    m_Session.AddHuman("Dropped", false, false);
    m_Session.m_Settings.m_aSlots.push_back(SLobbySlot{"AI", true, false, true, false, 1, 5});
    // Slot 0 is the host, 1 a connected person, 2 one whose connection is gone and 3 a computer.
    // Only 1 and 3 may change.
    const struct
    {
        int32_t m_nSlot;
        bool m_bToggles;
    } aCases[] = {{0, false}, {1, true}, {2, false}, {3, true}};
    for (const auto& c : aCases)
    {
        // The mark is compared with its earlier value, so a toggle in either direction counts. The
        // slot is looked up by index each time, with no reference held across the command.
        const bool bBefore = m_Session.m_Settings.m_aSlots[static_cast<size_t>(c.m_nSlot)].m_bGone;
        Press(pLobby, CLS::ID_ROW + c.m_nSlot);
        EXPECT_EQ(m_Session.m_Settings.m_aSlots[static_cast<size_t>(c.m_nSlot)].m_bGone != bBefore,
                  c.m_bToggles)
            << c.m_nSlot;
    }
}

TEST_F(LobbyScreenTest, RowsShowSlotsAndTheirItems)
{
    CLS* pLobby = Lobby(true, false);
    // Four places and one player: one named row and three empty ones offering a computer.
    pLobby->m_nAreaMaxPlayers = 4;
    // The limit was changed behind the lobby's back, so the rows have to be rebuilt before they
    // are read. The same holds for the slots added further down.
    pLobby->Refresh();
    ASSERT_EQ(pLobby->m_vecPlayerRows.size(), 4u);
    EXPECT_EQ(pLobby->m_vecPlayerRows[0]->GetText(), u"Host");
    for (size_t t = 1; t < 4; ++t)
    {
        EXPECT_EQ(pLobby->m_vecPlayerRows[t]->GetText(), Text("Menu_Multiplayer_EmptySlot"));
        EXPECT_EQ(ItemIDs(pLobby->m_vecPlayerRows[t]),
                  std::vector<int32_t>{CLS::ID_ROW + static_cast<int32_t>(t)});
    }

    m_Session.m_Local.m_bReady = false;
    m_Session.AddHuman("Ready", true);
    m_Session.AddHuman("Waiting", false);
    // The last two values are nation 2 and colour 6. The colours offered for this slot are the
    // next three, and they wrap from 7 to 0: 7, 0, 1.
    m_Session.m_Settings.m_aSlots.push_back(SLobbySlot{"AI", true, false, true, false, 2, 6});
    m_Session.AddHuman("Out", false);
    m_Session.m_Settings.m_aSlots.back().m_bGone = true;
    // The literal is in pieces because a \x escape takes every hex digit that follows it:
    // "\x01255" or "\x01F" in one piece would be a different character. The name tries to bring
    // its own colour block and a line break.
    m_Session.AddHuman("\x01"
                       "255,0,0\x01"
                       "Forged\n",
                       true);
    pLobby->Refresh();
    const std::u16string aExpected[] = {
        u"Host", // the host's row never says it is not ready
        u"Ready" + Text("Menu_Multiplayer_PlayerReady"),
        u"Waiting" + Text("Menu_Multiplayer_PlayerUnready"),
        u"AI - " + Text("Menu_Multiplayer_National_Tesmar"),
        u"Out" + Text("Menu_Multiplayer_PlayerDisabled"),
        u"255,0,0Forged" + Text("Menu_Multiplayer_PlayerReady"),
    };
    // Six slots against four places: a row is shown for every slot even past the area's limit, and
    // empty rows only fill up to the limit. The earlier refresh had one slot and still made four
    // rows.
    ASSERT_EQ(pLobby->m_vecPlayerRows.size(), std::size(aExpected));
    for (size_t t = 0; t < std::size(aExpected); ++t)
        EXPECT_EQ(pLobby->m_vecPlayerRows[t]->GetText(), aExpected[t]) << t;
    // A computer of colour 6 is offered 7, 0 and 1 after its two nations; a person only the toggle.
    EXPECT_EQ(ItemIDs(pLobby->m_vecPlayerRows[3]),
              (std::vector<int32_t>{CLS::ID_ROW + 3, CLS::ID_AI_ALDOR + 3, CLS::ID_AI_TESMAR + 3,
                                    CLS::ID_AI_COLOR + 7000 + 3, CLS::ID_AI_COLOR + 0 + 3,
                                    CLS::ID_AI_COLOR + 1000 + 3}));
    EXPECT_EQ(ItemIDs(pLobby->m_vecPlayerRows[2]), std::vector<int32_t>{CLS::ID_ROW + 2});
    // The host cannot leave itself out, so its row offers nothing.
    EXPECT_TRUE(ItemIDs(pLobby->m_vecPlayerRows[0]).empty());

    // A siege's defending items: every slot, names cut to 11 characters.
    m_Session.m_Settings.m_aSlots[1].m_strName = "AVeryLongPlayerName";
    // Choosing the siege also rebuilds the defending list, which picks up the name changed just
    // above.
    Press(pLobby, CLS::ID_GAME_TYPE + 2);
    const std::vector<CGUIButtonWindow*> aItems = pLobby->m_pDefendingDropDown->GetItems();
    // One item for each slot, the left-out player's among them, so that the item's number stays
    // the slot's number.
    ASSERT_EQ(aItems.size(), 6u);
    EXPECT_EQ(aItems[1]->GetText(), u"AVeryLongPl");
    EXPECT_FALSE(pLobby->m_pDefendingDropDown->IsHidden());
    Press(pLobby, CLS::ID_DEFENDING + 1);
    EXPECT_EQ(m_Session.m_Settings.m_nDefendingPlayer, 1);
    // The label holds the first 11 characters but not the first 12, which shows that the chosen
    // name is cut here too and not just in the list.
    EXPECT_NE(pLobby->m_pDefendingDropDown->GetText().find(u"AVeryLongPl"), std::u16string::npos);
    EXPECT_EQ(pLobby->m_pDefendingDropDown->GetText().find(u"AVeryLongPla"), std::u16string::npos);
}

TEST_F(LobbyScreenTest, ChatKeepsTheLastThreeLinesAndStripsCodes)
{
    CLS* pLobby = Lobby(true, false);
    m_Session.AddHuman("Bob", true);
    // The first argument is the speaker's slot. Bob is slot 1, after the host.
    for (const char16_t* pszLine : {u"one", u"two", u"three", u"four"})
        pLobby->AddChatLine(1, pszLine);
    const std::u16string strChat = pLobby->m_pChatText->GetText();
    // Each kept line ends in a line break, so three breaks mean three lines; "one" has been pushed
    // out by "four".
    EXPECT_EQ(std::count(strChat.begin(), strChat.end(), u'\n'), 3);
    EXPECT_EQ(strChat.find(u"one"), std::u16string::npos);
    // A line opens with a colour block, a mark on either side of the three values, and then the
    // speaker's name. That is 1 + 5 + 1 + 3 = 10 characters.
    EXPECT_EQ(strChat.substr(0, 10), u"\x01"
                                     "0,0,1\x01"
                                     "Bob");
    // A received line cannot bring its own colour blocks or line breaks.
    pLobby->AddChatLine(1, u"\x01"
                           "255,0,0\x01Host\x01\x01: fake\nline");
    const std::u16string strLast = pLobby->m_pChatText->GetText();
    EXPECT_NE(strLast.find(u": 255,0,0Host: fakeline\n"), std::u16string::npos);
    // Three lines are kept and each has four marks, from two colour blocks: 3 × 4 = 12. The
    // received line carried four marks of its own; had they survived, the count would be 16.
    EXPECT_EQ(std::count(strLast.begin(), strLast.end(), u'\x01'), 12); // four lines of our own blocks
}

TEST_F(LobbyScreenTest, ChatEditSendsOnEnterAndClosesOnEscape)
{
    CLS* pLobby = Lobby(true, false);
    Press(pLobby, CLS::ID_CHAT);
    ASSERT_NE(pLobby->m_pChatEdit, nullptr);
    // Kept to compare after Enter: the same edit must still be open, emptied for the next line.
    CGUIEditWindow* pEdit = pLobby->m_pChatEdit;
    pEdit->SetText(u"hello");
    m_Session.m_Log.clear();
    pEdit->OnKey(CGUIEditWindow::ekENTER, 0, true);
    EXPECT_EQ(m_Session.m_Log, (std::vector<std::string>{"chat hello", "send"}));
    ASSERT_EQ(pLobby->m_pChatEdit, pEdit) << "the edit stays open";
    EXPECT_TRUE(pEdit->GetText().empty());
    EXPECT_NE(pLobby->m_pChatText->GetText().find(u": hello"), std::u16string::npos);
    // A long line is cut to 127 units.
    pEdit->SetText(std::u16string(200, u'x'));
    m_Session.m_Log.clear();
    pEdit->OnKey(CGUIEditWindow::ekENTER, 0, true);
    // Only the first entry is looked at, since a "send" follows the chat line.
    EXPECT_EQ(m_Session.m_Log.front(), "chat " + std::string(127, 'x'));
    pEdit->SetText(u"unsent");
    m_Session.m_Log.clear();
    pEdit->OnKey(CGUIEditWindow::ekESCAPE, 0, true);
    EXPECT_EQ(pLobby->m_pChatEdit, nullptr);
    // Escape drops the typed text, so there is no chat entry, but closing still sends the
    // settings.
    EXPECT_EQ(m_Session.m_Log, std::vector<std::string>{"send"});

    // A client without a connection opens no chat.
    CLS* pClient = Lobby(false, false);
    Press(pClient, CLS::ID_CHAT);
    EXPECT_EQ(pClient->m_pChatEdit, nullptr);
}

TEST_F(LobbyScreenTest, NameEditCutsTheNameAndStoresIt)
{
    CLS* pLobby = Lobby(true, false);
    Press(pLobby, CLS::ID_NAME);
    ASSERT_NE(pLobby->m_pNameEdit, nullptr);
    pLobby->m_pNameEdit->SetText(u"A name much longer than thirty-one bytes");
    pLobby->m_pNameEdit->OnKey(CGUIEditWindow::ekENTER, 0, true);
    EXPECT_EQ(pLobby->m_pNameEdit, nullptr);
    // The hyphen is the 31st byte, where the name is cut.
    EXPECT_EQ(m_Session.m_Local.m_strName, "A name much longer than thirty-");
    // The cut name has to reach the session as well as the local player's slot. The whole log is
    // searched because opening the lobby wrote other entries.
    EXPECT_NE(
        std::find(m_Session.m_Log.begin(), m_Session.m_Log.end(), "name A name much longer than thirty-"),
        m_Session.m_Log.end());
    EXPECT_EQ(pLobby->m_pNameButton->GetText(),
              TextFormatString("Menu_Multiplayer_Name", "@NAME@", u"A name much longer than thirty-"));
}

// Back, clicked: a lobby opened by the command line's -host or -connect leads to the main menu
// (forgetting that mode) as a skirmish's does; one opened from the multiplayer screen goes back
// there. Each leaves its session behind.
TEST_F(LobbyScreenTest, BackGoesWhereTheLobbyCameFrom)
{
    struct SCase
    {
        int m_nNetMode;
        bool m_bSkirmish;
        const char* m_pszWhere;
    };
    const SCase aCases[] = {
        {0, true, "main"}, {0, false, "multiplayer"}, {1, false, "main"}, {2, false, "main"}};
    for (const SCase& c : aCases)
    {
        // Static, so that the lambda can read it without capturing it. The mode is set before the
        // lobby opens.
        static int s_nNetMode;
        s_nNetMode = c.m_nNetMode;
        m_Bed.m_Host.m_fnGetNetMode = [] { return s_nNetMode; };
        // Mode 2 is the joining side, so its lobby opens as a client; modes 0 and 1 open as host.
        CLS* pLobby = Lobby(c.m_nNetMode != 2, c.m_bSkirmish);
        CMenuTestBed::s_Log.clear();
        m_Session.m_Log.clear();
        int32_t nX = 0, nY = 0;
        CMenuTestBed::CenterOf(pLobby->m_pBack, nX, nY);
        m_Bed.ClickAt(nX, nY);
        const std::string strWhere = dynamic_cast<CMainMenuScreen*>(m_Bed.Screen()) != nullptr ? "main"
                                     : dynamic_cast<CMultiplayerScreen*>(m_Bed.Screen()) != nullptr
                                         ? "multiplayer"
                                         : "none";
        EXPECT_EQ(strWhere, c.m_pszWhere) << c.m_nNetMode;
        // Back has to lead to another menu and must not ask the application to close.
        EXPECT_EQ(std::count(CMenuTestBed::s_Log.begin(), CMenuTestBed::s_Log.end(), "close"), 0)
            << c.m_nNetMode;
        // Stops the test here if the log is empty, because back() on an empty vector is undefined.
        ASSERT_FALSE(m_Session.m_Log.empty());
        EXPECT_EQ(m_Session.m_Log.back(), "destroy") << "leaving ends the session";
    }
}

// The host's Start: the refusals in their order, then the start on every machine.
TEST_F(LobbyScreenTest, StartIsRefusedUntilTheConditionsHold)
{
    struct SCase
    {
        const char* m_pszWhat;
        // A plain function pointer, so the set-ups capture nothing and are given the lobby and the
        // session.
        void (*pfnSetUp)(CLS*, Session&);
        const char* m_pszRefusal; // null: the game starts
    };
    // Each set-up passes the checks that come before its own refusal, so the message shown tells
    // which check stopped the start. The last two cases start the game.
    const SCase aCases[] = {
        {"no area", [](CLS*, Session& s) { s.m_Settings.m_strArea.clear(); }, "Menu_Multiplayer_NoArea"},
        {"a type without script",
         [](CLS* p, Session&)
         {
             // The order matters: choosing this area switches the game type to 3, the one it has a
             // script for. Type 0 is forced afterwards; the other way round the area would correct
             // it and the check would pass.
             ChooseArea(p, "CastelonTest");
             Press(p, CLS::ID_GAME_TYPE + 0);
         },
         "Menu_Multiplayer_BadGameType"},
        {"alone", [](CLS* p, Session&) { ChooseArea(p, "CastelonSkirmish"); },
         "Menu_Multiplayer_NotEnoughPlayers"},
        {"siege of three",
         [](CLS* p, Session&)
         {
             ChooseArea(p, "CastelonSkirmish");
             // Marks the area as having a siege script whatever its folder holds. Without it the
             // start could be refused for the script before the number of players is looked at.
             // Index 1 is CastelonSkirmish in the list, index 2 the siege.
             p->m_aPlayableAreas[1].m_abHasScript[2] = true;
             Press(p, CLS::ID_GAME_TYPE + 2);
             Press(p, CLS::ID_ROW + 1);
             Press(p, CLS::ID_ROW + 2);
         },
         "Menu_Multiplayer_SiegePlayers"},
        {"too many",
         [](CLS* p, Session& s)
         {
             // The area takes two players, and the host with A and B makes three. They are added
             // straight to the session, since the rows would not go past the limit.
             ChooseArea(p, "CastelonTest");
             s.AddHuman("A", true);
             s.AddHuman("B", true);
         },
         "Menu_Multiplayer_TooManyPlayers"},
        {"someone not ready",
         [](CLS* p, Session& s)
         {
             // Host and A are two players in an area for three, so the counts pass and only A's
             // missing readiness is left to refuse.
             ChooseArea(p, "CastelonSkirmish");
             s.AddHuman("A", false);
         },
         "Menu_Multiplayer_NotReady"},
        {"the unready one is left out",
         [](CLS* p, Session& s)
         {
             // A is not ready but is marked as left out, so A must not hold up the start. The
             // computer in row 2 brings the players back to two, for A no longer counts as one.
             ChooseArea(p, "CastelonSkirmish");
             s.AddHuman("A", false);
             s.m_Settings.m_aSlots.back().m_bGone = true;
             Press(p, CLS::ID_ROW + 2);
         },
         nullptr},
        {"with a computer",
         [](CLS* p, Session&)
         {
             ChooseArea(p, "CastelonSkirmish");
             Press(p, CLS::ID_ROW + 1);
         },
         nullptr},
    };
    for (const SCase& c : aCases)
    {
        CLS* pLobby = Lobby(true, true);
        c.pfnSetUp(pLobby, m_Session);
        // Cleared after the set-up, so that what the logs hold below comes from Start alone.
        CMenuTestBed::s_Log.clear();
        m_Session.m_Log.clear();
        Press(pLobby, CLS::ID_START);
        if (c.m_pszRefusal != nullptr)
        {
            EXPECT_EQ(TakeBox(), Text(c.m_pszRefusal)) << c.m_pszWhat;
            // A refusal must leave no trace: nothing asked of the application, and the lobby not
            // marked as starting.
            EXPECT_TRUE(CMenuTestBed::s_Log.empty()) << c.m_pszWhat;
            EXPECT_FALSE(pLobby->m_bStarting) << c.m_pszWhat;
            continue;
        }
        EXPECT_EQ(TakeBox(), u"") << c.m_pszWhat;
        // The other machines are told to start first, then the report goes out. The comparison is
        // exact, so an extra message would fail as well.
        EXPECT_EQ(m_Session.m_Log, (std::vector<std::string>{"start game", "report started"})) << c.m_pszWhat;
        EXPECT_EQ(CMenuTestBed::s_Log, (std::vector<std::string>{"push 0", "pop", "new game", "state 0"}))
            << c.m_pszWhat;
        EXPECT_EQ(CMenuTestBed::s_World.m_strStartArea, "CastelonSkirmish");
        EXPECT_TRUE(pLobby->m_bStarting);
    }
}

TEST_F(LobbyScreenTest, BadVideoSettingsKeepEverybodyInTheLobby)
{
    // The bed's host answers yes to every change of resolution, so what stops the start is the
    // stored refresh rate. The area and the computer player below meet the other conditions.
    m_Bed.m_Bed.m_pApp->Settings().SetInt("Options/Video/Refresh", 1000);
    CLS* pLobby = Lobby(true, true);
    ChooseArea(pLobby, "CastelonSkirmish");
    Press(pLobby, CLS::ID_ROW + 1);
    m_Session.m_Log.clear();
    CMenuTestBed::s_Log.clear();
    Press(pLobby, CLS::ID_START);
    // The video settings have to be checked before the session is told: otherwise the other
    // machines would start a game the host does not enter.
    EXPECT_TRUE(m_Session.m_Log.empty()) << "no StartGame went out";
    EXPECT_TRUE(CMenuTestBed::s_Log.empty());
    EXPECT_EQ(m_Bed.Screen(), pLobby);
}

TEST_F(LobbyScreenTest, AreasDecideTheGameTypes)
{
    CLS* pLobby = Lobby(true, true);
    // The test area has only its Battle script: type 0 gives way to 3.
    ChooseArea(pLobby, "CastelonTest");
    // Choosing an area moves the game type only when the area has no script for the current one.
    // Here 0 becomes 3; the next area has scripts for both, so 3 is kept.
    EXPECT_EQ(m_Session.m_Settings.m_nGameType, 3);
    EXPECT_EQ(m_Session.m_Settings.m_strArea, "CastelonTest");
    std::vector<bool> aInactive;
    // The items stand in the order of the game types, and those without a script in this area are
    // inactive: 0, 1 and 2 here.
    for (CGUIButtonWindow* pItem : pLobby->m_pGameTypeDropDown->GetItems())
        aInactive.push_back(pItem->m_bInactive);
    EXPECT_EQ(aInactive, (std::vector<bool>{true, true, true, false}));
    // The skirmish area has both: Battle stays.
    ChooseArea(pLobby, "CastelonSkirmish");
    EXPECT_EQ(m_Session.m_Settings.m_nGameType, 3);
    EXPECT_EQ(pLobby->m_nAreaMaxPlayers, 3);
    // Names for players: the text table's, else the folder's name.
    EXPECT_EQ(CLS::GetAreaDisplayName("CastelonSkirmish"),
              Text("Menu_Multiplayer_AreaName_CastelonSkirmish"));
    // Shows that the name came from the text table and not from the fallback to the folder's name.
    EXPECT_NE(CLS::GetAreaDisplayName("CastelonSkirmish"), u"CastelonSkirmish");
    EXPECT_EQ(CLS::GetAreaDisplayName("CastelonTest"), u"CastelonTest");
    // The chosen area's button is green, one with the type's script light grey, one without grey.
    uint32_t adwChosen[CGUIButtonWindow::LABEL_COLORS], adwOther[CGUIButtonWindow::LABEL_COLORS];
    // Button 1 is CastelonSkirmish, the chosen area, and button 0 CastelonTest. The game type is
    // still 3, for which both have a script.
    pLobby->m_vecAreaButtons[1]->GetTextColors(adwChosen);
    pLobby->m_vecAreaButtons[0]->GetTextColors(adwOther);
    EXPECT_EQ(adwChosen[1], 0xFF00DC00u);
    EXPECT_EQ(adwOther[1], 0xFFDCDCDCu);
    // Type 0 has no script in CastelonTest, so its button turns grey as soon as the type changes,
    // without any area being chosen again. The colours have to be fetched anew, as the array is a
    // copy.
    Press(pLobby, CLS::ID_GAME_TYPE + 0);
    pLobby->m_vecAreaButtons[0]->GetTextColors(adwOther);
    EXPECT_EQ(adwOther[1], 0xFF808080u);
}

// -------------------------------------------------------------------------------------------------
// The joining side

std::vector<SLobbyHost> Hosts(std::initializer_list<const char*> aAddresses)
{
    std::vector<SLobbyHost> aHosts;
    for (const char* pszAddress : aAddresses)
        aHosts.push_back(SLobbyHost{std::string("Game at ") + pszAddress, pszAddress, 24730, 1});
    return aHosts;
}

TEST_F(LobbyScreenTest, ClientListsHostsAndJoinsOnClick)
{
    CLS* pLobby = Lobby(false, false);
    EXPECT_EQ(m_Session.m_Log, std::vector<std::string>{"client "})
        << "an empty address searches the network";
    ASSERT_NE(m_Session.m_pListener, nullptr);
    // Before any game answers, the empty list says the search goes on and where to type an address.
    ASSERT_NE(pLobby->m_pHostListNote, nullptr);
    EXPECT_FALSE(pLobby->m_pHostListNote->IsHidden());
    EXPECT_EQ(pLobby->m_pHostListNote->GetText(), Text("Menu_Multiplayer_NoHosts"));
    std::vector<SLobbyHost> aHosts = Hosts({"10.0.0.2", "10.0.0.3"});
    aHosts[1].m_strName = "Evil\x01"
                          "255,0,0\x01\nHost";
    // The listener is called directly, in place of an answer from the network.
    m_Session.m_pListener->OnHostsEnumerated(aHosts);
    ASSERT_EQ(pLobby->m_vecHostButtons.size(), 2u);
    EXPECT_TRUE(pLobby->m_pHostListNote->IsHidden());
    // Each game by its host's name and address, received codes left out.
    EXPECT_EQ(pLobby->m_vecHostButtons[0]->GetText(), u"Game at 10.0.0.2's game at 10.0.0.2");
    EXPECT_EQ(pLobby->m_vecHostButtons[1]->GetText(), u"Evil255,0,0Host's game at 10.0.0.3");
    EXPECT_EQ(pLobby->m_vecHostButtons[1]->m_ptPos.m_nY, 30);
    // The buttons are 30 apart, and a scroll step is the same, so one step moves the list by
    // exactly one host.
    EXPECT_EQ(pLobby->m_pHostList->GetScrollStep(), 30);
    m_Session.m_Log.clear();
    pLobby->OnHostClicked(pLobby->m_vecHostButtons[1]);
    EXPECT_EQ(m_Session.m_Log, std::vector<std::string>{"connect 10.0.0.3"});
    EXPECT_FALSE(pLobby->m_pHostList->IsHidden()) << "a click leaves the list";
    // A click while connected connects again.
    pLobby->OnHostClicked(pLobby->m_vecHostButtons[0]);
    EXPECT_EQ(m_Session.m_Log.back(), "connect 10.0.0.2");
    // A new list replaces the old one; an empty one brings the note back.
    m_Session.m_pListener->OnHostsEnumerated(Hosts({"10.0.0.9"}));
    // One button, not three: the list is rebuilt from each answer and does not add to the old one.
    ASSERT_EQ(pLobby->m_vecHostButtons.size(), 1u);
    m_Session.m_pListener->OnHostsEnumerated({});
    EXPECT_FALSE(pLobby->m_pHostListNote->IsHidden());
}

TEST_F(LobbyScreenTest, TypedAddressRestartsTheSearch)
{
    struct SCase
    {
        bool m_bEnter;
        const char* m_pszSearched;
    };
    // Escape does more than close the edit: it drops the typed address, and the search goes back
    // to the local network with an empty one.
    for (const SCase& c : {SCase{true, "10.1.2.3"}, SCase{false, ""}})
    {
        CLS* pLobby = Lobby(false, false);
        m_Session.m_pListener->OnHostsEnumerated(Hosts({"10.0.0.2"}));
        Press(pLobby, CLS::ID_ADDRESS);
        ASSERT_NE(pLobby->m_pAddressEdit, nullptr);
        pLobby->m_pAddressEdit->SetText(u"10.1.2.3");
        m_Session.m_Log.clear();
        pLobby->m_pAddressEdit->OnKey(c.m_bEnter ? CGUIEditWindow::ekENTER : CGUIEditWindow::ekESCAPE, 0,
                                      true);
        EXPECT_EQ(pLobby->m_pAddressEdit, nullptr);
        EXPECT_EQ(pLobby->m_strAddress, c.m_pszSearched);
        // The running search is stopped before the new one begins, so that hosts from the old
        // address do not come in later.
        EXPECT_EQ(m_Session.m_Log,
                  (std::vector<std::string>{"stop enum", std::string("enum ") + c.m_pszSearched}));
        // The host found at the old address is gone from the list until the new search answers.
        EXPECT_TRUE(pLobby->m_vecHostButtons.empty());
        // An empty address says it searches the local network, and where to type another.
        const std::u16string strWhere = *c.m_pszSearched != 0 ? NarrowToWide(c.m_pszSearched)
                                                              : Text("Menu_Multiplayer_Host_IP_LocalNetwork");
        EXPECT_EQ(pLobby->m_pAddressButton->GetText(),
                  TextFormatString("Menu_Multiplayer_Host_IP", "@IP@", strWhere));
    }
}

TEST_F(LobbyScreenTest, ConnectAddressJoinsTheFirstHostOnce)
{
    // Set before the lobby opens, because the first search already uses it.
    m_Session.m_strConnectAddress = "127.0.0.1";
    CLS* pLobby = Lobby(false, false);
    EXPECT_EQ(m_Session.m_Log.front(), "client 127.0.0.1");
    m_Session.m_Log.clear();
    // An empty answer does not use up the stored address; the lobby goes on waiting for a host.
    m_Session.m_pListener->OnHostsEnumerated({});
    EXPECT_TRUE(m_Session.m_Log.empty()) << "nobody to join yet";
    m_Session.m_pListener->OnHostsEnumerated(Hosts({"127.0.0.1", "127.0.0.2"}));
    // The stored address is cleared before connecting, so the next answer does not connect a
    // second time. Of the two hosts offered only the first is joined.
    EXPECT_EQ(m_Session.m_Log, (std::vector<std::string>{"clear connect", "connect 127.0.0.1"}));
    // Unlike a click on a host, this automatic join hides the list.
    EXPECT_TRUE(pLobby->m_pHostList->IsHidden());
    m_Session.m_Log.clear();
    m_Session.m_pListener->OnHostsEnumerated(Hosts({"127.0.0.1"}));
    EXPECT_TRUE(m_Session.m_Log.empty()) << "only once";
}

TEST_F(LobbyScreenTest, ClientReadyNeedsAConnectionTheAreaAndTheSameGame)
{
    struct SCase
    {
        const char* m_pszWhat;
        bool m_bConnected;
        const char* m_pszArea;
        bool m_bCheckPasses;
        const char* m_pszRefusal;
        bool m_bReady;
    };
    // An area is accepted only by a name in this machine's map, so a path is refused like any
    // unknown name. Letter case does not count: "castelontest" finds CastelonTest. Without a
    // connection nothing happens at all, not even a message.
    const SCase aCases[] = {
        {"not connected", false, "CastelonTest", true, nullptr, false},
        {"an area we lack", true, "../../etc", true, "Menu_Multiplayer_NoArea", false},
        {"another version", true, "CastelonTest", false, "Menu_Multiplayer_Version", false},
        {"ready", true, "castelontest", true, nullptr, true},
    };
    for (const SCase& c : aCases)
    {
        CLS* pLobby = Lobby(false, false);
        // The session is shared by the cases, so each sets all three conditions before the press.
        m_Session.m_bConnected = c.m_bConnected;
        m_Session.m_bCheckPasses = c.m_bCheckPasses;
        m_Session.m_Settings.m_strArea = c.m_pszArea;
        Press(pLobby, CLS::ID_START);
        EXPECT_EQ(TakeBox(), c.m_pszRefusal != nullptr ? Text(c.m_pszRefusal) : u"") << c.m_pszWhat;
        EXPECT_EQ(m_Session.m_Local.m_bReady, c.m_bReady) << c.m_pszWhat;
    }
    // The host's StartGame for an area this machine lacks ends the session.
    Lobby(false, false);
    m_Session.m_bConnected = true;
    m_Session.m_Settings.m_strArea = "Elsewhere";
    CMenuTestBed::s_Log.clear();
    m_Session.m_Log.clear();
    m_Session.m_pListener->OnStartGame();
    EXPECT_TRUE(CMenuTestBed::s_Log.empty());
    // One frame runs before the session's end and the message are checked, which allows the lobby
    // to leave in its update and not inside the listener's call.
    m_Bed.Frame(0.02);
    EXPECT_EQ(m_Session.m_Log, std::vector<std::string>{"destroy"});
    EXPECT_EQ(TakeBox(), Text("Multiplayer_ClientSessionTerminated"));
    // One it has starts it.
    Lobby(false, false);
    m_Session.m_Settings.m_strArea = "castelontest";
    CMenuTestBed::s_Log.clear();
    m_Session.m_pListener->OnStartGame();
    // The client takes the same steps as the host's own start.
    EXPECT_EQ(CMenuTestBed::s_Log, (std::vector<std::string>{"push 0", "pop", "new game", "state 0"}));
    EXPECT_EQ(CMenuTestBed::s_World.m_strStartArea, "CastelonTest") << "the map's own spelling";
}

TEST_F(LobbyScreenTest, HostReportsToMatchmakingInANetworkMode)
{
    m_Bed.m_Host.m_fnGetNetMode = [] { return 1; };
    CLS* pLobby = Lobby(true, false);
    // The first report goes out on opening. It is searched for, since other entries surround it.
    EXPECT_NE(std::find(m_Session.m_Log.begin(), m_Session.m_Log.end(), "report"), m_Session.m_Log.end());
    m_Session.m_Log.clear();
    ChooseArea(pLobby, "CastelonSkirmish");
    // The player limit is reported first, 3 for this area, then the settings are sent and the game
    // is reported again with them.
    EXPECT_EQ(m_Session.m_Log, (std::vector<std::string>{"report max 3", "send", "report"}));
}

TEST(MultiplayerScreenTest, HostAndJoinOpenTheLobbyInTheirRoles)
{
    for (const auto& [nID, bHost] :
         {std::pair{CMultiplayerScreen::ID_HOST, true}, std::pair{CMultiplayerScreen::ID_JOIN, false}})
    {
        // Made before the bed so that it outlives it, as the bed's menus keep a pointer to it.
        // Each role gets a fresh pair.
        CLobbyTestSession session;
        CMenuTestBed bed(&session);
        bed.m_pMenus->ShowMultiplayer();
        CGUIButtonWindow* pButton = bed.FindButton(nID);
        ASSERT_NE(pButton, nullptr);
        int32_t nX = 0, nY = 0;
        CMenuTestBed::CenterOf(pButton, nX, nY);
        bed.ClickAt(nX, nY);
        auto* pLobby = dynamic_cast<CLobbyScreen*>(bed.Screen());
        ASSERT_NE(pLobby, nullptr) << nID;
        EXPECT_EQ(pLobby->m_bHost, bHost);
        EXPECT_FALSE(pLobby->m_bSkirmish);
        bed.m_pMenus.reset();
    }
}

// The multiplayer screen shows the stored player name; a click opens it for typing, Enter stores
// the new one (cut to 31 bytes) and Escape keeps the old.
TEST_F(LobbyScreenTest, MultiplayerScreenShowsTheStoredNameAndChangesIt)
{
    CMenuTestBed& bed = m_Bed;
    bed.m_pMenus->ShowMultiplayer();
    auto* pScreen = dynamic_cast<CMultiplayerScreen*>(bed.Screen());
    ASSERT_NE(pScreen, nullptr);
    // The same button is used through all the cases below: an edit empties its label and closing
    // puts the label back, but the button stays.
    CGUIButtonWindow* pName = bed.FindButton(CMultiplayerScreen::ID_NAME);
    ASSERT_NE(pName, nullptr);
    EXPECT_EQ(pName->GetText(), TextFormatString("Menu_Multiplayer_Name", "@NAME@", u"Player"));

    struct SCase
    {
        bool m_bEnter;
        const char16_t* m_pszTyped;
        const char* m_pszStored;
    };
    // The cases build on each other: Escape after typing "Mallory" has to leave the "Alice" that
    // the first case stored.
    const SCase aCases[] = {
        {true, u"Alice", "Alice"},
        {false, u"Mallory", "Alice"},
        {true, u"A name much longer than thirty-one bytes", "A name much longer than thirty-"},
    };
    for (const SCase& c : aCases)
    {
        int32_t nX = 0, nY = 0;
        CMenuTestBed::CenterOf(pName, nX, nY);
        bed.ClickAt(nX, nY);
        ASSERT_NE(pScreen->m_pNameEdit, nullptr);
        EXPECT_TRUE(pName->GetText().empty()) << "the edit stands in the label's place";
        pScreen->m_pNameEdit->SetText(c.m_pszTyped);
        pScreen->m_pNameEdit->OnKey(c.m_bEnter ? CGUIEditWindow::ekENTER : CGUIEditWindow::ekESCAPE, 0, true);
        EXPECT_EQ(pScreen->m_pNameEdit, nullptr);
        EXPECT_EQ(m_Session.m_strPlayerName, c.m_pszStored);
        EXPECT_EQ(pName->GetText(),
                  TextFormatString("Menu_Multiplayer_Name", "@NAME@", NarrowToWide(c.m_pszStored)));
    }
}

} // namespace
