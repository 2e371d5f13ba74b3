#pragma once

#include "core/CBlockPool.h"

#include <cstdint>

// The key of one 16 x 16 block of a raster: block column and row (pixel coordinate / 16).
struct SDirtyKey
{
    int32_t m_nBx;
    int32_t m_nBy;
};

using CDirtyKeyPool = CBlockPool<SDirtyKey, 250>;
// The program-wide pool the dirty keys of every raster store come from.
CDirtyKeyPool& GetDirtyKeyPool();

// A hash of block keys in 1024 buckets by the low five bits of the column and the row. A key goes
// to the head of its bucket; Contains walks the bucket. The walk order (bucket by bucket, newest
// first within a bucket) decides the order in which a commit hands out override slots, which a
// saved game records, so it is part of the design.
class CPooledHash
{
public:
    static constexpr int BUCKETS = 1024;

    struct SNode
    {
        SNode* m_pNext;
        SDirtyKey* m_pEntry;
    };
    using CNodePool = CBlockPool<SNode, 8191>;

    CPooledHash();
    virtual ~CPooledHash();
    CPooledHash(const CPooledHash&) = delete;
    CPooledHash& operator=(const CPooledHash&) = delete;

    static int GetBucket(int32_t nBx, int32_t nBy) { return (nBy & 31) * 32 + (nBx & 31); }

    // Puts the entry at the head of its bucket without looking for duplicates; the new count, or
    // -1 when the heap is exhausted.
    int Insert(SDirtyKey* pEntry);
    bool Contains(int32_t nBx, int32_t nBy) const;
    // Every node back to the pool; the entries are left alone.
    void RemoveAll();
    // The same, and every entry back to the dirty-key pool.
    void DeleteAll();

    int32_t GetCount() const { return m_nCount; }
    const SNode* GetBucketHead(int nBucket) const { return m_apBuckets[nBucket]; }

private:
    SNode* m_apBuckets[BUCKETS];
    int32_t m_nCount;
    CNodePool* m_pPool;
};
