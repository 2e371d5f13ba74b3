#include "unitai/TurretAiming.h"

#include "app/CApp.h"
#include "core/Geometry2D.h"
#include "players/CForceTable.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"

#include <cmath>

namespace
{
// The lead search ends once its step is this short.
constexpr float LEAD_MIN_STEP = 0.001f;

CVector3 NormalizedOrZero(const CVector3& v)
{
    const float fLengthSq = v.LengthSquared();
    if (!(fLengthSq >= GEOM_ZERO_LENGTH_SQ))
        return CVector3(0.0f, 0.0f, 0.0f);
    return v * (1.0f / std::sqrt(fLengthSq));
}

bool IsFinite(const CVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The low trajectory to a point without its angle: the lead search asks only for the flight time,
// and the angle's two arc tangents would be most of its cost.
struct STrajectory
{
    bool m_bReachable = false; // IsBallisticReachable's answer
    bool m_bLow = false;       // the low trajectory under gravity exists: the angle follows from the fields
    float m_fAngle = 0.0f;     // the answer where there is no such trajectory
    float m_fTime = 0.0f;
    float m_fRunSq = 0.0f; // horizontal distance squared (its root only for the angle)
    float m_fRise = 0.0f;
    float m_fW = 0.0f; // v^2 - sqrt(h)
};

// Inlined into the lead search, which calls it up to a hundred times a shot: there the aim point
// stays in registers and the branches on speed and gravity, the same every time, are predicted.
[[gnu::always_inline]] inline STrajectory SolveTrajectory(const CVector3& vStart, const CVector3& vTarget,
                                                          float fGravity, float fSpeed)
{
    STrajectory trajectory;
    if (!(fSpeed > 0.0f))
        return trajectory;
    const CVector3 d = vTarget - vStart;
    const float fRunSq = d.x * d.x + d.y * d.y;
    const float fY = d.z;
    const float fVSq = fSpeed * fSpeed;
    const float fH = fVSq * fVSq - fGravity * (fGravity * fRunSq + 2.0f * fY * fVSq);
    trajectory.m_bReachable = !(fH < 0.0f);
    if (fGravity == 0.0f)
    {
        trajectory.m_fTime = d.Length() / fSpeed;
        return trajectory;
    }
    if (fRunSq == 0.0f)
    {
        // Straight above or below: the shot goes along the vertical; gravity is left out of the
        // time, which only feeds the lead.
        if (fY != 0.0f)
            trajectory.m_fAngle = fY > 0.0f ? -90.0f : 90.0f;
        trajectory.m_fTime = std::fabs(fY) / fSpeed;
        return trajectory;
    }
    if (fH < 0.0f)
    {
        trajectory.m_fTime = d.Length() / fSpeed;
        return trajectory;
    }
    trajectory.m_bLow = true;
    trajectory.m_fRunSq = fRunSq;
    trajectory.m_fRise = fY;
    trajectory.m_fW = fVSq - std::sqrt(fH);
    const float fTimeSq = 2.0f * trajectory.m_fW - 2.0f * fGravity * fY;
    trajectory.m_fTime = std::sqrt(fTimeSq > 0.0f ? fTimeSq : 0.0f) / fGravity;
    return trajectory;
}

// One solution of the lead search: the launch direction towards an aim point and the flight time.
struct SLaunch
{
    CVector3 m_vDirection{0.0f, 0.0f, 0.0f};
    float m_fTime = 0.0f;
};

// The unit direction to vAim lifted by the launch angle (negative: above the straight line) in the
// vertical plane through it. Straight up or down there is no such plane: the direction stays.
SLaunch SolveLaunch(const CVector3& vStart, const CVector3& vAim, float fGravity, float fSpeed)
{
    SLaunch launch;
    float fAngle = 0.0f;
    ComputeLaunchAngle(vStart, vAim, fGravity, fSpeed, fAngle, launch.m_fTime);
    const CMatrix3 frame = MakeFrameFromDirection(NormalizedOrZero(vAim - vStart));
    const CVector3 vStraight = frame.GetRow(0);
    const CVector3 vUp = frame.GetRow(2);
    if (vUp.LengthSquared() == 0.0f)
    {
        launch.m_vDirection = vStraight;
        return launch;
    }
    const float fLift = -fAngle / GEOM_DEGREES_PER_RADIAN;
    launch.m_vDirection = NormalizedOrZero(vStraight * std::cos(fLift) + vUp * std::sin(fLift));
    return launch;
}
} // namespace

const SMissileDescription* FindProjectileFlight(int nMissileType)
{
    const CUnitDescriptionManager* pDescriptions = g_pApp != nullptr ? g_pApp->m_pUnitDescriptions : nullptr;
    const SUnitDescription* pDescription =
        pDescriptions != nullptr ? pDescriptions->GetDescription(nMissileType) : nullptr;
    return pDescription != nullptr ? pDescription->m_pMissile.get() : nullptr;
}

bool IsBallisticReachable(const CVector3& vStart, const CVector3& vTarget, float fGravity, float fSpeed)
{
    return SolveTrajectory(vStart, vTarget, fGravity, fSpeed).m_bReachable;
}

bool IsForceReachable(const SForceParams& force, const CVector3& vStart, const CVector3& vTarget)
{
    if (force.m_nType != ftMISSILE)
        return true;
    const SMissileDescription* pProjectile = FindProjectileFlight(force.m_nMissileType);
    if (pProjectile == nullptr || !(pProjectile->m_fSpeed > 0.0f))
        return false;
    return IsBallisticReachable(vStart, vTarget, pProjectile->m_fGravity, pProjectile->m_fSpeed);
}

void ComputeLaunchAngle(const CVector3& vStart, const CVector3& vTarget, float fGravity, float fSpeed,
                        float& fAngle, float& fTime)
{
    const STrajectory trajectory = SolveTrajectory(vStart, vTarget, fGravity, fSpeed);
    fAngle = trajectory.m_fAngle;
    fTime = trajectory.m_fTime;
    if (trajectory.m_bLow)
    {
        const float fRun = std::sqrt(trajectory.m_fRunSq);
        fAngle = (std::atan2(trajectory.m_fRise, fRun) - std::atan2(trajectory.m_fW, fGravity * fRun)) *
                 GEOM_DEGREES_PER_RADIAN;
    }
}

CMatrix3 MakeFrameFromDirection(const CVector3& vDirection)
{
    CMatrix3 frame;
    frame.SetRow(0, vDirection);
    const CVector3 vSide = NormalizedOrZero(CVector3(-vDirection.y, vDirection.x, 0.0f));
    frame.SetRow(1, vSide);
    frame.SetRow(2, NormalizedOrZero(vDirection.Cross(vSide)));
    return frame;
}

float GetLeadTolerance(float fAIPower)
{
    return (1.0f - fAIPower) * 0.5f + 0.05f;
}

CVector3 ComputeBallisticAim(const CVector3& vStart, const CVector3& vTarget, const CVector3& vVelocity,
                             float fSpeed, float fGravity, CVector3* pAimPoint, CVector3* pArrival)
{
    const float fAIPower = g_pApp != nullptr ? g_pApp->GetAIPower() : 0.5f;
    return ComputeBallisticAimWithin(vStart, vTarget, vVelocity, fSpeed, fGravity, GetLeadTolerance(fAIPower),
                                     pAimPoint, pArrival);
}

CVector3 ComputeBallisticAimWithin(const CVector3& vStart, const CVector3& vTarget, const CVector3& vVelocity,
                                   float fSpeed, float fGravity, float fTolerance, CVector3* pAimPoint,
                                   CVector3* pArrival)
{
    if (vTarget == vStart)
    {
        if (pAimPoint != nullptr)
            *pAimPoint = vTarget;
        if (pArrival != nullptr)
            *pArrival = CVector3(0.0f, 0.0f, 0.0f);
        return vTarget - vStart;
    }
    auto missAt = [&](const CVector3& vPoint, float fTime)
    { return (vTarget + vVelocity * fTime - vPoint).LengthSquared(); };
    CVector3 vAim = vTarget;
    float fMiss = missAt(vAim, SolveTrajectory(vStart, vAim, fGravity, fSpeed).m_fTime);
    // The direction is solved once, for the last aim point the search solved: a step out of reach
    // moves the search on but leaves that point standing.
    CVector3 vSolvedAim = vAim;
    const CVector3 vWay = NormalizedOrZero(vVelocity);
    float fStep = BALLISTIC_FIRST_STEP;
    const bool bMoves = vWay.LengthSquared() != 0.0f;
    for (int nStep = 0;
         bMoves && nStep < BALLISTIC_LEAD_STEPS && fMiss > fTolerance && std::fabs(fStep) > LEAD_MIN_STEP;
         ++nStep)
    {
        vAim += vWay * fStep;
        float fNewMiss = fMiss + 1.0f;
        const STrajectory trajectory = SolveTrajectory(vStart, vAim, fGravity, fSpeed);
        if (trajectory.m_bReachable)
        {
            const float fNextMiss = missAt(vAim, trajectory.m_fTime);
            if (!std::isfinite(fNextMiss))
                break;
            vSolvedAim = vAim;
            fNewMiss = fNextMiss;
        }
        if (!std::isfinite(fNewMiss) || !IsFinite(vAim))
            break;
        if (fNewMiss > fMiss)
            fStep = -fStep * 0.5f;
        fMiss = fNewMiss;
    }
    const SLaunch launch = SolveLaunch(vStart, vSolvedAim, fGravity, fSpeed);
    if (pAimPoint != nullptr)
        *pAimPoint = vSolvedAim;
    if (pArrival != nullptr)
    {
        CVector3 vEnd = launch.m_vDirection * fSpeed;
        vEnd.z -= fGravity * launch.m_fTime;
        *pArrival = -vEnd;
    }
    return launch.m_vDirection;
}
