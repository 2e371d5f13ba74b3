// The whole program on the OpenGL device with no display and debug drawing on: the statistics
// lines appear in the picture once a second of frames has been measured.

#include "app/CApp.h"

#include "platform/Window.h"
#include "render/D3DWrapper.h"
#include "support/BackBuffer.h"
#include "support/TestGame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
int64_t g_nCounter = 0;

// Pixels of the statistics green (0xFF00FF00, blended by nothing) within a rectangle of the back
// buffer; -1 when it cannot be read.
int CountGreenPixels(D3DWrapper* w, int nLeft, int nTop, int nRight, int nBottom)
{
    const Support::SPicture picture = Support::ReadBackBuffer(w->m_pDevice);
    if (picture.IsEmpty())
        return -1;
    int nGreen = 0;
    for (int y = nTop; y < nBottom; ++y)
        for (int x = nLeft; x < nRight; ++x)
        {
            const uint32_t c = picture.At(x, y);
            nGreen += ((c >> 8) & 0xFF) > 200 && ((c >> 16) & 0xFF) < 60 && (c & 0xFF) < 60;
        }
    return nGreen;
}
} // namespace

TEST(StatisticsOverlay, FpsLinesShowInTheFrameWithDebugDrawingOn)
{
    CTestGame game(false);
    game.m_Settings.SetBool("Graphics/Windowed", true);
    game.m_Settings.SetBool("Debug/DrawDebug", true);
    CApp* pApp = game.m_pApp;
    // A clock of tenths of a second per pass.
    g_nCounter = 0;
    pApp->m_pfnCounterFrequency = [] { return int64_t(1000); };
    pApp->m_pfnReadCounter = [] { return g_nCounter; };
    ASSERT_TRUE(game.Start());
    D3DWrapper* w = pApp->m_pD3DWrapper;
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->IsDrawDebugOn());

    // Within the first second there is no figure yet: the top line stays empty.
    for (int i = 0; i < 5; ++i)
    {
        g_nCounter += 100;
        ASSERT_TRUE(pApp->RunOnePass());
    }
    ASSERT_TRUE(w->m_bInScene);
    w->EndFrame(true);
    EXPECT_EQ(CountGreenPixels(w, 0, 0, 400, 12), 0);
    // The texture line is there from the start.
    EXPECT_GT(CountGreenPixels(w, 0, 75, 400, 87), 20);

    for (int i = 0; i < 25; ++i)
    {
        g_nCounter += 100;
        ASSERT_TRUE(pApp->RunOnePass());
    }
    EXPECT_EQ(std::string(w->m_szStatLine1).rfind("FPS: 10.0 (d= 0%)", 0), 0u) << w->m_szStatLine1;
    ASSERT_TRUE(w->m_bInScene);
    w->EndFrame(true);
    // "FPS: 10.0 ..." in the 8 x 12 font along the top of the picture.
    EXPECT_GT(CountGreenPixels(w, 0, 0, 400, 12), 100);
    EXPECT_GT(CountGreenPixels(w, 0, 0, 8, 12), 5); // the F

    pApp->RequestClose();
    for (int i = 0; i < 10 && pApp->RunOnePass(); ++i)
        g_nCounter += 100;
    pApp->Finish();
    // The application releases its window before the wrapper, but the OpenGL device can release its
    // objects only while its context's window exists: the window goes last here.
    std::unique_ptr<Platform::CWindow> pWindow(pApp->m_pWindow);
    pApp->m_pWindow = nullptr;
    delete pApp;
    game.m_pApp = nullptr;
}
