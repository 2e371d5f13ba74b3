// The frame bracket and the developer overlays of the graphics wrapper, on the null device with a
// clock the tests drive.

#include "support/RenderTestApp.h"

#include "app/CAppState.h"
#include "render/D3DWrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Both overrides are empty, so clears and draws counted while this state is current come from the
// wrapper's own frame code.
class CIdleState : public CAppState
{
public:
    CIdleState() : CAppState(true) {}
    void Update() override {}
    void Render() override {}
};

// Returns a copy of the device's running counters. A test takes one copy before a step and one
// after it and compares the difference.
SD3DDeviceStats Stats(D3DWrapper* w)
{
    SD3DDeviceStats stats = {};
    w->m_pDevice->GetStats(&stats);
    return stats;
}

// One drawn frame of dFrameTime seconds on the application's raw clock.
void RunFrame(CApp* pApp, D3DWrapper* w, double dFrameTime, bool bShowStatistics = true)
{
    // The frame length and the running clock move by the same amount before BeginFrame, so the two
    // stay consistent for the statistics.
    pApp->m_dRawFrameTime = dFrameTime;
    pApp->m_dRawTime += dFrameTime;
    // A failed ASSERT_TRUE returns from this helper only: EndFrame is skipped, but the calling
    // test carries on with its next statement.
    ASSERT_TRUE(w->BeginFrame());
    w->EndFrame(bShowStatistics);
}
} // namespace

TEST(WrapperFrame, ClearDependsOnStateWireframeAndDepthDisplay)
{
    struct SCase
    {
        const char* m_pszName;
        bool m_bVideo;
        bool m_bWireframe;
        bool m_bDisplayDepth;
        uint32_t m_dwFlags;
        uint32_t m_dwColor; // checked when the target is cleared
    };
    // A video state suppresses the colour clear and takes precedence over wireframe, whose
    // background colour is therefore not used in the fourth row. Stencil is added just for the
    // depth display.
    const SCase aCases[] = {
        {"plain", false, false, false, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u},
        {"wireframe", false, true, false, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF3B6EA6u},
        {"video: depth only", true, false, false, D3DCLEAR_ZBUFFER, 0},
        {"video in wireframe: depth only", true, true, false, D3DCLEAR_ZBUFFER, 0},
        {"depth display", false, false, true, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
         0xFF000000u},
    };
    for (const SCase& c : aCases)
    {
        CRenderTestApp app;
        // The setting is written before CreateWrapper so that creation can take it into account.
        // The wrapper's own m_bDisplayDepth flag is a separate switch and is set below.
        app.Settings().SetBool("Debug/EnableDisplayDepth", c.m_bDisplayDepth);
        D3DWrapper* w = app.CreateWrapper();
        CIdleState state;
        app.m_pApp->m_pState = &state;
        if (c.m_bVideo)
            app.m_pApp->m_pVideoState = &state;
        w->m_bWireframe = c.m_bWireframe;
        w->m_bDisplayDepth = c.m_bDisplayDepth;
        ASSERT_TRUE(w->BeginFrame()) << c.m_pszName;
        EXPECT_TRUE(w->m_bInScene);
        const SD3DDeviceStats stats = Stats(w);
        EXPECT_EQ(stats.m_dwLastClearFlags, c.m_dwFlags) << c.m_pszName;
        if (c.m_dwFlags & D3DCLEAR_TARGET)
        {
            EXPECT_EQ(stats.m_dwLastClearColor, c.m_dwColor) << c.m_pszName;
        }
        EXPECT_EQ(stats.m_fLastClearZ, 1.0f);
        EXPECT_EQ(stats.m_nLastClearStencil, 0u);

        // The depth display paints its ten counts as full-screen fans at the end of the frame.
        const uint32_t nFans = stats.m_anDrawsByType[D3DPT_TRIANGLEFAN];
        // The fans were counted after BeginFrame, so the difference covers what EndFrame draws and
        // nothing from the start of the frame.
        w->EndFrame(true);
        EXPECT_FALSE(w->m_bInScene);
        EXPECT_EQ(Stats(w).m_anDrawsByType[D3DPT_TRIANGLEFAN] - nFans, c.m_bDisplayDepth ? 10u : 0u)
            << c.m_pszName;
        EXPECT_EQ(w->m_nFrameNumber, 1u);
        // The state is declared after app and so is destroyed before it. Without these resets app
        // would be torn down while still pointing at a dead object.
        app.m_pApp->m_pState = nullptr;
        app.m_pApp->m_pVideoState = nullptr;
    }
}

TEST(WrapperFrame, EndWithoutBeginDoesNothing)
{
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper();
    // The check is against a baseline and not against zero, so presents made during creation do
    // not matter.
    const uint32_t nPresents = Stats(w).m_nPresents;
    w->EndFrame(true);
    EXPECT_EQ(Stats(w).m_nPresents, nPresents);
    EXPECT_EQ(w->m_nFrameNumber, 0u);
}

TEST(WrapperStatistics, FrameSpread)
{
    struct SCase
    {
        float m_fFPS, m_fMin, m_fMax, m_fSpread;
    };
    // The average frame lasts 1/FPS, and the result is the larger deviation from it, with its
    // sign, as a fraction of the average. At 10 FPS the average is 0.1 s: 0.05 gives -0.5 and 0.12
    // gives +0.2, so -0.5 wins. In the last row -0.05 loses to +0.1.
    const SCase aCases[] = {
        {20.0f, 0.049f, 0.051f, 0.0f},   // all within 2 ms of the average
        {20.0f, 0.0485f, 0.0515f, 0.0f}, //
        {10.0f, 0.1f, 0.2f, 1.0f},       // one frame twice the average: +100 %
        {10.0f, 0.05f, 0.12f, -0.5f},    // the short frame deviates more
        {10.0f, 0.095f, 0.11f, 0.1f},    // the long frame deviates more
    };
    for (const SCase& c : aCases)
        EXPECT_NEAR(D3DWrapper::ComputeFrameSpread(c.m_fFPS, c.m_fMin, c.m_fMax), c.m_fSpread, 1e-5)
            << c.m_fFPS << " " << c.m_fMin << " " << c.m_fMax;
}

TEST(WrapperStatistics, LinesOncePerSecondAfterAFirstSkippedInterval)
{
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper();
    CApp* pApp = app.m_pApp;
    // 1/8 s frames: the first interval ends at the ninth frame and only resets.
    for (int i = 0; i < 9; ++i)
    {
        w->m_nTriangles += 500;
        RunFrame(pApp, w, 0.125);
    }
    // Eight frames add up to exactly 1.0 s, as 0.125 has no rounding error in binary, and the
    // ninth takes the interval to 1.125 s. The counters are cleared there, but no text is written
    // yet.
    EXPECT_STREQ(w->m_szStatLine1, "");
    EXPECT_EQ(w->m_nTriangles, 0u);
    for (int i = 0; i < 9; ++i)
    {
        // Nine frames of 1000 make 9000 triangles in 1.125 s, which is 1000 a frame and 8000 a
        // second, shown as 8 kTr/s.
        w->m_nTriangles += 1000;
        w->m_RenderCounters.m_nVB += 3;
        w->m_RenderCounters.m_nFS += 5;
        w->m_RenderCounters.m_nFM += 7;
        w->m_RenderCounters.m_nRB += 9;
        RunFrame(pApp, w, 0.125);
    }
    // Nine frames in 1.125 s.
    const std::string sLine1 = w->m_szStatLine1;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The figure after "TM: " is left unchecked.
    EXPECT_EQ(sLine1.rfind("FPS: 8.0 (d= 0%), Tr: 1000, 8 kTr/s, TM: ", 0), 0u) << sLine1;
    EXPECT_STREQ(w->m_szStatLine2, "");
    // The counters are shown as averages per frame: VB collected 9 * 3 = 27 over nine frames and
    // prints as 3.
    EXPECT_STREQ(w->m_szStatLine3,
                 "M:0 OM:0 SM:0 VB:3 IB:0 VS:0 Te:0 Li:0\nSh:0 FaS:0 FiS:0 FM:7 FS:5 RM:0   UB:0 TB:0 RB:9");
    EXPECT_FLOAT_EQ(w->m_fFPS, 8.0f);
    EXPECT_EQ(w->m_nTriangles, 0u);
    EXPECT_EQ(w->m_RenderCounters.m_nVB, 0u);

    // One long frame in the next interval: 8 frames in 1.125 s, the longest 0.25 s against an
    // average of 0.140625 s.
    RunFrame(pApp, w, 0.25);
    for (int i = 0; i < 7; ++i)
        RunFrame(pApp, w, 0.125);
    // 8 / 1.125 gives 7.1 FPS, and (0.25 - 0.140625) / 0.140625 is 0.778, printed as 78%.
    EXPECT_EQ(std::string(w->m_szStatLine1).rfind("FPS: 7.1 (d=78%)", 0), 0u) << w->m_szStatLine1;
}

TEST(WrapperStatistics, TriangleFigureCountsWhatTheDeviceDrew)
{
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper();
    CApp* pApp = app.m_pApp;
    // The members must match the vertex format set below: three floats for the position, then a
    // packed colour. Their size is also the stride passed to the draws.
    struct SVertex
    {
        float x, y, z;
        D3DCOLOR color;
    };
    // Four separate triangles need twelve vertices; the two lines read the first four of them.
    const SVertex aVertices[12] = {};
    // RunFrame does not fit here, because the draws have to happen between BeginFrame and
    // EndFrame.
    auto frame = [&]
    {
        pApp->m_dRawFrameTime = 0.125;
        pApp->m_dRawTime += 0.125;
        ASSERT_TRUE(w->BeginFrame());
        w->m_pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        // Four triangles and two lines a frame: lines are not triangles.
        w->m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 4, aVertices, sizeof(SVertex));
        w->m_pDevice->DrawPrimitiveUP(D3DPT_LINELIST, 2, aVertices, sizeof(SVertex));
        w->EndFrame(false);
    };
    // Nine frames fill the interval that only resets, and the next nine fill the one that is
    // reported.
    for (int i = 0; i < 18; ++i)
        frame();
    const std::string sLine1 = w->m_szStatLine1;
    // 4 * 9 = 36 triangles in 1.125 s are 32 a second, which rounds to 0 kTr/s. Counting the lines
    // as well would give 6 a frame.
    EXPECT_EQ(sLine1.rfind("FPS: 8.0 (d= 0%), Tr: 4, 0 kTr/s, TM: ", 0), 0u) << sLine1;
}

TEST(WrapperStatistics, NamedCountersAccumulateUntilTheirRowIsDrawn)
{
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper();
    CApp* pApp = app.m_pApp;
    for (int i = 0; i < 3; ++i)
    {
        w->AddNamedCounter("Paths", 2);
        RunFrame(pApp, w, 0.125, false);
    }
    // This is a reference, so the checks further down see what later frames do to the same entry.
    const SNamedCounter& counter = w->m_NamedCounters["Paths"];
    EXPECT_EQ(counter.m_sName, "Paths");
    EXPECT_EQ(counter.m_nTotal, 6u);
    // Three frames added 2 each. They ended with statistics switched off, so the row was not drawn
    // and the frame's count kept growing.
    EXPECT_EQ(counter.m_nThisFrame, 6u);
    // Shown: the row is drawn (even while debug drawing is off) and the frame's count cleared.
    w->m_bDisplayCounters = true;
    w->AddNamedCounter("Paths", 1);
    RunFrame(pApp, w, 0.125, true);
    EXPECT_EQ(counter.m_nThisFrame, 0u);
    // Drawing the row clears the frame's count but leaves the total alone: 6 + 1 = 7.
    EXPECT_EQ(counter.m_nTotal, 7u);
    // At the end of an interval this second's count becomes the last second's.
    for (int i = 0; i < 10; ++i)
    {
        w->AddNamedCounter("Paths", 1);
        RunFrame(pApp, w, 0.125, true);
    }
    // With the four frames above this makes fourteen, or 1.75 s, so an interval ends inside the
    // loop. The total has by then reached 17 and is not reduced by that.
    EXPECT_GT(counter.m_nLastSecond, 0u);
    EXPECT_LT(counter.m_nThisSecond, counter.m_nTotal);
}

TEST(WrapperGraphs, ValuesRingAndIgnoredIndices)
{
    // Adding graph values needs no device, so a plain wrapper is enough.
    D3DWrapper w;
    w.AddGraphValue(-1, 5.0f, 0xFFFFFFFFu, false, "x", false);
    w.AddGraphValue(10, 5.0f, 0xFFFFFFFFu, false, "x", false);
    for (const SGraph& graph : w.m_aGraphs)
        EXPECT_FALSE(graph.m_bUsed);

    SGraph& graph = w.m_aGraphs[3];
    w.AddGraphValue(3, 1.0f, 0xFF00FF00u, false, "ping", false);
    EXPECT_TRUE(graph.m_bUsed);
    // The index moves on before the value is stored, so the first value lands in slot 1 and not in
    // slot 0.
    EXPECT_EQ(graph.m_nIndex, 1);
    EXPECT_EQ(graph.m_afValues[1], 1.0f);
    // Per frame: the newest value is replaced, the index stays; a null label keeps the old one.
    w.AddGraphValue(3, 2.0f, 0xFF0000FFu, true, nullptr, true);
    EXPECT_EQ(graph.m_nIndex, 1);
    EXPECT_EQ(graph.m_afValues[1], 2.0f);
    EXPECT_EQ(graph.m_dwColor, 0xFF0000FFu);
    EXPECT_TRUE(graph.m_bForce);
    EXPECT_STREQ(graph.m_strLabel.GetString(), "ping");
    for (int i = 0; i < 99; ++i)
        w.AddGraphValue(3, 100.0f + i, 0xFF00FF00u, false, nullptr, false);
    // From index 1, 99 more values reach 100, which wraps to 0 in a ring of a hundred slots. The
    // last value added is 100 + 98 = 198.
    EXPECT_EQ(graph.m_nIndex, 0); // wrapped
    EXPECT_EQ(graph.m_afValues[0], 198.0f);
}

TEST(WrapperGraphs, ForcedGraphsDrawWhileDebugDrawingIsOff)
{
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper();
    // The test means nothing if debug drawing is already on, so this is checked first.
    ASSERT_FALSE(w->IsDrawDebugOn());
    CApp* pApp = app.m_pApp;
    pApp->m_dRawFrameTime = 0.1;

    // Not forced: nothing drawn while debug drawing is off.
    w->AddGraphValue(0, 10.0f, 0xFFFF0000u, true, "fps", false);
    ASSERT_TRUE(w->BeginFrame());
    uint32_t nLines = Stats(w).m_anDrawsByType[D3DPT_LINELIST];
    w->DrawGraphs();
    EXPECT_EQ(Stats(w).m_anDrawsByType[D3DPT_LINELIST], nLines);
    w->EndFrame(true);

    // Forced: the lines reach the device, and debug drawing is off again afterwards.
    w->AddGraphValue(0, 10.0f, 0xFFFF0000u, true, "fps", true);
    ASSERT_TRUE(w->BeginFrame());
    nLines = Stats(w).m_anDrawsByType[D3DPT_LINELIST];
    w->DrawGraphs();
    EXPECT_GT(Stats(w).m_anDrawsByType[D3DPT_LINELIST], nLines);
    EXPECT_FALSE(w->IsDrawDebugOn());
    // Both values were added per frame, which writes in place, so the index moves from 0 to 2 by
    // scrolling alone.
    w->EndFrame(true);
    // A per-frame graph scrolls once per drawn frame, copying its newest value.
    EXPECT_EQ(w->m_aGraphs[0].m_nIndex, 2);
    EXPECT_EQ(w->m_aGraphs[0].m_afValues[2], 10.0f);
}

TEST(WrapperFrame, FlushTripleBufferPresentsUntilTheChainIsEmpty)
{
    struct SCase
    {
        bool m_bTriple;
        uint32_t m_nStart;
        uint32_t m_nPresents;
    };
    // Presents continue until the frame number is a multiple of the buffer count, 3 or 2. With
    // triple buffering 4 goes to 5 and 6, two presents, while 6 needs none.
    const SCase aCases[] = {{true, 4, 2}, {true, 5, 1}, {true, 6, 0}, {false, 5, 1}, {false, 4, 0}};
    for (const SCase& c : aCases)
    {
        CRenderTestApp app;
        app.Settings().SetBool("Graphics/TripleBuffer", c.m_bTriple);
        D3DWrapper* w = app.CreateWrapper();
        w->m_nFrameNumber = c.m_nStart;
        const uint32_t nPresents = Stats(w).m_nPresents;
        w->FlushTripleBuffer();
        EXPECT_EQ(Stats(w).m_nPresents - nPresents, c.m_nPresents) << c.m_bTriple << " " << c.m_nStart;
        EXPECT_EQ(w->m_nFrameNumber % (c.m_bTriple ? 3 : 2), 0u);
    }
}

TEST(WrapperFrame, GammaRampAgainTenFramesAfterAResetAndNeutralWhenPresentFindsTheDeviceLost)
{
    CRenderTestApp app;
    app.Settings().SetBool("Graphics/Windowed", false);
    // The application keeps its own windowed flag besides the setting, and both must say full
    // screen, since a gamma ramp takes effect only there.
    app.m_pApp->m_bWindowed = false;
    app.Settings().SetInt("Options/Video/Gamma", 80);
    D3DWrapper* w = app.CreateWrapper();
    D3DGAMMARAMP wanted = {}, neutral = {}, zero = {}, current = {};
    // The setting is a percentage, so 80 corresponds to 0.8 here; 0.5 is the neutral ramp.
    D3DWrapper::BuildGammaRamp(0.8f, wanted);
    D3DWrapper::BuildGammaRamp(0.5f, neutral);
    w->m_pDevice->GetGammaRamp(0, &current);
    EXPECT_EQ(std::memcmp(&current, &wanted, sizeof(current)), 0);

    // The device's ramp is overwritten behind the wrapper's back, so its return can only come from
    // the wrapper setting it again.
    w->m_pDevice->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &zero);
    for (int i = 0; i < 9; ++i)
        RunFrame(app.m_pApp, w, 0.01);
    w->m_pDevice->GetGammaRamp(0, &current);
    // After nine frames the overwritten ramp is still in place; the tenth frame brings the wanted
    // one back.
    EXPECT_EQ(std::memcmp(&current, &zero, sizeof(current)), 0);
    RunFrame(app.m_pApp, w, 0.01);
    w->m_pDevice->GetGammaRamp(0, &current);
    EXPECT_EQ(std::memcmp(&current, &wanted, sizeof(current)), 0);

    ASSERT_TRUE(w->BeginFrame());
    // The loss is simulated inside the frame: BeginFrame still succeeds, and it is the present in
    // EndFrame that finds the device lost.
    w->m_pDevice->SimulateDeviceLoss(1);
    w->EndFrame(true);
    w->m_pDevice->GetGammaRamp(0, &current);
    EXPECT_EQ(std::memcmp(&current, &neutral, sizeof(current)), 0);
    // The scene flag is cleared although the present failed, so the frame bracket is not left
    // open.
    EXPECT_FALSE(w->m_bInScene);
}
