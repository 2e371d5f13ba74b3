// The input manager's keys as a player types them: each key and character goes through the window's
// pump, which makes of it the window's message (for the text callback, the console while it is
// open) and the keyboard's item (for the key bindings); the console key opens the console, and the
// message box and the menus get their keys.

#include "control/CInput.h"
#include "control/ControlServices.h"
#include "core/ConsoleTestHost.h"
#include "core/CoreServices.h"
#include "platform/InputDevices.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "support/DoorScope.h"
#include "support/FakeControlDoors.h"
#include "support/PumpedInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A started input manager (the default bindings) over the system keyboard and mouse, which a headless
// window's pump feeds; the console on the fake host.
class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::SWindowDesc desc;
        desc.m_sCaption = "Castelon test";
        desc.m_nClientWidth = 320;
        desc.m_nClientHeight = 200;
        ASSERT_TRUE(m_Window.Create(desc));
        Platform::SetSystemInputFocus(true);
        ASSERT_TRUE(m_Settings.Open("Software\\Tarvel\\Castelon"));
        m_pOldSettings = g_pSettings;
        g_pSettings = &m_Settings;
        m_Host.m_pInput = &m_Input;
        m_Console.Init(&m_Settings, &m_Host);
        m_Input.SetConsole(&m_Console);
        ASSERT_TRUE(m_Input.Start());
        m_Input.SetMode(CInput::imGAME);
        Pump(); // the devices are acquired; whatever the window announced at creation is dropped
    }
    void TearDown() override
    {
        g_pSettings = m_pOldSettings;
        Platform::SetSystemInputFocus(false);
    }

    // What one pass of the game's loop does with the window's messages (key messages to the input
    // manager, characters to its text path), then the frame's input step, which reads the items and
    // carries out their actions.
    void Pump()
    {
        Platform::SWindowMessage msg{};
        while (m_Window.PeekMessage(msg))
        {
            const uint32_t nKeyData = static_cast<uint32_t>(msg.m_nLParam) >> 16;
            switch (msg.m_nMessage)
            {
            case Platform::WM_KEYDOWN:
            case Platform::WM_SYSKEYDOWN:
                m_Input.OnWindowsKey(msg.m_nWParam, nKeyData, true, ((msg.m_nLParam >> 30) & 1) != 0);
                break;
            case Platform::WM_KEYUP:
            case Platform::WM_SYSKEYUP:
                m_Input.OnWindowsKey(msg.m_nWParam, nKeyData, false, false);
                break;
            case Platform::WM_CHAR:
                m_Input.OnWindowsChar(msg.m_nWParam);
                break;
            default:
                break;
            }
        }
        m_Input.Update();
    }
    // A press and a release; the press of a key that types is followed by its character.
    void Press(uint32_t nVirtualKey, char16_t nChar = 0)
    {
        ASSERT_GT(PumpedInput::PushKey(nVirtualKey, nChar), 0);
        Pump();
    }
    // Only the press or only the release.
    void Hold(uint32_t nVirtualKey, bool bDown)
    {
        ASSERT_TRUE(Platform::PushVirtualKeyEvent(nVirtualKey, bDown));
        Pump();
    }
    // The key held down long enough to repeat: a message of its own, no item.
    static bool PushRepeat(uint32_t nVirtualKey)
    {
        int nUsage = 0;
        return Platform::FindUsbKeysOfVirtualKey(nVirtualKey, &nUsage, 1) == 1 &&
               Platform::PushKeyEvent(nUsage, true, true);
    }
    void Repeat(uint32_t nVirtualKey)
    {
        ASSERT_TRUE(PushRepeat(nVirtualKey));
        Pump();
    }
    void TypeText(const std::u16string& text)
    {
        ASSERT_GT(PumpedInput::PushText(text), 0);
        Pump();
    }

    CEnvironmentGuard m_Display{"DISPLAY", nullptr};
    CEnvironmentGuard m_Wayland{"WAYLAND_DISPLAY", nullptr};
    CEnvironmentGuard m_Driver{"SDL_VIDEODRIVER", nullptr};
    CTempFolder m_Folder;
    CEnvironmentGuard m_Config{"XDG_CONFIG_HOME", m_Folder.Path().c_str()};
    Platform::CWindow m_Window;
    CSettings m_Settings;
    CSettings* m_pOldSettings = nullptr;
    CFakeInterfaceRouter m_Router;
    CDoorScope<IInterfaceRouter> m_RouterScope{g_pInterfaceRouter, &m_Router};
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
        // The keyboard is taken back after the console gave it up (the reset would end camera
        // control), then the mode is set.
        Pump();
        m_Input.SetMode(c.m_nMode);
        Press(Platform::VK_OEM_3, u'`');
        EXPECT_EQ(m_Console.GetState() == CConsole::STATE_OPENING, c.m_bOpens) << "mode " << c.m_nMode;
        // The key that opened the console types nothing into it.
        EXPECT_EQ(m_Console.GetInput(), "") << "mode " << c.m_nMode;
        m_Console.Close();
        m_Console.Update();
        m_Input.ResetState();
    }
    // Other keys open nothing, and auto-repeats of the console key neither.
    m_Input.SetMode(CInput::imGAME);
    Pump();
    Press(Platform::VK_ESCAPE);
    Repeat(Platform::VK_OEM_3);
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
    TypeText(u"\t\u4E2D\u0416q");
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
    ASSERT_TRUE(Platform::PushVirtualKeyEvent(Platform::VK_OEM_3, true));
    ASSERT_TRUE(PushRepeat(Platform::VK_OEM_3));
    ASSERT_GT(PumpedInput::PushText(u"`"), 0);
    ASSERT_TRUE(Platform::PushVirtualKeyEvent(Platform::VK_OEM_3, false));
    Pump();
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
    Press(Platform::VK_OEM_1, u';');
    EXPECT_EQ(nUser, 4);
}

// In message-box mode Enter, Space and Escape go to the box's link with the pressed flag (a repeat
// changes nothing); other keys and other modes leave it alone.
TEST_F(InputTest, MessageBoxModeHandsItsThreeKeysToTheBox)
{
    static std::vector<std::string> s_aCalls;
    s_aCalls.clear();
    m_Router.m_fnMessageBoxKey = [](int32_t nKey, bool bDown)
    {
        s_aCalls.push_back(std::to_string(nKey) + (bDown ? "+" : "-"));
        return true;
    };
    m_Input.SetMode(CInput::imMESSAGE_BOX);
    Press(Platform::VK_RETURN);
    Press(Platform::VK_SPACE, u' ');
    Hold(Platform::VK_ESCAPE, true);
    Repeat(Platform::VK_ESCAPE);
    Hold(Platform::VK_ESCAPE, false);
    Press(Platform::VK_LEFT);
    EXPECT_EQ(s_aCalls, (std::vector<std::string>{"0+", "0-", "1+", "1-", "2+", "2-"}));

    // The console key still opens the console; in the game the link is not asked.
    s_aCalls.clear();
    Press(Platform::VK_OEM_3, u'`');
    EXPECT_NE(m_Console.GetState(), CConsole::STATE_CLOSED);
    EXPECT_TRUE(s_aCalls.empty());
    m_Input.SetTextCallback(nullptr, nullptr);
    m_Input.SetMode(CInput::imGAME);
    Pump();
    Press(Platform::VK_RETURN);
    EXPECT_TRUE(s_aCalls.empty());
}

// In the menus' mode the Escape press (not its repeat or release) goes to the menus' link; other
// keys and other modes leave it alone.
TEST_F(InputTest, MenuModeHandsEscapeToTheMenus)
{
    static int s_nCalls;
    m_Router.m_fnMenuEscape = []() { ++s_nCalls; };
    enum EStroke
    {
        PRESS,
        REPEAT,
        RELEASE,
    };
    struct SCase
    {
        int m_nMode;
        uint32_t m_nKey;
        EStroke m_nStroke;
        int m_nCalls;
    };
    const SCase aCases[] = {
        {CInput::imMENU, Platform::VK_ESCAPE, PRESS, 1},   {CInput::imMENU, Platform::VK_ESCAPE, REPEAT, 0},
        {CInput::imMENU, Platform::VK_ESCAPE, RELEASE, 0}, {CInput::imMENU, Platform::VK_RETURN, PRESS, 0},
        {CInput::imGAME, Platform::VK_ESCAPE, PRESS, 0},   {CInput::imVIDEO, Platform::VK_ESCAPE, PRESS, 0},
    };
    for (const SCase& c : aCases)
    {
        s_nCalls = 0;
        m_Input.SetMode(c.m_nMode);
        Pump();
        if (c.m_nStroke == REPEAT)
            Repeat(c.m_nKey);
        else
            Hold(c.m_nKey, c.m_nStroke == PRESS);
        EXPECT_EQ(s_nCalls, c.m_nCalls) << c.m_nMode << " " << c.m_nKey << " " << c.m_nStroke;
        // The key held on a press is let go before the next case.
        if (c.m_nStroke == PRESS)
            Hold(c.m_nKey, false);
    }
    // Without the link the key is simply not taken.
    m_Router.m_fnMenuEscape = nullptr;
    m_Input.SetMode(CInput::imMENU);
    Press(Platform::VK_ESCAPE);
}
