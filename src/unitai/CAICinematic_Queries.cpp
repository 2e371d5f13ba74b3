// The unit AI's small read-only questions: its mass and stance, which orders it holds, whether it
// may repair or build an entity, whether a new order may replace its queue, and the places it can
// reach.

#include "unitai/CAICinematic.h"

#include "navigation/CAIMap.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "things/CThingRegistry.h"
#include "unitai/OrderTargets.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/EntityDescription.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

namespace
{
// What a carried thing adds to a unit's mass.
constexpr float CARRIED_MASS = 70.0f;
// The stance radius while holding position.
constexpr float HOLD_STANCE_RADIUS = 5.0f;
// Above this a target is out of reach of a walker's hands (repair, heal).
constexpr float MAX_HANDS_ALTITUDE = 1.5f;

CAIRivalManager* GetRivalManager()
{
    CWorld* pWorld = g_pWorld;
    return pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
}

// The general holds some of every resource the entity's type costs.
bool CanPayFor(const CAIGeneral& general, const CEntity& entity)
{
    const SUnitDescription* pDescription = entity.GetDescription();
    if (pDescription == nullptr)
        return true;
    const SRequirements& cost = pDescription->m_Requirements;
    return (cost.m_nWood <= 0 || general.GetResource(rtWOOD) > 0) &&
           (cost.m_nStone <= 0 || general.GetResource(rtSTONE) > 0) &&
           (cost.m_nIron <= 0 || general.GetResource(rtIRON) > 0);
}
} // namespace

float CAICinematic::GetMass() const
{
    const SUnitDescription* pDescription = m_pOwner != nullptr ? DescriptionOf(*m_pOwner) : nullptr;
    const float fMass = pDescription != nullptr ? pDescription->m_fMass : 0.0f;
    return m_pCarried != nullptr ? fMass + CARRIED_MASS : fMass;
}

float CAICinematic::GetStanceRadius() const
{
    return m_nAggressiveMode == agAGGRESSIVE ? m_Values.m_fVisibleRange * 0.5f : HOLD_STANCE_RADIUS;
}

bool CAICinematic::HasOrder(int nCode) const
{
    if (m_tubBehaviour == nCode)
        return true;
    for (const SAIOrder& order : m_aBehaviorPhase)
        if (order.m_tub == nCode)
            return true;
    return false;
}

bool CAICinematic::HasOrderOnEntity(const CEntity* pTarget, int nCode) const
{
    if (pTarget == nullptr)
        return false;
    if (m_pHost == pTarget && (nCode == -1 || m_tubBehaviour == nCode))
        return true;
    for (const SAIOrder& order : m_aBehaviorPhase)
        if (order.m_pEntity == pTarget && (nCode == -1 || order.m_tub == nCode))
            return true;
    return false;
}

bool CAICinematic::CanRepair(const CEntity* pTarget) const
{
    if (pTarget == nullptr || !(m_bFly != 0 || pTarget->GetAltitude() < MAX_HANDS_ALTITUDE) ||
        !pTarget->CanBeRepaired() || m_pOwner == nullptr)
        return false;
    const CAIRivalManager* pRivals = GetRivalManager();
    if (pRivals != nullptr && pRivals->IsHumanPlayer(m_pOwner->m_nOwner))
        return true;
    const CAIGeneral* pGeneral = GetGeneral();
    return pGeneral != nullptr && CanPayFor(*pGeneral, *pTarget);
}

bool CAICinematic::CanBuild(const CEntity* pTarget) const
{
    return pTarget != nullptr && (pTarget->m_dwEntityFlags & efBUILT) == 0 &&
           (m_bFly != 0 || pTarget->GetAltitude() == 0.0f);
}

bool CAICinematic::CanReplaceOrders() const
{
    // A unit coming out of the building that made it always finishes; a flyer leaving its hangar
    // may be sent elsewhere at once.
    if (m_tubBehaviour == tubOUT_BIRTHHOUSE)
        return false;
    if (m_bSkipCollision != 0 &&
        (m_tubBehaviour == tubHARVEST || OrderTargets::IsLeavingCode(m_tubBehaviour)) &&
        m_tubBehaviour != tubFLY_OUT_FROM_ANGAR)
        return false;
    const bool bInPassage = m_Unit.m_StateMovingInHouse != mhFIRST;
    if (m_tubBehaviour == tubHARVEST)
        return !(bInPassage && IsAtHouse());
    if (m_tubBehaviour == tubFLY_OUT_FROM_ANGAR || !OrderTargets::IsLeavingCode(m_tubBehaviour))
        return true;
    return !bInPassage;
}

CAIGeneral* CAICinematic::GetGeneral() const
{
    CAIRivalManager* pRivals = GetRivalManager();
    return pRivals != nullptr && m_pOwner != nullptr ? pRivals->GetGeneral(m_pOwner->m_nOwner) : nullptr;
}

bool CAICinematic::IsReachable(const SNavPoint& place, bool bFlag, const CEntity* pIgnore) const
{
    return m_Unit.IsReachable(place, bFlag, pIgnore);
}

bool CAICinematic::IsEntityReachable(const CEntity* pEntity, bool bFlag) const
{
    if (pEntity == nullptr)
        return true;
    return m_Unit.IsReachable(OrderTargets::GetNavPosition(*pEntity), bFlag, pEntity);
}

bool CAICinematic::IsStorageFor(const CEntity* pEntity) const
{
    return pEntity != nullptr && m_pCarried != nullptr &&
           (pEntity->IsAllStorage() || pEntity->GetResourcesStorage() == m_Harvest.m_nResourceType);
}

bool CAICinematic::IsAtHouse() const
{
    return m_tubBehaviour == tubHARVEST && (m_HarvestPhase == hpACCUMULATION || m_Harvest.m_bComeIn != 0);
}

bool CAICinematic::IsFinishingHandOver() const
{
    switch (m_tubBehaviour)
    {
    case tubEJECT_TROOPS:
    case tubUNLOAD_ON_WALL:
        return m_nEjectPhase == 1 || m_bSkipCollision != 0;
    case tubLOAD_SUBJECT:
        return m_nLoadPhase == 2 || m_bSkipCollision != 0;
    case tubUNLOAD_SUBJECT:
    case tubUNLOAD_PASSENGER:
        return m_nLoadPhase != 0 || m_bSkipCollision != 0;
    case tubOUT_BIRTHHOUSE:
        return true;
    case tubIN_BERTH:
        return m_nBerthPhase == 3 || m_nBerthPhase == 4 || m_bSkipCollision != 0;
    default:
        return m_bSkipCollision != 0;
    }
}

SNavPoint CAICinematic::GetOwnNavPosition() const
{
    // A controller not bound yet has no position of its own: the AI's place stands in.
    if (m_Unit.m_pAI == nullptr)
        return SNavPoint(m_vPosition.x, m_vPosition.y, m_vPosition.z);
    SNavPoint point;
    m_Unit.GetNavPosition(point);
    return point;
}
