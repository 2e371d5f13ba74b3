// The sun's halo and lens flares: how the sun fades with what hides it, where the sprites go on
// the screen, and the queue of light effects that carry their own flares.

#include "lights/CHaloLight.h"
#include "lights/CLightManager.h"
#include "lights/CSunHalo.h"
#include "lights/CTestLight.h"
#include "support/SkyTestApp.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr float W = 800.0f;
constexpr float H = 600.0f;

SFlareSource SunAt(float x, float y, float fIntensity)
{
    return SFlareSource{fIntensity, x, y, true, nullptr, 0.0f, 1.0f, 1.0f};
}

uint32_t AlphaOf(const SHaloQuad& quad)
{
    return quad.m_dwColor >> 24;
}
} // namespace

TEST(SunHalo, FadeRatesAndTargets)
{
    struct SCase
    {
        float fCurrent, fTarget;
        double dFrame;
        float fExpected;
    } aCases[] = {
        {0.0f, 1.0f, 0.1, 1.0f / 3.0f}, // in at 3.33 a second
        {1.0f, 0.0f, 0.1, 0.8f},        // out at 2 a second
        {0.9f, 1.0f, 0.1, 1.0f},        // never past the target
        {0.1f, 0.0f, 0.1, 0.0f},        {0.5f, 0.5f, 0.1, 0.5f},
    };
    for (const SCase& c : aCases)
        EXPECT_NEAR(CSunHalo::StepIntensity(c.fCurrent, c.fTarget, c.dFrame), c.fExpected, 1e-5f)
            << c.fCurrent << " to " << c.fTarget;
    EXPECT_FLOAT_EQ(CSunHalo::VisibilityTarget(5, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(CSunHalo::VisibilityTarget(3, 0.5f), 0.6f);
    EXPECT_FLOAT_EQ(CSunHalo::VisibilityTarget(5, 0.125f), 0.5f); // half way up the low band
    EXPECT_FLOAT_EQ(CSunHalo::VisibilityTarget(5, -0.2f), 0.0f);
    EXPECT_FLOAT_EQ(CSunHalo::VisibilityTarget(0, 1.0f), 0.0f);
}

TEST(SunHalo, SunAtTheCentreDrawsOnlyItsHaloAndTheFullGlare)
{
    CSunHalo halo;
    halo.LoadFlares();
    std::vector<SHaloQuad> aQuads;
    halo.ComputeFlares(SunAt(W / 2, H / 2, 1.0f), W, H, aQuads);
    ASSERT_EQ(aQuads.size(), 2u);
    EXPECT_FLOAT_EQ(aQuads[0].m_fX, W / 2);
    EXPECT_FLOAT_EQ(aQuads[0].m_fHalf, W * 0.3f / 2);
    EXPECT_EQ(AlphaOf(aQuads[0]), 255u);
    // The glare covers the screen with its texture spanning 0.8 W around the sun.
    EXPECT_EQ(AlphaOf(aQuads[1]), 255u);
    EXPECT_FLOAT_EQ(aQuads[1].m_fHalf, W);
    EXPECT_FLOAT_EQ(aQuads[1].m_fHigh - aQuads[1].m_fLow, W / (0.4f * W));
}

TEST(SunHalo, FlaresSpreadAlongTheLineThroughTheCentre)
{
    CSunHalo halo;
    halo.LoadFlares();
    std::vector<SHaloQuad> aQuads;
    // A quarter screen width right of the centre: spread one half, no glare (beyond 0.2 W).
    halo.ComputeFlares(SunAt(W / 2 + W / 4, H / 2, 1.0f), W, H, aQuads);
    ASSERT_EQ(aQuads.size(), 7u);
    EXPECT_FLOAT_EQ(aQuads[0].m_fX, W / 2 + W / 4);
    EXPECT_FLOAT_EQ(aQuads[6].m_fX, W / 2 - 1.8f * W / 4);
    EXPECT_EQ(AlphaOf(aQuads[1]), static_cast<uint32_t>(0.5f * 0.5f * 255.999f));
    aQuads.clear();
    halo.ComputeFlares(SunAt(W / 2, H / 2, 0.0f), W, H, aQuads);
    EXPECT_TRUE(aQuads.empty());
}

TEST(SunHalo, LightFlaresGiveOutWithDistance)
{
    SHaloDesc desc;
    desc.m_fGlowSize = 2.0f;
    desc.m_fD1 = 100.0f;
    desc.m_fD2 = 60.0f;
    desc.m_fD3 = 30.0f;
    desc.m_aFlares.resize(2);
    CHaloLight light(nullptr, &desc);
    light.m_fHaloAlpha = 1.0f;
    CSunHalo halo;
    struct SCase
    {
        float fDistance;
        size_t nSprites;
    } aCases[] = {{10.0f, 4u}, {50.0f, 3u}, {70.0f, 1u}, {101.0f, 0u}};
    for (const SCase& c : aCases)
    {
        // Near the centre, so that the glare shows while it is in reach.
        const SFlareSource source{1.0f, W / 2 + 40.0f, H / 2, false, &light, c.fDistance, 1.0f, 0.001f};
        std::vector<SHaloQuad> aQuads;
        halo.ComputeFlares(source, W, H, aQuads);
        EXPECT_EQ(aQuads.size(), c.nSprites) << c.fDistance;
    }
}

TEST(SunHalo, QueueLinksAtTheHeadAndUnlinksFromAnywhere)
{
    CSunHalo halo;
    SHaloDesc desc;
    CHaloLight a(&halo, &desc), b(&halo, &desc), c(&halo, &desc);
    a.LinkToHalo();
    b.LinkToHalo();
    c.LinkToHalo();
    c.LinkToHalo(); // already queued: the list stays whole
    EXPECT_EQ(halo.m_pFirstQueuedLight, &c);
    EXPECT_EQ(c.m_pHaloNext, &b);
    b.UnlinkFromHalo();
    EXPECT_EQ(c.m_pHaloNext, &a);
    EXPECT_EQ(a.m_pHaloPrev, &c);
    EXPECT_FALSE(b.IsQueued());
    c.UnlinkFromHalo();
    EXPECT_EQ(halo.m_pFirstQueuedLight, &a);
    EXPECT_EQ(a.m_pHaloPrev, nullptr);
}

TEST(SunHalo, HiddenSunStillDrawsAndUnqueuesTheLights)
{
    CSkyTestApp app;
    CSunHalo halo;
    halo.SetLinks(app.m_pSky, nullptr);
    halo.Init();
    SHaloDesc desc;
    desc.m_fGlowSize = 2.0f;
    CLightManager manager;
    CTestLight light(&manager, &halo, &desc);
    const CVector3 afColor(1.0f, 0.5f, 0.25f);
    light.Place(CVector3(50.0f, 0.0f, 0.0f), afColor, 10.0f, 1.0f);
    ASSERT_TRUE(light.IsQueued());
    halo.Render(false); // the sky is off: no sun
    EXPECT_FALSE(light.IsQueued());
    EXPECT_EQ(halo.m_pFirstQueuedLight, nullptr);
    EXPECT_EQ(halo.GetSpritesDrawn(), 1); // its glow; the flares need a spread, the glare is out of reach
    EXPECT_EQ(halo.m_fIntensity, 0.0f);
    // A light behind the camera is unqueued without drawing.
    light.Place(CVector3(-50.0f, 0.0f, 0.0f), afColor, 10.0f, 1.0f);
    halo.Render(false);
    EXPECT_EQ(halo.GetSpritesDrawn(), 0);
    EXPECT_FALSE(light.IsQueued());
}

TEST(SunHalo, SunInViewFadesIn)
{
    CSkyTestApp app;
    CSunHalo halo;
    halo.SetLinks(app.m_pSky, nullptr);
    halo.Init();
    // The sun high enough and straight ahead, nothing in the way.
    app.m_pSky->m_pSun->m_vWorldDirection = CVector3(0.8f, 0.0f, 0.6f);
    app.SetCamera(CVector3(), 0.0f, -36.87f);
    halo.m_dFrameTime = 0.1;
    halo.Render(true);
    EXPECT_NEAR(halo.m_fIntensity, 1.0f / 3.0f, 1e-4f);
    EXPECT_GE(halo.GetSpritesDrawn(), 2);
    halo.Render(true);
    halo.Render(true);
    EXPECT_FLOAT_EQ(halo.m_fIntensity, 1.0f);
    // Off the console's switch, the sun's part stops and its intensity holds.
    halo.m_bDrawSunHalo = false;
    halo.Render(true);
    EXPECT_EQ(halo.GetSpritesDrawn(), 0);
}
