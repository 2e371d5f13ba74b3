#pragma once

// What a build, an upgrade, a lab product, a change of profession or a machine costs and needs: the
// three resources, the upgrades that must be finished, the building classes that must stand, and
// the time it takes. Read from the six requirement keys of a table block; checking a record
// against a player is the player's general's work.

#include "core/CDynArray.h"

#include <cstdint>

class CBinaryFile;
class CTextTreeNode;
class CUnitDescriptionManager;

struct SRequirements
{
    // A saved list longer than this is damage, whatever the bytes left could hold.
    static constexpr int32_t MAX_SAVED_ENTRIES = 100000;

    int32_t m_nWood = 0;                         // "RequiredWood"
    int32_t m_nStone = 0;                        // "RequiredStone"
    int32_t m_nIron = 0;                         // "RequiredIron"
    CDynArray<int32_t> m_aRequiredUpgrades{10};  // "RequiredUpgrade": upgrade indices
    CDynArray<int32_t> m_aRequiredBuildings{10}; // "RequiredBuilding": unit class codes (37 never met)
    float m_fTime = 0.0f;                        // "RequiredTime", seconds

    // Reads the six keys of a block: a key is read only when present; the lists are appended to,
    // duplicates kept. Upgrade names get their indices from the manager (new names are added).
    void Read(const CTextTreeNode& block, CUnitDescriptionManager& upgrades);
    // Sums the costs and the time; appends each required upgrade and building of other that this
    // record's list does not hold yet (this record's own duplicates stay).
    void Add(const SRequirements& other);
    // The three costs, each list as a count and its values, then the time. Loading replaces the
    // lists; a count below 0, above MAX_SAVED_ENTRIES or beyond the bytes left fails, as does the
    // first failed read or write.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};
