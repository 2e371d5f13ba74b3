#pragma once

// What the selection panel shows of the local player's selection, filled each time it is asked
// (CAIInputManager::GetSelectionInfo); it keeps nothing between fills. Hit points, armour and
// weapon figures are whole numbers rounded as the panel shows them; -1 in a common field means the
// selected entities differ in it (or, for hit points, that they have none).

#include "units/CEntityVector.h"

#include <cstdint>
#include <string>

struct SSelectionInfo
{
    const CEntityVector* m_pSelection = nullptr; // the command input's selection
    uint8_t m_bStaticOnly = 0;                   // every selected entity is a building or cannot move
    int32_t m_nType = -1;                        // the common type index
    std::u16string m_sName;
    int32_t m_nHP = -1, m_nMaxHP = -1;
    int32_t m_nArmor = -1;
    int32_t m_nArmorBonus = 0; // present armour over the type's, for a built entity
    std::u16string m_sDescription;
    uint8_t m_bProgress = 0;
    float m_fProgress = 0.0f; // 0 to 1
    int32_t m_nAttackFrom = 0, m_nAttackTo = 0, m_nAttackAddition = 0;
    int32_t m_nFreeWorkPlaces = 0, m_nWorkPlaces = 0;
    int32_t m_nQueueLength = 0, m_nQueueCapacity = 0;
    int32_t m_nCostWood = 0, m_nCostStone = 0, m_nCostIron = 0; // of the product offered
    uint8_t m_bReceivesWood = 0, m_bReceivesIron = 0, m_bReceivesStone = 0;
    int32_t m_nProductType = -1;
    std::u16string m_sReceivesText;
    uint8_t m_bHasWorkPlace = 0, m_bWorkerPresent = 0;
    // A second work place and its worker: nothing sets them yet, so the panel's line stays hidden.
    uint8_t m_bHasActiveWorkPlace = 0, m_bActiveWorkerPresent = 0;
    CEntityVector m_Passengers; // of the first selected entity
    int32_t m_nHeroKind = 5;
    // For exactly one selected resource source: its kind (1 wood, 2 stone, 3 iron), what it holds
    // and what its type holds when full.
    int32_t m_nResourceKind = 0, m_nResourceAmount = 0, m_nResourceCapacity = 0;
};
