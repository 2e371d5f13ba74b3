// The camera's collision with the ground of the started sample game: a probe pass answers exactly as
// casting every probe does, on the steepest slope as on level ground and at every height round the
// probe radius (the pass skips its casts where the ground cannot be reached), and the eye flown
// into a steep slope, low and level, never ends a frame inside the ground.

#include "app/CApp.h"
#include "control/CCamera.h"
#include "control/ControlServices.h"
#include "landscape/CLandscape.h"
#include "support/SharedUnitTestGame.h"
#include "things/CThingGrid.h"
#include "things/WorldLinks.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
class CameraCollision : public CSharedUnitTestGame
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_pGame->Started());
        ASSERT_NE(g_pCamera, nullptr);
        ASSERT_NE(GetWorldMainGrid(), nullptr);
        m_pLand = s_pGame->m_pApp->m_pWorld->m_pLandscape;
        ASSERT_NE(m_pLand, nullptr);
    }
    void TearDown() override
    {
        if (g_pCamera != nullptr)
        {
            g_pCamera->m_fKeyForward = 0.0f;
            g_pCamera->m_bHeightBoundaries = 1;
        }
    }

    // The steepest place of the map (sampled every 8) and a level one.
    void FindSteepAndLevel(CVector3& vSteep, CVector3& vLevel) const
    {
        const float fSide = m_pLand->GetMapSize();
        float fSteepest = -1.0f, fFlattest = 1e9f;
        for (float y = 40.0f; y < fSide - 40.0f; y += 8.0f)
            for (float x = 40.0f; x < fSide - 40.0f; x += 8.0f)
            {
                const float fSlope = std::fabs(Ground(x + 2.0f, y) - Ground(x - 2.0f, y)) +
                                     std::fabs(Ground(x, y + 2.0f) - Ground(x, y - 2.0f));
                if (fSlope > fSteepest)
                {
                    fSteepest = fSlope;
                    vSteep = CVector3(x, y, Ground(x, y));
                }
                if (fSlope < fFlattest)
                {
                    fFlattest = fSlope;
                    vLevel = CVector3(x, y, Ground(x, y));
                }
            }
    }
    float Ground(float x, float y) const { return m_pLand->GetHeight(CVector3(x, y, 0.0f)); }

    // The least t of every probe cast from a to b against the ground (2 when none hits).
    static float CastEveryProbe(const CVector3& a, const CVector3& b)
    {
        float fBest = 2.0f;
        for (const CVector3& vProbe : g_pCamera->m_avProbes)
        {
            float t = 1.0f;
            CVector3 vNormal;
            if (GetWorldMainGrid()->RayCast(a + vProbe, b + vProbe, RAY_LANDSCAPE, nullptr, &t, &vNormal,
                                            nullptr))
                fBest = std::min(fBest, t);
        }
        return fBest;
    }

    const CLandscape* m_pLand = nullptr;
};
} // namespace

// Eyes at heights round the probe radius over the steepest slope and level ground, with segments
// down, along and up the slope: the blocked fraction is the least of every probe's cast, and a
// segment no probe meets is free, whether or not the pass casts.
TEST_F(CameraCollision, AProbePassAnswersAsCastingEveryProbe)
{
    CVector3 vSteep, vLevel;
    FindSteepAndLevel(vSteep, vLevel);
    CCamera& camera = *g_pCamera;
    const float r = camera.m_fProbeRadius;
    const float afHeights[] = {-0.5f * r, 0.0f,      0.5f * r, r - 0.02f, r,    r + 0.01f,
                               r + 0.03f, r + 0.06f, r + 0.1f, 2.0f * r,  5.0f, 40.0f};
    const CVector3 avMoves[] = {CVector3(0.0f, 0.0f, 0.0f),  CVector3(0.0f, 0.0f, -3.0f),
                                CVector3(4.0f, 0.0f, 0.0f),  CVector3(-4.0f, 0.0f, 0.0f),
                                CVector3(0.0f, 4.0f, -0.5f), CVector3(0.0f, -4.0f, 0.5f),
                                CVector3(30.0f, 20.0f, 0.0f)};
    int nBlocked = 0, nFree = 0;
    for (const CVector3& vPlace : {vSteep, vLevel})
        for (float fOffset = -1.5f; fOffset <= 1.5f; fOffset += 0.75f)
            for (float fHeight : afHeights)
            {
                const CVector3 vEye(vPlace.x + fOffset, vPlace.y - fOffset,
                                    Ground(vPlace.x + fOffset, vPlace.y - fOffset) + fHeight);
                for (const CVector3& vMove : avMoves)
                {
                    SCOPED_TRACE(testing::Message()
                                 << "eye " << vEye.x << ", " << vEye.y << ", " << vEye.z << " move "
                                 << vMove.x << ", " << vMove.y << ", " << vMove.z);
                    const float fExpected = CastEveryProbe(vEye, vEye + vMove);
                    CVector3 vA = vEye, vB = vEye + vMove;
                    float fFraction = -1.0f;
                    const bool bBlocked = camera.IsSegmentBlocked(vA, vB, 0, false, false, &fFraction);
                    EXPECT_EQ(bBlocked, fExpected < 1.0f);
                    EXPECT_EQ(fFraction, std::min(fExpected, 1.0f));
                    (bBlocked ? nBlocked : nFree)++;
                }
            }
    // Both answers were asked for many times.
    EXPECT_GT(nBlocked, 50);
    EXPECT_GT(nFree, 50);
}

// The eye pushed out of the ground: whether a pass casts or not, the eye ends where the first probe
// pass and its pushes put it, never closer to the ground below than the probe radius, and the casts
// it counts are those the pass would have made.
TEST_F(CameraCollision, ThePushOutOfTheGroundCountsEveryProbeAndLiftsTheEyeClear)
{
    CVector3 vSteep, vLevel;
    FindSteepAndLevel(vSteep, vLevel);
    CCamera& camera = *g_pCamera;
    const float r = camera.m_fProbeRadius;
    for (const CVector3& vPlace : {vSteep, vLevel})
        for (float fHeight : {-0.5f * r, 0.5f * r, r + 0.02f, r + 0.2f, 3.0f})
        {
            SCOPED_TRACE(testing::Message()
                         << "height " << fHeight << " over " << vPlace.x << ", " << vPlace.y);
            CVector3 vEye = vPlace + CVector3(0.0f, 0.0f, fHeight);
            const bool bFree = [&]
            {
                for (const CVector3& vProbe : camera.m_avProbes)
                {
                    float t = 1.0f;
                    CVector3 vNormal;
                    const float fScale = (r + 0.001f) / r;
                    if (GetWorldMainGrid()->RayCast(vEye, vEye + vProbe * fScale, RAY_LANDSCAPE, nullptr, &t,
                                                    &vNormal, nullptr))
                        return false;
                }
                return true;
            }();
            const CVector3 vBefore = vEye;
            const bool bMoved = camera.ResolveCollision(vEye, 0, false);
            if (bFree)
            {
                // No probe hits: only the lift under the eye may act.
                EXPECT_EQ(camera.GetCollisionCasts(), CCamera::PROBE_COUNT);
                EXPECT_EQ(vEye.x, vBefore.x);
                EXPECT_EQ(vEye.y, vBefore.y);
                EXPECT_EQ(bMoved, vBefore.z - r < Ground(vBefore.x, vBefore.y));
            }
            else
            {
                EXPECT_TRUE(bMoved);
                EXPECT_GE(camera.GetCollisionCasts(), CCamera::PROBE_COUNT);
            }
            EXPECT_GE(vEye.z - Ground(vEye.x, vEye.y), r - 1e-3f);
        }
}

// Flown low and level into the steepest slope with the height limits off, the eye climbs the slope
// and never ends a frame under the ground or closer to it than the probe radius.
TEST_F(CameraCollision, FlyingLevelIntoASteepSlopeTheEyeSlidesUpAndNeverEntersTheGround)
{
    CVector3 vSteep, vLevel;
    FindSteepAndLevel(vSteep, vLevel);
    CCamera& camera = *g_pCamera;
    camera.BindToThing(nullptr, false);
    camera.m_bCollision = 1;
    camera.m_bHeightBoundaries = 0;
    // Start 20 downhill of the slope, facing up it, 1 above the ground.
    const CVector3 vUp(Ground(vSteep.x + 2.0f, vSteep.y) - Ground(vSteep.x - 2.0f, vSteep.y),
                       Ground(vSteep.x, vSteep.y + 2.0f) - Ground(vSteep.x, vSteep.y - 2.0f), 0.0f);
    CVector3 vUphill = vUp;
    vUphill.Normalize();
    const CVector3 vStart(vSteep.x - vUphill.x * 20.0f, vSteep.y - vUphill.y * 20.0f, 0.0f);
    const CVector3 vEye(vStart.x, vStart.y, Ground(vStart.x, vStart.y) + 1.0f);
    camera.LookAt(vEye, vEye + vUphill, CVector3(0.0f, 0.0f, 1.0f), true);
    camera.m_fKeyForward = 1.0f;
    const float fStartZ = camera.m_vEye.z;
    for (int nFrame = 0; nFrame < 150; ++nFrame)
    {
        camera.Update(0.02f);
        const CVector3& e = camera.m_vEye;
        ASSERT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z));
        ASSERT_GE(e.z - Ground(e.x, e.y), camera.m_fProbeRadius - 1e-3f) << "frame " << nFrame;
    }
    EXPECT_GT(camera.m_vEye.z, fStartZ + 1.0f) << "the eye climbed the slope";
}
