/*
 * Answers yes-or-no and lookup questions about a unit AI for the code that checks and runs orders,
 * without changing the unit. The weapon questions mostly walk turrets and slots in order through
 * AnySlot, which lets only usable slots reach the test, and the sign of a force's power splits
 * healing from attacking. The other questions read the behaviour code, the carried entity, the
 * passengers or the unit's description, and a missing description gives 0 or false. A result holds
 * only for the moment of the call, since ammunition, chosen slot and passengers change.
 */
#include "unitai/OrderTargets.h"

#include "movement/IMoveAsker.h"
#include "navigation/CAIMap.h"
#include "players/CAIRivalManager.h"
#include "things/CAgent.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "units/AreEnemies.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/EntityDescription.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>

namespace
{
const SForceParams* GetForce(int nForce)
{
    const CAIDescriptionManager* pTables = g_GameTables.m_pAIDescriptions;
    return pTables != nullptr ? pTables->GetForce(nForce) : nullptr;
}

// The turret's own rule (switched on, and ammunition unlimited or some loaded), so that an order is
// taken exactly when the turret will fire the slot; and the slot names a force.
bool IsUsable(const CAITurret& turret, int nSlot)
{
    return turret.IsSlotUsable(nSlot) && turret.GetSlot(nSlot).m_Info.m_nWeapon >= 0;
}

// A slot whose force is not found does not count as healing, so a test written as !Heals accepts
// it; tests that need the force's numbers check the pointer themselves.
bool Heals(const SWeaponSlot& slot)
{
    const SForceParams* pForce = GetForce(slot.m_Info.m_nWeapon);
    return pForce != nullptr && pForce->m_fPowerMax < 0.0f;
}

// Some usable slot of some turret passes the test (in turret and slot order).
template <typename Test>
bool AnySlot(const CAICinematic& ai, Test test)
{
    // IsUsable comes first, so the test only sees slots with a weapon id of 0 or more, and the
    // walk ends at the first match.
    for (int i = 0; i < ai.GetTurretCount(); ++i)
    {
        const CAITurret* pTurret = ai.GetTurret(i);
        for (int j = 0; j < pTurret->GetSlotCount(); ++j)
            if (IsUsable(*pTurret, j) && test(pTurret->GetSlot(j)))
                return true;
    }
    return false;
}

// Healing asks this too: a removed or dead entity can be neither attacked nor healed.
bool IsAttackable(const CEntity& target)
{
    return !target.IsRemoved() && (target.m_dwEntityFlags & efDEAD) == 0;
}

// Height is left out, so a target far above or below counts as near.
float PlanarDistance(const CVector3& a, const CVector3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}
} // namespace

namespace OrderTargets
{
CAIMap* GetAIMap()
{
    CWorld* pWorld = g_pWorld;
    return pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr ? &pWorld->m_pAIRivalManager->GetAIMap()
                                                                     : nullptr;
}

bool CanAttack(const CAICinematic& ai, const CEntity& target)
{
    return IsAttackable(target) && AnySlot(ai, [](const SWeaponSlot& slot) { return !Heals(slot); });
}

bool TurretReaches(const CAICinematic& ai, const CEntity& target)
{
    if (!IsAttackable(target) || ai.m_pOwner == nullptr)
        return false;
    // Measured to the target's edge: 50 between the origins and a radius of 5 give 45, which a
    // force of maximum distance 40 with a slot factor of 1.2 reaches (48). The minimum distance is
    // not looked at.
    const float fDistance = PlanarDistance(ai.m_pOwner->m_vOrigin, target.m_vOrigin) - target.GetRadius();
    return AnySlot(ai,
                   [fDistance](const SWeaponSlot& slot)
                   {
                       const SForceParams* pForce = GetForce(slot.m_Info.m_nWeapon);
                       return pForce != nullptr && pForce->m_fPowerMax >= 0.0f &&
                              fDistance <= pForce->m_fDistanceMax * slot.m_fDistanceFactor;
                   });
}

bool CanAttackWithWeapon(const CAICinematic& ai, int nWeapon, const CEntity& target)
{
    return nWeapon >= 0 && IsAttackable(target) &&
           AnySlot(ai, [nWeapon](const SWeaponSlot& slot)
                   { return slot.m_Info.m_nWeapon == nWeapon && !Heals(slot); });
}

bool CanHealTarget(const CAICinematic& ai, const CEntity& target)
{
    return IsAttackable(target) && AnySlot(ai, [](const SWeaponSlot& slot) { return Heals(slot); });
}

bool HasHealingTurret(const CAICinematic& ai)
{
    for (int i = 0; i < ai.GetTurretCount(); ++i)
        if (ai.GetTurret(i)->GetHealPower() > 0.0f)
            return true;
    return false;
}

bool HasLoadedWeapon(const CAICinematic& ai, int nWeapon)
{
    return nWeapon >= 0 &&
           AnySlot(ai, [nWeapon](const SWeaponSlot& slot) { return slot.m_Info.m_nWeapon == nWeapon; });
}

int FindTurretToRefill(const CAICinematic& ai, int nWeapon)
{
    if (nWeapon < 0)
        return -1;
    for (int i = 0; i < ai.GetTurretCount(); ++i)
    {
        const CAITurret* pTurret = ai.GetTurret(i);
        for (int j = 0; j < pTurret->GetSlotCount(); ++j)
        {
            const SWeaponSlot& slot = pTurret->GetSlot(j);
            // IsUsable is not asked here, because an empty slot is just the one to refill. A
            // negative capacity never matches, and a full slot fails the last comparison.
            if (slot.m_Info.m_nWeapon == nWeapon && slot.m_Info.m_bSwitchedOn != 0 &&
                slot.m_Info.m_nAmmoCapacity >= 0 && slot.m_nLoadedAmmo < slot.m_Info.m_nAmmoCapacity)
                return i;
        }
    }
    return -1;
}

bool IsEnteringHost(int nCode)
{
    return nCode == tubIN_WORKHOUSE || nCode == tubIN_FACTORY || nCode == tubIN_DRIVE_PLACE ||
           nCode == tubIN_PASSENGER || nCode == tubIN_LANDINGSHIP || nCode == tubIN_GUNNER_PASSIVE;
}

bool IsLeavingHost(int nCode)
{
    return nCode == tubOUT_WORKHOUSE || nCode == tubOUT_FACTORY || nCode == tubOUT_DRIVE_PLACE ||
           nCode == tubOUT_BIRTHHOUSE || nCode == tubOUT_PASSENGER || nCode == tubOUT_LANDINGSHIP ||
           nCode == tubOUT_GUNNER_PASSIVE;
}

bool GetFireDistances(const CAITurret& turret, float& fMin, float& fMax)
{
    // Zeroed first, so each false return leaves both distances at 0.
    fMin = fMax = 0.0f;
    const int nCount = turret.GetSlotCount();
    // A chosen slot with a valid index is taken even when it is not usable at the moment; only
    // without one does the loop look for the first usable slot, and it stops once nSlot is set.
    int nSlot = turret.m_nCurrentSlot >= 0 && turret.m_nCurrentSlot < nCount ? turret.m_nCurrentSlot : -1;
    for (int j = 0; nSlot < 0 && j < nCount; ++j)
        if (IsUsable(turret, j))
            nSlot = j;
    if (nSlot < 0)
        return false;
    const SWeaponSlot& slot = turret.GetSlot(nSlot);
    const SForceParams* pForce = GetForce(slot.m_Info.m_nWeapon);
    if (pForce == nullptr)
        return false;
    fMin = pForce->m_fDistanceMin * slot.m_fDistanceFactor;
    fMax = pForce->m_fDistanceMax * slot.m_fDistanceFactor;
    return true;
}

CAITurret* FindTurretFor(const CAICinematic& ai, int nBehaviour, const CEntity& target)
{
    const bool bSelected = nBehaviour == tubSELECT_WEAPON_ENTITY || nBehaviour == tubSELECT_WEAPON_POINT;
    const bool bHeal =
        nBehaviour == tubAPPROACH_FOR_CURE || nBehaviour == tubCURE_HIM || nBehaviour == tubASSAULT_CURE;
    // The slot test for healing looks at the force alone, so the target's state has to be settled
    // before the loop.
    if (bHeal && !IsAttackable(target))
        return nullptr;
    for (int i = 0; i < ai.GetTurretCount(); ++i)
    {
        CAITurret* pTurret = ai.GetTurret(i);
        for (int j = 0; j < pTurret->GetSlotCount(); ++j)
        {
            if (!IsUsable(*pTurret, j))
                continue;
            const SWeaponSlot& slot = pTurret->GetSlot(j);
            // For a selected weapon the target's state is not tested, only the weapon id. A
            // selection of -1 finds nothing, since usable slots have ids from 0 up.
            if (bSelected ? slot.m_Info.m_nWeapon == ai.m_nSelectedWeapon
                          : (bHeal ? Heals(slot) : !Heals(slot) && IsAttackable(target)))
                return pTurret;
        }
    }
    return nullptr;
}

bool AreWeaponsMovable(const CAICinematic& ai)
{
    for (int i = 0; i < ai.GetTurretCount(); ++i)
    {
        const CAITurret& turret = *ai.GetTurret(i);
        if (turret.m_bFireInProcess == 0)
            continue;
        const int nSlot = turret.m_nCurrentSlot;
        const SForceParams* pForce = nSlot >= 0 && nSlot < turret.GetSlotCount()
                                         ? GetForce(turret.GetSlot(nSlot).m_Info.m_nWeapon)
                                         : nullptr;
        // A turret in the middle of a shot whose slot or force cannot be found holds the unit in
        // place, the same as a weapon that may not fire on the move.
        if (pForce == nullptr || pForce->m_bMovable == 0)
            return false;
    }
    return true;
}

bool CanKeepDistanceFrom(const CAICinematic& ai, const CEntity& target)
{
    if (ai.m_pOwner == nullptr)
        return false;
    // The cheap refusals come first: the unit's own class, then the enmity, then its weapons, and
    // last the target's class and speed.
    switch (ai.m_pOwner->GetUnitClass())
    {
    case ucSHOOTER:
    case ucMOBILSHOOTER:
    case ucARTILLERY:
    case ucCRUISER:
    case ucBATTLESHIP:
        break;
    default:
        return false;
    }
    if (!AreEnemies(ai.m_pOwner, &target))
        return false;
    bool bRanged = false;
    for (int i = 0; i < ai.GetTurretCount() && !bRanged; ++i)
    {
        const CAITurret& turret = *ai.GetTurret(i);
        // With no slot chosen yet, slot 0 stands for the turret. One turret with a force of
        // another type than ftSIDEBYSIDE is enough, whether or not its slot is loaded.
        const int nSlot = turret.m_nCurrentSlot >= 0 ? turret.m_nCurrentSlot : 0;
        const SForceParams* pForce =
            nSlot < turret.GetSlotCount() ? GetForce(turret.GetSlot(nSlot).m_Info.m_nWeapon) : nullptr;
        bRanged = pForce != nullptr && pForce->m_nType != ftSIDEBYSIDE;
    }
    if (!bRanged)
        return false;
    // Backing off is refused against these classes whatever their speed.
    switch (target.GetUnitClass())
    {
    case ucLIGHTTOWER:
    case ucHEAVYTOWER:
    case ucSHOOTER:
    case ucMOBILSHOOTER:
    case ucARTILLERY:
    case ucSTATIONARYARTILLERY:
    case ucCRUISER:
    case ucBATTLESHIP:
    case ucTROOPER:
    case ucLANDINGSHIP:
        return false;
    default:
        break;
    }
    // A target without a controller passes as one that cannot follow. Equal top speeds refuse, as
    // the unit could not widen the gap.
    return target.GetAICinematic() == nullptr || target.GetAICinematic()->GetMaxSpeed() < ai.GetMaxSpeed();
}

bool HasExplosive(const CAICinematic& ai)
{
    return ai.m_pCarried != nullptr && ai.m_pCarried->HasClassBits(cbMISSILE);
}

bool HasLadder(const CAICinematic& ai)
{
    // The carried entity counts in either of the two ladder types; a negative based type means
    // there is no ladder to compare with.
    return ai.m_pCarried != nullptr && ai.m_LadderInfo.m_nBasedType >= 0 &&
           (ai.m_pCarried->m_nType == ai.m_LadderInfo.m_nMovedType ||
            ai.m_pCarried->m_nType == ai.m_LadderInfo.m_nBasedType);
}

bool CanTakeTool(const CAICinematic& ai)
{
    return ai.m_pOwner != nullptr && ai.m_pOwner->GetUnitClass() == ucWORKER && !HasExplosive(ai) &&
           !HasLadder(ai) && !Behaviours::IsInHost(ai.m_tubBehaviour);
}

float GetRepairSpeed(const CAICinematic& ai)
{
    const SAIDescription* pDescription = ai.GetAIDescription();
    return pDescription != nullptr ? pDescription->m_fRepairSpeed : 0.0f;
}

float GetBuildSpeed(const CAICinematic& ai)
{
    const SAIDescription* pDescription = ai.GetAIDescription();
    return pDescription != nullptr ? pDescription->m_fBuildSpeed : 0.0f;
}

int GetFreePassengerPlaces(const CAICinematic& ai)
{
    const SAIDescription* pDescription = ai.GetAIDescription();
    const int nPlaces = pDescription != nullptr ? pDescription->m_nPassengerPlaces : 0;
    // Without places in its description a unit takes nobody, even when it has a passenger bonus.
    if (nPlaces == 0)
        return 0;
    int nAboard = 0;
    for (int i = 0; i < ai.m_aPassengers.GetSize(); ++i)
    {
        const CAICinematic* pAI = ai.m_aPassengers.GetAt(i)->GetAICinematic();
        // With 8 places and a bonus of 2, a passenger with two gunners and a driver takes 4 and
        // one without an AI takes 1, leaving 5. The result is not clamped, so it can fall below 0.
        nAboard += pAI != nullptr ? 1 + pAI->GetGunnerCount() + (pAI->HasDriver() ? 1 : 0) : 1;
    }
    return nPlaces + ai.m_nPassengerBonus - nAboard;
}

bool CanCarryLandingTroops(const CAICinematic& ai)
{
    const SAIDescription* pDescription = ai.GetAIDescription();
    // A negative bonus that cancels the described places also refuses.
    return pDescription != nullptr && pDescription->m_nLandingPlaces != 0 &&
           pDescription->m_nLandingPlaces + ai.m_nPassengerBonus != 0;
}

bool IsLandingShipReadyLoad(const CAICinematic& ai)
{
    const SAIDescription* pDescription = ai.GetAIDescription();
    if (pDescription == nullptr)
        return false;
    const bool bMoored = ai.m_tubBehaviour == tubIN_BERTH && ai.m_nBerthPhase == 4;
    // Each entity aboard counts as one here, without its gunners and driver, unlike in
    // GetFreePassengerPlaces. A ship with the fly flag set can load only while moored.
    return (ai.m_bFly == 0 || bMoored) &&
           ai.m_aPassengers.GetSize() < pDescription->m_nLandingPlaces + ai.m_nPassengerBonus;
}

// Holds every code of IsLeavingHost and four more: flying out of the hangar, changing profession,
// and taking an explosive or a ladder. A new code that walks out of a host belongs in both lists.
bool IsLeavingCode(int nCode)
{
    switch (nCode)
    {
    case tubOUT_WORKHOUSE:
    case tubOUT_FACTORY:
    case tubOUT_BIRTHHOUSE:
    case tubFLY_OUT_FROM_ANGAR:
    case tubOUT_DRIVE_PLACE:
    case tubCHANGE_PROFESSION:
    case tubTAKE_EXPLOSION:
    case tubOUT_GUNNER_PASSIVE:
    case tubOUT_PASSENGER:
    case tubOUT_LANDINGSHIP:
    case tubTAKE_LADDER:
        return true;
    default:
        return false;
    }
}

bool IsResourceSource(const CEntity& target)
{
    // Most entities a scan meets hold no resource: their type is not looked up.
    if (target.m_wResourceQuantity == 0)
        return false;
    // An entity with a quantity left is still no source when its type has no description or issues
    // no resource.
    const SUnitDescription* pDescription = DescriptionOf(target);
    return pDescription != nullptr && pDescription->m_nResourcesIssue != 0;
}

SNavPoint GetNavPosition(const CEntity& target)
{
    return GetEntityNavPosition(target);
}

SNavPoint GetApproachPoint(const CEntity& target)
{
    return GetNavPosition(target);
}

bool IsPlaceFree(const CAICinematic& ai, bool bFly, const SNavPoint& place, const CEntity* pIgnore)
{
    return IsPlaceFreeFor(ai, bFly, place, pIgnore);
}
} // namespace OrderTargets
