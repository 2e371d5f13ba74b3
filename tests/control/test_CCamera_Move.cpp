// The free camera's movement: the scroll ramp and the height factor, the turn and pitch motions,
// the height limits, the control click, the wheel, the shake's draws and the guarded divisions.
// No world: the floor is the area's lowest eye less 5, everything is revealed and nothing collides.

#include "control/CCamera.h"
#include "core/AppHost.h"
#include "core/Random.h"
#include "support/DoorScope.h"
#include "support/FakeAppHost.h"
#include "support/FakeControlDoors.h"
#include "support/WorldLinksRelay.h"
#include "things/WorldLinks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float DEGREE = 0.017453292f;

SWorldClock g_Clock;
int g_nZoomed = 0;
float g_fMinHeight = 0.0f, g_fMaxHeight = 1000.0f;

class CameraMoveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_pAppHost = &m_Host;
        g_Clock = SWorldClock();
        g_nZoomed = 0;
        g_fMinHeight = 0.0f;
        g_fMaxHeight = 1000.0f;
        g_pWorldLinks = &m_ClockLinks;
        m_CameraHost.m_fnOnCameraZoomed = [] { ++g_nZoomed; };
        m_CameraHost.m_fnGetAreaLimits = [](float& fRotation, float& fMin, float& fMax)
        {
            fRotation = 0.0f;
            fMin = g_fMinHeight;
            fMax = g_fMaxHeight;
            return true;
        };
        m_Camera.Init();
        m_Camera.LookAt(CVector3(100.0f, 100.0f, 40.0f), CVector3(200.0f, 100.0f, 0.0f),
                        CVector3(0.0f, 0.0f, 1.0f), true);
    }
    void TearDown() override
    {
        g_pAppHost = nullptr;
        g_pWorldLinks = nullptr;
    }
    // The floor is the area's lowest eye less 5 without a world.
    float Floor() const { return g_fMinHeight - 5.0f; }

    CFakeAppHost m_Host;
    CFakeCameraHost m_CameraHost;
    CDoorScope<ICameraHost> m_CameraHostScope{g_pCameraHost, &m_CameraHost};
    CWorldClockLinks m_ClockLinks{&g_Clock};
    CCamera m_Camera;
};

float PlaneDistance(const CVector3& a, const CVector3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

} // namespace

TEST_F(CameraMoveTest, HeldScrollKeysRampFromSlowToFastScaledByTheHeightAboveTheFloor)
{
    m_Camera.m_bHeightBoundaries = 0;
    struct SCase
    {
        float m_fHeight;   // above the floor
        float m_fHeldTime; // seconds the key has been held at the measured frame
        float m_fSpeed;    // units per second
    };
    const SCase aCases[] = {
        {50.0f, 0.01f, 60.0f},                         // factor 3 at 50 above the floor
        {50.0f, 1.51f, 450.0f},                        // the ramp is full after 1.5 s
        {5.0f, 0.01f, 20.0f},                          // factor 1 at 5 or less
        {2.0f, 1.51f, 150.0f},  {25.0f, 0.01f, 40.0f}, // halfway: factor 2
        {50.0f, 0.76f, 255.0f},
    };
    const float dt = 0.01f;
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << "height " << c.m_fHeight << ", held " << c.m_fHeldTime);
        m_Camera.m_vEye = CVector3(100.0f, 100.0f, Floor() + c.m_fHeight);
        m_Camera.m_dScrollTime = 0.0;
        m_Camera.m_fKeyLeft = 1.0f;
        const int nFrames = static_cast<int>(std::lround(c.m_fHeldTime / dt));
        CVector3 vBefore = m_Camera.m_vEye;
        for (int i = 0; i < nFrames; ++i)
        {
            vBefore = m_Camera.m_vEye;
            m_Camera.m_vEye.z = Floor() + c.m_fHeight; // the same factor every frame
            vBefore.z = m_Camera.m_vEye.z;
            m_Camera.UpdateFree(dt);
        }
        const CVector3 vStep = m_Camera.m_vEye - vBefore;
        EXPECT_NEAR(PlaneDistance(m_Camera.m_vEye, vBefore) / dt, c.m_fSpeed, c.m_fSpeed * 0.01f);
        // Left of a view along +x is +y.
        EXPECT_GT(vStep.y, 0.0f);
        EXPECT_NEAR(vStep.x, 0.0f, 1e-3f);
        m_Camera.m_fKeyLeft = 0.0f;
        m_Camera.UpdateFree(dt);
        EXPECT_EQ(m_Camera.m_dScrollTime, 0.0) << "released keys end the ramp";
    }
}

TEST_F(CameraMoveTest, InModeOneATurnKeySwingsTheYawAQuarterTurnAndBackThenTheMotionIsGone)
{
    m_Camera.m_nCameraMode = 1;
    const float dt = 0.02f;
    m_Camera.UpdateFree(dt);
    ASSERT_NEAR(m_Camera.m_fAngleZ, 0.0f, 1e-6f) << "mode 1 holds the map rotation";

    m_Camera.m_fKeyTurnLeft = 1.0f;
    float fPrevious = m_Camera.m_fAngleZ, fFastest = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        m_Camera.UpdateFree(dt);
        fFastest = std::fmax(fFastest, std::fabs(m_Camera.m_fAngleZ - fPrevious) / dt);
        fPrevious = m_Camera.m_fAngleZ;
    }
    EXPECT_NEAR(m_Camera.m_fAngleZ, 90.0f * DEGREE, 1e-4f);
    EXPECT_LE(fFastest, 90.0f * DEGREE * 1.001f);
    EXPECT_GT(fFastest, 80.0f * DEGREE);
    ASSERT_EQ(m_Camera.m_aMotions.GetSize(), 1) << "kept at its quarter turn while the key is held";

    m_Camera.m_fKeyTurnLeft = 0.0f;
    for (int i = 0; i < 200; ++i)
        m_Camera.UpdateFree(dt);
    EXPECT_NEAR(m_Camera.m_fAngleZ, 0.0f, 1e-4f);
    EXPECT_EQ(m_Camera.m_aMotions.GetSize(), 0);
}

TEST_F(CameraMoveTest, ThePitchStaysInItsRangeWhateverTheKeysAndTheMouse)
{
    struct SCase
    {
        bool m_bScriptScene;
        float m_fLow, m_fHigh;
    };
    const SCase aCases[] = {{false, -20.0f * DEGREE, 89.0f * DEGREE},
                            {true, -80.0f * DEGREE, 89.0f * DEGREE}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_bScriptScene ? "script scene" : "play");
        m_Host.m_bScriptScene = c.m_bScriptScene;
        m_Camera.m_bAbsolutelyFree = 1; // the mouse turns the camera in a script scene too
        m_Camera.m_aMotions.RemoveAll();
        for (int i = 0; i < 100; ++i)
        {
            m_Camera.m_fKeyTurnDown = 1.0f;
            m_Camera.m_fMouseTurnY = -50.0f;
            m_Camera.UpdateFree(0.05f);
            EXPECT_LE(m_Camera.m_fAngleY, c.m_fHigh + 1e-5f);
        }
        EXPECT_NEAR(m_Camera.m_fAngleY, c.m_fHigh, 1e-4f);
        m_Camera.m_fKeyTurnDown = 0.0f;
        m_Camera.m_aMotions.RemoveAll();
        for (int i = 0; i < 100; ++i)
        {
            m_Camera.m_fKeyTurnUp = 1.0f;
            m_Camera.m_fMouseTurnY = 50.0f;
            m_Camera.UpdateFree(0.05f);
            EXPECT_GE(m_Camera.m_fAngleY, c.m_fLow - 1e-5f);
        }
        EXPECT_NEAR(m_Camera.m_fAngleY, c.m_fLow, 1e-4f);
        m_Camera.m_fKeyTurnUp = 0.0f;
        m_Camera.m_fMouseTurnY = 0.0f;
    }
}

TEST_F(CameraMoveTest, TheEyeStaysBetweenTheAreasHeightLimits)
{
    struct SCase
    {
        float m_fMin, m_fMax;
        float m_fEye, m_fExpected;
    };
    // The floor is 5 below the lowest eye: the eye keeps 5 to 45 above it, and never above the top.
    const SCase aCases[] = {
        {20.0f, 1000.0f, 0.0f, 20.0f},    {20.0f, 1000.0f, 35.0f, 35.0f},  {20.0f, 1000.0f, 300.0f, 60.0f},
        {20.0f, 50.0f, 55.0f, 50.0f},     {100.0f, 1000.0f, 0.0f, 100.0f}, {100.0f, 1000.0f, 200.0f, 140.0f},
        {100.0f, 120.0f, 130.0f, 120.0f},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << "limits " << c.m_fMin << ".." << c.m_fMax << ", eye " << c.m_fEye);
        g_fMinHeight = c.m_fMin;
        g_fMaxHeight = c.m_fMax;
        CVector3 vEye(100.0f, 100.0f, c.m_fEye);
        m_Camera.LimitHeight(vEye);
        EXPECT_FLOAT_EQ(vEye.z, c.m_fExpected);
        EXPECT_EQ(vEye.x, 100.0f);
    }
    // A wheel zoom that would dive below the floor gets its target held where the eye stopped.
    g_fMinHeight = 20.0f;
    g_fMaxHeight = 1000.0f;
    m_Camera.m_nCameraMode = 1;
    m_Camera.m_vEye.z = 25.0f;
    m_Camera.OnWheel(5.0f);
    for (int i = 0; i < 100; ++i)
    {
        m_Camera.UpdateFree(0.02f);
        EXPECT_GE(m_Camera.m_vEye.z, 20.0f - 1e-4f);
    }
    EXPECT_EQ(m_Camera.m_aMotions.GetSize(), 0) << "the clamped zoom arrives and goes";
}

TEST_F(CameraMoveTest, AShortControlClickFiresZoomedAndALongPressNothing)
{
    struct SCase
    {
        double m_dHeld;
        float m_fZoom;
        int m_nZoomed;
        float m_fZoomTarget;
    };
    const SCase aCases[] = {
        {0.2, 1.0f, 1, 0.0f},  // unzoomed: told all the same, nothing to undo
        {0.49, 4.0f, 1, 1.0f}, // zoomed: the optical zoom goes back to 1
        {0.5, 4.0f, 0, 0.0f},
        {2.0, 1.0f, 0, 0.0f},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << "held " << c.m_dHeld);
        g_nZoomed = 0;
        m_Camera.m_fZoom = c.m_fZoom;
        m_Camera.m_fZoomTarget = 0.0f;
        g_Clock.dAppTime = 10.0;
        m_Camera.OnCameraControlKey(true);
        g_Clock.dAppTime = 10.0 + c.m_dHeld;
        m_Camera.OnCameraControlKey(false);
        EXPECT_EQ(g_nZoomed, c.m_nZoomed);
        EXPECT_EQ(m_Camera.m_fZoomTarget, c.m_fZoomTarget);
    }
    m_Camera.m_fZoom = 1.0f;
}

TEST_F(CameraMoveTest, TheWheelEmptiesThePathAndQueuesOneGrowingZoomMotion)
{
    SCameraPathPoint point;
    point.m_vPosition = CVector3(150.0f, 100.0f, 40.0f);
    m_Camera.StartMoveTo(point);
    ASSERT_EQ(m_Camera.m_aPath.GetSize(), 1);
    ASSERT_EQ(m_Camera.m_aMotions.GetSize(), 1);

    m_Camera.OnWheel(0.12f);
    EXPECT_EQ(m_Camera.m_aPath.GetSize(), 0);
    EXPECT_EQ(m_Camera.m_aPathSource.GetSize(), 0);
    ASSERT_EQ(m_Camera.m_aMotions.GetSize(), 1) << "the path motion went, a zoom came";
    EXPECT_EQ(m_Camera.m_aMotions[0].m_nKind, 5);
    EXPECT_FLOAT_EQ(m_Camera.m_aMotions[0].m_fTarget, 0.3f);
    m_Camera.OnWheel(0.12f);
    EXPECT_FLOAT_EQ(m_Camera.m_aMotions[0].m_fTarget, 0.6f);
    m_Camera.OnWheel(-0.12f);
    EXPECT_FLOAT_EQ(m_Camera.m_aMotions[0].m_fTarget, -0.3f) << "the other way starts again";
    EXPECT_EQ(m_Camera.m_aMotions[0].m_fVelocity, 0.0f);

    // It moves the eye along the view and arrives.
    const CVector3 vStart = m_Camera.m_vEye;
    for (int i = 0; i < 300; ++i)
        m_Camera.UpdateFree(0.02f);
    EXPECT_EQ(m_Camera.m_aMotions.GetSize(), 0);
    EXPECT_LT(m_Camera.m_vEye.x, vStart.x) << "a negative wheel draws back";
}

TEST_F(CameraMoveTest, AFrameTimeTooSmallOrNotFiniteLeavesTheWheelAndMouseTermsOut)
{
    const float afTimes[] = {0.0f, 1e-7f, -0.01f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity()};
    for (float dt : afTimes)
    {
        SCOPED_TRACE(testing::Message() << "dt " << dt);
        m_Camera.m_fForwardSpeed = m_Camera.m_fYawSpeed = m_Camera.m_fPitchSpeed = 0.0f;
        m_Camera.m_fWheel = 0.5f;
        m_Camera.m_fMouseTurnX = 3.0f;
        m_Camera.m_fMouseTurnY = -2.0f;
        m_Camera.UpdateVelocities(0.0f, dt);
        EXPECT_TRUE(std::isfinite(m_Camera.m_fForwardSpeed));
        EXPECT_TRUE(std::isfinite(m_Camera.m_fYawSpeed));
        EXPECT_TRUE(std::isfinite(m_Camera.m_fPitchSpeed));
    }
    // A usual frame: the wheel and mouse give speeds per second.
    m_Camera.m_fWheel = 0.5f;
    m_Camera.m_fMouseTurnX = 3.0f;
    m_Camera.UpdateVelocities(0.0f, 0.1f);
    EXPECT_FLOAT_EQ(m_Camera.m_fForwardSpeed, m_Camera.m_fWheelFactor * 5.0f);
    EXPECT_FLOAT_EQ(m_Camera.m_fYawSpeed, m_Camera.m_fMouseYawFactor * 30.0f);
}

TEST_F(CameraMoveTest, TheShakeDrawsSixNumbersEveryFrameAndStaysAtRest)
{
    SetRandomSeed(12345u);
    for (int i = 0; i < 6 * 3; ++i)
        NextRandom();
    const int nExpected = NextRandom();
    SetRandomSeed(12345u);
    for (int i = 0; i < 3; ++i)
        m_Camera.UpdateShake(0.02f);
    EXPECT_EQ(NextRandom(), nExpected);
    EXPECT_EQ(m_Camera.m_vShakeOffset, CVector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_Camera.m_vShakeAngles, CVector3(0.0f, 0.0f, 0.0f));
}

TEST_F(CameraMoveTest, MoveToPointCentresTheViewAndKeepsTheHeightEvenForALevelView)
{
    g_fMinHeight = 0.0f;
    struct SCase
    {
        CVector3 m_vTarget; // looked at from the eye (100, 100, 40)
        CVector3 m_vPoint;
    };
    const SCase aCases[] = {
        {CVector3(140.0f, 100.0f, 0.0f), CVector3(300.0f, 250.0f, -5.0f)},  // down at 45 degrees
        {CVector3(200.0f, 100.0f, 40.0f), CVector3(300.0f, 250.0f, -5.0f)}, // level: no ground ahead
        {CVector3(100.0f, 140.0f, 80.0f), CVector3(-50.0f, 20.0f, -5.0f)},  // upwards
    };
    CVector3 vFirst;
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << "looking at " << c.m_vTarget.x << ", " << c.m_vTarget.z);
        m_Camera.LookAt(CVector3(100.0f, 100.0f, 40.0f), c.m_vTarget, CVector3(0.0f, 0.0f, 1.0f), true);
        m_Camera.MoveToPoint(c.m_vPoint, true);
        const CVector3 vEye = m_Camera.m_vEye;
        EXPECT_TRUE(std::isfinite(vEye.x) && std::isfinite(vEye.y) && std::isfinite(vEye.z));
        EXPECT_FLOAT_EQ(vEye.z, 40.0f) << "the height over the floor is kept";
        EXPECT_LE(PlaneDistance(vEye, c.m_vPoint), 60.0f + 1e-3f) << "never more than 60 from the point";
        EXPECT_EQ(m_Camera.m_vLastFreeEye, vEye);
        if (&c == &aCases[0])
            vFirst = vEye;
    }
    // Gliding flies a path to the same place.
    m_Camera.LookAt(CVector3(100.0f, 100.0f, 40.0f), CVector3(140.0f, 100.0f, 0.0f),
                    CVector3(0.0f, 0.0f, 1.0f), true);
    m_Camera.MoveToPoint(CVector3(300.0f, 250.0f, -5.0f), false);
    ASSERT_EQ(m_Camera.m_aPath.GetSize(), 1);
    for (int i = 0; i < 200; ++i)
        m_Camera.UpdateFree(0.02f);
    EXPECT_EQ(m_Camera.m_aPath.GetSize(), 0) << "the flight ends";
    EXPECT_NEAR(PlaneDistance(m_Camera.m_vEye, vFirst), 0.0f, 0.5f);
}

TEST_F(CameraMoveTest, TenThousandRandomFramesKeepTheEyeTheBasisAndTheMotionsFinite)
{
    uint32_t nState = 2463534242u;
    auto Next = [&nState]()
    {
        nState ^= nState << 13;
        nState ^= nState >> 17;
        nState ^= nState << 5;
        return static_cast<float>(nState & 0xFFFFu) / 65535.0f;
    };
    auto IsFinite = [](const CVector3& v)
    { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    g_fMinHeight = 10.0f;
    g_fMaxHeight = 90.0f;
    for (int nFrame = 0; nFrame < 10000; ++nFrame)
    {
        float* apKeys[] = {&m_Camera.m_fKeyForward, &m_Camera.m_fKeyBack,     &m_Camera.m_fKeyLeft,
                           &m_Camera.m_fKeyRight,   &m_Camera.m_fKeyTurnLeft, &m_Camera.m_fKeyTurnRight,
                           &m_Camera.m_fKeyTurnUp,  &m_Camera.m_fKeyTurnDown, &m_Camera.m_fKeyCloser,
                           &m_Camera.m_fKeyFarther};
        for (float* pKey : apKeys)
            if (Next() < 0.05f)
                *pKey = *pKey != 0.0f ? 0.0f : 1.0f;
        if (Next() < 0.05f)
            m_Camera.OnWheel((Next() - 0.5f) * 2.4f);
        if (Next() < 0.1f)
        {
            m_Camera.m_fMouseTurnX = (Next() - 0.5f) * 200.0f;
            m_Camera.m_fMouseTurnY = (Next() - 0.5f) * 200.0f;
        }
        if (Next() < 0.01f)
            m_Camera.m_nCameraMode = m_Camera.m_nCameraMode == 0 ? 1 : 0;
        if (Next() < 0.005f)
            m_Camera.MoveToPoint(CVector3((Next() - 0.5f) * 4000.0f, (Next() - 0.5f) * 4000.0f, 0.0f),
                                 Next() < 0.5f);
        m_Camera.UpdateFree(Next() * 0.5f);
        ASSERT_TRUE(IsFinite(m_Camera.m_vEye)) << "frame " << nFrame;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(IsFinite(m_Camera.m_mBasis.GetRow(i))) << "frame " << nFrame;
        ASSERT_TRUE(std::isfinite(m_Camera.m_fAngleY) && std::isfinite(m_Camera.m_fAngleZ))
            << "frame " << nFrame;
        for (int i = 0; i < m_Camera.m_aMotions.GetSize(); ++i)
        {
            const SCameraMotion& m = m_Camera.m_aMotions[i];
            ASSERT_TRUE(std::isfinite(m.m_fValue) && std::isfinite(m.m_fTarget) &&
                        std::isfinite(m.m_fVelocity))
                << "frame " << nFrame << ", kind " << m.m_nKind;
        }
        ASSERT_LE(m_Camera.m_aMotions.GetSize(), SCameraMotion::KIND_COUNT) << "one motion of a kind at most";
        ASSERT_GE(m_Camera.m_vEye.z, Floor() + 5.0f - 1e-3f);
        ASSERT_LE(m_Camera.m_vEye.z, g_fMaxHeight + 1e-3f);
    }
}
