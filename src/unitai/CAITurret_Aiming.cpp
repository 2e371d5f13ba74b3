// A turret's aim: the barrel and target points, the distance to the target, the direction of a
// shot (straight, or ballistic with lead, spread by the weapon's dispersion), the angles from the
// barrel's rest direction to the shot, the horizontal limits and the aiming step.

#include "unitai/CAITurret.h"

#include "core/Geometry2D.h"
#include "core/Random.h"
#include "movement/FootprintTests.h"
#include "movement/Proximity.h"
#include "render/CModel.h"
#include "unitai/CAICinematic.h"
#include "unitai/TurretAiming.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CForceTable.h"
#include "units/SUnitDescription.h"

#include <cmath>

namespace
{
// Dispersion shrinks by a third for every crew level bonus, and to 0.7 while a hero of the second
// kind is near.
constexpr float CREW_BONUS_STEPS = 3.0f;
constexpr float HERO_SPREAD_FACTOR = 0.7f;
// Divisor that turns a NextRandom draw into a fraction of the full spread.
constexpr float RANDOM_RANGE = 32768.0f;

// Shared fallback for a missing owner, aim point or direction. A caller can't tell it from a real
// position at the world's origin.
const CVector3 ZERO(0.0f, 0.0f, 0.0f);

float ToRadians(float fDegrees)
{
    return fDegrees / GEOM_DEGREES_PER_RADIAN;
}

// The two behaviours in which the turret aims at the AI's m_AimPoint and needs no target entity.
bool IsFireAtPlace(int nBehaviour)
{
    return nBehaviour == tubSELECT_WEAPON_POINT || nBehaviour == tubFIRE_ON_POINT;
}

// v turned by fAngle radians about the unit axis k (Rodrigues); a zero axis leaves v as it is.
CVector3 TurnAbout(const CVector3& v, const CVector3& k, float fAngle)
{
    if (k.LengthSquared() == 0.0f)
        return v;
    const float fCos = std::cos(fAngle);
    const float fSin = std::sin(fAngle);
    // With k = (0, 0, 1), v = (1, 0, 0) and a quarter turn, the cosine terms vanish or multiply
    // zero, and k x v leaves (0, 1, 0).
    return v * fCos + k.Cross(v) * fSin + k * (k.Dot(v) * (1.0f - fCos));
}

// The horizontal angle of the direction in the frame of vAxis: atan2(-y, x), degrees.
float HorizontalAngleIn(const CMatrix3& frame, const CVector3& vDirection)
{
    // The minus sign makes a direction leaning towards row 1 negative: components (1, 1) on rows 0
    // and 1 give -45 degrees.
    return std::atan2(-vDirection.Dot(frame.GetRow(1)), vDirection.Dot(frame.GetRow(0))) *
           GEOM_DEGREES_PER_RADIAN;
}
} // namespace

// World position of the bone. It falls back to the owner's origin when the bone can't be resolved,
// and to the zero vector when there is no owner.
CVector3 CAITurret::GetBonePosition(int nBone) const
{
    CEntity* pOwner = m_pAI != nullptr ? m_pAI->GetOwner() : nullptr;
    if (pOwner == nullptr)
        return ZERO;
    CVector3 vPosition = pOwner->m_vOrigin;
    CMatrix3 mOrientation;
    if (!pOwner->GetBonePosition(nBone, vPosition, mOrientation))
        return pOwner->m_vOrigin;
    return vPosition;
}

// A target entity takes precedence over the ordered point, so m_AimPoint counts only while
// m_pTarget is null.
CVector3 CAITurret::GetTargetPoint() const
{
    if (m_pTarget != nullptr)
        return m_pTarget->m_vOrigin;
    if (m_pAI == nullptr)
        return ZERO;
    return CVector3(m_pAI->m_AimPoint.x, m_pAI->m_AimPoint.y, m_pAI->m_AimPoint.z);
}

// An entity without a cinematic AI, or a null one, counts as standing still and so gets no lead.
CVector3 CAITurret::GetVelocityOf(const CEntity* pEntity)
{
    const CAICinematic* pAI = pEntity != nullptr ? pEntity->GetAICinematic() : nullptr;
    return pAI != nullptr ? pAI->m_vVelocity : ZERO;
}

CVector3 CAITurret::GetTargetVelocity() const
{
    return GetVelocityOf(m_pTarget);
}

// Measures to the target, else to the ordered point, else to the host. When none of these applies,
// the previous distance stays.
void CAITurret::UpdateDistToTarget()
{
    CEntity* pOwner = m_pAI != nullptr ? m_pAI->GetOwner() : nullptr;
    if (pOwner == nullptr)
        return;
    // Seeded with the present distance, so an output left unwritten below changes nothing.
    float fGap3D = m_fDistToTarget;
    if (m_pTarget != nullptr)
    {
        GetEntitiesDistance(pOwner, m_pTarget, nullptr, nullptr, &fGap3D);
        m_fDistToTarget = fGap3D;
    }
    else if (IsFireAtPlace(m_pAI->GetBehaviour()))
        m_fDistToTarget = (GetTargetPoint() - GetBonePosition(m_nBarrelBone)).Length();
    else if (m_pAI->m_pHost != nullptr)
    {
        GetEntitiesDistance(pOwner, m_pAI->m_pHost, nullptr, nullptr, &fGap3D);
        m_fDistToTarget = fGap3D;
    }
}

bool CAITurret::IsRangedEngagement(const CEntity* pEntity) const
{
    if (pEntity == nullptr)
        return false;
    // A weapon that isn't ranged still counts as ranged here when the height bands of owner and
    // entity don't overlap; GetDistanceTo then picks the 3D gap.
    return IsMainWeaponRanged() ||
           !HeightBandsOverlap(m_pAI != nullptr ? m_pAI->GetOwner() : nullptr, pEntity);
}

float CAITurret::GetDistanceTo(CEntity* pEntity) const
{
    CEntity* pOwner = m_pAI != nullptr ? m_pAI->GetOwner() : nullptr;
    if (pEntity == nullptr || pOwner == nullptr)
        return 0.0f;
    float fCentre = 0.0f;
    float fGap = 0.0f;
    float fGap3D = 0.0f;
    GetEntitiesDistance(pOwner, pEntity, &fCentre, &fGap, &fGap3D);
    return IsRangedEngagement(pEntity) ? fGap3D : fGap;
}

// Direction for the weapon in hand (m_nSlotInHand), not for the slot chosen for the next attack.
// The ballistic solution needs a missile type with known flight data and a reachable target;
// otherwise the shot is straight and vVelocity has no effect.
CVector3 CAITurret::ComputeShotDirection(const CVector3& vBarrel, const CVector3& vTarget, bool bDispersion,
                                         const CVector3& vVelocity, CVector3* pAimPoint, CVector3* pArrival)
{
    const SForceParams* pForce = GetSlotForce(m_nSlotInHand);
    const SMissileDescription* pProjectile = pForce != nullptr && pForce->m_nMissileType != -1
                                                 ? FindProjectileFlight(pForce->m_nMissileType)
                                                 : nullptr;
    CVector3 vDirection;
    // A non-null pProjectile implies a non-null pForce, so the order of these two tests protects
    // the dereference.
    if (pProjectile == nullptr || !IsForceReachable(*pForce, vBarrel, vTarget))
    {
        const CVector3 vStraight = vTarget - vBarrel;
        const float fLengthSq = vStraight.LengthSquared();
        // When barrel and target nearly coincide, dividing by the length would blow up, so the
        // direction becomes zero.
        vDirection = fLengthSq < GEOM_ZERO_LENGTH_SQ ? ZERO : vStraight * (1.0f / std::sqrt(fLengthSq));
        if (pAimPoint != nullptr)
            *pAimPoint = vTarget;
        if (pArrival != nullptr)
            *pArrival = -vDirection;
        // Without a weapon in hand there is nothing to spread.
        if (pForce == nullptr)
            return vDirection;
    }
    else
        vDirection = ComputeBallisticAim(vBarrel, vTarget, vVelocity, pProjectile->m_fSpeed,
                                         pProjectile->m_fGravity, pAimPoint, pArrival);
    if (!bDispersion)
        return vDirection;
    const float fHero = m_pAI != nullptr && m_pAI->m_abHeroNear[1] != 0 ? HERO_SPREAD_FACTOR : 1.0f;
    // In radians. With a crew bonus of 1 and a dispersion of 3 degrees the spread is (1 - 1/3) * 3
    // = 2 degrees, or 1.4 with the hero near.
    float fSpread = (1.0f - static_cast<float>(GetCrewLevelBonus()) / CREW_BONUS_STEPS) * fHero *
                    pForce->m_fDispersion / GEOM_DEGREES_PER_RADIAN;
    // A crew bonus above 3 would turn the factor negative; such a crew shoots without spread.
    if (fSpread < 0.0f)
        fSpread = 0.0f;
    // Both draws are made whatever the spread, so that the sequence does not depend on it.
    const float fA1 = fSpread * 2.0f * static_cast<float>(NextRandom()) / RANDOM_RANGE - fSpread;
    // Maps a draw to the range from -fSpread up: 0 gives -fSpread and 16384 gives 0.
    const float fA2 = fSpread * 2.0f * static_cast<float>(NextRandom()) / RANDOM_RANGE - fSpread;
    const CMatrix3 frame = MakeFrameFromDirection(vDirection);
    // Both axes come from the frame of the undisturbed direction: row 2 swings the shot sideways,
    // row 1 up or down, each by its own draw.
    return TurnAbout(TurnAbout(vDirection, frame.GetRow(2), fA1), frame.GetRow(1), fA2);
}

// Returns degrees: x horizontal and y vertical from the barrel's rest axis, z the lead. The last
// result is cached because one tick may ask for the same aim several times.
CVector3 CAITurret::ComputeAimAngles(const CVector3& vBarrel, const CVector3& vTarget,
                                     const CVector3& vVelocity)
{
    const CEntity* pOwner = m_pAI != nullptr ? m_pAI->GetOwner() : nullptr;
    // The rest axis is stored relative to the owner, so it is turned into world space first. As
    // part of the cache key it also forces a new result when the unit turns.
    const CVector3 vAxis =
        pOwner != nullptr ? m_mBarrelRest.GetRow(0) * pOwner->m_mOrientation : m_mBarrelRest.GetRow(0);
    if (vVelocity == m_vCachedMotion && vBarrel == m_vCachedBarrel && vTarget == m_vCachedTarget &&
        vAxis == m_vCachedAxis)
        return m_vCachedAngles;
    m_vCachedMotion = vVelocity;
    m_vCachedBarrel = vBarrel;
    m_vCachedTarget = vTarget;
    m_vCachedAxis = vAxis;
    // Dispersion stays off: random draws would make the aim jitter and would advance the random
    // sequence on each cache miss.
    const CVector3 vShot = ComputeShotDirection(vBarrel, vTarget, false, vVelocity);
    const CMatrix3 rest = MakeFrameFromDirection(vAxis);
    const float x = vShot.Dot(rest.GetRow(0));
    const float y = vShot.Dot(rest.GetRow(1));
    const float z = vShot.Dot(rest.GetRow(2));
    const float fHorizontal = std::atan2(-y, x) * GEOM_DEGREES_PER_RADIAN;
    // Negated, so a shot above the rest axis has a negative vertical angle: x = 1, y = 0, z = 1
    // gives -45 degrees.
    const float fVertical = -std::atan2(z, std::sqrt(x * x + y * y)) * GEOM_DEGREES_PER_RADIAN;
    // The lead: how far the shot turns away from the straight line to the target point.
    CVector3 vStraight = vTarget - vBarrel;
    float fLead = 0.0f;
    if (vStraight.LengthSquared() >= GEOM_ZERO_LENGTH_SQ)
    {
        vStraight.Normalize();
        // A straight shot has the same direction as vStraight, so its lead is zero up to rounding;
        // a ballistic shot at a moving target can differ.
        fLead = HorizontalAngleIn(MakeFrameFromDirection(vStraight), vShot);
    }
    m_vCachedAngles = CVector3(fHorizontal, fVertical, fLead);
    return m_vCachedAngles;
}

// Zero angles also mean that there is nothing to aim at, so callers must check for a target or a
// fire-at-place order themselves.
CVector3 CAITurret::GetAimAngles()
{
    if (m_pAI == nullptr || (m_pTarget == nullptr && !IsFireAtPlace(m_pAI->GetBehaviour())))
        return ZERO;
    return ComputeAimAngles(GetBonePosition(m_nBarrelBone), GetTargetPoint(), GetTargetVelocity());
}

// Tests the direction of the shot, lead included, rather than the bare direction to the point.
// Both limits are inclusive and in degrees from the rest axis.
bool CAITurret::IsWithinHorizontalLimits(const CVector3& vPoint, const CVector3& vVelocity)
{
    const float fHorizontal = ComputeAimAngles(GetBonePosition(m_nBarrelBone), vPoint, vVelocity).x;
    return fHorizontal >= m_fHAngleMin && fHorizontal <= m_fHAngleMax;
}

// Tells whether the angle still to be turned fits the allowed range. With bTurn the model's
// controller is also sent towards the shot; without it the aim is only checked.
bool CAITurret::Aim(bool bTurn, bool bWide)
{
    const CVector3 vAngles = GetAimAngles();
    const float fH = vAngles.x;
    const float fV = vAngles.y;
    m_fVAngleOnTarget = fV;
    m_fHAngleOnTarget = fH;
    CEntity* pOwner = m_pAI != nullptr ? m_pAI->GetOwner() : nullptr;
    CModel* pModel = pOwner != nullptr ? pOwner->GetCurrentModel() : nullptr;
    float dH = 0.0f;
    float dV = 0.0f;
    if (m_nAimController != 0)
    {
        const bool bStanding = m_pAI == nullptr || m_pAI->m_Unit.m_fVelocity == 0.0f;
        // A turret that can't aim while moving leaves its controller alone until the unit stands
        // still.
        if (pModel != nullptr && bTurn && (m_bAimWhileMoving != 0 || bStanding))
            pModel->SetControllerAngles(m_nAimController, ToRadians(fH), ToRadians(fV));
        // Read back after the order above, so the differences below are what the controller still
        // has to turn.
        float fPresentH = 0.0f;
        float fPresentV = 0.0f;
        if (pModel != nullptr)
            pModel->GetControllerAngles(m_nAimController, &fPresentH, &fPresentV);
        // An axis not driven by the controller keeps a difference of 0 and counts as already
        // turned.
        if (m_bHAngleFromController != 0)
            dH = fH - fPresentH * GEOM_DEGREES_PER_RADIAN;
        if (m_bVAngleFromController != 0)
            dV = fV - fPresentV * GEOM_DEGREES_PER_RADIAN;
    }
    else if (m_pAI != nullptr && m_pAI->GetSpeedLevelCount() >= 2)
    {
        // The whole unit turns; the goal rules turn it, the aim only waits for it.
        const CVector3 vPoint = GetTargetPoint();
        // The heading includes the lead, so the unit waits until it faces where the shot must go.
        // Once it does, dH stays 0.
        if (!m_pAI->m_Unit.IsFacingPoint(SPoint2D{vPoint.x, vPoint.y}, GetRestHeading() + vAngles.z))
            dH = fH;
    }
    m_fVAngleBurrel = dV;
    const float fTolerance = bWide ? AIM_TOLERANCE_WIDE : AIM_TOLERANCE;
    float fHMin = 0.0f;
    float fHMax = 0.0f;
    float fVMin = 0.0f;
    float fVMax = 0.0f;
    const SWeaponSlot* pSlot = m_nCurrentSlot >= 0 && m_nCurrentSlot < m_aWeaponSlots.GetSize()
                                   ? &m_aWeaponSlots[m_nCurrentSlot]
                                   : nullptr;
    const uint32_t nAnimation = pSlot != nullptr && pSlot->m_pActionSlot != nullptr
                                    ? static_cast<uint32_t>(pSlot->m_pActionSlot->m_nAnimation)
                                    : 0;
    // An attack animation brings its own aim range, read from the model in radians. If the model
    // can't supply it, the range shrinks to zero and only the tolerance is left.
    if (nAnimation != 0)
    {
        uint32_t dwFlags = 0;
        if (pModel != nullptr &&
            pModel->GetAimedAnimationInfo(nAnimation, &dwFlags, &fHMin, &fHMax, &fVMin, &fVMax))
        {
            fHMin *= GEOM_DEGREES_PER_RADIAN;
            fHMax *= GEOM_DEGREES_PER_RADIAN;
            fVMin *= GEOM_DEGREES_PER_RADIAN;
            fVMax *= GEOM_DEGREES_PER_RADIAN;
        }
        else
            fHMin = fHMax = fVMin = fVMax = 0.0f;
    }
    else if (m_nAimController == 0)
    {
        // Without an animation or a controller the turret's own limits apply. With a controller
        // but no animation the range stays zero, so the controller must have nearly arrived.
        fHMin = m_fHAngleMin;
        fHMax = m_fHAngleMax;
        fVMin = m_fVAngleMin;
        fVMax = m_fVAngleMax;
    }
    // The comparisons are strict: with a zero range and a tolerance of 2 degrees, a remaining 1.9
    // passes and 2 does not.
    return dH > fHMin - fTolerance && dH < fHMax + fTolerance && dV > fVMin - fTolerance &&
           dV < fVMax + fTolerance;
}
