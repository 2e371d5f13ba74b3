/*
 * Checks the base behaviour of windows: placement in the parent, reference counting in the tree,
 * message routing, drawing order and tooltips. Most tests hang probe windows under the root of a
 * fresh test bed, drive them with a click, a message or a frame, and compare a shared log with the
 * expected order of events. Log entries are a probe's name with `:update`, `:draw` or the number
 * of the message kind it took. Later siblings lie on top: they are asked first for messages but
 * updated and drawn last. Tooltip tests depend on the bed's clock, so the length of each frame
 * matters.
 */
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/WindowTestBed.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <iterator>
#include <map>

using namespace WindowTests;

namespace
{
// A panel over the given rectangle of the root.
CGUIPanelWindow* MakePanel(CGUIWindow* pParent, const SRect& rc)
{
    auto* pPanel = new CGUIPanelWindow;
    pPanel->Create(pParent, SAnchoredPoint{rc.m_nLeft, rc.m_nTop, SAnchoredPoint::apLEFT_TOP},
                   SAnchoredPoint{rc.m_nRight, rc.m_nBottom, SAnchoredPoint::apLEFT_TOP});
    // Gives up the reference that came with `new`. From here the tree keeps the panel alive, and
    // the returned pointer is good only until the panel is destroyed.
    pPanel->Release();
    return pPanel;
}

// `nTakes` is a bit mask with one bit per message kind: `1u << GM_BUTTON` makes the probe take
// button messages and log them. With the default 0 it lets messages through to whatever lies
// below. As with `MakePanel`, the caller gets a pointer without a reference of its own.
CProbeWindow* MakeProbe(std::vector<std::string>& log, const char* pszName, const SRect& rc,
                        CGUIWindow* pParent, uint32_t nTakes = 0)
{
    auto* pProbe = new CProbeWindow(&log, pszName, rc, pParent);
    pProbe->m_nTakes = nTakes;
    pProbe->Release();
    return pProbe;
}

bool SameRect(const SRect& a, const SRect& b)
{
    return a.m_nLeft == b.m_nLeft && a.m_nTop == b.m_nTop && a.m_nRight == b.m_nRight &&
           a.m_nBottom == b.m_nBottom;
}

std::string Describe(const SRect& rc)
{
    return std::to_string(rc.m_nLeft) + "," + std::to_string(rc.m_nTop) + "," + std::to_string(rc.m_nRight) +
           "," + std::to_string(rc.m_nBottom);
}
} // namespace

// A 20 x 10 window placed by its anchor, centring and alignment in a 100 x 50 client area at (200, 100).
TEST(WindowPlacementTest, AnchorsCentringAndAlignmentPlaceTheWindowInItsParent)
{
    struct SCase
    {
        int32_t nAnchor;
        int32_t nX, nY;
        bool bCenterX, bCenterY;
        int32_t nAlign;
        SRect expected; // in the parent's client area
    };
    // Anchors 1 to 8 choose the point of the parent that the offset counts from. Anchor 2 is the
    // top right: x = 100 - 30 = 70. Anchor 6 is the middle of the right edge: x = 100, y = 50 / 2
    // = 25. Centring replaces the offset on its own axis only: x = (100 - 20) / 2 = 40, while y
    // stays 33. Alignment pushes the window against an edge or corner from inside: 3 gives x = 100
    // - 20 = 80 and y = 50 - 10 = 40, and 5 sets x alone.
    const SCase aCases[] = {
        {1, 5, 5, false, false, 0, {5, 5, 25, 15}},
        {2, -30, 5, false, false, 0, {70, 5, 90, 15}},
        // The bottom-right anchor at (-10, -10): the top-left sits 10 pixels left and above the corner.
        {3, -10, -10, false, false, 0, {90, 40, 110, 50}},
        {4, 0, -10, false, false, 0, {0, 40, 20, 50}},
        {5, 0, 0, false, false, 0, {0, 25, 20, 35}},
        {6, 0, 0, false, false, 0, {100, 25, 120, 35}},
        {7, 0, 0, false, false, 0, {50, 0, 70, 10}},
        {8, 0, 0, false, false, 0, {50, 50, 70, 60}},
        {9, 7, 3, false, false, 0, {7, 3, 27, 13}}, // an unknown anchor acts as the top-left
        {1, 33, 33, true, false, 0, {40, 33, 60, 43}},
        {1, 33, 33, false, true, 0, {33, 20, 53, 30}},
        {1, 33, 33, true, true, 0, {40, 20, 60, 30}},
        {1, 33, 33, false, false, 1, {0, 0, 20, 10}},
        {1, 33, 33, false, false, 3, {80, 40, 100, 50}},
        {1, 33, 33, false, false, 5, {0, 33, 20, 43}},
        {1, 33, 33, false, false, 7, {33, 0, 53, 10}},
        {1, 33, 33, false, false, 8, {33, 40, 53, 50}},
    };
    CWindowTestBed bed;
    CGUIPanelWindow* pParent = MakePanel(&bed.Root(), SRect{200, 100, 300, 150});
    for (const SCase& c : aCases)
    {
        auto* pPanel = new CGUIPanelWindow;
        // Both corners use the same anchor, so the size stays 20 x 10 whichever anchor the case
        // names.
        pPanel->Create(pParent, SAnchoredPoint{c.nX, c.nY, c.nAnchor},
                       SAnchoredPoint{c.nX + 20, c.nY + 10, c.nAnchor});
        pPanel->m_bCenterX = c.bCenterX;
        pPanel->m_bCenterY = c.bCenterY;
        pPanel->m_nAlign = c.nAlign;
        // Screen coordinates add the parent's top-left corner, (200, 100): the first case, at (5,
        // 5) in the parent, lies at (205, 105) on the screen.
        const SRect expectedScreen = {c.expected.m_nLeft + 200, c.expected.m_nTop + 100,
                                      c.expected.m_nRight + 200, c.expected.m_nBottom + 100};
        EXPECT_TRUE(SameRect(pPanel->GetRectInParent(), c.expected))
            << "anchor " << c.nAnchor << " align " << c.nAlign << ": " << Describe(pPanel->GetRectInParent());
        EXPECT_TRUE(SameRect(pPanel->GetScreenRect(), expectedScreen))
            << "anchor " << c.nAnchor << " align " << c.nAlign << ": " << Describe(pPanel->GetScreenRect());
        // The reference from `new` was kept this time, so the panel outlives `Destroy`, which
        // takes it out of the parent, and goes with the `Release` after it.
        pPanel->Destroy();
        pPanel->Release();
    }
}

TEST(WindowTreeTest, ChildAndParentHoldEachOtherUntilDestroyBreaksTheCycle)
{
    CWindowTestBed bed;
    std::vector<std::string> log;
    // The counter is static and runs on across tests, so only the difference from this starting
    // value means anything.
    const int32_t nDeletedBefore = CProbeWindow::s_nDeleted;
    auto* pParent = new CProbeWindow(&log, "parent", SRect{0, 0, 100, 100}, &bed.Root());
    auto* pChild = new CProbeWindow(&log, "child", SRect{0, 0, 10, 10}, pParent);
    pChild->Release();
    pParent->Release();
    // The root holds the parent, the child holds the parent and the parent holds the child.
    EXPECT_EQ(pParent->GetRefCount(), 2);
    EXPECT_EQ(pChild->GetRefCount(), 1);

    // This extra reference lets the test look at the parent after `Destroy`. The count goes from 2
    // to 3, then down to 1 as the root and the child let go, and the last `Release` deletes the
    // window.
    pParent->AddRef();
    pParent->Destroy();
    EXPECT_EQ(CProbeWindow::s_nDeleted, nDeletedBefore + 1); // the child went with its last reference
    EXPECT_EQ(pParent->GetParent(), nullptr);
    EXPECT_TRUE(pParent->GetChildren().empty());
    EXPECT_TRUE(bed.Root().GetChildren().empty());
    pParent->Release();
    EXPECT_EQ(CProbeWindow::s_nDeleted, nDeletedBefore + 2);
}

TEST(WindowTreeTest, BringToFrontMovesTheWindowLastAndRemovingAStrangerChangesNothing)
{
    CWindowTestBed bed;
    std::vector<std::string> log;
    CProbeWindow* a = MakeProbe(log, "a", SRect{0, 0, 10, 10}, &bed.Root());
    CProbeWindow* b = MakeProbe(log, "b", SRect{0, 0, 10, 10}, &bed.Root());
    CProbeWindow* c = MakeProbe(log, "c", SRect{0, 0, 10, 10}, &bed.Root());
    // The last child is the topmost one, so bringing `a` to the front turns a, b, c into b, c, a.
    a->BringToFront();
    EXPECT_EQ(bed.Root().GetChildren(), (std::vector<CGUIWindow*>{b, c, a}));
    const int32_t nRefs = c->GetRefCount();
    // `c` is a child of the root and not of `b`. The call must neither unlink it nor drop a
    // reference that `b` never held.
    b->RemoveChild(c);
    EXPECT_EQ(bed.Root().GetChildren(), (std::vector<CGUIWindow*>{b, c, a}));
    EXPECT_EQ(c->GetRefCount(), nRefs);
    EXPECT_EQ(bed.Root().GetChildrenOfType(GWT_WINDOW).size(), 3u);
    EXPECT_TRUE(bed.Root().GetChildrenOfType(GWT_PANEL).empty());
}

// Children a, b, c, d of one parent; one of them destroys a window during its own update.
TEST(WindowTreeTest, DestroyingDuringTheTreeUpdateSkipsAndRepeatsNoSibling)
{
    struct SCase
    {
        const char* pszWho;
        const char* pszVictim;
        std::vector<std::string> expected;
    };
    // Removing a window shifts the siblings behind it down by one. A plain index would then pass
    // over `c` when `b` destroys itself, and `d` when `c` destroys `a`. When `b` destroys `c`,
    // which has not had its turn yet, `c` must not be updated at all.
    const SCase aCases[] = {
        {"b", "b", {"a:update", "b:update", "c:update", "d:update"}},
        {"c", "a", {"a:update", "b:update", "c:update", "d:update"}},
        {"b", "c", {"a:update", "b:update", "d:update"}},
        {"d", "d", {"a:update", "b:update", "c:update", "d:update"}},
    };
    for (const SCase& c : aCases)
    {
        CWindowTestBed bed;
        std::vector<std::string> log;
        std::map<std::string, CProbeWindow*> windows;
        for (const char* pszName : {"a", "b", "c", "d"})
            windows[pszName] = MakeProbe(log, pszName, SRect{0, 0, 10, 10}, &bed.Root());
        CProbeWindow* pVictim = windows[c.pszVictim];
        bool bDone = false;
        windows[c.pszWho]->m_OnUpdate = [pVictim, &bDone](CProbeWindow&)
        {
            // The victim may be gone after the first call, so its pointer is used only once.
            // Should the window be updated twice in the frame, the second time shows as a repeated
            // log entry.
            if (!bDone)
                pVictim->Destroy();
            bDone = true;
        };
        bed.Frame(0.01f, -100, -100);
        // The frame may log other events too. Only the order of updates is compared.
        std::erase_if(log, [](const std::string& s) { return s.find(":update") == std::string::npos; });
        EXPECT_EQ(log, c.expected) << c.pszWho << " destroys " << c.pszVictim;
        EXPECT_EQ(bed.Root().GetChildren().size(), 3u);
    }
}

TEST(WindowRoutingTest, MouseMessagesReachTheTopmostWindowFirstAndFallThroughTransparentPanels)
{
    // Bottom to top: a window below everything, then a transparent panel holding a button.
    CWindowTestBed bed;
    std::vector<std::string> log;
    CProbeWindow* pBelow = MakeProbe(log, "below", SRect{0, 0, 400, 400}, &bed.Root(), 1u << GM_BUTTON);
    CGUIPanelWindow* pPanel = MakePanel(&bed.Root(), SRect{100, 100, 300, 300});
    CProbeWindow* pButton = MakeProbe(log, "button", SRect{10, 10, 60, 40}, pPanel, 1u << GM_BUTTON);
    struct SCase
    {
        int32_t nX, nY;
        std::vector<std::string> expectedLog;
        CGUIWindow* pExpectedHit;
        CGUIWindow* pExpectedExactHit;
    };
    // The button's rectangle is relative to the panel at (100, 100), so on the screen it covers x
    // 110 to 160 and y 110 to 140. The point (120, 120) falls inside it, while (250, 250) is in
    // the panel but off the button.
    const SCase aCases[] = {
        {120, 120, {"button:2"}, pButton, pButton},
        // The panel's empty area: the panel does not answer, the window below does.
        {250, 250, {"below:2"}, pBelow, pBelow},
        {350, 350, {"below:2"}, pBelow, pBelow},
        // Over no window only the root answers, and never an exact test.
        {500, 500, {}, &bed.Root(), nullptr},
    };
    for (const SCase& c : aCases)
    {
        log.clear();
        bed.Click(c.nX, c.nY, true);
        EXPECT_EQ(log, c.expectedLog) << c.nX << "," << c.nY;
        log.clear();
        EXPECT_EQ(bed.m_pManager->GetWindowAt(c.nX, c.nY, false), c.pExpectedHit) << c.nX << "," << c.nY;
        EXPECT_EQ(bed.m_pManager->GetWindowAt(c.nX, c.nY, true), c.pExpectedExactHit) << c.nX << "," << c.nY;
    }
}

TEST(WindowRoutingTest, HiddenWindowsHearNothingAndDisabledSubtreesAreDeafToTheMouseOnly)
{
    // A kind that is none of the mouse kinds listed below. It shows that a disabled parent blocks
    // mouse messages only, whereas a hidden one blocks this kind as well.
    const int32_t KIND_OTHER = 5;
    CWindowTestBed bed;
    std::vector<std::string> log;
    CGUIPanelWindow* pPanel = MakePanel(&bed.Root(), SRect{0, 0, 200, 200});
    const uint32_t nAll =
        (1u << GM_MOUSEMOVE) | (1u << GM_BUTTON) | (1u << GM_WHEEL) | (1u << GM_HITTEST) | (1u << KIND_OTHER);
    MakeProbe(log, "child", SRect{0, 0, 50, 50}, pPanel, nAll);
    struct SCase
    {
        bool bDisabled;
        bool bHidden;
        int32_t nKind;
        bool bExpected;
    };
    const SCase aCases[] = {
        {false, false, GM_MOUSEMOVE, true}, {false, false, KIND_OTHER, true},
        {true, false, GM_MOUSEMOVE, false}, {true, false, GM_BUTTON, false},
        {true, false, GM_WHEEL, false},     {true, false, GM_HITTEST, false},
        {true, false, KIND_OTHER, true},    {false, true, GM_BUTTON, false},
        {false, true, KIND_OTHER, false},
    };
    for (const SCase& c : aCases)
    {
        // The flags are set on the panel while the child is the one that takes messages, so the
        // cases prove that they hold for the whole subtree.
        pPanel->m_bDisabled = c.bDisabled;
        pPanel->SetHidden(c.bHidden);
        log.clear();
        SGUIMessage msg;
        msg.m_nX = 10;
        msg.m_nY = 10;
        // An exact hit test is not answered by the root. Without this flag the root would take the
        // `GM_HITTEST` message that the disabled child does not hear, and the expected false would
        // never come.
        msg.m_bExact = 1;
        const bool bTaken = bed.m_pManager->SendMessage(c.nKind, msg);
        EXPECT_EQ(bTaken, c.bExpected) << "kind " << c.nKind << " disabled " << c.bDisabled;
        EXPECT_EQ(log.size(), c.bExpected ? 1u : 0u) << "kind " << c.nKind << " disabled " << c.bDisabled;
    }
}

TEST(WindowRoutingTest, AWindowDestroyedDuringADispatchLivesUntilItEndsAndALeftSiblingIsNotAsked)
{
    CWindowTestBed bed;
    std::vector<std::string> log;
    const int32_t nDeletedBefore = CProbeWindow::s_nDeleted;
    CProbeWindow* pBottom = MakeProbe(log, "bottom", SRect{0, 0, 100, 100}, &bed.Root(), 1u << GM_BUTTON);
    CProbeWindow* pTop = MakeProbe(log, "top", SRect{0, 0, 100, 100}, &bed.Root());
    // The top window destroys itself and the one below it, then the message goes on.
    int32_t nAsked = 0;
    pTop->m_OnMessage = [pBottom, &nAsked](CProbeWindow& self)
    {
        ++nAsked;
        // The bottom window loses its place in the tree before the walk reaches it, so it must not
        // be asked even though it takes button messages.
        pBottom->Destroy();
        // The tree's reference goes while this window's own callback is still running, so the
        // dispatch has to hold the window until the call has returned.
        self.Destroy();
    };
    EXPECT_FALSE(bed.Click(50, 50, true));
    EXPECT_EQ(nAsked, 1);
    EXPECT_TRUE(log.empty()); // the bottom one would have taken it
    // No reference may be left over once the dispatch is done: both windows are deleted by the
    // time `Click` returns.
    EXPECT_EQ(CProbeWindow::s_nDeleted, nDeletedBefore + 2);
    EXPECT_TRUE(bed.Root().GetChildren().empty());
}

// Children hidden when the walk reaches them are passed over; one shown by a sibling's answer earlier
// in the same walk hears the message; a window whose children are all hidden answers alone.
TEST(WindowRoutingTest, HiddenChildrenArePassedOverWhenReachedAndAWindowOfHiddenChildrenAnswersAlone)
{
    CWindowTestBed bed;
    std::vector<std::string> log;
    CProbeWindow* pHolder = MakeProbe(log, "holder", SRect{0, 0, 100, 100}, &bed.Root(), 1u << GM_WHEEL);
    CProbeWindow* pFirst = MakeProbe(log, "first", SRect{0, 0, 100, 100}, pHolder);
    CProbeWindow* pMiddle = MakeProbe(log, "middle", SRect{0, 0, 100, 100}, pHolder);
    CProbeWindow* pLast = MakeProbe(log, "last", SRect{0, 0, 100, 100}, pHolder);
    const auto Wheel = [&]()
    {
        log.clear();
        SGUIMessage msg;
        msg.m_fDelta = 120.0f;
        return bed.m_pManager->SendMessage(GM_WHEEL, msg);
    };
    // These callbacks log the bare name when a child is asked. The children take nothing, so the
    // walk goes on, and only the holder logs a name with a kind.
    for (auto [pChild, pszName] : {std::pair{pFirst, "first"}, {pMiddle, "middle"}, {pLast, "last"}})
        pChild->m_OnMessage = [&log, pszChildName = pszName](CProbeWindow&) { log.push_back(pszChildName); };
    // The last child, asked first, shows the first one; the middle one stays hidden.
    pFirst->SetHidden(true);
    pMiddle->SetHidden(true);
    pLast->m_OnMessage = [&log, pFirst](CProbeWindow&)
    {
        log.push_back("last");
        pFirst->SetHidden(false);
    };
    // Children are asked from the top down and the holder after them. `last` shows `first` before
    // the walk gets there, so `first` is asked too, while `middle` is still hidden and is passed
    // over.
    EXPECT_TRUE(Wheel());
    EXPECT_EQ(log, (std::vector<std::string>{"last", "first", "holder:3"}));
    // Every child hidden: the holder alone.
    pFirst->SetHidden(true);
    pLast->SetHidden(true);
    EXPECT_TRUE(Wheel());
    EXPECT_EQ(log, std::vector<std::string>{"holder:3"});
}

TEST(WindowRoutingTest, AMessageHookThatConsumesEndsTheDispatch)
{
    // Counts its calls through a pointer, so that the test can read them without keeping the hook,
    // and answers with a fixed value: true consumes the message, false passes it on.
    struct CHook : CGUIMessageHook
    {
        CHook(bool bConsume, int32_t* pnCalls) : m_bConsume(bConsume), m_pnCalls(pnCalls) {}
        bool operator()(int32_t, SGUIMessage&) override
        {
            ++*m_pnCalls;
            return m_bConsume;
        }
        bool m_bConsume;
        int32_t* m_pnCalls;
    };
    CWindowTestBed bed;
    std::vector<std::string> log;
    CProbeWindow* pWindow = MakeProbe(log, "w", SRect{0, 0, 100, 100}, &bed.Root());
    int32_t anCalls[3] = {};
    pWindow->AddMessageHook(new CHook(false, &anCalls[0]));
    pWindow->AddMessageHook(new CHook(true, &anCalls[1]));
    pWindow->AddMessageHook(new CHook(true, &anCalls[2]));
    // The hooks run in the order they were added. The first lets the click through and the second
    // consumes it, so the third is not called and the window itself does not get to answer. The
    // click still counts as taken, though the window takes nothing on its own.
    EXPECT_TRUE(bed.Click(10, 10, true));
    EXPECT_EQ(anCalls[0], 1);
    EXPECT_EQ(anCalls[1], 1);
    EXPECT_EQ(anCalls[2], 0);
    EXPECT_TRUE(log.empty());
}

TEST(WindowDrawingTest, DrawOnTopWindowsDrawAfterTheTreeAndThoseDeferredMeanwhileTheSameFrame)
{
    CWindowTestBed bed;
    std::vector<std::string> log;
    CProbeWindow* pA = MakeProbe(log, "a", SRect{0, 0, 10, 10}, &bed.Root());
    CProbeWindow* pOnTop = MakeProbe(log, "ontop", SRect{0, 0, 10, 10}, pA);
    pOnTop->m_bDrawOnTop = true;
    // A draw-on-top child of a draw-on-top window is deferred while the deferred ones draw.
    CProbeWindow* pInner = MakeProbe(log, "inner", SRect{0, 0, 10, 10}, pOnTop);
    pInner->m_bDrawOnTop = true;
    MakeProbe(log, "b", SRect{0, 0, 10, 10}, &bed.Root());
    MakeProbe(log, "hidden", SRect{0, 0, 10, 10}, &bed.Root())->SetHidden(true);
    bed.m_pManager->RenderTree();
    // `ontop` is put off until the plain tree has been drawn, so `b` comes before it although `b`
    // is a later sibling of its parent. Drawing `ontop` then puts off `inner`, which must still
    // appear in this frame and not wait for the next.
    EXPECT_EQ(log, (std::vector<std::string>{"a:draw", "b:draw", "ontop:draw", "inner:draw"}));
    EXPECT_TRUE(bed.m_pManager->m_vecDeferred.empty());
    // The deferred references are let go.
    EXPECT_EQ(pInner->GetRefCount(), 1);
}

namespace
{
// A labelled window at the rectangle, with the tooltip text.
CProbeWindow* MakeLabelled(CWindowTestBed& bed, std::vector<std::string>& log, const SRect& rc,
                           const std::u16string& strTooltip)
{
    CProbeWindow* pWindow = MakeProbe(log, "labelled", rc, &bed.Root());
    pWindow->SetTooltip(strTooltip);
    return pWindow;
}

std::u16string ShownText(CGUIWindow* pWindow)
{
    auto* pText = static_cast<CGUIStaticTextWindow*>(pWindow->GetTooltipText());
    return pText != nullptr ? pText->GetText() : u"<none>";
}
} // namespace

TEST(TooltipTest, OpensAfterAShortRestWithTheShortFormThenShowsTheWholeText)
{
    CWindowTestBed bed(true);
    std::vector<std::string> log;
    // The short form leaves out what stands between the single `\r` and the double `\r\r`, here
    // `detail`, and joins the rest to `Headtail`.
    CProbeWindow* pWindow = MakeLabelled(bed, log, SRect{100, 200, 200, 240}, u"Head\rdetail\r\rtail");
    struct SStep
    {
        float fSeconds;
        int32_t nX, nY;
        const char16_t* pszShown;
    };
    // Each step adds its seconds to the ones before. After 0.04 s of rest nothing shows yet, after
    // 0.06 s the short form does. It is still there 0.50 s after opening and has given way to the
    // whole text at 0.56 s.
    const SStep aSteps[] = {
        {0.02f, 150, 220, u"<none>"},
        {0.02f, 150, 220, u"<none>"},
        {0.02f, 150, 220, u"Headtail"}, // rested 0.06 s
        {0.50f, 150, 220, u"Headtail"},
        {0.06f, 150, 220, u"Head\rdetail\r\rtail"}, // 0.56 s since it opened
        {0.60f, 150, 220, u"Head\rdetail\r\rtail"},
        {0.02f, 500, 500, u"<none>"}, // the cursor left
    };
    for (size_t i = 0; i < std::size(aSteps); ++i)
    {
        bed.Frame(aSteps[i].fSeconds, aSteps[i].nX, aSteps[i].nY);
        EXPECT_EQ(ShownText(pWindow), aSteps[i].pszShown) << "step " << i;
    }
}

TEST(TooltipTest, OpensAtOnceWithinHalfASecondOfAnotherClosing)
{
    struct SCase
    {
        float fGap; // seconds between leaving the first window and the first frame on the second
        bool bAtOnce;
    };
    for (const SCase& c : {SCase{0.3f, true}, SCase{0.6f, false}})
    {
        CWindowTestBed bed(true);
        std::vector<std::string> log;
        CProbeWindow* pFirst = MakeLabelled(bed, log, SRect{100, 200, 200, 240}, u"first");
        CProbeWindow* pSecond = MakeLabelled(bed, log, SRect{300, 200, 400, 240}, u"second");
        // A single frame of 0.1 s is longer than the rest a tooltip needs, so it opens in this
        // frame.
        bed.Frame(0.1f, 150, 220);
        ASSERT_NE(pFirst->GetTooltipFrame(), nullptr);
        bed.Frame(0.01f, 10, 10);
        EXPECT_EQ(pFirst->GetTooltipFrame(), nullptr);
        // Moves the clock without running a frame, so no window is updated during the gap.
        bed.SetTime(g_AppClock.dTime + c.fGap);
        // This frame of 0.01 s is too short for the usual rest. A tooltip that is open after it
        // can only be there because the first one closed a short while ago.
        bed.Frame(0.01f, 350, 220);
        EXPECT_EQ(pSecond->GetTooltipFrame() != nullptr, c.bAtOnce) << "gap " << c.fGap;
    }
}

TEST(TooltipTest, OpensAboveTheWindowOrBelowItNearTheTopAndStaysOnTheScreen)
{
    CWindowTestBed bed(true);
    std::vector<std::string> log;
    CProbeWindow* pLow = MakeLabelled(bed, log, SRect{100, 300, 200, 340}, u"low");
    CProbeWindow* pHigh = MakeLabelled(bed, log, SRect{100, 10, 200, 50}, u"high");
    CProbeWindow* pRight = MakeLabelled(bed, log, SRect{760, 300, 800, 340}, u"right");
    for (CProbeWindow* pWindow : {pLow, pHigh, pRight})
    {
        const SRect rcWindow = pWindow->GetScreenRect();
        bed.Frame(0.1f, rcWindow.m_nLeft + 5, rcWindow.m_nTop + 5);
        CGUIWindow* pFrame = pWindow->GetTooltipFrame();
        ASSERT_NE(pFrame, nullptr);
        EXPECT_TRUE(pFrame->m_bDrawOnTop);
        const SRect rc = pFrame->GetScreenRect();
        EXPECT_GT(rc.GetHeight(), 0);
        // The high window starts at y = 10, which leaves no room above, so its box opens 20 pixels
        // under it, at 50 + 20 = 70. The other boxes sit directly on the window's top edge, at y =
        // 300.
        if (pWindow == pHigh)
            EXPECT_EQ(rc.m_nTop, rcWindow.m_nBottom + 20);
        else
            EXPECT_EQ(rc.m_nBottom, rcWindow.m_nTop);
        EXPECT_LE(rc.m_nRight, 800);
        if (pWindow == pRight)
        {
            // The box is wider than the 40 pixels between the window's left edge and the screen's,
            // so it is moved left until it ends exactly at 800.
            EXPECT_EQ(rc.m_nRight, 800);
        }
        bed.Frame(0.6f, 0, 590); // away, and long enough for the next one to wait its rest
    }
}

// A window at the left edge, and one whose long tooltip fits neither above nor below it: each box
// is pushed back onto the screen, the tall one showing its beginning at the top.
TEST(TooltipTest, ABoxThatWouldLeaveTheScreenIsPushedBackOntoIt)
{
    CWindowTestBed bed(true);
    bed.m_pManager->Init();
    std::vector<std::string> log;
    std::u16string strTall;
    for (int32_t i = 0; i < 30; ++i)
        strTall += u"line\n";
    CProbeWindow* pLeft = MakeLabelled(bed, log, SRect{-30, 300, 20, 340}, u"left of the screen");
    CProbeWindow* pTall = MakeLabelled(bed, log, SRect{100, 200, 200, 240}, strTall);
    for (CProbeWindow* pWindow : {pLeft, pTall})
    {
        const SRect rcWindow = pWindow->GetScreenRect();
        // The left window begins at x = -30. Clamping to 0 puts the cursor at x = 5, which is on
        // the screen and still inside the window, whose right edge is at 20.
        bed.Frame(0.6f, std::max(rcWindow.m_nLeft, 0) + 5, rcWindow.m_nTop + 5);
        CGUIWindow* pFrame = pWindow->GetTooltipFrame();
        ASSERT_NE(pFrame, nullptr);
        const SRect rc = pFrame->GetScreenRect();
        EXPECT_GE(rc.m_nLeft, 0);
        EXPECT_GE(rc.m_nTop, 0);
        EXPECT_LE(rc.m_nRight, 800);
        EXPECT_LE(rc.m_nBottom, 600);
        // The window has only 200 pixels of screen above it. A box taller than 300 shows that it
        // was moved and not cut down to fit that space.
        if (pWindow == pTall)
            EXPECT_GT(rc.GetHeight(), 300);
        // Moving the cursor off both windows closes this tooltip before the next window has its
        // turn.
        bed.Frame(0.6f, 790, 590);
    }
}

TEST(TooltipTest, ATextChangedWhileShownIsShownAndAnEmptiedOneClosesAtTheNextUpdate)
{
    CWindowTestBed bed(true);
    std::vector<std::string> log;
    CProbeWindow* pWindow = MakeLabelled(bed, log, SRect{100, 200, 200, 240}, u"one");
    bed.Frame(0.1f, 150, 220);
    ASSERT_EQ(ShownText(pWindow), u"one");
    pWindow->SetTooltip(u"two");
    // A new text reaches the open box at once, with no frame in between.
    EXPECT_EQ(ShownText(pWindow), u"two");
    pWindow->SetTooltip(u"");
    // An empty text does not close the box inside `SetTooltip`; the frame stays until the window's
    // next update. Code that empties a tooltip must not count on the frame being gone straight
    // away.
    EXPECT_NE(pWindow->GetTooltipFrame(), nullptr);
    bed.Frame(0.01f, 150, 220);
    EXPECT_EQ(pWindow->GetTooltipFrame(), nullptr);
    EXPECT_EQ(pWindow->GetChildren().size(), 0u);
}

TEST(TooltipTest, AWindowCoveredByAnotherShowsNoTooltip)
{
    CWindowTestBed bed(true);
    std::vector<std::string> log;
    CProbeWindow* pWindow = MakeLabelled(bed, log, SRect{100, 200, 200, 240}, u"hidden under");
    // Made later, so it lies on top. It covers x from 140 to 200 and leaves the left part of the
    // labelled window free: the cursor at 150 is over the cover, at 110 over the window itself.
    // The cover has no tooltip of its own.
    MakeProbe(log, "cover", SRect{140, 200, 200, 240}, &bed.Root());
    bed.Frame(0.1f, 150, 220);
    EXPECT_EQ(pWindow->GetTooltipFrame(), nullptr);
    bed.Frame(0.1f, 110, 220);
    EXPECT_NE(pWindow->GetTooltipFrame(), nullptr);
}
