// The free camera over the revealed ground: a small map of 1024 × 1024 on a turned minimap grid
// whose mask shows only part of it. No world: nothing collides and the whole square is the map.

#include "control/CCamera.h"
#include "core/AppHost.h"
#include "support/DoorScope.h"
#include "support/FakeAppHost.h"
#include "support/FakeControlDoors.h"
#include "support/WorldLinksRelay.h"
#include "things/WorldLinks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace
{
constexpr float SIDE = 1024.0f;

SWorldClock g_Clock;
// The revealed pixels are those whose minimap x lies below this; the minimap is there at all while
// g_bMinimap is set.
int g_nRevealedBelow = 128;
bool g_bMinimap = true;

// Turned as a map rotated by a quarter turn shows: minimap x runs with world x, minimap y against
// world y.
bool WorldToMap(float fX, float fY, float& fMapX, float& fMapY)
{
    if (!g_bMinimap)
        return false;
    fMapX = 256.0f * fX / SIDE;
    fMapY = 256.0f * (SIDE - fY) / SIDE;
    return true;
}

bool MapToWorld(float fMapX, float fMapY, float& fX, float& fY)
{
    fX = SIDE * fMapX / 256.0f;
    fY = SIDE - SIDE * fMapY / 256.0f;
    return true;
}

class CameraVisibleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_pAppHost = &m_Host;
        g_Clock = SWorldClock();
        g_nRevealedBelow = 128;
        g_bMinimap = true;
        g_pWorldLinks = &m_ClockLinks;
        m_CameraHost.m_fnGetAreaLimits = [](float& fRotation, float& fMin, float& fMax)
        {
            fRotation = 0.0f;
            fMin = 0.0f;
            fMax = 1000.0f;
            return true;
        };
        m_Minimap.m_fnWorldToMinimap = WorldToMap;
        m_Minimap.m_fnMinimapToWorld = MapToWorld;
        m_Minimap.m_fnIsRevealed = [](int32_t nX, int32_t) { return nX < g_nRevealedBelow; };
        m_Camera.Init();
        m_Camera.m_bVisibleBoundaries = 1;
    }
    void TearDown() override
    {
        g_pAppHost = nullptr;
        g_pWorldLinks = nullptr;
    }
    void Look(const CVector3& vEye, const CVector3& vDirection)
    {
        m_Camera.LookAt(vEye, vEye + vDirection, CVector3(0.0f, 0.0f, 1.0f), true);
    }

    CFakeAppHost m_Host;
    CFakeCameraHost m_CameraHost;
    CDoorScope<ICameraHost> m_CameraHostScope{g_pCameraHost, &m_CameraHost};
    CFakeCameraMinimap m_Minimap;
    CDoorScope<ICameraMinimap> m_MinimapScope{g_pCameraMinimap, &m_Minimap};
    CWorldClockLinks m_ClockLinks{&g_Clock};
    CCamera m_Camera;
};

float PlaneDistance(const CVector3& a, const CVector3& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}
} // namespace

// Points and lines are judged on the minimap's turned grid; a hidden point finds the nearest pixel
// that is seen; without a minimap, or with the boundaries off, nothing is hidden.
TEST_F(CameraVisibleTest, HiddenGroundIsRefusedAndTheNearestSeenPointFound)
{
    EXPECT_TRUE(m_Camera.IsPointAllowed(300.0f, 500.0f));
    EXPECT_TRUE(m_Camera.IsPointAllowed(506.0f, 900.0f));
    EXPECT_FALSE(m_Camera.IsPointAllowed(700.0f, 500.0f));
    EXPECT_FALSE(m_Camera.IsPointAllowed(515.0f, 100.0f));

    struct SCase
    {
        float m_fX, m_fY;
        float m_fWantX, m_fWantY;
    };
    // The nearest seen pixel is column 127 (world x 508) in the point's own row.
    const SCase CASES[] = {
        {700.0f, 500.0f, 508.0f, 500.0f},
        {1000.0f, 100.0f, 508.0f, 100.0f},
        {300.0f, 500.0f, 300.0f, 500.0f}, // seen already: unchanged
    };
    for (const SCase& c : CASES)
    {
        float fX = c.m_fX, fY = c.m_fY;
        m_Camera.LimitToVisibleArea(fX, fY, true);
        EXPECT_NEAR(fX, c.m_fWantX, 1e-3f) << c.m_fX << ", " << c.m_fY;
        EXPECT_NEAR(fY, c.m_fWantY, 1e-3f) << c.m_fX << ", " << c.m_fY;
        EXPECT_TRUE(m_Camera.IsPointAllowed(fX, fY));
    }

    EXPECT_TRUE(m_Camera.IsSegmentRevealed(100.0f, 500.0f, 400.0f, 900.0f));
    EXPECT_FALSE(m_Camera.IsSegmentRevealed(100.0f, 500.0f, 700.0f, 500.0f));

    m_Camera.m_bVisibleBoundaries = 0;
    float fX = 700.0f, fY = 500.0f;
    m_Camera.LimitToVisibleArea(fX, fY, true);
    EXPECT_EQ(fX, 700.0f);
    EXPECT_TRUE(m_Camera.IsSegmentRevealed(100.0f, 500.0f, 700.0f, 500.0f));
    m_Camera.m_bVisibleBoundaries = 1;

    g_bMinimap = false;
    EXPECT_TRUE(m_Camera.IsPointAllowed(700.0f, 500.0f));
    fX = 700.0f;
    m_Camera.LimitToVisibleArea(fX, fY, true);
    EXPECT_EQ(fX, 700.0f);
}

// Scrolling slantwise into hidden ground turns along the edge: the eye keeps going, never over the
// hidden side, as far along the edge as it goes over open ground.
TEST_F(CameraVisibleTest, AScrollIntoHiddenGroundTurnsAlongItsEdge)
{
    const CVector3 vStart(480.0f, 200.0f, 30.0f);
    const CVector3 vSlant(0.70710677f, 0.70710677f, -0.3f);
    CCamera open;
    open.Init();
    g_nRevealedBelow = 256;
    open.LookAt(vStart, vStart + vSlant, CVector3(0.0f, 0.0f, 1.0f), true);
    g_nRevealedBelow = 128;
    Look(vStart, vSlant);
    for (int i = 0; i < 150; ++i)
    {
        m_Camera.m_fKeyForward = 1.0f;
        m_Camera.UpdateFree(0.02f);
        ASSERT_LT(m_Camera.m_vEye.x, 512.0f) << "frame " << i;

        g_nRevealedBelow = 256;
        open.m_fKeyForward = 1.0f;
        open.UpdateFree(0.02f);
        g_nRevealedBelow = 128;
    }
    EXPECT_GT(open.m_vEye.x, 600.0f) << "over open ground the eye crosses the line";
    EXPECT_GT(m_Camera.m_vEye.y, vStart.y + 300.0f) << "along the edge";
    EXPECT_NEAR(m_Camera.m_vEye.y - vStart.y, open.m_vEye.y - vStart.y, (open.m_vEye.y - vStart.y) * 0.1f);
}

// Ground that is hidden after the eye got there pulls it back to the nearest seen ground, slowly
// at first and never faster than 2000 units a second.
TEST_F(CameraVisibleTest, GroundHiddenLaterPullsTheEyeBack)
{
    Look(CVector3(400.0f, 500.0f, 30.0f), CVector3(0.0f, 1.0f, -0.3f));
    m_Camera.UpdateFree(0.02f);
    ASSERT_NEAR(m_Camera.m_vEye.x, 400.0f, 1e-3f);

    g_nRevealedBelow = 50; // world x below 200
    float fFastest = 0.0f;
    for (int i = 0; i < 1500; ++i)
    {
        const CVector3 vBefore = m_Camera.m_vEye;
        m_Camera.UpdateFree(0.02f);
        fFastest = std::fmax(fFastest, PlaneDistance(vBefore, m_Camera.m_vEye) / 0.02f);
        ASSERT_TRUE(std::isfinite(m_Camera.m_vEye.x) && std::isfinite(m_Camera.m_vEye.y));
    }
    EXPECT_LE(fFastest, 2000.0f * 1.001f);
    EXPECT_GT(fFastest, 0.0f);
    EXPECT_TRUE(m_Camera.IsPointAllowed(m_Camera.m_vEye.x, m_Camera.m_vEye.y))
        << m_Camera.m_vEye.x << ", " << m_Camera.m_vEye.y;
    EXPECT_NEAR(m_Camera.m_vEye.y, 500.0f, 8.0f) << "straight back to the edge";
}

namespace
{
// A scattered reveal mask in the minimap's layout (bit x mod 8 of byte (y x 256 + x) / 8) and the
// same answers pixel by pixel.
uint8_t g_abyMask[256 * 256 / 8];
bool IsMaskBitSet(int32_t nX, int32_t nY)
{
    return (g_abyMask[(nY * 256 + nX) / 8] & (1u << (nX % 8))) != 0;
}
} // namespace

// The search for revealed ground reads the mask a ring at a time: on masks of scattered patches, from
// points all over the minimap and off its edges, it finds what asking pixel by pixel finds.
TEST_F(CameraVisibleTest, TheMaskSearchFindsWhatThePixelByPixelSearchFinds)
{
    uint32_t nState = 12345u;
    auto Next = [&nState]()
    {
        nState = nState * 1664525u + 1013904223u;
        return nState >> 8;
    };
    int nMoved = 0;
    for (int nMask = 0; nMask < 6; ++nMask)
    {
        std::fill(std::begin(g_abyMask), std::end(g_abyMask), uint8_t(0));
        // A few patches, some on the minimap's edges; the last mask is empty.
        const int nPatches = nMask == 5 ? 0 : 1 + nMask * 2;
        for (int p = 0; p < nPatches; ++p)
        {
            const int nX0 = static_cast<int>(Next() % 256), nY0 = static_cast<int>(Next() % 256);
            const int nW = 1 + static_cast<int>(Next() % 12), nH = 1 + static_cast<int>(Next() % 12);
            for (int y = nY0; y < std::min(256, nY0 + nH); ++y)
                for (int x = nX0; x < std::min(256, nX0 + nW); ++x)
                    g_abyMask[(y * 256 + x) / 8] |= static_cast<uint8_t>(1u << (x % 8));
        }
        for (int i = 0; i < 60; ++i)
        {
            const float fStartX = static_cast<float>(Next() % 1100) - 30.0f;
            const float fStartY = static_cast<float>(Next() % 1100) - 30.0f;
            float afOut[2][2];
            for (int nWay = 0; nWay < 2; ++nWay)
            {
                m_Minimap.m_fnIsRevealed = IsMaskBitSet;
                m_Minimap.m_fnGetRevealMask = nullptr;
                if (nWay == 1)
                    m_Minimap.m_fnGetRevealMask = []() -> const uint8_t* { return g_abyMask; };
                afOut[nWay][0] = fStartX;
                afOut[nWay][1] = fStartY;
                m_Camera.LimitToVisibleArea(afOut[nWay][0], afOut[nWay][1], true);
            }
            EXPECT_EQ(afOut[1][0], afOut[0][0]) << "mask " << nMask << " from " << fStartX << ", " << fStartY;
            EXPECT_EQ(afOut[1][1], afOut[0][1]) << "mask " << nMask << " from " << fStartX << ", " << fStartY;
            nMoved += afOut[0][0] != fStartX || afOut[0][1] != fStartY ? 1 : 0;
        }
    }
    EXPECT_GT(nMoved, 100) << "most points start on hidden ground and are moved";
}
