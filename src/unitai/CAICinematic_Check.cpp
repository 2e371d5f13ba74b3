// The order check: may this unit carry out this behaviour code on this target now? The three order
// entries, the step that takes the next queued order and the entity's own front ask it. It reads
// the unit's abilities (tools, turrets, gears, what it carries, its present behaviour), the target's
// state and the navigation map, and changes nothing.

#include "unitai/CAICinematic.h"

#include "unitai/CFactory.h"
#include "unitai/OrderTargets.h"
#include "units/AreEnemies.h"
#include "units/CAIDescriptionManager.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameClock.h"

namespace
{
// The entity orders that walk to the target's approach point before they act.
bool UsesApproachPoint(int nCode)
{
    switch (nCode)
    {
    case tubTAKE_AMMO:
    case tubIN_WORKHOUSE:
    case tubIN_FACTORY:
    case tubIN_DRIVE_PLACE:
    case tubCHANGE_PROFESSION:
    case tubTAKE_EXPLOSION:
    case tubEXPLODE_ENTITY:
    case tubIN_GUNNER_PASSIVE:
    case tubIN_PASSENGER:
    case tubIN_LANDINGSHIP:
    case tubIN_BERTH:
    case tubTAKE_LADDER:
        return true;
    default:
        return false;
    }
}

bool IsWallPieceClass(int nClass)
{
    return nClass >= ucWALLLIGHT && nClass <= ucWALLTOWER;
}

int GetClass(const CEntity* pEntity)
{
    return pEntity != nullptr ? pEntity->GetUnitClass() : ucNONE;
}

bool IsPersonClass(int nClass)
{
    return nClass == ucWORKER || nClass == ucMEDIC || nClass == ucKEEPER || nClass == ucSTRIKER ||
           nClass == ucSHOOTER || nClass == ucMOBILSHOOTER;
}

// The target's AI links; null on a network client and for a target that has none yet (the links
// are made on first use, which a read-only check must not do for a target without them).
CAIInfo* LinksOf(const CEntity& target)
{
    return target.m_pAIInfo;
}

// The unit type of the target names an AI weapon as its ammunition.
int AmmoWeaponOf(const CEntity& target)
{
    const SUnitDescription* pDescription = target.GetDescription();
    return pDescription != nullptr && pDescription->m_Ammo.m_nCount >= 0 ? pDescription->m_Ammo.m_nForce : -1;
}
} // namespace

bool CAICinematic::CheckOrder(int nCode, const CEntity* pTarget, const SNavPoint* pPlace, int nExtra,
                              bool bAppend) const
{
    // A code outside the table, and a unit whose AI is dead or that has left the world, take no
    // order at all.
    if (!Behaviours::IsValid(nCode) || m_bDead != 0 || m_pOwner == nullptr || m_pOwner->IsRemoved() ||
        (m_pOwner->m_dwEntityFlags & efDEAD) != 0)
        return false;
    if (bAppend && (m_tubBehaviour == tubIN_WORKHOUSE || m_tubBehaviour == tubIN_FACTORY ||
                    m_tubBehaviour == tubHARVEST))
        return false;
    if (m_pOwner->IsUpgrading() || g_GameClock.IsNetworkGameHeld())
        return false;
    switch (Behaviours::GetTarget(nCode))
    {
    case btNONE:
        return true;
    case btENTITY:
        return CheckEntityOrder(nCode, pTarget, nExtra);
    default:
        return CheckPlaceOrder(nCode, pPlace, nExtra);
    }
}

bool CAICinematic::CheckPlaceOrder(int nCode, const SNavPoint* pPlace, int nExtra) const
{
    if (pPlace == nullptr)
        return false;
    switch (nCode)
    {
    case tubPATROL_TO_POINT:
    case tubASSAULT:
    case tubPATROL_PPM:
    case tubFIRE_ON_POINT:
    case tubPLAY_ANIMATION_POINT:
    case tubEXPLODE_POINT:
        break;
    case tubASSAULT_CURE:
        if (!OrderTargets::HasHealingTurret(*this))
            return false;
        break;
    case tubEJECT_TROOPS:
        if (GetClass(m_pOwner) != ucLANDINGSHIP || m_aPassengers.GetSize() == 0)
            return false;
        break;
    case tubUNLOAD_PASSENGER:
        if (GetClass(m_pOwner) != ucTROOPER || m_aPassengers.GetSize() == 0)
            return false;
        break;
    case tubSELECT_WEAPON_POINT:
        if (!OrderTargets::HasLoadedWeapon(*this, nExtra))
            return false;
        break;
    default: // the internal codes
        return false;
    }
    if (nCode == tubPLAY_ANIMATION_POINT || m_nGearCount < 2)
        return true;
    // Ships unloading go to the shore: the free place is asked as a walker's.
    const bool bFly = m_bFly != 0 && nCode != tubEJECT_TROOPS && nCode != tubUNLOAD_PASSENGER;
    if (!OrderTargets::IsPlaceFree(*this, bFly, *pPlace, nullptr))
        return false;
    return IsReachable(*pPlace, false, nullptr);
}

bool CAICinematic::CheckEntityOrder(int nCode, const CEntity* pTarget, int nExtra) const
{
    if (pTarget == nullptr || pTarget == m_pOwner || pTarget->IsRemoved() ||
        (pTarget->m_dwEntityFlags & efDEAD) != 0)
        return false;
    if (!CheckEntityCode(nCode, *pTarget, nExtra))
        return false;
    return CheckEntityTail(nCode, *pTarget);
}

bool CAICinematic::CheckEntityCode(int nCode, const CEntity& target, int nExtra) const
{
    const bool bWorker = CanHarvest();
    const CAICinematic* pTargetAI = target.GetAICinematic();
    CAIInfo* pLinks = LinksOf(target);
    switch (nCode)
    {
    case tubKILL_HIM:
        if (m_nGearCount >= 2 ? !OrderTargets::CanAttack(*this, target)
                              : !OrderTargets::TurretReaches(*this, target))
            return false;
        return !bWorker || OrderTargets::CanTakeTool(*this);
    case tubSELECT_WEAPON_ENTITY:
        return OrderTargets::CanAttackWithWeapon(*this, nExtra, target);
    case tubCURE_HIM:
        return (m_bFly != 0 || target.GetAltitude() < 1.5f) && pTargetAI != nullptr &&
               IsPersonClass(GetClass(&target)) && target.CanBeHealed() &&
               OrderTargets::CanHealTarget(*this, target);
    case tubIN_WORKHOUSE:
        return bWorker && target.IsWorkPlacePresent() && (pLinks == nullptr || !pLinks->HasOccupant());
    case tubIN_FACTORY:
        return bWorker && pLinks != nullptr && pLinks->HasFactory();
    case tubIN_DRIVE_PLACE:
        return bWorker && pTargetAI != nullptr && pTargetAI->HasDriverPlace() && !pTargetAI->HasDriver();
    case tubIN_GUNNER_PASSIVE:
        return bWorker && pTargetAI != nullptr && pTargetAI->HasGunnerPlaces() &&
               !pTargetAI->IsCrewComplete();
    case tubIN_PASSENGER:
    {
        const int nClass = GetClass(m_pOwner);
        if (m_nGearCount < 2 || nClass == ucCRUISER || nClass == ucBATTLESHIP || nClass == ucTROOPER ||
            nClass == ucLANDINGSHIP || pTargetAI == nullptr)
            return false;
        // The transport must be strictly heavier than 1.7 times the passenger.
        if (!(pTargetAI->GetMass() > 1.7f * GetMass()))
            return false;
        const int nCrew = GetGunnerCount() + (m_pDriver != nullptr ? 1 : 0);
        if (OrderTargets::GetFreePassengerPlaces(*pTargetAI) < nCrew + 1)
            return false;
        return !pTargetAI->HasDriverPlace() || pTargetAI->HasDriver();
    }
    case tubIN_LANDINGSHIP:
        return pTargetAI != nullptr && OrderTargets::CanCarryLandingTroops(*pTargetAI) &&
               OrderTargets::IsLandingShipReadyLoad(*pTargetAI) && GetMass() < 200.0f && m_nGearCount >= 2;
    case tubCHANGE_PROFESSION:
        return target.CanChangeProfessionAt(m_pOwner);
    case tubTAKE_EXPLOSION:
        return !OrderTargets::HasExplosive(*this) && pLinks != nullptr && pLinks->HasExplosiveReady();
    case tubTAKE_LADDER:
        return !OrderTargets::HasLadder(*this) && pLinks != nullptr && pLinks->HasLadderReady();
    case tubEXPLODE_ENTITY:
        return OrderTargets::HasExplosive(*this);
    case tubLADDER_ON_WALL:
        // The check chooses the ladder places the ladder step then walks to: the unit's place list
        // is the one thing a check writes.
        return OrderTargets::HasLadder(*this) && IsWallPieceClass(GetClass(&target)) &&
               const_cast<CAICinematic*>(this)->FindLadderPlace(true, const_cast<CEntity*>(&target), nullptr);
    case tubREPAIR:
        if (IsInLabPassage())
            return false;
        return OrderTargets::GetRepairSpeed(*this) > 0.0f && CanRepair(&target);
    case tubBUILD:
        if (IsInLabPassage())
            return false;
        return OrderTargets::GetBuildSpeed(*this) > 0.0f && CanBuild(&target);
    case tubTAKE_AMMO:
    {
        const int nWeapon = AmmoWeaponOf(target);
        if (nWeapon >= 0 && OrderTargets::FindTurretToRefill(*this, nWeapon) >= 0)
            return true;
        const SUnitDescription* pDescription = target.GetDescription();
        return pDescription != nullptr && pDescription->m_bArtifactChest != 0 &&
               target.m_nOwner != m_pOwner->m_nOwner && GetClass(m_pOwner) == ucMEDIC;
    }
    case tubHARVEST:
        if (!bWorker)
            return false;
        if (IsStorageFor(&target) && m_bCarriesLoad != 0)
            return true;
        return OrderTargets::IsResourceSource(target);
    case tubOUT_WORKHOUSE:
        return bWorker && pLinks != nullptr && pLinks->GetOccupant() == m_pOwner;
    case tubOUT_FACTORY:
        return bWorker && pLinks != nullptr && pLinks->HasFactory() &&
               pLinks->GetFactory()->HasWorker(m_pOwner);
    case tubOUT_BIRTHHOUSE:
    case tubUNLOAD_SUBJECT:
    case tubLOAD_SUBJECT:
    case tubTRACK_ENTITY:
    case tubPLAY_ANIMATION_ENTITY:
        return true;
    case tubFLY_OUT_FROM_ANGAR:
        return m_bFly != 0;
    case tubIN_BERTH:
        return OrderTargets::CanCarryLandingTroops(*this) && pLinks != nullptr && pLinks->GetBerthCount() > 0;
    case tubOUT_PASSENGER:
        return m_tubBehaviour == tubPASSENGER && m_pHost == &target;
    case tubOUT_DRIVE_PLACE:
        return m_tubBehaviour == tubDRIVE && m_pHost == &target;
    case tubOUT_GUNNER_PASSIVE:
        return m_tubBehaviour == tubGUNNER_PASSIVE && m_pHost == &target;
    case tubOUT_LANDINGSHIP:
        return m_tubBehaviour == tubLANDINGSHIP_PASSENGER && m_pHost == &target;
    case tubUNLOAD_ON_WALL:
        return m_aPassengers.GetSize() > 0 && IsWallPieceClass(GetClass(&target));
    default: // the in-host states and the escape from an entity: never orders
        return false;
    }
}

bool CAICinematic::CheckEntityTail(int nCode, const CEntity& target) const
{
    if (!Behaviours::IsAllowedOnEnemy(nCode) && AreEnemies(m_pOwner, &target))
        return false;
    if ((target.GetAICinematic() != nullptr && target.GetAICinematic()->m_bFly != 0) ||
        m_tubBehaviour == tubOUT_BIRTHHOUSE || m_nGearCount < 2)
        return true;
    if (UsesApproachPoint(nCode))
        return IsReachable(OrderTargets::GetApproachPoint(target), false, &target);
    if (nCode == tubHARVEST)
    {
        if (IsStorageFor(&target) && m_bCarriesLoad != 0)
            return IsReachable(OrderTargets::GetApproachPoint(target), false, &target);
        if (!OrderTargets::IsResourceSource(target))
            return true;
    }
    if (nCode == tubHARVEST || nCode == tubREPAIR || nCode == tubBUILD || nCode == tubUNLOAD_ON_WALL)
        return m_Unit.m_bPushedOut != 0 || IsReachable(OrderTargets::GetNavPosition(target), false, &target);
    return true;
}

bool CAICinematic::IsInLabPassage() const
{
    return m_tubBehaviour == tubCHANGE_PROFESSION &&
           (m_Unit.m_StateMovingInHouse != mhFIRST || m_bSkipCollision != 0);
}
