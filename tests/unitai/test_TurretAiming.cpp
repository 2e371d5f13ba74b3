// The ballistics of weapon mounts: reach, the low launch angle, frames and the lead search, checked
// against a brute-force flight of the projectile.

#include "unitai/TurretAiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
const CVector3 ORIGIN(0.0f, 0.0f, 0.0f);

// The closest the projectile launched along vDirection comes to the target moving at vVelocity,
// flown in small explicit steps under gravity over twice the straight flight time.
float BruteForceMiss(const CVector3& vStart, const CVector3& vDirection, float fSpeed, float fGravity,
                     const CVector3& vTarget, const CVector3& vVelocity)
{
    const double dStep = 0.0005;
    const double dEnd = 4.0 * ((vTarget - vStart).Length() / fSpeed + 1.0);
    double dBest = std::numeric_limits<double>::max();
    for (double t = 0.0; t <= dEnd; t += dStep)
    {
        const double px = vStart.x + vDirection.x * fSpeed * t;
        const double py = vStart.y + vDirection.y * fSpeed * t;
        const double pz = vStart.z + vDirection.z * fSpeed * t - 0.5 * fGravity * t * t;
        const double tx = vTarget.x + vVelocity.x * t - px;
        const double ty = vTarget.y + vVelocity.y * t - py;
        const double tz = vTarget.z + vVelocity.z * t - pz;
        dBest = std::min(dBest, tx * tx + ty * ty + tz * tz);
    }
    return static_cast<float>(std::sqrt(dBest));
}
} // namespace

TEST(TurretAiming, BallisticReachFollowsTheDiscriminant)
{
    struct SCase
    {
        CVector3 vTarget;
        float fGravity;
        float fSpeed;
        bool bReachable;
    };
    // Range on level ground is v^2 / g: 100 at v 10, g 1.
    const SCase aCases[] = {
        {CVector3(99.0f, 0.0f, 0.0f), 1.0f, 10.0f, true},
        {CVector3(101.0f, 0.0f, 0.0f), 1.0f, 10.0f, false},
        {CVector3(0.0f, 60.0f, 0.0f), 1.0f, 10.0f, true},
        {CVector3(10.0f, 0.0f, 49.0f), 1.0f, 10.0f, true},
        {CVector3(10.0f, 0.0f, 60.0f), 1.0f, 10.0f, false},
        {CVector3(500.0f, 0.0f, 0.0f), 0.0f, 10.0f, true},
        {CVector3(5.0f, 0.0f, 0.0f), 1.0f, 0.0f, false},
        {CVector3(5.0f, 0.0f, 0.0f), 1.0f, -3.0f, false},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(IsBallisticReachable(ORIGIN, c.vTarget, c.fGravity, c.fSpeed), c.bReachable)
            << c.vTarget.x << "," << c.vTarget.y << "," << c.vTarget.z << " g " << c.fGravity << " v "
            << c.fSpeed;
}

TEST(TurretAiming, LaunchAngleCases)
{
    struct SCase
    {
        const char* pszName;
        CVector3 vTarget;
        float fGravity;
        float fSpeed;
        float fAngle;
        float fTime;
    };
    const SCase aCases[] = {
        {"no speed", CVector3(10.0f, 0.0f, 0.0f), 9.8f, 0.0f, 0.0f, 0.0f},
        {"no gravity", CVector3(30.0f, 40.0f, 0.0f), 0.0f, 10.0f, 0.0f, 5.0f},
        {"out of reach", CVector3(300.0f, 0.0f, 0.0f), 1.0f, 10.0f, 0.0f, 30.0f},
        {"straight above", CVector3(0.0f, 0.0f, 20.0f), 9.8f, 10.0f, -90.0f, 2.0f},
        {"straight below", CVector3(0.0f, 0.0f, -5.0f), 9.8f, 10.0f, 90.0f, 0.5f},
        {"same point", CVector3(0.0f, 0.0f, 0.0f), 9.8f, 10.0f, 0.0f, 0.0f},
        // Level ground at v 10, g 1, x 50: sin(2a) = 0.5, a = 15 degrees; t = x / (v cos a).
        {"level", CVector3(50.0f, 0.0f, 0.0f), 1.0f, 10.0f, -15.0f, 50.0f / (10.0f * 0.96592583f)},
    };
    for (const SCase& c : aCases)
    {
        float fAngle = 123.0f;
        float fTime = 123.0f;
        ComputeLaunchAngle(ORIGIN, c.vTarget, c.fGravity, c.fSpeed, fAngle, fTime);
        EXPECT_NEAR(fAngle, c.fAngle, 1e-3f) << c.pszName;
        EXPECT_NEAR(fTime, c.fTime, 1e-3f) << c.pszName;
    }
}

TEST(TurretAiming, FrameRowsAreOrthonormalOrZero)
{
    const CMatrix3 level = MakeFrameFromDirection(CVector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(level.GetRow(1), CVector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(level.GetRow(2), CVector3(0.0f, 0.0f, 1.0f));

    const CMatrix3 vertical = MakeFrameFromDirection(CVector3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(vertical.GetRow(1), CVector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(vertical.GetRow(2), CVector3(0.0f, 0.0f, 0.0f));

    CVector3 vSlant(3.0f, -4.0f, 5.0f);
    vSlant.Normalize();
    const CMatrix3 slant = MakeFrameFromDirection(vSlant);
    EXPECT_NEAR(slant.GetRow(0).Dot(slant.GetRow(1)), 0.0f, 1e-6f);
    EXPECT_NEAR(slant.GetRow(0).Dot(slant.GetRow(2)), 0.0f, 1e-6f);
    EXPECT_NEAR(slant.GetRow(2).Length(), 1.0f, 1e-6f);
    EXPECT_GT(slant.GetRow(2).z, 0.0f) << "the third row points up";
}

TEST(TurretAiming, LeadToleranceFollowsThePower)
{
    EXPECT_FLOAT_EQ(GetLeadTolerance(1.0f), 0.05f);
    EXPECT_FLOAT_EQ(GetLeadTolerance(0.0f), 0.55f);
    EXPECT_FLOAT_EQ(GetLeadTolerance(0.5f), 0.3f);
}

TEST(TurretAiming, BallisticAimEdgeCases)
{
    CVector3 vAim;
    CVector3 vArrival;
    // A target at the start: the zero direction.
    EXPECT_EQ(ComputeBallisticAimWithin(ORIGIN, ORIGIN, CVector3(1.0f, 0.0f, 0.0f), 30.0f, 9.8f, 0.05f, &vAim,
                                        &vArrival),
              CVector3(0.0f, 0.0f, 0.0f));
    // A standing target without gravity: straight at it, arriving along the same line.
    const CVector3 vDirection =
        ComputeBallisticAimWithin(ORIGIN, CVector3(10.0f, 0.0f, 0.0f), CVector3(0.0f, 0.0f, 0.0f), 30.0f,
                                  0.0f, 0.05f, &vAim, &vArrival);
    EXPECT_EQ(vDirection, CVector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(vAim, CVector3(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(vArrival, CVector3(-30.0f, 0.0f, 0.0f));
    // Straight up at a target climbing away: the vertical flight time |y| / v feeds the lead.
    const CVector3 vUp = ComputeBallisticAimWithin(
        ORIGIN, CVector3(0.0f, 0.0f, 10.0f), CVector3(0.0f, 0.0f, 2.0f), 30.0f, 9.8f, 0.05f, &vAim, nullptr);
    EXPECT_EQ(vUp, CVector3(0.0f, 0.0f, 1.0f));
    EXPECT_GT(vAim.z, 10.0f);
    // Values beyond the float range end the search at once instead of looping on NaN.
    const float fHuge = std::numeric_limits<float>::max();
    const CVector3 vWild =
        ComputeBallisticAimWithin(ORIGIN, CVector3(fHuge, 0.0f, 0.0f), CVector3(fHuge, fHuge, 0.0f), 30.0f,
                                  9.8f, 0.05f, &vAim, &vArrival);
    EXPECT_FALSE(std::isnan(vWild.x));
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    ComputeBallisticAimWithin(ORIGIN, CVector3(20.0f, 0.0f, 0.0f), CVector3(fNaN, 0.0f, 0.0f), 30.0f, 9.8f,
                              0.05f, &vAim, &vArrival);
}

// The property: for targets in reach moving at constant velocity slower than the projectile, the
// launch direction found by the lead search meets the target within the tolerance (a squared miss,
// so its root in distance) in a brute-force flight.
TEST(TurretAiming, BallisticAimHitsConstantVelocityTargets)
{
    std::mt19937 generator(1234);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> share(0.0f, 1.0f);
    int nChecked = 0;
    for (int nCase = 0; nCase < 60; ++nCase)
    {
        const float fSpeed = 20.0f + 30.0f * share(generator);
        const float fGravity = nCase % 5 == 0 ? 0.0f : 9.8f;
        const float fTolerance = nCase % 2 == 0 ? GetLeadTolerance(1.0f) : GetLeadTolerance(0.0f);
        const CVector3 vStart(unit(generator) * 5.0f, unit(generator) * 5.0f, 2.0f + 3.0f * share(generator));
        // Within half the level range, on ground up to 3 lower or higher.
        const float fRange = fGravity > 0.0f ? fSpeed * fSpeed / fGravity : 200.0f;
        const float fDistance = 5.0f + share(generator) * (0.5f * fRange - 5.0f);
        const float fBearing = share(generator) * 6.2831853f;
        const CVector3 vTarget(vStart.x + fDistance * std::cos(fBearing),
                               vStart.y + fDistance * std::sin(fBearing), unit(generator) * 3.0f);
        const float fTargetSpeed = share(generator) * 0.25f * fSpeed;
        const float fHeading = share(generator) * 6.2831853f;
        const CVector3 vVelocity(fTargetSpeed * std::cos(fHeading), fTargetSpeed * std::sin(fHeading), 0.0f);
        CVector3 vAim;
        CVector3 vArrival;
        const CVector3 vDirection = ComputeBallisticAimWithin(vStart, vTarget, vVelocity, fSpeed, fGravity,
                                                              fTolerance, &vAim, &vArrival);
        ASSERT_NEAR(vDirection.Length(), 1.0f, 1e-4f) << "case " << nCase;
        const float fMiss = BruteForceMiss(vStart, vDirection, fSpeed, fGravity, vTarget, vVelocity);
        // The search stops at a squared miss within the tolerance; the flight in small steps adds
        // a few centimetres of its own.
        EXPECT_LE(fMiss, std::sqrt(fTolerance) + 0.05f)
            << "case " << nCase << " distance " << fDistance << " target speed " << fTargetSpeed;
        ++nChecked;
    }
    EXPECT_EQ(nChecked, 60);
}

namespace
{
// The lead search taken one step at a time through the public solvers: what the batched search
// must give bit for bit, turns, steps out of reach and early ends included.
CVector3 StepByStepAim(const CVector3& vStart, const CVector3& vTarget, const CVector3& vVelocity,
                       float fSpeed, float fGravity, float fTolerance, CVector3& vAimPoint)
{
    auto flightTime = [&](const CVector3& vPoint)
    {
        float fAngle = 0.0f;
        float fTime = 0.0f;
        ComputeLaunchAngle(vStart, vPoint, fGravity, fSpeed, fAngle, fTime);
        return fTime;
    };
    auto missAt = [&](const CVector3& vPoint)
    { return (vTarget + vVelocity * flightTime(vPoint) - vPoint).LengthSquared(); };
    auto isFinite = [](const CVector3& v)
    { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    CVector3 vAim = vTarget;
    float fMiss = missAt(vAim);
    CVector3 vSolved = vAim;
    const float fLengthSq = vVelocity.LengthSquared();
    const CVector3 vWay =
        fLengthSq >= 1e-12f ? vVelocity * (1.0f / std::sqrt(fLengthSq)) : CVector3(0.0f, 0.0f, 0.0f);
    float fStep = 1.0f;
    for (int nStep = 0;
         vWay.LengthSquared() != 0.0f && nStep < 100 && fMiss > fTolerance && std::fabs(fStep) > 0.001f;
         ++nStep)
    {
        vAim += vWay * fStep;
        float fNewMiss = fMiss + 1.0f;
        if (IsBallisticReachable(vStart, vAim, fGravity, fSpeed))
        {
            fNewMiss = missAt(vAim);
            if (!std::isfinite(fNewMiss))
                break;
            vSolved = vAim;
        }
        if (!std::isfinite(fNewMiss) || !isFinite(vAim))
            break;
        if (fNewMiss > fMiss)
            fStep = -fStep * 0.5f;
        fMiss = fNewMiss;
    }
    vAimPoint = vSolved;
    return vSolved;
}

bool SameBits(const CVector3& a, const CVector3& b)
{
    return std::memcmp(&a.x, &b.x, sizeof(float)) == 0 && std::memcmp(&a.y, &b.y, sizeof(float)) == 0 &&
           std::memcmp(&a.z, &b.z, sizeof(float)) == 0;
}
} // namespace

// The search works out several steps at once; its aim point must be the one-step-at-a-time
// search's to the bit, over walks, turns, points out of reach or straight above, no gravity, no
// speed and values that are not finite.
TEST(TurretAiming, BallisticAimEqualsTheStepByStepSearch)
{
    std::mt19937 generator(77);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> share(0.0f, 1.0f);
    const float fInf = std::numeric_limits<float>::infinity();
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    int nWalked = 0;
    for (int nCase = 0; nCase < 20000; ++nCase)
    {
        const int nKind = nCase % 7;
        const CVector3 vStart(unit(generator) * 5.0f, unit(generator) * 5.0f, share(generator) * 10.0f);
        const float fSpeed = nKind == 0 ? 0.0f : 5.0f + 60.0f * share(generator);
        const float fGravity = nKind == 1 ? 0.0f : (nKind == 2 ? 30.0f * share(generator) : 9.8f);
        // Kind 3 reaches far beyond the range, so that steps go out of reach.
        const float fDistance = share(generator) * (nKind == 3 ? 600.0f : 150.0f);
        const float fBearing = share(generator) * 6.2831853f;
        CVector3 vTarget(vStart.x + fDistance * std::cos(fBearing), vStart.y + fDistance * std::sin(fBearing),
                         unit(generator) * 20.0f);
        // Kinds 4 and 6 stand straight above or below the start; 6 also moves along the vertical.
        if (nKind == 4 || nKind == 6)
            vTarget = CVector3(vStart.x, vStart.y, vStart.z + unit(generator) * 30.0f);
        CVector3 vVelocity(unit(generator) * 30.0f, unit(generator) * 30.0f,
                           nKind == 5 ? unit(generator) * 30.0f : 0.0f);
        if (nKind == 6)
            vVelocity = CVector3(0.0f, 0.0f, unit(generator) * 10.0f);
        if (nCase % 500 == 1)
            vVelocity.x = fInf;
        if (nCase % 500 == 2)
            vTarget.y = fNaN;
        if (nCase % 500 == 3)
            vVelocity = CVector3(3e38f, 3e38f, 0.0f);
        const float fTolerance = GetLeadTolerance(share(generator));
        CVector3 vExpected;
        StepByStepAim(vStart, vTarget, vVelocity, fSpeed, fGravity, fTolerance, vExpected);
        CVector3 vAim;
        ComputeBallisticAimWithin(vStart, vTarget, vVelocity, fSpeed, fGravity, fTolerance, &vAim, nullptr);
        ASSERT_TRUE(SameBits(vAim, vExpected))
            << "case " << nCase << ": " << vAim.x << "," << vAim.y << "," << vAim.z << " against "
            << vExpected.x << "," << vExpected.y << "," << vExpected.z;
        nWalked += vAim == vTarget ? 0 : 1;
    }
    // Most cases move the aim point, so the batches and their turns are exercised.
    EXPECT_GT(nWalked, 10000);
}
