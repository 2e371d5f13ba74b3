// A turret's weapon queries and ammunition: usable slots, the main weapon and its figures, damage
// bonuses from the crew's levels and the heroes near, and loading and counting ammunition.

#include "unitai/CAITurret.h"

#include "core/CTreeMap.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"

#include <algorithm>
#include <cmath>

namespace
{
// A close weapon's damage grows by this share of the base for every crew level above the first.
constexpr float CREW_LEVEL_SHARE = 0.2f;
// The share a hero of the first kind among the unit's friends adds.
constexpr float HERO_SHARE = 0.3f;
} // namespace

bool CAITurret::IsRangedWeapon(int nSlot) const
{
    const SForceParams* pForce = GetSlotForce(nSlot);
    return pForce != nullptr && IsRangedForce(*pForce);
}

bool CAITurret::HasUsableWeapon() const
{
    for (int i = 0; i < m_aWeaponSlots.GetSize(); ++i)
        if (IsSlotUsable(i))
            return true;
    return false;
}

// The same weapon may sit in several slots; an unusable one is passed over in favour of a later
// one.
int CAITurret::FindUsableSlot(int nForce) const
{
    for (int i = 0; i < m_aWeaponSlots.GetSize(); ++i)
        if (m_aWeaponSlots[i].m_Info.m_nWeapon == nForce && IsSlotUsable(i))
            return i;
    return -1;
}

// Looks for room rather than for readiness to fire: the slot must be switched on, limited in
// capacity and not yet full. With a capacity of 10, a slot holding 10 is skipped and the next slot
// of the same weapon gets its turn.
int CAITurret::FindSlotToRefill(int nForce) const
{
    for (int i = 0; i < m_aWeaponSlots.GetSize(); ++i)
    {
        const SWeaponSlot& slot = m_aWeaponSlots[i];
        if (slot.m_Info.m_nWeapon == nForce && slot.m_Info.m_bSwitchedOn != 0 &&
            slot.m_Info.m_nAmmoCapacity != -1 && slot.m_nLoadedAmmo < slot.m_Info.m_nAmmoCapacity)
            return i;
    }
    return -1;
}

bool CAITurret::HasLoadedAmmo() const
{
    for (const SWeaponSlot& slot : m_aWeaponSlots)
        if (slot.m_Info.m_nAmmoCapacity != -1 && slot.m_nLoadedAmmo != 0)
            return true;
    return false;
}

int CAITurret::GetMainSlot() const
{
    // Under a weapon order the named weapon decides alone: if it has no usable slot the answer is
    // -1, with no fallback to the slots below.
    if (m_pAI != nullptr && Behaviours::IsWeaponSelection(m_pAI->m_tubBehaviour))
        return FindUsableSlot(m_pAI->m_nSelectedWeapon);
    // The slot chosen by ChooseWeapon may be -1 or one of limited ammunition, so both are ruled
    // out before it is taken as the main one.
    if (m_nCurrentSlot >= 0 && m_nCurrentSlot < m_aWeaponSlots.GetSize() &&
        m_aWeaponSlots[m_nCurrentSlot].m_Info.m_nAmmoCapacity == -1)
        return m_nCurrentSlot;
    // Weapons of limited capacity are never the main weapon unless an order names them.
    for (int i = 0; i < m_aWeaponSlots.GetSize(); ++i)
        if (m_aWeaponSlots[i].m_Info.m_bSwitchedOn != 0 && m_aWeaponSlots[i].m_Info.m_nAmmoCapacity == -1)
            return i;
    return -1;
}

bool CAITurret::IsMainWeaponRanged() const
{
    const int nMain = GetMainSlot();
    return nMain != -1 && IsRangedWeapon(nMain);
}

void CAITurret::GetSlotDistances(int nSlot, float& fMin, float& fMax) const
{
    // Zeroed first, so a slot without a force or a turret without a usable weapon yields 0 and 0.
    // The slot's factor stretches only the far limit.
    fMin = fMax = 0.0f;
    const SForceParams* pForce = GetSlotForce(nSlot);
    if (pForce == nullptr || !HasUsableWeapon())
        return;
    fMin = pForce->m_fDistanceMin;
    fMax = pForce->m_fDistanceMax * m_aWeaponSlots[nSlot].m_fDistanceFactor;
}

void CAITurret::GetFireDistances(float& fMin, float& fMax) const
{
    GetSlotDistances(GetMainSlot(), fMin, fMax);
}

// Gives the bare powers and the bonus separately; GetMaxDamage is the one that adds them up.
void CAITurret::GetSlotFigures(int nSlot, float& fMin, float& fMax, float& fBonus) const
{
    fMin = fMax = fBonus = 0.0f;
    const SForceParams* pForce = GetSlotForce(nSlot);
    if (pForce == nullptr || !HasUsableWeapon())
        return;
    fMin = pForce->m_fPowerMin;
    fMax = pForce->m_fPowerMax;
    fBonus = GetDamageBonus(nSlot, pForce->m_fPowerMax);
}

void CAITurret::GetMainWeaponFigures(float& fMin, float& fMax, float& fBonus) const
{
    GetSlotFigures(GetMainSlot(), fMin, fMax, fBonus);
}

float CAITurret::GetMaxDamage(int nSlot) const
{
    const SForceParams* pForce = GetSlotForce(nSlot);
    if (pForce == nullptr)
        return 0.0f;
    return GetMaxDamage(nSlot, *pForce);
}

float CAITurret::GetMaxDamage(int nSlot, const SForceParams& force) const
{
    return force.m_fPowerMax + GetDamageBonus(nSlot, force.m_fPowerMax, IsRangedForce(force));
}

float CAITurret::GetDamageBonus(int nSlot, float fBase) const
{
    return GetDamageBonus(nSlot, fBase, IsRangedWeapon(nSlot));
}

// Adds the slot's fixed addition, the crew's share for close weapons and the hero's share. Both
// shares are taken from the base and not from each other: a close weapon of 50 with a crew bonus
// of 2, a hero near and an addition of 5 gets 5 + 20 + 15 = 40.
float CAITurret::GetDamageBonus(int nSlot, float fBase, bool bRanged) const
{
    if (nSlot < 0 || nSlot >= m_aWeaponSlots.GetSize())
        return 0.0f;
    float fBonus = m_aWeaponSlots[nSlot].m_fForceAddition;
    if (!bRanged)
        fBonus += fBase * CREW_LEVEL_SHARE * static_cast<float>(GetCrewLevelBonus());
    if (m_pAI != nullptr && m_pAI->m_abHeroNear[0] != 0)
        fBonus += fBase * HERO_SHARE;
    return fBonus;
}

// The highest level among the unit and its gunners counts, not the sum: a unit of level 1 with
// gunners of 2 and 4 gives 3. Levels 0 and 1 both give 0.
int CAITurret::GetCrewLevelBonus() const
{
    int nLevel = m_pAI != nullptr ? m_pAI->m_nLevel : 0;
    for (int i = 0; i < m_aGunners.GetSize(); ++i)
    {
        const CEntity* pGunner = m_aGunners.GetEntity(i);
        if (pGunner != nullptr && pGunner->GetAICinematic() != nullptr)
            nLevel = std::max(nLevel, static_cast<int>(pGunner->GetAICinematic()->m_nLevel));
    }
    return std::max(nLevel - 1, 0);
}

bool CAITurret::IsCurrentWeaponMovable() const
{
    const SForceParams* pForce = GetSlotForce(m_nCurrentSlot);
    return pForce != nullptr && pForce->m_bMovable != 0;
}

bool CAITurret::CanMoveNow() const
{
    // A shot in progress holds the unit in place unless the weapon can be used on the move.
    return m_bFireInProcess == 0 || IsCurrentWeaponMovable();
}

// The other side of CanMoveNow: a weapon that cannot be used on the move, or no chosen slot at
// all, requires the unit to stand still.
bool CAITurret::CanUseWeaponNow() const
{
    if (m_nCurrentSlot != -1 && IsCurrentWeaponMovable())
        return true;
    return m_pAI == nullptr || m_pAI->m_Unit.m_bMove == 0;
}

// Says only that some healing weapon has reloaded; whether a patient is in reach is left to
// CanHealNowEntity.
bool CAITurret::CanHealNow() const
{
    if (!(m_fHealPower > 0.0f))
        return false;
    for (const SWeaponSlot& slot : m_aWeaponSlots)
        if (slot.m_fDamagePerSecond < 0.0f && slot.m_fReloadTimer < 0.0f)
            return true;
    return false;
}

// The limits are offsets from the rest heading, with the larger angle on the left: a heading of
// 1.0 with limits of -0.5 and 0.5 gives 1.5 and 0.5. The sums are not wrapped to a full turn.
void CAITurret::GetHorizontalSector(float& fLeft, float& fRight) const
{
    const float fHeading = GetRestHeading();
    fLeft = fHeading + m_fHAngleMax;
    fRight = fHeading + m_fHAngleMin;
}

float CAITurret::GetBarrelHeading()
{
    return GetRestHeading() + GetAimAngles().z;
}

// Fills one slot per call; what is left over does not go to a second slot of the same weapon.
bool CAITurret::AddAmmo(int nForce, int nAmount)
{
    const int nSlot = FindSlotToRefill(nForce);
    if (nSlot == -1)
        return false;
    SWeaponSlot& slot = m_aWeaponSlots[nSlot];
    // The room is positive here; what does not fit is lost.
    const int64_t nRoom = static_cast<int64_t>(slot.m_Info.m_nAmmoCapacity) - slot.m_nLoadedAmmo;
    // With a capacity of 10, 7 loaded and 5 offered, 3 are taken. A negative amount counts as
    // zero, so ammunition is never removed here, and the call still returns true.
    slot.m_nLoadedAmmo += static_cast<int32_t>(std::clamp<int64_t>(nAmount, 0, nRoom));
    return true;
}

// Adds what is loaded to the store and leaves the slots as they are, so a second call would credit
// it again.
void CAITurret::CreditAmmunition(CTreeMap<int32_t, int32_t>& store) const
{
    for (const SWeaponSlot& slot : m_aWeaponSlots)
    {
        if (slot.m_Info.m_nAmmoCapacity == -1 || slot.m_nLoadedAmmo == 0)
            continue;
        // Several slots with the same weapon share one entry: 3 and 4 rounds end up as 7.
        if (auto* pNode = store.Find(slot.m_Info.m_nWeapon))
            pNode->m_Value += slot.m_nLoadedAmmo;
        else
            store.Insert(slot.m_Info.m_nWeapon, slot.m_nLoadedAmmo);
    }
}
