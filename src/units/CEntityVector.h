#pragma once

// Lists of counted entity references: CEntityVector holds entities only (never null);
// CDataEntityVector holds records of an entity (null allowed) with a plain data part.

#include "core/CDynArray.h"
#include "core/CVector3.h"
#include "units/CEntityPtr.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

class CEntityVector
{
public:
    CEntityVector() : m_aEntities(10) {}
    CEntityVector(const CEntityVector& other) : m_aEntities(10) { Assign(other); }
    virtual ~CEntityVector() { RemoveAll(); }
    CEntityVector& operator=(const CEntityVector& other);

    // Removes every removed entity, and with bAlsoDying every dying one, through RemoveAt.
    virtual void PurgeDead(bool bAlsoDying);
    // Releases the element and closes the gap; the order of the rest stays.
    virtual void RemoveAt(int nIndex);

    // -1 for null; else the new element's index.
    int Add(CEntity* pEntity);
    // -1 for null or an entity already held.
    int AddUnique(CEntity* pEntity);
    // Null is ignored.
    void InsertAt(int nIndex, CEntity* pEntity);
    // Appends the other's elements with a reference each, keeping the present ones.
    void Assign(const CEntityVector& other);
    // Releases every element; the storage stays.
    void RemoveAll();
    bool Remove(CEntity* pEntity);
    int Find(const CEntity* pEntity) const;
    CEntity* GetAt(int nIndex) const { return m_aEntities.GetData()[nIndex]; }
    int GetSize() const { return m_aEntities.GetSize(); }
    // Nearest first by squared distance from the point to each entity's origin.
    void SortByDistance(const CVector3& vPoint) { SortByDistance(vPoint, nullptr); }

    // False at a wrong marker or a failed read or write; a failed load leaves the vector partly
    // loaded with every element it holds counted.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    CDynArray<CEntity*> m_aEntities;

protected:
    // The sort, exchanging pParallel's elements (one a list element; null for none) alongside.
    void SortByDistance(const CVector3& vPoint, int32_t* pParallel);
};

// The data part of a computer player's build order (28 bytes in saved games, field by field):
// the building's unit class (37 none), whether it has a place (else near the town), the place, the
// heading in degrees (-1 none), whether the place is fixed (else the requesting chief is asked again
// each time the order is placed) and the requesting chief's kind (5 the general).
struct SBuildOrder
{
    int32_t m_nType = 37;
    int32_t m_nCount = 0;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    float m_fZ = 0.0f;
    int32_t m_nFlags = 0;
    int32_t m_nPriority = 5;

    // Floats are compared with a small tolerance: a place or heading that drifted by rounding is
    // still the default.
    bool IsDefault() const
    {
        return m_nType == 37 && m_nCount == 0 && std::fabs(m_fX) < 0.001f && std::fabs(m_fY) < 0.001f &&
               std::fabs(m_fZ) < 0.001f && m_nFlags == 0 && m_nPriority == 5;
    }
    // The seven fields in order, 4 bytes each.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};
static_assert(sizeof(SBuildOrder) == 28);

// The data part of a turret's gunner record.
struct SGunnerSlot
{
    int32_t m_aValues[4] = {0, 0, 0, 0};

    bool IsDefault() const
    {
        return m_aValues[0] == 0 && m_aValues[1] == 0 && m_aValues[2] == 0 && m_aValues[3] == 0;
    }
};
static_assert(sizeof(SGunnerSlot) == 16);

namespace EntityRefs
{
template <class TData>
bool IsDefaultData(const TData& data)
{
    return data.IsDefault();
}

// A remembered place is default when every 4-byte field is zero (bit for bit: -0.0 is not).
inline bool IsDefaultData(const CVector3& vData)
{
    static_assert(sizeof(CVector3) == 12);
    const uint32_t aZero[3] = {0, 0, 0};
    return std::memcmp(&vData, aZero, sizeof(aZero)) == 0;
}

template <class TData>
TData DefaultData()
{
    if constexpr (std::is_same_v<TData, CVector3>)
        return CVector3(0.0f, 0.0f, 0.0f);
    else
        return TData();
}

bool SaveLoadRecordCount(int32_t& nCount, CBinaryFile& file, bool bSave, int nRecordBytes);
} // namespace EntityRefs

template <class TData>
class CDataEntityVector
{
    static_assert(std::is_trivially_copyable_v<TData>, "data parts are saved as their raw bytes");

public:
    struct SRecord
    {
        CEntity* m_pEntity;
        TData m_Data;
    };

    CDataEntityVector() = default;
    CDataEntityVector(const CDataEntityVector&) = delete;
    CDataEntityVector& operator=(const CDataEntityVector&) = delete;
    ~CDataEntityVector()
    {
        RemoveAll();
        delete[] m_pRecords;
    }

    int GetSize() const { return m_nSize; }

    // Appends a record with no entity; gives the new count.
    int AddData(const TData& data)
    {
        if (m_nSize == m_nCapacity)
            Grow();
        m_pRecords[m_nSize].m_pEntity = nullptr;
        m_pRecords[m_nSize].m_Data = data;
        return ++m_nSize;
    }
    // Puts a record (the entity counted, null allowed) before index nIndex; at the end for the size.
    void InsertAt(int nIndex, CEntity* pEntity, const TData& data)
    {
        if (m_nSize == m_nCapacity)
            Grow();
        for (int i = m_nSize; i > nIndex; --i)
            m_pRecords[i] = m_pRecords[i - 1];
        AddRefTo(pEntity);
        m_pRecords[nIndex].m_pEntity = pEntity;
        m_pRecords[nIndex].m_Data = data;
        ++m_nSize;
    }
    CEntity* GetEntity(int nIndex) const { return m_pRecords[nIndex].m_pEntity; }
    void GetData(int nIndex, TData& data) const { data = m_pRecords[nIndex].m_Data; }
    TData* GetDataPtr(int nIndex) { return &m_pRecords[nIndex].m_Data; }
    CEntity* SetEntity(int nIndex, CEntity* pEntity)
    {
        AddRefTo(pEntity);
        ReleaseRef(m_pRecords[nIndex].m_pEntity);
        m_pRecords[nIndex].m_pEntity = pEntity;
        return pEntity;
    }
    void RemoveAt(int nIndex)
    {
        ReleaseRef(m_pRecords[nIndex].m_pEntity);
        for (int i = nIndex + 1; i < m_nSize; ++i)
            m_pRecords[i - 1] = m_pRecords[i];
        --m_nSize;
    }
    void RemoveAll()
    {
        for (int i = 0; i < m_nSize; ++i)
        {
            ReleaseRef(m_pRecords[i].m_pEntity);
            m_pRecords[i].m_pEntity = nullptr;
        }
        m_nSize = 0;
    }
    // A record whose entity is dead or dying goes when its data is still the default; otherwise
    // it stays with no entity, so what it says is not lost with the entity.
    void PurgeDead()
    {
        for (int i = 0; i < m_nSize;)
        {
            CEntity* pEntity = m_pRecords[i].m_pEntity;
            if (pEntity == nullptr || !EntityRefs::IsDeadOrDying(pEntity))
            {
                ++i;
                continue;
            }
            if (EntityRefs::IsDefaultData(m_pRecords[i].m_Data))
                RemoveAt(i);
            else
            {
                m_pRecords[i].m_pEntity = nullptr;
                pEntity->Release();
                ++i;
            }
        }
    }
    int Find(const CEntity* pEntity) const requires std::is_same_v<TData, SGunnerSlot>
    {
        for (int i = 0; i < m_nSize; ++i)
            if (m_pRecords[i].m_pEntity == pEntity)
                return i;
        return -1;
    }
    bool GetDataOf(const CEntity* pEntity, TData& data) const requires std::is_same_v<TData, SGunnerSlot>
    {
        const int nIndex = pEntity != nullptr ? Find(pEntity) : -1;
        if (nIndex < 0)
            return false;
        data = m_pRecords[nIndex].m_Data;
        return true;
    }

    bool SaveLoad(CBinaryFile& file, bool bSave)
    {
        if (!file.SaveLoadMarker("CDataEntityVector", bSave))
            return false;
        int32_t nCount = m_nSize;
        if (!EntityRefs::SaveLoadRecordCount(nCount, file, bSave, 4 + static_cast<int>(sizeof(TData))))
            return false;
        if (!bSave)
            RemoveAll();
        for (int i = 0; i < nCount; ++i)
        {
            if (bSave)
            {
                if (!EntityRefs::SaveLoad(m_pRecords[i].m_pEntity, file, true) ||
                    !SaveLoadData(m_pRecords[i].m_Data, file, true))
                    return false;
                continue;
            }
            CEntity* pEntity = nullptr;
            if (!EntityRefs::SaveLoad(pEntity, file, false))
                return false;
            TData data = EntityRefs::DefaultData<TData>();
            const bool bRead = SaveLoadData(data, file, false);
            AddData(data);
            m_pRecords[m_nSize - 1].m_pEntity = pEntity; // keeps the reference the load made
            if (!bRead)
                return false;
        }
        return file.SaveLoadMarker("CDataEntityVector", bSave);
    }

private:
    // A data part that knows its fields is written field by field; a plain one as its bytes.
    static bool SaveLoadData(TData& data, CBinaryFile& file, bool bSave)
    {
        if constexpr (requires { data.SaveLoad(file, bSave); })
            return data.SaveLoad(file, bSave);
        else
            return file.SaveLoadValue(data, bSave);
    }

    void Grow()
    {
        const int nCapacity = m_nCapacity + GROW_BY;
        SRecord* pRecords = new SRecord[nCapacity];
        for (int i = 0; i < nCapacity; ++i)
            pRecords[i] = SRecord{nullptr, EntityRefs::DefaultData<TData>()};
        for (int i = 0; i < m_nSize; ++i)
            pRecords[i] = m_pRecords[i];
        delete[] m_pRecords;
        m_pRecords = pRecords;
        m_nCapacity = nCapacity;
    }

    static constexpr int GROW_BY = 10;
    int m_nSize = 0;
    int m_nCapacity = 0;
    SRecord* m_pRecords = nullptr;
};
