#include "things/CThingRegistry.h"

#include "things/CThing.h"

#include <cstdlib>

namespace
{
// The least slot count (a power of two); the table doubles it as records come.
constexpr uint32_t FIRST_SLOT_BITS = 9;
} // namespace

CThingRegistry::CThingRegistry() : m_aShadowed(0, 16), m_nNextId(1)
{
    m_pSlots = static_cast<SSlot*>(std::calloc(size_t(1) << FIRST_SLOT_BITS, sizeof(SSlot)));
    if (m_pSlots != nullptr)
    {
        m_nMask = (1u << FIRST_SLOT_BITS) - 1;
        m_nShift = 32 - FIRST_SLOT_BITS;
    }
}

CThingRegistry::~CThingRegistry()
{
    std::free(m_pSlots);
}

uint32_t CThingRegistry::NewId()
{
    return m_nNextId++;
}

void CThingRegistry::RaiseNextId(uint32_t nNextId)
{
    if (nNextId > m_nNextId)
        m_nNextId = nNextId;
}

int64_t CThingRegistry::FindSlot(uint32_t nId) const
{
    if (m_pSlots == nullptr)
        return -1;
    for (uint32_t nSlot = Home(nId);; nSlot = (nSlot + 1) & m_nMask)
    {
        const SSlot& slot = m_pSlots[nSlot];
        if (!slot.m_bUsed)
            return -1;
        if (slot.m_nId == nId)
            return nSlot;
    }
}

bool CThingRegistry::Grow()
{
    const uint32_t nOldCount = m_pSlots != nullptr ? m_nMask + 1 : 0;
    const uint32_t nBits = nOldCount != 0 ? 32 - m_nShift + 1 : FIRST_SLOT_BITS;
    if (nBits > 30)
        return false;
    auto* pNew = static_cast<SSlot*>(std::calloc(size_t(1) << nBits, sizeof(SSlot)));
    if (pNew == nullptr)
        return false;
    SSlot* pOld = m_pSlots;
    m_pSlots = pNew;
    m_nMask = (1u << nBits) - 1;
    m_nShift = 32 - nBits;
    for (uint32_t i = 0; i < nOldCount; ++i)
    {
        if (!pOld[i].m_bUsed)
            continue;
        uint32_t nSlot = Home(pOld[i].m_nId);
        while (m_pSlots[nSlot].m_bUsed)
            nSlot = (nSlot + 1) & m_nMask;
        m_pSlots[nSlot] = pOld[i];
    }
    std::free(pOld);
    return true;
}

bool CThingRegistry::Add(CThing* pThing, uint32_t nId)
{
    ++m_nChanges; // a failed registration may have grown the table
    const int64_t nFound = FindSlot(nId);
    if (nFound >= 0)
    {
        // The newer record takes the slot; the older one waits until it goes.
        if (m_aShadowed.Add(m_pSlots[nFound]) < 0)
            return false;
        m_pSlots[nFound].m_pThing = pThing;
    }
    else
    {
        // At most half full, so that probes stay short; a table that cannot grow fills on while
        // one slot is left to end every probe.
        if ((m_pSlots == nullptr || 2 * (m_nUsed + 1) > m_nMask + 1) && !Grow() &&
            (m_pSlots == nullptr || m_nUsed + 1 >= m_nMask + 1))
            return false;
        uint32_t nSlot = Home(nId);
        while (m_pSlots[nSlot].m_bUsed)
            nSlot = (nSlot + 1) & m_nMask;
        m_pSlots[nSlot] = SSlot{nId, 1, pThing};
        ++m_nUsed;
    }
    ++m_nCount;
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
    const int64_t nSlot = FindSlot(nId);
    if (nSlot < 0)
        return nullptr;
    CThing* pThing = m_pSlots[nSlot].m_pThing;
    if (pThing == nullptr || !pThing->HasClassBits(dwClassBit))
        return nullptr;
    return pThing;
}

CThing* CThingRegistry::FindEntity(uint32_t nId) const
{
    return Find(nId, cbENTITY);
}

CThing* CThingRegistry::FindFire(uint32_t nId) const
{
    return Find(nId, cbFIRE);
}

void CThingRegistry::EmptySlot(uint32_t nSlot)
{
    // Later slots of the same probe run move back into the gap, so that every probe still
    // reaches its id before an empty slot.
    uint32_t nGap = nSlot;
    for (uint32_t nNext = (nGap + 1) & m_nMask; m_pSlots[nNext].m_bUsed; nNext = (nNext + 1) & m_nMask)
    {
        const uint32_t nHome = Home(m_pSlots[nNext].m_nId);
        // An entry whose home lies cyclically in (gap, next] stays where it is.
        const bool bStays =
            nGap <= nNext ? (nHome > nGap && nHome <= nNext) : (nHome > nGap || nHome <= nNext);
        if (bStays)
            continue;
        m_pSlots[nGap] = m_pSlots[nNext];
        nGap = nNext;
    }
    m_pSlots[nGap] = SSlot{};
    --m_nUsed;
}

void CThingRegistry::Remove(uint32_t nId)
{
    // Every thing that leaves the world comes here, so it takes the same time at any size.
    const int64_t nSlot = FindSlot(nId);
    if (nSlot < 0)
        return;
    ++m_nChanges;
    --m_nCount;
    for (int i = m_aShadowed.GetSize() - 1; i >= 0; --i)
    {
        if (m_aShadowed[i].m_nId == nId)
        {
            m_pSlots[nSlot].m_pThing = m_aShadowed.RemoveAt(i).m_pThing;
            return;
        }
    }
    EmptySlot(static_cast<uint32_t>(nSlot));
}
