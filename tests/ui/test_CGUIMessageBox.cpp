#include "app/CApp.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "script/CMissionScriptManager.h"
#include "script/ScriptServices.h"
#include "support/DoorScope.h"
#include "support/FakeMenuHost.h"
#include "support/PumpedKeyboard.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIMessageBox.h"
#include "ui/UIServices.h"
#include "ui/WindowTestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace WindowTests;

namespace
{
// A script manager that notes the events it is asked to raise.
class CEventRecorder : public CMissionScriptManager
{
public:
    void FireEvent(const SScriptEvent& event, const char* pszName) override
    {
        m_Events.push_back(std::to_string(event.m_nType) + ":" + pszName);
    }
    std::vector<std::string> m_Events;
};

const std::vector<std::string> CLOSE_EVENTS = {"4:MessageBoxClosedImmediate", "3:MessageBoxClosed"};

// The log a callback writes into travels as the box's user value: a whole pointer.
void LogCode(int32_t nCode, intptr_t nUser)
{
    reinterpret_cast<std::vector<int32_t>*>(nUser)->push_back(nCode);
}

// Logs the code and closes the box, as the program's callbacks do.
void LogCodeAndClose(int32_t nCode, intptr_t nUser)
{
    LogCode(nCode, nUser);
    g_pGUIManager->CloseMessageBox();
}

std::vector<std::string>* s_pLinkLog = nullptr;

class MessageBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The interface's "UI" font: every character 8 x 12, one pixel apart, lines 4 apart.
        IDirect3DTexture9* pTexture = m_Bed.MakeTexture(64, 16, [](uint32_t, uint32_t) { return 255; });
        ASSERT_NE(pTexture, nullptr);
        CGUIFont& font = m_Bed.m_pManager->GetFont(CGUIManager::gfUI);
        font.Init(pTexture, 5);
        pTexture->Release();
        ASSERT_TRUE(font.SetGlyph(u'a', 0, 0, 8, 12));
        font.SetCharDistance(1);
        font.SetLineDistance(4);

        g_pApp->m_pInput = new CInput; // the application deletes it
        ASSERT_TRUE(m_Keyboard.Open());
        g_pInput->SetMode(CInput::imMENU);
        m_pOldScripts = g_pMissionScriptManager;
        g_pMissionScriptManager = &m_Scripts;
        s_pLinkLog = &m_LinkLog;
        m_MenuHost.m_fnEndSinglePlayerGame = [] { s_pLinkLog->push_back("end single-player"); };
        m_MenuHost.m_fnExitToMainMenu = [] { s_pLinkLog->push_back("main menu"); };
    }

    void TearDown() override
    {
        m_Bed.m_pManager->CloseMessageBox();
        g_pMissionScriptManager = m_pOldScripts;
        s_pLinkLog = nullptr;
    }

    CGUIMessageBox* Show(uint32_t dwFlags, PFNMessageBoxCallback pfnCallback = nullptr,
                         const std::u16string& strText = u"aaaa", const std::u16string& strTitle = u"")
    {
        m_Bed.m_pManager->ShowMessageBox(strTitle, strText, dwFlags, pfnCallback,
                                         reinterpret_cast<intptr_t>(&m_Codes));
        return m_Bed.m_pManager->m_pMessageBox;
    }

    // A key pressed and let go on the keyboard: the window's message and the keyboard's item.
    void Key(uint32_t nVirtualKey) { ASSERT_TRUE(m_Keyboard.Press(nVirtualKey)); }

    // The screen centre of the box's button of that code.
    static bool ButtonCentre(const CGUIMessageBox& box, int32_t nCode, int32_t& nX, int32_t& nY)
    {
        for (size_t i = 0; i < box.GetCodes().size(); ++i)
            if (box.GetCodes()[i] == nCode)
            {
                CGUIButtonWindow* pButton = box.GetButtons()[i];
                // The pictures are the sample data's: the whole button counts.
                pButton->m_bPixelExact = false;
                const SRect rc = pButton->GetScreenRect();
                nX = (rc.m_nLeft + rc.m_nRight) / 2;
                nY = (rc.m_nTop + rc.m_nBottom) / 2;
                return true;
            }
        return false;
    }

    void ClickButton(int32_t nCode)
    {
        int32_t nX = 0, nY = 0;
        ASSERT_TRUE(ButtonCentre(*m_Bed.m_pManager->m_pMessageBox, nCode, nX, nY));
        m_Bed.Frame(0.0f, nX, nY);
        m_Bed.Click(nX, nY, true);
        m_Bed.Click(nX, nY, false);
    }

    CWindowTestBed m_Bed{true};
    CPumpedKeyboard m_Keyboard;
    CEventRecorder m_Scripts;
    CMissionScriptManager* m_pOldScripts = nullptr;
    CFakeMenuHost m_MenuHost;
    CDoorScope<IMenuHost> m_MenuHostScope{g_pMenuHost, &m_MenuHost};
    std::vector<int32_t> m_Codes;
    std::vector<std::string> m_LinkLog;
};
} // namespace

TEST_F(MessageBoxTest, KeysFireTheButtonsTheFlagsGive)
{
    constexpr uint32_t ENTER = Platform::VK_RETURN, SPACE = Platform::VK_SPACE, ESCAPE = Platform::VK_ESCAPE;
    struct SCase
    {
        const char* pszName;
        uint32_t dwFlags;
        bool bCallback;
        uint32_t nKey;
        std::vector<int32_t> aCodes; // what the callback heard
        bool bClosed;
    };
    const SCase aCases[] = {
        {"no buttons, Enter", 0, false, ENTER, {}, true},
        {"no buttons, Space", 0, false, SPACE, {}, true},
        {"no buttons, Escape", 0, false, ESCAPE, {}, true},
        {"no buttons with a callback, Escape", 0, true, ESCAPE, {}, true},
        {"OK, Enter", mbfOK, false, ENTER, {}, true},
        {"OK, Space", mbfOK, false, SPACE, {}, true},
        {"OK, Escape", mbfOK, false, ESCAPE, {}, true},
        {"Yes|No, Enter", mbfYES | mbfNO, true, ENTER, {mbcYES}, false},
        {"Yes|No, Escape", mbfYES | mbfNO, true, ESCAPE, {mbcNO}, false},
        {"Yes|No, Space", mbfYES | mbfNO, true, SPACE, {}, false},
        {"OK|Cancel, Enter", mbfOK | mbfCANCEL, true, ENTER, {mbcOK}, false},
        {"OK|Cancel, Space", mbfOK | mbfCANCEL, true, SPACE, {mbcOK}, false},
        {"OK|Cancel, Escape", mbfOK | mbfCANCEL, true, ESCAPE, {mbcCANCEL}, false},
        {"Yes|No|Cancel, Escape", mbfYES | mbfNO | mbfCANCEL, true, ESCAPE, {mbcCANCEL}, false},
        {"Quit, Enter", mbfQUIT, false, ENTER, {}, false},
        {"Quit, Space", mbfQUIT, false, SPACE, {}, false},
        {"Quit, Escape", mbfQUIT, false, ESCAPE, {}, false},
        {"Yes|No without a callback, Escape", mbfYES | mbfNO, false, ESCAPE, {}, true},
    };
    for (const SCase& c : aCases)
    {
        m_Codes.clear();
        m_Scripts.m_Events.clear();
        ASSERT_NE(Show(c.dwFlags, c.bCallback ? LogCode : nullptr), nullptr) << c.pszName;
        EXPECT_EQ(g_pInput->GetMode(), CInput::imMESSAGE_BOX) << c.pszName;
        Key(c.nKey); // the release does nothing
        EXPECT_EQ(m_Codes, c.aCodes) << c.pszName;
        EXPECT_EQ(m_Bed.m_pManager->m_pMessageBox == nullptr, c.bClosed) << c.pszName;
        EXPECT_EQ(m_Scripts.m_Events, c.bClosed ? CLOSE_EVENTS : std::vector<std::string>{}) << c.pszName;
        EXPECT_EQ(g_pInput->GetMode(), c.bClosed ? CInput::imMENU : CInput::imMESSAGE_BOX) << c.pszName;
        m_Bed.m_pManager->CloseMessageBox();
        EXPECT_TRUE(m_LinkLog.empty()) << c.pszName;
    }
}

TEST_F(MessageBoxTest, ClicksFireTheButtonAndSwallowEverythingElse)
{
    // A window under the box that takes every mouse message (and notes its updates and draws).
    std::vector<std::string> log;
    const auto Heard = [&log]
    {
        std::vector<std::string> heard;
        for (const std::string& s : log)
            if (s != "below:update" && s != "below:draw")
                heard.push_back(s);
        return heard;
    };
    auto* pBelow = new CProbeWindow(&log, "below", SRect{0, 0, 800, 600}, &m_Bed.Root());
    pBelow->m_nTakes = (1u << GM_MOUSEMOVE) | (1u << GM_BUTTON) | (1u << GM_WHEEL) | (1u << GM_HITTEST);
    pBelow->Release();

    // Yes and No with a callback: No reports 2, and the box stays until the callback closes it.
    CGUIMessageBox* pBox = Show(mbfYES | mbfNO, LogCode);
    ClickButton(mbcNO);
    EXPECT_EQ(m_Codes, std::vector<int32_t>{mbcNO});
    EXPECT_EQ(m_Bed.m_pManager->m_pMessageBox, pBox);
    // Outside the buttons nothing is found, and nothing below hears a thing.
    EXPECT_EQ(m_Bed.m_pManager->GetWindowAt(5, 5, true), nullptr);
    EXPECT_TRUE(m_Bed.Click(5, 5, true));
    EXPECT_TRUE(m_Bed.Click(5, 5, false));
    SGUIMessage wheel;
    wheel.m_fDelta = 120.0f;
    EXPECT_TRUE(m_Bed.m_pManager->SendMessage(GM_WHEEL, wheel));
    m_Bed.Frame(0.1f, 5, 5);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(m_Bed.m_pManager->m_pMessageBox, pBox);
    m_Bed.m_pManager->CloseMessageBox();

    // Without buttons a release anywhere closes it; the press alone does not.
    m_Scripts.m_Events.clear();
    Show(0);
    m_Bed.Click(700, 10, true);
    EXPECT_NE(m_Bed.m_pManager->m_pMessageBox, nullptr);
    m_Bed.Click(700, 10, false);
    EXPECT_EQ(m_Bed.m_pManager->m_pMessageBox, nullptr);
    EXPECT_EQ(m_Scripts.m_Events, CLOSE_EVENTS);
    EXPECT_TRUE(Heard().empty());

    // With the box gone the window below hears the mouse again.
    m_Bed.Click(5, 5, true);
    EXPECT_EQ(Heard(), std::vector<std::string>{"below:2"});
}

// Callbacks close the box from inside the click or the key that fired them: the box and the button
// outlive the call (the sanitized build checks that nothing freed is touched).
TEST_F(MessageBoxTest, ACallbackThatClosesTheBoxEndsItsDispatchSafely)
{
    Show(mbfOK | mbfCANCEL, LogCodeAndClose);
    ClickButton(mbcCANCEL);
    EXPECT_EQ(m_Codes, std::vector<int32_t>{mbcCANCEL});
    EXPECT_EQ(m_Bed.m_pManager->m_pMessageBox, nullptr);
    EXPECT_EQ(m_Scripts.m_Events, CLOSE_EVENTS);
    EXPECT_EQ(g_pInput->GetMode(), CInput::imMENU);

    m_Codes.clear();
    Show(mbfYES | mbfNO, LogCodeAndClose);
    Key(Platform::VK_RETURN);
    EXPECT_EQ(m_Codes, std::vector<int32_t>{mbcYES});
    EXPECT_EQ(m_Bed.m_pManager->m_pMessageBox, nullptr);

    // The mouse then reaches the windows again (the frame's move message finds nothing freed).
    m_Bed.Frame(0.1f, 400, 300);
    m_Bed.Click(400, 300, false);
}

TEST_F(MessageBoxTest, QuitWithoutACallbackEndsTheGameAndLeavesForTheMainMenu)
{
    Show(mbfQUIT);
    ClickButton(mbcQUIT);
    EXPECT_EQ(m_Bed.m_pManager->m_pMessageBox, nullptr);
    EXPECT_EQ(m_LinkLog, (std::vector<std::string>{"end single-player", "main menu"}));
    EXPECT_EQ(m_Scripts.m_Events, CLOSE_EVENTS);

    // With a callback, Quit is only reported.
    m_LinkLog.clear();
    Show(mbfOK | mbfQUIT, LogCode);
    ClickButton(mbcQUIT);
    EXPECT_EQ(m_Codes, std::vector<int32_t>{mbcQUIT});
    EXPECT_TRUE(m_LinkLog.empty());
    EXPECT_NE(m_Bed.m_pManager->m_pMessageBox, nullptr);
}

TEST_F(MessageBoxTest, TheTextWrapsAt400Or600AndTheTitleMayWidenIt)
{
    struct SCase
    {
        uint32_t dwFlags;
        size_t nTextLength;
        size_t nTitleLength;
        int32_t nWrapWidth;
    };
    const SCase aCases[] = {
        {mbfOK, 10, 0, 400},        {mbfOK, 500, 0, 400},    {mbfOK, 501, 0, 600},
        {mbfWIDE, 10, 0, 600},      {mbfOK, 10, 50, 50 * 9}, // a title of 450 pixels
        {mbfWIDE, 501, 70, 70 * 9},
    };
    for (const SCase& c : aCases)
    {
        CGUIMessageBox* pBox = Show(c.dwFlags, nullptr, std::u16string(c.nTextLength, u'a'),
                                    std::u16string(c.nTitleLength, u'a'));
        ASSERT_NE(pBox, nullptr);
        EXPECT_EQ(pBox->GetWrapWidth(), c.nWrapWidth) << c.nTextLength << " " << c.nTitleLength;
        EXPECT_EQ(pBox->GetTextWidth(), c.nWrapWidth);
        EXPECT_EQ(pBox->GetTitleHeight(), c.nTitleLength > 0 ? 16 : 0);
        EXPECT_GT(pBox->GetTextHeight(), 0);
        // The client area holds the text block.
        EXPECT_GE(pBox->GetScreenClientRect().GetWidth(), c.nWrapWidth);
        m_Bed.m_pManager->CloseMessageBox();
    }
}

TEST_F(MessageBoxTest, TheBoxIsCentredOrAtTheBottomWithItsButtonsCentred30PixelsApart)
{
    struct SCase
    {
        uint32_t dwFlags;
        size_t nButtons;
    };
    const SCase aCases[] = {
        {0, 0},
        {mbfOK, 1},
        {mbfYES | mbfNO, 2},
        {mbfYES | mbfNO | mbfBOTTOM, 2},
        {mbfOK | mbfYES | mbfNO | mbfCANCEL | mbfQUIT | mbfWIDE, 5},
    };
    for (const SCase& c : aCases)
    {
        CGUIMessageBox* pBox = Show(c.dwFlags, nullptr, std::u16string(120, u'a'));
        ASSERT_NE(pBox, nullptr);
        const SRect rc = pBox->GetScreenRect();
        EXPECT_EQ(rc.m_nLeft, (800 - rc.GetWidth()) / 2) << c.dwFlags;
        if ((c.dwFlags & mbfBOTTOM) != 0)
            EXPECT_EQ(rc.m_nBottom, 600) << c.dwFlags;
        else
            EXPECT_EQ(rc.m_nTop, (600 - rc.GetHeight()) / 2) << c.dwFlags;

        // Left to right in the order of the codes, on one row under the text.
        ASSERT_EQ(pBox->GetButtons().size(), c.nButtons);
        const std::vector<int32_t>& aCodes = pBox->GetCodes();
        for (size_t i = 1; i < aCodes.size(); ++i)
            EXPECT_LT(aCodes[i - 1], aCodes[i]);
        const SRect rcClient = pBox->GetScreenClientRect();
        const int32_t nRowTop = rcClient.m_nTop + pBox->GetTitleHeight() + 20 + pBox->GetTextHeight() + 20;
        int32_t nRowWidth = 0;
        for (size_t i = 0; i < c.nButtons; ++i)
        {
            const SRect rcButton = pBox->GetButtons()[i]->GetScreenRect();
            EXPECT_EQ(rcButton.m_nTop, nRowTop);
            EXPECT_GT(rcButton.GetWidth(), 0);
            EXPECT_LE(rcButton.m_nBottom, rc.m_nBottom);
            if (i > 0)
            {
                EXPECT_EQ(rcButton.m_nLeft - pBox->GetButtons()[i - 1]->GetScreenRect().m_nRight, 30);
            }
            nRowWidth = rcButton.m_nRight - pBox->GetButtons()[0]->GetScreenRect().m_nLeft;
        }
        EXPECT_EQ(nRowWidth, pBox->GetRowWidth());
        if (c.nButtons > 0)
        {
            EXPECT_EQ(pBox->GetButtons()[0]->GetScreenRect().m_nLeft - rcClient.m_nLeft,
                      (pBox->GetWrapWidth() - nRowWidth) / 2);
        }
        m_Bed.m_pManager->CloseMessageBox();
    }
}

TEST_F(MessageBoxTest, OneBoxAtATimeAndClosingNothingRaisesNothing)
{
    m_Bed.m_pManager->CloseMessageBox();
    EXPECT_TRUE(m_Scripts.m_Events.empty());

    CGUIMessageBox* pFirst = Show(mbfOK, nullptr, u"aa");
    const SRect rcFirst = pFirst->GetScreenRect();
    EXPECT_EQ(Show(mbfYES | mbfNO | mbfBOTTOM, LogCode, std::u16string(600, u'a')), pFirst);
    EXPECT_EQ(pFirst->GetFlags(), uint32_t{mbfOK});
    EXPECT_EQ(pFirst->GetScreenRect().m_nTop, rcFirst.m_nTop);
    EXPECT_EQ(pFirst->GetScreenRect().m_nBottom, rcFirst.m_nBottom);
    EXPECT_EQ(m_Bed.Root().GetChildrenOfType(GWT_FRAME).size(), 1u);
    EXPECT_TRUE(m_Scripts.m_Events.empty());
    // The dropped request's callback is not the box's: Enter closes it without a call.
    Key(Platform::VK_RETURN);
    EXPECT_TRUE(m_Codes.empty());
    EXPECT_EQ(m_Scripts.m_Events, CLOSE_EVENTS);
    m_Bed.m_pManager->CloseMessageBox();
    EXPECT_EQ(m_Scripts.m_Events, CLOSE_EVENTS);
}

TEST_F(MessageBoxTest, TheInputModeComesBackUnlessSomeoneElseChangedIt)
{
    Show(mbfOK);
    EXPECT_EQ(m_Bed.m_pManager->m_pMessageBox->GetSavedInputMode(), CInput::imMENU);
    m_Bed.m_pManager->CloseMessageBox();
    EXPECT_EQ(g_pInput->GetMode(), CInput::imMENU);

    Show(mbfOK);
    g_pInput->SetMode(CInput::imGAME); // a game started meanwhile
    m_Bed.m_pManager->CloseMessageBox();
    EXPECT_EQ(g_pInput->GetMode(), CInput::imGAME);

    // Outside message-box mode its keys are the game's.
    Show(mbfOK, LogCode);
    g_pInput->SetMode(CInput::imGAME);
    Key(Platform::VK_RETURN);
    EXPECT_TRUE(m_Codes.empty());
}
