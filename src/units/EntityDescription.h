#pragma once

// The record of an entity's type in the application's unit table, read inline: the unit queries ask
// it of every entity a scan meets. CEntity::GetDescription gives the same. Null without a table or
// outside it.

#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"

inline const SUnitDescription* DescriptionOf(const CEntity& entity)
{
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    return pDescriptions != nullptr ? pDescriptions->GetDescription(entity.m_nType) : nullptr;
}
