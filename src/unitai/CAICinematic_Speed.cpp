// The speeds of a unit's gears and of a behaviour, and the engaged test they rest on.

#include "unitai/CAICinematic.h"

#include "units/AreEnemies.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"

// Gear 1 is read as it stands: unlike the run and top speeds, it is not scaled by the personal
// speed factor. With fewer than two gears there is no moving gear and the result is 0.
float CAICinematic::GetWalkSpeed() const
{
    return m_nGearCount >= 2 ? m_pSpeedGears[1].m_fSpeed : 0.0f;
}

float CAICinematic::GetRunSpeed() const
{
    if (m_nGearCount < 2)
        return 0.0f;
    // A table of two gears has no index 2, so running falls back to gear 1, still scaled by the
    // factor. With exactly three gears this equals the top speed.
    return m_pSpeedGears[m_nGearCount == 2 ? 1 : 2].m_fSpeed * m_Personal.m_fSpeedFactor;
}

float CAICinematic::GetMaxSpeed() const
{
    return m_nGearCount >= 2 ? m_pSpeedGears[m_nGearCount - 1].m_fSpeed * m_Personal.m_fSpeedFactor : 0.0f;
}

// Gear 0 is valid here, so a unit with a single gear can turn although its moving speeds are 0.
float CAICinematic::GetTurnSpeed(int nGear) const
{
    if (nGear < 0 || nGear >= m_nGearCount)
        return 0.0f;
    return m_pSpeedGears[nGear].m_fTurnSpeed * m_Personal.m_fTurnFactor;
}

// This can differ from m_bEngaged: ScanEnemies empties both lists even for behaviours that keep
// their target, yet sets that flag from the raw candidates.
bool CAICinematic::IsEngaged() const
{
    if (m_aEnemies.GetSize() > 0 || m_aThreats.GetSize() > 0)
        return true;
    return m_pHost != nullptr && AreEnemies(m_pHost, m_pOwner);
}

bool CAICinematic::CanHarvest() const
{
    const SAIDescription* pAI = GetAIDescription();
    return pAI != nullptr && !pAI->m_aResourceTools.empty();
}

// The order of the tests is the priority: a forced speed mode wins even over the standing
// behaviours.
float CAICinematic::GetSpeedForBehaviour(int nCode) const
{
    if (m_nGearCount < 2)
        return 0.0f;
    switch (m_nSpeedMode)
    {
    case smWALK:
        return GetWalkSpeed();
    case smRUN:
        return GetRunSpeed();
    case smFULL:
        return GetMaxSpeed();
    default:
        break;
    }
    if (nCode == tubPATROL_STAY || nCode == tubSIMPLE_STAY || nCode == tubPLAY_ANIMATION_ENTITY ||
        nCode == tubPLAY_ANIMATION_POINT || Behaviours::IsInHost(m_tubBehaviour))
        return m_pSpeedGears[0].m_fSpeed;
    // Tested before the engaged case, so enemies in sight do not speed up a unit with a load.
    if (m_pCarried != nullptr)
        return GetWalkSpeed();
    const bool bEngaged = IsEngaged();
    // Plain moves hold the common walking pace even when engaged, while assaults drop it once
    // engaged.
    if (m_bSpeedTogether != 0 && (nCode == tubGO_TO_POINT || nCode == tubPATROL_TO_POINT ||
                                  ((nCode == tubASSAULT || nCode == tubASSAULT_CURE) && !bEngaged)))
        return GetWalkSpeed();
    if (bEngaged)
        return GetMaxSpeed();
    switch (nCode)
    {
    case tubAPPROACH_TO_TARGET:
    case tubESCAPE:
    case tubESCAPE_ENTITY:
    case tubESCAPE_POINT:
    case tubAPPROACH_FOR_CURE:
    case tubKILL_HIM:
    case tubCURE_HIM:
    case tubSELECT_WEAPON_ENTITY:
    case tubSELECT_WEAPON_POINT:
    case tubFIRE_ON_POINT:
    case tubRETRIEVE_TO_BASE_POINT:
        return GetMaxSpeed();
    case tubPATROL_PPM:
        return GetWalkSpeed();
    case tubHARVEST:
        return m_HarvestPhase == hpHARVEST ? GetMaxSpeed() : GetWalkSpeed();
    case tubREPAIR:
    case tubBUILD:
    case tubTAKE_AMMO:
    case tubIN_WORKHOUSE:
    case tubOUT_WORKHOUSE:
    case tubIN_FACTORY:
    case tubOUT_FACTORY:
    case tubIN_DRIVE_PLACE:
    case tubOUT_DRIVE_PLACE:
    case tubIN_GUNNER_PASSIVE:
    case tubOUT_GUNNER_PASSIVE:
        return GetMaxSpeed();
    case tubCHANGE_PROFESSION:
    case tubIN_PASSENGER:
    case tubOUT_PASSENGER:
    case tubIN_LANDINGSHIP:
    case tubOUT_LANDINGSHIP:
        return CanHarvest() ? GetMaxSpeed() : GetRunSpeed();
    default:
        return GetRunSpeed();
    }
}
