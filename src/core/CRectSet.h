#pragma once

#include "core/CBlockPool.h"
#include "core/CRectTree.h"
#include "core/SIntRect.h"

#include <cstdint>

using CRectRecordPool = CBlockPool<SIntRect, 4090>;

// The pools rectangle sets take their tree nodes and rectangle records from. There are two program-
// wide pairs: one for the sets that live long (changed cells, pending lightmap rectangles) and a
// scratch pair for the sets built and dropped inside one operation. Neither pair is ever destroyed,
// so a set may still return its records while the program shuts down.
struct SRectSetPools
{
    CRectTreeNodePool m_Nodes;
    CRectRecordPool m_Records;
};
SRectSetPools& GetRectSetPools();
SRectSetPools& GetRectSetScratchPools();

// A union of pairwise disjoint rectangles. Adding a rectangle stores only the parts of it that are not
// covered yet, as at most four pieces per rectangle it overlaps; stored rectangles are never split,
// merged or joined, so the count only grows until the owner clears the set.
//
// Rectangles are kept relative to the set's origin and must then lie in 0 .. 2^(f + 1) for the level
// index 4f + 3 the owner sets (see CRectTree); Add refuses anything else. Clear leaves the set not set
// up: the owner sets the level index again before the next Add.
class CRectSet
{
public:
    CRectSet() : CRectSet(GetRectSetPools()) {}
    ~CRectSet() { Clear(); }
    CRectSet(const CRectSet&) = delete;
    CRectSet& operator=(const CRectSet&) = delete;

    // Only while the set is empty.
    bool SetOrigin(int32_t nX, int32_t nY);
    // See CRectTree::SetLevelIndex; CRectTree::GetLevelIndexForExtent gives the index for an extent.
    bool SetLevelIndex(int nLevelIndex) { return m_Tree.SetLevelIndex(nLevelIndex); }
    int GetLevelIndex() const { return m_Tree.GetLevelIndex(); }
    int32_t GetOriginX() const { return m_nOriginX; }
    int32_t GetOriginY() const { return m_nOriginY; }
    bool IsEmpty() const { return m_Tree.IsEmpty(); }

    // Adds r, in absolute coordinates. An empty r adds nothing. False, with the set unchanged, when
    // the set is not set up or r reaches outside its range; false also when the heap runs out.
    bool Add(const SIntRect& r);
    // Returns every node and record to the pools; the level index becomes -1.
    void Clear();
    // Exchanges the contents of two sets without copying (a world being parked moves its sets
    // out). Both must take their records from the same pools, as every set made by the default
    // constructor does.
    void Swap(CRectSet& other);

    // Calls onMatch(const SIntRect&) with every stored rectangle, in absolute coordinates, that
    // intersects q (absolute). onMatch must not change the set.
    template <class F>
    void Query(const SIntRect& q, F&& onMatch) const
    {
        SIntRect local = Translate(q, -int64_t{m_nOriginX}, -int64_t{m_nOriginY});
        m_Tree.Query(local,
                     [&](SRectTreeNode* pNode) { onMatch(pNode->m_pEntry->Offset(m_nOriginX, m_nOriginY)); });
    }

private:
    friend class CRectSetIterator;

    explicit CRectSet(SRectSetPools& pools) : m_Tree(&pools.m_Nodes), m_pRecords(&pools.m_Records) {}

    // r moved by (dx, dy), clamped to the 32-bit range: a query far outside stays far outside.
    static SIntRect Translate(const SIntRect& r, int64_t dx, int64_t dy);
    // Files a copy of r (in the set's coordinates) with a record of the set's pool.
    bool InsertCopy(const SIntRect& r);

    int32_t m_nOriginX = 0;
    int32_t m_nOriginY = 0;
    CRectTree m_Tree;
    CRectRecordPool* m_pRecords;
};

// A walk over a set: every node before its subtrees, the 1-child's subtree before the 0-child's.
// The set must not change during the walk.
class CRectSetIterator
{
public:
    explicit CRectSetIterator(const CRectSet& set);

    // The next rectangle in absolute coordinates; false when the walk is over.
    bool Next(SIntRect& r);

private:
    int m_nCount = 0;
    SRectTreeNode* m_apStack[CRectTree::STACK_SIZE];
    int32_t m_nOriginX;
    int32_t m_nOriginY;
};
