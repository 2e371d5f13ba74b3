#pragma once

// A list of counted entity references with one int32 value per entity, kept at the same index
// (a production queue's products with their type indices). Removing an entity removes its value.

#include "core/CDynArray.h"
#include "units/CEntityVector.h"

#include <cstdint>

class CEntityDataVector : public CEntityVector
{
public:
    CEntityDataVector() : m_aValues(10) {}
    CEntityDataVector(const CEntityDataVector&) = delete;
    CEntityDataVector& operator=(const CEntityDataVector&) = delete;

    // Removes every removed entity, and with bAlsoDying every dead one, with its value.
    void PurgeDead(bool bAlsoDying) override;
    void RemoveAt(int nIndex) override;

    // Appends the entity (null is ignored: -1) with its value; the new index.
    int AddWithValue(CEntity* pEntity, int32_t nValue);
    int32_t GetValue(int nIndex) const { return m_aValues[nIndex]; }
    // Releases every entity and drops every value.
    void RemoveAllWithValues();

    // Marker "CEntityDataVector", the entity list's section, the values' array section, the
    // marker again. A load whose value count differs from its entity count fails, unless
    // references to things that were not saved were dropped, when the surplus values go too.
    bool SaveLoad(CBinaryFile& file, bool bSave);

private:
    using CEntityVector::Add;
    using CEntityVector::AddUnique;
    using CEntityVector::InsertAt;
    using CEntityVector::RemoveAll;

    CDynArray<int32_t> m_aValues;
};
