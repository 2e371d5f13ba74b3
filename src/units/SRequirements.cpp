/*
 * Fills, sums and stores requirement records. Reading a table block turns upgrade and building
 * names into integer codes, so summing and saving handle plain numbers only. Both lists go through
 * the same helpers, which merge without adding repeats and check a loaded count before using it.
 */
#include "units/SRequirements.h"

#include "core/CBinaryFile.h"
#include "core/CTextTreeNode.h"
#include "units/CUnitDescriptionManager.h"
#include "units/UnitClasses.h"

namespace
{

bool Holds(const CDynArray<int32_t>& aValues, int32_t nValue)
{
    for (const int32_t n : aValues)
        if (n == nValue)
            return true;
    return false;
}

// Appends the values of other that list does not hold yet, in other's order.
void AddMissing(CDynArray<int32_t>& aList, const CDynArray<int32_t>& aOther)
{
    for (const int32_t n : aOther)
        if (!Holds(aList, n))
            aList.Add(n);
}

bool SaveLoadList(CBinaryFile& file, CDynArray<int32_t>& aList, bool bSave)
{
    int32_t nCount = aList.GetSize();
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    if (bSave)
    {
        for (const int32_t n : aList)
            if (!file.WriteInt(n))
                return false;
        return true;
    }
    // Each value takes 4 bytes, so with 40 bytes left a count of 10 passes and 11 fails; a
    // negative nRemaining skips that test. Checking before RemoveAll means a refused count leaves
    // the old entries in place.
    const int64_t nRemaining = file.GetRemaining();
    if (nCount < 0 || nCount > SRequirements::MAX_SAVED_ENTRIES ||
        (nRemaining >= 0 && int64_t(nCount) * 4 > nRemaining))
        return false;
    aList.RemoveAll();
    if (!aList.SetCapacity(nCount))
        return false;
    for (int32_t i = 0; i < nCount; ++i)
    {
        // A failure here leaves the list holding just the values read so far.
        int32_t n = 0;
        if (!file.ReadInt(n) || aList.Add(n) < 0)
            return false;
    }
    return true;
}

} // namespace

void SRequirements::Read(const CTextTreeNode& block, CUnitDescriptionManager& upgrades)
{
    if (block.GetCount("RequiredWood") > 0)
        m_nWood = int32_t(block.GetUInt("RequiredWood", 0, 0));
    if (block.GetCount("RequiredStone") > 0)
        m_nStone = int32_t(block.GetUInt("RequiredStone", 0, 0));
    if (block.GetCount("RequiredIron") > 0)
        m_nIron = int32_t(block.GetUInt("RequiredIron", 0, 0));
    const int nUpgrades = block.GetCount("RequiredUpgrade");
    for (int i = 0; i < nUpgrades; ++i)
        m_aRequiredUpgrades.Add(upgrades.GetOrAddUpgradeIndex(block.GetString("RequiredUpgrade", i, "")));
    const int nBuildings = block.GetCount("RequiredBuilding");
    for (int i = 0; i < nBuildings; ++i)
        m_aRequiredBuildings.Add(GetUnitClassByName(block.GetString("RequiredBuilding", i, "")));
    if (block.GetCount("RequiredTime") > 0)
        m_fTime = block.GetFloat("RequiredTime", 0, 0.0f);
}

void SRequirements::Add(const SRequirements& other)
{
    m_nWood += other.m_nWood;
    m_nStone += other.m_nStone;
    m_nIron += other.m_nIron;
    m_fTime += other.m_fTime;
    // Holds also sees entries appended a moment ago, so {3, 3} merged with {3, 5, 5} gives {3, 3,
    // 5}.
    AddMissing(m_aRequiredUpgrades, other.m_aRequiredUpgrades);
    AddMissing(m_aRequiredBuildings, other.m_aRequiredBuildings);
}

bool SRequirements::SaveLoad(CBinaryFile& file, bool bSave)
{
    // The order of the operands is the file layout for both directions, so changing it breaks
    // existing saves. A load that fails part way keeps the members already read.
    return file.SaveLoadInt(m_nWood, bSave) && file.SaveLoadInt(m_nStone, bSave) &&
           file.SaveLoadInt(m_nIron, bSave) && SaveLoadList(file, m_aRequiredUpgrades, bSave) &&
           SaveLoadList(file, m_aRequiredBuildings, bSave) && file.SaveLoadValue(m_fTime, bSave);
}
