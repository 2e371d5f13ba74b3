// The action point: the point the present behaviour step walks to, and the unit's two distances
// to it (planar and three-dimensional, or the footprint gaps to a target entity).

#include "unitai/CAICinematic.h"

#include "movement/FootprintTests.h"
#include "unitai/OrderTargets.h"
#include "units/CEntity.h"

#include <cmath>

namespace
{
// Converts the type only: x, y and z pass through unchanged, and no ground height is looked up
// here.
SNavPoint OnLandscape(const CVector3& v)
{
    return SNavPoint(v.x, v.y, v.z);
}
} // namespace

// Stores the point and measures straight lines to it, ignoring footprints. Callers may pass
// m_ActionPoint itself, which just fills in the distances for the point already chosen. An offset
// of (3, 4) on the plane with a height difference of 12 gives 5 and 13 when both measurements
// start from the same place.
void CAICinematic::SetActionPointDirect(const SNavPoint& point)
{
    m_ActionPoint = point;
    SNavPoint position;
    m_Unit.GetNavPosition(position);
    const float dx = point.x - position.x;
    const float dy = point.y - position.y;
    m_fActionDistance = std::sqrt(dx * dx + dy * dy);
    // The planar distance starts at the controller's navigation position, the 3D one at the
    // owner's origin, or at m_vPosition when there is no owner. The two starting points can
    // differ, so one distance can't be derived from the other.
    const CVector3 vFrom = m_pOwner != nullptr ? m_pOwner->m_vOrigin : m_vPosition;
    const float dz = point.z - vFrom.z;
    const float ex = point.x - vFrom.x;
    const float ey = point.y - vFrom.y;
    m_fActionDistance3D = std::sqrt(ex * ex + ey * ey + dz * dz);
}

// The entity is dereferenced at once, so callers must rule out null. Without bFootprint the
// distances are not touched and keep the zeros that ChooseActionPoint wrote.
void CAICinematic::SetActionPointOn(CEntity* pEntity, bool bFootprint)
{
    m_ActionPoint = OrderTargets::GetNavPosition(*pEntity);
    if (bFootprint)
        GetEntitiesDistance(m_pOwner, pEntity, nullptr, &m_fActionDistance, &m_fActionDistance3D);
}

void CAICinematic::UpdateActionPoint(float /*fDt*/)
{
    ChooseActionPoint();
    // The clients steer by the action point: a point away from the target goes out.
    constexpr float TOLERANCE = 0.001f;
    // One axis beyond the tolerance is enough: 0.002 on x alone sends, 0.0005 on all three does
    // not. The comparison is with the target, not with the previous action point, so every call
    // sends while the two differ.
    if (std::fabs(m_ActionPoint.x - m_TargetPoint.x) >= TOLERANCE ||
        std::fabs(m_ActionPoint.y - m_TargetPoint.y) >= TOLERANCE ||
        std::fabs(m_ActionPoint.z - m_TargetPoint.z) >= TOLERANCE)
        SendStateChanges(false);
}

// Starts from the target point with zero distances and lets the behaviour override that. Cases
// that return are finished; only behaviours not listed in the switch reach the host entrance test
// at the end.
void CAICinematic::ChooseActionPoint()
{
    // This must come first: several cases pass m_ActionPoint on to SetActionPointDirect and mean
    // the target point by it, and a case that sets nothing leaves the target with both distances
    // at 0.
    m_ActionPoint = m_TargetPoint;
    m_fActionDistance = 0.0f;
    m_fActionDistance3D = 0.0f;
    CEntity* pEnemy = m_aEnemies.GetSize() > 0 ? m_aEnemies.GetAt(0) : nullptr;
    CEntity* pThreat = m_aThreats.GetSize() > 0 ? m_aThreats.GetAt(0) : nullptr;
    CEntity* pWounded = m_aWoundedFriends.GetSize() > 0 ? m_aWoundedFriends.GetAt(0) : nullptr;
    const bool bInPassage = m_MovingStateInHouse == mshAPPROACH || m_MovingStateInHouse == mshLEAVE;
    const int c = m_tubBehaviour;
    switch (c)
    {
    // The enemy's position is taken without measuring, so both distances stay 0 here.
    case tubPATROL_STAY:
        if (pEnemy != nullptr)
            SetActionPointOn(pEnemy, false);
        return;
    case tubESCAPE:
        if (pThreat != nullptr)
            SetActionPointOn(pThreat, true);
        return;
    // With no enemy listed, m_ActionPoint still equals the target, so the direct call only adds
    // the distances.
    case tubAPPROACH_TO_TARGET:
    case tubASSAULT:
        if (pEnemy != nullptr)
            SetActionPointOn(pEnemy, true);
        else
            SetActionPointDirect(m_ActionPoint);
        return;
    case tubAPPROACH_FOR_CURE:
    case tubASSAULT_CURE:
        if (pWounded != nullptr)
            SetActionPointOn(pWounded, true);
        else
            SetActionPointDirect(m_ActionPoint);
        return;
    // An enemy takes precedence over the route. A patrol index outside the list leaves the target
    // point with zero distances.
    case tubPATROL_PPM:
        if (pEnemy != nullptr)
            SetActionPointOn(pEnemy, true);
        else if (m_nPatrolPoint >= 0 && m_nPatrolPoint < m_aPatrolPoints.GetSize())
            SetActionPointDirect(m_aPatrolPoints[m_nPatrolPoint]);
        return;
    // Phase 0 heads for the ladder's place at the host and phase 2 for the target; in other phases
    // the distances stay 0.
    case tubLADDER_ON_WALL:
        if (m_nCarryPhase == 0 && m_pHost != nullptr)
        {
            CVector3 vPlace(0.0f, 0.0f, 0.0f);
            FindLadderPlace(false, m_pHost, &vPlace);
            SetActionPointDirect(OnLandscape(vPlace));
        }
        else if (m_nCarryPhase == 2)
        {
            SetActionPointDirect(m_ActionPoint);
        }
        return;
    case tubKILL_HIM:
    case tubCURE_HIM:
    case tubSELECT_WEAPON_ENTITY:
    case tubTRACK_ENTITY:
    case tubESCAPE_ENTITY:
    case tubTAKE_AMMO:
    case tubREPAIR:
    case tubBUILD:
    case tubUNLOAD_ON_WALL:
        // Unloading on a wall measures to the host only in eject phase 0; the other behaviours of
        // this group ignore that phase.
        if (m_pHost != nullptr && (c != tubUNLOAD_ON_WALL || m_nEjectPhase == 0))
            SetActionPointOn(m_pHost, true);
        return;
    case tubEXPLODE_ENTITY:
        if (m_nCarryPhase == 0 && m_pHost != nullptr)
            SetActionPointOn(m_pHost, true);
        else if (m_nCarryPhase == 1 && m_pHost != nullptr)
            SetActionPointOn(m_pHost, false);
        else if (m_nCarryPhase == 2)
            SetActionPointDirect(m_ActionPoint);
        return;
    case tubFIRE_ON_POINT:
    case tubSELECT_WEAPON_POINT:
    case tubESCAPE_POINT:
        SetActionPointDirect(m_AimPoint);
        return;
    case tubEXPLODE_POINT:
        if (m_nCarryPhase == 0)
            SetActionPointDirect(m_AimPoint);
        else if (m_nCarryPhase == 2)
            SetActionPointDirect(m_ActionPoint);
        return;
    case tubIN_BERTH:
    case tubPATROL_TO_POINT:
    case tubPLAY_ANIMATION_POINT:
    case tubGO_TO_POINT:
    case tubRETRIEVE_TO_BASE_POINT:
        SetActionPointDirect(m_ActionPoint);
        return;
    case tubEJECT_TROOPS:
        if (m_nEjectPhase == 0)
            SetActionPointDirect(m_ActionPoint);
        return;
    case tubHARVEST:
        // While the unit works inside or accumulates, the point moves only during a passage in or
        // out. Otherwise it is the host, with distances measured only on the approach.
        if ((m_HarvestPhase == hpHARVEST && m_Harvest.m_bComeIn != 0) || m_HarvestPhase == hpACCUMULATION)
        {
            if (bInPassage)
                SetActionPointToHostStep();
        }
        else if (m_pHost != nullptr)
        {
            m_ActionPoint = OrderTargets::GetNavPosition(*m_pHost);
            if (m_MovingStateInHouse == mshAPPROACH)
            {
                float fCentre = 0.0f;
                GetEntitiesDistance(m_pOwner, m_pHost, &fCentre, &m_fActionDistance, &m_fActionDistance3D);
                // For such a host the centre distance replaces the planar gap; the 3D value
                // remains the footprint gap.
                if (m_pHost->SkipsCollision())
                    m_fActionDistance = fCentre;
            }
        }
        return;
    case tubCHANGE_PROFESSION:
    case tubTAKE_EXPLOSION:
    case tubTAKE_LADDER:
        if (bInPassage)
            SetActionPointToHostStep();
        return;
    case tubLOAD_SUBJECT:
        if (m_nLoadPhase == 0)
            SetActionPointDirect(m_pHost != nullptr ? OrderTargets::GetNavPosition(*m_pHost) : m_ActionPoint);
        else if (m_nLoadPhase == 1)
            SetActionPointDirect(m_TargetPoint);
        return;
    case tubUNLOAD_SUBJECT:
    case tubUNLOAD_PASSENGER:
        if (m_nLoadPhase == 0 || m_nLoadPhase == 1)
            SetActionPointDirect(m_ActionPoint);
        return;
    default:
        break;
    }
    // Entering counts only while m_bHostLoading is clear, leaving only once the owner has no
    // parent. Either also needs a passage state and a host before the entrance becomes the action
    // point.
    const bool bEntering = OrderTargets::IsEnteringHost(c) && m_bHostLoading == 0;
    const bool bLeaving =
        OrderTargets::IsLeavingHost(c) && m_pOwner != nullptr && m_pOwner->m_pParent == nullptr;
    if ((bEntering || bLeaving) && bInPassage && m_pHost != nullptr)
    {
        CVector3 vEntrance;
        GetEntrancePoint(vEntrance);
        SetActionPointDirect(OnLandscape(vEntrance));
    }
}

// Without a host it changes nothing, so the target point and zero distances set by
// ChooseActionPoint remain.
void CAICinematic::SetActionPointToHostStep()
{
    if (m_pHost == nullptr)
        return;
    CVector3 vPoint;
    GetHostMovePoint(vPoint, true);
    SetActionPointDirect(OnLandscape(vPoint));
}
