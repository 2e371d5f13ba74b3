#pragma once

#include "core/CDynArray.h"
#include "navigation/CObstaclePolygon.h"

#include <cstdint>
#include <vector>

// The obstacle lists of an obstacle map's leaves, found by node index: a chained hash table whose
// bucket is the fractional part of index x the golden ratio's inverse, times the bucket count. It
// starts with 6000 buckets and doubles them when the entries pass three quarters of that. A node
// with no entry, or an empty list, has no obstacle. Lists keep their order of insertion.
class CNodeObstacleTable
{
public:
    static constexpr uint32_t INITIAL_BUCKETS = 6000;

    CNodeObstacleTable();
    CNodeObstacleTable(const CNodeObstacleTable&) = delete;
    CNodeObstacleTable& operator=(const CNodeObstacleTable&) = delete;

    // The node's list, null when it has no entry.
    const CDynArray<CObstaclePolygon*>* Find(uint32_t dwNode) const;
    // The obstacles of the node: 0 when it has no entry.
    int GetCount(uint32_t dwNode) const;
    // Appends the polygon to the node's list unless it is there already.
    void Add(uint32_t dwNode, CObstaclePolygon* pPolygon);
    // Takes the polygon out of the node's list (the entry stays).
    void Remove(uint32_t dwNode, CObstaclePolygon* pPolygon);
    // Drops the node's entry.
    void RemoveNode(uint32_t dwNode);
    // Moves the list of one node to another, replacing the other's.
    void MoveList(uint32_t dwFrom, uint32_t dwTo);
    void Clear();
    uint32_t GetBucketCount() const { return static_cast<uint32_t>(m_aBuckets.size()); }
    uint32_t GetEntryCount() const { return m_dwEntries; }

private:
    struct SEntry
    {
        uint32_t m_dwNext;
        uint32_t m_dwNode;
        CDynArray<CObstaclePolygon*> m_aList{2};
    };
    static constexpr uint32_t NONE = 0xFFFFFFFFu;
    uint32_t GetBucket(uint32_t dwNode) const;
    uint32_t FindEntry(uint32_t dwNode) const;
    uint32_t AddEntry(uint32_t dwNode);
    void Rehash(uint32_t dwBuckets);

    std::vector<uint32_t> m_aBuckets;
    std::vector<SEntry> m_aEntries;
    std::vector<uint32_t> m_aFreeEntries;
    uint32_t m_dwEntries = 0;
};
