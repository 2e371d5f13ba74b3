// The quick save and quick load notices in the running program: their white text reaches the
// picture the player is shown, at the layout's place, and leaves it a second after the save or load.

#include "AppTestEnvironment.h"

#include "core/LocalizedText.h"
#include "hud/COverhead.h"
#include "platform/FileSystem.h"
#include "platform/TextCodePage.h"
#include "platform/VirtualKeys.h"
#include "render/D3DWrapper.h"
#include "support/BackBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

class AppQuickSaveNotice : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        // Drawn on OpenGL off screen, where the back buffer holds what the player would see.
        unsetenv("CASTELON_NULL_DEVICE");
        m_Settings.SetBool("Debug/SkipMenu", true);
        m_Settings.SetString("Debug/CreateUnit", "Walker");
        m_Settings.SetString("Language", "English");
    }

    // The white pixels where the layout puts both notices (8, 180) in the 800 x 600 layout, over the
    // width of the longest English notice; -1 when the device cannot be read.
    int NoticePixels()
    {
        const Support::SPicture picture = Support::ReadBackBuffer(m_pApp->m_pD3DWrapper->m_pDevice);
        if (picture.IsEmpty() || picture.m_nWidth < 200 || picture.m_nHeight < 220)
            return -1;
        int nWhite = 0;
        for (uint32_t y = 180; y < 210; ++y)
            for (uint32_t x = 8; x < 180; ++x)
            {
                const uint32_t dw = picture.At(x, y);
                if (((dw >> 16) & 0xFF) > 230 && ((dw >> 8) & 0xFF) > 230 && (dw & 0xFF) > 230)
                    ++nWhite;
            }
        return nWhite;
    }
};

// A second at the test clock's 20 ms a frame, and a little more.
constexpr int NOTICE_FRAMES = 55;

TEST_F(AppQuickSaveNotice, TheSaveAndLoadNoticesAreInThePictureForTheirSecond)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(m_pApp->m_pOverhead, nullptr);
    // The notice keeps the steady clock's time; here the test's clock, which a frame moves by 20 ms.
    m_pApp->m_pOverhead->m_pfnNoticeClock = [] { return static_cast<uint64_t>(s_nCounter / 1000); };
    Frames(5);
    const int nBefore = NoticePixels();
    if (nBefore < 0)
        GTEST_SKIP() << "no OpenGL driver to draw with";

    const std::string sFile =
        "Saves/" + Platform::WideToNarrow(GetLocalizedText("Savegame_Filename_Quicksave")) + "1.sav";

    // The save is written on the countdown's last frame; "Saving..." shows while it counts down.
    PressKey(Platform::VK_F1 + 5);
    Frames(2);
    EXPECT_GT(NoticePixels(), nBefore + 40) << "the pending notice";
    Frames(CApp::QUICK_SAVE_FRAMES);
    ASSERT_TRUE(Platform::FileExists(sFile));
    Frames(1);
    const int nSaved = NoticePixels();
    EXPECT_GT(nSaved, nBefore + 40) << "the written notice";
    Frames(NOTICE_FRAMES - 10);
    EXPECT_GT(NoticePixels(), nBefore + 40) << "the written notice, most of a second later";
    Frames(10);
    EXPECT_LE(NoticePixels(), nBefore + 5) << "the written notice, a second later";

    PressKey(Platform::VK_F1 + 8);
    Frames(1);
    EXPECT_GT(NoticePixels(), nBefore + 40) << "the load notice";
    Frames(NOTICE_FRAMES);
    EXPECT_LE(NoticePixels(), nBefore + 5) << "the load notice, a second later";

    Platform::DeleteFile(sFile);
}

} // namespace
