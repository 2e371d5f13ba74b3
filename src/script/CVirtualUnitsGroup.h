#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CArea;
class CBinaryFile;
struct SLair;

// Units of an area that is not being played: one group of unit entries (a type and a value kept
// with it), the area it is heading for and the lair it came from. Groups come only from saved
// games; nothing moves them or lets them fight, so they matter for the areas' counts and for the
// saved bytes. Main thread only.
class CVirtualUnitsGroup
{
public:
    struct SEntry
    {
        int32_t m_nUnitType = -1;
        int32_t m_nValue = 0;
    };

    // Appends one entry; the new number of entries.
    int AddUnits(const SEntry& entry);
    int GetCount() const { return static_cast<int>(m_aUnits.size()); }
    const std::vector<SEntry>& GetUnits() const { return m_aUnits; }

    // Marker "CVirtualUnitsGroupStart", the target area, the kept value, the origin lair, the kept
    // byte and value, the entries through the saved type table, the same marker again. Areas and
    // lairs are named by their index in aAreas and in their area's lists; a load checks every index
    // and bounds the entry count by the bytes left. False at the first bad field.
    bool SaveLoad(CBinaryFile& file, bool bSave, const std::vector<CArea*>& aAreas);

    CArea* m_pTargetArea = nullptr; // not owned
    int32_t m_nKept = 0;
    SLair* m_pOriginLair = nullptr; // not owned; one of m_pOriginArea's lairs
    CArea* m_pOriginArea = nullptr; // not owned
    uint8_t m_nKeptByte = 0;
    int32_t m_nKeptValue = 0;

private:
    std::vector<SEntry> m_aUnits;
};

// An area's list of groups of one side; it owns them.
class CVirtualUnitsGroups
{
public:
    // Marker "CVirtualUnitsGroupsStart", the count, every group, marker "CVirtualUnitsGroupsEnd".
    // A load builds the new list aside and takes it only when every group read: a failure leaves
    // the present groups as they were.
    bool SaveLoad(CBinaryFile& file, bool bSave, const std::vector<CArea*>& aAreas);
    // The unit entries of every group.
    int CountUnits() const;
    int GetCount() const { return static_cast<int>(m_aGroups.size()); }
    CVirtualUnitsGroup& GetAt(int nIndex) { return *m_aGroups[static_cast<size_t>(nIndex)]; }
    CVirtualUnitsGroup& Add();
    void RemoveAll() { m_aGroups.clear(); }

    // A saved list holds at most this many groups, and a group this many entries.
    static constexpr int32_t MAX_SAVED = 100000;

private:
    std::vector<std::unique_ptr<CVirtualUnitsGroup>> m_aGroups;
};
