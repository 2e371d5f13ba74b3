#pragma once

// A list of counted entity references with one int32 value per entity, kept at the same index
// (a production queue's products with their type indices; a general's entities with the kind of
// the chief that uses each, its resource sources with reachability marks, its sightings with
// marks of news). Removing an entity removes its value; an entity added without a value takes the
// instance's default.

#include "core/CDynArray.h"
#include "units/CEntityVector.h"

#include <cstdint>

class CVector3;

class CEntityDataVector : public CEntityVector
{
public:
    // The most entries a saved list may hold, whatever the bytes left would allow.
    static constexpr int32_t MAX_SAVED_ENTRIES = 100000;

    explicit CEntityDataVector(int32_t nDefault = 0) : m_aValues(10), m_nDefault(nDefault) {}
    CEntityDataVector(const CEntityDataVector&) = delete;
    CEntityDataVector& operator=(const CEntityDataVector&) = delete;

    // Removes every removed entity, and with bAlsoDying every dead one, with its value.
    void PurgeDead(bool bAlsoDying) override;
    void RemoveAt(int nIndex) override;

    // Appends the entity (null is ignored: -1) with its value; the new index.
    int AddWithValue(CEntity* pEntity, int32_t nValue);
    // Appends the entity with the default value; -1 for null.
    int Add(CEntity* pEntity) { return AddWithValue(pEntity, m_nDefault); }
    // As Add; -1 also for an entity already held.
    int AddUnique(CEntity* pEntity) { return Find(pEntity) >= 0 ? -1 : Add(pEntity); }
    int32_t GetValue(int nIndex) const { return m_aValues[nIndex]; }
    void SetValueAt(int nIndex, int32_t nValue) { m_aValues[nIndex] = nValue; }
    // The value of an entity; false for null or an entity not held.
    bool GetValue(const CEntity* pEntity, int32_t& nValue) const;
    bool SetValue(const CEntity* pEntity, int32_t nValue);
    int32_t GetDefault() const { return m_nDefault; }
    // Releases every entity and drops every value.
    void RemoveAllWithValues();
    // Nearest first by squared 3D distance to the point, the values travelling with their
    // entities: an exchange sort with a strict comparison, so equal distances keep their order.
    void SortByDistance(const CVector3& vPoint);

    // Marker "CEntityDataVector", the entity list's section, the values' array section, the
    // marker again. A load takes at most MAX_SAVED_ENTRIES; its value count must equal its entity
    // count, and a reference to a thing that was not saved is dropped with the value at its
    // index. A failed load leaves the list empty.
    bool SaveLoad(CBinaryFile& file, bool bSave);

private:
    using CEntityVector::InsertAt;
    using CEntityVector::RemoveAll;

    CDynArray<int32_t> m_aValues;
    int32_t m_nDefault;
};
