/*
 * Keeps a bounded set of shadow entries, one record per thing, found through hash buckets and
 * ordered in a list from least to most recently used. A lookup moves its entry to the recent end,
 * and adding to a full cache drops the entry at the other end. Each entry holds a reference to its
 * thing. Surfaces of dropped entries go into pools by size, from which later requests are served
 * before a new surface is created. The records come from pools shared by all caches, which may be
 * emptied only while no cache has an entry.
 */
#include "lightmaps/CShadowCache.h"

#include "platform/d3d9/D3D9.h"
#include "things/CThing.h"

#include <cfloat>
#include <new>

// Counts the entries of all caches together, because they share the record pools.
int32_t CShadowCache::s_nLiveEntries = 0;

namespace
{
// The pools outlive every cache, the program-wide storage's included, whatever the order in which
// the program's objects go at exit: they are made on first use and never deleted.
CShadowCache::CNodePool& NodePool()
{
    static CShadowCache::CNodePool* s_pPool = new CShadowCache::CNodePool;
    return *s_pPool;
}

CShadowCache::CEntryPool& EntryPool()
{
    static CShadowCache::CEntryPool* s_pPool = new CShadowCache::CEntryPool;
    return *s_pPool;
}

// Smallest n with 2^n >= nSide: 64 gives 6, 100 gives 7, and 0 or 1 gives 0. The limit of 31 keeps
// the shift defined.
int LevelOfSide(uint32_t nSide)
{
    int n = 0;
    while (n < 31 && (1u << n) < nSide)
        ++n;
    return n;
}
} // namespace

CShadowCache::CShadowCache(double dLightingTime)
    : m_dLightingTime(dLightingTime), m_apBuckets{}, m_nCount(0), m_pMostRecent(nullptr),
      m_pLeastRecent(nullptr), m_nSurfaceFormat(0)
{
}

CShadowCache::~CShadowCache()
{
    // Must come first: dropping the entries puts their surfaces into the pools, which the loop
    // then releases.
    Clear();
    for (std::vector<IDirect3DSurface9*>& aPool : m_aSurfacePools)
        for (IDirect3DSurface9* pSurface : aPool)
            pSurface->Release();
}

void CShadowCache::FreePoolMemory()
{
    // Clearing the pools under a live entry of any cache would leave that cache with dangling
    // records.
    if (s_nLiveEntries != 0)
        return;
    NodePool().Clear();
    EntryPool().Clear();
}

// On a hit, pppLink receives the pointer that leads to the node, be it the bucket head or the
// previous node's m_pNext, so DropEntry can unlink without searching again. On a miss it is left
// untouched.
CShadowCache::SNode* CShadowCache::FindNode(const CThing* pThing, SNode*** pppLink)
{
    SNode** ppLink = &m_apBuckets[GetBucket(pThing)];
    for (; *ppLink != nullptr; ppLink = &(*ppLink)->m_pNext)
        if ((*ppLink)->m_pEntry->m_pThing == pThing)
        {
            if (pppLink != nullptr)
                *pppLink = ppLink;
            return *ppLink;
        }
    return nullptr;
}

// m_pPrev leads towards the least recent entry and m_pNext towards the most recent. A missing
// neighbour means the entry is at that end, so the end pointer moves instead.
void CShadowCache::Unlink(SShadowCacheEntry* pEntry)
{
    if (pEntry->m_pPrev != nullptr)
        pEntry->m_pPrev->m_pNext = pEntry->m_pNext;
    else
        m_pLeastRecent = pEntry->m_pNext;
    if (pEntry->m_pNext != nullptr)
        pEntry->m_pNext->m_pPrev = pEntry->m_pPrev;
    else
        m_pMostRecent = pEntry->m_pPrev;
    pEntry->m_pNext = pEntry->m_pPrev = nullptr;
}

void CShadowCache::PushMostRecent(SShadowCacheEntry* pEntry)
{
    pEntry->m_pNext = nullptr;
    pEntry->m_pPrev = m_pMostRecent;
    if (m_pMostRecent != nullptr)
        m_pMostRecent->m_pNext = pEntry;
    else
        m_pLeastRecent = pEntry;
    m_pMostRecent = pEntry;
}

SShadowCacheEntry* CShadowCache::Find(const CThing* pThing)
{
    SNode* pNode = FindNode(pThing, nullptr);
    if (pNode == nullptr)
        return nullptr;
    SShadowCacheEntry* pEntry = pNode->m_pEntry;
    if (pEntry != m_pMostRecent)
    {
        Unlink(pEntry);
        PushMostRecent(pEntry);
    }
    return pEntry;
}

// Does not look for an existing entry, so the caller must know that the thing has none. Room is
// made before allocating, so the least recent entry of a full cache is gone even if this returns
// null.
SShadowCacheEntry* CShadowCache::Add(CThing* pThing, const float afReferenceDepths[SShadowCacheEntry::SLOTS])
{
    if (pThing == nullptr)
        return nullptr;
    if (m_nCount >= MAX_ENTRIES && m_pLeastRecent != nullptr)
        DropEntry(m_pLeastRecent);
    SShadowCacheEntry* pEntry = EntryPool().Alloc();
    SNode* pNode = NodePool().Alloc();
    if (pEntry == nullptr || pNode == nullptr)
    {
        if (pEntry != nullptr)
            EntryPool().Free(pEntry);
        if (pNode != nullptr)
            NodePool().Free(pNode);
        return nullptr;
    }
    // Sets every slot to its initial state in the pool's record, before the reference depths are
    // filled in.
    new (pEntry) SShadowCacheEntry{};
    ++s_nLiveEntries;
    pThing->AddRef();
    pEntry->m_pThing = pThing;
    for (int i = 0; i < SShadowCacheEntry::SLOTS; ++i)
        pEntry->m_aSlots[i].m_fReferenceDepth = afReferenceDepths[i];
    SNode*& pHead = m_apBuckets[GetBucket(pThing)];
    pNode->m_pNext = pHead;
    pNode->m_pEntry = pEntry;
    pHead = pNode;
    ++m_nCount;
    PushMostRecent(pEntry);
    return pEntry;
}

// Expects an entry that is in this cache's list. The thing's reference goes last, when neither
// bucket nor list leads to the entry any more.
void CShadowCache::DropEntry(SShadowCacheEntry* pEntry)
{
    SNode** ppLink = nullptr;
    if (SNode* pNode = FindNode(pEntry->m_pThing, &ppLink))
    {
        *ppLink = pNode->m_pNext;
        NodePool().Free(pNode);
        --m_nCount;
    }
    Unlink(pEntry);
    for (SShadowSlot& slot : pEntry->m_aSlots)
        if (slot.m_pSurface != nullptr)
            ReturnSurface(slot.m_pSurface);
    // The thing may go with this reference: nothing of it is read afterwards.
    CThing* pThing = pEntry->m_pThing;
    pEntry->m_pThing = nullptr;
    EntryPool().Free(pEntry);
    --s_nLiveEntries;
    if (pThing != nullptr)
        pThing->Release();
}

void CShadowCache::Remove(const CThing* pThing)
{
    if (SNode* pNode = FindNode(pThing, nullptr))
        DropEntry(pNode->m_pEntry);
}

void CShadowCache::Clear()
{
    while (m_pLeastRecent != nullptr)
        DropEntry(m_pLeastRecent);
}

int CShadowCache::GetPooledSurfaceCount(int nLevel) const
{
    if (nLevel < 0 || nLevel >= int(m_aSurfacePools.size()))
        return 0;
    return int(m_aSurfacePools[size_t(nLevel)].size());
}

// The caller holds the surface until it is given to ReturnSurface. A pooled one needs no device
// and still has its old contents. Levels 0 to 16 stand for sides of 1 to 65536.
IDirect3DSurface9* CShadowCache::TakeSurface(IDirect3DDevice9* pDevice, int nLevel, int32_t dwFormat)
{
    if (nLevel < 0 || nLevel > 16)
        return nullptr;
    if (nLevel < int(m_aSurfacePools.size()) && !m_aSurfacePools[size_t(nLevel)].empty())
    {
        std::vector<IDirect3DSurface9*>& aPool = m_aSurfacePools[size_t(nLevel)];
        IDirect3DSurface9* pSurface = aPool.back();
        aPool.pop_back();
        return pSurface;
    }
    if (pDevice == nullptr)
        return nullptr;
    // The first request that gets here fixes the format for the cache's lifetime and later values
    // of dwFormat are ignored, because the pools sort surfaces by size alone.
    if (m_nSurfaceFormat == 0)
        m_nSurfaceFormat = dwFormat;
    IDirect3DSurface9* pSurface = nullptr;
    const uint32_t nSide = 1u << nLevel;
    if (FAILED(pDevice->CreateOffscreenPlainSurface(nSide, nSide, D3DFORMAT(m_nSurfaceFormat),
                                                    D3DPOOL_SYSTEMMEM, &pSurface)))
        return nullptr;
    return pSurface;
}

// Takes over the caller's reference. The level is worked out from the width, which is exact for
// surfaces from TakeSurface, as their sides are powers of two.
void CShadowCache::ReturnSurface(IDirect3DSurface9* pSurface)
{
    D3DSURFACE_DESC desc = {};
    if (pSurface == nullptr)
        return;
    if (FAILED(pSurface->GetDesc(&desc)))
    {
        pSurface->Release();
        return;
    }
    const size_t nLevel = size_t(LevelOfSide(desc.Width));
    if (m_aSurfacePools.size() <= nLevel)
        m_aSurfacePools.resize(nLevel + 1);
    m_aSurfacePools[nLevel].push_back(pSurface);
}
