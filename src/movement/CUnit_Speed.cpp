// The locomotion controller's speeds: gear selection, turn speeds, the target speed and the braking
// and travel distances.

#include "movement/CUnit.h"

#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"

#include <algorithm>
#include <cmath>

namespace
{
// Slope limits (degrees) and the speed change per degree of slope, going down and going up.
constexpr float MAX_SLOPE = 60.0f;
constexpr float DOWNHILL_GAIN = 0.02f;
constexpr float UPHILL_GAIN = 0.025f;
// A velocity limit above this many times the top gear's speed is a mistake of the caller.
constexpr float MAX_LIMIT_FACTOR = 30.0f;

// The interpolated turn speed between two gears at speed v; a negative result gives fFallback. Gears
// of equal speed have no slope to follow: the lower gear's turn speed.
float InterpolateTurn(float fTurnLow, float fTurnHigh, float fSpeedLow, float fSpeedHigh, float fVelocity,
                      float fFallback)
{
    if (fSpeedHigh == fSpeedLow)
        return fTurnLow;
    const float fTurn =
        fTurnLow + (fTurnHigh - fTurnLow) * (fVelocity - fSpeedLow) / (fSpeedHigh - fSpeedLow);
    return fTurn < 0.0f ? fFallback : fTurn;
}
} // namespace

float CUnit::GetGearTurnSpeed(int nGear) const
{
    return nGear >= 0 && nGear < GetGearCount() ? m_pAI->GetTurnSpeed(nGear) : 0.0f;
}

float CUnit::GetAnimSpeedRatio() const
{
    const int nCount = GetGearCount();
    if (nCount == 0)
        return 1.0f;
    const int nGear = m_SpeedState == ssUP ? std::min(m_nGear + 1, nCount - 1) : m_nGear;
    const float fSpeed = GetGearSpeed(nGear);
    return fSpeed > 0.0f ? m_fVelocity / fSpeed : 1.0f;
}

void CUnit::SetVelocityLimit(float fLimit)
{
    const int nCount = GetGearCount();
    if (nCount == 0)
        return;
    if (GetGearSpeed(0) < fLimit && fLimit < MAX_LIMIT_FACTOR * GetGearSpeed(nCount - 1))
        m_fVelocityLimit = fLimit;
}

void CUnit::Stop()
{
    if (GetGearCount() == 0)
        return;
    m_nGear = 0;
    m_fVelocity = GetGearSpeed(0);
    m_SpeedState = ssNORM;
    m_TurnState = tsNORM;
}

int CUnit::IsAtLowestSpeed() const
{
    return GetGearCount() == 0 || m_fVelocity <= GetGearSpeed(0) ? ssNORM : ssDOWN;
}

float CUnit::GetTravelDistance(float fTime)
{
    switch (m_SpeedState)
    {
    case ssUP:
        return (GetTargetSpeed() + m_fVelocity) / 2.0f * fTime;
    case ssDOWN:
        return (m_fVelocity + GetGearSpeed(0)) / 2.0f * fTime;
    default:
        return m_fVelocity * fTime;
    }
}

int CUnit::GetGearSpeedingUp(float fVelocity) const
{
    const int nCount = GetGearCount();
    const SAISpeedGear* pGears = nCount > 0 ? m_pAI->GetSpeedGears() : nullptr;
    for (int i = nCount - 1; i >= 1; --i)
    {
        if (pGears[i].m_fSpeed < fVelocity)
            return i;
    }
    return 0;
}

int CUnit::GetGearExact(float fVelocity) const
{
    const int nCount = GetGearCount();
    const SAISpeedGear* pGears = nCount > 0 ? m_pAI->GetSpeedGears() : nullptr;
    for (int i = 0; i < nCount; ++i)
    {
        if (pGears[i].m_fSpeed == fVelocity)
            return i;
    }
    return -1;
}

int CUnit::GetGearSlowingDown(float fVelocity) const
{
    const int nCount = GetGearCount();
    const SAISpeedGear* pGears = nCount > 0 ? m_pAI->GetSpeedGears() : nullptr;
    for (int i = 0; i < nCount; ++i)
    {
        if (pGears[i].m_fSpeed > fVelocity)
            return i;
    }
    return std::max(nCount - 1, 0);
}

int CUnit::GetGearForState(int nState, float fVelocity) const
{
    switch (nState)
    {
    case ssDOWN:
        return GetGearSlowingDown(fVelocity);
    case ssUP:
        return GetGearSpeedingUp(fVelocity);
    default:
    {
        const int nExact = GetGearExact(fVelocity);
        return nExact >= 0 ? nExact : GetGearSlowingDown(fVelocity);
    }
    }
}

float CUnit::GetTurnSpeed(int nState, int nGear, float fVelocity) const
{
    const int nCount = GetGearCount();
    if (nCount == 0)
        return 0.0f;
    // A gear from a damaged record or a caller's slip is taken as the nearest real one.
    nGear = std::clamp(nGear, 0, nCount - 1);
    const float fTurn = GetGearTurnSpeed(nGear);
    if (nState == ssUP)
    {
        if (nGear == nCount - 1)
            return fTurn;
        const float fNext = GetGearTurnSpeed(nGear + 1);
        return InterpolateTurn(fTurn, fNext, GetGearSpeed(nGear), GetGearSpeed(nGear + 1), fVelocity, fNext);
    }
    if (nState == ssDOWN)
    {
        if (nGear == 0 || fVelocity > GetGearSpeed(nGear))
            return fTurn;
        return InterpolateTurn(GetGearTurnSpeed(nGear - 1), fTurn, GetGearSpeed(nGear - 1),
                               GetGearSpeed(nGear), fVelocity, fTurn);
    }
    return fTurn;
}

float CUnit::GetTargetSpeed()
{
    if (m_pAI == nullptr)
        return 0.0f;
    const CVector3& vUp = m_pAI->GetUp();
    if (vUp == m_vCachedNormal && m_fDirection == m_fCachedDirection && m_fVelocityLimit == m_fCachedLimit)
        return m_fCachedSpeed;
    m_vCachedNormal = vUp;
    m_fCachedDirection = m_fDirection;
    m_fCachedLimit = m_fVelocityLimit;

    // A flying or carrying unit keeps its limit; so will a client's unit walking with a carry set's
    // own gear animations, once the animation code gives units those sets.
    float fResult = m_fVelocityLimit;
    if (!m_pAI->IsFlying() && !m_pAI->IsCarryingEntity())
    {
        const float fSlope = std::clamp(90.0f - GetAngleToLand(), -MAX_SLOPE, MAX_SLOPE);
        const float fAdjusted =
            (1.0f + (fSlope >= 0.0f ? DOWNHILL_GAIN : UPHILL_GAIN) * fSlope) * m_fVelocityLimit;
        const float fWalk = m_pAI->GetWalkSpeed();
        const float fRun = m_pAI->GetRunSpeed();
        const float fTop = m_pAI->GetMaxSpeed();
        // The nearest of the three gear speeds; a tie goes to the lower one.
        if (fAdjusted < fWalk)
            fResult = fWalk;
        else if (fAdjusted < fRun)
            fResult = fRun - fAdjusted < fAdjusted - fWalk ? fRun : fWalk;
        else if (fAdjusted < fTop)
            fResult = fTop - fAdjusted < fAdjusted - fRun ? fTop : fRun;
        else
            fResult = fTop;
    }
    m_fCachedSpeed = fResult;
    return fResult;
}
