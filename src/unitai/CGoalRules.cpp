// The goal rules: per behaviour, whether the unit moves, faces or backs off and where it steers;
// the weapon range rules and the shortened approach when another entity stands at the goal; the
// way back into the map.

#include "unitai/CGoalRules.h"

#include "core/Geometry2D.h"
#include "movement/CUnit.h"
#include "movement/IMoveAsker.h"
#include "movement/PlaceTests.h"
#include "movement/Proximity.h"
#include "navigation/CAIMap.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "unitai/CFactory.h"
#include "unitai/OrderTargets.h"
#include "units/BehaviourCodes.h"
#include "units/CAIDescriptionManager.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "units/UnitClasses.h"
#include "units/UnitLife.h"

#include <cmath>

namespace
{
// Where the range rules back off to: this part of the way into the range band, more when a
// ranged unit keeps its distance from a close-combat target.
constexpr float BACK_OFF_BAND = 0.25f;
constexpr float KITE_BAND = 0.3f;
// The braking part of the weapon approach distance.
constexpr float APPROACH_BRAKING_PART = 0.7f;
// A unit steers back to its stand point from this many radii away.
constexpr float RETURN_RADII = 10.0f;
// A flyer ejecting troops keeps moving with this target distance.
constexpr float FLY_ON_DISTANCE = 100.0f;
// Carry and eject actions start this close.
constexpr float CARRY_REACH = 0.5f;
constexpr float EJECT_REACH = 1.0f;

// A unit that walks, as the controller's path following tells a goal that moves.
bool IsMobileUnit(const CEntity* pEntity)
{
    const IMoveAsker* pMover = pEntity != nullptr ? OwnMoverOf(*pEntity) : nullptr;
    return pMover != nullptr && pMover->GetSpeedLevelCount() >= 2;
}

float PlanarDistance(const CVector3& a, float x, float y)
{
    return std::sqrt((a.x - x) * (a.x - x) + (a.y - y) * (a.y - y));
}

// The approach distance of a weapon that reaches fMax: its reach plus the braking part.
float ApproachDistanceFor(const CUnit& unit, float fMax)
{
    const float fBraking = unit.m_pAI != nullptr && unit.m_pAI->IsRammingTarget()
                               ? 0.0f
                               : unit.GetBrakingDistanceFrom(unit.m_fVelocity);
    return fMax + APPROACH_BRAKING_PART * fBraking;
}
} // namespace

CGoalRules::CGoalRules(CAICinematic& ai) : m_AI(ai), m_Unit(ai.m_Unit) {}

void CGoalRules::UpdateOrReturn()
{
    CAICinematic& ai = m_AI;
    const CEntity* pEntity = m_Unit.GetEntity();
    const SAIDescription* pDescription = ai.GetAIDescription();
    const bool bAnimal = pEntity != nullptr && pEntity->m_nOwner < 0 && pDescription != nullptr &&
                         pDescription->m_nAnimalKind != akNONE;
    CAIMap* pMap = OrderTargets::GetAIMap();
    if (bAnimal || ai.m_bIgnoreBorder != 0 || pMap == nullptr ||
        pMap->IsInsideMap({m_Unit.m_vPosition.x, m_Unit.m_vPosition.y}))
    {
        Update();
        return;
    }
    // Outside the map: back to its centre.
    CVector3 vCentre = pMap->GetMapCentre();
    vCentre.z = GetGroundHeight({vCentre.x, vCentre.y});
    m_Unit.SetTargetPoint(vCentre);
    m_Unit.UpdateBearing();
    m_Unit.m_bFace = 1;
    m_Unit.m_bMove = 1;
    ai.SendStateChanges(false);
}

bool CGoalRules::ApplyApproachRule()
{
    m_Unit.m_bFace = 0;
    if (m_Unit.m_fTargetDistance > m_Unit.m_fLookAhead)
    {
        m_Unit.m_bMove = OrderTargets::AreWeaponsMovable(m_AI) ? 1 : 0;
        return false;
    }
    m_Unit.m_bMove = 0;
    return true;
}

void CGoalRules::ApproachAtGoal()
{
    SNavPoint position;
    m_Unit.GetNavPosition(position);
    const SNavPoint goal(m_Unit.m_vTargetPoint.x, m_Unit.m_vTargetPoint.y, m_Unit.m_vTargetPoint.z);
    ApproachEntityAtPlace(goal, position, m_Unit.m_fTargetDistance, m_Unit.m_bMove, m_Unit.m_pTarget);
}

void CGoalRules::Update()
{
    if (m_Unit.m_pAI == nullptr || m_AI.m_bFirstSubStep == 0)
        return;
    CAICinematic& ai = m_AI;
    m_Unit.m_bMove = 0;
    m_Unit.m_bFace = 0;
    m_Unit.m_bCloseToTarget = 0;
    m_Unit.m_fTargetDistance = ai.m_fActionDistance;
    m_Unit.m_fGoalGap = ai.m_fActionDistance3D;
    m_Unit.SetTargetPoint(CVector3(ai.m_ActionPoint.x, ai.m_ActionPoint.y, ai.m_ActionPoint.z));
    m_Unit.m_fBearing = m_Unit.m_fDirection;
    m_Unit.m_bWasBackingOff = m_Unit.m_bBackOff;
    m_Unit.m_bBackOff = 0;
    SGoalDirection direction;
    ApplyBehaviourRule(direction);
    if (m_Unit.m_bMove != 0 && !OrderTargets::AreWeaponsMovable(ai))
        m_Unit.m_bMove = 0;

    const float fDirection = direction.m_bFixed
                                 ? direction.m_fFixed
                                 : NormalizeAngle(std::atan2(m_Unit.m_vTargetPoint.y - m_Unit.m_vPosition.y,
                                                             m_Unit.m_vTargetPoint.x - m_Unit.m_vPosition.x) *
                                                  GEOM_DEGREES_PER_RADIAN);
    if (m_Unit.m_bBackOff != 0)
        m_Unit.m_fBearing = NormalizeAngle(fDirection + 180.0f + direction.m_fExtra);
    else
    {
        m_Unit.m_bCloseToTarget = m_Unit.GetEntitySize() > m_Unit.m_fTargetDistance ? 1 : 0;
        m_Unit.m_fBearing = NormalizeAngle(fDirection + direction.m_fExtra);
    }
    if (UnitLife::IsNetworkClient() && m_Unit.m_bMove == 0)
        m_Unit.m_fBearing = ai.m_AddInfoForClientAI.GetHeading();
    if (m_Unit.m_bFace != 0 && m_Unit.IsHeadingWithin(m_Unit.m_fBearing, false))
    {
        m_Unit.m_bFace = 0;
        if (ai.m_tubBehaviour == tubIN_BERTH && ai.m_nBerthPhase == 2)
            ai.OnArrive();
    }
}

void CGoalRules::ApplyBehaviourRule(SGoalDirection& direction)
{
    CAICinematic& ai = m_AI;
    const int nBehaviour = ai.m_tubBehaviour;
    const bool bClient = UnitLife::IsNetworkClient();
    CEntity* pEnemy = ai.m_aEnemies.GetSize() > 0 ? ai.m_aEnemies.GetAt(0) : nullptr;
    CEntity* pWounded = ai.m_aWoundedFriends.GetSize() > 0 ? ai.m_aWoundedFriends.GetAt(0) : nullptr;

    // The weapon rules first: the behaviours that attack or heal an entity they have.
    CEntity* pWeaponTarget = nullptr;
    switch (nBehaviour)
    {
    case tubAPPROACH_TO_TARGET:
    case tubASSAULT:
        pWeaponTarget = pEnemy;
        break;
    case tubAPPROACH_FOR_CURE:
    case tubASSAULT_CURE:
        pWeaponTarget = pWounded;
        break;
    case tubPATROL_PPM:
        pWeaponTarget = ai.m_nAggressiveMode == agAGGRESSIVE ? pEnemy : nullptr;
        break;
    case tubKILL_HIM:
    case tubCURE_HIM:
    case tubSELECT_WEAPON_ENTITY:
        pWeaponTarget = ai.m_pHost;
        break;
    default:
        break;
    }
    if (pWeaponTarget != nullptr)
    {
        ApproachForWeapon(pWeaponTarget, direction.m_fExtra);
        return;
    }

    switch (nBehaviour)
    {
    case tubPATROL_STAY:
        m_Unit.m_bFace = 1;
        if (pEnemy != nullptr)
        {
            m_Unit.m_pTarget = pEnemy;
            m_Unit.SetTargetPoint(pEnemy->m_vOrigin);
            // The barrel heading is the body's while turrets do not aim on their own.
            direction.m_fExtra = 0.0f;
        }
        else
        {
            m_Unit.m_fTargetDistance = 0.0f;
            m_Unit.m_fGoalGap = 0.0f;
            direction.m_bFixed = true;
            direction.m_fFixed =
                ai.m_fStayDirection > -1.0f ? NormalizeAngle(ai.m_fStayDirection) : m_Unit.m_fDirection;
        }
        return;
    case tubESCAPE:
    case tubESCAPE_ENTITY:
    case tubESCAPE_POINT:
        m_Unit.m_bMove = 1;
        m_Unit.m_bBackOff = 1;
        return;
    case tubAPPROACH_TO_TARGET:
    case tubAPPROACH_FOR_CURE:
    case tubASSAULT:
    case tubASSAULT_CURE:
    case tubPATROL_TO_POINT:
    case tubGO_TO_POINT:
    case tubRETRIEVE_TO_BASE_POINT:
    {
        const bool bWalk = nBehaviour == tubPATROL_TO_POINT || nBehaviour == tubGO_TO_POINT ||
                           nBehaviour == tubRETRIEVE_TO_BASE_POINT;
        bool bArrived = ApplyApproachRuleAtPlace(!(bWalk && bClient));
        if (bArrived)
        {
            m_Unit.m_fTargetDistance = 0.0f;
            m_Unit.m_fGoalGap = 0.0f;
            if (bWalk && bClient)
                m_Unit.Stop();
            ai.CompleteBehaviour();
        }
        return;
    }
    case tubPATROL_PPM:
        ApplyApproachRule();
        if (m_Unit.m_bMove != 0)
            ApproachAtGoal();
        if (m_Unit.m_bMove == 0 && ai.m_aPatrolPoints.GetSize() > 0)
            ai.m_nPatrolPoint = (ai.m_nPatrolPoint + 1) % ai.m_aPatrolPoints.GetSize();
        return;
    case tubTRACK_ENTITY:
        if (ai.m_pHost != nullptr)
        {
            m_Unit.m_pTarget = ai.m_pHost;
            m_Unit.m_bMove = m_Unit.m_fTargetDistance > static_cast<float>(ai.m_nTrackValue) ? 1 : 0;
            m_Unit.m_bFace = 1;
        }
        return;
    case tubTAKE_AMMO:
        if (ai.m_pHost != nullptr)
        {
            m_Unit.m_pTarget = ai.m_pHost;
            m_Unit.m_bFace = 1;
            if (m_Unit.m_fTargetDistance > m_Unit.m_fLookAhead)
                m_Unit.m_bMove = 1;
            else
                ai.CompleteBehaviour();
        }
        return;
    case tubPLAY_ANIMATION_ENTITY:
    case tubPLAY_ANIMATION_POINT:
        m_Unit.m_bFace = 1;
        return;
    case tubSELECT_WEAPON_POINT:
    case tubFIRE_ON_POINT:
        ApplyFireOnPointRule(direction);
        return;
    case tubIN_BERTH:
        if (ai.m_nBerthPhase == 0 || ai.m_nBerthPhase == 1)
            m_Unit.m_bMove = 1;
        else if (ai.m_nBerthPhase == 2)
        {
            // The berth's own direction comes with the ship behaviours; the heading stands.
            m_Unit.m_bFace = 1;
            direction.m_bFixed = true;
            direction.m_fFixed = m_Unit.m_fDirection;
        }
        return;
    case tubREPAIR:
    case tubBUILD:
    {
        m_Unit.m_bFace = 1;
        if (ai.m_nWorkPhase != 0)
            return;
        m_Unit.m_pTarget = ai.m_pHost;
        const SAIDescription* pDescription = ai.GetAIDescription();
        const float fTool = pDescription == nullptr   ? 0.0f
                            : nBehaviour == tubREPAIR ? pDescription->m_fRepairDistance
                                                      : pDescription->m_fBuildDistance;
        m_Unit.m_bMove = fTool < m_Unit.m_fTargetDistance ? 1 : 0;
        return;
    }
    case tubHARVEST:
        if (ai.m_HarvestPhase == hpHARVEST && ai.m_Harvest.m_bComeIn == 0)
        {
            m_Unit.m_pTarget = ai.m_pHost;
            m_Unit.m_bFace = 1;
            m_Unit.m_bMove = ai.m_Harvest.m_fDist < m_Unit.m_fTargetDistance ? 1 : 0;
            if (m_Unit.m_bMove == 0 && ai.m_MovingStateInHouse == mshAPPROACH)
                ai.OnReachHouse();
            return;
        }
        ApplyHouseVisitRule();
        return;
    case tubCHANGE_PROFESSION:
    case tubTAKE_EXPLOSION:
    case tubTAKE_LADDER:
        ApplyHouseVisitRule();
        return;
    case tubUNLOAD_PASSENGER:
    case tubUNLOAD_SUBJECT:
        if (ai.m_nLoadPhase == 0)
            m_Unit.m_bMove = 1;
        return;
    case tubEXPLODE_ENTITY:
    case tubLADDER_ON_WALL:
        ApplyCarryRule();
        return;
    case tubEXPLODE_POINT:
        if (ai.m_nCarryPhase == 0 || ai.m_nCarryPhase == 2)
        {
            const bool bArrived = ApplyApproachRuleAtPlace(true);
            if (bArrived)
            {
                m_Unit.m_fTargetDistance = 0.0f;
                m_Unit.m_fGoalGap = 0.0f;
            }
            if (m_Unit.m_bMove == 0)
            {
                if (ai.m_nCarryPhase == 2)
                    ai.CompleteBehaviour();
                else
                    ai.OnArrive();
            }
        }
        return;
    case tubEJECT_TROOPS:
    case tubUNLOAD_ON_WALL:
        if (ai.m_bFly != 0)
        {
            m_Unit.m_bMove = 1;
            m_Unit.m_fTargetDistance = FLY_ON_DISTANCE;
            if (ai.m_nEjectPhase == 1)
            {
                direction.m_bFixed = true;
                direction.m_fFixed = m_Unit.m_fDirection;
            }
        }
        else if (ai.m_nEjectPhase == 0)
        {
            m_Unit.m_pTarget = ai.m_pHost;
            m_Unit.m_bFace = 1;
            if (m_Unit.m_fTargetDistance > EJECT_REACH)
                m_Unit.m_bMove = 1;
            else
                ai.OnArrive();
        }
        else if (ai.m_nEjectPhase == 1)
            m_Unit.m_bFace = 1;
        return;
    default:
        break;
    }
    if (OrderTargets::IsEnteringHost(nBehaviour))
        ApplyEnterHostRule();
    else if (OrderTargets::IsLeavingHost(nBehaviour) && m_Unit.GetEntity() != nullptr &&
             m_Unit.GetEntity()->m_pParent == nullptr)
    {
        if (ApplyApproachRule())
        {
            if (m_Unit.m_StateMovingInHouse == mhLAST)
                ai.CompleteBehaviour();
            else
                m_Unit.m_StateMovingInHouse = mhLAST;
        }
    }
}

bool CGoalRules::ApplyApproachRuleAtPlace(bool bPlace)
{
    bool bArrived = ApplyApproachRule();
    if (!bArrived && bPlace && m_Unit.m_bMove != 0)
    {
        ApproachAtGoal();
        bArrived = m_Unit.m_bMove == 0;
    }
    return bArrived;
}

void CGoalRules::ApplyFireOnPointRule(SGoalDirection& direction)
{
    CAICinematic& ai = m_AI;
    CAITurret* pTurret = nullptr;
    if (ai.m_tubBehaviour == tubSELECT_WEAPON_POINT)
    {
        for (int i = 0; i < ai.GetTurretCount() && pTurret == nullptr; ++i)
            for (int j = 0; j < ai.GetTurret(i)->GetSlotCount(); ++j)
                if (ai.GetTurret(i)->GetSlot(j).m_Info.m_nWeapon == ai.m_nSelectedWeapon)
                {
                    pTurret = ai.GetTurret(i);
                    break;
                }
    }
    else if (ai.GetTurretCount() > 0)
        pTurret = ai.GetTurret(0);
    if (pTurret == nullptr)
        return;
    const int nTurret = pTurret->m_nTurretIndex >= 0 ? pTurret->m_nTurretIndex : 0;
    float fMin = 0.0f, fMax = 0.0f;
    OrderTargets::GetFireDistances(*pTurret, fMin, fMax);
    if (GetWeaponApproachDistance(nTurret) < m_Unit.m_fGoalGap)
        m_Unit.m_bMove = 1;
    if (fMin > m_Unit.m_fGoalGap)
    {
        m_Unit.m_bBackOff = 1;
        m_Unit.m_bMove = 1;
    }
    // The line of fire counts as free while turrets do not test it.
    if (m_Unit.m_bMove == 0)
    {
        m_Unit.m_fTargetDistance = 0.0f;
        m_Unit.m_fGoalGap = 0.0f;
        m_Unit.m_bFace = 1;
        direction.m_fExtra = 0.0f;
    }
}

void CGoalRules::ApplyHouseVisitRule()
{
    CAICinematic& ai = m_AI;
    if (ai.m_MovingStateInHouse != mshAPPROACH && ai.m_MovingStateInHouse != mshLEAVE)
        return;
    m_Unit.m_bFace = 0;
    const float fBraking =
        m_Unit.m_StateMovingInHouse == mhLAST ? 0.0f : m_Unit.GetBrakingDistanceFrom(m_Unit.m_fVelocity);
    bool bFar = m_Unit.m_fTargetDistance - fBraking > m_Unit.m_fLookAhead;
    m_Unit.m_bMove = bFar && OrderTargets::AreWeaponsMovable(ai) ? 1 : 0;
    if (m_Unit.m_bMove != 0 && ai.m_MovingStateInHouse == mshAPPROACH)
    {
        int32_t bPlaceMove = 1;
        CEntityPtr pThere;
        SNavPoint position;
        m_Unit.GetNavPosition(position);
        const SNavPoint goal(m_Unit.m_vTargetPoint.x, m_Unit.m_vTargetPoint.y, m_Unit.m_vTargetPoint.z);
        // The distance shortened to the footprint gap decides the stop: a door point inside the
        // host's footprint is reached at its wall.
        ApproachEntityAtPlace(goal, position, m_Unit.m_fTargetDistance, bPlaceMove, pThere);
        bFar = bPlaceMove != 0;
        // One standing there that is nearer its own goal than this unit is to its goal waits for
        // nobody: this unit still counts as far and keeps coming.
        const CEntity* pOther = pThere.Get();
        if (!bFar && pOther != nullptr && pOther->GetAICinematic() != nullptr &&
            pOther->GetAICinematic()->m_fActionDistance < m_Unit.m_fTargetDistance)
            bFar = true;
        // The one standing at the door is the target only while it stands there. Kept after it
        // walked off, a unit would stay the path's goal (the controller chases a mobile target) and
        // the visitor would follow it away from the door for good, its load never handed in.
        if (pThere.Get() != nullptr)
            m_Unit.m_pTarget = pThere.Get();
        else if (IsMobileUnit(m_Unit.m_pTarget.Get()))
            m_Unit.m_pTarget = nullptr;
    }
    CEntity* pHost = ai.m_pHost;
    CEntity* pUnit = m_Unit.GetEntity();
    if (m_Unit.m_StateMovingInHouse == mhFIRST && pHost != nullptr && pHost->GetAIInfo() != nullptr &&
        pUnit != nullptr)
    {
        CEntityVector& queue = pHost->GetAIInfo()->GetVisitorQueue();
        const bool bAdded = queue.Find(pUnit) < 0;
        if (bAdded)
            queue.Add(pUnit);
        if (bAdded || (queue.GetSize() > 0 && queue.GetAt(0) == pUnit))
        {
            CVector3 vDoor;
            ai.GetHostMovePoint(vDoor, false);
            queue.SortByDistance(vDoor);
        }
    }
    if (bFar)
        return;
    switch (m_Unit.m_StateMovingInHouse)
    {
    case mhFIRST:
    {
        if (pHost == nullptr || pHost->GetAIInfo() == nullptr)
            return;
        CEntityVector& queue = pHost->GetAIInfo()->GetVisitorQueue();
        const int nPlace = queue.Find(pUnit);
        // An occupant keeps a second one from coming in, but a harvester needs it there: a work
        // place without its worker turns harvesters away, so waiting for it to leave would hold a
        // carrier at the storage's door for good.
        const bool bOccupantBars = pHost->GetAIInfo()->HasOccupant() && ai.m_tubBehaviour != tubHARVEST;
        if (!bOccupantBars && (pHost->m_dwEntityFlags & efBUILT) != 0 && nPlace <= 0)
        {
            queue.Remove(pUnit);
            ai.OnArrive();
            AdvanceLeaveState();
        }
        return;
    }
    case mhIN:
        ai.OnReachHouse();
        AdvanceLeaveState();
        return;
    case mhLAST:
        ai.EndHouseVisit();
        return;
    default:
        AdvanceLeaveState();
        return;
    }
}

void CGoalRules::AdvanceLeaveState()
{
    if (m_Unit.m_pAI != nullptr && m_AI.m_pHost != nullptr)
        m_Unit.m_StateMovingInHouse = m_AI.GetLeaveState(m_Unit.m_StateMovingInHouse);
}

void CGoalRules::ApplyEnterHostRule()
{
    CAICinematic& ai = m_AI;
    if (ai.m_bHostLoading != 0)
        return;
    ApplyApproachRule();
    bool bMove = m_Unit.m_bMove != 0;
    CEntity* pHost = ai.m_pHost;
    CEntity* pUnit = m_Unit.GetEntity();
    // Only a unit coming to work in the factory waits for a free place there: the worker of the
    // building's work place takes none of the factory's, and a factory whose machine needs no
    // crew never has one free, so stopping that worker here would keep it at the door for good.
    if (bMove && ai.m_tubBehaviour == tubIN_FACTORY &&
        (m_Unit.m_StateMovingInHouse == mhINDIR || m_Unit.m_StateMovingInHouse == mhIN) && pHost != nullptr &&
        CAICinematic::KeepsVisitorQueue(*pHost) && pHost->GetAIInfo()->HasFactory() &&
        !pHost->GetAIInfo()->GetFactory()->CanTakeWorker())
    {
        m_Unit.m_bMove = 0;
        m_Unit.m_fTargetDistance = 0.0f;
        m_Unit.m_fGoalGap = 0.0f;
        return;
    }
    if (bMove && !m_Unit.IsExemptFromCollisions())
        ApproachAtGoal();
    if (m_Unit.m_bMove != 0)
        return;
    switch (m_Unit.m_StateMovingInHouse)
    {
    case mhIN:
        ai.EnterHost();
        return;
    case mhFIRST:
    {
        if (pHost == nullptr)
            return;
        const bool bComplete = (pHost->m_dwEntityFlags & efBUILT) != 0;
        const bool bTakesWorker = ai.m_tubBehaviour != tubIN_FACTORY ||
                                  (pHost->GetAIInfo() != nullptr && pHost->GetAIInfo()->HasFactory() &&
                                   pHost->GetAIInfo()->GetFactory()->CanTakeWorker());
        CEntityVector* pQueue =
            CAICinematic::KeepsVisitorQueue(*pHost) ? &pHost->GetAIInfo()->GetVisitorQueue() : nullptr;
        if (bComplete && bTakesWorker)
        {
            const int nPlace = pQueue != nullptr ? pQueue->Find(pUnit) : -1;
            if (nPlace > 0)
                return;
            if (pQueue != nullptr && nPlace == 0)
                pQueue->Remove(pUnit);
            m_Unit.m_StateMovingInHouse = ai.GetEnterState(m_Unit.m_StateMovingInHouse);
        }
        else if (pQueue != nullptr && pQueue->Find(pUnit) < 0)
            pQueue->Add(pUnit);
        return;
    }
    default:
        m_Unit.m_StateMovingInHouse = ai.GetEnterState(m_Unit.m_StateMovingInHouse);
        return;
    }
}

void CGoalRules::ApplyCarryRule()
{
    CAICinematic& ai = m_AI;
    switch (ai.m_nCarryPhase)
    {
    case 0:
        m_Unit.m_bFace = 1;
        if (ai.m_tubBehaviour == tubEXPLODE_ENTITY)
            m_Unit.m_pTarget = ai.m_pHost;
        if (m_Unit.m_fTargetDistance > CARRY_REACH)
            m_Unit.m_bMove = 1;
        else
            ai.OnArrive();
        return;
    case 1:
        m_Unit.m_bFace = 1;
        return;
    case 2:
        if (ApplyApproachRuleAtPlace(true))
        {
            m_Unit.m_fTargetDistance = 0.0f;
            m_Unit.m_fGoalGap = 0.0f;
            ai.CompleteBehaviour();
        }
        return;
    default:
        return;
    }
}

void CGoalRules::ApproachForWeapon(CEntity* pEntity, float& fAngle)
{
    if (pEntity == nullptr || m_Unit.m_pAI == nullptr)
        return;
    CAICinematic& ai = m_AI;
    m_Unit.SetTargetPoint(pEntity->m_vOrigin);
    m_Unit.m_pTarget = pEntity;
    m_Unit.m_bMove = 0;
    CAITurret* pTurret = OrderTargets::FindTurretFor(ai, ai.m_tubBehaviour, *pEntity);
    if (pTurret == nullptr)
        return;
    float fMin = 0.0f, fMax = 0.0f;
    OrderTargets::GetFireDistances(*pTurret, fMin, fMax);
    // Engagements are measured centre to centre until turrets tell ranged ones apart.
    const float d = m_Unit.m_fTargetDistance;
    const float fBand = fMax - fMin;
    // The turret found sits at its own index as a rule: its fire distances are the ones at hand.
    auto weaponApproachDistance = [&]
    {
        const int nTurret = pTurret->m_nTurretIndex;
        if (nTurret >= 0 && nTurret < ai.GetTurretCount() && ai.GetTurret(nTurret) == pTurret)
            return ApproachDistanceFor(m_Unit, fMax);
        return GetWeaponApproachDistance(nTurret);
    };
    if (m_Unit.m_bWasBackingOff != 0 && d < fMin + BACK_OFF_BAND * fBand)
        m_Unit.m_bBackOff = 1;
    else if (d < fMin)
        m_Unit.m_bBackOff = 1;
    // The cheap test of each pair comes first: most units stand beyond the near part of the band
    // or have the target in reach, and their class, side and weapons need not be looked up.
    else if (d < fMin + KITE_BAND * fBand && OrderTargets::CanKeepDistanceFrom(ai, *pEntity))
        m_Unit.m_bBackOff = 1;
    else if (pTurret->m_bTargetInReach == 0 || d > weaponApproachDistance())
    {
        m_Unit.m_bMove = 1;
        if (ai.m_tubBehaviour == tubAPPROACH_TO_TARGET || ai.m_tubBehaviour == tubAPPROACH_FOR_CURE)
            KeepToStance(*pEntity, fMax);
    }
    if (m_Unit.m_bBackOff != 0)
        m_Unit.m_bMove = 1;
    if (m_Unit.m_bMove == 0)
    {
        m_Unit.m_bFace = 1;
        // The barrel points where the body does while turrets do not aim on their own.
        fAngle = 0.0f;
    }
}

void CGoalRules::KeepToStance(CEntity& target, float fMax)
{
    CAICinematic& ai = m_AI;
    const SNavPoint& stand = ai.m_TargetPoint;
    const float t = PlanarDistance(m_Unit.m_vPosition, stand.x, stand.y);
    const float fRadius = m_Unit.GetEntityHalfSize();
    const float fStance = ai.GetStanceRadius();
    const CVector3 vStand(stand.x, stand.y, stand.z);
    if (t - fRadius > fStance)
    {
        m_Unit.SetTargetPoint(vStand);
        return;
    }
    float fGap = 0.0f;
    CEntity* pUnit = m_Unit.GetEntity();
    if (pUnit == nullptr)
        return;
    GetFootprintDistance(pUnit, vStand, &target, target.m_vOrigin, nullptr, &fGap, nullptr);
    if (fGap > fStance + fMax)
    {
        if (t <= RETURN_RADII * fRadius)
            m_Unit.m_bMove = 0;
        else
            m_Unit.SetTargetPoint(vStand);
    }
}

float CGoalRules::GetWeaponApproachDistance(int nTurret) const
{
    if (m_Unit.m_pAI == nullptr || nTurret < 0 || nTurret >= m_AI.GetTurretCount())
        return 0.0f;
    float fMin = 0.0f, fMax = 0.0f;
    OrderTargets::GetFireDistances(*m_AI.GetTurret(nTurret), fMin, fMax);
    return ApproachDistanceFor(m_Unit, fMax);
}

void CGoalRules::ApproachEntityAtPlace(const SNavPoint& point, const SNavPoint& position, float& fDistance,
                                       int32_t& bMove, CEntityPtr& target)
{
    CEntity* pUnit = m_Unit.GetEntity();
    if (pUnit == nullptr)
        return;
    CEntity* pThere = FindEntityAtPlace(SPoint2D{point.x, point.y}, m_Unit.GetEntitySize(), pUnit, false);
    if (pThere == nullptr)
        return;
    float fGap = 0.0f;
    GetFootprintDistance(pUnit, CVector3(position.x, position.y, position.z), pThere, pThere->m_vOrigin,
                         nullptr, &fGap, nullptr);
    fDistance = std::fmin(fDistance, fGap);
    bMove = m_Unit.m_fTargetDistance - m_Unit.GetBrakingDistanceFrom(m_Unit.m_fVelocity) > m_Unit.m_fLookAhead
                ? 1
                : 0;
    target = pThere;
}
