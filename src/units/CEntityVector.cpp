/*
 * Holds one reference per stored entity and turns entity pointers into saved references and back.
 * Adding takes a reference and removing gives it back, while a load keeps the one the world link
 * already made. Purging and removal by entity both end in the virtual RemoveAt, so a derived list
 * can keep its own data in step. A saved list stands between two markers, and its count is checked
 * against the bytes left before elements are read.
 */
#include "units/CEntityVector.h"

#include "core/CBinaryFile.h"
#include "things/WorldLinks.h"

#include <utility>

namespace EntityRefs
{

bool SaveLoad(CEntity*& pEntity, CBinaryFile& file, bool bSave)
{
    if (g_pWorldLinks == nullptr)
        return false;
    CRefCounted* pObject = pEntity;
    if (!g_pWorldLinks->SaveLoadRef(pObject, file, bSave))
        return false;
    if (bSave)
        return true;
    // The link may give back another kind of object; the cast then yields null, so the reference
    // has to be let go through pObject.
    pEntity = dynamic_cast<CEntity*>(pObject);
    if (pObject != nullptr && pEntity == nullptr)
    {
        pObject->Release();
        return false;
    }
    return true;
}

bool SaveLoad(CEntityPtr& held, CBinaryFile& file, bool bSave)
{
    CEntity* pEntity = held.Get();
    if (!SaveLoad(pEntity, file, bSave))
        return false;
    if (!bSave)
    {
        held = pEntity;      // takes its own reference
        ReleaseRef(pEntity); // and lets go of the load's
    }
    return true;
}

bool IsCountPossible(int32_t nCount, CBinaryFile& file, int nMinBytes)
{
    if (nCount < 0)
        return false;
    const int64_t nRemaining = file.GetRemaining();
    // A negative remainder sets no limit. Dividing avoids a product that could overflow: with 10
    // bytes left and 4 per element, 10 / 4 = 2, so a count of 3 is refused.
    return nRemaining < 0 || static_cast<int64_t>(nCount) <= nRemaining / nMinBytes;
}

bool SaveLoadRecordCount(int32_t& nCount, CBinaryFile& file, bool bSave, int nRecordBytes)
{
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    return bSave || IsCountPossible(nCount, file, nRecordBytes);
}

} // namespace EntityRefs

CEntityVector& CEntityVector::operator=(const CEntityVector& other)
{
    // Clearing first would empty the source too when both are the same list.
    if (&other == this)
        return *this;
    RemoveAll();
    Assign(other);
    return *this;
}

void CEntityVector::PurgeDead(bool bAlsoDying)
{
    // Runs backwards because RemoveAt closes the gap: only entries already checked shift down.
    for (int i = GetSize() - 1; i >= 0; --i)
    {
        const CEntity* pEntity = GetAt(i);
        if (pEntity->IsRemoved() || (bAlsoDying && EntityRefs::IsDeadOrDying(pEntity)))
            RemoveAt(i);
    }
}

void CEntityVector::RemoveAt(int nIndex)
{
    // The pointer leaves the array before the release, which may be the entity's last.
    CEntity* pEntity = m_aEntities.RemoveAt(nIndex);
    ReleaseRef(pEntity);
}

int CEntityVector::Add(CEntity* pEntity)
{
    if (pEntity == nullptr)
        return -1;
    const int nIndex = m_aEntities.Add(pEntity);
    if (nIndex >= 0)
        pEntity->AddRef();
    return nIndex;
}

int CEntityVector::AddUnique(CEntity* pEntity)
{
    if (pEntity == nullptr || Find(pEntity) >= 0)
        return -1;
    return Add(pEntity);
}

void CEntityVector::InsertAt(int nIndex, CEntity* pEntity)
{
    if (pEntity != nullptr && m_aEntities.InsertAt(nIndex, pEntity) >= 0)
        pEntity->AddRef();
}

void CEntityVector::Assign(const CEntityVector& other)
{
    for (int i = 0; i < other.GetSize(); ++i)
        Add(other.GetAt(i));
}

void CEntityVector::RemoveAll()
{
    // Bypasses the virtual RemoveAt, so a derived list has to clear its parallel data itself.
    for (int i = 0; i < GetSize(); ++i)
        GetAt(i)->Release();
    m_aEntities.RemoveAll();
}

bool CEntityVector::Remove(CEntity* pEntity)
{
    const int nIndex = Find(pEntity);
    if (nIndex < 0)
        return false;
    RemoveAt(nIndex);
    return true;
}

int CEntityVector::Find(const CEntity* pEntity) const
{
    if (pEntity == nullptr)
        return -1;
    for (int i = 0; i < GetSize(); ++i)
        if (GetAt(i) == pEntity)
            return i;
    return -1;
}

void CEntityVector::SortByDistance(const CVector3& vPoint, int32_t* pParallel)
{
    CEntity** pData = m_aEntities.GetData();
    const int nSize = GetSize();
    auto DistanceSq = [&](const CEntity* pEntity)
    {
        const CVector3 v = pEntity->m_vOrigin - vPoint;
        return v.x * v.x + v.y * v.y + v.z * v.z;
    };
    // Squares order the same as distances, without a root. Squares 9, 4, 1 become 4, 9, 1 and then
    // 1, 9, 4 in the first pass, and 1, 4, 9 in the second.
    for (int c = 0; c < nSize; ++c)
        for (int j = c + 1; j < nSize; ++j)
            if (DistanceSq(pData[j]) < DistanceSq(pData[c]))
            {
                std::swap(pData[j], pData[c]);
                if (pParallel != nullptr)
                    std::swap(pParallel[j], pParallel[c]);
            }
}

bool CEntityVector::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CEntityVector", bSave))
        return false;
    int32_t nCount = GetSize();
    if (!EntityRefs::SaveLoadRecordCount(nCount, file, bSave, 4))
        return false;
    // Waits until the marker and count are accepted, so a refusal there leaves the old elements in
    // place.
    if (!bSave)
        RemoveAll();
    for (int i = 0; i < nCount; ++i)
    {
        if (bSave)
        {
            CEntity* pEntity = GetAt(i);
            if (!EntityRefs::SaveLoad(pEntity, file, true))
                return false;
            continue;
        }
        CEntity* pEntity = nullptr;
        if (!EntityRefs::SaveLoad(pEntity, file, false))
            return false;
        // The vector's elements are never null: a null reference in the list is dropped. The
        // loaded entity keeps the one reference the load made.
        if (pEntity != nullptr && m_aEntities.Add(pEntity) < 0)
            pEntity->Release();
    }
    return file.SaveLoadMarker("CEntityVector", bSave);
}

bool SBuildOrder::SaveLoad(CBinaryFile& file, bool bSave)
{
    // This order is the file layout. Reading stops at the first failure, with the earlier fields
    // already overwritten.
    return file.SaveLoadInt(m_nType, bSave) && file.SaveLoadInt(m_nCount, bSave) &&
           file.SaveLoadValue(m_fX, bSave) && file.SaveLoadValue(m_fY, bSave) &&
           file.SaveLoadValue(m_fZ, bSave) && file.SaveLoadInt(m_nFlags, bSave) &&
           file.SaveLoadInt(m_nPriority, bSave);
}
