/*
 * Drives an edit field with pumped key presses and checks its text, caret, selection, focus,
 * listeners and drawn caret. The fixture puts the field under the bed's root with a font of known
 * widths, so the expected limits and positions can be worked out by hand. Keys reach the field
 * only while it has the focus, which also disables the root and so shuts out the mouse. Enter
 * either reaches the listeners or opens a message box that holds a reference to the field and
 * hands the focus back on closing. Several tests therefore follow reference counts, and the order
 * of focus, key and release matters in them.
 */
#include "app/CApp.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "core/LocalizedText.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "support/GuiTestBed.h"
#include "support/PumpedKeyboard.h"
#include "ui/CGUIEditWindow.h"
#include "ui/CGUIMessageBox.h"
#include "ui/UIServices.h"
#include "ui/WindowTestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace WindowTests;

namespace
{
// A narrow character advances 9 pixels (8 and the distance of 1), so eleven take 99 and a twelfth
// would need 108.
constexpr int32_t MAX_WIDTH = 100;

// Notes what the listeners hear.
struct SListener
{
    // The text is copied before the field may be destroyed. Narrowing each unit to a char keeps
    // only ASCII intact, which is all that the listener tests type.
    void OnEdit(CGUIEditWindow* pEdit, bool bAccepted)
    {
        const std::u16string strText = pEdit->GetTypedText();
        m_Heard.push_back((bAccepted ? "enter:" : "escape:") + std::string(strText.begin(), strText.end()));
        if (m_bDestroy)
            pEdit->Destroy();
    }
    std::vector<std::string> m_Heard;
    bool m_bDestroy = false;
};

// A field of the fixture font: the printable ASCII characters but '~' have glyphs 8 x 12 one pixel
// apart, except 'W', which is 40 wide; so at most eleven narrow characters fit in 100 pixels.
class EditWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IDirect3DTexture9* pTexture = m_Bed.MakeTexture(64, 16, [](uint32_t, uint32_t) { return 255; });
        ASSERT_NE(pTexture, nullptr);
        m_Font.Init(pTexture, 5);
        pTexture->Release();
        // The loop stops short of '~' on purpose: it leaves one printable character without a
        // glyph for the refusal case. All glyphs share the texture's top left corner, since only
        // their sizes count here.
        for (char16_t c = u'!'; c < u'~'; ++c)
            ASSERT_TRUE(m_Font.SetGlyph(c, 0, 0, c == u'W' ? 40 : 8, 12));
        m_Font.SetCharDistance(1);
        g_pApp->m_pInput = new CInput; // the application deletes it
        ASSERT_TRUE(m_Keyboard.Open());
        g_pInput->SetMode(CInput::imMENU);

        // The creator's reference is kept until TearDown, so a test can still read the field after
        // Destroy has taken it out of the tree.
        m_pEdit = new CGUIEditWindow;
        m_pEdit->Create(&m_Bed.Root(), SAnchoredPoint{100, 100, SAnchoredPoint::apLEFT_TOP}, MAX_WIDTH, u"",
                        &m_Font);
        m_pEdit->AddListener(&m_Listener, &SListener::OnEdit);
    }

    void TearDown() override
    {
        // A test can end with a box still open, and a box may hold the field. It is closed first,
        // so that any focus it hands back is let go again by the Destroy below.
        m_Bed.m_pManager->CloseMessageBox();
        // This also runs on a field that a test has already destroyed, and on one that was never
        // created, so Destroy has to bear both.
        m_pEdit->Destroy();
        m_pEdit->Release();
    }

    // A key on the keyboard: the press, the character it types (if any), the release, each as the
    // window's message and the keyboard's item.
    void Key(uint32_t nVirtualKey, char16_t nChar = 0) { ASSERT_TRUE(m_Keyboard.Press(nVirtualKey, nChar)); }
    // Typed text: letters and digits on their own keys, anything else on one key.
    void Type(std::u16string_view strText)
    {
        // The loop goes by UTF-16 units, so a character beyond 16 bits arrives as two separate key
        // presses, one for each half.
        for (char16_t c : strText)
        {
            const bool bAlnum =
                (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
            // Virtual keys of letters are the codes of the capitals, and those of digits are the
            // digits themselves: 'a' is 97, less 32 gives 65, the key A. The character passed
            // along keeps its case.
            Key(bAlnum ? static_cast<uint32_t>(c >= u'a' && c <= u'z' ? c - 32 : c) : Platform::VK_OEM_1, c);
        }
    }

    // Declared first and so destroyed last: the font, whose texture this bed made, and the
    // keyboard go before it.
    CWindowTestBed m_Bed{true};
    CPumpedKeyboard m_Keyboard;
    CGUIFont m_Font;
    CGUIEditWindow* m_pEdit = nullptr;
    SListener m_Listener;
};
} // namespace

TEST_F(EditWindowTest, KeysEditAndCharactersTypeOnce)
{
    // Steps other than TYPE carry the virtual key's own code, so they go to Key unchanged. TYPE
    // takes 0, which none of the keys used here has.
    enum EStep : uint32_t
    {
        TYPE, // the case's text, typed
        BACKSPACE = Platform::VK_BACK,
        DEL = Platform::VK_DELETE,
        HOME = Platform::VK_HOME,
        END = Platform::VK_END,
        LEFT = Platform::VK_LEFT,
        RIGHT = Platform::VK_RIGHT,
    };
    struct SCase
    {
        const char* pszName;
        bool bFileName;
        std::u16string strStart;
        std::u16string strTyped;
        std::vector<EStep> aSteps;
        std::u16string strText;
        int32_t nCaret;
    };
    // The caret starts at the end of the starting text. For "abcd", Left moves it from 4 to 3,
    // Backspace takes 'c' and leaves it at 2, and Delete takes 'd', which gives "ab" and 2. In
    // "too wide", ten characters fill 90 pixels: 'W' would add 41 and is refused, yet the 'k'
    // after it still fits at 99.
    const SCase aCases[] = {
        {"letters and digits", false, u"", u"ab1", {TYPE}, u"ab1", 3},
        {"Backspace at 0", false, u"abc", u"", {HOME, BACKSPACE}, u"abc", 0},
        {"Delete at the end", false, u"abc", u"", {DEL}, u"abc", 3},
        {"Backspace and Delete inside", false, u"abcd", u"", {LEFT, BACKSPACE, DEL}, u"ab", 2},
        {"Left at 0 and Right at the end stay", false, u"ab", u"", {RIGHT, HOME, LEFT, LEFT}, u"ab", 0},
        {"typing at the caret", false, u"ad", u"bc", {LEFT, TYPE}, u"abcd", 3},
        {"Home, End", false, u"abc", u"x", {HOME, TYPE, END}, u"xabc", 4},
        {"control codes", false, u"a", std::u16string{u'\x01', u'\x09', u'\x0A', u'\x1F'}, {TYPE}, u"a", 1},
        {"a character beyond 16 bits (two halves)", false, u"a", u"\U0001F600", {TYPE}, u"a", 1},
        {"undecodable input", false, u"a", u"\uFFFD", {TYPE}, u"a", 1},
        {"a character without a glyph", false, u"a", u"~\u0416", {TYPE}, u"a", 1},
        {"the space has no glyph but is typed", false, u"a", u" b", {TYPE}, u"a b", 3},
        {"too wide", false, u"abcdefghij", u"Wk", {TYPE}, u"abcdefghijk", 11},
        {"full", false, u"abcdefghijk", u"l", {TYPE}, u"abcdefghijk", 11},
        {"file-name characters", true, u"", u"a\"./:<>\\|b-_!", {TYPE}, u"ab-_!", 5},
        {"a full stop in plain text", false, u"", u"a.b", {TYPE}, u"a.b", 3},
    };
    for (const SCase& c : aCases)
    {
        // Dropping the focus and taking it again around the new text puts the caret at the end,
        // wherever the last case left it.
        m_pEdit->SetFocus(false);
        m_pEdit->m_bFileName = c.bFileName;
        m_pEdit->SetText(c.strStart);
        m_pEdit->SetFocus(true);
        for (EStep step : c.aSteps)
        {
            if (step == TYPE)
                Type(c.strTyped);
            else
                Key(step);
        }
        EXPECT_EQ(m_pEdit->GetTypedText(), c.strText) << c.pszName;
        EXPECT_EQ(m_pEdit->GetCaret(), c.nCaret) << c.pszName;
        int32_t nWidth = 0, nHeight = 0;
        m_pEdit->GetSize(nWidth, nHeight);
        EXPECT_LE(nWidth, MAX_WIDTH) << c.pszName;
    }
    // The list gathers over all the cases, so this one check shows that no editing key or refused
    // character was reported as Enter or Escape.
    EXPECT_TRUE(m_Listener.m_Heard.empty());
}

TEST_F(EditWindowTest, ASelectedProposalIsTypedOverClearedOrKeptByACaretKey)
{
    struct SCase
    {
        const char* pszName;
        std::vector<uint32_t> aKeys; // virtual keys, then the typed text
        std::u16string strTyped;
        std::u16string strText;
        int32_t nCaret;
        bool bStillSelected;
    };
    // Home and End only drop the selection and place the caret: after End it stands at 5, and 'x'
    // makes "Save1x" with 6. A typed character replaces the whole proposal, but only once it is
    // accepted, so "/z" ends as "z" with the caret at 1.
    const SCase aCases[] = {
        {"typed over", {}, u"ab", u"ab", 2, false},
        {"Backspace clears", {Platform::VK_BACK}, u"", u"", 0, false},
        {"Delete clears", {Platform::VK_DELETE}, u"", u"", 0, false},
        {"End keeps it and types after", {Platform::VK_END}, u"x", u"Save1x", 6, false},
        {"Home keeps it and types before", {Platform::VK_HOME}, u"x", u"xSave1", 1, false},
        {"a refused character keeps the selection", {}, u"/", u"Save1", 5, true},
        {"then a letter replaces it", {}, u"/z", u"z", 1, false},
    };
    // File-name mode is what makes the field refuse '/'; plain text would let it replace the
    // selection.
    m_pEdit->m_bFileName = true;
    for (const SCase& c : aCases)
    {
        m_pEdit->SetFocus(false);
        m_pEdit->SetText(u"Save1");
        m_pEdit->SetFocus(true);
        // The selection has to come after the focus, because losing the focus clears it.
        m_pEdit->SelectAll();
        ASSERT_TRUE(m_pEdit->IsAllSelected()) << c.pszName;
        for (uint32_t nKey : c.aKeys)
            Key(nKey);
        Type(c.strTyped);
        EXPECT_EQ(m_pEdit->GetTypedText(), c.strText) << c.pszName;
        EXPECT_EQ(m_pEdit->GetCaret(), c.nCaret) << c.pszName;
        EXPECT_EQ(m_pEdit->IsAllSelected(), c.bStillSelected) << c.pszName;
    }
    // Losing the focus, or a new text, lets the selection go; an empty text has none.
    m_pEdit->SelectAll();
    m_pEdit->SetFocus(false);
    EXPECT_FALSE(m_pEdit->IsAllSelected());
    m_pEdit->SetFocus(true);
    m_pEdit->SelectAll();
    m_pEdit->SetText(u"");
    EXPECT_FALSE(m_pEdit->IsAllSelected());
    m_pEdit->SelectAll();
    EXPECT_FALSE(m_pEdit->IsAllSelected());
    EXPECT_TRUE(m_Listener.m_Heard.empty());
}

TEST_F(EditWindowTest, TheFocusShutsTheMouseOutAndBringsTheKeys)
{
    m_pEdit->SetText(u"abc");
    Type(u"x"); // no focus: nothing
    EXPECT_EQ(m_pEdit->GetTypedText(), u"abc");

    m_pEdit->SetFocus(true);
    EXPECT_TRUE(m_pEdit->HasFocus());
    EXPECT_TRUE(m_Bed.Root().m_bDisabled);
    EXPECT_EQ(m_pEdit->GetCaret(), 3);
    Type(u"d");
    EXPECT_EQ(m_pEdit->GetTypedText(), u"abcd");
    // A shorter text pulls the caret back.
    m_pEdit->SetText(u"ab");
    EXPECT_EQ(m_pEdit->GetCaret(), 2);

    m_pEdit->SetFocus(false);
    EXPECT_FALSE(m_Bed.Root().m_bDisabled);
    Type(u"e");
    EXPECT_EQ(m_pEdit->GetTypedText(), u"ab");

    // Destroying a focused field gives the keys and the mouse back.
    m_pEdit->SetFocus(true);
    // The fixture's reference keeps the object alive, so the text can be read below to show that
    // the last key did not reach it.
    m_pEdit->Destroy();
    EXPECT_FALSE(m_pEdit->HasFocus());
    EXPECT_FALSE(m_Bed.Root().m_bDisabled);
    Type(u"f");
    EXPECT_EQ(m_pEdit->GetTypedText(), u"ab");
}

TEST_F(EditWindowTest, EnterAndEscapeReachTheListeners)
{
    m_pEdit->SetText(u"abc");
    m_pEdit->SetFocus(true);
    // Neither Enter nor Escape takes the focus away from an accepted field, so all four keys
    // arrive without another SetFocus.
    Key(Platform::VK_RETURN);
    Key(Platform::VK_ESCAPE);
    m_pEdit->SetText(u"");
    Key(Platform::VK_ESCAPE);
    // Escape has just been reported with an empty text without this flag. Enter needs it, or a box
    // would open in place of the "enter:" entry.
    m_pEdit->m_bAllowEmpty = true;
    Key(Platform::VK_RETURN);
    EXPECT_EQ(m_Listener.m_Heard, (std::vector<std::string>{"enter:abc", "escape:abc", "escape:", "enter:"}));
    EXPECT_EQ(m_Bed.m_pManager->m_pMessageBox, nullptr);

    // A field only the tree holds, whose listener destroys it: it lives until the call returns (the
    // sanitized build sees nothing freed touched), and the keys and the mouse are let go.
    m_pEdit->SetFocus(false);
    auto* pField = new CGUIEditWindow;
    pField->Create(&m_Bed.Root(), SAnchoredPoint{100, 200, SAnchoredPoint::apLEFT_TOP}, MAX_WIDTH, u"ab",
                   &m_Font);
    pField->Release();
    SListener destroyer;
    destroyer.m_bDestroy = true;
    pField->AddListener(&destroyer, &SListener::OnEdit);
    pField->SetFocus(true);
    // The listener's Destroy gives up the last reference during this key, so pField must not be
    // used from here on.
    Key(Platform::VK_RETURN);
    EXPECT_EQ(destroyer.m_Heard, std::vector<std::string>{"enter:ab"});
    // The one edit window left under the root is the fixture's own.
    EXPECT_EQ(m_Bed.Root().GetChildrenOfType(GWT_EDIT).size(), 1u);
    EXPECT_FALSE(m_Bed.Root().m_bDisabled);
    // No expectation follows: the key only has to pass without reaching the destroyed field.
    Type(u"c");
}

TEST_F(EditWindowTest, AnInvalidNameOrEmptyTextShowsABoxAndTheFieldTakesTheFocusBack)
{
    struct SCase
    {
        bool bFileName;
        std::u16string strTyped;
        const char* pszBoxTextKey; // null: accepted
    };
    // A reserved name is refused in upper or lower case, but only when it is the whole text: "nul"
    // is refused and "nul1" passes. The numbered devices stop at one digit from 1, so COM1 and
    // lpt9 are refused while COM0 and LPT10 pass.
    const SCase aCases[] = {
        {true, u"nul", "GUI_InvalidFileName"},
        {true, u"COM1", "GUI_InvalidFileName"},
        {true, u"lpt9", "GUI_InvalidFileName"},
        {true, u"CLOCK$", "GUI_InvalidFileName"},
        {true, u"Con", "GUI_InvalidFileName"},
        {true, u"", "GUI_InvalidEmptyString"},
        {false, u"", "GUI_InvalidEmptyString"},
        {false, u"nul", nullptr}, // only file names are checked
        {true, u"COM0", nullptr},
        {true, u"LPT10", nullptr},
        {true, u"nul1", nullptr},
        {true, u"CLOCK", nullptr},
    };
    for (const SCase& c : aCases)
    {
        const std::string strName(c.strTyped.begin(), c.strTyped.end());
        // Accepted cases leave an entry behind, which would spoil the checks for an empty list in
        // later cases.
        m_Listener.m_Heard.clear();
        m_pEdit->SetFocus(false);
        m_pEdit->m_bFileName = c.bFileName;
        m_pEdit->SetText(u"");
        m_pEdit->SetFocus(true);
        Type(c.strTyped);
        // Counted before Enter, so that the box's hold shows as exactly one more and its release
        // as a return to this number.
        const int32_t nRefs = m_pEdit->GetRefCount();
        Key(Platform::VK_RETURN);
        if (c.pszBoxTextKey == nullptr)
        {
            EXPECT_EQ(m_Listener.m_Heard, std::vector<std::string>{"enter:" + strName});
            EXPECT_EQ(m_Bed.m_pManager->m_pMessageBox, nullptr) << strName;
            continue;
        }
        // The box explains; the field lets the keys and the mouse go to it, and is held for it.
        CGUIMessageBox* pBox = m_Bed.m_pManager->m_pMessageBox;
        ASSERT_NE(pBox, nullptr) << strName;
        EXPECT_EQ(pBox->GetText(), GetLocalizedText(c.pszBoxTextKey)) << strName;
        EXPECT_EQ(pBox->GetFlags(), uint32_t{mbfOK});
        EXPECT_TRUE(m_Listener.m_Heard.empty()) << strName;
        EXPECT_FALSE(m_pEdit->HasFocus());
        EXPECT_FALSE(m_Bed.Root().m_bDisabled);
        EXPECT_EQ(m_pEdit->GetRefCount(), nRefs + 1);
        // GetText sets a refused name between underscores, "_nul_" for "nul", but the typed text
        // stays free of them: typing 'x' after the box has closed gives "nulx".
        if (c.bFileName && !c.strTyped.empty())
        {
            EXPECT_EQ(m_pEdit->GetText(), u"_" + c.strTyped + u"_");
        }

        // Enter on the box closes it: the field has the focus again, the caret at the end.
        Key(Platform::VK_RETURN);
        // The press that closes the box must not also count as Enter in the field that gets the
        // focus back, or the same text would be refused again and a second box would open.
        EXPECT_EQ(m_Bed.m_pManager->m_pMessageBox, nullptr) << strName;
        EXPECT_TRUE(m_pEdit->HasFocus()) << strName;
        EXPECT_EQ(m_pEdit->GetCaret(), static_cast<int32_t>(c.strTyped.size()));
        EXPECT_EQ(m_pEdit->GetRefCount(), nRefs);
        EXPECT_TRUE(m_Listener.m_Heard.empty()) << strName;
        Type(u"x");
        EXPECT_EQ(m_pEdit->GetTypedText(), c.strTyped + u"x");
    }
}

TEST_F(EditWindowTest, AFieldDestroyedWhileItsBoxIsOpenDoesNotTakeTheFocusBack)
{
    m_pEdit->m_bFileName = true;
    m_pEdit->SetFocus(true);
    Type(u"aux");
    Key(Platform::VK_RETURN);
    // The test stops here without a box, because after the Release below the box's reference is
    // the only one that keeps the field alive.
    ASSERT_NE(m_Bed.m_pManager->m_pMessageBox, nullptr);
    // The owner leaves its screen; the box still holds the field.
    m_pEdit->Destroy();
    m_pEdit->Release();
    // The text is copied while the box is open; once the box closes, m_pEdit points to nothing
    // usable.
    const std::u16string strText = m_pEdit->GetTypedText();
    EXPECT_EQ(strText, u"aux");
    Key(Platform::VK_ESCAPE);
    EXPECT_EQ(m_Bed.m_pManager->m_pMessageBox, nullptr);
    // A field that took the focus back would have disabled the root again.
    EXPECT_FALSE(m_Bed.Root().m_bDisabled);
    EXPECT_EQ(g_pInput->GetMode(), CInput::imMENU);
    // The field is gone; the fixture's own end needs one.
    m_pEdit = new CGUIEditWindow;
}

TEST_F(EditWindowTest, WithAnotherBoxOpenEnterKeepsTheFocus)
{
    m_Bed.m_pManager->ShowMessageBox(u"", u"a", mbfOK);
    // The focus is taken after the box has opened, and the Enter below goes to the field: the box
    // stays open with its own text.
    m_pEdit->SetFocus(true);
    const int32_t nRefs = m_pEdit->GetRefCount();
    Key(Platform::VK_RETURN); // empty: would explain, but a box is open
    EXPECT_TRUE(m_pEdit->HasFocus());
    // An unchanged count shows that no second box took hold of the field.
    EXPECT_EQ(m_pEdit->GetRefCount(), nRefs);
    EXPECT_EQ(m_Bed.m_pManager->m_pMessageBox->GetText(), u"a");
}

TEST_F(EditWindowTest, TheFocusedFieldDrawsARedCaretAfterTheTextBeforeIt)
{
    CGuiDrawRecorder recorder;
    m_Bed.m_pManager->SetDrawObserver(&recorder);
    // The left edges of the red quads drawn (quads sit half a pixel left, on the texel grid).
    const auto CaretEdges = [&]
    {
        recorder.Clear();
        m_Bed.CountDraws(*m_pEdit);
        std::vector<float> aEdges;
        // Four vertices make a quad, and the first of them gives its left edge. The bound skips a
        // remainder of fewer than four.
        for (const CGuiDrawRecorder::SDraw& draw : recorder.m_aDraws)
            for (size_t i = 0; i + 4 <= draw.m_aVertices.size(); i += 4)
                if (draw.m_aVertices[i].m_dwColor == CGUIEditWindow::CARET_COLOR)
                    aEdges.push_back(draw.m_aVertices[i].m_fX);
        return aEdges;
    };
    m_pEdit->SetText(u"abcd");
    EXPECT_TRUE(CaretEdges().empty());
    m_pEdit->SetFocus(true);
    // The field starts at 100 and four characters advance 36, so the edge is at 135.5, which a
    // float holds exactly. Comparing whole lists also proves that only one caret quad is drawn.
    EXPECT_EQ(CaretEdges(), std::vector<float>{100.0f + 4 * 9 - 0.5f});
    Key(Platform::VK_HOME);
    Key(Platform::VK_RIGHT);
    Key(Platform::VK_RIGHT);
    // Only the two characters before the caret count, not the whole text: 100 + 18 - 0.5 is 117.5.
    EXPECT_EQ(CaretEdges(), std::vector<float>{100.0f + 2 * 9 - 0.5f});
    // The recorder is a local that dies before TearDown, while the manager lives on, so the
    // manager must not keep a pointer to it.
    m_Bed.m_pManager->SetDrawObserver(nullptr);
}
