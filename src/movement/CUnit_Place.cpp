// The locomotion controller's binding and place: Init, the navigation position, the heading and
// bearing, the reach square, the braking corridor and the facing test.

#include "movement/CUnit.h"

#include "core/CMatrix3.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr float RADIANS_PER_DEGREE = 0.017453292f;
// The reach square's half side is at least half the diameter plus this.
constexpr float REACH_MARGIN = 2.0f;
// A stop distance below this leaves the corridor a point.
constexpr float MIN_STOP_DISTANCE = 0.0001f;
// Steering points closer than this in every coordinate are the same point.
constexpr float SAME_POINT = 0.001f;

// cos and sin of a heading given in degrees. A step asks for its braking corridor and then for its
// braking point at the same heading: the last answer is kept and given again for the same bits.
SPoint2D HeadingVector(float fAngleDegrees)
{
    // The flag is needed because the bits of heading 0.0 are themselves zero: without it, a first
    // call with 0 degrees would match the initial key and return (0, 0) instead of (1, 0).
    thread_local bool s_bKept = false;
    thread_local uint32_t s_nKeptBits = 0;
    thread_local SPoint2D s_vKept = {0.0f, 0.0f};
    uint32_t nBits = 0;
    // Comparing bits instead of floats lets a NaN match itself and keeps 0.0 and -0.0 apart.
    std::memcpy(&nBits, &fAngleDegrees, sizeof(nBits));
    if (s_bKept && nBits == s_nKeptBits)
        return s_vKept;
    const float fAngle = fAngleDegrees * RADIANS_PER_DEGREE;
    s_vKept = {std::cos(fAngle), std::sin(fAngle)};
    s_nKeptBits = nBits;
    s_bKept = true;
    return s_vKept;
}
// SetReach with the unit's half size given.
void SetReachSquare(CUnit::SReach& reach, float fX, float fY, float fRadius, float fHalfSize)
{
    // With a half size of 3 and a radius of 0, the half side becomes 5 and the side 10.
    fRadius = std::max(fRadius, fHalfSize + REACH_MARGIN);
    // The top is the largest y and the left the smallest x, so the square extends down and right
    // from that corner, centred on the given point.
    reach.m_fTop = fY + fRadius;
    reach.m_fLeft = fX - fRadius;
    reach.m_fSide = 2.0f * fRadius;
}
} // namespace

void CUnit::Init(IMoveAsker* pAI)
{
    m_pAI = pAI;
    m_SpeedState = ssNORM;
    m_TurnState = tsNORM;
    m_nGear = 0;
    CEntity* pEntity = GetEntity();
    if (pEntity != nullptr)
    {
        const CVector3 vAxis = pEntity->m_mOrientation.GetRow(0);
        SetDirectionFromVector(vAxis.x, vAxis.y);
    }
    // Bearing and wanted direction start equal to the heading, so there is no turn left over for
    // the first step.
    m_fBearing = m_fDirection;
    m_fWantedDirection = m_fDirection;
    const int nCount = GetGearCount();
    if (nCount > 0)
    {
        m_fBrakingDistance = GetBrakingDistanceFrom(GetGearSpeed(nCount - 1));
        m_fVelocityLimit = m_pAI->GetCurrentSpeed();
        // The starting velocity has to match gear 0, chosen above, while the braking distance is
        // taken from the top gear.
        m_fVelocity = GetGearSpeed(0);
    }
    else
    {
        m_fBrakingDistance = 0.0f;
        m_fVelocityLimit = 0.0f;
        m_fVelocity = 0.0f;
    }
    m_fStopDistance = 0.0f;
    m_fTurnStep = 0.0f;
    if (pEntity != nullptr)
        m_vPosition = pEntity->m_vOrigin;
    // A zero radius leaves SetReachSquare to apply its minimum, since no stop distance is known
    // yet.
    SetReach(m_vPosition.x, m_vPosition.y, 0.0f);
}

float CUnit::GetEntitySize() const
{
    const CEntity* pEntity = GetEntity();
    return pEntity != nullptr ? pEntity->GetDiameter() : 0.0f;
}

float CUnit::GetEntityHalfSize() const
{
    return GetEntitySize() / 2.0f;
}

void CUnit::GetNavPosition(SNavPoint& point) const
{
    point.x = m_vPosition.x;
    point.y = m_vPosition.y;
    point.z = m_vPosition.z;
    const CEntity* pPlatform = m_pAI != nullptr ? m_pAI->GetPlatform() : nullptr;
    point.m_nOwner = pPlatform != nullptr ? static_cast<int32_t>(pPlatform->m_dwId) : -1;
    point.m_nSurface = pPlatform != nullptr ? m_pAI->GetPlatformContour() : 0;
}

void CUnit::GetVelocityVector(SPoint2D& vOut, float fTime) const
{
    const float fAngle = m_fDirection * RADIANS_PER_DEGREE;
    vOut = SPoint2D{std::cos(fAngle), std::sin(fAngle)} * (m_fVelocity * fTime);
}

void CUnit::GetTopSpeedVector(SPoint2D& vOut, float fTime) const
{
    const int nCount = GetGearCount();
    if (nCount == 0)
    {
        // Returning here keeps nCount - 1 from asking for gear -1.
        vOut = {0.0f, 0.0f};
        return;
    }
    const float fAngle = m_fDirection * RADIANS_PER_DEGREE;
    vOut = SPoint2D{std::cos(fAngle), std::sin(fAngle)} * (GetGearSpeed(nCount - 1) * fTime);
}

void CUnit::GetPointAhead(SPoint2D& vOut, float fX, float fY, float fDistance, float fAngleDegrees)
{
    const SPoint2D vAhead = HeadingVector(fAngleDegrees);
    vOut = {fX + fDistance * vAhead.x, fY + fDistance * vAhead.y};
}

void CUnit::SetDirection(float fDegrees)
{
    m_fDirection = NormalizeAngle(fDegrees);
}

void CUnit::SetDirectionFromVector(float fX, float fY)
{
    m_fDirection = NormalizeAngle(std::atan2(fY, fX) * GEOM_DEGREES_PER_RADIAN);
}

void CUnit::SetFreePoint(const CVector3& vPoint)
{
    // The flag is raised even when the point is unchanged; only the copy is skipped.
    m_bFreePointSet = 1;
    if (!(vPoint == m_vFreePoint))
        m_vFreePoint = vPoint;
}

void CUnit::SetTargetPoint(const CVector3& vPoint)
{
    // The comparison is with the stored point, not the last request, so a slow drift is ignored
    // until it adds up to 0.001 in one coordinate.
    if (std::fabs(vPoint.x - m_vTargetPoint.x) >= SAME_POINT ||
        std::fabs(vPoint.y - m_vTargetPoint.y) >= SAME_POINT ||
        std::fabs(vPoint.z - m_vTargetPoint.z) >= SAME_POINT)
        m_vTargetPoint = vPoint;
}

void CUnit::UpdateBearing()
{
    const float fX = m_vTargetPoint.x - m_vPosition.x;
    const float fY = m_vTargetPoint.y - m_vPosition.y;
    // Height is left out: a target 3 along x and 4 along y away gives distance 5 and a bearing of
    // about 53 degrees.
    m_fTargetDistance = std::sqrt(fX * fX + fY * fY);
    m_fBearing = NormalizeAngle(std::atan2(fY, fX) * GEOM_DEGREES_PER_RADIAN);
}

const SPoint2D* CUnit::GetStepQuad(int& nCount) const
{
    nCount = 4;
    return m_aStepQuad;
}

float CUnit::GetAngleToLand() const
{
    if (m_pAI == nullptr)
        return 90.0f;
    const float fAngle = m_fDirection * RADIANS_PER_DEGREE;
    const CVector3& vUp = m_pAI->GetUp();
    // The clamp stops rounding from pushing acos outside its domain. A vertical normal gives 90
    // degrees; one leaning towards the heading gives less, which GetTargetSpeed reads as downhill.
    const float fDot = std::clamp(std::cos(fAngle) * vUp.x + std::sin(fAngle) * vUp.y, -1.0f, 1.0f);
    return std::acos(fDot) * GEOM_DEGREES_PER_RADIAN;
}

void CUnit::SetReach(float fX, float fY, float fRadius)
{
    SetReachSquare(m_Reach, fX, fY, fRadius, GetEntityHalfSize());
}

void CUnit::UpdateStepQuad(float fX, float fY, float fVelocity, float fHeadingDegrees, float fDistance)
{
    const float fHalfSize = GetEntityHalfSize();
    // Without a braking rate (no gears, or a table without Braking) the unit stops within itself.
    m_fStopDistance = GetBrakingDistanceFrom(fVelocity) + fHalfSize;
    // A zero or negative distance means no cap. With braking distance 6, half size 1 and distance
    // 4, the result is 4.
    if (fDistance > 0.0f)
        m_fStopDistance = std::min(m_fStopDistance, fDistance);
    if (std::fabs(m_fStopDistance) < MIN_STOP_DISTANCE)
    {
        std::fill(std::begin(m_aStepQuad), std::end(m_aStepQuad), SPoint2D{fX, fY});
    }
    else
    {
        const SPoint2D vAhead = HeadingVector(fHeadingDegrees);
        const SPoint2D vStart = {fX, fY};
        const SPoint2D vEnd = vStart + vAhead * m_fStopDistance;
        // This is the heading turned 90 degrees left. At the origin with heading 0, half size 1
        // and stop distance 5, the corners run (0, 1), (5, 1), (5, -1), (0, -1).
        const SPoint2D vLeft = SPoint2D{-vAhead.y, vAhead.x} * fHalfSize;
        m_aStepQuad[0] = vStart + vLeft;
        m_aStepQuad[1] = vEnd + vLeft;
        m_aStepQuad[2] = vEnd - vLeft;
        m_aStepQuad[3] = vStart - vLeft;
    }
    SetReachSquare(m_Reach, fX, fY, m_fStopDistance, fHalfSize);
}

bool CUnit::IsFacingPoint(const SPoint2D& point, float fOffset) const
{
    const float fAngle =
        std::atan2(point.y - m_vPosition.y, point.x - m_vPosition.x) * GEOM_DEGREES_PER_RADIAN + fOffset;
    // The loose tolerance accepts up to 0.1 degrees and refuses more than 0.5; between them
    // m_fTargetDistance and m_fLookAhead decide, so both must be current.
    return IsHeadingWithin(NormalizeAngle(fAngle), false);
}
