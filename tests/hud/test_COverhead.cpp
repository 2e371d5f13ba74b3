// The in-game panel: its layout document and the windows built from it, the game speed and the
// pause, the bars' colours and stars, and its saved-game section.

#include "hud/COverhead.h"

#include "app/CApp.h"
#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/CStringTable.h"
#include "core/CoreServices.h"
#include "core/LocalizedText.h"
#include "hud/OverheadHost.h"
#include "render/D3DWrapper.h"
#include "script/CMissionScriptManager.h"
#include "script/ScriptServices.h"
#include "support/DoorScope.h"
#include "support/FakeAppHost.h"
#include "support/FakeHudDoors.h"
#include "support/FakeSession.h"
#include "support/RenderTestApp.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUISliderWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

namespace
{
// A panel on the null device: the graphics wrapper with the sample pack, an interface manager with
// its window tree, and the doors answered by the test.
class COverheadTest : public ::testing::Test
{
protected:
    // The statics are reset first because they outlive a single test. SetScreen writes through
    // g_pGUIManager and its desktop, so it can run only after the manager has built its windows
    // and been handed to the application.
    void SetUp() override
    {
        s_bNetwork = false;
        s_fSessionSpeed = 1.0f;
        s_fLargest = 2.0f;
        s_nExits = 0;
        m_pApp = std::make_unique<CRenderTestApp>();
        m_pWrapper = m_pApp->CreateWrapper();
        m_pWrapper->OpenTexturePack();
        auto* pManager = new CGUIManager;
        pManager->CreateBuffers();
        pManager->InitWindows();
        m_pApp->m_pApp->m_pGUIManager = pManager;
        SetScreen(800, 600);
        // The session the game's clock asks: a network game while s_bNetwork is set.
        m_pOldSession = g_pGameSession;
        g_pGameSession = &m_Session;
    }

    void TearDown() override
    {
        // The panel goes first, while the session, the interface manager and the wrapper it was
        // built on still stand. The application goes last, after the session pointer has its
        // former value back.
        m_pOverhead.reset();
        g_pGameSession = m_pOldSession;
        m_pApp.reset();
    }

    void SetScreen(uint32_t nWidth, uint32_t nHeight)
    {
        // The wrapper and the desktop get the same size, so the size class and the window anchors
        // agree. A panel that already exists is not rebuilt by this: tests call SetScreen before
        // MakePanel, or RebuildLayoutIfResized after it.
        m_pWrapper->m_nWidth = nWidth;
        m_pWrapper->m_nHeight = nHeight;
        g_pGUIManager->m_pDesktop->SetSize(static_cast<int32_t>(nWidth), static_cast<int32_t>(nHeight));
    }

    // A panel whose layout document is the text.
    COverhead& MakePanel(const std::string& sLayout)
    {
        // The file name is fixed, so each call overwrites the document of the call before.
        const std::string sPath = (std::filesystem::temp_directory_path() / "overhead-test.dat").string();
        // The stream is a temporary that closes at the end of this statement, so the whole text is
        // on disk before Load opens the file.
        std::ofstream(sPath, std::ios::binary) << sLayout;
        // This destroys the panel of an earlier call. A reference returned by that call dangles
        // from here on, so a test that makes two panels must carry over what it needs, such as
        // saved bytes, beforehand.
        m_pOverhead = std::make_unique<COverhead>();
        // The result of Load is not checked: a text that is no document still goes on to
        // BuildLayout, which has to cope with it.
        m_pOverhead->m_Layout.Load(sPath.c_str(), CTextTree::ttREAD);
        m_pOverhead->BuildLayout();
        return *m_pOverhead;
    }

    // A session that is a shared game while s_bNetwork is set, at the speed s_fSessionSpeed.
    class CTestSession : public CFakeSession
    {
    public:
        // Both answers follow the one flag, so a test switches between a single-player game and a
        // running network game by setting s_bNetwork.
        bool IsShared() const override { return s_bNetwork; }
        bool IsGameRunning() const override { return s_bNetwork; }
        float GetGameSpeed() const override { return s_fSessionSpeed; }
    };

    // These are static so that the nested session and host classes can read them without a pointer
    // to the fixture. SetUp gives them their starting values again.
    static inline bool s_bNetwork = false;
    static inline float s_fSessionSpeed = 1.0f;
    static inline float s_fLargest = 2.0f;
    static inline int s_nExits = 0;
    // The host offers the speeds up to s_fLargest and counts the ways back to the menu.
    class CTestHost : public CFakeOverheadHost
    {
    public:
        float GetLargestSpeed() const override { return s_fLargest; }
        void ExitToMainMenu() override { ++s_nExits; }
    };
    CTestHost m_Host;
    // Declared after m_Host and therefore destroyed before it, so the scope ends while the host it
    // refers to is still alive.
    CDoorScope<IOverheadHost> m_HostScope{g_pOverheadHost, &m_Host};
    CTestSession m_Session;
    // The session pointer found by SetUp, put back by TearDown. m_Session is a member of the
    // fixture, so a global still pointing at it would dangle once the test ends.
    IGameSession* m_pOldSession = nullptr;
    std::unique_ptr<CRenderTestApp> m_pApp;
    // Obtained from m_pApp and not deleted here; it is not to be used after TearDown resets
    // m_pApp.
    D3DWrapper* m_pWrapper = nullptr;
    std::unique_ptr<COverhead> m_pOverhead;
};

// Negative numbers count back from the anchored edge. On an 800 by 600 screen the main window's
// top is 600 - 150 = 450 and the map window's left is 800 - 146 = 654. There is only a block for
// 800, so larger screens fall back to it.
const char* const SMALL_LAYOUT = "800\n{\n"
                                 "  OverheadWindowLT = 0, -150\n  OverheadWindowRB = 800, 0\n"
                                 "  MapWindowLT = -146, -142\n  MapWindowRB = -4, -4\n"
                                 "  TeletypeLT = 10, 12\n  ConsoleLB = 20, 440\n"
                                 "  BuildDisabled = 0, 0, 32, 32\n  BuildNeutral = 32, 0, 64, 32\n"
                                 "  BuildHighlighted = 64, 0, 96, 32\n  BuildPressed = 96, 0, 128, 32\n"
                                 "  SpeedSliderThumbSize = 120\n"
                                 "}\n";
} // namespace

TEST_F(COverheadTest, LayoutNumbersAreClampedAndMissingOrBadValuesReadZero)
{
    // Big lies outside the 32-bit range on both sides and must be clamped, not wrapped. In Word,
    // "abc" has no leading digits and reads 0, while "12abc" keeps its leading 12.
    COverhead& panel =
        MakePanel("800\n{\n  Big = 99999999999, -99999999999\n  Word = abc, 12abc\n"
                  "  Reversed = 40, 40, 10, 10\n  Color = 300, 20, -5\n  Name = \"Overhead\\x.tga\"\n}\n");
    struct SCase
    {
        const char* m_pszKey;
        int32_t m_nX;
        int32_t m_nY;
    };
    const SCase aCases[] = {
        {"Big", COverhead::LAYOUT_MAX, COverhead::LAYOUT_MIN}, {"Word", 0, 12}, {"Missing", 0, 0}};
    for (const SCase& c : aCases)
    {
        // The anchor is not part of the document: the caller passes it and gets it back in the
        // point, also for a key that is missing.
        const SAnchoredPoint pt = panel.GetLayoutPoint(c.m_pszKey, SAnchoredPoint::apRIGHT_BOTTOM);
        EXPECT_EQ(pt.m_nX, c.m_nX) << c.m_pszKey;
        EXPECT_EQ(pt.m_nY, c.m_nY) << c.m_pszKey;
        EXPECT_EQ(pt.m_nAnchor, SAnchoredPoint::apRIGHT_BOTTOM);
    }
    // Each channel is clamped to 0..255 and the alpha is full: 300 becomes FF, 20 is 14 and -5
    // becomes 00, which gives FFFF1400. A missing colour has three zero channels and so reads as
    // opaque black.
    EXPECT_EQ(panel.GetLayoutColor("Color"), 0xFFFF1400u);
    EXPECT_EQ(panel.GetLayoutColor("Missing"), 0xFF000000u);
    EXPECT_EQ(panel.GetLayoutInt("Missing"), 0);
    // A missing string is a null pointer and not an empty text, so callers have to test it before
    // use.
    EXPECT_EQ(panel.GetLayoutString("Missing"), nullptr);
    // The document holds one backslash here, and it must come through unchanged: the layout's
    // quoted strings do not treat it as an escape.
    EXPECT_STREQ(panel.GetLayoutString("Name"), "Overhead\\x.tga");
    // A reversed rectangle cuts nothing; a well-formed one cuts its size.
    EXPECT_TRUE(panel.GetLayoutSprite("Reversed", "default.tga").IsEmpty());
    // Word gives two numbers where a rectangle has four, so there is no right edge to cut a width
    // from.
    EXPECT_EQ(panel.GetLayoutSprite("Word", "default.tga").m_nWidth, 0);
}

TEST_F(COverheadTest, AMissingClassBlockFallsBackToTheNearestSmallerOne)
{
    struct SCase
    {
        const char* m_pszDocument;
        uint32_t m_nWidth;
        uint32_t m_nHeight;
        int32_t m_nExpectedX; // MenuLT's x of the block taken
    };
    // 1280x1024 has no block of its own and takes 1024. With only 800 and 1600 present, 1280x960
    // goes down to 800 and not up to 1600. When only a larger block exists, or the document is
    // empty or broken, nothing is taken and the keys read 0.
    const SCase aCases[] = {
        {"800 { MenuLT = 8, 0 }\n1024 { MenuLT = 10, 0 }\n", 1280, 1024, 10},
        {"800 { MenuLT = 8, 0 }\n1600 { MenuLT = 16, 0 }\n", 1280, 960, 8},
        {"1600 { MenuLT = 16, 0 }\n", 800, 600, 0},
        {"", 1600, 1200, 0},
        {"not a document {", 800, 600, 0},
    };
    for (const SCase& c : aCases)
    {
        // The size has to be set before MakePanel, because building the layout is what picks the
        // block.
        SetScreen(c.m_nWidth, c.m_nHeight);
        COverhead& panel = MakePanel(c.m_pszDocument);
        EXPECT_EQ(panel.GetLayoutPoint("MenuLT", 1).m_nX, c.m_nExpectedX) << c.m_pszDocument;
        // Every window is built, also from an empty block.
        EXPECT_NE(panel.m_pMainWindow, nullptr);
        EXPECT_EQ(panel.m_aCommandButtons.size(), size_t(COverhead::COMMAND_COUNT));
    }
}

TEST(COverheadSizeClass, ScreenSizesFallIntoFourClasses)
{
    struct SCase
    {
        uint32_t m_nWidth;
        uint32_t m_nHeight;
        int32_t m_nClass;
    };
    // Either side can lift a screen into a class: 1024x600 reaches class 1 by its width alone and
    // 1280x1200 reaches class 3 by its height alone. 1023x767 misses class 1 by one pixel each
    // way, and 1152x864 lies between two classes and stays in the lower one.
    const SCase aCases[] = {{800, 600, 0},   {1023, 767, 0},  {1024, 768, 1},  {1024, 600, 1}, {1280, 960, 2},
                            {1280, 1024, 2}, {1600, 1200, 3}, {1280, 1200, 3}, {1152, 864, 1}};
    for (const SCase& c : aCases)
        EXPECT_EQ(COverhead::GetSizeClass(c.m_nWidth, c.m_nHeight), c.m_nClass)
            << c.m_nWidth << "x" << c.m_nHeight;
}

TEST_F(COverheadTest, TheBuilderPlacesWindowsAtTheirKeysAndEmptyKeysAtTheAnchors)
{
    COverhead& panel = MakePanel(SMALL_LAYOUT);
    const SRect rcMain = panel.m_pMainWindow->GetScreenRect();
    EXPECT_EQ(rcMain.m_nTop, 450);
    EXPECT_EQ(rcMain.m_nRight, 800);
    EXPECT_EQ(panel.m_pMapWindow->GetScreenRect().m_nLeft, 654);
    EXPECT_EQ(panel.m_aptTeletype[0], 10);
    EXPECT_EQ(panel.m_aptTeletype[1], 12);
    EXPECT_EQ(panel.m_aptConsole[1], 440);
    // A window without keys sits at its anchor: the menu button at the main window's right top.
    EXPECT_EQ(panel.m_apResourceFrames[0]->GetScreenRect().m_nLeft, 0);
    // The group keys read 1 to 9, then 0.
    ASSERT_EQ(panel.m_aGroupButtons.size(), 10u);
    for (int i = 0; i < 10; ++i)
    {
        // The digit is not a property of the button but a static text window that is its single
        // child of that type.
        const auto aTexts = panel.m_aGroupButtons[i]->GetChildrenOfType(GWT_STATIC_TEXT);
        ASSERT_EQ(aTexts.size(), 1u);
        EXPECT_EQ(static_cast<CGUIStaticTextWindow*>(aTexts[0])->GetText(),
                  std::u16string(1, static_cast<char16_t>(u'0' + (i + 1) % 10)));
    }
    EXPECT_EQ(panel.m_aGroupNumbers.size(), 100u);
    // Command buttons carry their command ids in table order and start hidden.
    EXPECT_EQ(panel.m_aCommandButtons[4].first->m_nUserID, 18);
    EXPECT_EQ(panel.m_aCommandButtons[15].first->m_nUserID, 5);
    // Entry 0 takes its picture from BuildNeutral, which runs from x 32 to 64, hence the width of
    // 32.
    EXPECT_EQ(panel.m_aCommandButtons[0].first->m_NeutralSprite.m_nWidth, 32);
    EXPECT_TRUE(panel.m_aCommandButtons[0].first->IsHidden());
}

TEST_F(COverheadTest, TheMasksShowEnableCheckAndMarkTheCommandButtonsPackedInRows)
{
    // Build and Go are 32 pixels wide, Aggression 20, Stop 10: the others have no pictures.
    // A command panel 90 pixels wide: Build, Go and Aggression fill its first row.
    std::string sLayout = "800\n{\n  CommandButtonsLT = 0, -100\n  CommandButtonsRB = 90, 0\n";
    // Every picture is written under both spellings of the highlighted state, so a button finds it
    // whichever of the two its key uses. The width is the same in all states, so a button's state
    // cannot shift the row.
    for (const auto& [pszBase, nWidth] : {std::pair<const char*, int>{"Build", 32},
                                          {"Go", 32},
                                          {"Aggression", 20},
                                          {"AggressionIndeterminate", 20},
                                          {"Stop", 10}})
        for (const char* pszState : {"Disabled", "Neutral", "Highlighted", "Heighlighted", "Pressed"})
            sLayout +=
                std::string("  ") + pszBase + pszState + " = 0, 0, " + std::to_string(nWidth) + ", 32\n";
    COverhead& panel = MakePanel(sLayout + "}\n");
    // A command's bit in the masks is its command id, the same number the button carries as
    // m_nUserID.
    const auto Bit = [](int n) { return 1u << n; };
    // Searches by command id because the table is in another order. An unknown id gives two null
    // pointers, which the ASSERT in the loop below catches before they are used.
    const auto Find = [&panel](int32_t nCommand) -> std::pair<CGUIButtonWindow*, CGUIStaticSpriteWindow*>
    {
        for (auto& pair : panel.m_aCommandButtons)
            if (pair.first->m_nUserID == nCommand)
                return pair;
        return {nullptr, nullptr};
    };
    struct SCase
    {
        const char* m_pszName;
        COverhead::SCommandMasks m_Masks;
        // For Build, Go, Aggression, Stop: the x of a shown button, -1 for a hidden one, and its y.
        int32_t m_anX[4];
        int32_t m_anY[4];
    };
    // In the first case Build, Go and Aggression take 32 + 32 + 20 = 84 pixels. Stop needs 10
    // more, and 94 exceeds 90, so it starts a row at y 32. Without Build the others move left to
    // 0, 32 and 52 and end at 62, all in one row. The second case also enables every command,
    // which must not bring the hidden Build back.
    const SCase aCases[] = {
        {"all four: stop starts the second row",
         {Bit(0) | Bit(1) | Bit(8) | Bit(11), Bit(1) | Bit(11), Bit(1), Bit(11), 0},
         {0, 32, 64, 0},
         {0, 0, 0, 32}},
        {"build gone: go moves to the edge",
         {Bit(1) | Bit(8) | Bit(11), ~0u, 0, 0, Bit(8)},
         {-1, 0, 32, 52},
         {0, 0, 0, 0}},
        {"nothing", {}, {-1, -1, -1, -1}, {}},
    };
    const int32_t anCommands[4] = {0, 1, 8, 11};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszName);
        // The same panel serves all cases, so a refresh must also undo the previous one: the last
        // case has to hide buttons the earlier ones showed.
        panel.RefreshCommandButtons(c.m_Masks);
        for (int i = 0; i < 4; ++i)
        {
            const auto [pButton, pMarker] = Find(anCommands[i]);
            ASSERT_NE(pButton, nullptr);
            const uint32_t dwBit = Bit(anCommands[i]);
            EXPECT_EQ(pButton->IsHidden(), c.m_anX[i] < 0) << anCommands[i];
            // A hidden button's position and states are left unchecked; the masks only have to
            // show on buttons the player sees.
            if (c.m_anX[i] < 0)
                continue;
            EXPECT_EQ(pButton->GetRectInParent().m_nLeft, c.m_anX[i]) << anCommands[i];
            EXPECT_EQ(pButton->GetRectInParent().m_nTop, c.m_anY[i]) << anCommands[i];
            // The mask says enabled and the button stores the opposite, so a clear bit means an
            // inactive button.
            EXPECT_EQ(pButton->m_bInactive, (c.m_Masks.m_dwEnabled & dwBit) == 0) << anCommands[i];
            EXPECT_EQ(pButton->IsChecked(), (c.m_Masks.m_dwChecked & dwBit) != 0) << anCommands[i];
            EXPECT_EQ(pButton->IsIndeterminate(), (c.m_Masks.m_dwIndeterminate & dwBit) != 0)
                << anCommands[i];
            EXPECT_EQ(pMarker->IsHidden(), (c.m_Masks.m_dwActive & dwBit) == 0) << anCommands[i];
        }
    }
}

TEST(COverheadSelection, TheSelectionPicksItsFrame)
{
    struct SCase
    {
        int32_t m_nSelected;
        bool m_bOwnOrHidden;
        bool m_bImmobile;
        COverhead::ESelectionFrame m_eFrame;
    };
    // The count decides first: 0 gives the totals and 2 or more gives the group frame, whatever
    // the flags say. The flags matter only for a single selection, and there the immobile flag
    // separates unit from building only when the first flag is true; otherwise both give sfOTHER.
    const SCase aCases[] = {
        {0, true, true, COverhead::sfTOTALS},       {2, true, false, COverhead::sfSEVERAL},
        {5, false, true, COverhead::sfSEVERAL},     {1, true, false, COverhead::sfOWN_UNIT},
        {1, true, true, COverhead::sfOWN_BUILDING}, {1, false, false, COverhead::sfOTHER},
        {1, false, true, COverhead::sfOTHER},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(COverhead::ChooseSelectionFrame(c.m_nSelected, c.m_bOwnOrHidden, c.m_bImmobile), c.m_eFrame)
            << c.m_nSelected << c.m_bOwnOrHidden << c.m_bImmobile;
}

TEST_F(COverheadTest, TheTotalsTakeTheirCountersAndTheOwnFramesBringTheUpgrades)
{
    COverhead& panel = MakePanel(SMALL_LAYOUT);
    // The totals' texts carry their counts.
    const std::string sStrings = (std::filesystem::temp_directory_path() / "overhead-strings.dat").string();
    {
        // The stream lives in a block of its own so that it is closed, and the file complete,
        // before the string table loads it.
        std::ofstream out(sStrings, std::ios::binary);
        for (const char* pszKey :
             {"TotalAllPeopleText", "TotalWorkersText", "TotalFreeWorkersText", "TotalSoldiersText",
              "TotalTechnicsText", "TotalBuildingsText", "TotalWallsText", "TotalTowersText"})
            out << "String\n{\n  Id = \"" << pszKey << "\"\n  English = \"n @COUNT@\"\n}\n";
    }
    CStringTable strings;
    // Checked before the table is installed: a failing ASSERT leaves the test at once, and the
    // global must not then be left pointing at the local table.
    ASSERT_TRUE(strings.Load(sStrings.c_str(), nullptr, "English"));
    const CStringTable* pOldStrings = GetLocalizedTextTable();
    SetLocalizedTextTable(&strings);
    // Each counter holds 100 plus its index, so the number in a text tells which counter it came
    // from. Text 1 must show 102, for instance, because counter 1 is passed over; counters 9 to 11
    // appear in none of the eight texts.
    int32_t anCounters[12];
    for (int k = 0; k < 12; ++k)
        anCounters[k] = 100 + k;
    panel.UpdateTotals(anCounters);
    // People, workers, idle workers, soldiers, machines, buildings, walls, towers.
    const int anExpected[8] = {100, 102, 103, 104, 105, 106, 107, 108};
    for (int i = 0; i < 8; ++i)
    {
        const std::u16string strText = panel.m_apTotalTexts[i]->GetText();
        const std::string sNumber = std::to_string(anExpected[i]);
        // The number is widened character by character, which is enough because it consists of
        // ASCII digits only.
        EXPECT_EQ(strText, u"n " + std::u16string(sNumber.begin(), sNumber.end())) << i;
    }
    SetLocalizedTextTable(pOldStrings);
    // One call switches a whole set of windows: an own building shows its frame together with the
    // upgrade frame and hides the totals. The later sfOTHER must take both away again.
    panel.ShowSelectionFrame(COverhead::sfOWN_BUILDING);
    EXPECT_TRUE(panel.m_pNoSelectedUnitWindow->IsHidden());
    EXPECT_FALSE(panel.m_pFriendlyBuildingFrame->IsHidden());
    EXPECT_FALSE(panel.m_pUnitUpgradeFrame->IsHidden());
    panel.ShowSelectionFrame(COverhead::sfOTHER);
    EXPECT_FALSE(panel.m_pEnemyUnitFrame->IsHidden());
    EXPECT_TRUE(panel.m_pUnitUpgradeFrame->IsHidden());
    EXPECT_TRUE(panel.m_pFriendlyBuildingFrame->IsHidden());
    // Every frame's window is built, and released with the layout.
    EXPECT_EQ(panel.m_aUpgradeButtons.size(), size_t(COverhead::UPGRADE_BUTTONS));
    for (CGUIButtonWindow* pButton : panel.m_apTutorialButtons)
        EXPECT_NE(pButton, nullptr);
    // Releasing also clears the panel's own pointers and lists, so nothing keeps pointing at
    // windows that are gone.
    panel.ReleaseLayout();
    EXPECT_EQ(panel.m_pFriendlyUnitFrame, nullptr);
    EXPECT_TRUE(panel.m_aUpgradeButtons.empty());
}

TEST(COverheadSelection, TheEntityTooltipJoinsTheNameTheResourceLeftAndTheExtraText)
{
    const std::string sStrings = (std::filesystem::temp_directory_path() / "overhead-names.dat").string();
    std::ofstream(sStrings, std::ios::binary)
        << "String\n{\n  Id = \"UnitNameUniversal_WoodSource\"\n"
           "  English = \"Wood\"\n}\n"
           "String\n{\n  Id = \"UnitName_Empty\"\n  English = \"\"\n}\n";
    CStringTable strings;
    ASSERT_TRUE(strings.Load(sStrings.c_str(), nullptr, "English"));
    // The table in use before is kept so that it can be put back before the local one is destroyed
    // at the end of the test.
    const CStringTable* pOldStrings = GetLocalizedTextTable();
    SetLocalizedTextTable(&strings);
    struct SCase
    {
        const char* m_pszKey;
        int32_t m_nLeft;
        std::u16string m_strExtra;
        std::u16string m_strText;
    };
    // The amount left follows the name after a space, and an amount of 0 is not shown. The extra
    // text is appended exactly as given, so it brings its own space, as " (far)" does. With an
    // empty name the amount goes too: 50 left under UnitName_Empty gives no text at all.
    const SCase aCases[] = {
        {"UnitNameUniversal_WoodSource", 120, u"", u"Wood 120"},
        {"UnitNameUniversal_WoodSource", 0, u" (far)", u"Wood (far)"},
        // A name the table lacks or leaves empty shows nothing, unless the command input adds text.
        {"UnitName_Unknown", 0, u"", u""},
        {"UnitName_Empty", 50, u"", u""},
        {"UnitName_Unknown", 0, u"Build here", u"Build here"},
        {"", 0, u"", u""},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(COverhead::GetEntityTooltipText(c.m_pszKey, c.m_nLeft, c.m_strExtra), c.m_strText)
            << c.m_pszKey << " " << c.m_nLeft;
    SetLocalizedTextTable(pOldStrings);
}

TEST_F(COverheadTest, RebuildingKeepsWhatThePlayerSeesAndClampsTheSpeed)
{
    COverhead& panel = MakePanel(SMALL_LAYOUT);
    // The main window and the units counter are put in the opposite state to what a fresh layout
    // might give, so that the checks after the rebuild show the states were carried over.
    panel.m_pMainWindow->SetHidden(true);
    panel.m_pUnitsCounterText->SetHidden(false);
    panel.OnCameraModeButton(panel.m_apCameraModeButtons[2]);
    EXPECT_FALSE(panel.m_apCameraModeButtons[0]->IsChecked());
    panel.SetGameSpeed(2.0f);
    // The largest speed drops below the 2.0 already chosen, so the rebuild has to bring the choice
    // down to 1.5.
    s_fLargest = 1.5f;
    panel.RebuildLayout();
    EXPECT_TRUE(panel.m_pMainWindow->IsHidden());
    EXPECT_FALSE(panel.m_pUnitsCounterText->IsHidden());
    EXPECT_TRUE(panel.m_pGroupCounterText->IsHidden());
    // The camera mode is not carried over: button 2 was chosen above, and after the rebuild the
    // first button is checked again.
    EXPECT_TRUE(panel.m_apCameraModeButtons[0]->IsChecked());
    EXPECT_FLOAT_EQ(panel.GetChosenSpeed(), 1.5f);
    EXPECT_TRUE(panel.m_bNeedsUpdate);

    // The same size class does not rebuild; another one does.
    CGUIWindow* pMain = panel.m_pMainWindow;
    panel.RebuildLayoutIfResized();
    EXPECT_EQ(panel.m_pMainWindow, pMain);
    SetScreen(1024, 768);
    panel.RebuildLayoutIfResized();
    // The class changes although the document has no block for it: the new layout is built from
    // the 800 block again.
    EXPECT_EQ(panel.m_nSizeClass, 1);

    // A network game starts with both side frames hidden and names the alliance panel.
    s_bNetwork = true;
    panel.RebuildLayout();
    EXPECT_TRUE(panel.m_pSpellFrame->IsHidden());
    EXPECT_TRUE(panel.m_bSidePanelHidden);
}

TEST_F(COverheadTest, TheSpeedKeysMoveByQuartersUpToTheLargestSpeed)
{
    COverhead& panel = MakePanel(SMALL_LAYOUT);
    struct SCase
    {
        float m_fLargest;
        float m_fStart;
        bool m_bIncrease;
        float m_fExpected;
    };
    // The keys go to the next quarter in their direction and do not simply add or subtract 0.25:
    // down from 0.9 gives 0.75, not 0.65, and down from 0.1 gives 0. The result stays between 0
    // and the largest speed.
    const SCase aCases[] = {
        {1.5f, 1.0f, true, 1.25f},  {1.5f, 1.25f, true, 1.5f}, {1.5f, 1.5f, true, 1.5f},
        {1.0f, 1.0f, true, 1.0f},   {2.0f, 0.1f, false, 0.0f}, {2.0f, 0.0f, false, 0.0f},
        {2.0f, 0.9f, false, 0.75f},
    };
    for (const SCase& c : aCases)
    {
        s_fLargest = c.m_fLargest;
        g_GameClock.SetChosenSpeed(c.m_fStart);
        if (c.m_bIncrease)
            panel.IncreaseSpeed();
        else
            panel.DecreaseSpeed();
        EXPECT_FLOAT_EQ(panel.GetChosenSpeed(), c.m_fExpected) << c.m_fStart;
        // The slider holds the share of the largest speed and not the speed itself: 1.25 out of
        // 1.5 stands at about 0.83.
        EXPECT_NEAR(panel.m_pSpeedSlider->GetValue(), c.m_fExpected / c.m_fLargest, 0.01f);
        // The keys set the game's clock, which the simulation reads.
        EXPECT_FLOAT_EQ(g_GameClock.GetGameSpeed(), c.m_fExpected) << c.m_fStart;
    }
    // Nothing changes in a network game.
    s_bNetwork = true;
    panel.IncreaseSpeed();
    // 0.75 is what the last case left. The largest speed is 2.0 at this point, so only the network
    // game can be what holds the key back.
    EXPECT_FLOAT_EQ(panel.GetChosenSpeed(), 0.75f);
}

TEST_F(COverheadTest, TheSliderSetsTheSpeedInStepsOfTwoHundredths)
{
    COverhead& panel = MakePanel(SMALL_LAYOUT);
    struct SCase
    {
        float m_fLargest;
        float m_fFraction;
        float m_fExpected;
    };
    // The speed is the fraction times the largest speed, brought to a multiple of 0.02: 0.333 of
    // 2.0 is 0.666 and becomes 0.66.
    const SCase aCases[] = {
        {2.0f, 0.5f, 1.0f}, {2.0f, 0.333f, 0.66f}, {1.0f, 1.0f, 1.0f}, {1.5f, 0.0f, 0.0f}};
    for (const SCase& c : aCases)
    {
        s_fLargest = c.m_fLargest;
        panel.OnSpeedSlider(panel.m_pSpeedSlider, c.m_fFraction);
        EXPECT_FLOAT_EQ(g_GameClock.GetGameSpeed(), c.m_fExpected) << c.m_fFraction;
    }
    // A fraction that is not a number is ignored.
    g_GameClock.SetChosenSpeed(1.25f);
    panel.OnSpeedSlider(panel.m_pSpeedSlider, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(panel.GetChosenSpeed(), 1.25f);
    // A travel below the slider's start gives an empty range: the value is 0.
    COverhead& flat = MakePanel("800 { SpeedSliderThumbSize = 2 }\n");
    flat.m_pSpeedSlider->SetValue(0.7f);
    EXPECT_EQ(flat.m_pSpeedSlider->GetValue(), 0.0f);
}

TEST_F(COverheadTest, TheGameSpeedTakesPauseBoxAndScriptSceneInOrder)
{
    COverhead& panel = MakePanel(SMALL_LAYOUT);
    CFakeAppHost host;
    IAppHost* pOldHost = g_pAppHost;
    g_pAppHost = &host;
    // The steps below build on each other: the scene flag, the pause and the box stay set until a
    // later line clears them. A chosen speed of 0 makes the scene's 1 distinguishable from the
    // choice.
    g_GameClock.SetChosenSpeed(0.0f);
    host.m_bScriptScene = true;
    EXPECT_EQ(panel.GetGameSpeed(), 1.0f); // a scene runs at 1 whatever was chosen
    panel.TogglePause();
    EXPECT_EQ(panel.GetGameSpeed(), 0.0f); // but not over a pause
    EXPECT_FALSE(panel.m_pPauseText->IsHidden());
    panel.TogglePause();
    host.m_bScriptScene = false;
    g_GameClock.SetChosenSpeed(1.25f);
    EXPECT_EQ(panel.GetGameSpeed(), 1.25f);
    g_pGUIManager->ShowMessageBox(u"", u"box", 1);
    EXPECT_EQ(panel.GetGameSpeed(), 0.0f); // an open box stops a single-player game
    // 1.5 differs from the chosen 1.25 and from the 0 of the box, which is still open, so the
    // result below can only come from the session.
    s_fSessionSpeed = 1.5f;
    s_bNetwork = true;
    EXPECT_EQ(panel.GetGameSpeed(), 1.5f); // a network game runs at the session's speed
    g_pGUIManager->CloseMessageBox();
    // The fake host is local to this test, so the global must let go of it before the test
    // returns.
    g_pAppHost = pOldHost;
}

TEST_F(COverheadTest, PauseWaitsForTheScriptsScreensAndTheMenuButtonLeavesAtOnce)
{
    COverhead& panel = MakePanel(SMALL_LAYOUT);
    CMissionScriptManager scripts;
    CMissionScriptManager* pOldScripts = g_pMissionScriptManager;
    g_pMissionScriptManager = &scripts;
    // The number itself does not matter: a value other than NO_WINDOW means that the script has a
    // screen up, and then a pause cannot begin.
    scripts.m_dwLoadingScreenSpriteId = 7;
    panel.TogglePause();
    EXPECT_FALSE(panel.IsPaused());
    scripts.m_dwLoadingScreenSpriteId = CMissionScriptManager::NO_WINDOW;
    panel.TogglePause();
    EXPECT_TRUE(panel.IsPaused());
    // Leaving the pause is always allowed.
    scripts.m_dwStaticPictureWindowId = 3;
    panel.TogglePause();
    EXPECT_FALSE(panel.IsPaused());
    g_pMissionScriptManager = pOldScripts;

    // The handler does not need the button that was pressed, so null is accepted. The exit goes
    // straight to the host, and no message box asks for confirmation.
    panel.OnMenuButton(nullptr);
    EXPECT_EQ(s_nExits, 1);
    EXPECT_EQ(g_pGUIManager->m_pMessageBox, nullptr);
}

TEST_F(COverheadTest, DeactivateAndActivateKeepTheGamePart)
{
    COverhead& panel = MakePanel(SMALL_LAYOUT);
    EXPECT_EQ(panel.m_pGameOverhead, nullptr);
    // The game part does not exist until the first activation. A second activation in a row must
    // keep the same object, because a new one would lose what the part holds.
    panel.Activate(true);
    CGameOverhead* pPart = panel.m_pGameOverhead;
    ASSERT_NE(pPart, nullptr);
    panel.Activate(true);
    EXPECT_EQ(panel.m_pGameOverhead, pPart);
    // Deactivating moves the pointer to m_pParkedGameOverhead and does not destroy the object, so
    // the next activation can take the very same part back.
    panel.Deactivate(true);
    EXPECT_EQ(panel.m_pGameOverhead, nullptr);
    EXPECT_EQ(panel.m_pParkedGameOverhead, pPart);
    panel.Activate(true);
    EXPECT_EQ(panel.m_pGameOverhead, pPart);
}

TEST(COverheadBars, ColoursFollowTheShareOfHitPoints)
{
    struct SCase
    {
        float m_fShare;
        uint32_t m_dwColor;
        float m_fShown;
    };
    // Both limits belong to the better colour: 0.8 is still green and 0.4 still yellow. At 0 or
    // below the colour is black and the share is turned into 1, so the bar is drawn at full length
    // and not at a zero or negative one.
    const SCase aCases[] = {{1.0f, 0xFF00FF00u, 1.0f},   {0.8f, 0xFF00FF00u, 0.8f},
                            {0.79f, 0xFFFFFF00u, 0.79f}, {0.4f, 0xFFFFFF00u, 0.4f},
                            {0.39f, 0xFFFF0000u, 0.39f}, {0.0f, 0xFF000000u, 1.0f},
                            {-3.0f, 0xFF000000u, 1.0f}};
    for (const SCase& c : aCases)
    {
        // GetHealthColor takes the share by reference and may change it, so it works on a copy and
        // the case keeps its input.
        float fShare = c.m_fShare;
        EXPECT_EQ(COverhead::GetHealthColor(fShare), c.m_dwColor) << c.m_fShare;
        EXPECT_EQ(fShare, c.m_fShown);
    }
}

TEST(COverheadBars, TheSpeedTooltipSnapsToQuartersWithinTwo)
{
    // The percentage is largest speed times fraction times 100. 98.5 lies within two of 100 and
    // snaps to it; 96.9 is more than two away and is only rounded, to 97. A value that is not a
    // number gives 0.
    EXPECT_EQ(COverhead::GetSpeedPercent(1.0f, 0.985f), 100);
    EXPECT_EQ(COverhead::GetSpeedPercent(1.0f, 0.969f), 97);
    EXPECT_EQ(COverhead::GetSpeedPercent(2.0f, 1.0f), 200);
    EXPECT_EQ(COverhead::GetSpeedPercent(2.0f, 0.0f), 0);
    EXPECT_EQ(COverhead::GetSpeedPercent(1.0f, std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(COverheadBars, StarsStandAThirdOfTheBarApartUpToFiveAndCloserBeyond)
{
    // A level has one star fewer than its number, and the second argument counts those stars from
    // 0.
    const int32_t nWidth = 21, nLeft = 100, nStar = 8;
    // Level 4: three stars a third of the bar apart (less the star's share).
    const float fStep4 =
        COverhead::GetStarX(4, 1, nLeft, nWidth, nStar) - COverhead::GetStarX(4, 0, nLeft, nWidth, nStar);
    // A third of the bar is 21 / 3 = 7, less the star's width shared among three stars, 8 / 3,
    // which leaves about 4.33 between neighbours.
    EXPECT_NEAR(fStep4, 21.0f / 3.0f - 8.0f / 3.0f, 1e-4f);
    // Level 8: seven stars at 5/8 of that step.
    const float fStep8 =
        COverhead::GetStarX(8, 1, nLeft, nWidth, nStar) - COverhead::GetStarX(8, 0, nLeft, nWidth, nStar);
    // From level 6 on the step shrinks by 5 over the level: 7 * 5 / 8 = 4.375, less 8 / 7 for the
    // seven stars, leaves about 3.23.
    EXPECT_NEAR(fStep8, 21.0f / 3.0f * 5.0f / 8.0f - 8.0f / 7.0f, 1e-4f);
    // The row of steps is centred over the bar: one star starts half a step left of the middle.
    EXPECT_NEAR(COverhead::GetStarX(2, 0, nLeft, nWidth, nStar), nLeft + 10.5f - 3.5f, 1e-4f);
}

namespace
{
// The section saved from a panel, as bytes.
std::vector<uint8_t> SaveSection(COverhead& panel)
{
    // The inner block closes the file before it is read back. The checks are EXPECT because a
    // function that returns a value cannot use ASSERT.
    const std::string sPath = (std::filesystem::temp_directory_path() / "overhead-section.bin").string();
    {
        CBinaryFile file;
        EXPECT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE));
        EXPECT_TRUE(panel.SaveLoad(file, true));
    }
    std::ifstream in(sPath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool LoadSection(COverhead& panel, const std::vector<uint8_t>& aBytes)
{
    // SaveLoad serves both directions and its flag chooses: true writes, false reads. The
    // temporary stream has closed the file before it is opened for reading, and the result tells
    // whether the section was accepted.
    const std::string sPath = (std::filesystem::temp_directory_path() / "overhead-section.bin").string();
    std::ofstream(sPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(aBytes.data()), static_cast<std::streamsize>(aBytes.size()));
    CBinaryFile file;
    return file.Open(sPath.c_str(), CBinaryFile::OPEN_READ) && panel.SaveLoad(file, false);
}
} // namespace

TEST_F(COverheadTest, TheSavedSectionRestoresTheStateAndSavesTheSameBytesAgain)
{
    COverhead& panel = MakePanel(SMALL_LAYOUT);
    panel.TogglePause();
    g_GameClock.SetChosenSpeed(1.25f);
    panel.m_strMissionDescription = u"Hold the ford";
    panel.m_strTutorialReminder = u"Press F1";
    panel.m_bSidePanelHidden = true;
    // The map's edges must lie within 0 to 256, and the bottom here is the upper limit itself. The
    // bytes set below include the last one of the black-and-white array, so a section cut short by
    // one byte would show.
    panel.m_nMapLeft = 3;
    panel.m_nMapTop = 4;
    panel.m_nMapRight = 250;
    panel.m_nMapBottom = 256;
    panel.m_abyRevealedPicture[300] = 0x7F;
    panel.m_abyRevealedColor[5] = 0x81;
    panel.m_abyRevealedBW[8191] = 0x01;
    panel.m_pGroupCounterText->SetHidden(false);
    panel.m_nCounterPlayer = 2;
    panel.m_nCounterGroup = 5;
    panel.m_nCounterArgs = 1;
    panel.m_strCounterText = u"Knights";
    const std::vector<uint8_t> aSaved = SaveSection(panel);

    // The first panel is destroyed here; only the bytes in aSaved carry its state on.
    COverhead& loaded = MakePanel(SMALL_LAYOUT);
    // The held key and the time of the last reveal belong to the moment and not to the saved game.
    // They are set here so that the load can be seen to reset them, to false and -10.
    loaded.m_bActionKeyHeld = true;
    loaded.m_dLastRevealTime = 50.0;
    ASSERT_TRUE(LoadSection(loaded, aSaved));
    EXPECT_TRUE(loaded.IsPaused());
    EXPECT_FALSE(loaded.m_pPauseText->IsHidden());
    EXPECT_FLOAT_EQ(loaded.GetChosenSpeed(), 1.25f);
    EXPECT_NEAR(loaded.m_pSpeedSlider->GetValue(), 1.25f / 2.0f, 0.01f);
    EXPECT_EQ(loaded.m_strMissionDescription, u"Hold the ford");
    EXPECT_EQ(loaded.m_strTutorialReminder, u"Press F1");
    EXPECT_TRUE(loaded.m_bSidePanelHidden);
    EXPECT_EQ(loaded.m_nMapBottom, 256);
    EXPECT_EQ(loaded.m_abyRevealedPicture[300], 0x7F);
    EXPECT_EQ(loaded.m_abyRevealedColor[5], 0x81);
    EXPECT_EQ(loaded.m_abyRevealedBW[8191], 0x01);
    EXPECT_TRUE(loaded.m_pUnitsCounterText->IsHidden());
    EXPECT_FALSE(loaded.m_pGroupCounterText->IsHidden());
    EXPECT_EQ(loaded.m_nCounterGroup, 5);
    EXPECT_EQ(loaded.m_strCounterText, u"Knights");
    EXPECT_FALSE(loaded.m_bActionKeyHeld);
    EXPECT_EQ(loaded.m_dLastRevealTime, -10.0);
    // Comparing whole sections also covers fields without a check of their own, such as
    // m_nCounterPlayer and m_nCounterArgs.
    EXPECT_EQ(SaveSection(loaded), aSaved);
}

// A whole section read while a later part of the saved game refuses it: until the end of the load
// the section stands in the panel, and the refusal gives back every field it replaced, the ground
// the running game had revealed among them. An accepted load keeps the section.
TEST_F(COverheadTest, ALoadRefusedAfterTheSectionGivesBackTheRunningPanel)
{
    COverhead& saved = MakePanel(SMALL_LAYOUT);
    saved.TogglePause();
    g_GameClock.SetChosenSpeed(1.25f);
    saved.m_strMissionDescription = u"Hold the ford";
    saved.m_nMapRight = 250;
    saved.m_abyRevealedPicture[300] = 0x7F;
    saved.m_abyRevealedColor[5] = 0x81;
    saved.m_pGroupCounterText->SetHidden(false);
    saved.m_strCounterText = u"Knights";
    const std::vector<uint8_t> aSaved = SaveSection(saved);

    COverhead& running = MakePanel(SMALL_LAYOUT);
    // The clock is global and the saved panel left it paused, so the running game has to end the
    // pause itself.
    g_GameClock.SetPaused(false);
    g_GameClock.SetChosenSpeed(0.5f);
    running.m_strMissionDescription = u"Running";
    running.m_strTutorialReminder = u"Press F1";
    running.m_nMapLeft = 7;
    running.m_abyRevealedPicture[40] = 0xFF;
    running.m_abyRevealedColor[7] = 0x10;
    running.m_abyRevealedBW[9] = 0x20;
    // The colour bytes were written straight into the array, so the panel has to be told about the
    // reveal; IsAnythingRevealed is checked after the refusal.
    running.NoteColourReveal();
    running.m_nCounterGroup = 3;
    running.m_bActionKeyHeld = true;
    running.m_dLastRevealTime = 50.0;
    // The running game's section is taken before the load and is the measure for what the refusal
    // must give back.
    const std::vector<uint8_t> aRunning = SaveSection(running);

    ASSERT_TRUE(LoadSection(running, aSaved));
    // The arrays are replaced and not merged: byte 7 was 0x10 in the running game and 0 in the
    // saved one, and reads 0 while the load is pending.
    EXPECT_EQ(running.m_abyRevealedColor[7], 0);
    EXPECT_TRUE(running.IsPaused());
    running.EndLoad(false);
    EXPECT_EQ(SaveSection(running), aRunning);
    // Equal sections prove only what a section holds. The checks that follow also cover the state
    // outside it: the texts' visibility, the slider, the held key, the reveal time and the flag to
    // restore the map.
    EXPECT_EQ(running.m_abyRevealedPicture[40], 0xFF);
    EXPECT_EQ(running.m_abyRevealedColor[7], 0x10);
    EXPECT_TRUE(running.IsAnythingRevealed());
    EXPECT_FALSE(running.IsPaused());
    EXPECT_TRUE(running.m_pPauseText->IsHidden());
    EXPECT_NEAR(running.m_pSpeedSlider->GetValue(), 0.5f / 2.0f, 0.01f);
    EXPECT_TRUE(running.m_pGroupCounterText->IsHidden());
    EXPECT_TRUE(running.m_bActionKeyHeld);
    EXPECT_EQ(running.m_dLastRevealTime, 50.0);
    EXPECT_FALSE(running.m_bRestoreMapReveal);

    // The same bytes once more, now accepted: the panel matches the saved game, the held key stays
    // cleared, and the map's reveal is marked for restoring.
    ASSERT_TRUE(LoadSection(running, aSaved));
    running.EndLoad(true);
    EXPECT_EQ(SaveSection(running), aSaved);
    EXPECT_FALSE(running.m_bActionKeyHeld);
    EXPECT_TRUE(running.m_bRestoreMapReveal);
}

TEST_F(COverheadTest, ADamagedSectionFailsTheLoadAndKeepsTheRunningPanel)
{
    COverhead& panel = MakePanel(SMALL_LAYOUT);
    g_GameClock.SetChosenSpeed(1.5f);
    panel.m_strMissionDescription = u"Mission";
    const std::vector<uint8_t> aGood = SaveSection(panel);
    // Offsets: the section's marker and the empty game part (its markers; the hits' markers and
    // count; the ticker's markers, two colours and count; two entity lists of marker, count and
    // marker; the mark count), then the fields.
    const size_t nGamePart = 4 + (4 + 4 + 4) + (4 + 8 + 4 + 4) + 2 * (4 + 4 + 4) + 4 + 4;
    // The parts above add up to 68 bytes, so with the section's marker the pause flag stands at
    // 72. A field added to the section or to an empty game part moves every offset after it and
    // has to be entered here.
    const size_t nPaused = 4 + nGamePart;
    const size_t nSpeed = nPaused + 1;
    const size_t nMission = nSpeed + 4;
    // A text is a four-byte count followed by two bytes per character; "Mission" has seven. The
    // reminder and the counter text are empty and take only their counts.
    const size_t nReminder = nMission + 4 + 2 * 7;
    const size_t nSidePanel = nReminder + 4;
    const size_t nMap = nSidePanel + 1;
    // The map's four edges take 16 bytes, the picture 65536 and the two other arrays 8192 each.
    const size_t nCounters = nMap + 16 + 65536 + 2 * 8192;
    const size_t nTypes = nCounters + 2 + 12 + 4;
    struct SCase
    {
        const char* m_pszWhat;
        size_t m_nOffset;
        std::vector<uint8_t> m_aBytes;
    };
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    std::vector<uint8_t> aNaN(4);
    std::memcpy(aNaN.data(), &fNaN, 4);
    // The numbers are written low byte first: 0x11, 0x27 is a count of 10001, four times 0xFF is
    // -1, and 1, 1 is 257. A count of 65535 would need 131070 bytes, more than the whole section
    // has. The bottom edge is the fourth of the map's numbers, hence the 12.
    const SCase aCases[] = {
        {"pause flag 2", nPaused, {2}},
        {"speed not a number", nSpeed, aNaN},
        {"mission text too long", nMission, {0x11, 0x27, 0, 0}},
        {"mission text past the end", nMission, {0xFF, 0xFF, 0, 0}},
        {"negative text count", nReminder, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"side-panel flag 7", nSidePanel, {7}},
        {"map left -1", nMap, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"map bottom 257", nMap + 12, {1, 1, 0, 0}},
        {"counter flag 3", nCounters, {3}},
        {"unit types beyond the table", nTypes, {1, 0, 0, 0}},
        {"end marker", aGood.size() - 3, {'X'}},
    };
    for (const SCase& c : aCases)
    {
        std::vector<uint8_t> aBad = aGood;
        // Makes sure that the damage overwrites existing bytes, since the copy below does not
        // enlarge the vector.
        ASSERT_LE(c.m_nOffset + c.m_aBytes.size(), aBad.size()) << c.m_pszWhat;
        std::copy(c.m_aBytes.begin(), c.m_aBytes.end(),
                  aBad.begin() + static_cast<std::ptrdiff_t>(c.m_nOffset));
        // A fresh panel for each case, with a speed and a text that differ from those in the
        // section. A load that applied some fields before it failed would show up as 1.5 or
        // "Mission".
        COverhead& running = MakePanel(SMALL_LAYOUT);
        g_GameClock.SetChosenSpeed(0.5f);
        running.m_strMissionDescription = u"Running";
        EXPECT_FALSE(LoadSection(running, aBad)) << c.m_pszWhat;
        EXPECT_FLOAT_EQ(running.GetChosenSpeed(), 0.5f) << c.m_pszWhat;
        EXPECT_EQ(running.m_strMissionDescription, u"Running") << c.m_pszWhat;
        EXPECT_FALSE(running.IsPaused()) << c.m_pszWhat;
    }
    // A speed beyond the largest is clamped, not refused.
    std::vector<uint8_t> aFast = aGood;
    const float fFast = 9.0f;
    std::memcpy(aFast.data() + nSpeed, &fFast, 4);
    COverhead& running = MakePanel(SMALL_LAYOUT);
    ASSERT_TRUE(LoadSection(running, aFast));
    // 9.0 is a proper number, so the section is accepted and the speed is brought down to the
    // host's largest, 2.0.
    EXPECT_FLOAT_EQ(running.GetChosenSpeed(), 2.0f);
}

TEST_F(COverheadTest, TheDestructorRemovesEveryConsoleEntry)
{
    CConsole console;
    console.Init(&m_pApp->Settings(), nullptr);
    CConsole* pOldConsole = g_pConsole;
    g_pConsole = &console;
    {
        // The panel is a local in a block of its own, so its destructor runs at the closing brace
        // while g_pConsole still points at the console whose entries it has to remove.
        COverhead panel;
        panel.Init();
        for (const char* pszName : COverhead::s_apszConsoleEntries)
            EXPECT_TRUE(console.HasEntry(pszName)) << pszName;
        EXPECT_TRUE(panel.m_pMainWindow == nullptr || panel.m_pMainWindow->IsHidden());
        // Init alone makes no game part; that waits for Activate.
        EXPECT_EQ(panel.m_pGameOverhead, nullptr);
    }
    // An entry left behind would outlive the panel it belongs to, so the same list is checked
    // again after the panel is gone.
    for (const char* pszName : COverhead::s_apszConsoleEntries)
        EXPECT_FALSE(console.HasEntry(pszName)) << pszName;
    g_pConsole = pOldConsole;
}
