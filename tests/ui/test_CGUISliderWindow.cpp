#include "ui/CGUISliderWindow.h"
#include "ui/WindowTestBed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace WindowTests;

namespace
{
// Records every call of the slider's handlers.
struct SSliderLog
{
    std::vector<float> m_afValues;
    std::vector<bool> m_abHover;

    void OnChange(CGUISliderWindow*, float fValue) { m_afValues.push_back(fValue); }
    void OnHover(CGUISliderWindow*, bool bOver) { m_abHover.push_back(bOver); }
};

// A 200 x 20 slider at (100, 100) moving its 20 x 20 thumb over 10..110. The background's last ten
// columns and the thumb's first four are transparent.
class SliderTest : public ::testing::Test
{
protected:
    static constexpr int32_t LEFT = 100;
    static constexpr int32_t TOP = 100;
    static constexpr int32_t MID_Y = TOP + 10;

    void SetUp() override
    {
        IDirect3DTexture9* pTexture = m_Bed.MakeTexture(
            256, 64, [](uint32_t x, uint32_t y) { return (y < 20 ? x >= 190 : x < 4) ? 0 : 255; });
        ASSERT_NE(pTexture, nullptr);
        ASSERT_TRUE(m_Background.Load(pTexture, 0, 0, 200, 20));
        ASSERT_TRUE(m_Thumb.Load(pTexture, 0, 20, 20, 40));
        pTexture->Release();
        m_pSlider = Make(10, 110);
    }

    CGUISliderWindow* Make(int32_t nMinX, int32_t nMaxX)
    {
        auto* pSlider = new CGUISliderWindow;
        pSlider->Create(&m_Bed.Root(), SAnchoredPoint{LEFT, TOP, SAnchoredPoint::apLEFT_TOP}, m_Background,
                        m_Thumb, nMinX, nMaxX);
        pSlider->Release();
        pSlider->AddListener(&m_Log, &SSliderLog::OnChange);
        pSlider->AddHoverHandler(&m_Log, &SSliderLog::OnHover);
        return pSlider;
    }

    void Move(int32_t nX, int32_t nY)
    {
        SGUIMessage msg;
        msg.m_nX = nX;
        msg.m_nY = nY;
        EXPECT_FALSE(m_Bed.m_pManager->SendMessage(GM_MOUSEMOVE, msg));
    }

    CWindowTestBed m_Bed{true};
    CSprite m_Background;
    CSprite m_Thumb;
    CGUISliderWindow* m_pSlider = nullptr;
    SSliderLog m_Log;
};
} // namespace

TEST_F(SliderTest, ValuesAreHeldInTheRangeAndReachTheListeners)
{
    struct SCase
    {
        int32_t nMinX, nMaxX;
        float fSet;
        int32_t nThumbX;
        float fValue;
    };
    const SCase aCases[] = {
        {10, 110, 0.333f, 43, 0.33f}, // 33.3 + 0.5 truncated
        {10, 110, 0.0f, 10, 0.0f},    {10, 110, 1.0f, 110, 1.0f},
        {10, 110, 0.006f, 11, 0.01f}, // 0.6 + 0.5 truncated
        {10, 110, 1.5f, 110, 1.0f},   {10, 110, -0.25f, 10, 0.0f},
        {10, 110, NAN, 10, 0.0f},     {10, 110, INFINITY, 110, 1.0f},
        {50, 50, 0.7f, 50, 0.0f},   // an empty range: no division by zero
        {110, 10, 0.5f, 110, 0.0f}, // a reversed range holds the thumb at its minimum
    };
    for (const SCase& c : aCases)
    {
        CGUISliderWindow* pSlider = Make(c.nMinX, c.nMaxX);
        // Before any value is set the thumb already lies in the range.
        EXPECT_EQ(pSlider->GetThumbX(), c.nMinX);
        EXPECT_EQ(pSlider->GetValue(), 0.0f);
        m_Log.m_afValues.clear();
        pSlider->SetValue(c.fSet);
        EXPECT_EQ(pSlider->GetThumbX(), c.nThumbX) << c.nMinX << ".." << c.nMaxX << " at " << c.fSet;
        EXPECT_FLOAT_EQ(pSlider->GetValue(), c.fValue) << c.nMinX << ".." << c.nMaxX << " at " << c.fSet;
        ASSERT_EQ(m_Log.m_afValues.size(), 1u);
        EXPECT_FLOAT_EQ(m_Log.m_afValues[0], c.fValue);
        pSlider->Destroy();
    }
    EXPECT_EQ(m_pSlider->GetType(), GWT_SLIDER);
    const SRect rc = m_pSlider->GetScreenRect();
    EXPECT_EQ(rc.GetWidth(), 200);
    EXPECT_EQ(rc.GetHeight(), 20);
}

TEST_F(SliderTest, AThumbDraggedFollowsTheCursorAndSnapsBackWhenTakenFarAway)
{
    m_pSlider->SetValue(0.5f); // thumb at 60: on screen 160..180, opaque from 164
    m_Log.m_afValues.clear();
    // Grabbed 10 pixels into the thumb: the press alone moves nothing and tells nobody.
    m_Bed.Click(170, MID_Y, true);
    EXPECT_TRUE(m_pSlider->IsDragging());
    EXPECT_EQ(m_pSlider->GetThumbX(), 60);
    EXPECT_TRUE(m_Log.m_afValues.empty());

    struct SStep
    {
        int32_t nX, nY;
        int32_t nThumbX;
    };
    const SStep aSteps[] = {
        {190, MID_Y, 80},
        {190, TOP + 20 + 99, 80},  // 99 pixels below: still dragging
        {190, TOP + 20 + 100, 60}, // more than 100 pixels below: back to where the drag began
        {175, MID_Y, 65},
        {LEFT - 100, MID_Y, 10}, // at the range's end, clamped
        {LEFT - 101, MID_Y, 60},
        {LEFT + 200 + 99, MID_Y, 110},
        {LEFT + 200 + 100, MID_Y, 60},
        {190, TOP - 101, 60},
        {150, MID_Y, 40},
    };
    for (const SStep& s : aSteps)
    {
        Move(s.nX, s.nY);
        EXPECT_EQ(m_pSlider->GetThumbX(), s.nThumbX) << "at " << s.nX << ", " << s.nY;
        ASSERT_FALSE(m_Log.m_afValues.empty());
        EXPECT_FLOAT_EQ(m_Log.m_afValues.back(), (s.nThumbX - 10) / 100.0f);
    }
    EXPECT_EQ(m_Log.m_afValues.size(), std::size(aSteps));
    // No hover calls while dragging.
    EXPECT_TRUE(m_Log.m_abHover.empty());

    // The release ends the drag without telling the listeners; later moves only hover.
    m_Log.m_afValues.clear();
    m_Bed.Click(400, 400, false);
    EXPECT_FALSE(m_pSlider->IsDragging());
    Move(250, MID_Y);
    EXPECT_EQ(m_pSlider->GetThumbX(), 40);
    EXPECT_TRUE(m_Log.m_afValues.empty());
}

TEST_F(SliderTest, APressOffTheThumbCentresItUnderTheCursor)
{
    struct SCase
    {
        int32_t nThumbX; // before the press
        int32_t nX, nY;
        int32_t nExpected;
        bool bListened;
    };
    const SCase aCases[] = {
        {10, 130, MID_Y, 20, true},         {10, 250, MID_Y, 110, true}, // clamped to the range
        {10, LEFT, MID_Y, 10, true},                                     // the left edge
        {60, 161, MID_Y, 51, true},         // on the thumb's transparent strip: no drag
        {10, 295, MID_Y, 110, true},        // the background's transparent end still counts
        {10, LEFT + 200, MID_Y, 10, false}, // just outside the slider
        {10, 130, TOP - 1, 10, false},
    };
    for (const SCase& c : aCases)
    {
        m_pSlider->SetValue((c.nThumbX - 10) / 100.0f);
        m_Log.m_afValues.clear();
        EXPECT_FALSE(m_Bed.Click(c.nX, c.nY, true));
        EXPECT_FALSE(m_pSlider->IsDragging()) << c.nX;
        EXPECT_EQ(m_pSlider->GetThumbX(), c.nExpected) << c.nX << ", " << c.nY;
        EXPECT_EQ(m_Log.m_afValues.size(), c.bListened ? 1u : 0u) << c.nX << ", " << c.nY;
        m_Bed.Click(c.nX, c.nY, false);
    }
}

TEST_F(SliderTest, TheReleaseClampsTheThumbSilently)
{
    m_pSlider->SetValue(1.0f);
    m_pSlider->m_nMaxX = 50; // the owner narrows the range
    m_Log.m_afValues.clear();
    m_Bed.Click(500, 500, false);
    EXPECT_EQ(m_pSlider->GetThumbX(), 50);
    EXPECT_FLOAT_EQ(m_pSlider->GetValue(), 1.0f);
    EXPECT_TRUE(m_Log.m_afValues.empty());
}

TEST_F(SliderTest, HoverIsToldOnEveryMoveWhetherTheCursorIsOnTheSlider)
{
    // A window covering the slider's right part.
    std::vector<std::string> log;
    auto* pCover = new CProbeWindow(&log, "cover", SRect{250, 90, 280, 130}, &m_Bed.Root());
    pCover->Release();
    struct SCase
    {
        int32_t nX, nY;
        bool bOver;
    };
    const SCase aCases[] = {
        {150, MID_Y, true},       {150, MID_Y, true},                          // every move, not only changes
        {295, MID_Y, false},                                                   // a transparent pixel
        {LEFT - 1, MID_Y, false}, {150, TOP + 20, false}, {260, MID_Y, false}, // covered
        {LEFT, TOP, true},
    };
    for (const SCase& c : aCases)
    {
        m_Log.m_abHover.clear();
        Move(c.nX, c.nY);
        ASSERT_EQ(m_Log.m_abHover.size(), 1u) << c.nX << ", " << c.nY;
        EXPECT_EQ(m_Log.m_abHover[0], c.bOver) << c.nX << ", " << c.nY;
    }
    EXPECT_TRUE(m_Log.m_afValues.empty());
}

TEST_F(SliderTest, AListenerMayDestroyTheSlider)
{
    struct SDestroyer
    {
        int32_t m_nCalls = 0;
        void OnChange(CGUISliderWindow* pSlider, float)
        {
            ++m_nCalls;
            pSlider->Destroy();
        }
    } destroyer;
    m_pSlider->AddListener(&destroyer, &SDestroyer::OnChange);
    m_Bed.Click(130, MID_Y, true);
    EXPECT_EQ(destroyer.m_nCalls, 1);
    // The slider lived through the rest of its listeners.
    EXPECT_EQ(m_Log.m_afValues.size(), 1u);
    EXPECT_TRUE(m_Bed.Root().GetChildrenOfType(GWT_SLIDER).empty());
}
