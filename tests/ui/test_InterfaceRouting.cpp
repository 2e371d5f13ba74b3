#include "app/CApp.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "platform/Window.h"
#include "ui/CGUIScrollWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/WindowTestBed.h"

#include <gtest/gtest.h>

using namespace WindowTests;

namespace
{
int32_t PointLParam(int32_t nX, int32_t nY)
{
    return static_cast<int32_t>((static_cast<uint32_t>(nY) << 16) | (static_cast<uint32_t>(nX) & 0xFFFF));
}
} // namespace

// The application's links hand the select button to the window tree: a window that takes the
// press or release, or for a press any window really under the pointer, keeps it from the game.
TEST(InterfaceRoutingTest, TheSelectButtonIsClaimedByATakingWindowOrForAPressByAnyWindowUnderIt)
{
    CWindowTestBed bed(true);
    std::vector<std::string> log;
    auto* pTaker = new CProbeWindow(&log, "taker", SRect{0, 0, 100, 100}, &bed.Root());
    pTaker->m_nTakes = 1u << GM_BUTTON;
    pTaker->Release();
    // A window that takes no button but claims hit tests, beside a picture whose left half is a hole.
    auto* pLabel = new CProbeWindow(&log, "label", SRect{200, 0, 300, 100}, &bed.Root());
    pLabel->Release();
    IDirect3DTexture9* pTexture =
        bed.MakeTexture(20, 20, [](uint32_t x, uint32_t) { return x < 10 ? 0 : 255; });
    ASSERT_NE(pTexture, nullptr);
    CSprite sprite;
    sprite.Load(pTexture, 0, 0, 20, 20);
    pTexture->Release();
    auto* pPicture = new CGUIStaticSpriteWindow;
    pPicture->Create(&bed.Root(), SAnchoredPoint{400, 0, 1}, sprite);
    pPicture->Release();
    struct SCase
    {
        int32_t nX, nY;
        bool bPressed;
        bool bClaimed;
    };
    const SCase aCases[] = {
        {50, 50, true, true},    {50, 50, false, true},    // taken both ways
        {250, 50, true, true},   {250, 50, false, false},  // a window is there: only the press is kept
        {415, 5, true, true},    {405, 5, true, false},    // the picture's opaque half and its hole
        {600, 500, true, false}, {600, 500, false, false}, // no window: the game's
    };
    ASSERT_NE(g_pInterfaceRouter, nullptr);
    for (const SCase& c : aCases)
    {
        EXPECT_EQ(bed.m_Cursor.OnSelectButton(c.bPressed, c.nX, c.nY, 0), c.bClaimed)
            << c.nX << "," << c.nY << (c.bPressed ? " press" : " release");
        // The same through the window procedure: the point in the low and high words.
        log.clear();
        g_pApp->WindowProc(c.bPressed ? Platform::WM_LBUTTONDOWN : Platform::WM_LBUTTONUP, 0,
                           PointLParam(c.nX, c.nY));
        EXPECT_EQ(!log.empty(), c.nX < 100) << c.nX << "," << c.nY;
    }
}

TEST(InterfaceRoutingTest, TheWheelReachesTheWindowTreeThroughTheInputManager)
{
    CWindowTestBed bed(true);
    g_pApp->m_pInput = new CInput;
    auto* pScroll = new CGUIScrollWindow;
    pScroll->Create(&bed.Root(), SAnchoredPoint{100, 100, 1}, SAnchoredPoint{300, 200, 1});
    pScroll->Release();
    pScroll->SetScrollStep(16);
    pScroll->SetContentHeight(1000);
    bed.m_Cursor.SetPosition(150.0f, 150.0f);
    // Three notches towards the user: the delta -360 in the high word of wParam.
    const uint32_t nWParam = static_cast<uint32_t>(static_cast<uint16_t>(int16_t{-360})) << 16;
    g_pApp->WindowProc(Platform::WM_MOUSEWHEEL, nWParam, PointLParam(150, 150));
    EXPECT_EQ(pScroll->GetScrollPos(), 48);
    g_pApp->WindowProc(Platform::WM_MOUSEWHEEL, 120u << 16, PointLParam(150, 150));
    EXPECT_EQ(pScroll->GetScrollPos(), 32);
}
