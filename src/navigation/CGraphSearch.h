#pragma once

#include "core/CDynArray.h"

#include <cstdint>
#include <memory>
#include <vector>

// One record per node a search has reached.
struct SSearchRecord
{
    uint32_t nNode;     // the node's handle
    int32_t nHeapIndex; // 1-based place in the open heap while queued, 0 otherwise
    uint32_t nSearch;   // number of the search that last reached the node
    uint32_t nParent;   // node it was reached from; 0 for the start
    float fCost;        // cost from the start
};

// A uniform-cost search (no distance-to-goal term) over a graph it knows only through callbacks.
//
// Nodes are non-zero 32-bit handles chosen by the graph (a vector map's are node store index + 1);
// 0 is no node and ends a parent chain. Goals are nodes the graph marks before the search. The
// search goes on after the first goal is reached and keeps the cheapest; among goals of equal cost
// the first one reached stays.
//
// Each node stores the slot of its search record (get and set slot), so reaching a node never
// searches a table; the search number tells which records belong to the current search, so nothing
// is cleared between searches, only when the 32-bit number wraps. Records live in pages that never
// move, and are not freed one by one: ResetPool empties the whole pool for a new map. A node whose
// stored slot is not its own record (a map kept across ResetPool) simply gets a fresh one.
//
// Main thread only. The engine's lists and limit are shared state: no search may run inside another.
class CGraphSearch
{
public:
    // Non-zero when the node is a goal.
    typedef int (*PFNIsGoal)(void* pContext, uint32_t nNode);
    // Fills the two lists (emptied by the caller) with the node's neighbours and the cost of each
    // step; the node it was reached from may be left out.
    typedef void (*PFNGetNeighbours)(void* pContext, uint32_t nNode, uint32_t nParent,
                                     CDynArray<uint32_t>& aTargets, CDynArray<float>& aCosts);
    // The slot stored in the node, -1 when it has none.
    typedef int (*PFNGetSlot)(void* pContext, uint32_t nNode);
    typedef void (*PFNSetSlot)(void* pContext, uint32_t nNode, int nSlot);

    // nSize sets the record page size: the smallest power of two of at least 512 that holds it.
    // pContext is handed to every callback.
    CGraphSearch(PFNIsGoal pfnIsGoal, PFNGetNeighbours pfnGetNeighbours, PFNGetSlot pfnGetSlot,
                 PFNSetSlot pfnSetSlot, int nSize, void* pContext = nullptr);
    ~CGraphSearch();
    CGraphSearch(const CGraphSearch&) = delete;
    CGraphSearch& operator=(const CGraphSearch&) = delete;

    void SetContext(void* pContext) { m_pContext = pContext; }

    // Forgets every record handed out. A pool without pages first sizes its pages for nNodeCount
    // (as the constructor does) and makes one.
    void ResetPool(int nNodeCount);
    // Frees every page; the next ResetPool sizes the pool afresh.
    void ReleasePool();

    // The node's record, taking a fresh one (zeroed, its slot stored in the node) when the node has
    // none. Null for node 0, or when no memory is left.
    SSearchRecord* GetRecord(uint32_t nNode);

    // Searches from nStart to the cheapest goal. aPath, when given, receives the goal first and
    // the start last (appended); fCost, when given, the goal's cost (0 when none is found). A start
    // that is a goal is the whole path. False when no goal can be reached.
    bool Find(uint32_t nStart, CDynArray<uint32_t>* pPath, float* pCost);

    // A ceiling on the accumulated cost: while set, a step is taken only when its cost stays
    // strictly below it. A limit of 0 or less (or not a number) clears it.
    void SetCostLimit(float fLimit);
    // The limit in force, 0 when there is none; SetCostLimit(GetCostLimit()) restores it.
    float GetCostLimit() const { return m_fCostLimit; }

protected:
    // Search number of the last search; tests move it to the wrap.
    uint32_t m_nSearch = 0;

private:
    static int PageShiftFor(int nSize);
    bool AddPage();
    SSearchRecord& RecordAt(int nSlot) { return m_aPages[nSlot >> m_nPageShift][nSlot & (m_nPageSize - 1)]; }

    void HeapPush(SSearchRecord* pRecord);
    SSearchRecord* HeapPop();
    void SiftUp(int nIndex);
    void SiftDown(int nIndex);

    PFNIsGoal m_pfnIsGoal;
    PFNGetNeighbours m_pfnGetNeighbours;
    PFNGetSlot m_pfnGetSlot;
    PFNSetSlot m_pfnSetSlot;
    void* m_pContext;

    int m_nPageShift;
    int m_nPageSize;
    std::vector<std::unique_ptr<SSearchRecord[]>> m_aPages;
    int m_nHandedOut = 0; // slots 0 .. m_nHandedOut - 1 are in use

    CDynArray<uint32_t> m_aNeighbours{10};
    CDynArray<float> m_aCosts{10};

    bool m_bCostLimit = false;
    float m_fCostLimit = 0.0f;

    // The open heap, 1-based: entry 0 is unused.
    std::vector<SSearchRecord*> m_aHeap;
    int m_nHeapCount = 0;
};
