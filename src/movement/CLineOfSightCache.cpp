#include "movement/CLineOfSightCache.h"

#include "core/CBinaryFile.h"
#include "units/CEntity.h"

#include <algorithm>
#include <cmath>

namespace
{
uint32_t IdOf(const CEntity* pEntity)
{
    return pEntity != nullptr ? pEntity->m_dwId : 0;
}
} // namespace

CLineOfSightCache::CLineOfSightCache()
{
    m_aPairs.reserve((SIZE_HINT + BLOCK_PAIRS - 1) / BLOCK_PAIRS * BLOCK_PAIRS);
    SetSlotCount(MIN_SLOTS);
}

uint32_t CLineOfSightCache::Hash(const SPairKey& key)
{
    // Ids are handed out in sequence: the multiplications spread neighbours over the table, and
    // the high bits, the best mixed, pick the slot.
    const uint32_t dwMixed = key.m_dwLower * 0x9E3779B1u ^ key.m_dwHigher * 0x85EBCA77u;
    return dwMixed ^ (dwMixed >> 16);
}

CLineOfSightCache::SPairKey CLineOfSightCache::MakeKey(uint32_t dwA, uint32_t dwB)
{
    return dwA < dwB ? SPairKey{dwA, dwB} : SPairKey{dwB, dwA};
}

int32_t CLineOfSightCache::FindPair(const SPairKey& key) const
{
    const size_t nMask = m_aSlots.size() - 1;
    for (size_t i = Hash(key) & nMask;; i = (i + 1) & nMask)
    {
        const int32_t nSlot = m_aSlots[i];
        if (nSlot == 0)
            return -1;
        if (m_aPairs[nSlot - 1].m_Key == key)
            return nSlot - 1;
    }
}

void CLineOfSightCache::SetSlotCount(size_t nSlots)
{
    m_aSlots.assign(nSlots, 0);
    const size_t nMask = nSlots - 1;
    for (size_t n = 0; n < m_aPairs.size(); ++n)
    {
        size_t i = Hash(m_aPairs[n].m_Key) & nMask;
        while (m_aSlots[i] != 0)
            i = (i + 1) & nMask;
        m_aSlots[i] = static_cast<int32_t>(n + 1);
    }
}

bool CLineOfSightCache::InsertKey(const SPairKey& key, uint8_t byVisible)
{
    if (FindPair(key) >= 0)
        return false;
    // At most half the slots in use, so that a search meets a free slot soon.
    if ((m_aPairs.size() + 1) * 2 > m_aSlots.size())
        SetSlotCount(m_aSlots.size() * 2);
    // The array grows by whole blocks, doubling, and keeps them when emptied.
    if (m_aPairs.size() == m_aPairs.capacity())
        m_aPairs.reserve(std::max<size_t>(BLOCK_PAIRS, m_aPairs.capacity() * 2));
    m_aPairs.push_back(SStoredPair{key, byVisible});
    const size_t nMask = m_aSlots.size() - 1;
    size_t i = Hash(key) & nMask;
    while (m_aSlots[i] != 0)
        i = (i + 1) & nMask;
    m_aSlots[i] = static_cast<int32_t>(m_aPairs.size());
    return true;
}

void CLineOfSightCache::Clear()
{
    m_aPairs.clear();
    std::fill(m_aSlots.begin(), m_aSlots.end(), 0);
}

bool CLineOfSightCache::Lookup(const CEntity* pA, const CEntity* pB, uint8_t& byVisible) const
{
    return LookupIds(IdOf(pA), IdOf(pB), byVisible);
}

void CLineOfSightCache::Insert(const CEntity* pA, const CEntity* pB, uint8_t byVisible)
{
    InsertIds(IdOf(pA), IdOf(pB), byVisible);
}

bool CLineOfSightCache::LookupIds(uint32_t dwA, uint32_t dwB, uint8_t& byVisible) const
{
    if (dwA == 0 || dwB == 0)
        return false;
    const int32_t nPair = FindPair(MakeKey(dwA, dwB));
    if (nPair < 0)
        return false;
    byVisible = m_aPairs[nPair].m_byVisible;
    return true;
}

void CLineOfSightCache::InsertIds(uint32_t dwA, uint32_t dwB, uint8_t byVisible)
{
    // A stored pair keeps its answer: the first answer stays until the next emptying.
    if (dwA == 0 || dwB == 0)
        return;
    InsertKey(MakeKey(dwA, dwB), byVisible);
}

void CLineOfSightCache::Tick(float fDt)
{
    // The root steps only with time passing; a still or broken step must not empty the cache.
    if (!(fDt > 0.0f))
        return;
    m_fFlushTimer -= fDt;
    if (m_fFlushTimer < 0.0f)
    {
        m_fFlushTimer = FLUSH_PERIOD;
        Clear();
    }
}

void CLineOfSightCache::Reset()
{
    m_fFlushTimer = FLUSH_PERIOD;
    Clear();
}

bool CLineOfSightCache::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CLineOfSightCache", bSave))
        return false;
    float fTimer = m_fFlushTimer;
    int32_t nCount = GetCount();
    if (!file.SaveLoadValue(fTimer, bSave) || !file.SaveLoadInt(nCount, bSave))
        return false;
    if (bSave)
    {
        // In the order stored: the same inserts on load give the same cache.
        for (const SStoredPair& pair : m_aPairs)
        {
            const int32_t nVisible = pair.m_byVisible;
            if (!file.WriteInt(int32_t(pair.m_Key.m_dwLower)) ||
                !file.WriteInt(int32_t(pair.m_Key.m_dwHigher)) || !file.WriteInt(nVisible))
                return false;
        }
        return file.SaveLoadMarker("CLineOfSightCache", true);
    }

    Reset();
    // The root's step keeps the timer between 0 and a whole period; anything else would empty the
    // cache at once or never.
    if (!std::isfinite(fTimer) || fTimer < 0.0f || fTimer > FLUSH_PERIOD || nCount < 0 ||
        nCount > MAX_SAVED_PAIRS || int64_t(nCount) * SAVED_PAIR_BYTES > file.GetRemaining())
        return false;
    for (int32_t i = 0; i < nCount; ++i)
    {
        uint32_t dwLower = 0, dwHigher = 0;
        int32_t nVisible = 0;
        // A pair stored twice would be dropped by the cache: the game saved did not hold it.
        if (!file.ReadInt(dwLower) || !file.ReadInt(dwHigher) || !file.ReadInt(nVisible) || dwLower == 0 ||
            dwLower > dwHigher || (nVisible != 0 && nVisible != 1) ||
            !InsertKey(SPairKey{dwLower, dwHigher}, uint8_t(nVisible)))
        {
            Reset();
            return false;
        }
    }
    if (!file.SaveLoadMarker("CLineOfSightCache", false))
    {
        Reset();
        return false;
    }
    m_fFlushTimer = fTimer;
    return true;
}
