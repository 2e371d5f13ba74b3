#pragma once

// The model shadows of one lighting time, cached for the lightmap computation by the thing that
// casts them. An entry holds, for each light of the light table, the thing's shadow as seen from
// that light: a small system-memory picture whose non-zero texels are shadow, and the two affine
// maps from a world point to its texel. At most MAX_ENTRIES things are cached; a new one evicts
// the least recently used. An entry holds a reference on its thing, so whoever lets the things go
// clears the cache first (the world's Clear does).
//
// Entries come from program-wide blocks of 100 with a free list, and the hash's nodes from a
// program-wide pool; surfaces freed by evictions wait in pools by size for the next shadow of
// that size. Main thread only.

#include "core/CBlockPool.h"
#include "core/CVector3.h"

#include <cstdint>
#include <vector>

class CThing;
class IDirect3DDevice9;
class IDirect3DSurface9;

// One light's shadow of a cached thing.
struct SShadowSlot
{
    IDirect3DSurface9* m_pSurface; // null until made
    int32_t m_bFailed;             // the shadow could not be rendered: the thing casts none here
    CVector3 m_vTexelX;            // texel x = m_vTexelX . p + m_fTexelX
    float m_fTexelX;
    CVector3 m_vTexelY;
    float m_fTexelY;
    float m_fReferenceDepth; // depth vector . thing position; FLT_MAX for an absent light
};

struct SShadowCacheEntry
{
    static constexpr int SLOTS = 4;
    CThing* m_pThing; // counted
    SShadowSlot m_aSlots[SLOTS];
    SShadowCacheEntry* m_pNext; // toward more recent
    SShadowCacheEntry* m_pPrev; // toward less recent
};

class CShadowCache
{
public:
    static constexpr int MAX_ENTRIES = 100;
    static constexpr int BUCKETS = 64;

    struct SNode
    {
        SNode* m_pNext;
        SShadowCacheEntry* m_pEntry;
    };
    using CNodePool = CBlockPool<SNode, 8191>;
    using CEntryPool = CBlockPool<SShadowCacheEntry, 100>;

    explicit CShadowCache(double dLightingTime = -1.0);
    // Releases every entry (and its thing reference), then every pooled surface.
    virtual ~CShadowCache();
    CShadowCache(const CShadowCache&) = delete;
    CShadowCache& operator=(const CShadowCache&) = delete;

    static int GetBucket(const CThing* pThing)
    {
        return int((reinterpret_cast<uintptr_t>(pThing) >> 7) & 63);
    }

    // The thing's entry, made the most recent; null when it has none.
    SShadowCacheEntry* Find(const CThing* pThing);
    // A new entry for the thing (which must have none), made the most recent: the least recent is
    // evicted first when the cache is full. afReferenceDepths gives each slot's reference depth.
    // Null when no memory is left.
    SShadowCacheEntry* Add(CThing* pThing, const float afReferenceDepths[SShadowCacheEntry::SLOTS]);
    // Drops the thing's entry, if any: surfaces back to the pools, the thing reference released.
    void Remove(const CThing* pThing);
    // Every entry dropped as Remove does; the lighting time stays.
    void Clear();

    // A system-memory surface of side 2^nLevel from the pool of that size, or a new one of the
    // cache's format (taken from the first surface made, else dwFormat). Null when none can be made.
    IDirect3DSurface9* TakeSurface(IDirect3DDevice9* pDevice, int nLevel, int32_t dwFormat);
    // Back into the pool of its size (log2 of its width).
    void ReturnSurface(IDirect3DSurface9* pSurface);

    double GetLightingTime() const { return m_dLightingTime; }
    int32_t GetCount() const { return m_nCount; }
    int32_t GetSurfaceFormat() const { return m_nSurfaceFormat; }
    const SShadowCacheEntry* GetMostRecent() const { return m_pMostRecent; }
    const SShadowCacheEntry* GetLeastRecent() const { return m_pLeastRecent; }
    // Pooled (free) surfaces of side 2^nLevel.
    int GetPooledSurfaceCount(int nLevel) const;

    // The program-wide pools; their memory goes back to the system only when no cache holds an
    // entry (FreePoolMemory is a no-op otherwise).
    static void FreePoolMemory();
    static int32_t GetLiveEntryCount() { return s_nLiveEntries; }

private:
    SNode* FindNode(const CThing* pThing, SNode*** pppLink);
    void Unlink(SShadowCacheEntry* pEntry);
    void PushMostRecent(SShadowCacheEntry* pEntry);
    void DropEntry(SShadowCacheEntry* pEntry);

    double m_dLightingTime;
    SNode* m_apBuckets[BUCKETS];
    int32_t m_nCount;
    SShadowCacheEntry* m_pMostRecent;
    SShadowCacheEntry* m_pLeastRecent;
    std::vector<std::vector<IDirect3DSurface9*>> m_aSurfacePools; // free surfaces by log2 of the side
    int32_t m_nSurfaceFormat;

    static int32_t s_nLiveEntries;
};
