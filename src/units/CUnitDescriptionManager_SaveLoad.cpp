// The unit types' part of a saved game: the type list it was written with, and the remap through
// which every type index of the saved game is read back.

#include "core/CBinaryFile.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"

namespace
{
// The smallest stored name: its int32 length.
constexpr int64_t MIN_STORED_NAME_BYTES = 4;
} // namespace

bool CUnitDescriptionManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CUnitDescriptionManagerStart", bSave))
        return false;
    int32_t nCount = GetCount();
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    if (bSave)
    {
        for (const SUnitDescription* pDescription : m_aDescriptions)
            if (!file.WriteString(pDescription->m_strType))
                return false;
        return file.WriteMarker("CUnitDescriptionManagerEnd");
    }

    const int64_t nRemaining = file.GetRemaining();
    if (nCount < 0 || (nRemaining >= 0 && nCount * MIN_STORED_NAME_BYTES > nRemaining))
        return false;
    m_aTypeRemap.RemoveAll();
    m_aTypeRemap.SetCapacity(nCount);
    for (int32_t i = 0; i < nCount; ++i)
    {
        CStr strName;
        if (!file.ReadString(strName))
            return false;
        // The first present type of the name, in type-index order.
        int32_t nPresent = -1;
        for (int32_t j = 0; j < m_aDescriptions.GetSize() && nPresent < 0; ++j)
            if (m_aDescriptions[j]->m_strType == strName)
                nPresent = j;
        if (m_aTypeRemap.Add(nPresent) < 0)
            return false;
    }
    return file.CheckMarker("CUnitDescriptionManagerEnd");
}

bool CUnitDescriptionManager::SaveLoadTypeIndex(CBinaryFile& file, int32_t& nIndex, bool bSave) const
{
    if (bSave)
        return file.WriteInt(nIndex);
    int32_t nSaved = -1;
    if (!file.ReadInt(nSaved) || !RemapSavedTypeIndex(nSaved))
        return false;
    nIndex = nSaved;
    return true;
}

bool CUnitDescriptionManager::RemapSavedTypeIndex(int32_t& nIndex) const
{
    if (nIndex == -1)
        return true;
    if (nIndex < 0 || nIndex >= m_aTypeRemap.GetSize())
        return false;
    nIndex = m_aTypeRemap[nIndex] >= 0 ? m_aTypeRemap[nIndex] : 0;
    return true;
}
