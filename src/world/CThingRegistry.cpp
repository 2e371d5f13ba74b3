#include "world/CThingRegistry.h"

#include "world/CThing.h"

#include <new>

namespace
{
// The least bucket count; the table grows it with the records.
constexpr int BUCKETS = 256;
constexpr int RECORD_STEP = 1000;
} // namespace

CThingRegistry::CThingRegistry() : m_Table(BUCKETS, RECORD_STEP, RECORD_STEP), m_nNextId(1) {}

// The table deletes the records it still holds.
CThingRegistry::~CThingRegistry() = default;

uint32_t CThingRegistry::NewId()
{
    return m_nNextId++;
}

bool CThingRegistry::Add(CThing* pThing, uint32_t nId)
{
    auto* pRecord = new (std::nothrow) SThingRecord{nId, pThing, m_Table.GetSize()};
    if (pRecord == nullptr)
        return false;
    if (!m_Table.AddById(pRecord))
    {
        delete pRecord;
        return false;
    }
    // Ids that come from a saved game, a host or a scenery reservation move the counter past
    // themselves, so later new ids never collide with them.
    uint32_t nLow = nId & ID_COUNTER_MASK;
    if (nLow >= m_nNextId)
        m_nNextId = nLow + 1;
    return true;
}

CThing* CThingRegistry::Find(uint32_t nId, uint32_t dwClassBit) const
{
    if (nId == 0)
        return nullptr;
    const SThingRecord* pRecord = m_Table.FindById(nId);
    if (pRecord == nullptr || pRecord->m_pThing == nullptr || !pRecord->m_pThing->HasClassBits(dwClassBit))
        return nullptr;
    return pRecord->m_pThing;
}

CThing* CThingRegistry::FindEntity(uint32_t nId) const
{
    return Find(nId, cbENTITY);
}

CThing* CThingRegistry::FindFire(uint32_t nId) const
{
    return Find(nId, cbFIRE);
}

void CThingRegistry::Remove(uint32_t nId)
{
    // Every thing that leaves the world comes here: the array's order is nobody's concern, so
    // the last record fills the gap and the removal takes the same time at any size.
    const SThingRecord* pRecord = m_Table.FindById(nId);
    if (pRecord == nullptr)
        return;
    const int nIndex = pRecord->m_nIndex;
    delete m_Table.RemoveByIdSwappingLast(nIndex);
    if (nIndex < m_Table.GetSize())
        m_Table[nIndex]->m_nIndex = nIndex;
}
