#include "movement/CLineOfSightCache.h"

#include "units/CEntity.h"

namespace
{
uint32_t IdOf(const CEntity* pEntity)
{
    return pEntity != nullptr ? pEntity->m_dwId : 0;
}
} // namespace

CLineOfSightCache::CLineOfSightCache() : m_mapPairs(SIZE_HINT, Less, Equal) {}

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
    const auto* pNode = m_mapPairs.Find(MakeKey(dwA, dwB));
    if (pNode == nullptr)
        return false;
    byVisible = pNode->m_Value;
    return true;
}

void CLineOfSightCache::InsertIds(uint32_t dwA, uint32_t dwB, uint8_t byVisible)
{
    // The map keeps a present key's value: the first answer stays until the next emptying.
    if (dwA != 0 && dwB != 0)
        m_mapPairs.Insert(MakeKey(dwA, dwB), byVisible);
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
    }
}
