#pragma once

#include "core/SPlane.h"
#include "things/SGridEntry.h"

#include <cstdint>

struct SGridNode;

// A reference of an entry to one cell of the tree. All references of a tree form one doubly
// linked list in which the references of every subtree are contiguous (see CGridTree).
struct SGridRef
{
    SGridRef* m_pNext;
    SGridRef* m_pPrev;
    SGridEntry* m_pEntry;
    SGridNode* m_pNode; // null while the reference is not filed
};

struct SGridNode
{
    SGridRef* m_pFirst; // first reference of the node's run; null only for an empty root
    SGridNode* m_pLower;
    SGridNode* m_pUpper;
    SGridNode* m_pParent; // null for the root
    int16_t m_nMinZ;      // height range of everything filed in the subtree, tenths of a unit;
    int16_t m_nMaxZ;      // 32767 and -32768 when empty
    // The range of the node's own references: a removal looks at the references of one node only,
    // its ancestors at their children's ranges and this one.
    int16_t m_nOwnMinZ;
    int16_t m_nOwnMaxZ;
    // How many of the node's own references hold each bound. A reference that leaves or moves
    // off a bound others share changes nothing; only the last one has the run read again. A
    // crowd's cell holds many references, and a unit leaving it is frequent.
    int32_t m_nOwnMinCount;
    int32_t m_nOwnMaxCount;
    // The node's depth and the lower corner of its cell: a unit that moves checks whether it
    // stays in its node without walking down to it from the root.
    uint32_t m_nCellX;
    uint32_t m_nCellY;
    int32_t m_nDepth;
};

// A cell in grid units: [m_nX0, m_nX1) x [m_nY0, m_nY1).
struct SGridRect
{
    uint32_t m_nX0;
    uint32_t m_nY0;
    uint32_t m_nX1;
    uint32_t m_nY1;
};

// A run of references handed to a query's callback. A whole run (m_bWhole) is every reference
// from m_pFirst up to, not including, m_pEnd (null: the end of the list): the node's cell lies
// entirely inside the query. Otherwise the run is the node's own references only: from m_pFirst
// while a reference's m_pNode is m_pNode; m_pEnd is then null. m_dwFlags are the query's side
// or plane bits of the cell (15 for a whole rectangle run, 63 for a whole frustum run).
struct SGridRun
{
    SGridRef* m_pFirst;
    SGridRef* m_pEnd;
    SGridNode* m_pNode;
    uint32_t m_dwFlags;
    bool m_bWhole;

    // The reference after pRef inside the run, or null at its end.
    SGridRef* Next(const SGridRef* pRef) const
    {
        SGridRef* pNext = pRef->m_pNext;
        if (pNext == m_pEnd || (!m_bWhole && pNext != nullptr && pNext->m_pNode != m_pNode))
            return nullptr;
        return pNext;
    }
};

typedef void (*PFNGridRunCallback)(const SGridRun& run, void* pUser);
typedef void (*PFNGridNodeCallback)(SGridNode* pNode, int nDepth, void* pUser);

// The two-dimensional spatial index of the world: a binary tree over the map square in 30-bit
// grid units (0 to 2^30 - 1 on both axes) that halves its cells alternately along x (even
// depths) and y (odd depths). Rectangles are filed at a depth that suits their size, with one,
// two or four references; every node carries the height range of its subtree, so that frustum
// queries cut whole subtrees in three dimensions. The tree knows nothing of what it files.
//
// The reference list keeps each subtree's references contiguous, depth first: a node's own
// references, then the run of its lower child, then the run of its upper child. A query hands a
// wholly covered subtree to its callback as one run, so large visible areas cost no per-node work.
//
// Nodes and references come from the world's global pools, which the world frees block-wise
// when it is emptied: a tree that lives in the world must be gone (or empty) by then.
// Queries do not nest: a callback must not start another query on the same tree.
// Main thread only.
class CGridTree
{
public:
    static constexpr uint32_t GRID_SIZE = 1u << 30;
    static constexpr uint32_t GRID_MAX = GRID_SIZE - 1;
    static constexpr uint32_t RECT_INSIDE = 15;    // all four sides of the cell inside the rectangle
    static constexpr uint32_t FRUSTUM_INSIDE = 63; // the cell inside all six planes
    static constexpr int16_t EMPTY_MIN_Z = 32767;
    static constexpr int16_t EMPTY_MAX_Z = -32768;

    CGridTree();
    virtual ~CGridTree();
    CGridTree(const CGridTree&) = delete;
    CGridTree& operator=(const CGridTree&) = delete;

    // Files the entry, whose references must not be filed, for the rectangle (inclusive corners,
    // clamped to the grid) at most at full level nMaxLevel (depth 2 * nMaxLevel). False, with the
    // entry unfiled, when the pools cannot grow.
    bool Insert(SGridEntry* pEntry, uint32_t nX0, uint32_t nY0, uint32_t nX1, uint32_t nY1, int nMaxLevel);
    // Unlinks every filed reference of the entry and repairs the tree. The references stay in the
    // entry's slots; returning them to their pool is the caller's business.
    void Remove(SGridEntry* pEntry);
    // Files a filed entry again for the rectangle (as Insert takes it) and the height range, when
    // that leaves each of its references in the cell it holds now: the list, the nodes and every
    // range then come out exactly as Remove, the new range and Insert would leave them, without a
    // walk down the tree. False, with nothing changed, otherwise (or while ranges are deferred): the
    // caller removes and inserts then. Most moves of a walking unit stay in their cells, also one
    // that stands across a cell border.
    bool RefileInPlace(SGridEntry* pEntry, uint32_t nX0, uint32_t nY0, uint32_t nX1, uint32_t nY1,
                       int nMaxLevel, int16_t nMinZ, int16_t nMaxZ);

    // Puts the node's own references in the given order (a query reports them in list order). The
    // node must be of this tree and the array hold every own reference of the node once; false,
    // with nothing changed, otherwise. The nodes, their ranges and every other run stay as they were.
    bool ReorderOwnRefs(SGridNode* pNode, SGridRef* const* apRefs, int nCount);

    // Reports the references of every cell that overlaps [min, max) on both axes. Nothing when a
    // maximum is 0 or a minimum is at or beyond GRID_SIZE.
    void QueryRect(uint32_t nMinX, uint32_t nMinY, uint32_t nMaxX, uint32_t nMaxY, PFNGridRunCallback pfn,
                   void* pUser);
    // Reports the references of every cell whose box may lie inside all six planes. A plane is
    // a.x + b.y + c.z = d with x, y in grid units and z in tenths of a unit; inside is below d.
    void QueryFrustum(const SPlane aPlanes[6], PFNGridRunCallback pfn, void* pUser);
    // Calls pfn for every node from the root down to the deepest one whose cell holds the point.
    void WalkPath(uint32_t nX, uint32_t nY, PFNGridNodeCallback pfn, void* pUser);
    // Calls pfn once for the whole run of every node at the depth (used by the debug drawing).
    void WalkLevel(int nDepth, PFNGridRunCallback pfn, void* pUser);
    // Moves everything into an empty tree and leaves this one empty. False when pOther holds
    // anything (nothing moves then).
    bool TransferTo(CGridTree& other);

    // A node's cell. Walks the parent chain: a traversal that goes down from the root derives
    // each child's cell from its parent's with GetChildRect instead.
    static SGridRect GetNodeRect(const SGridNode* pNode);
    static SGridRect GetRootRect() { return SGridRect{0, 0, GRID_SIZE, GRID_SIZE}; }
    // The cell of the lower or upper child of a node at nDepth whose cell is parent: even depths
    // split x, odd depths y.
    static SGridRect GetChildRect(const SGridRect& parent, int nDepth, bool bUpper)
    {
        SGridRect rect = parent;
        if ((nDepth & 1) == 0)
        {
            const uint32_t nSplit = parent.m_nX0 + ((parent.m_nX1 - parent.m_nX0) >> 1);
            (bUpper ? rect.m_nX0 : rect.m_nX1) = nSplit;
        }
        else
        {
            const uint32_t nSplit = parent.m_nY0 + ((parent.m_nY1 - parent.m_nY0) >> 1);
            (bUpper ? rect.m_nY0 : rect.m_nY1) = nSplit;
        }
        return rect;
    }
    static int GetNodeDepth(const SGridNode* pNode);
    // The first reference after the node's run, or null at the end of the list.
    static SGridRef* GetRunEnd(const SGridNode* pNode);

    // References come from the world's pool of tree references; an entry's user takes its slot 0
    // with AllocRef and returns every slot with FreeRef when the entry goes.
    static SGridRef* AllocRef();
    static void FreeRef(SGridRef* pRef);
    // Moves the references to fresh records laid out in list order, so that walking a run reads
    // memory in sequence (filing things one by one scatters them). The list, every node and every
    // entry stay as they were. False, with nothing changed, when memory is short.
    bool CompactRefs();

    // While deferred, a removal leaves the height ranges as they were: never narrower than what
    // the subtree holds, so every query still reports what it must (it may look into more
    // cells). A load that files thousands of things and moves each once it is placed then costs
    // no walk over a crowded node's references per move; SettleRanges makes every range exact
    // again in one pass over the tree.
    void DeferRanges() { m_bRangesDeferred = true; }
    void SettleRanges();
    bool AreRangesDeferred() const { return m_bRangesDeferred; }

    // Users increment the stamp once per query and mark each entry they report with it.
    int32_t NextStamp() { return ++m_nStamp; }
    int32_t GetStamp() const { return m_nStamp; }
    bool IsEmpty() const { return m_Root.m_pFirst == nullptr; }
    const SGridNode& GetRoot() const { return m_Root; }
    SGridRef* GetFirst() const { return m_Root.m_pFirst; }
    SGridRef* GetTail() const { return m_pTail; }

private:
    // Where Insert files the rectangle: the depth, and the cells (one, two or four) by a corner
    // each. Clamps the corners and the level as Insert does; returns the count of cells.
    static int PlaceRect(uint32_t nX0, uint32_t nY0, uint32_t nX1, uint32_t nY1, int nMaxLevel, int& nDepth,
                         uint32_t anX[4], uint32_t anY[4]);
    bool FileRef(SGridRef* pRef, uint32_t nX, uint32_t nY, int nDepth);
    void UnfileRef(SGridRef* pRef);
    void PruneEmpty(SGridNode* pNode);
    static void RecomputeOwnRange(SGridNode* pNode, int16_t nEntryMin, int16_t nEntryMax);
    // The range of the node's own references (and how many hold each bound), from the references.
    static void SetOwnRange(SGridNode* pNode);
    // One more own reference of the node with this range.
    static void AddOwnBounds(SGridNode* pNode, int16_t nEntryMin, int16_t nEntryMax);
    static void RecomputeMin(SGridNode* pNode, int16_t nEntryMin);
    static void RecomputeMax(SGridNode* pNode, int16_t nEntryMax);
    static void SettleNode(SGridNode* pNode);
    // A new empty node as the lower or upper child of pParent; null when the pool cannot grow.
    static SGridNode* NewNode(SGridNode* pParent, bool bUpper);
    void FreeNodes(SGridNode* pNode);
    void ResetRoot();

    bool BeginQuery(PFNGridRunCallback pfn, void* pUser);
    // Reports the node's whole run when the flags are dwInside, else its own references; true when
    // the whole subtree has been reported.
    bool Report(SGridNode* pNode, uint32_t dwFlags, uint32_t dwInside);
    void RectNode(SGridNode* pNode, uint32_t nCellX, uint32_t nCellY, int nDepth, uint32_t dwFlags);
    void FrustumNode(SGridNode* pNode, uint32_t nCellX, uint32_t nCellY, int nDepth, uint32_t dwFlags);
    void LevelNode(SGridNode* pNode, int nDepth, int nTarget);

    SGridNode m_Root;
    SGridRef* m_pTail;
    int32_t m_nStamp;
    bool m_bRangesDeferred;

    // The running query. It lives in the tree, so a nested query would overwrite it: refused.
    bool m_bQuerying;
    PFNGridRunCallback m_pfnQuery;
    void* m_pQueryUser;
    uint32_t m_nQueryX0, m_nQueryY0, m_nQueryX1, m_nQueryY1;
    double m_adPlanes[6][4];
    // Per plane, whether a, b and c are at or below 0: the corner of smallest value takes the
    // upper bound on such an axis.
    bool m_abNonPositive[6][3];
};
