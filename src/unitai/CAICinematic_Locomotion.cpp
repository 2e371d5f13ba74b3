// The unit AI's side of its locomotion controller: the sub-step that runs the goal rules between
// the controller's two halves, and the behaviour questions the controller asks while it steers.

#include "unitai/CAICinematic.h"

#include "unitai/CGoalRules.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"

namespace
{
// Every entity's AI is the unit AI.
class CUnitAIAskerFinder final : public IMoveAskerFinder
{
public:
    IMoveAsker* ActingAskerOf(const CEntity& entity) override { return entity.GetAI(); }
    IMoveAsker* OwnAskerOf(const CEntity& entity) override { return entity.GetAICinematic(); }
};

constinit CUnitAIAskerFinder g_UnitAIAskerFinder;
} // namespace

// Both objects are initialised at compile time, so the pointer is already valid when the
// constructors of other global objects run.
constinit IMoveAskerFinder* g_pMoveAskerFinder = &g_UnitAIAskerFinder;

void CAICinematic::StepLocomotion(const CVector3& vPosition, const CVector3& vOffset, float fTime)
{
    // When the first half declines the step, the goal rules and the second half are both skipped.
    // Otherwise the rules must run between them, so that the second half works with the goal they
    // leave.
    if (!m_Unit.BeginStep(vPosition, vOffset, fTime))
        return;
    CGoalRules(*this).UpdateOrReturn();
    m_Unit.FinishStep(fTime);
}

bool CAICinematic::IsRammingTarget() const
{
    const CEntity* pTarget = m_Unit.m_pTarget.Get();
    const CEntity* pUnit = m_pOwner;
    if (pTarget == nullptr || pUnit == nullptr || pUnit->GetUnitClass() != ucSTRIKER)
        return false;
    switch (m_tubBehaviour)
    {
    case tubAPPROACH_TO_TARGET:
    case tubKILL_HIM:
    case tubSELECT_WEAPON_ENTITY:
    case tubASSAULT:
    case tubPATROL_PPM:
        break;
    default:
        return false;
    }
    // The target needs at least two gears and may not be heavier than this unit. Equal masses
    // pass: 1000 against 1000 is ramming, 1000 against 1001 is not. What either side carries
    // counts through GetMass.
    return pTarget->GetAICinematic() != nullptr && pTarget->GetAICinematic()->m_nGearCount >= 2 &&
           !(GetMass() < pTarget->GetAICinematic()->GetMass());
}

bool CAICinematic::KeepsSpeedAtGoal() const
{
    // StepEscapes ends these three by their clocks and not by arrival.
    return m_tubBehaviour == tubESCAPE || m_tubBehaviour == tubESCAPE_ENTITY ||
           m_tubBehaviour == tubESCAPE_POINT;
}

bool CAICinematic::MayStandOutsideMap() const
{
    const SAIDescription* pDescription = GetAIDescription();
    // A missing description means no animal here, the opposite of IsOwnedOrNoAnimal, so such a
    // unit needs m_bIgnoreBorder to stand outside.
    const bool bAnimal = pDescription != nullptr && pDescription->m_nAnimalKind != akNONE;
    return (m_pOwner != nullptr && m_pOwner->m_nOwner < 0 && bAnimal) || m_bIgnoreBorder != 0;
}

bool CAICinematic::OnGoalUnreachable()
{
    // Only these walks may be given up for want of a path. Completing one starts the next queued
    // order or the default behaviour; with any other code nothing changes and the caller gets
    // false.
    if (m_tubBehaviour != tubPATROL_TO_POINT && m_tubBehaviour != tubGO_TO_POINT &&
        m_tubBehaviour != tubRETRIEVE_TO_BASE_POINT && m_tubBehaviour != tubPATROL_PPM)
        return false;
    CompleteBehaviour();
    return true;
}

void CAICinematic::ReportChangedState()
{
    SendStateChanges(false);
}

bool CAICinematic::IsExemptInBehaviour() const
{
    const CAICinematic& ai = *this;
    // This flag wins over every behaviour, so it is tested before the codes.
    if (ai.m_bSkipCollision != 0)
        return true;
    // True once the passage into or out of a host has left its first state. On the way to the door
    // a unit is not yet exempt.
    const bool bInOrOut = m_Unit.m_StateMovingInHouse != mhFIRST;
    switch (ai.m_tubBehaviour)
    {
    case tubOUT_BIRTHHOUSE:
        return true;
    case tubIN_WORKHOUSE:
    case tubOUT_WORKHOUSE:
    case tubIN_FACTORY:
    case tubOUT_FACTORY:
    case tubIN_DRIVE_PLACE:
    case tubOUT_DRIVE_PLACE:
    case tubCHANGE_PROFESSION:
    case tubTAKE_EXPLOSION:
    case tubIN_GUNNER_PASSIVE:
    case tubOUT_GUNNER_PASSIVE:
    case tubIN_PASSENGER:
    case tubOUT_PASSENGER:
    case tubIN_LANDINGSHIP:
    case tubOUT_LANDINGSHIP:
    case tubTAKE_LADDER:
        return bInOrOut;
    case tubHARVEST:
        // A harvester in the passage is exempt while accumulating, but while harvesting only if
        // m_bComeIn is set for that harvest.
        return bInOrOut && (ai.m_HarvestPhase == hpACCUMULATION ||
                            (ai.m_HarvestPhase == hpHARVEST && ai.m_Harvest.m_bComeIn != 0));
    case tubEJECT_TROOPS:
    case tubUNLOAD_ON_WALL:
        // From here the phase of each job decides, not the passage: ejecting counts in phase 1
        // only, loading in phase 2 only, unloading in any phase but 0, and berthing in phases 3
        // and 4.
        return ai.m_nEjectPhase == 1;
    case tubLOAD_SUBJECT:
        return ai.m_nLoadPhase == 2;
    case tubUNLOAD_SUBJECT:
    case tubUNLOAD_PASSENGER:
        return ai.m_nLoadPhase != 0;
    case tubIN_BERTH:
        return ai.m_nBerthPhase == 3 || ai.m_nBerthPhase == 4;
    default:
        return false;
    }
}
