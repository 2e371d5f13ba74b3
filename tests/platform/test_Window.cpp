#include "platform/Clipboard.h"
#include "platform/InputDevices.h"
#include "platform/SystemInfo.h"
#include "platform/Timer.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"

#include "platform/EnvironmentGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

using namespace Platform;

namespace
{

// Every window test runs as on a machine without a display, whatever the developer's desktop.
class HeadlessWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SWindowDesc desc;
        desc.m_sCaption = "Castelon test";
        desc.m_nClientWidth = 320;
        desc.m_nClientHeight = 200;
        ASSERT_TRUE(m_Window.Create(desc));
        // Whatever the driver announces at creation is not under test.
        SWindowMessage msg{};
        while (m_Window.PeekMessage(msg))
        {
        }
    }

    CEnvironmentGuard m_Display{"DISPLAY", nullptr};
    CEnvironmentGuard m_Wayland{"WAYLAND_DISPLAY", nullptr};
    CEnvironmentGuard m_Driver{"SDL_VIDEODRIVER", nullptr};
    CWindow m_Window;
};

} // namespace

TEST_F(HeadlessWindowTest, WithoutADisplayTheWindowLivesOnTheOffscreenDriver)
{
    EXPECT_FALSE(HasDisplay());
    EXPECT_TRUE(m_Window.IsHeadless());
    EXPECT_NE(m_Window.GetNativeHandle(), nullptr);
    EXPECT_EQ(CWindow::GetVideoDriverName(), "offscreen");
    EXPECT_EQ(GetDisplayDriverName(), "offscreen");
    int nWidth = 0;
    int nHeight = 0;
    m_Window.GetClientSize(nWidth, nHeight);
    EXPECT_EQ(nWidth, 320);
    EXPECT_EQ(nHeight, 200);
    EXPECT_TRUE(m_Window.SetClientSize(640, 480));
    m_Window.GetClientSize(nWidth, nHeight);
    EXPECT_EQ(nWidth, 640);
    EXPECT_EQ(nHeight, 480);
    EXPECT_FALSE(m_Window.SetClientSize(0, 480));
    int nX = -1;
    int nY = -1;
    // No pointer moves off screen: it rests in the middle (not on the corner's two screen edges)
    // until it is put elsewhere.
    EXPECT_TRUE(m_Window.GetCursorPos(nX, nY));
    EXPECT_EQ(nX, 320);
    EXPECT_EQ(nY, 240);
    m_Window.SetCursorPos(10, 20);
    EXPECT_TRUE(m_Window.GetCursorPos(nX, nY));
    EXPECT_EQ(nX, 10);
    EXPECT_EQ(nY, 20);
    EXPECT_FALSE(IsKeyDown(VK_ESCAPE));
}

TEST_F(HeadlessWindowTest, PostedMessagesArriveInOrderAndQuitEndsGetMessage)
{
    SWindowMessage msg{};
    EXPECT_FALSE(m_Window.PeekMessage(msg)) << "an idle pump does not wait";

    ASSERT_TRUE(CWindow::PostMessage(WM_APP + 1, 5, -7));
    ASSERT_TRUE(CWindow::PostQuitMessage(3));
    ASSERT_TRUE(m_Window.PeekMessage(msg));
    EXPECT_EQ(msg.m_nMessage, WM_APP + 1);
    EXPECT_EQ(msg.m_nWParam, 5u);
    EXPECT_EQ(msg.m_nLParam, -7);
    EXPECT_FALSE(m_Window.GetMessage(msg)) << "WM_QUIT ends the loop";
    EXPECT_EQ(msg.m_nMessage, WM_QUIT);
    EXPECT_EQ(msg.m_nWParam, 3u);
    EXPECT_FALSE(m_Window.PeekMessage(msg));
}

TEST_F(HeadlessWindowTest, GetMessageWaitsForAMessageFromAnotherThread)
{
    // The minimized game sleeps in GetMessage; a media event posted from its thread must wake it.
    std::thread poster(
        []
        {
            Sleep(50);
            CWindow::PostMessage(WM_APP + 1, 42, 0);
        });
    SWindowMessage msg{};
    EXPECT_TRUE(m_Window.GetMessage(msg));
    poster.join();
    EXPECT_EQ(msg.m_nMessage, WM_APP + 1);
    EXPECT_EQ(msg.m_nWParam, 42u);
}

TEST_F(HeadlessWindowTest, ClipboardKeepsTextWhileTheWindowExists)
{
    std::string sText;
    ASSERT_TRUE(SetClipboardText("192.168.0.7 \xd0\x9f\xd1\x80\xd0\xb8"));
    ASSERT_TRUE(GetClipboardText(sText));
    EXPECT_EQ(sText, "192.168.0.7 \xd0\x9f\xd1\x80\xd0\xb8");
    m_Window.Destroy();
    EXPECT_FALSE(GetClipboardText(sText));
    EXPECT_TRUE(sText.empty());
    EXPECT_FALSE(SetClipboardText("x"));
}

TEST(Window, NothingIsPostedOrWaitedForWithoutAWindow)
{
    CWindow window;
    EXPECT_FALSE(CWindow::PostMessage(WM_APP + 1, 0, 0));
    SWindowMessage msg{};
    EXPECT_FALSE(window.PeekMessage(msg));
    EXPECT_FALSE(window.GetMessage(msg)) << "must not wait forever";
    EXPECT_EQ(msg.m_nMessage, WM_QUIT);
    EXPECT_EQ(CWindow::GetVideoDriverName(), "");
}

namespace
{

// The pump of a window that has the system keyboard and mouse acquired: what the windowing system
// delivers becomes a window message and, for the devices, items.
class PumpedInputTest : public HeadlessWindowTest
{
protected:
    void SetUp() override
    {
        HeadlessWindowTest::SetUp();
        SetSystemInputFocus(true);
        m_pKeyboard = GetInputSystem()->CreateDevice(GUID_SysKeyboard);
        m_pMouse = GetInputSystem()->CreateDevice(GUID_SysMouse);
        ASSERT_EQ(m_pKeyboard->Acquire(), arACQUIRED);
        ASSERT_EQ(m_pMouse->Acquire(), arACQUIRED);
    }

    // Every message the queue holds now.
    std::vector<SWindowMessage> Pump()
    {
        std::vector<SWindowMessage> aMessages;
        SWindowMessage msg{};
        while (m_Window.PeekMessage(msg))
            aMessages.push_back(msg);
        return aMessages;
    }

    static std::vector<SInputItem> Read(IInputDevice& device)
    {
        SInputItem aItems[INPUT_RING_SIZE];
        const int nCount = device.Read(aItems, INPUT_RING_SIZE);
        return std::vector<SInputItem>(aItems, aItems + std::max(nCount, 0));
    }

    std::unique_ptr<IInputDevice> m_pKeyboard;
    std::unique_ptr<IInputDevice> m_pMouse;
};

} // namespace

TEST_F(PumpedInputTest, KeysBecomeTheirDirectInputCodesAndRepeatsOnlyMessages)
{
    struct SCase
    {
        int nUsbUsage;
        uint32_t nVirtualKey;
        uint32_t nCode;
        uint32_t nMessage; // of the press
    };
    const SCase aCases[] = {
        {4, 'A', 0x1E, WM_KEYDOWN},          // a letter
        {53, VK_OEM_3, 0x29, WM_KEYDOWN},    // the console key
        {40, VK_RETURN, 0x1C, WM_KEYDOWN},   // Return
        {88, VK_RETURN, 0x9C, WM_KEYDOWN},   // the keypad's Enter: an extended code
        {79, VK_RIGHT, 0xCD, WM_KEYDOWN},    // an arrow
        {67, VK_F10, 0x44, WM_SYSKEYDOWN},   // F10 is a system key
        {228, VK_CONTROL, 0x9D, WM_KEYDOWN}, // the right Ctrl
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.nUsbUsage);
        ASSERT_TRUE(PushKeyEvent(c.nUsbUsage, true));
        ASSERT_TRUE(PushKeyEvent(c.nUsbUsage, true, true)); // held: the system repeats it
        ASSERT_TRUE(PushKeyEvent(c.nUsbUsage, false));
        const std::vector<SWindowMessage> aMessages = Pump();
        ASSERT_EQ(aMessages.size(), 3u) << "the repeat is a message too";
        EXPECT_EQ(aMessages[0].m_nMessage, c.nMessage);
        EXPECT_EQ(aMessages[0].m_nWParam, c.nVirtualKey);
        EXPECT_EQ((aMessages[0].m_nLParam >> 16) & 0xFF, int32_t(c.nCode & 0x7F));
        EXPECT_EQ((aMessages[1].m_nLParam >> 30) & 1, 1) << "the repeat's previous state is down";
        EXPECT_EQ(aMessages[2].m_nMessage, c.nMessage + 1);

        const std::vector<SInputItem> aItems = Read(*m_pKeyboard);
        ASSERT_EQ(aItems.size(), 2u) << "a repeat makes no item";
        EXPECT_EQ(aItems[0].m_nOffset, c.nCode);
        EXPECT_EQ(aItems[0].m_nData, 0x80u);
        EXPECT_EQ(aItems[1].m_nOffset, c.nCode);
        EXPECT_EQ(aItems[1].m_nData, 0u);
        EXPECT_LE(aItems[0].m_nTime, aItems[1].m_nTime);
        EXPECT_TRUE(Read(*m_pMouse).empty());
    }
    EXPECT_TRUE(PushVirtualKeyEvent(VK_F10, true));
    ASSERT_EQ(Pump().size(), 1u);
    ASSERT_EQ(Read(*m_pKeyboard).size(), 1u);
    EXPECT_FALSE(PushKeyEvent(0, true)) << "no key has usage 0";
}

TEST_F(PumpedInputTest, MotionWheelAndFiveButtonsBecomeMouseItems)
{
    ASSERT_TRUE(PushMouseMotionEvent(50, 60, -3, 5));
    ASSERT_TRUE(PushMouseMotionEvent(51, 60, 1, 0)); // no Y item for no Y motion
    ASSERT_TRUE(PushMouseWheelEvent(1));
    ASSERT_TRUE(PushMouseWheelEvent(-2));
    const std::vector<SWindowMessage> aMessages = Pump();
    ASSERT_EQ(aMessages.size(), 4u);
    EXPECT_EQ(aMessages[0].m_nMessage, WM_MOUSEMOVE);
    EXPECT_EQ(aMessages[0].m_nLParam, 50 | 60 << 16);
    EXPECT_EQ(aMessages[0].m_nMoveX, -3);
    EXPECT_EQ(aMessages[2].m_nMessage, WM_MOUSEWHEEL);
    EXPECT_EQ(int16_t(aMessages[3].m_nWParam >> 16), -2 * WHEEL_DELTA);

    struct SItem
    {
        uint32_t nOffset;
        int32_t nData;
    };
    const SItem aMotion[] = {{DIMOFS_X, -3}, {DIMOFS_Y, 5}, {DIMOFS_X, 1}, {DIMOFS_Z, 120}, {DIMOFS_Z, -240}};
    std::vector<SInputItem> aItems = Read(*m_pMouse);
    ASSERT_EQ(aItems.size(), std::size(aMotion));
    for (size_t i = 0; i < aItems.size(); ++i)
    {
        EXPECT_EQ(aItems[i].m_nOffset, aMotion[i].nOffset) << i;
        EXPECT_EQ(int32_t(aItems[i].m_nData), aMotion[i].nData) << i;
    }

    // The windowing system numbers left, middle, right, then the two side buttons.
    const struct
    {
        int nButton;
        uint32_t nOffset;
        uint32_t nDown;
    } aButtons[] = {{1, DIMOFS_BUTTON0, WM_LBUTTONDOWN},
                    {2, DIMOFS_BUTTON2, WM_MBUTTONDOWN},
                    {3, DIMOFS_BUTTON1, WM_RBUTTONDOWN},
                    {4, DIMOFS_BUTTON3, WM_XBUTTONDOWN},
                    {5, DIMOFS_BUTTON4, WM_XBUTTONDOWN}};
    for (const auto& b : aButtons)
    {
        SCOPED_TRACE(b.nButton);
        ASSERT_TRUE(PushMouseButtonEvent(b.nButton, true, 7, 8));
        ASSERT_TRUE(PushMouseButtonEvent(b.nButton, false, 7, 8));
        const std::vector<SWindowMessage> aClicks = Pump();
        ASSERT_EQ(aClicks.size(), 2u);
        EXPECT_EQ(aClicks[0].m_nMessage, b.nDown);
        EXPECT_EQ(aClicks[0].m_nLParam, 7 | 8 << 16);
        aItems = Read(*m_pMouse);
        ASSERT_EQ(aItems.size(), 2u);
        EXPECT_EQ(aItems[0].m_nOffset, b.nOffset);
        EXPECT_EQ(aItems[0].m_nData, 0x80u);
        EXPECT_EQ(aItems[1].m_nOffset, b.nOffset);
        EXPECT_EQ(aItems[1].m_nData, 0u);
    }
    EXPECT_FALSE(PushMouseButtonEvent(6, true, 0, 0));
    EXPECT_TRUE(Read(*m_pKeyboard).empty());
}

TEST_F(PumpedInputTest, TypedTextIsOnlyAMessageAndTheFocusGatesTheItems)
{
    ASSERT_TRUE(PushTextEvent("a\xd0\x96"));
    const std::vector<SWindowMessage> aMessages = Pump();
    ASSERT_EQ(aMessages.size(), 2u);
    EXPECT_EQ(aMessages[0].m_nMessage, WM_CHAR);
    EXPECT_EQ(aMessages[1].m_nWParam, 0x416u);
    EXPECT_TRUE(Read(*m_pKeyboard).empty());

    // Without the focus nothing reaches the devices and they must be acquired again.
    SetSystemInputFocus(false);
    ASSERT_TRUE(PushKeyEvent(4, true));
    EXPECT_EQ(Pump().size(), 1u);
    EXPECT_EQ(m_pKeyboard->Acquire(), arOTHER_HAS_FOCUS);
    SetSystemInputFocus(true);
    EXPECT_EQ(m_pKeyboard->Acquire(), arACQUIRED);
    EXPECT_TRUE(Read(*m_pKeyboard).empty());
}

TEST(Window, NothingIsPushedWithoutAWindow)
{
    EXPECT_FALSE(PushKeyEvent(4, true));
    EXPECT_FALSE(PushMouseMotionEvent(0, 0, 1, 1));
    EXPECT_FALSE(PushTextEvent("a"));
}
