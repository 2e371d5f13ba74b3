// A turret's decisions about whom and with what to fight: the attack and heal tests of a weapon,
// its reach (with the unit's own way during the attack's wind-up), the weapon for the present
// target, the target itself, and the line of fire, cached per pair of thing ids.

#include "unitai/CAITurret.h"

#include "core/CVector3.h"
#include "core/GameSession.h"
#include "movement/CLineOfSightCache.h"
#include "movement/Proximity.h"
#include "things/CThingGrid.h"
#include "things/RayFilters.h"
#include "things/WorldLinks.h"
#include "unitai/CAICinematic.h"
#include "unitai/EntityVulnerability.h"
#include "unitai/OrderTargets.h"
#include "unitai/TurretAiming.h"
#include "units/AreEnemies.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CForceTable.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below this AI power every line of fire counts as free.
constexpr float LOW_AI_POWER = 0.1f;
// Above this AI power a close-combat weapon asks whether the target's place can be reached.
constexpr float REACH_TEST_AI_POWER = 0.9f;
// Animation frames run at this rate.
constexpr float FRAMES_PER_SECOND = 30.0f;
// The target point is lifted off the ground by this much before the reach and line tests.
constexpr float TARGET_LIFT = 0.1f;
// A fixed mount's present target yields only to a candidate nearer by more than this (squared
// distance).
constexpr float KEEP_TARGET_MARGIN = 0.25f;
// Below these distances to the target the line of fire is not tested.
constexpr float NO_LINE_TEST_DISTANCE = 1.0f;
// The cached test towards an entity uses the limit above, the test towards a bare point uses this
// one. Both are compared with m_fDistToTarget, not with a distance worked out to the entity or
// point passed in.
constexpr float NO_POINT_LINE_TEST_DISTANCE = 0.3f;

// Switches CanEngage and ChooseWeapon from hurting weapons to healing ones.
bool IsHealBehaviour(int nBehaviour)
{
    return nBehaviour == tubAPPROACH_FOR_CURE || nBehaviour == tubCURE_HIM || nBehaviour == tubASSAULT_CURE;
}

// Sitting in something: driving, manning a gun, riding as a passenger or aboard a landing ship.
bool IsInsideHost(int nBehaviour)
{
    return nBehaviour == tubDRIVE || nBehaviour == tubGUNNER_PASSIVE || nBehaviour == tubPASSENGER ||
           nBehaviour == tubLANDINGSHIP_PASSENGER;
}

bool IsMissile(const CThing* pThing)
{
    return (pThing->m_dwClassBits & cbMISSILE) != 0;
}

float DistanceSq(const CVector3& a, const CVector3& b)
{
    return (a - b).LengthSquared();
}

// What a ray hit stands for: the first entity with a unit AI up its chain, else the thing itself.
CThing* ResolveHit(CThing* pHit)
{
    CEntity* pWithAI = FindEntityWithAI(pHit);
    return pWithAI != nullptr ? static_cast<CThing*>(pWithAI) : pHit;
}

// A ray of the unit's line of fire: 1 nothing hit, 0 the landscape, -1 a thing (into *ppThing,
// resolved to its unit).
int CastFireRay(CEntity& owner, const CVector3& vFrom, const CVector3& vTo, uint32_t dwFlags,
                CThing** ppThing)
{
    // *ppThing is written only when -1 is returned, so callers must not read it for 0 or 1.
    // Without a grid the way counts as free.
    CThingGrid* pGrid = GetWorldMainGrid();
    if (pGrid == nullptr)
        return 1;
    CThing* pHit = nullptr;
    if (!pGrid->RayCast(vFrom, vTo, dwFlags, MakeRayFilterShot(&owner), nullptr, nullptr, &pHit))
        return 1;
    if (pHit == nullptr)
        return 0;
    *ppThing = ResolveHit(pHit);
    return -1;
}
} // namespace

// Asks whether the slot's weapon could hurt this entity at all. Reload time and IsSlotUsable are
// left to the callers. Ranged weapons are then judged by distance, close ones by height, by
// whether the target sits inside something, and by whether it can be reached.
bool CAITurret::CanSlotAttack(int nSlot, const CEntity* pEntity) const
{
    const CEntity* pOwner = m_pAI != nullptr ? m_pAI->GetOwner() : nullptr;
    if (pEntity == nullptr || pEntity == pOwner || pOwner == nullptr)
        return false;
    const SForceParams* pForce = GetSlotForce(nSlot);
    if (pForce == nullptr)
        return false;
    const float fMaxDamage = GetMaxDamage(nSlot, *pForce);
    // Written as a negated comparison so that zero, negative (healing) and NaN damage are all
    // refused.
    if (!(fMaxDamage > 0.0f) || !IsEntityVulnerable(pEntity, fMaxDamage))
        return false;
    const CAICinematic* pTargetAI = pEntity->GetAICinematic();
    if (IsRangedForce(*pForce))
    {
        const float fDistance = (GetBonePosition(m_nBarrelBone) - pEntity->m_vOrigin).Length();
        // A faster rider of this unit would be left behind by any shot at such close range.
        if (fDistance < pForce->m_fDistanceMin && pTargetAI != nullptr && pTargetAI->m_pHost == pOwner &&
            pTargetAI->GetMaxSpeed() > m_pAI->GetMaxSpeed())
            return false;
        // A unit that cannot close in or back off shoots only within its distances.
        if (m_pAI->GetSpeedLevelCount() < 2 &&
            (fDistance < pForce->m_fDistanceMin ||
             fDistance > pForce->m_fDistanceMax * m_aWeaponSlots[nSlot].m_fDistanceFactor))
            return false;
        // Apart from the rider case above, a unit with two or more speed levels passes at any
        // distance, because it can still move into range. CanSlotReach does the strict range test
        // later.
        return true;
    }
    // From here on the weapon is a close one: a unit that is not flying cannot strike a target
    // above the ground.
    if (!m_pAI->IsFlying() && pEntity->GetAltitude() > 0.0f)
        return false;
    // Crew and passengers cannot be struck directly by a close weapon while they sit in their
    // host.
    if (pTargetAI != nullptr && IsInsideHost(pTargetAI->GetBehaviour()))
        return false;
    if (GetAIPower() > REACH_TEST_AI_POWER)
    {
        if (!m_pAI->IsReachable(OrderTargets::GetNavPosition(*pEntity), false, pEntity))
            return false;
    }
    return true;
}

// The healing counterpart of CanSlotAttack. It has no vulnerability or reachability test, but it
// turns away the dead and dying.
bool CAITurret::CanSlotHeal(int nSlot, const CEntity* pEntity) const
{
    const CEntity* pOwner = m_pAI != nullptr ? m_pAI->GetOwner() : nullptr;
    if (pEntity == nullptr || pEntity == pOwner || pOwner == nullptr)
        return false;
    // A maximum below zero marks a healing weapon. Bonuses are already in the figure, so it is the
    // sum that must stay negative: a ranged power of -20 with an addition of 5 gives -15 and still
    // heals.
    if (!(GetMaxDamage(nSlot) < 0.0f) || EntityRefs::IsDeadOrDying(pEntity))
        return false;
    const SForceParams* pForce = GetSlotForce(nSlot);
    if (pForce == nullptr)
        return false;
    // Every force type except side by side is held to the distance limits, and then only on a unit
    // with fewer than two speed levels. The side by side type gets just the height test.
    if (pForce->m_nType != ftSIDEBYSIDE)
    {
        const float fDistance = (GetBonePosition(m_nBarrelBone) - pEntity->m_vOrigin).Length();
        if (m_pAI->GetSpeedLevelCount() < 2 &&
            (fDistance < pForce->m_fDistanceMin ||
             fDistance > pForce->m_fDistanceMax * m_aWeaponSlots[nSlot].m_fDistanceFactor))
            return false;
    }
    else if (!m_pAI->IsFlying() && pEntity->GetAltitude() > 0.0f)
        return false;
    return true;
}

bool CAITurret::CanAttackEntity(const CEntity* pEntity) const
{
    return FindSlotForTarget(pEntity) != -1;
}

bool CAITurret::CanHealEntity(const CEntity* pEntity) const
{
    if (pEntity == nullptr)
        return false;
    for (int i = 0; i < m_aWeaponSlots.GetSize(); ++i)
        if (IsSlotUsable(i) && CanSlotHeal(i, pEntity))
            return true;
    return false;
}

bool CAITurret::CanEngage(const CEntity* pEntity) const
{
    if (pEntity == nullptr || m_pAI == nullptr)
        return false;
    // The present behaviour picks the question, so the same friend or enemy can be a valid target
    // under one order and not under another.
    return IsHealBehaviour(m_pAI->GetBehaviour()) ? CanHealEntity(pEntity) : CanAttackEntity(pEntity);
}

int CAITurret::FindSlotForTarget(const CEntity* pEntity) const
{
    if (pEntity == nullptr)
        return -1;
    // The first fitting slot wins, which makes the order of the slots an order of preference.
    for (int i = 0; i < m_aWeaponSlots.GetSize(); ++i)
        if (IsSlotUsable(i) && CanSlotAttack(i, pEntity))
            return i;
    return -1;
}

bool CAITurret::CanWeaponAttack(int nForce, const CEntity* pEntity) const
{
    if (pEntity == nullptr || nForce == -1)
        return false;
    // Only the first usable slot carrying this weapon is tested, even if a later slot carries the
    // same one.
    const int nSlot = FindUsableSlot(nForce);
    return nSlot != -1 && CanSlotAttack(nSlot, pEntity);
}

// Tells whether the target lies within the slot's range, looking ahead to the moment of the first
// shot if the weapon can be used on the move. Reload time and damage are not asked about;
// SelectSlot adds the reload test.
bool CAITurret::CanSlotReach(int nSlot, float fDistance, const CVector3& vTargetPoint,
                             const CEntity* pTarget) const
{
    if (!IsSlotUsable(nSlot) || m_pAI == nullptr || m_pAI->GetOwner() == nullptr)
        return false;
    const SForceParams* pForce = GetSlotForce(nSlot);
    if (pForce == nullptr)
        return false;
    const SWeaponSlot& slot = m_aWeaponSlots[nSlot];
    CUnit& unit = m_pAI->m_Unit;
    float fEffective = fDistance;
    // The look-ahead applies only to a weapon usable on the move, on a unit that is moving now and
    // whose attack has an animation. In all other cases the plain distance counts.
    if (pForce->m_bMovable != 0 && unit.m_fVelocity > 0.0f && slot.m_pActionSlot != nullptr &&
        slot.m_pActionSlot->m_nAnimation != 0)
    {
        // The unit keeps moving while the attack winds up to its first fire frame: it closes in
        // by its own way, less the way the target makes along the unit's heading meanwhile.
        const std::vector<SAIFireFrame>& aFrames = slot.m_pActionSlot->m_aFireFrames;
        // Frames become seconds: a first fire frame of 15 gives 15 / 30 = 0.5 seconds. An attack
        // without fire frames has a wind-up of zero.
        const float fWindUp = aFrames.empty() ? 0.0f : aFrames.front().m_fFrame / FRAMES_PER_SECOND;
        const float fOwnWay = unit.GetTravelDistance(fWindUp);
        float fClosing = fOwnWay;
        const CAICinematic* pTargetAI = pTarget != nullptr ? pTarget->GetAICinematic() : nullptr;
        if (pTargetAI != nullptr)
        {
            const CVector3& vTargetVelocity = pTargetAI->m_vVelocity;
            // The heading is needed only when the unit covers some ground. With no way of its own,
            // the target's whole speed is counted as moving off, whatever its direction, which is
            // the stricter assumption.
            if (fOwnWay != 0.0f)
            {
                SPoint2D vHeading;
                unit.GetVelocityVector(vHeading, 1.0f);
                // Dividing by the length turns the projection into the target's speed along the
                // heading, whatever length the vector has. A zero length would divide by zero, so
                // it counts as no movement along the heading.
                const float fLength = std::sqrt(vHeading.x * vHeading.x + vHeading.y * vHeading.y);
                const float fAlong = fLength > 0.0f
                                         ? (vTargetVelocity.x * vHeading.x + vTargetVelocity.y * vHeading.y) /
                                               fLength * fWindUp
                                         : 0.0f;
                // With a wind-up of 0.5, an own way of 4 and a target moving off at 2 per second
                // along the heading, fAlong is 1 and fClosing is 3. A target coming towards the
                // unit gives a negative fAlong and so a larger fClosing.
                fClosing = fOwnWay - fAlong;
            }
            else
                fClosing = -(vTargetVelocity.Length() * fWindUp);
        }
        // Continuing the example, a distance of 12 becomes an effective 9. If the target gets away
        // faster than the unit follows, fClosing is negative and the effective distance grows.
        fEffective = fDistance - fClosing;
    }
    // The far limit is checked against the predicted distance, the near limit against the present
    // one. With limits of 3 and 10 and a factor of 1, a distance of 12 with an effective 9 passes,
    // while a present distance of 2 fails whatever the prediction says.
    if (fEffective > pForce->m_fDistanceMax * slot.m_fDistanceFactor || fDistance < pForce->m_fDistanceMin)
        return false;
    return IsForceReachable(*pForce, GetShotStart(), vTargetPoint + CVector3(0.0f, 0.0f, TARGET_LIFT));
}

// Asks about range only: whether a weapon in reach could hurt or heal the entity, or has reloaded,
// is not checked. The distance runs between the two origins, not from the barrel bone.
bool CAITurret::CanReach(const CEntity* pEntity) const
{
    if (pEntity == nullptr || m_pAI == nullptr || m_pAI->GetOwner() == nullptr)
        return false;
    const float fDistance = (m_pAI->GetOwner()->m_vOrigin - pEntity->m_vOrigin).Length();
    for (int i = 0; i < m_aWeaponSlots.GetSize(); ++i)
        if (CanSlotReach(i, fDistance, pEntity->m_vOrigin, pEntity))
            return true;
    return false;
}

// Returns a slot that can act at this moment, or -1. Since -1 covers both "out of reach" and "in
// reach but reloading", m_bTargetInReach is set beside it to tell the two apart.
int CAITurret::SelectSlot(bool bByOrder, bool bHeal, const CVector3& vTargetPoint, const CEntity* pTarget,
                          float fDistance)
{
    // CanFireAtNow and CanHealNowEntity come through here too, so the flag describes the target
    // tested last, which need not be m_pTarget.
    m_bTargetInReach = 0;
    if (bByOrder)
    {
        // An ordered weapon is the only one considered: if it is missing or cannot reach, no other
        // slot steps in.
        const int nSlot = m_pAI != nullptr ? FindUsableSlot(m_pAI->m_nSelectedWeapon) : -1;
        if (nSlot == -1)
            return -1;
        const bool bReaches = CanSlotReach(nSlot, fDistance, vTargetPoint, pTarget);
        m_bTargetInReach = bReaches ? 1 : 0;
        // A timer below zero means ready; at exactly zero the weapon still waits.
        return bReaches && m_aWeaponSlots[nSlot].m_fReloadTimer < 0.0f ? nSlot : -1;
    }
    for (int i = 0; i < m_aWeaponSlots.GetSize(); ++i)
    {
        const SWeaponSlot& slot = m_aWeaponSlots[i];
        // Healing and hurting weapons never swap roles, and a weapon of limited ammunition is
        // used only when an order names it.
        const bool bRole = bHeal ? slot.m_fDamagePerSecond < 0.0f : slot.m_fDamagePerSecond > 0.0f;
        if (!bRole || slot.m_Info.m_nAmmoCapacity != -1 || !CanSlotReach(i, fDistance, vTargetPoint, pTarget))
            continue;
        // The flag is set before the timer is looked at, and the search goes on past a reloading
        // slot. If slot 0 reaches with a timer of 0.4 and slot 1 reaches with -0.1, slot 1 is
        // returned; if both are reloading, the result is -1 with the flag set.
        m_bTargetInReach = 1;
        if (slot.m_fReloadTimer < 0.0f)
            return i;
    }
    return -1;
}

// Works from the target, target point and distance as they stand, so these must be up to date
// before the call.
void CAITurret::ChooseWeapon()
{
    if (m_pAI == nullptr)
        return;
    const int nBehaviour = m_pAI->GetBehaviour();
    const bool bByOrder = Behaviours::IsWeaponSelection(nBehaviour);
    const int nSlot =
        SelectSlot(bByOrder, IsHealBehaviour(nBehaviour), GetTargetPoint(), m_pTarget, m_fDistToTarget);
    // While the weapon is still being taken in hand no slot is chosen yet.
    m_nCurrentSlot = nSlot != -1 && TakeWeapon(nSlot) ? nSlot : -1;
}

// Tries the host first when a kill, weapon or cure order is in force, then walks a candidate list
// and takes the first entry that passes. The walk ends in SetTarget, with null if nothing passes.
void CAITurret::ChooseTarget()
{
    if (m_pAI == nullptr || m_pAI->GetOwner() == nullptr)
        return;
    const int nBehaviour = m_pAI->GetBehaviour();
    CEntity* pHost = m_pAI->m_pHost;
    // Being host is not enough: it must also be open to attack and within the mount's horizontal
    // limits. Otherwise the search goes on to the candidates.
    if (pHost != nullptr && (nBehaviour == tubKILL_HIM || nBehaviour == tubSELECT_WEAPON_ENTITY) &&
        CanAttackEntity(pHost) && IsWithinHorizontalLimits(pHost->m_vOrigin, GetVelocityOf(pHost)))
    {
        SetTarget(pHost);
        return;
    }
    if (pHost != nullptr && nBehaviour == tubCURE_HIM && CanHealEntity(pHost) &&
        IsWithinHorizontalLimits(pHost->m_vOrigin, GetVelocityOf(pHost)))
    {
        SetTarget(pHost);
        return;
    }
    const bool bHeal = nBehaviour == tubAPPROACH_FOR_CURE || nBehaviour == tubASSAULT_CURE;
    const CEntityVector& aCandidates = bHeal ? m_pAI->m_aWoundedFriends : m_pAI->m_aEnemies;
    auto passes = [&](CEntity* pEntity)
    {
        return (bHeal ? CanHealEntity(pEntity) : CanAttackEntity(pEntity)) &&
               IsWithinHorizontalLimits(pEntity->m_vOrigin, GetVelocityOf(pEntity));
    };
    // A fixed mount keeps its present target while it stays valid, unless another is clearly nearer.
    const CVector3& vUnit = m_pAI->GetOwner()->m_vOrigin;
    // The present target is kept only if it is still in the list and passes the same tests as a
    // newcomer.
    CEntity* pPresent = m_pTarget;
    const bool bKeep = m_pAI->GetSpeedLevelCount() < 2 && pPresent != nullptr &&
                       aCandidates.Find(pPresent) >= 0 && passes(pPresent);
    const float fPresentSq = bKeep ? DistanceSq(pPresent->m_vOrigin, vUnit) : 0.0f;
    for (int i = 0; i < aCandidates.GetSize(); ++i)
    {
        CEntity* pCandidate = aCandidates.GetAt(i);
        // Reaching the present target means that no entry before it was both clearly nearer and
        // valid. Entries after it are not looked at, so the order of the list matters.
        if (bKeep && pCandidate == pPresent)
        {
            SetTarget(pPresent);
            return;
        }
        // Squared distances are compared: with the present target at 5 the bar is 25 - 0.25 =
        // 24.75, so a rival must be nearer than about 4.97. This keeps the mount from swinging
        // between two targets at nearly equal distance.
        if (bKeep && !(DistanceSq(pCandidate->m_vOrigin, vUnit) < fPresentSq - KEEP_TARGET_MARGIN))
            continue;
        if (passes(pCandidate))
        {
            SetTarget(pCandidate);
            return;
        }
    }
    // A former target that no longer passes is let go here, along with its reference.
    SetTarget(nullptr);
}

void CAITurret::SetTarget(CEntity* pEntity)
{
    // The new reference is taken before the old one is released. In the other order, setting the
    // same entity again could destroy it when the turret holds the last reference.
    AddRefTo(pEntity);
    ReleaseRef(m_pTarget);
    m_pTarget = pEntity;
}

// Joins three questions: can the entity be attacked, is a weapon in reach and reloaded, and is the
// line of fire free. Limited ammunition does not count here, because SelectSlot is called without
// an order.
bool CAITurret::CanFireAtNow(CEntity* pEntity)
{
    if (pEntity == nullptr || !CanAttackEntity(pEntity) ||
        SelectSlot(false, false, pEntity->m_vOrigin, pEntity, GetDistanceTo(pEntity)) == -1)
        return false;
    // The line of fire is asked for the main weapon's slot, not for the slot SelectSlot found.
    const int nMain = GetMainSlot();
    return nMain != -1 && IsShotLineFreeCached(nMain, pEntity);
}

// Healing needs reach and a reloaded weapon but, unlike firing, no free line.
bool CAITurret::CanHealNowEntity(CEntity* pEntity)
{
    return pEntity != nullptr && CanHealEntity(pEntity) &&
           SelectSlot(false, true, pEntity->m_vOrigin, pEntity, GetDistanceTo(pEntity)) != -1;
}

bool CAITurret::IsTargetInSectorRange() const
{
    if (m_nCurrentSlot == -1)
        return false;
    float fMin = 0.0f;
    float fMax = 0.0f;
    GetSlotDistances(m_nCurrentSlot, fMin, fMax);
    // The far limit is doubled on purpose of a wider zone: with distances of 2 and 10, a target at
    // 15 still counts and one at 21 does not.
    return fMin <= m_fDistToTarget && m_fDistToTarget <= 2.0f * fMax;
}

// Returns 1 for a free line and 0 for a blocked one. A ray that meets nothing is free and one that
// meets the landscape is blocked; if it meets a thing, the answer depends on what that thing is.
int CAITurret::TestShotLine(int nSlot, CEntity* pEntity)
{
    if (pEntity == nullptr || m_pAI == nullptr || m_pAI->GetOwner() == nullptr)
        return 0;
    if (GetAIPower() < LOW_AI_POWER)
        return 1;
    CEntity& owner = *m_pAI->GetOwner();
    const CVector3 vStart = GetShotStart();
    CVector3 vAim = pEntity->m_vOrigin;
    // Called for vAim alone; the returned direction is not used. The target's velocity goes in, so
    // the ray runs to the aim point worked out for a moving target and not simply to its present
    // origin.
    ComputeShotDirection(vStart, pEntity->m_vOrigin, false, GetVelocityOf(pEntity), &vAim);
    const CAICinematic* pTargetAI = pEntity->GetAICinematic();
    const uint32_t dwFlags =
        std::max(m_pAI->GetShotRayFlags(), pTargetAI != nullptr ? pTargetAI->GetShotRayFlags() : 0u);
    CThing* pHit = nullptr;
    const int nRay = CastFireRay(owner, vStart, vAim, dwFlags, &pHit);
    if (nRay >= 0)
        return nRay;
    // A missile in the way will not stay there, so it does not block the line.
    if (IsMissile(pHit))
        return 1;
    const CEntity* pHitEntity = dynamic_cast<const CEntity*>(pHit);
    // Another enemy standing in front of the target does not block the line, since the shot is
    // still well spent. Anything that is neither the target nor an enemy does.
    if (pHitEntity == nullptr || (pHitEntity != pEntity && !AreEnemies(&owner, pHitEntity)))
        return 0;
    // Vulnerability is asked of the entity the ray met, which may be an enemy in front of the
    // intended target.
    return IsEntityVulnerable(pHitEntity, GetMaxDamage(nSlot)) ? 1 : 0;
}

// Checks a curved flight with two straight rays: one from the muzzle along the launch direction
// and one back from the aim point along the arrival direction. Each covers half the straight
// distance, so an obstacle under the arc need not block the shot.
int CAITurret::TestShotLineToPoint(int nSlot, const CVector3& vPoint)
{
    if (GetAIPower() < LOW_AI_POWER || !IsRangedWeapon(nSlot) ||
        m_fDistToTarget < NO_POINT_LINE_TEST_DISTANCE)
        return 1;
    if (m_pAI == nullptr || m_pAI->GetOwner() == nullptr)
        return 0;
    CEntity& owner = *m_pAI->GetOwner();
    const CVector3 vTarget = vPoint + CVector3(0.0f, 0.0f, TARGET_LIFT);
    const CVector3 vStart = GetShotStart();
    // For a point 20 away each ray is 10 long.
    const float fHalf = (vTarget - vStart).Length() / 2.0f;
    CVector3 vAim = vTarget;
    CVector3 vArrival(0.0f, 0.0f, 0.0f);
    const CVector3 vDirection =
        ComputeShotDirection(vStart, vTarget, false, CVector3(0.0f, 0.0f, 0.0f), &vAim, &vArrival);
    const uint32_t dwFlags = m_pAI->GetShotRayFlags();
    const float fMaxDamage = GetMaxDamage(nSlot);
    auto isVulnerableEnemy = [&](const CEntity* pEntity)
    { return pEntity != nullptr && AreEnemies(&owner, pEntity) && IsEntityVulnerable(pEntity, fMaxDamage); };

    // The rising half of the flight.
    CThing* pHit = nullptr;
    // Nothing hit, a missile or a vulnerable enemy lets the test go on to the second half; the
    // landscape or any other thing ends it as blocked.
    int nRay = CastFireRay(owner, vStart, vStart + vDirection * fHalf, dwFlags, &pHit);
    if (nRay == 0)
        return 0;
    if (nRay < 0 && !IsMissile(pHit) && !isVulnerableEnemy(dynamic_cast<const CEntity*>(pHit)))
        return 0;

    // The falling half, traced back from the aim point along the way the shot arrives.
    if (vArrival.LengthSquared() >= 1e-12f)
        vArrival.Normalize();
    pHit = nullptr;
    nRay = CastFireRay(owner, vAim, vAim + vArrival * fHalf, dwFlags, &pHit);
    // On this half the ray's own answer is final unless it met a thing: 1 for a clear way, 0 for
    // the landscape.
    if (nRay >= 0)
        return nRay;
    // Meeting the unit itself means the way back to the shooter is open.
    if (IsMissile(pHit) || pHit == &owner)
        return 1;
    const CEntity* pHitEntity = dynamic_cast<const CEntity*>(pHit);
    if (pHitEntity == nullptr)
        return 0;
    // The present target is accepted here even if it is not an enemy, which the first half does
    // not allow.
    const bool bWanted = pHitEntity == m_pTarget || AreEnemies(&owner, pHitEntity);
    return bWanted && IsEntityVulnerable(pHitEntity, fMaxDamage) ? 1 : 0;
}

// Answers from the cache where it can and otherwise runs TestShotLine and stores the result. The
// key is the pair of target and owner; the slot is not part of it, so a stored answer serves
// whichever slot asks.
bool CAITurret::IsShotLineFreeCached(int nSlot, CEntity* pEntity)
{
    if (pEntity == nullptr)
        return false;
    // These shortcuts come before the cache and store nothing, so they leave no entry behind that
    // would outlast the low power or the short distance.
    if (GetAIPower() < LOW_AI_POWER || !IsRangedWeapon(nSlot) || m_fDistToTarget < NO_LINE_TEST_DISTANCE)
        return true;
    CEntity* pOwner = m_pAI != nullptr ? m_pAI->GetOwner() : nullptr;
    CLineOfSightCache* pCache = FindLineOfSightCache();
    uint8_t byFree = 0;
    if (pCache != nullptr && pCache->Lookup(pEntity, pOwner, byFree))
        return byFree == 1;
    byFree = TestShotLine(nSlot, pEntity) == 1 ? 1 : 0;
    if (pCache != nullptr)
        pCache->Insert(pEntity, pOwner, byFree);
    return byFree == 1;
}

bool CAITurret::IsShotLineFree(CEntity* pEntity)
{
    const int nMain = GetMainSlot();
    return nMain != -1 && IsShotLineFreeCached(nMain, pEntity);
}

bool CAITurret::IsShotLineFreeToPoint(const CVector3& vPoint)
{
    const int nMain = GetMainSlot();
    return nMain != -1 && TestShotLineToPoint(nMain, vPoint) == 1;
}

// The return value says whether a test was made, bFree what it found. Only the first usable ranged
// slot is tested, without the cache, and on false bFree keeps the caller's value.
bool CAITurret::TestShotLineAny(CEntity* pEntity, bool& bFree)
{
    if (pEntity == nullptr)
        return false;
    for (int i = 0; i < m_aWeaponSlots.GetSize(); ++i)
    {
        if (!IsSlotUsable(i) || !IsRangedWeapon(i))
            continue;
        bFree = TestShotLine(i, pEntity) == 1;
        return true;
    }
    return false;
}

// The common starting point of the reach and line tests. A unit with fewer than two speed levels
// fires from its barrel bone if it has one; others start from the unit's origin.
CVector3 CAITurret::GetShotStart() const
{
    if (m_pAI != nullptr && m_pAI->GetSpeedLevelCount() < 2 && m_nBarrelBone != 0)
        return GetBonePosition(m_nBarrelBone);
    return m_pAI != nullptr && m_pAI->GetOwner() != nullptr ? m_pAI->GetOwner()->m_vOrigin
                                                            : CVector3(0.0f, 0.0f, 0.0f);
}
