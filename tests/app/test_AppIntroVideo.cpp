// The intro video in the running program: its pictures reach the screen (the video state draws no
// 3D frame of its own, so a picture that waited for one was never seen), and a click while it plays
// or while the program still starts ends it and presses nothing, after which the menu's buttons
// answer the first click.

#include "AppTestEnvironment.h"

#include "app/CAppState.h"
#include "platform/Window.h"
#include "render/D3DWrapper.h"
#include "support/BackBuffer.h"
#include "support/PumpedInput.h"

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

// New game, the main menu's first row, at the menu's 800 x 600.
constexpr int NEW_GAME_X = 400, NEW_GAME_Y = 154;

TEST_F(AppIntroVideo, AClickEndsTheIntroAloneAndTheMenuAnswersTheNext)
{
    struct SCase
    {
        const char* pszWhen;
        int nFramesBefore;
    };
    // A click pumped before the first frame was refused by the mouse, which the first read acquired;
    // the intro then played on as if nobody had clicked.
    const SCase aCases[] = {{"before the first frame", 0}, {"while the intro plays", 20}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhen);
        ASSERT_TRUE(Start());
        m_pApp->m_pWindow->SetCursorPos(NEW_GAME_X, NEW_GAME_Y);
        Frames(c.nFramesBefore);
        const int nMessages = PumpedInput::PushClick(1, NEW_GAME_X, NEW_GAME_Y);
        ASSERT_GT(nMessages, 0);
        // The intro lasts 3 s, 150 frames: a few frames later it is over only if the click ended it.
        Frames(nMessages + 4);
        EXPECT_EQ(m_pApp->GetStateKind(), askMENU);
        // The click was the intro's: New game, under the pointer all along, was not pressed.
        EXPECT_EQ(m_pApp->m_pRequestedState, m_pApp->m_pMenuState);
        Frames(2);
        ASSERT_GT(PumpedInput::PushClick(1, NEW_GAME_X, NEW_GAME_Y), 0);
        Frames(nMessages + 1);
        EXPECT_EQ(m_pApp->m_pRequestedState, m_pApp->m_pGameState) << "the visible New game answers";
        NewApp();
        m_pApp->m_pfnStartSeed = [] { return START_SEED; };
    }
}

} // namespace
