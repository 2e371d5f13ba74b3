// The intro video in the running program: its pictures reach the screen. The video state draws no
// 3D frame of its own, so a picture that waited for one was never seen (the sound played over a
// black window).

#include "AppTestEnvironment.h"

#include "app/CAppState.h"
#include "render/D3DWrapper.h"
#include "support/BackBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

class AppIntroVideo : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        // Drawn on OpenGL off screen, where the back buffer holds what the player would see.
        unsetenv("CASTELON_NULL_DEVICE");
        m_Settings.SetBool("Show/Video", true);
        m_Settings.SetString("Language", "English");
    }
};

TEST_F(AppIntroVideo, TheIntrosPicturesAreDrawnWhileItPlays)
{
    ASSERT_TRUE(Start());
    // The menu's first frame starts the intro; a second into it the sample's title card has faded
    // in: a dark blue ground with a yellow castle in the middle.
    Frames(50);
    ASSERT_EQ(m_pApp->GetStateKind(), askVIDEO);
    const Support::SPicture picture = Support::ReadBackBuffer(m_pApp->m_pD3DWrapper->m_pDevice);
    if (picture.IsEmpty())
        GTEST_SKIP() << "no OpenGL driver to draw with";
    const auto Red = [](uint32_t dw) { return int((dw >> 16) & 0xFF); };
    const auto Blue = [](uint32_t dw) { return int(dw & 0xFF); };
    const uint32_t dwCorner = picture.At(8, 8),
                   dwMiddle = picture.At(picture.m_nWidth / 2, picture.m_nHeight / 2);
    EXPECT_GT(Blue(dwCorner), 50) << std::hex << dwCorner;
    EXPECT_GT(Blue(dwCorner), Red(dwCorner) + 30) << std::hex << dwCorner;
    EXPECT_GT(Red(dwMiddle), 150) << std::hex << dwMiddle;
    EXPECT_GT(Red(dwMiddle), Blue(dwMiddle) + 60) << std::hex << dwMiddle;
    // It ends by itself (3 s) and the menu follows.
    Frames(200);
    EXPECT_EQ(m_pApp->GetStateKind(), askMENU);
}

} // namespace
