/*
 * Keeps an int32 value beside each counted entity by running a second array in step with the base
 * list. Adding, removing, sorting and clearing touch both arrays, so an index means the same entry
 * in each. Lookups by entity go through Find and then index the values. Saving writes the two
 * arrays one after the other, while loading builds both aside and installs them only once the
 * whole section has been read.
 */
#include "units/CEntityDataVector.h"

#include "core/CBinaryFile.h"
#include "units/CEntity.h"

#include <utility>

void CEntityDataVector::PurgeDead(bool bAlsoDying)
{
    CEntityVector::PurgeDead(bAlsoDying); // through RemoveAt, so the values follow
}

void CEntityDataVector::RemoveAt(int nIndex)
{
    CEntityVector::RemoveAt(nIndex);
    if (nIndex < m_aValues.GetSize())
        m_aValues.RemoveAt(nIndex);
}

int CEntityDataVector::AddWithValue(CEntity* pEntity, int32_t nValue)
{
    // The value goes in first and is taken off again if the entity is refused, so both arrays end
    // at equal length either way.
    if (pEntity == nullptr || m_aValues.Add(nValue) < 0)
        return -1;
    const int nIndex = CEntityVector::Add(pEntity);
    if (nIndex < 0)
        m_aValues.Shrink(m_aValues.GetSize() - 1);
    return nIndex;
}

bool CEntityDataVector::GetValue(const CEntity* pEntity, int32_t& nValue) const
{
    const int nIndex = Find(pEntity);
    if (nIndex < 0)
        return false;
    nValue = m_aValues[nIndex];
    return true;
}

bool CEntityDataVector::SetValue(const CEntity* pEntity, int32_t nValue)
{
    const int nIndex = Find(pEntity);
    if (nIndex < 0)
        return false;
    m_aValues[nIndex] = nValue;
    return true;
}

void CEntityDataVector::RemoveAllWithValues()
{
    CEntityVector::RemoveAll();
    m_aValues.RemoveAll();
}

void CEntityDataVector::SortByDistance(const CVector3& vPoint)
{
    CEntityVector::SortByDistance(vPoint, m_aValues.GetData());
}

bool CEntityDataVector::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (bSave)
        return file.WriteMarker("CEntityDataVector") && CEntityVector::SaveLoad(file, true) &&
               m_aValues.SaveLoad(file, true) && file.WriteMarker("CEntityDataVector");

    RemoveAllWithValues();
    // The entity list is read here rather than by CEntityVector, which drops a reference that
    // names nothing without saying where: the value at that index has to go with it.
    int32_t nCount = 0;
    // Reads by hand the layout that CEntityVector::SaveLoad writes, so a change there must be made
    // here too.
    if (!file.CheckMarker("CEntityDataVector") || !file.CheckMarker("CEntityVector") ||
        !file.ReadInt(nCount) || nCount < 0 || nCount > MAX_SAVED_ENTRIES ||
        int64_t(nCount) * 4 > file.GetRemaining())
        return false;
    CEntityVector vecLoaded;
    CDynArray<int32_t> aNamed(10);
    for (int i = 0; i < nCount; ++i)
    {
        CEntity* pEntity = nullptr;
        if (!EntityRefs::SaveLoad(pEntity, file, false))
            return false;
        aNamed.Add(pEntity != nullptr ? 1 : 0);
        if (pEntity == nullptr)
            continue;
        vecLoaded.Add(pEntity);
        pEntity->Release(); // the list holds its own now
    }
    CDynArray<int32_t> aValues(10);
    if (!file.CheckMarker("CEntityVector") || !aValues.SaveLoad(file, false) || aValues.GetSize() != nCount ||
        !file.CheckMarker("CEntityDataVector"))
        return false;
    // References A, null, B with values 7, 8, 9 give marks 1, 0, 1; dropping index 1 leaves 7, 9
    // beside A, B. Going backwards keeps the lower indices valid.
    for (int i = nCount - 1; i >= 0; --i)
        if (aNamed[i] == 0)
            aValues.RemoveAt(i);
    std::swap(m_aEntities, vecLoaded.m_aEntities);
    m_aValues = std::move(aValues);
    return true;
}
