// Temporary: queries the life code reads until the unit queries land.

#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/CSoul.h"
#include "units/SClientHealth.h"
#include "units/SUnitDescription.h"
#include "units/UnitLife.h"

// Answers life and class queries about a unit from whichever record it has. On a network client
// the hit points come from the mirrored health record, elsewhere from the soul, and a missing
// source reads as 0. Level and experience come from the AI, unit class and work place from the
// unit description, each with a fallback for a null pointer.
float CEntity::GetHP() const
{
    if (IsNetClient())
        return m_pClientHealth != nullptr ? m_pClientHealth->m_fHP : 0.0f;
    return m_pSoul != nullptr ? m_pSoul->GetHP() : 0.0f;
}

float CEntity::GetMaxHP() const
{
    if (IsNetClient())
        return m_pClientHealth != nullptr ? m_pClientHealth->m_fMaxHP : 0.0f;
    return m_pSoul != nullptr ? m_pSoul->GetMaxHP() : 0.0f;
}

int CEntity::GetLevel() const
{
    // A unit without an AI counts as level 1, not 0.
    return m_pAI != nullptr ? m_pAI->GetLevel() : 1;
}

int CEntity::GetExperience() const
{
    return m_pAI != nullptr ? m_pAI->GetExperience() : 0;
}

int CEntity::GetUnitClass() const
{
    const SUnitDescription* p = GetDescription();
    return p != nullptr ? p->m_nUnitClass : ucNONE;
}

bool CEntity::IsWorkPlacePresent() const
{
    const SUnitDescription* p = GetDescription();
    return p != nullptr && p->m_bWorkPlacePresent != 0;
}

bool CEntity::IsAnimal() const
{
    return false;
}

int CEntity::IsCarrying() const
{
    return 0;
}

bool CEntity::CanBeRepaired() const
{
    return m_pSoul != nullptr && !(m_dwEntityFlags & efDEAD) && m_pSoul->CanBeRepaired();
}

bool CEntity::CanBeHealed() const
{
    return m_pSoul != nullptr && m_pAI != nullptr && !(m_dwEntityFlags & efDEAD) && m_pSoul->CanBeRepaired();
}

bool CEntity::HasUnrepairableParts() const
{
    // No parts gives false, so true means that parts exist and not one can be repaired or healed.
    if (m_pParts == nullptr || m_pParts->GetSize() == 0)
        return false;
    for (int i = 0; i < m_pParts->GetSize(); ++i)
        if (m_pParts->GetAt(i)->CanBeRepaired() || m_pParts->GetAt(i)->CanBeHealed())
            return false;
    return true;
}
