// Keys of the running game: window messages go through the window procedure and the input manager to
// the console, and the window's close request ends the run with exit code 0.

#include "AppTestEnvironment.h"

#include "control/CCamera.h"
#include "core/CConsole.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class AppKeys : public CAppRunFixture
{
protected:
    void SetUp() override
    {
        CAppRunFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
    }

    // Posts a key press and release as the window sends them, with the character message between.
    void PostKey(uint32_t nVirtualKey, uint32_t nScanCode, char16_t nChar = 0)
    {
        ASSERT_TRUE(Platform::CWindow::PostMessage(Platform::WM_KEYDOWN, nVirtualKey,
                                                   Platform::MakeKeyLParam(nScanCode, false, false, false)));
        ++m_nPosted;
        if (nChar != 0)
            PostChar(nChar);
        ASSERT_TRUE(Platform::CWindow::PostMessage(Platform::WM_KEYUP, nVirtualKey,
                                                   Platform::MakeKeyLParam(nScanCode, false, true, true)));
        ++m_nPosted;
    }
    void PostChar(char16_t nChar)
    {
        ASSERT_TRUE(Platform::CWindow::PostMessage(Platform::WM_CHAR, nChar, 1));
        ++m_nPosted;
    }
    void PostLine(const std::u16string& line)
    {
        for (char16_t c : line)
            PostChar(c);
        PostKey(Platform::VK_RETURN, 0x1C);
    }
    // One pass takes one message: run until every posted one is taken, then a frame.
    void TakePosted()
    {
        for (int i = 0; i <= m_nPosted; ++i)
            ASSERT_TRUE(m_pApp->RunOnePass());
        m_nPosted = 0;
    }

    int m_nPosted = 0;
};

} // namespace

TEST_F(AppKeys, ConsoleKeyOpensTheConsoleTypedLinesRunAndCloseEndsWithZero)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_pApp->RunOnePass());
    CConsole& console = *m_pApp->m_pConsole;
    ASSERT_EQ(console.GetState(), CConsole::STATE_CLOSED);

    PostKey(Platform::VK_OEM_3, 0x29, u'`');
    TakePosted();
    EXPECT_EQ(console.GetState(), CConsole::STATE_OPEN);
    EXPECT_EQ(console.GetInput(), "");

    PostLine(u"Debug 1");
    PostLine(u"TeleportToPlace 100 100");
    TakePosted();
    EXPECT_EQ(m_pApp->m_pCamera->m_vEye.x, 100.0f);
    EXPECT_EQ(m_pApp->m_pCamera->m_vEye.y, 100.0f);

    // The console key closes it again without typing itself.
    PostKey(Platform::VK_OEM_3, 0x29, u'`');
    TakePosted();
    EXPECT_EQ(console.GetState(), CConsole::STATE_CLOSED);
    EXPECT_EQ(console.GetInput(), "");

    // The window's close box.
    ASSERT_TRUE(Platform::CWindow::PostMessage(Platform::WM_CLOSE, 0, 0));
    EXPECT_EQ(RunToEnd(), 0);
}
