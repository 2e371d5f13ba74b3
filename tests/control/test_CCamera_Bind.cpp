// The bound camera and the scripted flights: binding changes at once and eased over time, how a
// finishing change ends, the wheel's orbit distance, the turn behind a unit after an order, and a
// three-point flight. No world: nothing collides and the floor is the area's lowest eye less 5.

#include "control/CCamera.h"
#include "core/AppHost.h"
#include "support/DoorScope.h"
#include "support/FakeAppHost.h"
#include "support/FakeControlDoors.h"
#include "support/WorldLinksRelay.h"
#include "things/CThing.h"
#include "things/WorldLinks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Pi / 180, which turns degrees into the radians that the binding's angles use.
constexpr float DEGREE = 0.017453292f;

class CBoundThing : public CThing
{
public:
    void Update(float, float) override {}
    void Render() override {}
};

SWorldClock g_Clock;

class CameraBindTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_pAppHost = &m_Host;
        g_Clock = SWorldClock();
        // The clock's frame time matches the default step of Frames, so code that reads the clock
        // and code that takes the step agree on 0.02 s.
        g_Clock.dGameFrameTime = 0.02;
        g_pWorldLinks = &m_ClockLinks;
        // Fixed limits in place of a world's: no rotation and a range from -100 to 1000. They are
        // set before Init, so they are ready from the camera's first call.
        m_CameraHost.m_fnGetAreaLimits = [](float& fRotation, float& fMin, float& fMax)
        {
            fRotation = 0.0f;
            fMin = -100.0f;
            fMax = 1000.0f;
            return true;
        };
        m_Camera.Init();
        // Init gives the switches their values, so this has to come after it or it would be
        // overwritten.
        m_Camera.m_bHeightBoundaries = 0;
        m_pThing = new CBoundThing;
        m_pThing->AddRef();
        m_pThing->m_vPosition = CVector3(100.0f, 100.0f, 0.0f);
    }
    void TearDown() override
    {
        // The camera is a member and may still be bound to the thing, so it is reset while the
        // test's own reference keeps the thing alive.
        m_Camera.Reset();
        m_pThing->Release();
        g_pAppHost = nullptr;
        g_pWorldLinks = nullptr;
    }
    // Runs n frames of the camera alone. Neither the clock nor the thing moves on, so a test that
    // needs movement changes m_vPosition itself.
    void Frames(int n, float dt = 0.02f)
    {
        for (int i = 0; i < n; ++i)
            m_Camera.Update(dt);
    }

    CFakeAppHost m_Host;
    CFakeCameraHost m_CameraHost;
    CDoorScope<ICameraHost> m_CameraHostScope{g_pCameraHost, &m_CameraHost};
    CWorldClockLinks m_ClockLinks{&g_Clock};
    CCamera m_Camera;
    CBoundThing* m_pThing = nullptr;
};
} // namespace

// The sixth argument of SetBinding is the time the change may take. At 0 the four values are in
// place when the call returns, without a frame being run.
TEST_F(CameraBindTest, AChangeAtOnceSetsEveryValueAndAChangeOverTimeEasesToItsTarget)
{
    m_Camera.BindToThing(m_pThing, true);
    m_Camera.SetBinding(0, 0.5f, 0.3f, 40.0f, 0.1f, 0.0f, true, true);
    EXPECT_FLOAT_EQ(m_Camera.m_Binding.m_fYaw, 0.5f);
    EXPECT_FLOAT_EQ(m_Camera.m_Binding.m_fPitch, 0.3f);
    EXPECT_FLOAT_EQ(m_Camera.m_Binding.m_fDistance, 40.0f);
    EXPECT_FLOAT_EQ(m_Camera.m_Binding.m_fTilt, 0.1f);
    EXPECT_EQ(m_Camera.m_BindingChange.m_bActive, 0) << "nothing is left to change";

    // 20 to 40 over 2 s: every frame closer, never past the target, there once 2 s have gone.
    m_Camera.SetBinding(0, 0.5f, 0.3f, 20.0f, 0.1f, 0.0f, true, true);
    m_Camera.SetBinding(0, 0.5f, 0.3f, 40.0f, 0.1f, 2.0f, true, true);
    ASSERT_EQ(m_Camera.m_BindingChange.m_bActive, 1);
    std::vector<float> aSteps;
    float fPrevious = m_Camera.m_Binding.m_fDistance;
    // The limit of 1000 frames, 20 s, keeps a change that never ends from hanging the test; the
    // check after the loop then fails.
    for (int i = 0; i < 1000 && m_Camera.m_BindingChange.m_bActive != 0; ++i)
    {
        Frames(1);
        aSteps.push_back(m_Camera.m_Binding.m_fDistance - fPrevious);
        fPrevious = m_Camera.m_Binding.m_fDistance;
        ASSERT_GE(aSteps.back(), 0.0f) << "frame " << i;
        ASSERT_LE(m_Camera.m_Binding.m_fDistance, 40.0f) << "frame " << i;
    }
    // A finishing change ends once within 0.3 of its target (and the angles within 0.05).
    EXPECT_EQ(m_Camera.m_BindingChange.m_bActive, 0);
    EXPECT_NEAR(m_Camera.m_Binding.m_fDistance, 40.0f, 0.3f);
    // 2 s at 0.02 s a frame are 100 frames. This is an ASSERT because the next line reads
    // aSteps[50], which needs that many entries.
    ASSERT_GE(aSteps.size(), 100u) << "it takes at least its 2 s";
    EXPECT_GT(aSteps[50], aSteps.back()) << "it slows as it closes in";
}

TEST_F(CameraBindTest, AFinishingChangeEndsInTheViewItWasStartedFor)
{
    // View mode 0 is the orbit and 1 the view from the thing. The present mode and heading flag
    // are set against the pending pair: 0, 1 against 0, 1 changes nothing, 0, 0 against 0, 1 ends
    // in mode 1, and 1, 1 against 0, 0 ends in mode 0.
    struct SCase
    {
        const char* m_pszName;
        int32_t m_nViewMode;
        uint8_t m_bFollowHeading;
        int32_t m_nPendingViewMode;
        uint8_t m_bPendingThingView;
        int32_t m_nViewModeAfter;
    };
    const SCase aCases[] = {
        {"pending equals present: no switch", 0, 1, 0, 1, 0},
        {"pending thing view: the view from the thing", 0, 0, 0, 1, 1},
        {"both clear from the thing view: the orbit", 1, 1, 0, 0, 0},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszName);
        m_Camera.BindToThing(m_pThing, true);
        m_Camera.m_nViewMode = c.m_nViewMode;
        m_Camera.m_Binding.m_bFollowHeading = c.m_bFollowHeading;
        m_Camera.m_nPendingViewMode = c.m_nPendingViewMode;
        m_Camera.m_bPendingThingView = c.m_bPendingThingView;
        m_Camera.m_BindingChange = SCameraBindingChange();
        m_Camera.m_BindingChange.m_bActive = 1;
        m_Camera.m_BindingChange.m_bFinishAtTarget = 1;
        // The targets are copied from the binding in force, after BindToThing has set it, so the
        // change has no way to go and one frame is enough to finish it.
        m_Camera.m_BindingChange.m_fYaw = m_Camera.m_Binding.m_fYaw;
        m_Camera.m_BindingChange.m_fPitch = m_Camera.m_Binding.m_fPitch;
        m_Camera.m_BindingChange.m_fDistance = m_Camera.m_Binding.m_fDistance;
        m_Camera.m_BindingChange.m_fTilt = m_Camera.m_Binding.m_fTilt;
        Frames(1);
        EXPECT_EQ(m_Camera.m_BindingChange.m_bActive, 0);
        EXPECT_EQ(m_Camera.m_nViewMode, c.m_nViewModeAfter);
    }
    // A camera set free drops the change.
    m_Camera.m_BindingChange.m_bActive = 1;
    // The change is active again when the thing is let go, and the next frame has to drop it,
    // since there is no binding left to ease.
    m_Camera.Unbind();
    Frames(1);
    EXPECT_EQ(m_Camera.m_BindingChange.m_bActive, 0);
}

TEST_F(CameraBindTest, TheWheelSetsTheOrbitDistanceWithinTheBindingOrWithinOneToAThousandWhenFree)
{
    struct SCase
    {
        uint8_t m_bFreeBinding;
        float m_fWheel; // a frame's raw wheel value x 0.001
        float m_fLow, m_fHigh;
    };
    const SCase aCases[] = {{0, 0.5f, 12.0f, 120.0f}, {1, 0.5f, 1.0f, 1000.0f}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << "free binding " << int(c.m_bFreeBinding));
        m_Camera.BindToThing(m_pThing, true);
        m_Camera.m_bFreeBinding = c.m_bFreeBinding;
        // Positive wheel values bring the eye closer, so the first pass ends at the low limit and
        // the second at the high one. The range is checked after each of the 400 frames, so
        // overshooting for a moment fails too.
        for (float fSign : {1.0f, -1.0f})
        {
            for (int i = 0; i < 400; ++i)
            {
                m_Camera.OnWheel(fSign * c.m_fWheel);
                Frames(1);
                ASSERT_GE(m_Camera.m_Binding.m_fDistance, c.m_fLow);
                ASSERT_LE(m_Camera.m_Binding.m_fDistance, c.m_fHigh);
            }
            EXPECT_FLOAT_EQ(m_Camera.m_Binding.m_fDistance, fSign > 0.0f ? c.m_fLow : c.m_fHigh);
        }
        // The eye keeps the distance wherever the distance is (collision aside).
        const CVector3 vTarget = m_pThing->m_vPosition + m_Camera.m_Binding.m_vTargetOffset;
        EXPECT_NEAR((m_Camera.m_vEye - vTarget).Length(), m_Camera.m_Binding.m_fDistance, 1e-2f);
    }
    // A zero distance from a script still leaves a view with a basis.
    m_Camera.m_Binding.m_fDistance = 0.0f;
    m_Camera.m_bFreeBinding = 0;
    // At distance 0 the eye would sit on its target, and the direction between them would have no
    // length. The rows of the basis must still come out as unit vectors.
    m_Camera.SetBinding(0, 0.0f, 0.2f, 0.0f, 0.1f, 0.0f, true, true);
    m_Camera.m_bFreeBinding = 1;
    Frames(1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(m_Camera.m_mBasis.GetRow(i).Length(), 1.0f, 1e-4f) << "row " << i;
}

TEST_F(CameraBindTest, AnOrderTurnsTheViewBehindTheUnitAtOnceOrOnceItHasMovedOff)
{
    struct SCase
    {
        float m_fYawDegrees;
        bool m_bTurnsAtOnce;
    };
    // Yaw 0 is right behind the unit. Small angles such as 10 and -15 and a large one such as 130
    // start the turn with the order, while 60 waits until the unit has moved off.
    const SCase aCases[] = {{10.0f, true}, {-15.0f, true}, {60.0f, false}, {130.0f, true}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << "yaw " << c.m_fYawDegrees);
        // The waiting case moves the thing by 11, so each case puts it back first.
        m_pThing->m_vPosition = CVector3(100.0f, 100.0f, 0.0f);
        m_Camera.BindToThing(m_pThing, true);
        m_Camera.m_Binding.m_bFollowHeading = 1;
        m_Camera.m_Binding.m_fYaw = c.m_fYawDegrees * DEGREE;
        m_Camera.OnPlayerOrder();
        EXPECT_EQ(m_Camera.m_bTurnToHeading != 0, c.m_bTurnsAtOnce);
        if (!c.m_bTurnsAtOnce)
        {
            // 9 is short of the 10 the unit has to move. The further 2 below bring it to 11 and
            // start the turn.
            m_pThing->m_vPosition.x += 9.0f;
            Frames(1);
            EXPECT_EQ(m_Camera.m_bTurnToHeading, 0) << "not before it moved 10";
            m_pThing->m_vPosition.x += 2.0f;
            Frames(1);
            EXPECT_EQ(m_Camera.m_bTurnToHeading, 1);
        }
        // It turns until it is behind, then stops turning.
        Frames(300);
        // 300 frames are 6 s, enough for the turn from each starting angle. The flag must also
        // clear itself once the yaw is 0.
        EXPECT_EQ(m_Camera.m_bTurnToHeading, 0);
        EXPECT_NEAR(m_Camera.m_Binding.m_fYaw, 0.0f, 1e-4f);
    }
}

TEST_F(CameraBindTest, AThreePointFlightGoesStraightThenCurvesTakesItsTimeAndScrollingEndsIt)
{
    // Collision and landscape following could push the eye off its course, and the checks below
    // measure that course.
    m_Camera.m_bCollision = 0;
    m_Camera.m_bFollowLandscapeHeight = 0;
    m_Camera.LookAt(CVector3(0.0f, 0.0f, 50.0f), CVector3(10.0f, 0.0f, 40.0f), CVector3(0.0f, 0.0f, 1.0f),
                    true);
    SCameraPathPoint point;
    point.m_vPosition = CVector3(100.0f, 0.0f, 50.0f);
    // A rate is the inverse of a time: 1 / 0.5 = 2 s. The same variable is used for all three
    // points, so each segment has this rate.
    point.m_fRate = 0.5f; // 2 s
    m_Camera.AddTrajectoryPoint(point);
    point.m_vPosition = CVector3(100.0f, 100.0f, 50.0f);
    m_Camera.AddTrajectoryPoint(point);
    point.m_vPosition = CVector3(0.0f, 100.0f, 50.0f);
    m_Camera.AddTrajectoryPoint(point);
    ASSERT_TRUE(m_Camera.IsPathInProgress());

    // The first segment is a straight line, and takes at least its 2 s.
    const float dt = 0.02f;
    int nFrames = 0;
    // A point leaves m_aPath when it is reached, so three points left means that the first
    // segment, from the eye to (100, 0, 50), is still being flown.
    while (m_Camera.m_aPath.GetSize() == 3 && nFrames < 1000)
    {
        Frames(1, dt);
        ++nFrames;
        // Looked at again after the frame, because the frame that reaches the point may already
        // have begun the curve, where y no longer has to be 0.
        if (m_Camera.m_aPath.GetSize() == 3)
            EXPECT_NEAR(m_Camera.m_vEye.y, 0.0f, 1e-3f) << "frame " << nFrames;
    }
    EXPECT_GE(nFrames * dt, 2.0f - dt);
    // The second bends: it leaves the straight line between its two points.
    float fOff = 0.0f;
    // Both points of this segment have x = 100, so the distance of x from 100 is the bend. nFrames
    // goes on from the first loop, which makes 2000 the limit for both together.
    while (m_Camera.m_aPath.GetSize() == 2 && nFrames < 2000)
    {
        Frames(1, dt);
        ++nFrames;
        fOff = std::fmax(fOff, std::fabs(m_Camera.m_vEye.x - 100.0f));
    }
    EXPECT_GT(fOff, 1.0f);
    ASSERT_TRUE(m_Camera.IsPathInProgress());

    // A scroll key ends the flight at once.
    m_Camera.m_fKeyLeft = 1.0f;
    // One frame with the key held must empty the passed points as well as end the flight, so that
    // nothing of the old path remains.
    Frames(1, dt);
    m_Camera.m_fKeyLeft = 0.0f;
    EXPECT_FALSE(m_Camera.IsPathInProgress());
    EXPECT_EQ(m_Camera.m_aPathSource.GetSize(), 0);
}
