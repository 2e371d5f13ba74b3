#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIFrameWindow.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUIScrollWindow.h"
#include "ui/WindowTestBed.h"

#include <gtest/gtest.h>

using namespace WindowTests;

namespace
{
// Nine cuts of one texture: corners of cornerW x cornerH, edges and centre of centreW x centreH.
void MakePieces(IDirect3DTexture9* pTexture, int32_t nCornerW, int32_t nCornerH, int32_t nCenterW,
                int32_t nCenterH, CSprite aPieces[CGUIFrameWindow::PIECES])
{
    const int32_t aWidths[3] = {nCornerW, nCenterW, nCornerW};
    const int32_t aHeights[3] = {nCornerH, nCenterH, nCornerH};
    int32_t y = 0;
    for (int32_t row = 0; row < 3; ++row)
    {
        int32_t x = 0;
        for (int32_t col = 0; col < 3; ++col)
        {
            aPieces[row * 3 + col].Load(pTexture, x, y, x + aWidths[col], y + aHeights[row]);
            x += aWidths[col];
        }
        y += aHeights[row];
    }
}
} // namespace

TEST(FrameWindowTest, FittingChoosesWholeTilesAndCentresTheContent)
{
    struct SCase
    {
        int32_t nCornerW, nCornerH, nCenterW, nCenterH;
        int32_t nMargin;
        int32_t nWidth, nHeight;
        int32_t nColumns, nRows, nFrameW, nFrameH, nClientX, nClientY;
    };
    const SCase aCases[] = {
        // The tooltip's frame: ceil(70 / 54) = 2 columns, and ceil(-10 / 6) is below 0; the client area
        // is exactly 100 x 20.
        {37, 29, 54, 6, -15, 100, 20, 2, 0, 182, 58, 41, 19},
        {16, 16, 16, 16, 4, 100, 50, 7, 4, 144, 96, 22, 23},
        {16, 16, 16, 16, 0, 0, 0, 0, 0, 32, 32, 16, 16},
        // A centre tile of size 0 gives no tiles instead of a division by zero.
        {16, 16, 0, 0, 0, 100, 50, 0, 0, 32, 32, -34, -9},
    };
    CWindowTestBed bed(true);
    IDirect3DTexture9* pTexture = bed.MakeTexture(256, 256, [](uint32_t, uint32_t) { return 255; });
    ASSERT_NE(pTexture, nullptr);
    for (const SCase& c : aCases)
    {
        CSprite aPieces[CGUIFrameWindow::PIECES];
        MakePieces(pTexture, c.nCornerW, c.nCornerH, c.nCenterW, c.nCenterH, aPieces);
        auto* pFrame = new CGUIFrameWindow;
        pFrame->Create(&bed.Root(), SAnchoredPoint{100, 100, 1}, aPieces);
        pFrame->SetMargins(c.nMargin, c.nMargin, c.nMargin, c.nMargin);
        pFrame->FitToSize(c.nWidth, c.nHeight);
        EXPECT_EQ(pFrame->m_nColumns, c.nColumns);
        EXPECT_EQ(pFrame->m_nRows, c.nRows);
        const SRect rc = pFrame->GetScreenRect();
        EXPECT_EQ(rc.GetWidth(), c.nFrameW);
        EXPECT_EQ(rc.GetHeight(), c.nFrameH);
        EXPECT_EQ(pFrame->m_nClientX, c.nClientX);
        EXPECT_EQ(pFrame->m_nClientY, c.nClientY);
        const SRect rcClient = pFrame->GetScreenClientRect();
        EXPECT_EQ(rcClient.m_nLeft, 100 + c.nClientX);
        EXPECT_EQ(rcClient.m_nTop, 100 + c.nClientY);
        if (c.nMargin == -15)
        {
            EXPECT_EQ(rcClient.GetWidth(), 100);
            EXPECT_EQ(rcClient.GetHeight(), 20);
        }
        // Four corners, the top and bottom edge per column, the sides per row and the centre tiles.
        EXPECT_EQ(bed.CountDraws(*pFrame),
                  static_cast<uint32_t>(4 + 2 * c.nColumns + 2 * c.nRows + c.nColumns * c.nRows));
        pFrame->Destroy();
        pFrame->Release();
    }
    pTexture->Release();
}

namespace
{
// A 200 x 100 scroll window at (100, 100) with a 16-pixel bar: caps 16 x 16, track tiles 16 x 20, a
// 16 x 20 thumb opaque in full.
class ScrollWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pScroll = new CGUIScrollWindow;
        m_pScroll->Create(&m_Bed.Root(), SAnchoredPoint{100, 100, 1}, SAnchoredPoint{300, 200, 1});
        m_pScroll->Release();
    }

    void AddBar(int32_t nTrackHeight = 20)
    {
        IDirect3DTexture9* pTexture = m_Bed.MakeTexture(64, 64, [](uint32_t, uint32_t) { return 255; });
        ASSERT_NE(pTexture, nullptr);
        CSprite cap, track, thumb;
        cap.Load(pTexture, 0, 0, 16, 16);
        track.Load(pTexture, 16, 0, 32, nTrackHeight);
        thumb.Load(pTexture, 32, 0, 48, 20);
        pTexture->Release();
        m_pScroll->SetScrollBar(cap, track, cap, thumb, 0, 0);
    }

    void Wheel(float fDelta, int32_t nX = 150, int32_t nY = 150)
    {
        m_Bed.m_Cursor.SetPosition(static_cast<float>(nX), static_cast<float>(nY));
        SGUIMessage msg;
        msg.m_fDelta = fDelta;
        EXPECT_FALSE(m_Bed.m_pManager->SendMessage(GM_WHEEL, msg));
    }

    void Mouse(int32_t nKind, int32_t nX, int32_t nY, bool bDown = false)
    {
        SGUIMessage msg;
        msg.m_nX = nX;
        msg.m_nY = nY;
        msg.m_bDown = bDown ? 1 : 0;
        m_Bed.m_pManager->SendMessage(nKind, msg);
    }

    CWindowTestBed m_Bed{true};
    CGUIScrollWindow* m_pScroll = nullptr;
};
} // namespace

TEST_F(ScrollWindowTest, TheWheelScrollsByWholeStepsWithinTheContent)
{
    struct SCase
    {
        int32_t nStep;
        int32_t nContent;
        std::vector<float> aDeltas;
        int32_t nExpectedMax;
        int32_t nExpectedPos;
    };
    const SCase aCases[] = {
        {16, 1000, {-360.0f}, 912, 48}, // three notches down: 48
        {16, 1000, {-120.0f, -120.0f, 120.0f}, 912, 16},
        {16, 1000, {-61.0f}, 912, 16}, // more than half a notch counts as one
        {16, 1000, {-60.0f}, 912, 0},
        {16, 1000, {-120.0f, 60.0f}, 912, 0},
        {16, 1000, {360.0f}, 912, 0}, // never above the top
        {16, 1000, {-12000.0f}, 912, 912},
        {16, 50, {-360.0f}, 0, 0},    // content smaller than the window: nothing to scroll
        {0, 1000, {-360.0f}, 900, 3}, // a step of 0 counts as 1
        {7, 1000, {-120.0f}, 903, 7},
    };
    for (const SCase& c : aCases)
    {
        m_pScroll->SetScrollPos(0);
        m_pScroll->SetScrollStep(c.nStep);
        m_pScroll->SetContentHeight(c.nContent);
        for (float fDelta : c.aDeltas)
            Wheel(fDelta);
        EXPECT_EQ(m_pScroll->GetMaxScroll(), c.nExpectedMax)
            << "step " << c.nStep << " content " << c.nContent;
        EXPECT_EQ(m_pScroll->GetScrollPos(), c.nExpectedPos)
            << "step " << c.nStep << " content " << c.nContent;
    }
    // Outside the window the wheel is not the list's.
    m_pScroll->SetScrollPos(0);
    Wheel(-360.0f, 50, 50);
    EXPECT_EQ(m_pScroll->GetScrollPos(), 0);
}

TEST_F(ScrollWindowTest, ClicksOnTheBarJumpAndTheThumbDragsUntilItStraysTooFar)
{
    AddBar();
    m_pScroll->SetScrollStep(10);
    m_pScroll->SetContentHeight(500); // maximum 400
    // Caps at 100..116 and 184..200; the track is 3 tiles of 20 from 116 to 176.
    Mouse(GM_BUTTON, 290, 146, true); // half way down the track
    EXPECT_EQ(m_pScroll->GetScrollPos(), 200);
    Mouse(GM_BUTTON, 290, 146, false);
    Mouse(GM_BUTTON, 200, 146, true); // inside the window but left of the bar
    EXPECT_EQ(m_pScroll->GetScrollPos(), 200);

    // The thumb's centre sits at 146; grab it 3 pixels below its centre.
    Mouse(GM_BUTTON, 290, 149, true);
    ASSERT_TRUE(m_pScroll->IsDragging());
    Mouse(GM_MOUSEMOVE, 290, 152); // the centre 3 px down the track: 20 of the maximum
    EXPECT_EQ(m_pScroll->GetScrollPos(), 220);
    Mouse(GM_MOUSEMOVE, 290, 154); // not rounded to the step while dragging
    EXPECT_EQ(m_pScroll->GetScrollPos(), 233);
    Mouse(GM_MOUSEMOVE, 390 + 20, 154); // more than 100 px right of the bar: back where it started
    EXPECT_EQ(m_pScroll->GetScrollPos(), 200);
    Mouse(GM_MOUSEMOVE, 380, 154); // within 100 px again
    EXPECT_EQ(m_pScroll->GetScrollPos(), 233);
    Mouse(GM_MOUSEMOVE, 290, 290); // below the track, still near: the end
    EXPECT_EQ(m_pScroll->GetScrollPos(), 400);
    Mouse(GM_MOUSEMOVE, 290, 154);
    Mouse(GM_BUTTON, 290, 154, false); // the release rounds up to the step
    EXPECT_FALSE(m_pScroll->IsDragging());
    EXPECT_EQ(m_pScroll->GetScrollPos(), 240);
}

TEST_F(ScrollWindowTest, ABarWithoutRoomForItsTrackDrawsNothingAndTakesNoClicks)
{
    for (int32_t nTrackHeight : {0, 200})
    {
        AddBar(nTrackHeight);
        m_pScroll->SetScrollPos(0);
        m_pScroll->SetContentHeight(500);
        EXPECT_EQ(m_Bed.CountDraws(*m_pScroll), 0u) << "track " << nTrackHeight;
        Mouse(GM_BUTTON, 290, 150, true);
        Mouse(GM_MOUSEMOVE, 290, 190);
        EXPECT_EQ(m_pScroll->GetScrollPos(), 0) << "track " << nTrackHeight;
        EXPECT_FALSE(m_pScroll->IsDragging());
    }
    // With room: caps, three track tiles and the thumb.
    AddBar(20);
    EXPECT_EQ(m_Bed.CountDraws(*m_pScroll), 6u);
}

TEST_F(ScrollWindowTest, ChildrenNotWhollyInsideAreHiddenAndFramesThatStayVisibleAreNot)
{
    struct SChild
    {
        int32_t nTop, nBottom;
        bool bHiddenAt0, bHiddenAt40;
    };
    const SChild aChildren[] = {
        {0, 30, false, true},    {30, 60, false, true},   {80, 110, true, false},
        {90, 100, false, false}, {120, 140, true, false}, {150, 160, true, true},
    };
    std::vector<CGUIPanelWindow*> vecChildren;
    for (const SChild& c : aChildren)
    {
        auto* pChild = new CGUIPanelWindow;
        pChild->Create(m_pScroll, SAnchoredPoint{0, c.nTop, 1}, SAnchoredPoint{50, c.nBottom, 1});
        pChild->Release();
        vecChildren.push_back(pChild);
    }
    auto* pFrame = new CGUIFrameWindow;
    CSprite aNone[CGUIFrameWindow::PIECES];
    pFrame->Create(m_pScroll, SAnchoredPoint{0, 500, 1}, aNone);
    pFrame->m_bStayVisible = true;
    pFrame->Release();
    m_pScroll->SetContentHeight(1000);
    for (int32_t nPos : {0, 40})
    {
        m_pScroll->SetScrollPos(nPos);
        m_Bed.Frame(0.01f, 0, 0);
        for (size_t i = 0; i < vecChildren.size(); ++i)
            EXPECT_EQ(vecChildren[i]->IsHidden(),
                      nPos == 0 ? aChildren[i].bHiddenAt0 : aChildren[i].bHiddenAt40)
                << "child " << i << " at " << nPos;
        EXPECT_FALSE(pFrame->IsHidden());
    }
}

namespace
{
// A button that tells whether anything still listens to its clicks.
class CInspectedButton : public CGUIButtonWindow
{
public:
    bool HasClickHandlers() const { return !m_ClickHandlers.IsEmpty(); }
};
} // namespace

TEST_F(ScrollWindowTest, ArrowButtonsScrollByAStepRepeatWhileHeldAndAreLetGoWithTheWindow)
{
    IDirect3DTexture9* pTexture = m_Bed.MakeTexture(32, 32, [](uint32_t, uint32_t) { return 255; });
    ASSERT_NE(pTexture, nullptr);
    CSprite cut;
    cut.Load(pTexture, 0, 0, 20, 20);
    pTexture->Release();
    // Beside the window, each with its creator's reference kept.
    const auto MakeButton = [&](int32_t nY)
    {
        auto* pButton = new CInspectedButton;
        pButton->Create(&m_Bed.Root(), SAnchoredPoint{320, nY, SAnchoredPoint::apLEFT_TOP}, cut,
                        CSpriteAnimation(cut), CSpriteAnimation(cut), CSpriteAnimation(cut));
        return pButton;
    };
    CInspectedButton* pUp = MakeButton(100);
    CInspectedButton* pDown = MakeButton(180);
    const int32_t nRefs = pUp->GetRefCount();
    m_pScroll->SetScrollStep(16);
    m_pScroll->SetContentHeight(1000);
    m_pScroll->SetButtons(pUp, pDown);
    EXPECT_TRUE(pUp->m_bAutoRepeat);
    EXPECT_TRUE(pDown->m_bAutoRepeat);
    EXPECT_EQ(pUp->GetRefCount(), nRefs + 1);
    EXPECT_EQ(pDown->GetRefCount(), nRefs + 1);

    const auto ClickAt = [&](int32_t nY)
    {
        m_Bed.Click(330, nY, true);
        m_Bed.Click(330, nY, false);
    };
    struct SStep
    {
        int32_t nY; // the button clicked
        int32_t nExpected;
    };
    for (const SStep& s : {SStep{190, 16}, SStep{190, 32}, SStep{110, 16}, SStep{110, 0}, SStep{110, 0}})
    {
        ClickAt(s.nY);
        EXPECT_EQ(m_pScroll->GetScrollPos(), s.nExpected) << "click at " << s.nY;
    }

    // Held down: nothing until the repeat delay, then a step every interval, and the release's click.
    m_Bed.Click(330, 190, true);
    m_Bed.Frame(0.3f, 330, 190);
    EXPECT_EQ(m_pScroll->GetScrollPos(), 0);
    m_Bed.Frame(0.1f, 330, 190);
    EXPECT_EQ(m_pScroll->GetScrollPos(), 16);
    m_Bed.Frame(CGUIButtonWindow::REPEAT_INTERVAL + 0.01f, 330, 190);
    m_Bed.Frame(CGUIButtonWindow::REPEAT_INTERVAL + 0.01f, 330, 190);
    EXPECT_EQ(m_pScroll->GetScrollPos(), 48);
    m_Bed.Click(330, 190, false);
    EXPECT_EQ(m_pScroll->GetScrollPos(), 64);

    // Set again, the old buttons are let go and a button kept is bound once.
    m_pScroll->SetButtons(pUp, nullptr);
    EXPECT_EQ(pDown->GetRefCount(), nRefs);
    EXPECT_FALSE(pDown->HasClickHandlers());
    EXPECT_EQ(pUp->GetRefCount(), nRefs + 1);
    ClickAt(190);
    EXPECT_EQ(m_pScroll->GetScrollPos(), 64);
    ClickAt(110);
    EXPECT_EQ(m_pScroll->GetScrollPos(), 48);

    // The window goes (its last reference was its parent's): the button outlives it, unbound.
    m_pScroll->Destroy();
    m_pScroll = nullptr;
    EXPECT_EQ(pUp->GetRefCount(), nRefs);
    EXPECT_FALSE(pUp->HasClickHandlers());
    ClickAt(110);
    pUp->Release();
    pDown->Release();
}
