/*
 * Drives a button and a drop-down with simulated frames and mouse clicks, then checks what they
 * log, draw and report. The ButtonTest fixture builds a button from four pictures; its click
 * sounds and the handlers write to one shared log, so a test can check their order as well as
 * their number. A test normally runs a frame with the cursor in place and then sends the press and
 * the release, because hovering follows the frames and not the clicks. DropDownTest adds a
 * drop-down to the same fixture. The last test swaps the global sound manager for one on a
 * loopback device and must put the old one back.
 */
#include "audio/AudioServices.h"
#include "audio/CSoundManager.h"
#include "support/SoundTestBed.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUICallback.h"
#include "ui/CGUIDropDownWindow.h"
#include "ui/CGUIFont.h"
#include "ui/WindowTestBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace WindowTests;

namespace
{
// The fixture's pictures: four 40 x 20 cuts side by side (neutral, normal, highlighted, pressed),
// each with its ten left columns transparent.
constexpr int32_t CUT_W = 40;
constexpr int32_t CUT_H = 20;
constexpr int32_t HOLE_W = 10;
// The values index m_aCuts and also give each cut's place in the texture: cut i starts at column i
// * CUT_W, so cutPRESSED covers columns 120 to 159. CUTS is the count and must stay last.
enum ECut : int32_t
{
    cutNEUTRAL,
    cutNORMAL,
    cutHIGHLIGHTED,
    cutPRESSED,
    CUTS,
};

// A button that logs its click sounds instead of playing them.
class CLoggingButton : public CGUIButtonWindow
{
public:
    // The button keeps the bare pointer, so the log must exist whenever a press can play a sound.
    explicit CLoggingButton(std::vector<std::string>* pLog) : m_pLog(pLog) {}
    using CGUIButtonWindow::RequestState;

protected:
    void PlayClickSound(int32_t nScreenX) override { m_pLog->push_back("sound@" + std::to_string(nScreenX)); }

private:
    std::vector<std::string>* m_pLog;
};

// Handlers that log their calls and may run an action from inside the call.
struct SHandler
{
    std::vector<std::string>* m_pLog = nullptr;
    std::string m_strName;
    // May stay empty; calling an empty std::function throws, which is why OnClick tests it first.
    std::function<void(CGUIButtonWindow*)> m_Action;

    void OnClick(CGUIButtonWindow* pButton)
    {
        // Logged before the action runs, so the entry is there even when the action removes this
        // handler or destroys the button.
        m_pLog->push_back(m_strName);
        if (m_Action)
            m_Action(pButton);
    }
    // Has the same signature as OnClick, so one object can be in a list twice and removal by
    // method can be told from removal by object.
    void OnOther(CGUIButtonWindow*) { m_pLog->push_back(m_strName + "-other"); }
    void OnHover(CGUIButtonWindow*, bool bOver)
    {
        m_pLog->push_back(m_strName + (bOver ? ":over" : ":left"));
    }
};

class ButtonTest : public ::testing::Test
{
protected:
    static constexpr int32_t LEFT = 100;
    static constexpr int32_t TOP = 100;
    // Points on an opaque pixel, on the transparent strip and away from the button.
    static constexpr int32_t ON_X = LEFT + 20, ON_Y = TOP + 10;
    // Column 2 of the button lies inside the ten transparent ones, while ON_X is column 20 and
    // opaque. Both points are inside the button's rectangle.
    static constexpr int32_t HOLE_X = LEFT + 2, HOLE_Y = TOP + 10;
    static constexpr int32_t OFF_X = 600, OFF_Y = 500;

    void SetUp() override
    {
        // The modulus repeats the transparent strip in each cut: x = 42 gives column 2 of the
        // second cut and so 0, x = 60 gives column 20 and so 255.
        IDirect3DTexture9* pTexture = m_Bed.MakeTexture(
            CUT_W * CUTS, CUT_H, [](uint32_t x, uint32_t) { return x % CUT_W < HOLE_W ? 0 : 255; });
        ASSERT_NE(pTexture, nullptr);
        for (int32_t i = 0; i < CUTS; ++i)
            ASSERT_TRUE(m_aCuts[i].Load(pTexture, i * CUT_W, 0, (i + 1) * CUT_W, CUT_H));
        pTexture->Release();
        m_pButton = MakeButton(&m_Bed.Root(), LEFT, TOP);
        m_Click = SHandler{&m_Log, "click", {}};
        // Registered before any handler a test adds. Handlers run last added first, so "click"
        // comes at the end of the expected lists.
        m_pButton->AddClickHandler(&m_Click, &SHandler::OnClick);
    }

    CLoggingButton* MakeButton(CGUIWindow* pParent, int32_t nX, int32_t nY)
    {
        auto* pButton = new CLoggingButton(&m_Log);
        pButton->Create(pParent, SAnchoredPoint{nX, nY, SAnchoredPoint::apLEFT_TOP}, m_aCuts[cutNEUTRAL],
                        CSpriteAnimation(m_aCuts[cutNORMAL]), CSpriteAnimation(m_aCuts[cutHIGHLIGHTED]),
                        CSpriteAnimation(m_aCuts[cutPRESSED]));
        // Gives up the creator's reference. The parent keeps the button alive, so the returned
        // pointer is valid until the button is destroyed and must not be released again.
        pButton->Release();
        return pButton;
    }

    // Which cut a frame shows, -1 for none.
    int32_t CutOf(const CSprite* pFrame) const
    {
        // The cuts share one row and one size, so m_fU1 tells them apart; the width test turns
        // away a sprite of another size with the same m_fU1.
        for (int32_t i = 0; i < CUTS; ++i)
            if (pFrame != nullptr && pFrame->m_fU1 == m_aCuts[i].m_fU1 && pFrame->m_nWidth == CUT_W)
                return i;
        return -1;
    }

    // Runs one frame with the cursor at the point. With the default of zero seconds the button
    // sees the cursor move, but no time passes for animations or auto-repeat.
    void Move(int32_t nX, int32_t nY, float fSeconds = 0.0f) { m_Bed.Frame(fSeconds, nX, nY); }

    // Declared first and therefore destroyed last, so the cuts below go while the bed that made
    // their texture still exists.
    CWindowTestBed m_Bed{true};
    CSprite m_aCuts[CUTS];
    std::vector<std::string> m_Log;
    CLoggingButton* m_pButton = nullptr;
    SHandler m_Click;
};

// The middle of the button, 100 + 40 / 2, gives "sound@120". The 100 repeats LEFT, which is
// protected in the fixture and out of reach here, so the two must change together.
const std::string SOUND = "sound@" + std::to_string(100 + CUT_W / 2);

// Plays each case as a list of steps and compares the whole log, so an extra sound or click fails
// as surely as a missing one.
TEST_F(ButtonTest, AClickNeedsThePressAndTheReleaseOnAnOpaquePixel)
{
    // The MOVE steps run a frame; the PRESS and RELEASE steps send just the mouse button. A
    // release at a point without a move before it therefore leaves the hover state as it was.
    enum EStep
    {
        MOVE_ON,
        MOVE_OFF,
        MOVE_HOLE,
        PRESS_ON,
        PRESS_OFF,
        PRESS_HOLE,
        RELEASE_ON,
        RELEASE_OFF,
    };
    struct SCase
    {
        const char* pszName;
        std::vector<EStep> aSteps;
        bool bInactive;
        std::vector<std::string> aExpected;
        // 1 is normal, 2 highlighted and 3 pressed.
        int32_t nFinalState;
    };
    // In the third case the press logs the first sound, coming back with the button still held
    // logs the second, and the release then clicks. In the strip case the release lands on the
    // button but no frame has moved the cursor there, so the state stays 1.
    const SCase aCases[] = {
        {"press and release", {MOVE_ON, PRESS_ON, RELEASE_ON}, false, {SOUND, "click"}, 2},
        {"press, move off, release", {MOVE_ON, PRESS_ON, MOVE_OFF, RELEASE_OFF}, false, {SOUND}, 1},
        {"press, move off and back, release",
         {MOVE_ON, PRESS_ON, MOVE_OFF, MOVE_ON, RELEASE_ON},
         false,
         {SOUND, SOUND, "click"},
         2},
        {"press elsewhere, release on it", {MOVE_OFF, PRESS_OFF, MOVE_ON, RELEASE_ON}, false, {}, 2},
        {"press on the transparent strip", {MOVE_HOLE, PRESS_HOLE, RELEASE_ON}, false, {}, 1},
        {"leaving over the transparent strip", {MOVE_ON, PRESS_ON, MOVE_HOLE, RELEASE_ON}, false, {SOUND}, 1},
        {"inactive", {MOVE_ON, PRESS_ON, RELEASE_ON}, true, {}, 3}, // pressed, never clicked
    };
    for (const SCase& c : aCases)
    {
        m_Log.clear();
        m_pButton->m_bInactive = c.bInactive;
        // Starts each case with the cursor away from the button, since the case before may have
        // left it highlighted.
        Move(OFF_X, OFF_Y);
        for (EStep step : c.aSteps)
        {
            switch (step)
            {
            case MOVE_ON:
                Move(ON_X, ON_Y);
                break;
            case MOVE_OFF:
                Move(OFF_X, OFF_Y);
                break;
            case MOVE_HOLE:
                Move(HOLE_X, HOLE_Y);
                break;
            case PRESS_ON:
                // The sound comes with the press, before any click.
                EXPECT_TRUE(m_Bed.Click(ON_X, ON_Y, true)) << c.pszName;
                // This counts the whole log, so it holds for a case with one PRESS_ON and nothing
                // logged before it.
                EXPECT_EQ(m_Log.size(), c.bInactive ? 0u : 1u) << c.pszName;
                break;
            case PRESS_OFF:
                m_Bed.Click(OFF_X, OFF_Y, true);
                break;
            case PRESS_HOLE:
                // Nothing lies under the button in this test, so a press that passes through the
                // strip is taken by no window.
                EXPECT_FALSE(m_Bed.Click(HOLE_X, HOLE_Y, true)) << c.pszName;
                break;
            case RELEASE_ON:
                m_Bed.Click(ON_X, ON_Y, false);
                break;
            case RELEASE_OFF:
                m_Bed.Click(OFF_X, OFF_Y, false);
                break;
            }
        }
        EXPECT_EQ(m_Log, c.aExpected) << c.pszName;
        EXPECT_EQ(m_pButton->GetState(), c.nFinalState) << c.pszName;
        // Being held is separate from the state: the inactive case ends in state 3 and still must
        // not count as held.
        EXPECT_FALSE(m_pButton->IsHeld()) << c.pszName;
    }
}

TEST_F(ButtonTest, APressOnATransparentPixelFallsThroughToTheWindowBelow)
{
    std::vector<std::string> log;
    auto* pBelow = new CProbeWindow(&log, "below", SRect{0, 0, 400, 400}, &m_Bed.Root());
    // m_nTakes holds one bit for each message, so the probe is set to take the mouse button
    // message.
    pBelow->m_nTakes = 1u << GM_BUTTON;
    pBelow->Release();
    // The probe was made later and would lie over the button, just as the cover does further down,
    // so the button has to be raised first.
    m_pButton->BringToFront();
    EXPECT_TRUE(m_Bed.Click(HOLE_X, HOLE_Y, true));
    // No frame has run since the probe was made, so the press is the one entry and the whole log
    // can be compared.
    EXPECT_EQ(log, std::vector<std::string>{"below:2"});
    EXPECT_EQ(m_Bed.m_pManager->GetWindowAt(HOLE_X, HOLE_Y, true), pBelow);
    EXPECT_EQ(m_Bed.m_pManager->GetWindowAt(ON_X, ON_Y, true), m_pButton);
    // Without pixel-exact hits the whole rectangle counts.
    m_pButton->m_bPixelExact = false;
    EXPECT_EQ(m_Bed.m_pManager->GetWindowAt(HOLE_X, HOLE_Y, true), m_pButton);
    // Drops the "below:2" of the first press, which would otherwise be counted again.
    log.clear();
    Move(HOLE_X, HOLE_Y);
    EXPECT_TRUE(m_Bed.Click(HOLE_X, HOLE_Y, true));
    EXPECT_EQ(std::count(log.begin(), log.end(), "below:2"), 0); // the probe logs its updates too
    // A window over the button hides it from the cursor.
    auto* pCover = new CProbeWindow(&log, "cover", SRect{LEFT, TOP, LEFT + 30, TOP + 30}, &m_Bed.Root());
    pCover->Release();
    // Ends the press made on the strip, so the button is not still held when its state is checked
    // under the cover.
    m_Bed.Click(ON_X, ON_Y, false);
    m_Log.clear();
    Move(ON_X, ON_Y);
    EXPECT_EQ(m_pButton->GetState(), CGUIButtonWindow::bsNORMAL);
    EXPECT_FALSE(m_pButton->IsCursorOver(ON_X, ON_Y));
}

// The frame times bracket both limits. The first repeat comes after more than 0.34 and at most
// 0.36 seconds, the next one more than 0.04 and at most 0.06 seconds later.
TEST_F(ButtonTest, AutoRepeatClicksOnceOnAQuickReleaseAndEveryIntervalAfterTheDelay)
{
    struct SCase
    {
        bool bAutoRepeat;
        std::vector<float> aHeld; // frame times while held on the button
        int32_t nWhileHeld;       // clicks before the release
    };
    // In the longest case the held time reaches 0.36, 0.42 and 0.48 seconds at the three clicks;
    // the frames ending at 0.40 and 0.46 add none.
    const SCase aCases[] = {
        {true, {0.2f}, 0},
        {true, {0.34f}, 0},
        {true, {0.34f, 0.02f}, 1},               // the delay passed
        {true, {0.34f, 0.02f, 0.04f}, 1},        // the interval not yet
        {true, {0.34f, 0.02f, 0.04f, 0.02f}, 2}, // and passed
        {true, {0.34f, 0.02f, 0.04f, 0.02f, 0.04f, 0.02f}, 3},
        {false, {0.5f, 0.5f}, 0},
    };
    for (const SCase& c : aCases)
    {
        m_pButton->m_bAutoRepeat = c.bAutoRepeat;
        Move(ON_X, ON_Y);
        m_Bed.Click(ON_X, ON_Y, true);
        // Removes the clicks of the case before, so the counts below start from zero.
        m_Log.clear();
        for (float fSeconds : c.aHeld)
            Move(ON_X, ON_Y, fSeconds);
        EXPECT_EQ(std::count(m_Log.begin(), m_Log.end(), "click"), c.nWhileHeld) << c.aHeld.size();
        m_Bed.Click(ON_X, ON_Y, false);
        // The release adds one click of its own, whether or not the button has already repeated.
        EXPECT_EQ(std::count(m_Log.begin(), m_Log.end(), "click"), c.nWhileHeld + 1) << c.aHeld.size();
    }
    // Held but moved off, the button is no longer pressed and does not repeat.
    m_pButton->m_bAutoRepeat = true;
    Move(ON_X, ON_Y);
    m_Bed.Click(ON_X, ON_Y, true);
    // The press has logged its sound; with that gone, an empty log at the end proves there was
    // neither a repeat, nor a click, nor a second sound.
    m_Log.clear();
    // Together the two frames last 0.7 seconds, well past the delay, so only being off the button
    // can keep it from repeating.
    Move(OFF_X, OFF_Y, 0.2f);
    Move(OFF_X, OFF_Y, 0.5f);
    m_Bed.Click(OFF_X, OFF_Y, false);
    EXPECT_TRUE(m_Log.empty());
}

TEST_F(ButtonTest, TheCheckedAndIndeterminateSetsShowInEveryState)
{
    enum EMark
    {
        PLAIN,
        CHECKED,
        INDETERMINATE,
        INACTIVE,
    };
    struct SCase
    {
        EMark mark;
        int32_t nState;
        int32_t nCut;
        int32_t nColor;
    };
    // By default a checked button shows the pressed cut and an indeterminate one the neutral cut,
    // whatever the state. The colour index still follows the state, except that an inactive button
    // uses 0.
    const SCase aCases[] = {
        {PLAIN, 1, cutNORMAL, 1},          {PLAIN, 2, cutHIGHLIGHTED, 2},
        {PLAIN, 3, cutPRESSED, 3},         {CHECKED, 1, cutPRESSED, 1},
        {CHECKED, 2, cutPRESSED, 2},       {CHECKED, 3, cutPRESSED, 3},
        {INDETERMINATE, 1, cutNEUTRAL, 1}, {INDETERMINATE, 2, cutNEUTRAL, 2},
        {INDETERMINATE, 3, cutNEUTRAL, 3}, {INACTIVE, 2, cutNEUTRAL, 0},
    };
    for (const SCase& c : aCases)
    {
        m_pButton->RequestState(c.nState);
        // Each mark replaces the other: the last one set wins.
        m_pButton->SetIndeterminate(true);
        // For CHECKED this has to push out the indeterminate mark set just before. The other cases
        // pass false here, so INDETERMINATE sets its mark again and PLAIN clears it.
        m_pButton->SetChecked(c.mark == CHECKED);
        if (c.mark == INDETERMINATE)
            m_pButton->SetIndeterminate(true);
        if (c.mark == PLAIN)
            m_pButton->SetIndeterminate(false);
        m_pButton->m_bInactive = c.mark == INACTIVE;
        EXPECT_EQ(CutOf(m_pButton->GetCurrentFrame()), c.nCut) << c.mark << " in state " << c.nState;
        EXPECT_EQ(m_pButton->GetColorIndex(), c.nColor) << c.mark << " in state " << c.nState;
        EXPECT_FALSE(m_pButton->IsChecked() && m_pButton->IsIndeterminate());
        // Clearing the marks returns to the plain set without changing the state.
        m_pButton->SetChecked(false);
        m_pButton->SetIndeterminate(false);
        EXPECT_EQ(m_pButton->GetState(), c.nState);
        // The last case is INACTIVE, so without this the check of the button's own checked set
        // would run on an inactive button.
        m_pButton->m_bInactive = false;
    }
    // A set of its own for the checked button.
    CSpriteAnimation aOwn[3] = {CSpriteAnimation(m_aCuts[cutHIGHLIGHTED]),
                                CSpriteAnimation(m_aCuts[cutNORMAL]), CSpriteAnimation(m_aCuts[cutNEUTRAL])};
    // The order is mixed on purpose: for each state the cut differs both from the plain one and
    // from the pressed cut that a checked button shows by default, so a match proves that this set
    // is in use.
    m_pButton->SetCheckedSprites(m_aCuts[cutNEUTRAL], aOwn[0], aOwn[1], aOwn[2]);
    m_pButton->SetChecked(true);
    for (int32_t nState = 1; nState <= 3; ++nState)
    {
        m_pButton->RequestState(nState);
        EXPECT_EQ(CutOf(m_pButton->GetCurrentFrame()), CutOf(aOwn[nState - 1].GetFrame()));
    }
}

// The two halves use separate buttons: the fixture's own for the animation and a second one,
// stripped of its frames, for the empty case.
TEST_F(ButtonTest, EnteringAStateRestartsItsAnimationAndAButtonWithoutFramesIsEmpty)
{
    CSpriteAnimation normal;
    normal.AddFrame(m_aCuts[cutNORMAL]);
    normal.AddFrame(m_aCuts[cutNEUTRAL]);
    normal.m_fFramesPerSecond = 10.0f;
    m_pButton->SetSprites(m_aCuts[cutNEUTRAL], normal, CSpriteAnimation(m_aCuts[cutHIGHLIGHTED]),
                          CSpriteAnimation(m_aCuts[cutPRESSED]));
    // At 10 frames a second each frame lasts 0.1 seconds, so 0.15 seconds falls in the second one.
    Move(OFF_X, OFF_Y, 0.15f);
    EXPECT_EQ(CutOf(m_pButton->GetCurrentFrame()), cutNEUTRAL); // the second frame
    // The button is already in the normal state, so it has to leave and come back for the state to
    // be entered anew.
    m_pButton->RequestState(CGUIButtonWindow::bsHIGHLIGHTED);
    m_pButton->RequestState(CGUIButtonWindow::bsNORMAL);
    EXPECT_EQ(CutOf(m_pButton->GetCurrentFrame()), cutNORMAL);

    CGUIButtonWindow* pEmpty = MakeButton(&m_Bed.Root(), 10, 10);
    pEmpty->SetSprites(CSprite(), CSpriteAnimation(), CSpriteAnimation(), CSpriteAnimation());
    const SRect rc = pEmpty->GetScreenRect();
    EXPECT_EQ(rc.GetWidth(), 0);
    EXPECT_EQ(rc.GetHeight(), 0);
    EXPECT_EQ(m_Bed.CountDraws(*pEmpty), 0u);
    // The button with pictures gives one draw, which shows that the zero above is not a counter
    // that never counts.
    EXPECT_EQ(m_Bed.CountDraws(*m_pButton), 1u);
}

// Records the colour of every draw's first vertex.
class CColourRecorder : public IGUIDrawObserver
{
public:
    void OnLock(uint32_t, uint32_t, uint32_t) override {}
    void OnDraw(IDirect3DTexture9*, uint32_t, const SGUIVertex* pVertices, uint32_t) override
    {
        // One vertex stands for the whole draw, which is enough while a draw has a single colour.
        m_adwColors.push_back(pVertices[0].m_dwColor);
    }
    std::vector<uint32_t> m_adwColors;
};

TEST_F(ButtonTest, TheLabelTakesTheColourOfTheStateAndItsShadowOrOutline)
{
    IDirect3DTexture9* pTexture = m_Bed.MakeTexture(64, 16, [](uint32_t, uint32_t) { return 255; });
    ASSERT_NE(pTexture, nullptr);
    CGUIFont font;
    font.Init(pTexture, 5);
    pTexture->Release();
    ASSERT_TRUE(font.SetGlyph(u'a', 0, 0, 8, 12));
    // The colours differ in the last digit alone, so each recorded value names its entry: 0 for
    // inactive, then 1 to 3 by state.
    const uint32_t adwColors[CGUIButtonWindow::LABEL_COLORS] = {0xFF000010, 0xFF000011, 0xFF000012,
                                                                0xFF000013};
    m_pButton->SetTextColors(adwColors);
    uint32_t adwRead[CGUIButtonWindow::LABEL_COLORS] = {};
    m_pButton->GetTextColors(adwRead);
    EXPECT_TRUE(std::equal(adwRead, adwRead + 4, adwColors));

    struct SCase
    {
        bool bShadow;
        bool bOutline;
        bool bInactive;
        int32_t nState;
        std::vector<uint32_t> aExpected; // after the picture
    };
    const uint32_t BLACK = 0xFF000000;
    // A plain label of two letters is one draw, so each entry is a pass over the whole text. The
    // shadow adds two black passes and the outline eight, and the label's own colour comes last,
    // on top of them.
    const SCase aCases[] = {
        {false, false, false, 1, {0xFF000011}},
        {false, false, false, 2, {0xFF000012}},
        {false, false, false, 3, {0xFF000013}},
        {false, false, true, 2, {0xFF000010}},
        {true, false, false, 2, {BLACK, BLACK, 0xFF000012}},
        {true, true, false, 2, {BLACK, BLACK, 0xFF000012}}, // the shadow wins over the outline
        {false, true, false, 1, {BLACK, BLACK, BLACK, BLACK, BLACK, BLACK, BLACK, BLACK, 0xFF000011}},
    };
    CColourRecorder recorder;
    m_Bed.m_pManager->SetDrawObserver(&recorder);
    for (const SCase& c : aCases)
    {
        m_pButton->SetText(u"aa", &font, c.bShadow, c.bOutline);
        m_pButton->m_bInactive = c.bInactive;
        m_pButton->RequestState(c.nState);
        recorder.m_adwColors.clear();
        // Called to make the button draw into the recorder; the count itself is not needed here.
        m_Bed.CountDraws(*m_pButton);
        // Must stop the test when nothing was drawn, because begin() + 1 on an empty vector is
        // undefined.
        ASSERT_FALSE(recorder.m_adwColors.empty());
        EXPECT_EQ(std::vector<uint32_t>(recorder.m_adwColors.begin() + 1, recorder.m_adwColors.end()),
                  c.aExpected)
            << c.bShadow << c.bOutline << c.bInactive << c.nState;
    }
    // Without a font or a text only the picture is drawn.
    m_pButton->SetText(u"", &font, false, false);
    EXPECT_EQ(m_Bed.CountDraws(*m_pButton), 1u);
    m_pButton->SetText(u"aa", nullptr, false, false);
    EXPECT_EQ(m_Bed.CountDraws(*m_pButton), 1u);
    // The recorder is a local, while the manager lives as long as the fixture, so it must be
    // unhooked before the test returns.
    m_Bed.m_pManager->SetDrawObserver(nullptr);
}

// Five moves cross the button's edge twice, and the exact log also shows that hovering makes no
// click sound.
TEST_F(ButtonTest, HoverHandlersHearTheCursorComeAndGo)
{
    SHandler hover{&m_Log, "hover", {}};
    m_pButton->GetHoverHandlers().Add(&hover, &SHandler::OnHover);
    Move(OFF_X, OFF_Y);
    Move(ON_X, ON_Y);
    Move(ON_X + 1, ON_Y); // no change, no call
    Move(OFF_X, OFF_Y);
    Move(OFF_X + 1, OFF_Y);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"hover:over", "hover:left"}));
}

TEST_F(ButtonTest, HandlersAreCalledLastAddedFirstAndRemovedOneAtATime)
{
    SHandler first{&m_Log, "first", {}};
    SHandler second{&m_Log, "second", {}};
    m_pButton->AddClickHandler(&first, &SHandler::OnClick);
    m_pButton->AddClickHandler(&second, &SHandler::OnClick);
    m_pButton->AddClickHandler(&second, &SHandler::OnOther);
    // A bare nullptr gives the template nothing to deduce from, hence the casts. Neither this
    // entry nor the next may join the list: the first click below logs four handlers, not six.
    m_pButton->AddClickHandler(&first, static_cast<void (SHandler::*)(CGUIButtonWindow*)>(nullptr));
    m_pButton->AddClickHandler(static_cast<SHandler*>(nullptr), &SHandler::OnClick);
    const auto ClickOnce = [this]
    {
        m_Log.clear();
        Move(ON_X, ON_Y);
        m_Bed.Click(ON_X, ON_Y, true);
        m_Bed.Click(ON_X, ON_Y, false);
        // Relies on the sound being the first entry, as it comes with the press and the handlers
        // run on the release.
        m_Log.erase(m_Log.begin()); // the sound
        return m_Log;
    };
    EXPECT_EQ(ClickOnce(), (std::vector<std::string>{"second-other", "second", "first", "click"}));
    // Removal needs both the object and the method.
    EXPECT_EQ(m_pButton->RemoveClickHandler(&first, &SHandler::OnOther), 1);
    // The result is 0 when the pair was found and removed, and 1 when there was no such pair. The
    // repeat of this call therefore gives 1, and the entry of second with OnOther stays.
    EXPECT_EQ(m_pButton->RemoveClickHandler(&second, &SHandler::OnClick), 0);
    EXPECT_EQ(m_pButton->RemoveClickHandler(&second, &SHandler::OnClick), 1);
    EXPECT_EQ(ClickOnce(), (std::vector<std::string>{"second-other", "first", "click"}));
}

TEST_F(ButtonTest, AHandlerMayChangeTheListOrDestroyTheButtonWhileItIsCalled)
{
    struct SCase
    {
        const char* pszName;
        std::vector<std::string> aFirstClick;
        std::vector<std::string> aSecondClick;
    };
    // The list, last added first: "self", "later", "click".
    SHandler later{&m_Log, "later", {}};
    SHandler self{&m_Log, "self", {}};
    SHandler adder{&m_Log, "adder", {}};
    m_pButton->AddClickHandler(&later, &SHandler::OnClick);
    m_pButton->AddClickHandler(&self, &SHandler::OnClick);
    // The sound is removed by value here, so this also works on a log without one.
    const auto ClickOnce = [this]
    {
        m_Log.clear();
        Move(ON_X, ON_Y);
        m_Bed.Click(ON_X, ON_Y, true);
        m_Bed.Click(ON_X, ON_Y, false);
        std::erase(m_Log, SOUND);
        return m_Log;
    };

    // It removes itself and the one after it: the walk goes on past both.
    self.m_Action = [&](CGUIButtonWindow* pButton)
    {
        // This takes out the entry being called at that moment, and the next line the one the walk
        // would reach next; "click" must still follow.
        EXPECT_EQ(pButton->RemoveClickHandler(&self, &SHandler::OnClick), 0);
        EXPECT_EQ(pButton->RemoveClickHandler(&later, &SHandler::OnClick), 0);
        // Runs once, because self is no longer in the list on the second click.
        pButton->AddClickHandler(&adder, &SHandler::OnClick);
    };
    EXPECT_EQ(ClickOnce(), (std::vector<std::string>{"self", "click"}));
    // The handler added during the walk is called from the next click on.
    EXPECT_EQ(ClickOnce(), (std::vector<std::string>{"adder", "click"}));

    // A handler that destroys the button: the rest of the list still runs on a living button.
    m_Click.m_Action = [](CGUIButtonWindow* pButton) { pButton->Destroy(); };
    // Counted before the click, since the button must be gone from the root afterwards. m_pButton
    // must not be used past that point.
    const int32_t nChildren = static_cast<int32_t>(m_Bed.Root().GetChildren().size());
    EXPECT_EQ(ClickOnce(), (std::vector<std::string>{"adder", "click"}));
    EXPECT_EQ(static_cast<int32_t>(m_Bed.Root().GetChildren().size()), nChildren - 1);
}

TEST(CallbackListTest, RemovingEveryHandlerOfAnObjectLeavesTheOthers)
{
    std::vector<std::string> log;
    SHandler a{&log, "a", {}};
    SHandler b{&log, "b", {}};
    CGUIButtonWindow::ClickHandlers list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(list.Add(&a, &SHandler::OnClick));
    EXPECT_TRUE(list.Add(&b, &SHandler::OnClick));
    EXPECT_TRUE(list.Add(&a, &SHandler::OnOther));
    EXPECT_FALSE(list.Add(static_cast<SHandler*>(nullptr), &SHandler::OnClick));
    // Both entries of a go, whatever their method, and the result is the number removed.
    EXPECT_EQ(list.RemoveAllOf(&a), 2);
    // The null button reaches the handlers unchanged. That is harmless to b, which has no action
    // and just logs its name.
    list.Call(nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"b"});
    EXPECT_EQ(list.RemoveAllOf(&b), 1);
    EXPECT_TRUE(list.IsEmpty());
}

// Keeps the cuts, the log and the helpers of ButtonTest. The plain button is there too, at 100,
// 100, clear of the drop-down at 300, 50.
class DropDownTest : public ButtonTest
{
protected:
    void SetUp() override
    {
        ButtonTest::SetUp();
        IDirect3DTexture9* pTexture = m_Bed.MakeTexture(12, 12, [](uint32_t, uint32_t) { return 255; });
        ASSERT_NE(pTexture, nullptr);
        CSprite aFrame[CGUIFrameWindow::PIECES];
        // The pieces are 4 x 4 squares taken row by row from a grid of three columns: piece 5 is
        // column 2 of row 1, from 8, 4 to 12, 8.
        for (int32_t i = 0; i < CGUIFrameWindow::PIECES; ++i)
            ASSERT_TRUE(aFrame[i].Load(pTexture, (i % 3) * 4, (i / 3) * 4, (i % 3) * 4 + 4, (i / 3) * 4 + 4));
        pTexture->Release();
        m_pDropDown = new CGUIDropDownWindow;
        m_pDropDown->Create(&m_Bed.Root(), SAnchoredPoint{300, 50, SAnchoredPoint::apLEFT_TOP},
                            m_aCuts[cutNEUTRAL], CSpriteAnimation(m_aCuts[cutNORMAL]),
                            CSpriteAnimation(m_aCuts[cutHIGHLIGHTED]), CSpriteAnimation(m_aCuts[cutPRESSED]),
                            aFrame);
        m_pDropDown->Release();
    }

    CGUIButtonWindow* AddItem(int32_t nCut)
    {
        // One animation serves for the three states, so an item looks the same whether hovered or
        // pressed.
        CSpriteAnimation anim(m_aCuts[nCut]);
        return m_pDropDown->AddItem(m_aCuts[cutNEUTRAL], anim, anim, anim);
    }

    // Moves onto the point, then presses and releases there.
    bool ClickAt(int32_t nX, int32_t nY)
    {
        Move(nX, nY);
        // The result tells whether the press was taken; the release is sent in either case, so no
        // button is left held for the next step.
        const bool bTaken = m_Bed.Click(nX, nY, true);
        m_Bed.Click(nX, nY, false);
        return bTaken;
    }

    static constexpr int32_t DROP_X = 300 + 20, DROP_Y = 50 + 10;
    CGUIDropDownWindow* m_pDropDown = nullptr;
};

TEST_F(DropDownTest, AnEmptyDropDownStaysShut)
{
    // The pop-up exists from the start, before there is any item to put in it.
    ASSERT_NE(m_pDropDown->GetPopup(), nullptr);
    EXPECT_TRUE(ClickAt(DROP_X, DROP_Y));
    EXPECT_FALSE(m_pDropDown->IsOpen());
    AddItem(cutNORMAL);
    // Clearing has to bring the height back to 0 as well, so a drop-down that once had items
    // behaves like one that never had.
    m_pDropDown->ClearItems();
    EXPECT_TRUE(m_pDropDown->GetItems().empty());
    EXPECT_EQ(m_pDropDown->m_nPopupHeight, 0);
    ClickAt(DROP_X, DROP_Y);
    EXPECT_FALSE(m_pDropDown->IsOpen());
}

// The pop-up is never opened here: its place and size must be right while it is still shut.
TEST_F(DropDownTest, ItemsStackInAPopupCentredUnderTheDropDown)
{
    CGUIButtonWindow* pFirst = AddItem(cutNORMAL);
    CGUIButtonWindow* pSecond = AddItem(cutHIGHLIGHTED);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(m_pDropDown->GetItems(), (std::vector<CGUIButtonWindow*>{pFirst, pSecond}));
    EXPECT_EQ(m_pDropDown->m_nPopupWidth, CUT_W);
    EXPECT_EQ(m_pDropDown->m_nPopupHeight, 2 * CUT_H);
    const SRect rcDrop = m_pDropDown->GetScreenRect();
    const SRect rcPopup = m_pDropDown->GetPopup()->GetScreenRect();
    EXPECT_EQ(rcPopup.m_nTop, rcDrop.m_nBottom);
    // Equal sums of left and right mean equal centres, without the rounding of a division by two.
    // For the drop-down the sum is 300 + 340 = 640.
    EXPECT_EQ(rcPopup.m_nLeft + rcPopup.m_nRight, rcDrop.m_nLeft + rcDrop.m_nRight);
    const SRect rcFirst = pFirst->GetScreenRect();
    const SRect rcSecond = pSecond->GetScreenRect();
    EXPECT_EQ(rcSecond.m_nTop, rcFirst.m_nBottom);
    EXPECT_EQ(rcFirst.m_nLeft + rcFirst.m_nRight, rcPopup.m_nLeft + rcPopup.m_nRight);
    // Moving the drop-down takes the pop-up along.
    m_pDropDown->SetPosition(SAnchoredPoint{200, 80, SAnchoredPoint::apLEFT_TOP});
    EXPECT_EQ(m_pDropDown->GetPopup()->GetScreenRect().m_nTop, 80 + CUT_H);
}

TEST_F(DropDownTest, AnItemClickCallsItsHandlerAndShutsThePopup)
{
    AddItem(cutNORMAL);
    CGUIButtonWindow* pSecond = AddItem(cutHIGHLIGHTED);
    SHandler item{&m_Log, "item", {}};
    pSecond->AddClickHandler(&item, &SHandler::OnClick);
    ClickAt(DROP_X, DROP_Y);
    ASSERT_TRUE(m_pDropDown->IsOpen());
    // Read after opening. The offsets of 20 and 10 then hit an opaque pixel of the item, past its
    // transparent strip.
    const SRect rc = pSecond->GetScreenRect();
    m_Log.clear();
    EXPECT_TRUE(ClickAt(rc.m_nLeft + 20, rc.m_nTop + 10));
    EXPECT_EQ(std::count(m_Log.begin(), m_Log.end(), "item"), 1);
    EXPECT_FALSE(m_pDropDown->IsOpen());
    // A second click on the drop-down opens it again, a third shuts it.
    ClickAt(DROP_X, DROP_Y);
    EXPECT_TRUE(m_pDropDown->IsOpen());
    ClickAt(DROP_X, DROP_Y);
    EXPECT_FALSE(m_pDropDown->IsOpen());
}

TEST_F(DropDownTest, APressOutsideOrHidingTheDropDownShutsThePopup)
{
    AddItem(cutNORMAL);
    ClickAt(DROP_X, DROP_Y);
    ASSERT_TRUE(m_pDropDown->IsOpen());
    // The press that shuts the pop-up counts as taken, although it lands far from the drop-down.
    EXPECT_TRUE(m_Bed.Click(OFF_X, OFF_Y, true));
    m_Bed.Click(OFF_X, OFF_Y, false);
    EXPECT_FALSE(m_pDropDown->IsOpen());
    ClickAt(DROP_X, DROP_Y);
    ASSERT_TRUE(m_pDropDown->IsOpen());
    m_pDropDown->SetHidden(true);
    EXPECT_FALSE(m_pDropDown->IsOpen());
}

TEST_F(ButtonTest, TheClickSoundPlaysFromThePressAndTheSoundManagerFreesItOnceItEnds)
{
    CSoundTestBed sound;
    // The tone lasts 0.1 seconds, so the 0.3 seconds rendered later outlast it. The file has to be
    // in place before the first press.
    sound.WriteWave("UI/ButtonPressed.wav", MakeToneSamples(0.1f, CSoundTestBed::MIX_RATE, 440.0f),
                    CSoundTestBed::MIX_RATE);
    // Leaves before the global manager is replaced, so a skipped test has nothing to restore.
    if (!sound.OpenDevice())
        GTEST_SKIP() << "OpenAL Soft has no loopback device (ALC_SOFT_loopback) here";
    CSoundManager* pOldManager = g_pSoundManager;
    g_pSoundManager = &sound.Manager();
    // The plain class is needed, because CLoggingButton replaces the playing of the sound with a
    // log entry. This test keeps its own reference until after Destroy.
    auto* pButton = new CGUIButtonWindow;
    pButton->Create(&m_Bed.Root(), SAnchoredPoint{LEFT, TOP + 40, SAnchoredPoint::apLEFT_TOP},
                    m_aCuts[cutNEUTRAL], CSpriteAnimation(m_aCuts[cutNORMAL]),
                    CSpriteAnimation(m_aCuts[cutHIGHLIGHTED]), CSpriteAnimation(m_aCuts[cutPRESSED]));
    // The button sits 40 pixels below the fixture's, which is 20 high, so the two do not overlap
    // and the point is opaque on this one.
    const int32_t nX = ON_X, nY = ON_Y + 40;
    const auto Press = [&]
    {
        Move(nX, nY);
        m_Bed.Click(nX, nY, true);
        m_Bed.Click(nX, nY, false);
    };
    Press();
    EXPECT_EQ(sound.Manager().GetOwnedSoundCount(), 1);
    EXPECT_EQ(sound.Manager().GetPlayingCount(), 1);
    // Quick presses overlap: each click is heard to its end.
    Press();
    EXPECT_EQ(sound.Manager().GetOwnedSoundCount(), 2);
    // The device plays them out; the manager's next update lets them go.
    sound.Render(0.3f);
    EXPECT_EQ(sound.Manager().GetSoundCount(), 0);
    // An inactive button is silent.
    pButton->m_bInactive = true;
    Press();
    EXPECT_EQ(sound.Manager().GetSoundCount(), 0);
    // A button that goes while its sound plays leaves the sound to end by itself.
    pButton->m_bInactive = false;
    // An inactive button stays in the pressed state after a release, so the cursor leaves it
    // before the next press.
    Move(OFF_X, OFF_Y);
    Press();
    EXPECT_EQ(sound.Manager().GetSoundCount(), 1);
    pButton->Destroy();
    pButton->Release();
    // Both the window tree and the test have let the button go, yet the manager still holds the
    // sound, which must not refer back to the button.
    EXPECT_EQ(sound.Manager().GetSoundCount(), 1);
    sound.Render(0.3f);
    EXPECT_EQ(sound.Manager().GetSoundCount(), 0);
    // The manager belongs to a local that dies on return, so the global must not keep pointing at
    // it. The checks since the swap are EXPECTs, which do not leave the test early.
    g_pSoundManager = pOldManager;
}
} // namespace
