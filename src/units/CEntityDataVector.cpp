#include "units/CEntityDataVector.h"

#include "core/CBinaryFile.h"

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
    if (pEntity == nullptr || m_aValues.Add(nValue) < 0)
        return -1;
    const int nIndex = CEntityVector::Add(pEntity);
    if (nIndex < 0)
        m_aValues.Shrink(m_aValues.GetSize() - 1);
    return nIndex;
}

void CEntityDataVector::RemoveAllWithValues()
{
    CEntityVector::RemoveAll();
    m_aValues.RemoveAll();
}

bool CEntityDataVector::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CEntityDataVector", bSave) || !CEntityVector::SaveLoad(file, bSave) ||
        !m_aValues.SaveLoad(file, bSave))
        return false;
    if (!bSave && m_aValues.GetSize() != GetSize())
    {
        if (m_aValues.GetSize() < GetSize())
            return false;
        m_aValues.Shrink(GetSize());
    }
    return file.SaveLoadMarker("CEntityDataVector", bSave);
}
