// The speed-state rules of the locomotion step, the velocity change of a speed state and the heading
// tolerance.

#include "movement/CUnit.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float RADIANS_PER_DEGREE = 0.017453292f;
// The strict tolerance, and the band of the loose one in which the lateral miss decides.
constexpr float STRICT_TOLERANCE = 0.001f;
constexpr float LOOSE_TOLERANCE_LOW = 0.1f;
constexpr float LOOSE_TOLERANCE_HIGH = 0.5f;
// A turn of 90 degrees or more is never taken at a rising or held speed.
constexpr float WIDE_TURN = 90.0f;
// Turn and keep the speed only while the way left to the steering point gives room for 1.5 times
// the time the turn takes.
constexpr float TURN_ROOM_FACTOR = 1.5f;
} // namespace

float CUnit::FoldDegrees(float fDegrees)
{
    // Inside one turn fmod returns its argument unchanged (signed zero included): the library call
    // is only made for larger angles and NaN.
    const float d = std::fabs(fDegrees) < 360.0f ? fDegrees : std::fmod(fDegrees, 360.0f);
    if (std::fabs(d) <= 180.0f)
        return d;
    return d > 0.0f ? d - 360.0f : d + 360.0f;
}

float CUnit::Accelerate(int nState, float fVelocity, float fTime, bool bCapAtTarget)
{
    if (m_pAI == nullptr)
        return fVelocity;
    if (nState == ssUP)
    {
        // A table without Acceleration cannot speed the unit up; the velocity stays.
        if (!(m_pAI->GetAcceleration() > 0.0f))
            return fVelocity;
        const float fNew = fVelocity + fTime * m_pAI->GetAcceleration();
        return bCapAtTarget ? std::min(fNew, GetTargetSpeed()) : fNew;
    }
    if (nState == ssDOWN)
    {
        if (!(m_pAI->GetBraking() > 0.0f))
            return fVelocity;
        return std::max(fVelocity - fTime * m_pAI->GetBraking(), GetGearSpeed(0));
    }
    return fVelocity;
}

int CUnit::SpeedStateTowardsTarget()
{
    return GetTargetSpeed() > m_fVelocity ? ssUP : ssNORM;
}

int CUnit::SpeedStateForArrival()
{
    // A striker ramming its target, and a fleeing unit, run through.
    const bool bRunsThrough = m_pAI != nullptr && (m_pAI->KeepsSpeedAtGoal() || m_pAI->IsRammingTarget());
    if (!bRunsThrough && m_fTargetDistance < GetBrakingDistanceFrom(m_fVelocity))
        return IsAtLowestSpeed();
    return SpeedStateTowardsTarget();
}

int CUnit::ChooseSpeedStateWhileTurning(float fTime)
{
    const float fVelocity = m_fVelocity;
    const float fTurnLeft = FoldDegrees(m_fWantedDirection - m_fDirection);
    const float fTurnAbs = std::fabs(fTurnLeft);
    const float fWanted = m_fWantedDirection * RADIANS_PER_DEGREE;
    const SPoint2D vWanted = {std::cos(fWanted) * fVelocity, std::sin(fWanted) * fVelocity};
    const float fTurnSign = fTurnLeft < 0.0f ? -1.0f : 1.0f;
    const float fFirst = GetGearSpeed(0);
    const float fAccel =
        m_pAI != nullptr && m_pAI->GetAcceleration() > 0.0f ? m_pAI->GetAcceleration() : 0.0f;
    const float fBrake = m_pAI != nullptr && m_pAI->GetBraking() > 0.0f ? m_pAI->GetBraking() : 0.0f;
    const float fTarget = GetTargetSpeed();

    // The way made good towards the wanted direction at speed w after turning at rate c.
    auto score = [&](float w, float c)
    {
        const float fHeading =
            (m_fDirection + fTurnSign * std::min(fTurnAbs, fTime * c)) * RADIANS_PER_DEGREE;
        return w * std::cos(fHeading) * vWanted.x + w * std::sin(fHeading) * vWanted.y;
    };
    // A rising or held speed must leave room for the turn before the steering point.
    auto roomToTurn = [&](float w, float c)
    { return c > 0.0f && w > 0.0f && m_fTargetDistance / w > TURN_ROOM_FACTOR * fTurnAbs / c; };

    float fUp = -2.0f * fVelocity;
    if (fTarget > fVelocity && fTurnAbs < WIDE_TURN)
    {
        const float w = std::min(fVelocity + fTime * fAccel, fTarget);
        const float c = GetTurnSpeed(ssUP, GetGearSpeedingUp(w), w);
        if (roomToTurn(w, c))
            fUp = score(w, c);
    }
    float fNorm = -2.0f * fVelocity;
    if (fVelocity == GetGearSpeed(m_nGear) && fVelocity > 0.0f && fTurnAbs < WIDE_TURN)
    {
        const float c = GetGearTurnSpeed(m_nGear);
        if (roomToTurn(fVelocity, c))
            fNorm = score(fVelocity, c);
    }
    const bool bDown = fVelocity > fFirst;
    float fDown = 0.0f;
    if (bDown)
    {
        const float w = std::max(fVelocity - fTime * fBrake, fFirst);
        const float c = GetTurnSpeed(ssDOWN, GetGearSlowingDown(w), w);
        if (c > 0.0f)
            fDown = score(w, c);
    }
    if (fUp > fNorm && fUp > fDown)
        return ssUP;
    if (fNorm > fDown || !bDown)
        return ssNORM;
    return ssDOWN;
}

bool CUnit::IsHeadingWithin(float fAngle, bool bStrict) const
{
    const float c = std::fabs(FoldDegrees(fAngle - m_fDirection));
    if (bStrict)
        return c <= STRICT_TOLERANCE;
    if (c <= LOOSE_TOLERANCE_LOW)
        return true;
    if (c > LOOSE_TOLERANCE_HIGH)
        return false;
    // Slightly off: good enough while the miss at the steering point stays inside the look-ahead.
    return std::sin(c * RADIANS_PER_DEGREE) * m_fTargetDistance < m_fLookAhead;
}
