#include "movement/CLineOfSightCache.h"

#include "units/CEntity.h"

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
