// Order entry and the order queue: how an order is checked, clears or joins the queue, how a unit
// sitting in a host first gets out, how an order becomes the running behaviour, how a finished
// behaviour hands over to the next order, and the operations that stop a unit.
//
// A refused order changes nothing: the check refuses it, or (for an order that would run at once)
// the start's own place and storage tests refuse it before the queue is touched. A queued order
// that can no longer start when its turn comes is dropped and the next one tried.

#include "unitai/CAICinematic.h"

#include "navigation/CAIMap.h"
#include "unitai/CAITurret.h"
#include "unitai/CFactory.h"
#include "unitai/OrderTargets.h"
#include "units/CAIDescriptionManager.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "units/SUnitDescription.h"

#include <cmath>

namespace
{
// Starting any other behaviour lets go of the host.
bool IsHostKeeping(int nCode)
{
    switch (nCode)
    {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
    case 12:
    case 19:
    case 20:
    case 21:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43:
    case 44:
    case 46:
    case 47:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 56:
    case 59:
    case 60:
        return true;
    default:
        return false;
    }
}

// The codes that end a stay in a host; an order of one of them is an exit itself.
bool IsExitCode(int nCode)
{
    switch (nCode)
    {
    case tubOUT_WORKHOUSE:
    case tubOUT_FACTORY:
    case tubOUT_DRIVE_PLACE:
    case tubOUT_GUNNER_PASSIVE:
    case tubOUT_PASSENGER:
    case tubOUT_LANDINGSHIP:
    case tubOUT_BERTH:
    case tubDISEMBARK:
        return true;
    default:
        return false;
    }
}

// A unit running one of these walks into or out of a host: it must finish the passage before a
// new order can take it elsewhere.
bool IsExitPassageCode(int nCode)
{
    return Behaviours::IsHostPassage(nCode) || Behaviours::IsLabVisit(nCode);
}

// The passages a cancel lets the unit finish (the labs are waited out as stays inside).
bool IsCancelPassageCode(int nCode)
{
    return Behaviours::IsHostPassage(nCode);
}

// A cancel leaves these units inside their host, with a guard order for when they are out.
bool IsStayInside(int nCode)
{
    return Behaviours::IsInHost(nCode) || Behaviours::IsLabVisit(nCode);
}

float NormaliseDegrees(float fDegrees)
{
    float fAngle = std::fmod(fDegrees, 360.0f);
    if (fAngle < 0.0f)
        fAngle += 360.0f;
    return fAngle < 360.0f ? fAngle : 0.0f;
}

SNavPoint LandscapePoint(const CVector3& v)
{
    return SNavPoint(v.x, v.y, v.z);
}

// The unit lets go of its host (leaving the host's visitor queue) and holds the new one.
void SetHost(CAICinematic& ai, CEntity* pHost)
{
    if (ai.m_pHost == pHost)
        return;
    if (ai.m_pHost != nullptr && ai.m_pHost->m_pAIInfo != nullptr)
        ai.m_pHost->m_pAIInfo->GetVisitorQueue().Remove(ai.m_pOwner);
    AddRefTo(pHost);
    ReleaseRef(ai.m_pHost);
    ai.m_pHost = pHost;
}

// The behaviour works on the entity: it becomes the host and its place the target.
void TargetEntity(CAICinematic& ai, CEntity* pEntity)
{
    SetHost(ai, pEntity);
    if (pEntity != nullptr)
        ai.m_TargetPoint = OrderTargets::GetNavPosition(*pEntity);
}

int ResourceIssueOf(const CEntity* pEntity)
{
    const SUnitDescription* pDescription = pEntity != nullptr ? pEntity->GetDescription() : nullptr;
    return pDescription != nullptr ? pDescription->m_nResourcesIssue : 0;
}
} // namespace

SHarvestRecord MakeHarvestRecord(const SAIDescription* pDescription, int nResource)
{
    SHarvestRecord record;
    if (pDescription == nullptr)
        return record;
    for (const SAIResourceTool& tool : pDescription->m_aResourceTools)
    {
        if (tool.m_nResourceType != nResource)
            continue;
        record.m_nResourceType = tool.m_nResourceType;
        record.m_nCapacity = tool.m_nCapacity;
        record.m_nWorkAnimate = tool.m_nWorkAnimation;
        record.m_fTime = tool.m_fTime;
        record.m_fDist = tool.m_fDistance;
        record.m_nResourceEntity = tool.m_nResourceEntity;
        record.m_nAttachPlace = tool.m_nAttachBone;
        record.m_nWalkAnimate = tool.m_nWalkAnimation;
        record.m_nIdleAnimate = tool.m_nIdleAnimation;
        record.m_nTurnAnimate = tool.m_nTurnAnimation;
        record.m_bComeIn = tool.m_bComesIn;
        record.m_nTool = tool.m_nTool;
        record.m_nToolPlace = tool.m_nToolBone;
        break;
    }
    return record;
}

// ---- Order entry ----

bool CAICinematic::SetNewBehavior(int nCode, bool bAppend)
{
    if (!CheckOrder(nCode, nullptr, nullptr, 0, bAppend))
        return false;
    SAIOrder order;
    order.m_tub = nCode;
    order.m_Target = GetOwnNavPosition();
    return EnterOrder(order, nullptr, false, bAppend);
}

bool CAICinematic::SetNewBehaviorAtPoint(int nCode, const SNavPoint* pPlace, int nValue, bool bAppend,
                                         int nExtra)
{
    if (!CheckOrder(nCode, nullptr, pPlace, nExtra, bAppend))
        return false;
    SAIOrder order;
    order.m_tub = nCode;
    if (pPlace != nullptr)
        order.m_Target = *pPlace;
    order.m_nValue = nValue;
    order.m_nExtra = nExtra;
    return EnterOrder(order, nullptr, true, bAppend);
}

bool CAICinematic::SetNewBehaviorOnEntity(int nCode, CEntity* pTarget, bool bAppend, int nValue, int nExtra)
{
    if (!CheckOrder(nCode, pTarget, nullptr, nExtra, bAppend))
        return false;
    SAIOrder order;
    order.m_tub = nCode;
    if (pTarget != nullptr)
    {
        order.m_Target = LandscapePoint(pTarget->m_vOrigin);
        if (nCode == tubUNLOAD_SUBJECT && pTarget->GetAICinematic() != nullptr)
            order.m_Target = pTarget->GetAICinematic()->m_TargetPoint;
    }
    order.m_nValue = nValue;
    order.m_nExtra = nExtra;
    if (!EnterOrder(order, pTarget, false, bAppend))
        return false;
    if (nCode == tubBUILD && pTarget != nullptr)
        if (CAIInfo* pLinks = pTarget->GetAIInfo())
            pLinks->AddOrderedUnit(m_pOwner);
    return true;
}

bool CAICinematic::EnterOrder(SAIOrder& order, CEntity* pEntity, bool bPlaceVariant, bool bAppend)
{
    order.m_pEntity = pEntity; // borrowed until the queue takes the order
    const bool bReplace = !bAppend && CanReplaceOrders();
    // An order that would run at once and whose start refuses it is refused here, before the
    // queue changes.
    if ((bReplace || m_aBehaviorPhase.IsEmpty()) && !CanStartOrder(order))
        return false;
    if (bReplace)
        m_aBehaviorPhase.Clear();
    QueueExitOrder(order.m_tub, &order.m_Target);

    if (order.m_tub == tubPATROL_PPM && bPlaceVariant)
    {
        const int nCount = m_aBehaviorPhase.GetSize();
        if (nCount > 0 && m_aBehaviorPhase[nCount - 1].m_tub == tubPATROL_PPM)
        {
            SAIOrder& last = m_aBehaviorPhase[nCount - 1];
            if (last.m_pPatrolPoints == nullptr)
                last.m_pPatrolPoints = new CDynArray<SNavPoint>(1);
            last.m_pPatrolPoints->Add(order.m_Target);
            if (nCount == 1)
                m_aPatrolPoints.Add(order.m_Target);
            return true;
        }
        order.m_pPatrolPoints = new CDynArray<SNavPoint>(1);
        order.m_pPatrolPoints->Add(m_TargetPoint);
        order.m_pPatrolPoints->Add(order.m_Target);
    }

    if (m_aBehaviorPhase.IsEmpty() && StartOrder(&order) == 0)
    {
        order.m_pEntity = nullptr;
        order.Release();
        return false;
    }
    AddRefTo(pEntity);
    if (m_aBehaviorPhase.Append(order) < 0)
    {
        order.Release();
        return false;
    }
    return true;
}

// ---- Starting a behaviour ----

bool CAICinematic::CanStartOrder(const SAIOrder& order) const
{
    switch (order.m_tub)
    {
    case tubSELECT_WEAPON_POINT:
    case tubFIRE_ON_POINT:
    case tubEXPLODE_POINT:
        return OrderTargets::IsPlaceFree(*this, m_bFly != 0, order.m_Target, nullptr);
    case tubHARVEST:
    {
        const CEntity* pEntity = order.m_pEntity;
        if (pEntity == nullptr)
            return false;
        if (ResourceIssueOf(pEntity) != 0)
            return true;
        // A storage building: the unit carries something the building takes.
        return m_pCarried != nullptr &&
               (pEntity->IsAllStorage() || pEntity->GetResourcesStorage() == m_Harvest.m_nResourceType);
    }
    default:
        return true;
    }
}

int CAICinematic::StartOrder(const SAIOrder* pOrder)
{
    m_bSpeedTogether = 0;
    m_fStayDirection = -1.0f;
    if (pOrder == nullptr || pOrder->m_tub < tubLOAD_SUBJECT || pOrder->m_tub > tubLAST)
        return 0;
    if (!CanStartOrder(*pOrder))
        return 0;
    const int nCode = pOrder->m_tub;
    CEntity* pEntity = pOrder->m_pEntity;
    switch (nCode)
    {
    case tubLOAD_SUBJECT:
    case tubUNLOAD_SUBJECT:
    case tubUNLOAD_PASSENGER:
        m_fCountdown = 0.0f;
        DropCarried(true);
        m_TargetPoint = pOrder->m_Target;
        m_nLoadPhase = 0;
        SetHost(*this, pEntity);
        break;
    case tubESCAPE:
    case tubESCAPE_ENTITY:
    case tubESCAPE_POINT:
    case tubAPPROACH_FOR_CURE:
    case tubIN_GUNNER_ACTIVE:
    case tubOUT_GUNNER_ACTIVE:
        return 0;
    case tubGO_TO_POINT:
    case tubPATROL_TO_POINT:
    case tubRETRIEVE_TO_BASE_POINT:
        StartWalk(*pOrder);
        break;
    case tubSIMPLE_STAY:
        CancelOrders();
        m_fCountdown = 3.0f;
        [[fallthrough]];
    case tubPATROL_STAY:
        m_TargetPoint = GetOwnNavPosition();
        m_fStayDirection = m_Unit.m_fDirection;
        break;
    case tubOUT_BERTH:
    case tubDISEMBARK:
        // Off the host's bone before the first movement step: that step can already land the unit
        // and end the order, and a unit that ends it still hung on the ship sails away with it.
        LeaveHost();
        m_TargetPoint = GetOwnNavPosition();
        m_fStayDirection = m_Unit.m_fDirection;
        break;
    case tubSELECT_WEAPON_ENTITY:
        m_nSelectedWeapon = pOrder->m_nExtra;
        [[fallthrough]];
    case tubKILL_HIM:
    case tubCURE_HIM:
    case tubPLAY_ANIMATION_ENTITY:
        DropCarried(true);
        TargetEntity(*this, pEntity);
        break;
    case tubSELECT_WEAPON_POINT:
        m_nSelectedWeapon = pOrder->m_nExtra;
        [[fallthrough]];
    case tubFIRE_ON_POINT:
        DropCarried(true);
        m_AimPoint = pOrder->m_Target;
        m_TargetPoint = pOrder->m_Target;
        break;
    case tubUNLOAD_ON_WALL:
        if (pEntity != nullptr)
            SetHost(*this, pEntity);
        [[fallthrough]];
    case tubEJECT_TROOPS:
        m_nEjectPhase = 0;
        [[fallthrough]];
    case tubASSAULT:
    case tubASSAULT_CURE:
        if (OrderTargets::CanTakeTool(*this))
            DropCarried(true);
        StartWalk(*pOrder);
        break;
    case tubPATROL_PPM:
        m_aPatrolPoints.RemoveAll();
        if (pOrder->m_pPatrolPoints != nullptr)
            m_aPatrolPoints = *pOrder->m_pPatrolPoints;
        m_nPatrolPoint = 1;
        break;
    case tubHARVEST:
        if (ResourceIssueOf(pEntity) != 0)
        {
            DropCarried(true);
            m_HarvestPhase = hpHARVEST;
            m_Harvest = MakeHarvestRecord(GetAIDescription(), ResourceIssueOf(pEntity));
        }
        else
            m_HarvestPhase = hpACCUMULATION;
        m_TargetPoint = pOrder->m_Target;
        SetHost(*this, pEntity);
        m_MovingStateInHouse = mshAPPROACH;
        m_Unit.m_StateMovingInHouse = mhFIRST;
        break;
    case tubREPAIR:
    case tubBUILD:
        DropCarried(true);
        SetHost(*this, pEntity);
        m_nWorkPhase = 0;
        break;
    case tubTAKE_AMMO:
        SetHost(*this, pEntity);
        break;
    case tubTRACK_ENTITY:
        m_nTrackValue = pOrder->m_nValue;
        TargetEntity(*this, pEntity);
        break;
    case tubPLAY_ANIMATION_POINT:
        DropCarried(true);
        m_TargetPoint = pOrder->m_Target;
        break;
    case tubIN_WORKHOUSE:
    case tubIN_FACTORY:
    case tubIN_DRIVE_PLACE:
    case tubCHANGE_PROFESSION:
    case tubTAKE_EXPLOSION:
    case tubIN_GUNNER_PASSIVE:
    case tubIN_LANDINGSHIP:
    case tubTAKE_LADDER:
        DropCarried(true);
        [[fallthrough]];
    case tubIN_PASSENGER:
        m_Unit.m_StateMovingInHouse = mhFIRST;
        m_MovingStateInHouse = mshAPPROACH;
        SetHost(*this, pEntity);
        break;
    case tubOUT_WORKHOUSE:
    case tubOUT_FACTORY:
    case tubOUT_DRIVE_PLACE:
    case tubOUT_GUNNER_PASSIVE:
    case tubOUT_PASSENGER:
    case tubOUT_LANDINGSHIP:
        m_TargetPoint = pOrder->m_Target;
        m_Unit.m_StateMovingInHouse = mhOUTDIR;
        m_MovingStateInHouse = mshLEAVE;
        SetBehaviour(nCode);
        VacateHostPlace(nCode);
        return 1;
    case tubOUT_BIRTHHOUSE:
    case tubFLY_OUT_FROM_ANGAR:
        m_Unit.m_StateMovingInHouse = mhOUTDIR;
        m_MovingStateInHouse = mshLEAVE;
        SetHost(*this, pEntity);
        break;
    case tubEXPLODE_ENTITY:
    case tubLADDER_ON_WALL:
        m_nCarryPhase = 0;
        m_TargetPoint = GetOwnNavPosition();
        SetHost(*this, pEntity);
        break;
    case tubEXPLODE_POINT:
        m_nCarryPhase = 0;
        m_AimPoint = pOrder->m_Target;
        m_TargetPoint = GetOwnNavPosition();
        break;
    case tubIN_BERTH:
        DropCarried(true);
        m_nBerthPhase = 0;
        SetHost(*this, pEntity);
        // The berth's own point comes with the berth queries; the harbour's place until then.
        if (pEntity != nullptr)
            m_TargetPoint = OrderTargets::GetNavPosition(*pEntity);
        break;
    default:
        break;
    }
    SetBehaviour(nCode);
    return 1;
}

void CAICinematic::StartWalk(const SAIOrder& order)
{
    m_TargetPoint = order.m_Target;
    // The facing at the end of the walk travels as float bits; one that is no angle means none.
    const float fAngle = GetOrderAngle(order);
    m_fStayDirection = std::isfinite(fAngle) ? NormaliseDegrees(fAngle) : -1.0f;
}

void CAICinematic::SetBehaviour(int nCode)
{
    // The work animations of the behaviour that ends (they read its code); the tool phase goes
    // back to 0.
    StopToolAnimation();
    StopHarvestAnimation();
    m_tubBehaviour = nCode;
    m_fBehaviourTime = 0.0f;
    if (!IsHostKeeping(nCode))
        SetHost(*this, nullptr);
    m_ActionPoint = m_TargetPoint;
    // The entity the controller walked to belonged to the behaviour that ends: kept, a mobile one
    // would stay the path's goal, and the new walk would chase it in place of its own point.
    m_Unit.ClearTarget();
    for (int i = 0; i < m_aTurrets.GetSize(); ++i)
    {
        ReleaseRef(m_aTurrets[i]->m_pTarget);
        m_aTurrets[i]->m_pTarget = nullptr;
    }
    // The speed limit: the behaviour's speed, kept between the walk and the full speed.
    if (m_nGearCount >= 2)
    {
        const float fSpeed = GetSpeedForBehaviour(nCode);
        const float fWalk = GetWalkSpeed();
        const float fFull = GetMaxSpeed();
        m_Unit.SetVelocityLimit(fSpeed < fWalk ? fWalk : (fSpeed > fFull ? fFull : fSpeed));
    }
    // The hand tool of the new behaviour (none for most): the old one goes.
    CreateToolEntity();
    if (nCode == tubPATROL_STAY || nCode == tubSIMPLE_STAY)
        OnBecomeIdle();
    SendStateChanges(true);
}

// ---- Leaving a host first ----

bool CAICinematic::QueueExitOrder(int nNewCode, const SNavPoint* pPlace)
{
    if (IsExitCode(nNewCode))
        return false;
    const int nCode = m_tubBehaviour;
    const bool bHostAI = m_pHost != nullptr && m_pHost->GetAICinematic() != nullptr;
    switch (nCode)
    {
    case tubWORK_IN_HOUSE:
    case tubWORK_IN_FACTORY:
        if (m_pHost == nullptr)
            return false;
        break;
    case tubDRIVE:
    case tubGUNNER_PASSIVE:
    case tubPASSENGER:
        if (!bHostAI)
            return false;
        break;
    case tubLANDINGSHIP_PASSENGER:
    case tubIN_WORKHOUSE:
    case tubIN_FACTORY:
    case tubIN_DRIVE_PLACE:
    case tubCHANGE_PROFESSION:
    case tubTAKE_EXPLOSION:
    case tubIN_GUNNER_PASSIVE:
    case tubIN_PASSENGER:
    case tubIN_LANDINGSHIP:
    case tubIN_BERTH:
    case tubTAKE_LADDER:
        break;
    default:
        return false;
    }
    const bool bInPassage =
        (IsAtHouse() || IsExitPassageCode(nCode)) && m_Unit.m_StateMovingInHouse != mhFIRST;
    if (!bInPassage && !IsFinishingHandOver())
        return false;
    if (m_pHost == nullptr || m_pHost->IsRemoved())
        return false;

    int nExit = -1;
    switch (nCode)
    {
    case tubWORK_IN_HOUSE:
    case tubIN_WORKHOUSE:
        nExit = tubOUT_WORKHOUSE;
        break;
    case tubWORK_IN_FACTORY:
        if (m_pHost->m_pAIInfo == nullptr || !m_pHost->m_pAIInfo->HasFactory())
            return false;
        nExit = tubOUT_FACTORY;
        break;
    case tubIN_FACTORY:
        nExit = tubOUT_FACTORY;
        break;
    case tubDRIVE:
    case tubIN_DRIVE_PLACE:
        nExit = tubOUT_DRIVE_PLACE;
        break;
    case tubGUNNER_PASSIVE:
    case tubIN_GUNNER_PASSIVE:
        nExit = tubOUT_GUNNER_PASSIVE;
        break;
    case tubPASSENGER:
    case tubIN_PASSENGER:
        nExit = tubOUT_PASSENGER;
        break;
    case tubLANDINGSHIP_PASSENGER:
    case tubIN_LANDINGSHIP:
        nExit = tubOUT_LANDINGSHIP;
        break;
    case tubIN_BERTH:
        nExit = tubOUT_BERTH;
        if (nNewCode != tubEJECT_TROOPS)
            GiveUpBerth();
        break;
    default: // the labs and the profession house: the unit walks out by itself
        m_MovingStateInHouse = mshLEAVE;
        return true;
    }
    SAIOrder exit;
    exit.m_tub = nExit;
    if (pPlace != nullptr)
        exit.m_Target = *pPlace;
    if (StartOrder(&exit) != 0)
        m_aBehaviorPhase.InsertAt(0, exit);
    return true;
}

void CAICinematic::GiveUpBerth()
{
    CAIInfo* pLinks = m_pHost != nullptr ? m_pHost->m_pAIInfo : nullptr;
    if (pLinks == nullptr)
        return;
    for (int i = 0; i < pLinks->GetBerthCount(); ++i)
        if (pLinks->GetBerthShip(i) == m_pOwner)
            pLinks->SetBerthShip(i, nullptr);
}

// ---- Finishing and the next order ----

bool CAICinematic::PopOrder(int nCode)
{
    if (m_aBehaviorPhase.IsEmpty())
        return false;
    if (m_aBehaviorPhase[0].m_tub == nCode)
    {
        m_aBehaviorPhase[0].Release();
        m_aBehaviorPhase.RemoveAt(0);
    }
    while (!m_aBehaviorPhase.IsEmpty())
    {
        // A copy: starting may empty the queue (a stop order cancels the others).
        const SAIOrder next = m_aBehaviorPhase[0];
        if (CheckOrder(next.m_tub, next.m_pEntity, &next.m_Target, next.m_nExtra, false) &&
            StartOrder(&next) != 0)
            break;
        m_aBehaviorPhase[0].Release();
        m_aBehaviorPhase.RemoveAt(0);
    }
    return !m_aBehaviorPhase.IsEmpty() && m_tubBehaviour == m_aBehaviorPhase[0].m_tub;
}

void CAICinematic::CompleteBehaviour()
{
    const int nDone = m_tubBehaviour;
    if (nDone == tubLOAD_SUBJECT)
        m_nLoadPhase = 1;
    // A newborn landing ship goes to a free berth rather than standing at the door.
    if (nDone == tubOUT_BIRTHHOUSE && m_pOwner->GetUnitClass() == ucLANDINGSHIP && MoorAfterBirth())
        return;
    if (PopOrder(nDone))
        return;
    if (OrderTargets::IsLeavingCode(nDone) && m_pHost != nullptr)
        LeaveToRallyPoint();
    else if (nDone != tubPATROL_PPM)
        SetBehaviour(m_tubDefaultBehaviour);
}

void CAICinematic::LeaveToRallyPoint()
{
    CVector3 vPoint;
    bool bStored = false;
    if (m_pHost != nullptr && m_pHost->HasRallyPoint())
    {
        m_pHost->GetRallyPoint(vPoint, bStored);
        // A rally point over a deck (a ramp, a roof) is a place on that deck: the ground under it
        // is covered by the deck's footprint and no one could stand there.
        CAIMap* pMap = OrderTargets::GetAIMap();
        const SNavPoint place =
            pMap != nullptr ? pMap->GetNavPoint(SPoint2D{vPoint.x, vPoint.y}) : LandscapePoint(vPoint);
        if (IsReachable(place, false, nullptr))
        {
            SAIOrder order;
            order.m_tub = tubPATROL_TO_POINT;
            order.m_Target = place;
            SetOrderAngle(order, m_Unit.m_fDirection);
            if (StartOrder(&order) != 0 && m_aBehaviorPhase.Append(order) >= 0)
                return;
        }
    }
    SetBehaviour(m_tubDefaultBehaviour);
}

void CAICinematic::OnWeaponOrderDone()
{
    const int nCode = m_tubBehaviour;
    if (nCode != tubSELECT_WEAPON_ENTITY && nCode != tubSELECT_WEAPON_POINT && nCode != tubFIRE_ON_POINT)
        return;
    if (PopOrder(nCode))
        return;
    SetBehaviour(m_tubDefaultBehaviour);
    m_TargetPoint = GetOwnNavPosition();
    m_fStayDirection = m_Unit.m_fDirection;
}

// ---- Stopping ----

void CAICinematic::CancelOrders()
{
    m_aBehaviorPhase.Clear();
    const int nCode = m_tubBehaviour;
    const bool bInPassage =
        (IsAtHouse() || IsCancelPassageCode(nCode)) && m_Unit.m_StateMovingInHouse != mhFIRST;
    if (IsStayInside(nCode) || bInPassage || IsFinishingHandOver())
    {
        // The unit guards once it is out.
        SAIOrder guard;
        m_aBehaviorPhase.Append(guard);
        return;
    }
    StartGuard();
}

void CAICinematic::StartGuard()
{
    SAIOrder guard;
    StartOrder(&guard);
    m_nActionAnim = 0;
}

void CAICinematic::SetCalm(bool bCalm)
{
    m_bCalm = bCalm ? 1 : 0;
    if (bCalm)
        CancelOrders();
}

void CAICinematic::SetAggressive(int nMode)
{
    m_nAggressiveMode = nMode;
    if (nMode == agHOLD_POSITION && !CanHarvest())
        CancelOrders();
}

void CAICinematic::Abandon()
{
    if (m_pDriver != nullptr && m_pDriver->GetAICinematic() != nullptr)
    {
        CEntityPtr driver(m_pDriver);
        driver.Get()->GetAICinematic()->SetNewBehaviorOnEntity(tubOUT_DRIVE_PLACE, m_pOwner, false, 0, 0);
    }
    // Each exit takes its passenger off the list at once, and a refused one does not: the walk
    // goes over a copy, so every passenger is asked once.
    const CEntityVector passengers(m_aPassengers);
    for (int i = 0; i < passengers.GetSize(); ++i)
    {
        CAICinematic* pAI = passengers.GetAt(i)->GetAICinematic();
        if (pAI == nullptr)
            continue;
        if (pAI->m_tubBehaviour == tubPASSENGER)
            pAI->SetNewBehaviorOnEntity(tubOUT_PASSENGER, m_pOwner, false, 0, 0);
        else if (pAI->m_tubBehaviour == tubLANDINGSHIP_PASSENGER)
            pAI->SetNewBehaviorOnEntity(tubOUT_LANDINGSHIP, m_pOwner, false, 0, 0);
    }
    // The gunners get out as well.
    CEntityVector gunners;
    for (int i = 0; i < m_aTurrets.GetSize(); ++i)
        for (int j = 0; j < m_aTurrets[i]->GetGunnerPlaceCount(); ++j)
            gunners.Add(m_aTurrets[i]->GetGunner(j));
    for (int i = 0; i < gunners.GetSize(); ++i)
        if (CAICinematic* pAI = gunners.GetAt(i)->GetAICinematic();
            pAI != nullptr && pAI->m_tubBehaviour == tubGUNNER_PASSIVE)
            pAI->SetNewBehaviorOnEntity(tubOUT_GUNNER_PASSIVE, m_pOwner, false, 0, 0);
    m_Unit.Stop();
}
