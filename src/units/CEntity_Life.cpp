// The unit's life as far as it exists without its life component: the least damage and healing
// over one hit-point field, and the hooks the creation, the record and the destructor call for
// the component.

#include "units/CEntity.h"

#include "core/CBinaryFile.h"
#include "units/CEntityVector.h"
#include "units/SClientHealth.h"
#include "units/SUnitDescription.h"

#include <algorithm>

void CEntity::CreateSoul() {}

void CEntity::DeleteSoul()
{
    // No component is ever made here, so there is nothing to delete.
    m_pSoul = nullptr;
}

bool CEntity::SaveLoadSoul(CBinaryFile& file, bool bSave)
{
    // Presence is an int32 0 or 1, never pointer bits; a record that claims a soul cannot be read
    // while the component does not exist.
    int32_t nPresent = m_pSoul != nullptr ? 1 : 0;
    return file.SaveLoadInt(nPresent, bSave) && nPresent == 0;
}

void CEntity::Damage(float fAmount, const CVector3&)
{
    if (m_dwEntityFlags & efDEAD)
        return;
    m_fHitPoints -= fAmount;
    if (m_fHitPoints > 0.0f)
        return;
    m_fHitPoints = 0.0f;
    m_dwEntityFlags |= efDEAD;
    if ((m_dwFlags & tfREMOVED) == 0)
        Destroy();
}

void CEntity::Heal(float fAmount)
{
    if (m_dwEntityFlags & efDEAD)
        return;
    m_fHitPoints = std::min(m_fMaxHitPoints, m_fHitPoints + fAmount);
}

// ---- Life queries: the host reads the unit's own life, a network client its health mirror ----

float CEntity::GetHP() const
{
    if (IsNetClient())
        return m_pClientHealth != nullptr ? m_pClientHealth->m_fHP : 0.0f;
    return m_fHitPoints;
}

float CEntity::GetMaxHP() const
{
    if (IsNetClient())
        return m_pClientHealth != nullptr ? m_pClientHealth->m_fMaxHP : 0.0f;
    return m_fMaxHitPoints;
}

float CEntity::GetRegeneration() const
{
    return 0.0f;
}

void CEntity::GetArmor(float afArmor[2]) const
{
    afArmor[0] = afArmor[1] = 0.0f;
    if (IsNetClient())
    {
        if (m_pClientHealth != nullptr)
            afArmor[0] = float(m_pClientHealth->m_nArmor);
        return;
    }
    const SUnitDescription* pDescription = GetDescription();
    if (pDescription != nullptr && pDescription->m_pSoul != nullptr && (m_dwEntityFlags & efBUILT) != 0)
    {
        afArmor[0] = pDescription->m_pSoul->m_Armor.m_fArmorAbs;
        afArmor[1] = pDescription->m_pSoul->m_Armor.m_fArmorRel;
    }
}

void CEntity::GetArmorValues(float afValues[5]) const
{
    const SUnitDescription* pDescription = GetDescription();
    if (pDescription == nullptr || pDescription->m_pSoul == nullptr)
    {
        const float afNone[5] = {0.0f, 1.0f, 0.0f, -1.0f, -1.0f};
        for (int i = 0; i < 5; ++i)
            afValues[i] = afNone[i];
        return;
    }
    const SArmorDescription& armor = pDescription->m_pSoul->m_Armor;
    afValues[0] = armor.m_fArmorAbs;
    afValues[1] = armor.m_fArmorRel;
    afValues[2] = armor.m_fArmorStayAddition;
    afValues[3] = armor.m_fArmorAbsRear;
    afValues[4] = armor.m_fArmorRelRear;
}

bool CEntity::IsDamaged() const
{
    if ((m_dwEntityFlags & efBUILT) == 0 || (m_dwEntityFlags & efDEAD) != 0)
        return false;
    if (IsNetClient() && m_pClientHealth == nullptr)
        return false;
    return GetMaxHP() - GetHP() >= 0.0001f;
}

bool CEntity::IsDeathDone() const
{
    return true;
}

bool CEntity::CanBeRepaired() const
{
    if (IsNetClient())
        return m_pClientHealth != nullptr && m_pClientHealth->m_bCanBeRepaired != 0;
    const bool bRepairable = IsBuilding() || IsWorkPlacePresent() || HasDriverPlace() || HasGunnerPlaces();
    return bRepairable && IsDamaged();
}

bool CEntity::CanBeHealed() const
{
    if (IsNetClient())
        return m_pClientHealth != nullptr && m_pClientHealth->m_bCanBeRepaired != 0;
    return IsLivingUnit() && m_pAI != nullptr && IsDamaged();
}

bool CEntity::HasUnrepairableParts() const
{
    if (m_pParts == nullptr || m_pParts->GetSize() == 0)
        return false;
    for (int i = 0; i < m_pParts->GetSize(); ++i)
    {
        const CEntity* pPart = m_pParts->GetAt(i);
        if (pPart->CanBeRepaired() || pPart->CanBeHealed())
            return false;
    }
    return true;
}
