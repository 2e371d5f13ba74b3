#include "script/CVirtualUnitsGroup.h"

#include "core/CBinaryFile.h"
#include "script/CArea.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"

#include <algorithm>
#include <type_traits>

namespace
{
// The entries are stored as they lie in memory, a type index and a value each: one block, then
// every type index read back through the saved type table.
static_assert(sizeof(CVirtualUnitsGroup::SEntry) == 8 &&
                  std::is_standard_layout_v<CVirtualUnitsGroup::SEntry>,
              "a stored entry is two 32-bit fields");

// A group's marker, before and after it, worked out once: a section of thousands of groups would
// otherwise hash the name for every one.
constexpr int32_t GROUP_MARKER = static_cast<int32_t>(SectionMarker("CVirtualUnitsGroupStart"));

bool SaveLoadGroupMarker(CBinaryFile& file, bool bSave)
{
    int32_t nMarker = GROUP_MARKER;
    return file.SaveLoadInt(nMarker, bSave) && nMarker == GROUP_MARKER;
}

bool SaveLoadEntries(CBinaryFile& file, std::vector<CVirtualUnitsGroup::SEntry>& aEntries, bool bSave)
{
    if (aEntries.empty() || !file.SaveLoad(aEntries.data(), aEntries.size() * sizeof(aEntries[0]), bSave))
        return aEntries.empty();
    if (bSave)
        return true;
    const CUnitDescriptionManager* pUnits = g_GameTables.m_pUnitDescriptions;
    for (CVirtualUnitsGroup::SEntry& entry : aEntries)
        if (pUnits != nullptr ? !pUnits->RemapSavedTypeIndex(entry.m_nUnitType) : entry.m_nUnitType < -1)
            return false;
    return true;
}

int32_t IndexOf(const CArea* pArea)
{
    return pArea != nullptr ? pArea->m_nIndex : -1;
}

// The area at a saved index; false for an index outside the list.
bool AreaAt(const std::vector<CArea*>& aAreas, int32_t nIndex, CArea*& pArea)
{
    if (nIndex < 0 || nIndex >= static_cast<int32_t>(aAreas.size()))
        return false;
    pArea = aAreas[static_cast<size_t>(nIndex)];
    return true;
}

// A count of a saved list: not negative, within the bound and the bytes left (nBytes each at least).
bool IsSavedCount(const CBinaryFile& file, int32_t nCount, int64_t nBytes)
{
    const int64_t nLeft = file.GetRemaining();
    return nCount >= 0 && nCount <= CVirtualUnitsGroups::MAX_SAVED && (nLeft < 0 || nCount * nBytes <= nLeft);
}
} // namespace

int CVirtualUnitsGroup::AddUnits(const SEntry& entry)
{
    // Grows ten entries at a time, as the saved lists of the campaign do.
    if (m_aUnits.size() == m_aUnits.capacity())
        m_aUnits.reserve(m_aUnits.size() + 10);
    m_aUnits.push_back(entry);
    return static_cast<int>(m_aUnits.size());
}

bool CVirtualUnitsGroup::SaveLoad(CBinaryFile& file, bool bSave, const std::vector<CArea*>& aAreas)
{
    if (!SaveLoadGroupMarker(file, bSave))
        return false;

    uint8_t bTarget = m_pTargetArea != nullptr ? 1 : 0;
    if (!file.SaveLoadValue(bTarget, bSave))
        return false;
    if (bTarget != 0)
    {
        int32_t nTarget = IndexOf(m_pTargetArea);
        if (!file.SaveLoadInt(nTarget, bSave) || (!bSave && !AreaAt(aAreas, nTarget, m_pTargetArea)))
            return false;
    }
    else if (!bSave)
        m_pTargetArea = nullptr;
    if (!file.SaveLoadInt(m_nKept, bSave))
        return false;

    uint8_t bLair = m_pOriginLair != nullptr && m_pOriginArea != nullptr ? 1 : 0;
    if (!file.SaveLoadValue(bLair, bSave))
        return false;
    if (bLair != 0)
    {
        int32_t nArea = IndexOf(m_pOriginArea);
        uint8_t nKind = bSave ? m_pOriginLair->m_nKind : 0;
        int32_t nPosition = -1;
        if (bSave && nKind != SLair::lkTOWN_BUILDING)
        {
            const auto& aLairs = m_pOriginArea->m_aLairs;
            const auto it =
                std::find_if(aLairs.begin(), aLairs.end(),
                             [this](const std::unique_ptr<SLair>& p) { return p.get() == m_pOriginLair; });
            nPosition = it != aLairs.end() ? static_cast<int32_t>(it - aLairs.begin()) : -1;
        }
        if (!file.SaveLoadInt(nArea, bSave) || !file.SaveLoadValue(nKind, bSave) ||
            !file.SaveLoadInt(nPosition, bSave))
            return false;
        if (!bSave)
        {
            if (!AreaAt(aAreas, nArea, m_pOriginArea))
                return false;
            m_pOriginLair = nullptr;
            // A town keeps no buildings with lairs in this game: such a lair can only be "none".
            const int32_t nLairs =
                nKind == SLair::lkTOWN_BUILDING ? 0 : static_cast<int32_t>(m_pOriginArea->m_aLairs.size());
            if (nPosition < -1 || nPosition >= nLairs)
                return false;
            if (nPosition >= 0)
                m_pOriginLair = m_pOriginArea->m_aLairs[static_cast<size_t>(nPosition)].get();
            else
                m_pOriginArea = nullptr;
        }
    }
    else if (!bSave)
    {
        m_pOriginLair = nullptr;
        m_pOriginArea = nullptr;
    }
    if (!file.SaveLoadValue(m_nKeptByte, bSave) || !file.SaveLoadInt(m_nKeptValue, bSave))
        return false;

    int32_t nCount = static_cast<int32_t>(m_aUnits.size());
    if (!file.SaveLoadInt(nCount, bSave) || (!bSave && !IsSavedCount(file, nCount, 8)))
        return false;
    if (!bSave)
        m_aUnits.assign(static_cast<size_t>(nCount), SEntry());
    if (!SaveLoadEntries(file, m_aUnits, bSave))
        return false;
    return SaveLoadGroupMarker(file, bSave);
}

int CVirtualUnitsGroups::CountUnits() const
{
    int nCount = 0;
    for (const std::unique_ptr<CVirtualUnitsGroup>& pGroup : m_aGroups)
        nCount += pGroup->GetCount();
    return nCount;
}

CVirtualUnitsGroup& CVirtualUnitsGroups::Add()
{
    m_aGroups.push_back(std::make_unique<CVirtualUnitsGroup>());
    return *m_aGroups.back();
}

bool CVirtualUnitsGroups::SaveLoad(CBinaryFile& file, bool bSave, const std::vector<CArea*>& aAreas)
{
    int32_t nCount = static_cast<int32_t>(m_aGroups.size());
    if (!file.SaveLoadMarker("CVirtualUnitsGroupsStart", bSave) || !file.SaveLoadInt(nCount, bSave))
        return false;
    if (bSave)
    {
        for (const std::unique_ptr<CVirtualUnitsGroup>& pGroup : m_aGroups)
            if (!pGroup->SaveLoad(file, true, aAreas))
                return false;
        return file.SaveLoadMarker("CVirtualUnitsGroupsEnd", true);
    }
    // A group takes at least 20 bytes: the count cannot pass the bytes left.
    if (!IsSavedCount(file, nCount, 20))
        return false;
    std::vector<std::unique_ptr<CVirtualUnitsGroup>> aLoaded;
    aLoaded.reserve(static_cast<size_t>(nCount));
    for (int32_t i = 0; i < nCount; ++i)
    {
        aLoaded.push_back(std::make_unique<CVirtualUnitsGroup>());
        if (!aLoaded.back()->SaveLoad(file, false, aAreas))
            return false;
    }
    if (!file.SaveLoadMarker("CVirtualUnitsGroupsEnd", false))
        return false;
    m_aGroups.swap(aLoaded);
    return true;
}
