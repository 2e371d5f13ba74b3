#pragma once

#include "core/CBlockPool.h"
#include "core/CDynArray.h"
#include "core/SIntRect.h"

#include <cassert>
#include <cstdint>
#include <utility>

// A node of a rectangle tree. Every node holds exactly one entry: a record whose first 16 bytes are
// the rectangle it is filed under (a plain SIntRect, or a larger record that starts with one).
struct SRectTreeNode
{
    SRectTreeNode* m_apChild[2];
    SIntRect* m_pEntry;
    SRectTreeNode* m_pParent; // null at the root
};

using CRectTreeNodePool = CBlockPool<SRectTreeNode, 250>;

// A four-dimensional digital search tree over rectangles, which finds every stored rectangle that
// intersects a query rectangle without looking at the others.
//
// A rectangle is filed under the key (x0, y0, -x1, -y1). With that key, "r intersects q" is "each
// key value is at most the matching bound" with the bounds (q.x1 - 1, q.y1 - 1, -q.x0 - 1,
// -q.y0 - 1), so a query can skip every subtree whose key prefix already exceeds a bound. A node
// with level index V branches on bit V / 4 of key value 3 - V % 4, its children have V - 1: the root
// (V = 4f + 3) tests bit f of x0, the next levels bit f of y0, -x1 and -y1, then bit f - 1 of each,
// down to bit 0.
//
// Keys are compared on their low f + 1 bits as unsigned numbers, so every stored rectangle must lie
// in 0 .. 2^(f + 1) on both axes and be non-empty (x1 = 2^(f + 1) is allowed: its -x1 wraps to 0).
// Insert refuses anything else: a rectangle outside would break the ordering and hide entries from
// queries, and two equal keys could make a path longer than the traversal stacks. Distinct
// rectangles inside the range have distinct keys, so no path is longer than 4(f + 1) + 1 nodes.
//
// The tree never changes under a running query: a caller that wants to delete or change matches
// collects them first (QueryToList) and works on the list afterwards. Main thread only.
class CRectTree
{
public:
    // Traversal stacks; the deepest tree (f = 28) has paths of 117 nodes.
    static constexpr int STACK_SIZE = 140;
    static constexpr int MAX_TOP_BIT = 28;
    static constexpr int MAX_LEVEL_INDEX = 4 * MAX_TOP_BIT + 3;

    explicit CRectTree(CRectTreeNodePool* pNodePool) : m_pNodePool(pNodePool) {}
    ~CRectTree() { assert(m_pRoot == nullptr && "the owner releases the nodes and their entries"); }
    CRectTree(const CRectTree&) = delete;
    CRectTree& operator=(const CRectTree&) = delete;

    // 4f + 3 with f the highest set bit of nExtent - 1 (0 for an extent of 1 or less): the level
    // index for coordinates 0 .. nExtent. -1 when nExtent - 1 needs more than 29 bits.
    static int GetLevelIndexForExtent(int64_t nExtent);

    // -1 (not set up: nothing can be inserted) to MAX_LEVEL_INDEX; false for anything else or when
    // the tree is not empty. The owner sets it before the first insertion.
    bool SetLevelIndex(int nLevelIndex);
    int GetLevelIndex() const { return m_nLevelIndex; }
    // 2^(f + 1), the largest coordinate the tree takes; 0 when not set up.
    int64_t GetCoordinateLimit() const
    {
        return m_nLevelIndex < 0 ? 0 : int64_t{1} << ((m_nLevelIndex >> 2) + 1);
    }
    // Non-empty and inside 0 .. GetCoordinateLimit() on both axes.
    bool CanHold(const SIntRect& r) const;

    SRectTreeNode* GetRoot() const { return m_pRoot; }
    // Exchanges the nodes and level indexes of two trees on the same node pool.
    void Swap(CRectTree& other)
    {
        assert(m_pNodePool == other.m_pNodePool);
        std::swap(m_pRoot, other.m_pRoot);
        std::swap(m_nLevelIndex, other.m_nLevelIndex);
    }
    bool IsEmpty() const { return m_pRoot == nullptr; }

    // Files pEntry under its rectangle. Null, with nothing changed, when the tree cannot hold the
    // rectangle, when its key is already there or when the heap is exhausted.
    SRectTreeNode* Insert(SIntRect* pEntry);

    // Calls onMatch(SRectTreeNode*) for every node whose rectangle intersects q, in the order node,
    // its 0-child's subtree, its 1-child's subtree. onMatch must not change the tree.
    template <class F>
    void Query(const SIntRect& q, F&& onMatch) const;
    // Appends the matching nodes to aMatches, for callers that change them afterwards.
    void QueryToList(const SIntRect& q, CDynArray<SRectTreeNode*>& aMatches) const;

    // Takes pNode out of the tree and returns it to the pool; its entry is left to the caller. A
    // leaf of its subtree takes its place, so every other entry stays findable.
    void Delete(SRectTreeNode* pNode);

    // Returns every node to the pool, calling onEntry(SIntRect*) for each entry first; the tree is
    // then empty and not set up (level index -1).
    template <class F>
    void ReleaseAll(F&& onEntry);

private:
    // The four key values of a rectangle, as unsigned numbers whose low f + 1 bits count.
    static void GetKey(const SIntRect& r, uint32_t aKey[4])
    {
        aKey[0] = static_cast<uint32_t>(r.x0);
        aKey[1] = static_cast<uint32_t>(r.y0);
        aKey[2] = 0u - static_cast<uint32_t>(r.x1);
        aKey[3] = 0u - static_cast<uint32_t>(r.y1);
    }
    // The branch a key takes at a node of level index V.
    static int GetBranch(const uint32_t aKey[4], int V) { return (aKey[3 - (V & 3)] >> (V >> 2)) & 1; }

    SRectTreeNode* m_pRoot = nullptr;
    int32_t m_nLevelIndex = -1;
    CRectTreeNodePool* m_pNodePool;
};

template <class F>
void CRectTree::Query(const SIntRect& q, F&& onMatch) const
{
    if (m_pRoot == nullptr)
        return;
    // Every stored rectangle lies inside the range, so clipping the query to it changes no answer
    // and keeps the bounds inside the bits that are compared.
    int64_t nLimit = GetCoordinateLimit();
    SIntRect clip = {static_cast<int32_t>(q.x0 < 0 ? 0 : q.x0), static_cast<int32_t>(q.y0 < 0 ? 0 : q.y0),
                     static_cast<int32_t>(q.x1 > nLimit ? nLimit : q.x1),
                     static_cast<int32_t>(q.y1 > nLimit ? nLimit : q.y1)};
    if (clip.IsEmpty())
        return;
    const uint32_t aBound[4] = {static_cast<uint32_t>(clip.x1) - 1u, static_cast<uint32_t>(clip.y1) - 1u,
                                0u - static_cast<uint32_t>(clip.x0) - 1u,
                                0u - static_cast<uint32_t>(clip.y0) - 1u};
    // Bit c of a mask is set once the path has made key value c's prefix smaller than the bound's
    // prefix: from there on any lower bits of that value are allowed.
    struct SStackEntry
    {
        int m_nLevel;
        unsigned m_nMask;
        const SRectTreeNode* m_pNode;
    };
    SStackEntry aStack[STACK_SIZE];
    int nCount = 0;
    aStack[nCount++] = {m_nLevelIndex, 0u, m_pRoot};
    while (nCount > 0)
    {
        SStackEntry top = aStack[--nCount];
        const SRectTreeNode* pNode = top.m_pNode;
        int V = top.m_nLevel;
        if (V >= 0)
        {
            int c = 3 - (V & 3);
            unsigned nBit = 1u << c;
            unsigned nMask0 = top.m_nMask;
            if ((top.m_nMask & nBit) != 0 || ((aBound[c] >> (V >> 2)) & 1u) != 0)
            {
                if (pNode->m_apChild[1] != nullptr && nCount < STACK_SIZE)
                    aStack[nCount++] = {V - 1, top.m_nMask, pNode->m_apChild[1]};
                nMask0 |= nBit;
            }
            if (pNode->m_apChild[0] != nullptr && nCount < STACK_SIZE)
                aStack[nCount++] = {V - 1, nMask0, pNode->m_apChild[0]};
        }
        if (pNode->m_pEntry->Overlaps(clip))
            onMatch(const_cast<SRectTreeNode*>(pNode));
    }
}

template <class F>
void CRectTree::ReleaseAll(F&& onEntry)
{
    SRectTreeNode* aStack[STACK_SIZE];
    int nCount = 0;
    if (m_pRoot != nullptr)
        aStack[nCount++] = m_pRoot;
    while (nCount > 0)
    {
        SRectTreeNode* pNode = aStack[nCount - 1];
        if (pNode->m_apChild[0] != nullptr)
            aStack[nCount - 1] = pNode->m_apChild[0];
        else
            --nCount;
        if (pNode->m_apChild[1] != nullptr && nCount < STACK_SIZE)
            aStack[nCount++] = pNode->m_apChild[1];
        onEntry(pNode->m_pEntry);
        m_pNodePool->Free(pNode);
    }
    m_pRoot = nullptr;
    m_nLevelIndex = -1;
}
