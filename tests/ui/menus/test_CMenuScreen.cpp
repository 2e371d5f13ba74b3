/*
 * Tests the base menu screen: the frame and common buttons it creates, the column it stacks
 * controls in, the hint line, and how clicks, slider moves and Escape reach its virtual
 * operations. CLoggingScreen records those operations and can run a callback from inside them.
 * MenuScreenTest gives it real fonts and a mouse, so expected places are worked out from the
 * screen size and measured text. MenuSwitchTest hands such a screen to a CMenuManager, and its
 * callbacks replace the screen while one of its own controls is still dispatching. Fonts must be
 * loaded before a screen is created, as button widths follow the measured labels.
 */
#include "core/CTextTree.h"
#include "support/DoorScope.h"
#include "support/FakeMenuHost.h"
#include "support/GuiTestBed.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIDropDownWindow.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUISliderWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"
#include "ui/WindowTestBed.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuScreen.h"
#include "ui/menus/CMenuTag.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace WindowTests;

namespace
{
// Expected positions are written as offsets from this size, because the controls are placed from
// the right and bottom edges.
constexpr int32_t SCREEN_W = 800;
constexpr int32_t SCREEN_H = 600;

using Rect = std::vector<int32_t>;
// A window's screen rectangle as left, top, right, bottom.
Rect Corners(CGUIWindow* pWindow)
{
    const SRect rc = pWindow->GetScreenRect();
    return {rc.m_nLeft, rc.m_nTop, rc.m_nRight, rc.m_nBottom};
}

// A screen that logs what reaches its virtual operations and may act from inside OnButton.
class CLoggingScreen : public CMenuScreen
{
public:
    // The log belongs to the caller and must outlive the screen; entries stay readable after the
    // screen is deleted.
    explicit CLoggingScreen(std::vector<std::string>* pLog) : m_pLog(pLog) {}

    void OnButton(CGUIButtonWindow* pButton) override
    {
        // Logged before the callback runs, since the callback may delete this screen. Nothing
        // after it may touch a member.
        m_pLog->push_back("button " + std::to_string(GetMenuID(pButton)));
        if (m_OnButton)
            m_OnButton(pButton);
    }
    void OnSlider(CGUISliderWindow* pSlider, float fValue) override
    {
        // Logs the value as a rounded percentage, which keeps float noise out of the comparison:
        // 0.25 becomes 25.5 and is cut to 25.
        m_pLog->push_back("slider " + std::to_string(GetMenuID(pSlider)) + " " +
                          std::to_string(static_cast<int>(fValue * 100.0f + 0.5f)));
        // As in OnButton, the callback comes last because the screen may be gone when it returns.
        if (m_OnSlider)
            m_OnSlider();
    }

    // Empty unless a test sets them. They are members, so a callback that deletes its screen
    // destroys its own closure while it runs.
    std::function<void(CGUIButtonWindow*)> m_OnButton;
    std::function<void()> m_OnSlider;

private:
    std::vector<std::string>* m_pLog;
};

class MenuScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Labels are measured in the fixture font (8 pixels a glyph, 1 between; unknown codes draw
        // the first glyph).
        const std::string strPath = ::testing::TempDir() + "MenuFont.dat";
        {
            // The inner block closes the stream, so the whole document is on disk before it is
            // loaded by path.
            std::ofstream file(strPath, std::ios::binary);
            file << CGuiTestBed::FixtureFontDocument();
        }
        CTextTree document;
        // Parsed into memory here, so the file can be removed at once. The document itself stays
        // in scope until the fonts have loaded from it.
        ASSERT_TRUE(document.Load(strPath.c_str(), CTextTree::ttREAD));
        std::remove(strPath.c_str());
        const CTextTreeNode* apDocuments[1] = {&document};
        // The three fonts share one document, so a text measured in one of them has the same width
        // in the others.
        for (int32_t nFont : {CGUIManager::gfUI, CGUIManager::gfMENU_HIGHLIGHTED, CGUIManager::gfMENU})
            ASSERT_TRUE(m_Bed.m_pManager->GetFont(nFont).Load("UI", "English", apDocuments, 1));
        m_pScreen = new CLoggingScreen(&m_Log);
        // No manager: these tests use the screen alone. MenuSwitchTest passes a real one.
        m_pScreen->Create(nullptr);
    }
    // A test that deletes the screen itself sets the pointer to null, which makes this delete
    // harmless.
    void TearDown() override { delete m_pScreen; }

    static int32_t TextWidth(const std::u16string& str)
    {
        // Measures with the font of the buttons' first label slot, so that expected widths follow
        // the same glyphs as the buttons do.
        return g_pGUIManager->GetFont(CGUIManager::gfMENU_HIGHLIGHTED).MeasureText(str).m_nWidth;
    }
    // Runs a frame with the mouse at the point, which is what lets controls notice that it entered
    // or left them.
    void Move(int32_t nX, int32_t nY) { m_Bed.Frame(0.0f, nX, nY); }
    void ClickAt(int32_t nX, int32_t nY)
    {
        // The mouse is moved there first, so the control is already hovered when the press and the
        // release follow at the same point.
        Move(nX, nY);
        m_Bed.Click(nX, nY, true);
        m_Bed.Click(nX, nY, false);
    }
    // Integer midpoint of the screen rectangle. The first menu button spans 534 to 800 and 105 to
    // 160, which gives 667 and 132.
    static void CenterOf(CGUIWindow* pWindow, int32_t& nX, int32_t& nY)
    {
        const SRect rc = pWindow->GetScreenRect();
        nX = (rc.m_nLeft + rc.m_nRight) / 2;
        nY = (rc.m_nTop + rc.m_nBottom) / 2;
    }
    std::u16string Hint() const { return m_pScreen->m_pHintText->GetText(); }

    // Declared first and so destroyed last: the host scope and the screen, which TearDown deletes,
    // both go while the window manager still exists.
    CWindowTestBed m_Bed{true, SCREEN_W, SCREEN_H};
    CFakeMenuHost m_MenuHost;
    CDoorScope<IMenuHost> m_MenuHostScope{g_pMenuHost, &m_MenuHost};
    std::vector<std::string> m_Log;
    CLoggingScreen* m_pScreen = nullptr;
};

TEST_F(MenuScreenTest, CommonFrameCoversTheScreenWithHiddenCommonButtons)
{
    CMenuScreen& s = *m_pScreen;
    EXPECT_EQ(s.m_pRoot->GetParent(), m_Bed.m_pManager->m_pDesktop);
    EXPECT_EQ(Corners(s.m_pRoot), (Rect{0, 0, SCREEN_W, SCREEN_H}));
    EXPECT_TRUE(s.m_pBackground->m_bStretched);
    EXPECT_EQ(Corners(s.m_pBackground), (Rect{0, 0, SCREEN_W, SCREEN_H}));

    // The hint grows upward from 36 pixels above the bottom, 20 from the left.
    EXPECT_EQ(s.m_pHintText->GetWrapWidth(), 400);
    EXPECT_TRUE(s.m_pHintText->m_bOutline);
    EXPECT_FALSE(s.m_pHintText->m_bShadow);
    EXPECT_TRUE(Hint().empty());
    s.SetHint(u"abc abc abc");
    const SRect rcHint = s.m_pHintText->GetScreenRect();
    EXPECT_EQ(rcHint.m_nLeft, 20);
    EXPECT_EQ(rcHint.m_nBottom, SCREEN_H - 36);

    // OK is at least as wide as its resting picture (160), so no state shows a strip of it.
    const int32_t nOK = std::max(TextWidth(u"Menu_OK"), 160);
    // The text ids themselves are measured, as they are what the buttons show here.
    const int32_t nCancel = TextWidth(u"Menu_Cancel");
    ASSERT_GT(nCancel, 0);
    struct SCase
    {
        CGUIButtonWindow* m_pButton;
        int32_t m_nID;
        int32_t m_nLeft;
        int32_t m_nWidth;
        const char* m_pszSound;
        const char16_t* m_pszHint;
    };
    // OK is 160 wide, so it starts at 800 - 160 - 40 = 600. Cancel ends at 800 - 160 - 60 = 580,
    // 20 pixels to its left. Back and Cancel share id 100, so a handler sees the same command from
    // either.
    const SCase aCases[] = {
        {s.m_pBack, 100, SCREEN_W - 266, 266, "UI\\Out.wav", u"Menu_Back_Hint"},
        {s.m_pCancel, 100, SCREEN_W - nCancel - nOK - 60, nCancel, "UI\\Out.wav", u"Menu_Cancel_Hint"},
        {s.m_pOK, 101, SCREEN_W - nOK - 40, nOK, "UI\\Ok.wav", u"Menu_OK_Hint"},
    };
    const uint32_t adwColors[CGUIButtonWindow::LABEL_COLORS] = {0xFF808080u, 0xFFFFFFFFu, 0xFFDCDCDCu,
                                                                0xFFFFFFFFu};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszSound);
        // An ASSERT, because the rest of the pass dereferences the button.
        ASSERT_NE(c.m_pButton, nullptr);
        // The common buttons exist from creation but start hidden; tests that click one show it
        // first.
        EXPECT_TRUE(c.m_pButton->IsHidden());
        EXPECT_EQ(GetMenuID(c.m_pButton), c.m_nID);
        EXPECT_EQ(GetMenuTag(c.m_pButton)->m_strHint, c.m_pszHint);
        EXPECT_EQ(c.m_pButton->m_strClickSound, c.m_pszSound);
        EXPECT_FALSE(c.m_pButton->m_bPixelExact);
        const SRect rc = c.m_pButton->GetScreenRect();
        EXPECT_EQ(rc.m_nLeft, c.m_nLeft);
        EXPECT_EQ(rc.m_nTop, SCREEN_H - 100);
        EXPECT_EQ(rc.GetWidth(), c.m_nWidth);
        EXPECT_EQ(rc.GetHeight(), 64);
        uint32_t adwLabel[CGUIButtonWindow::LABEL_COLORS];
        c.m_pButton->GetTextColors(adwLabel);
        // Copied into vectors so that the contents are compared, not the addresses of two arrays.
        EXPECT_EQ(std::vector<uint32_t>(adwLabel, adwLabel + 4),
                  std::vector<uint32_t>(adwColors, adwColors + 4));
        EXPECT_EQ(c.m_pButton->m_apLabelFont[0], &g_pGUIManager->GetFont(CGUIManager::gfMENU_HIGHLIGHTED));
        EXPECT_EQ(c.m_pButton->m_apLabelFont[3], &g_pGUIManager->GetFont(CGUIManager::gfMENU));
        EXPECT_FALSE(c.m_pButton->m_bLabelShadow);
        EXPECT_FALSE(c.m_pButton->m_bLabelOutline);
    }
    // OK keeps its fixed neutral cut.
    EXPECT_EQ(s.m_pOK->m_NeutralSprite.m_nWidth, 160);
}

TEST_F(MenuScreenTest, ColumnRowsStackButtonsSlidersAndDropDowns)
{
    CMenuScreen& s = *m_pScreen;
    CGUIButtonWindow* pFirst = s.AddMenuButton(u"a", u"first", 1, 55);
    CGUIButtonWindow* pSecond = s.AddMenuButton(u"b", u"second", 2, 55);
    CGUIStaticTextWindow* pLabel = nullptr;
    // The label comes back through the pointer argument; other tests pass null when they do not
    // need it.
    CGUISliderWindow* pSlider = s.AddSlider(u"slider", 3, 0.5f, &pLabel, 55);
    CGUIDropDownWindow* pDropDown = s.AddDropDown(u"c", u"drop", 55, false);
    ASSERT_NE(pSlider, nullptr);
    ASSERT_NE(pLabel, nullptr);
    ASSERT_NE(pDropDown, nullptr);

    struct SCase
    {
        const char* m_pszWhat;
        CGUIWindow* m_pWindow;
        int32_t m_nLeft;
        int32_t m_nTop;
    };
    // Each call takes its height from the column, which starts at 105: the buttons stand at 105
    // and 160, leaving 215. The slider's row puts the label 15 below that, at 230, and the track
    // 35 below, at 250. The next row is again 55 further, so the drop-down stands at 270.
    const SCase aCases[] = {
        {"first button", pFirst, SCREEN_W - 266, 105}, {"second button", pSecond, SCREEN_W - 266, 160},
        {"slider", pSlider, SCREEN_W - 350, 250},      {"slider label", pLabel, SCREEN_W - 266, 230},
        {"drop-down", pDropDown, SCREEN_W - 266, 270},
    };
    for (const SCase& c : aCases)
    {
        const SRect rc = c.m_pWindow->GetScreenRect();
        EXPECT_EQ(rc.m_nLeft, c.m_nLeft) << c.m_pszWhat;
        EXPECT_EQ(rc.m_nTop, c.m_nTop) << c.m_pszWhat;
    }
    EXPECT_EQ(pFirst->GetScreenRect().GetHeight(), 55);
    // Controls are kept by kind, in the order they were added. Sliders and drop-downs must not
    // appear in the button list.
    EXPECT_EQ(s.m_vecButtons, (std::vector<CGUIButtonWindow*>{pFirst, pSecond}));
    EXPECT_EQ(s.m_vecSliders, std::vector<CGUISliderWindow*>{pSlider});
    EXPECT_EQ(s.m_vecSliderLabels, std::vector<CGUIStaticTextWindow*>{pLabel});
    EXPECT_EQ(s.m_vecDropDowns, std::vector<CGUIDropDownWindow*>{pDropDown});

    // Tags: the command id and hint; a drop-down's button carries -1.
    EXPECT_EQ(GetMenuID(pSecond), 2);
    EXPECT_EQ(GetMenuID(pSlider), 3);
    // The real commands come from the items of the drop-down, which carry ids of their own.
    EXPECT_EQ(GetMenuID(pDropDown), -1);
    EXPECT_EQ(GetMenuTag(pDropDown)->m_strHint, u"drop");
    EXPECT_EQ(pSecond->m_strClickSound, "UI\\In.wav");
    // Compared with a tolerance, since the slider need not hold exactly the value it was given.
    EXPECT_NEAR(pSlider->GetValue(), 0.5f, 0.01f);
    // The slider's value was set before its listener: nothing reached OnSlider.
    EXPECT_TRUE(m_Log.empty());
    // Each drop-down look cuts its own picture.
    EXPECT_EQ(pDropDown->m_NeutralSprite.m_nWidth, 217);
    // The last argument picks the look: false cuts a picture 217 wide, true one 266 wide.
    EXPECT_EQ(s.AddDropDown(u"d", u"", 40, true)->m_NeutralSprite.m_nWidth, 266);
}

TEST_F(MenuScreenTest, WideLabelWidensItsButtonAtTheSameRightEdge)
{
    struct SCase
    {
        // An offset from the right edge, hence negative: -266 starts the column at 534 and leaves
        // it 266 wide.
        int32_t m_nColumnX;
        std::u16string m_strLabel;
    };
    const SCase aCases[] = {
        {-266, u"abc"},
        {-266, std::u16string(40, u'a')},
        {-100, std::u16string(20, u'b')},
    };
    for (const SCase& c : aCases)
    {
        // Read when a button is added, so setting it here moves just the buttons added after it.
        m_pScreen->m_nColumnX = c.m_nColumnX;
        CGUIButtonWindow* pButton = m_pScreen->AddMenuButton(c.m_strLabel, u"", 1, 42);
        // The wider of column and label wins. In the -100 column, 20 glyphs of 8 pixels need at
        // least 160, so the button must grow past 100.
        const int32_t nExpected = std::max(-c.m_nColumnX, TextWidth(c.m_strLabel));
        const SRect rc = pButton->GetScreenRect();
        EXPECT_EQ(rc.GetWidth(), nExpected) << c.m_strLabel.size();
        // The extra width goes to the left; growing to the right would push the button off the
        // screen.
        EXPECT_EQ(rc.m_nRight, SCREEN_W) << c.m_strLabel.size();
    }
    // The case table does reach past the column.
    EXPECT_GT(TextWidth(std::u16string(40, u'a')), 266);
    // Without these two checks a narrower font would leave just the column width tested, and the
    // loop would still pass.
    EXPECT_GT(TextWidth(std::u16string(20, u'b')), 100);
}

TEST_F(MenuScreenTest, EscapePressesBackElseCancelElseNothing)
{
    struct SCase
    {
        bool m_bBack;
        bool m_bCancel;
        bool m_bOK;
        const char* m_pszPressed; // null: nothing
    };
    // OK is shown in some rows to prove that Escape never falls through to it.
    const SCase aCases[] = {
        {true, true, true, "back"},    {true, false, false, "back"},   {false, true, true, "cancel"},
        {false, false, true, nullptr}, {false, false, false, nullptr},
    };
    for (const SCase& c : aCases)
    {
        m_pScreen->m_pBack->SetHidden(!c.m_bBack);
        m_pScreen->m_pCancel->SetHidden(!c.m_bCancel);
        m_pScreen->m_pOK->SetHidden(!c.m_bOK);
        CGUIButtonWindow* pPressed = nullptr;
        // Replaced on each pass, as it refers to that pass's own pPressed.
        m_pScreen->m_OnButton = [&pPressed](CGUIButtonWindow* pButton) { pPressed = pButton; };
        m_pScreen->OnEscape();
        CGUIButtonWindow* pExpected = c.m_pszPressed == nullptr               ? nullptr
                                      : std::string(c.m_pszPressed) == "back" ? m_pScreen->m_pBack
                                                                              : m_pScreen->m_pCancel;
        // Compares pointers, not ids: Back and Cancel both carry 100 and could not be told apart
        // by it.
        EXPECT_EQ(pPressed, pExpected) << c.m_bBack << c.m_bCancel << c.m_bOK;
    }
}

TEST_F(MenuScreenTest, ClicksReachOnButtonWithTheControlsIds)
{
    CMenuScreen& s = *m_pScreen;
    // Back is hidden after creation and would not take the click below.
    s.m_pBack->SetHidden(false);
    CGUIButtonWindow* pButton = s.AddMenuButton(u"a", u"", 7, 55);
    CGUIDropDownWindow* pDropDown = s.AddDropDown(u"c", u"", 55, true);
    CGUIButtonWindow* pItem = s.AddDropDownItem(pDropDown, u"item", u"item hint", 21);
    ASSERT_NE(pItem, nullptr);
    // A null drop-down is refused by returning null, without creating an item.
    EXPECT_EQ(s.AddDropDownItem(nullptr, u"none", u"", 1), nullptr);

    int32_t nX = 0, nY = 0;
    CenterOf(pButton, nX, nY);
    ClickAt(nX, nY);
    CenterOf(s.m_pBack, nX, nY);
    ClickAt(nX, nY);
    // The drop-down opens its pop-up itself, without a command; its item's click is a command.
    CenterOf(pDropDown, nX, nY);
    ClickAt(nX, nY);
    // An ASSERT, because the item can be clicked only while the pop-up is open.
    ASSERT_TRUE(pDropDown->IsOpen());
    CenterOf(pItem, nX, nY);
    ClickAt(nX, nY);
    EXPECT_FALSE(pDropDown->IsOpen());
    // Four clicks but three entries: the one that opened the drop-down is missing, and Back
    // reports its fixed id 100.
    EXPECT_EQ(m_Log, (std::vector<std::string>{"button 7", "button 100", "button 21"}));
}

TEST_F(MenuScreenTest, HintFollowsTheRememberedControl)
{
    CMenuScreen& s = *m_pScreen;
    CGUIButtonWindow* pA = s.AddMenuButton(u"a", u"hint a", 1, 55);
    CGUIButtonWindow* pB = s.AddMenuButton(u"b", u"hint b", 2, 55);

    // The rule, step by step: entering shows and remembers; only the remembered control's leave
    // empties the line.
    struct SStep
    {
        CGUIButtonWindow* m_pWindow;
        bool m_bEntered;
        const char16_t* m_pszHint;
    };
    // B is entered before A is left, so A's late leave must not wipe B's hint. Once B has left,
    // nothing is remembered, and another leave of A changes nothing.
    const SStep aSteps[] = {
        {pA, true, u"hint a"}, {pB, true, u"hint b"}, {pA, false, u"hint b"},
        {pB, false, u""},      {pA, false, u""},      {pA, true, u"hint a"},
    };
    for (const SStep& step : aSteps)
    {
        // Called directly, because a table can then give orders of enter and leave that are hard
        // to produce with the mouse.
        s.OnHintHover(step.m_pWindow, step.m_bEntered);
        EXPECT_EQ(Hint(), step.m_pszHint) << GetMenuID(step.m_pWindow) << step.m_bEntered;
    }
    // The table ends with A remembered, so it is left here to start the mouse part from an empty
    // line.
    s.OnHintHover(pA, false);

    // The same through the mouse: the common buttons and the column are bound to the hint line.
    s.m_pBack->SetHidden(false);
    int32_t nX = 0, nY = 0;
    CenterOf(s.m_pBack, nX, nY);
    Move(nX, nY);
    EXPECT_EQ(Hint(), u"Menu_Back_Hint");
    CenterOf(pB, nX, nY);
    Move(nX, nY);
    EXPECT_EQ(Hint(), u"hint b");
    // A point near the top left corner, clear of the controls, so the last one is left and the
    // line empties.
    Move(5, 5);
    EXPECT_EQ(Hint(), u"");

    // Sliders keep their own remembered control.
    CGUISliderWindow* pSlider = s.AddSlider(u"slider hint", 3, 0.0f, nullptr, 55);
    s.OnSliderHintHover(pSlider, true);
    EXPECT_EQ(Hint(), u"slider hint");
    // Neither a leave from a button nor a slider leave with null matches the remembered slider, so
    // its hint has to stay.
    s.OnHintHover(pA, false);
    s.OnSliderHintHover(nullptr, false);
    EXPECT_EQ(Hint(), u"slider hint");
    s.OnSliderHintHover(pSlider, false);
    EXPECT_EQ(Hint(), u"");
    // The slider's own hover list reaches the same rule (the sample picture decides where the mouse
    // counts as over it).
    pSlider->GetHoverHandlers().Call(pSlider, true);
    EXPECT_EQ(Hint(), u"slider hint");
    pSlider->GetHoverHandlers().Call(pSlider, false);
    EXPECT_EQ(Hint(), u"");
}

TEST_F(MenuScreenTest, SliderMovesReachOnSlider)
{
    CGUISliderWindow* pSlider = m_pScreen->AddSlider(u"", 4, 0.0f, nullptr, 55);
    // The listener is attached by now, so setting the value from code is reported just like a
    // drag: id 4 and 25 percent.
    pSlider->SetValue(0.25f);
    EXPECT_EQ(m_Log, std::vector<std::string>{"slider 4 25"});
}

// Every window of the screen goes with it; a test reference outlives the screen and is then the
// only one left.
TEST_F(MenuScreenTest, DestructionReleasesEveryWindow)
{
    CMenuScreen& s = *m_pScreen;
    CGUIDropDownWindow* pDropDown = s.AddDropDown(u"c", u"", 55, false);
    CGUIStaticTextWindow* pLabel = nullptr;
    std::vector<CGUIWindow*> vecWindows = {s.m_pRoot,
                                           s.m_pBackground,
                                           s.m_pHintPanel,
                                           s.m_pHintText,
                                           s.m_pBack,
                                           s.m_pCancel,
                                           s.m_pOK,
                                           s.AddMenuButton(u"a", u"", 1, 55),
                                           pDropDown,
                                           s.AddDropDownItem(pDropDown, u"i", u"", 2),
                                           s.AddSlider(u"", 3, 0.5f, &pLabel, 55)};
    // Pushed separately because pLabel is filled by the AddSlider call inside the list above, and
    // holds its value only once that call has run.
    vecWindows.push_back(pLabel);
    // The extra reference keeps each window readable after the screen has gone, so that its count
    // can be checked.
    for (CGUIWindow* pWindow : vecWindows)
        pWindow->AddRef();
    const size_t nDesktopChildren = m_Bed.m_pManager->m_pDesktop->GetChildren().size();

    delete m_pScreen;
    // TearDown deletes this pointer again, so it must be null by then.
    m_pScreen = nullptr;
    // Just one child fewer: the root is the only window of the screen that hangs directly under
    // the desktop.
    EXPECT_EQ(m_Bed.m_pManager->m_pDesktop->GetChildren().size(), nDesktopChildren - 1);
    for (size_t i = 0; i < vecWindows.size(); ++i)
    {
        // The remaining reference is the test's own; a higher count would mean that something
        // still holds the window. The index in the message tells which one.
        EXPECT_EQ(vecWindows[i]->GetRefCount(), 1) << i;
        // Drops the last reference, which ends the window.
        vecWindows[i]->Release();
    }
}

// A screen switched away from inside its own control's handler: the rest of that dispatch must not
// reach the deleted screen (run under AddressSanitizer).
class MenuSwitchTest : public MenuScreenTest
{
protected:
    void SetUp() override
    {
        // The base fixture creates a screen without a manager; it is used here for the fonts, and
        // its screen is replaced at once.
        MenuScreenTest::SetUp();
        delete m_pScreen;
        m_pScreen = new CLoggingScreen(&m_Log);
        // Set directly rather than through a Show call. From here on the manager owns the screen,
        // and m_pScreen is just a second pointer to it.
        m_Manager.m_pScreen = m_pScreen;
        m_pScreen->Create(&m_Manager);
        m_pScreen->m_OnButton = [this](CGUIButtonWindow*) { m_Manager.ShowCredits(); };
        m_pScreen->m_OnSlider = [this]() { m_Manager.ShowCredits(); };
    }
    void TearDown() override
    {
        // The manager owns whatever screen is current.
        m_pScreen = nullptr;
        // With the pointer null, the base TearDown deletes nothing, so the screen is not deleted
        // twice.
        MenuScreenTest::TearDown();
    }
    void ExpectSwitched(CMenuScreen* pOld)
    {
        // The old screen is already deleted, so its address may be compared but never followed.
        EXPECT_NE(m_Manager.GetScreen(), pOld);
        EXPECT_NE(m_Manager.GetScreen(), nullptr);
        EXPECT_EQ(m_Manager.GetScreen()->m_pManager, &m_Manager);
        // Only the new screen's root hangs under the interface root.
        EXPECT_EQ(m_Bed.m_pManager->m_pDesktop->GetChildren().back(), m_Manager.GetScreen()->m_pRoot);
    }

    // A member of the derived fixture, so it is destroyed before the bed and the fake host, and
    // its last screen goes while both still exist.
    CMenuManager m_Manager;
};

TEST_F(MenuSwitchTest, ButtonItemEscapeAndSliderMaySwitchAway)
{
    // The values double as indices into the table of expected ids at the end of the loop, so both
    // must keep the same order.
    enum EWay
    {
        wayBUTTON,
        wayBACK,
        wayITEM,
        wayESCAPE,
        waySLIDER,
    };
    for (EWay way : {wayBUTTON, wayBACK, wayITEM, wayESCAPE, waySLIDER})
    {
        SCOPED_TRACE(way);
        auto* pScreen = new CLoggingScreen(&m_Log);
        // Removes the credits screen that the pass before switched to. On the first pass it is the
        // fixture's own screen, so m_pScreen must not be used in this test.
        delete m_Manager.m_pScreen;
        m_Manager.m_pScreen = pScreen;
        pScreen->Create(&m_Manager);
        // The pressed button itself outlives the handler that switched away from its screen.
        int32_t nPressedID = 0;
        // The handler lives in the screen it deletes: it copies what it needs first.
        pScreen->m_OnButton = [this, &nPressedID](CGUIButtonWindow* pPressed)
        {
            // ShowCredits deletes the screen and with it this closure and its captures. The
            // pointer is copied to the stack first, and pPressed is a parameter, so both can still
            // be used afterwards.
            int32_t* pnPressedID = &nPressedID;
            m_Manager.ShowCredits();
            *pnPressedID = GetMenuID(pPressed);
        };
        pScreen->m_OnSlider = [this]() { m_Manager.ShowCredits(); };
        pScreen->m_pBack->SetHidden(false);
        CGUIButtonWindow* pButton = pScreen->AddMenuButton(u"a", u"", 1, 55);
        CGUIDropDownWindow* pDropDown = pScreen->AddDropDown(u"c", u"", 55, true);
        CGUIButtonWindow* pItem = pScreen->AddDropDownItem(pDropDown, u"i", u"", 2);
        CGUISliderWindow* pSlider = pScreen->AddSlider(u"", 3, 0.0f, nullptr, 55);
        int32_t nX = 0, nY = 0;
        switch (way)
        {
        case wayBUTTON:
            CenterOf(pButton, nX, nY);
            ClickAt(nX, nY);
            break;
        case wayBACK:
            CenterOf(pScreen->m_pBack, nX, nY);
            ClickAt(nX, nY);
            break;
        // Two clicks: the first opens the pop-up and does not switch the screen, the second
        // presses the item.
        case wayITEM:
            CenterOf(pDropDown, nX, nY);
            ClickAt(nX, nY);
            CenterOf(pItem, nX, nY);
            ClickAt(nX, nY);
            break;
        case wayESCAPE:
            // Back is visible, so Escape presses it and the expected id is 100.
            pScreen->OnEscape();
            break;
        case waySLIDER:
        {
            const SRect rc = pSlider->GetScreenRect();
            // Presses the track 150 pixels from its left end, away from the starting value 0, so
            // the slider moves and reports it.
            ClickAt(rc.m_nLeft + 150, (rc.m_nTop + rc.m_nBottom) / 2);
            break;
        }
        }
        ExpectSwitched(pScreen);
        // In enum order: the button 1, Back 100, the item 2, Escape through Back 100. The slider
        // goes through m_OnSlider, which records no id, so 0 remains.
        const int32_t aExpectedIDs[] = {1, 100, 2, 100, 0};
        EXPECT_EQ(nPressedID, aExpectedIDs[way]);
        // The mouse moves on over where the old controls were.
        Move(nX + 1, nY + 1);
        // A second move leaves that place again, so both entering and leaving are tried after the
        // switch.
        Move(5, 5);
    }
}

} // namespace
