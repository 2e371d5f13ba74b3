#include "movement/CLineOfSightCache.h"

#include "core/CBinaryFile.h"
#include "units/CEntity.h"

#include <cmath>

namespace
{
uint32_t IdOf(const CEntity* pEntity)
{
    return pEntity != nullptr ? pEntity->m_dwId : 0;
}
} // namespace

CLineOfSightCache::CLineOfSightCache()
    : m_mapPairs(SIZE_HINT, Less, Equal), m_aRecent(size_t(1) << RECENT_BITS, SRecentPair{{0, 0}, 0})
{
}

uint32_t CLineOfSightCache::RecentSlot(const SPairKey& key)
{
    // Ids are handed out in sequence: the multiplications spread neighbours over the table.
    const uint32_t dwMixed = key.m_dwLower * 0x9E3779B1u ^ key.m_dwHigher * 0x85EBCA77u;
    return dwMixed >> (32 - RECENT_BITS);
}

void CLineOfSightCache::ForgetRecent()
{
    for (SRecentPair& recent : m_aRecent)
        recent = SRecentPair{{0, 0}, 0};
}

CLineOfSightCache::SPairKey CLineOfSightCache::MakeKey(uint32_t dwA, uint32_t dwB)
{
    return dwA < dwB ? SPairKey{dwA, dwB} : SPairKey{dwB, dwA};
}

bool CLineOfSightCache::SPairKey::operator<(const SPairKey& other) const
{
    const int32_t nHigher = static_cast<int32_t>(m_dwHigher);
    const int32_t nOtherHigher = static_cast<int32_t>(other.m_dwHigher);
    if (nHigher != nOtherHigher)
        return nHigher < nOtherHigher;
    return m_dwLower < other.m_dwLower;
}

bool CLineOfSightCache::Less(const SPairKey* pA, const SPairKey* pB)
{
    return *pA < *pB;
}

bool CLineOfSightCache::Equal(const SPairKey* pA, const SPairKey* pB)
{
    return *pA == *pB;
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
    const SPairKey key = MakeKey(dwA, dwB);
    SRecentPair& recent = m_aRecent[RecentSlot(key)];
    if (recent.m_Key == key)
    {
        byVisible = recent.m_byVisible;
        return true;
    }
    const auto* pNode = m_mapPairs.Find(key);
    if (pNode == nullptr)
        return false;
    byVisible = pNode->m_Value;
    recent = SRecentPair{key, byVisible};
    return true;
}

void CLineOfSightCache::InsertIds(uint32_t dwA, uint32_t dwB, uint8_t byVisible)
{
    // The map keeps a present key's value: the first answer stays until the next emptying.
    if (dwA == 0 || dwB == 0)
        return;
    const SPairKey key = MakeKey(dwA, dwB);
    if (m_mapPairs.Insert(key, byVisible))
        m_aRecent[RecentSlot(key)] = SRecentPair{key, byVisible};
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
        m_mapPairs.Clear();
        ForgetRecent();
    }
}

void CLineOfSightCache::Reset()
{
    m_fFlushTimer = FLUSH_PERIOD;
    m_mapPairs.Clear();
    // A recent slot answers for the map: one left from before would answer for a pair the map
    // read back may not hold.
    ForgetRecent();
}

bool CLineOfSightCache::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CLineOfSightCache", bSave))
        return false;
    float fTimer = m_fFlushTimer;
    int32_t nCount = m_mapPairs.GetCount();
    if (!file.SaveLoadValue(fTimer, bSave) || !file.SaveLoadInt(nCount, bSave))
        return false;
    if (bSave)
    {
        // Slot order is insertion order: the same inserts on load give the same tree.
        SPairKey key{};
        for (uint8_t* pValue = m_mapPairs.First(&key); pValue != nullptr; pValue = m_mapPairs.Next(&key))
        {
            int32_t nVisible = *pValue;
            if (!file.WriteInt(int32_t(key.m_dwLower)) || !file.WriteInt(int32_t(key.m_dwHigher)) ||
                !file.WriteInt(nVisible))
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
        // A pair stored twice would be dropped by the map: the game saved did not hold it.
        if (!file.ReadInt(dwLower) || !file.ReadInt(dwHigher) || !file.ReadInt(nVisible) || dwLower == 0 ||
            dwLower > dwHigher || (nVisible != 0 && nVisible != 1) ||
            !m_mapPairs.Insert(SPairKey{dwLower, dwHigher}, uint8_t(nVisible)))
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
