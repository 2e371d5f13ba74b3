// The input manager's least path: key and character messages of the window reach the text callback
// (the console, while it is open), and the console key opens the console.

#include "control/CInput.h"
#include "control/ControlServices.h"
#include "core/ConsoleTestHost.h"
#include "platform/VirtualKeys.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The fake application's console host, with the input manager's text callback behind it.
class CInputConsoleHost : public CFakeConsoleHost
{
public:
    void SetKeyCallback(CConsole* pConsole) override
    {
        CFakeConsoleHost::SetKeyCallback(pConsole);
        m_pInput->SetTextCallback(pConsole ? &CConsole::KeyCallback : nullptr, pConsole);
    }
    CInput* m_pInput = nullptr;
};

class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Settings.Open("Software\\Tarvel\\Castelon");
        m_Host.m_pInput = &m_Input;
        m_Console.Init(&m_Settings, &m_Host);
        m_Input.SetConsole(&m_Console);
        m_Input.SetMode(1);
    }

    // A press and a release as the window sends them; the press of a key that types is followed
    // by its character message.
    void Press(uint32_t nVirtualKey, char16_t nChar = 0)
    {
        m_Input.OnWindowsKey(nVirtualKey, 0x29, true, false);
        if (nChar != 0)
            m_Input.OnWindowsChar(nChar);
        m_Input.OnWindowsKey(nVirtualKey, 0x29, false, false);
    }
    void TypeText(const std::u16string& text)
    {
        for (char16_t c : text)
            Press(c == u' ' ? Platform::VK_SPACE : Platform::VK_OEM_1, c);
    }

    CTempFolder m_Folder;
    CEnvironmentGuard m_Config{"XDG_CONFIG_HOME", m_Folder.Path().c_str()};
    CSettings m_Settings;
    CInputConsoleHost m_Host;
    CConsole m_Console;
    CInput m_Input;
};

int g_nRuns = 0;
std::string g_sArgument;
void RecordRun(void* pValue, void*)
{
    ++g_nRuns;
    g_sArgument = *static_cast<char**>(pValue);
}

} // namespace

TEST_F(InputTest, ConsoleKeyOpensTheConsoleInTheGameAndTheMenusOnly)
{
    struct SCase
    {
        int m_nMode;
        bool m_bOpens;
    } aCases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, true}, {5, false}};
    for (const SCase& c : aCases)
    {
        m_Input.SetMode(c.m_nMode);
        Press(Platform::VK_OEM_3, u'`');
        EXPECT_EQ(m_Console.GetState() == CConsole::STATE_OPENING, c.m_bOpens) << "mode " << c.m_nMode;
        // The key that opened the console types nothing into it.
        EXPECT_EQ(m_Console.GetInput(), "") << "mode " << c.m_nMode;
        m_Console.Close();
        m_Console.Update();
    }
    // Other keys open nothing, and auto-repeats of the console key neither.
    m_Input.SetMode(1);
    Press(Platform::VK_ESCAPE);
    m_Input.OnWindowsKey(Platform::VK_OEM_3, 0x29, true, true);
    EXPECT_EQ(m_Console.GetState(), CConsole::STATE_CLOSED);
}

TEST_F(InputTest, TypedLineRunsAndTheConsoleKeyClosesTheConsole)
{
    m_Console.AddEntry(CONSOLE_STRING, "Place", "", RecordRun, false, SConsoleValue(), SConsoleValue(),
                       nullptr, true);
    g_nRuns = 0;
    Press(Platform::VK_OEM_3, u'`');
    m_Console.Update();
    ASSERT_EQ(m_Console.GetState(), CConsole::STATE_OPEN);

    // Characters come from the character messages (the test host's keys give none of their own).
    TypeText(u"Place 100 100x");
    Press(Platform::VK_BACK);
    EXPECT_EQ(m_Console.GetInput(), "Place 100 100");
    Press(Platform::VK_RETURN);
    EXPECT_EQ(g_nRuns, 1);
    EXPECT_EQ(g_sArgument, "100 100");
    EXPECT_EQ(m_Console.GetInput(), "");

    // Control characters, characters the code page lacks and, outside a network game, letters
    // beyond ASCII are not typed.
    m_Input.OnWindowsChar(u'\t');
    m_Input.OnWindowsChar(u'\u4E2D');
    m_Input.OnWindowsChar(u'\u0416');
    m_Input.OnWindowsChar(u'q');
    EXPECT_EQ(m_Console.GetInput(), "q");
    Press(Platform::VK_BACK);

    Press(Platform::VK_OEM_3, u'`');
    EXPECT_EQ(m_Console.GetState(), CConsole::STATE_CLOSING);
    EXPECT_EQ(m_Console.GetInput(), "");
    // Closed: keys and characters reach nobody.
    TypeText(u"ab");
    Press(Platform::VK_RETURN);
    m_Console.Update();
    EXPECT_EQ(m_Console.GetInput(), "");
    EXPECT_EQ(g_nRuns, 1);
}

TEST_F(InputTest, TextCallbackTakesEveryKeyMessageFirst)
{
    struct SCall
    {
        uint32_t m_nKey, m_nScan, m_nChar;
        bool m_bDown, m_bRepeat;
    };
    static std::vector<SCall> s_aCalls;
    s_aCalls.clear();
    int nUser = 0;
    m_Input.SetTextCallback(
        [](uint32_t nKey, uint32_t nScan, uint32_t nChar, bool bDown, bool bRepeat, void* pUser)
        {
            s_aCalls.push_back({nKey, nScan, nChar, bDown, bRepeat});
            *static_cast<int*>(pUser) += 1;
        },
        &nUser);
    m_Input.OnWindowsKey(Platform::VK_OEM_3, 0x129, true, false); // scan code in the low byte
    m_Input.OnWindowsKey(Platform::VK_OEM_3, 0x29, true, true);
    m_Input.OnWindowsChar(u'`');
    m_Input.OnWindowsKey(Platform::VK_OEM_3, 0x29, false, false);
    ASSERT_EQ(s_aCalls.size(), 4u);
    EXPECT_EQ(nUser, 4);
    // The console key went to the callback, not to the console action.
    EXPECT_EQ(m_Console.GetState(), CConsole::STATE_CLOSED);
    EXPECT_EQ(s_aCalls[0].m_nKey, Platform::VK_OEM_3);
    EXPECT_EQ(s_aCalls[0].m_nScan, 0x29u);
    EXPECT_EQ(s_aCalls[0].m_nChar, static_cast<uint32_t>('`'));
    EXPECT_TRUE(s_aCalls[0].m_bDown);
    EXPECT_TRUE(s_aCalls[1].m_bRepeat);
    EXPECT_EQ(s_aCalls[2].m_nKey, 0u);
    EXPECT_EQ(s_aCalls[2].m_nChar, static_cast<uint32_t>('`'));
    EXPECT_FALSE(s_aCalls[3].m_bDown);

    m_Input.SetTextCallback(nullptr, &nUser);
    m_Input.OnWindowsKey(Platform::VK_OEM_1, 0x27, true, false);
    EXPECT_EQ(nUser, 4);
}

// In message-box mode Enter, Space and Escape go to the box's link with the pressed flag (a repeat
// changes nothing); other keys and other modes leave it alone.
TEST_F(InputTest, MessageBoxModeHandsItsThreeKeysToTheBox)
{
    static std::vector<std::string> s_aCalls;
    s_aCalls.clear();
    const SInterfaceLinks oldLinks = g_InterfaceLinks;
    g_InterfaceLinks.pfnMessageBoxKey = [](int32_t nKey, bool bDown)
    {
        s_aCalls.push_back(std::to_string(nKey) + (bDown ? "+" : "-"));
        return true;
    };
    m_Input.SetMode(CInput::imMESSAGE_BOX);
    Press(Platform::VK_RETURN);
    Press(Platform::VK_SPACE, u' ');
    m_Input.OnWindowsKey(Platform::VK_ESCAPE, 0x01, true, false);
    m_Input.OnWindowsKey(Platform::VK_ESCAPE, 0x01, true, true); // a repeat
    m_Input.OnWindowsKey(Platform::VK_ESCAPE, 0x01, false, false);
    Press(Platform::VK_LEFT);
    EXPECT_EQ(s_aCalls, (std::vector<std::string>{"0+", "0-", "1+", "1-", "2+", "2-"}));

    // The console key still opens the console; in the game the link is not asked.
    s_aCalls.clear();
    Press(Platform::VK_OEM_3, u'`');
    EXPECT_NE(m_Console.GetState(), CConsole::STATE_CLOSED);
    EXPECT_TRUE(s_aCalls.empty());
    m_Input.SetTextCallback(nullptr, nullptr);
    m_Input.SetMode(CInput::imGAME);
    Press(Platform::VK_RETURN);
    EXPECT_TRUE(s_aCalls.empty());
    g_InterfaceLinks = oldLinks;
}

// In the menus' mode the Escape press (not its repeat or release) goes to the menus' link; other
// keys and other modes leave it alone.
TEST_F(InputTest, MenuModeHandsEscapeToTheMenus)
{
    static int s_nCalls;
    const SInterfaceLinks oldLinks = g_InterfaceLinks;
    g_InterfaceLinks.pfnMenuEscape = []() { ++s_nCalls; };
    struct SCase
    {
        int m_nMode;
        uint32_t m_nKey;
        bool m_bDown;
        bool m_bRepeat;
        int m_nCalls;
    };
    const SCase aCases[] = {
        {CInput::imMENU, Platform::VK_ESCAPE, true, false, 1},
        {CInput::imMENU, Platform::VK_ESCAPE, true, true, 0},
        {CInput::imMENU, Platform::VK_ESCAPE, false, false, 0},
        {CInput::imMENU, Platform::VK_RETURN, true, false, 0},
        {CInput::imGAME, Platform::VK_ESCAPE, true, false, 0},
        {CInput::imVIDEO, Platform::VK_ESCAPE, true, false, 0},
    };
    for (const SCase& c : aCases)
    {
        s_nCalls = 0;
        m_Input.SetMode(c.m_nMode);
        m_Input.OnWindowsKey(c.m_nKey, 0x01, c.m_bDown, c.m_bRepeat);
        EXPECT_EQ(s_nCalls, c.m_nCalls) << c.m_nMode << " " << c.m_nKey << " " << c.m_bDown << c.m_bRepeat;
    }
    // Without the link the key is simply not taken.
    g_InterfaceLinks.pfnMenuEscape = nullptr;
    m_Input.SetMode(CInput::imMENU);
    m_Input.OnWindowsKey(Platform::VK_ESCAPE, 0x01, true, false);
    g_InterfaceLinks = oldLinks;
}
