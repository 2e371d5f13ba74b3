// The unit's life as far as it exists without its life component: the least damage and healing
// over one hit-point field, and the hooks the creation, the record and the destructor call for
// the component.

#include "units/CEntity.h"

#include "core/CBinaryFile.h"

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
