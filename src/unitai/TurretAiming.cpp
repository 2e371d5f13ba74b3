#include "unitai/TurretAiming.h"

#include "core/GameSession.h"
#include "core/Geometry2D.h"
#include "units/CForceTable.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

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

// The next aim points of the lead search and what each step would find there, worked out together
// while the step stays the same: one step's two roots and division wait on each other, but the
// steps of a walk along the target's way do not, so eight side by side take little longer than
// one. A lane's answer is exactly what SolveTrajectory and the miss give for its point: the same
// float operations in the same order, each lane rounded like the scalar form (no fused or
// approximate operations), so the search lands on the same bits whichever path it takes.
constexpr int LEAD_LANES = 8;

struct SLeadLanes
{
    alignas(16) float m_afX[LEAD_LANES];
    alignas(16) float m_afY[LEAD_LANES];
    alignas(16) float m_afZ[LEAD_LANES];
    alignas(16) float m_afMiss[LEAD_LANES];
    uint32_t m_nReachable = 0; // one bit per lane

    CVector3 GetAim(int i) const { return CVector3(m_afX[i], m_afY[i], m_afZ[i]); }
    bool IsReachable(int i) const { return (m_nReachable >> i & 1u) != 0; }
};

struct SLeadSearch
{
    CVector3 m_vStart;
    CVector3 m_vTarget;
    CVector3 m_vVelocity;
    float m_fGravity;
    float m_fSpeed;

    float MissAt(const CVector3& vPoint, float fTime) const
    {
        return (m_vTarget + m_vVelocity * fTime - vPoint).LengthSquared();
    }

    // One lane the plain way: the cases apart from the low trajectory (no gravity, no speed, a
    // point straight above or below) take their own branches there.
    void SolveLane(SLeadLanes& lanes, int i) const
    {
        const CVector3 vAim = lanes.GetAim(i);
        const STrajectory trajectory = SolveTrajectory(m_vStart, vAim, m_fGravity, m_fSpeed);
        lanes.m_nReachable &= ~(1u << i);
        lanes.m_nReachable |= trajectory.m_bReachable ? 1u << i : 0u;
        lanes.m_afMiss[i] = trajectory.m_bReachable ? MissAt(vAim, trajectory.m_fTime) : 0.0f;
    }

    // The aim points vAim + k vMove for k = 1 .. LEAD_LANES, each added to the one before as the
    // step-by-step search adds them, and their answers.
    void Solve(const CVector3& vAim, const CVector3& vMove, SLeadLanes& lanes) const
    {
        CVector3 vPoint = vAim;
        for (int i = 0; i < LEAD_LANES; ++i)
        {
            vPoint += vMove;
            lanes.m_afX[i] = vPoint.x;
            lanes.m_afY[i] = vPoint.y;
            lanes.m_afZ[i] = vPoint.z;
        }
#if defined(__SSE2__)
        if (m_fSpeed > 0.0f && m_fGravity != 0.0f)
        {
            lanes.m_nReachable = 0;
            for (int i = 0; i < LEAD_LANES; i += 4)
                SolveLowTrajectories(lanes, i);
            return;
        }
#endif
        for (int i = 0; i < LEAD_LANES; ++i)
            SolveLane(lanes, i);
    }

#if defined(__SSE2__)
    // The low trajectory's time and miss in lanes i to i + 3; a lane straight above or below the
    // start (no run) is solved again the plain way.
    void SolveLowTrajectories(SLeadLanes& lanes, int i) const
    {
        const __m128 ax = _mm_load_ps(lanes.m_afX + i);
        const __m128 ay = _mm_load_ps(lanes.m_afY + i);
        const __m128 az = _mm_load_ps(lanes.m_afZ + i);
        const __m128 dx = _mm_sub_ps(ax, _mm_set1_ps(m_vStart.x));
        const __m128 dy = _mm_sub_ps(ay, _mm_set1_ps(m_vStart.y));
        const __m128 fY = _mm_sub_ps(az, _mm_set1_ps(m_vStart.z));
        const __m128 fRunSq = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
        const float fVSqScalar = m_fSpeed * m_fSpeed;
        const __m128 fVSq = _mm_set1_ps(fVSqScalar);
        const __m128 fG = _mm_set1_ps(m_fGravity);
        const __m128 fTwo = _mm_set1_ps(2.0f);
        const __m128 fZero = _mm_setzero_ps();
        // v^4 - g (g x^2 + 2 y v^2), grouped as SolveTrajectory groups it.
        const __m128 fH = _mm_sub_ps(
            _mm_set1_ps(fVSqScalar * fVSqScalar),
            _mm_mul_ps(fG, _mm_add_ps(_mm_mul_ps(fG, fRunSq), _mm_mul_ps(_mm_mul_ps(fTwo, fY), fVSq))));
        const __m128 fW = _mm_sub_ps(fVSq, _mm_sqrt_ps(fH));
        const __m128 fTimeSq =
            _mm_sub_ps(_mm_mul_ps(fTwo, fW), _mm_mul_ps(_mm_set1_ps(2.0f * m_fGravity), fY));
        // max(0, t^2) as the scalar form takes it: NaN becomes 0 too.
        const __m128 fTime = _mm_div_ps(_mm_sqrt_ps(_mm_and_ps(_mm_cmpgt_ps(fTimeSq, fZero), fTimeSq)), fG);
        const __m128 mx = _mm_sub_ps(
            _mm_add_ps(_mm_set1_ps(m_vTarget.x), _mm_mul_ps(_mm_set1_ps(m_vVelocity.x), fTime)), ax);
        const __m128 my = _mm_sub_ps(
            _mm_add_ps(_mm_set1_ps(m_vTarget.y), _mm_mul_ps(_mm_set1_ps(m_vVelocity.y), fTime)), ay);
        const __m128 mz = _mm_sub_ps(
            _mm_add_ps(_mm_set1_ps(m_vTarget.z), _mm_mul_ps(_mm_set1_ps(m_vVelocity.z), fTime)), az);
        _mm_store_ps(lanes.m_afMiss + i,
                     _mm_add_ps(_mm_add_ps(_mm_mul_ps(mx, mx), _mm_mul_ps(my, my)), _mm_mul_ps(mz, mz)));
        const uint32_t nReachable = static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(fH, fZero))) ^ 0xFu;
        lanes.m_nReachable |= nReachable << i;
        const int nNoRun = _mm_movemask_ps(_mm_cmpeq_ps(fRunSq, fZero));
        if (nNoRun != 0)
            for (int k = 0; k < 4; ++k)
                if ((nNoRun >> k & 1) != 0)
                    SolveLane(lanes, i + k);
    }
#endif
};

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
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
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
    const float fAIPower = GetAIPower();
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
    const SLeadSearch search{vStart, vTarget, vVelocity, fGravity, fSpeed};
    CVector3 vAim = vTarget;
    float fMiss = search.MissAt(vAim, SolveTrajectory(vStart, vAim, fGravity, fSpeed).m_fTime);
    // The direction is solved once, for the last aim point the search solved: a step out of reach
    // moves the search on but leaves that point standing.
    CVector3 vSolvedAim = vAim;
    const CVector3 vWay = NormalizedOrZero(vVelocity);
    float fStep = BALLISTIC_FIRST_STEP;
    const bool bMoves = vWay.LengthSquared() != 0.0f;
    int nStep = 0;
    // Each pass solves the next lanes for the present step and takes them one by one until the
    // search ends or the step turns; the lanes past that point are dropped unread. Within a pass
    // the step stays the same, so of the search's conditions only the count and the miss can end it.
    SLeadLanes lanes;
    bool bEnded = false;
    while (!bEnded && bMoves && nStep < BALLISTIC_LEAD_STEPS && fMiss > fTolerance &&
           std::fabs(fStep) > LEAD_MIN_STEP)
    {
        search.Solve(vAim, vWay * fStep, lanes);
        const int nLanes = std::min(LEAD_LANES, BALLISTIC_LEAD_STEPS - nStep);
        for (int i = 0; i < nLanes && (i == 0 || fMiss > fTolerance); ++i)
        {
            ++nStep;
            vAim = lanes.GetAim(i);
            float fNewMiss = fMiss + 1.0f;
            if (lanes.IsReachable(i))
            {
                fNewMiss = lanes.m_afMiss[i];
                if (std::isfinite(fNewMiss))
                    vSolvedAim = vAim;
            }
            if (!std::isfinite(fNewMiss) || !IsFinite(vAim))
            {
                bEnded = true;
                break;
            }
            if (fNewMiss > fMiss)
            {
                fMiss = fNewMiss;
                fStep = -fStep * 0.5f;
                break;
            }
            fMiss = fNewMiss;
        }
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
