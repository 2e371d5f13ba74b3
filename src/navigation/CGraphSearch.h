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
    // The same search over a graph the caller names by type, so its calls are inlined. TGraph has
    // a type View (what it needs to reach a node, found once per neighbour), View ViewOf(uint32_t),
    // int IsGoal(View), int GetSlot(View), void SetSlot(View, int), and
    // ForEachNeighbour(uint32_t nNode, uint32_t nParent, f), which calls f(nTarget, fCost, view)
    // for each neighbour in the order the callback would list them. The graph must be the one the
    // callbacks serve (the slots it stores are this engine's records); the result is the
    // callbacks' own.
    template <typename TGraph>
    bool FindIn(TGraph& graph, uint32_t nStart, CDynArray<uint32_t>* pPath, float* pCost);

    // A ceiling on the accumulated cost: while set, a step is taken only when its cost stays
    // strictly below it. A limit of 0 or less (or not a number) clears it.
    void SetCostLimit(float fLimit);
    // The limit in force, 0 when there is none; SetCostLimit(GetCostLimit()) restores it.
    float GetCostLimit() const { return m_fCostLimit; }

protected:
    // Search number of the last search; tests move it to the wrap.
    uint32_t m_nSearch = 0;

private:
    // Larger than any path cost: the best goal so far before one is found.
    static constexpr float NO_GOAL_COST = 1e20f;
    // The callbacks as a graph for FindIn.
    class CCallbackGraph;
    // A queued record with its cost beside it, so the heap compares without reaching the record.
    // The two costs agree while the record is queued.
    struct SHeapEntry
    {
        float fCost;
        SSearchRecord* pRecord;
    };

    static int PageShiftFor(int nSize);
    bool AddPage();
    SSearchRecord& RecordAt(int nSlot) { return m_aPages[nSlot >> m_nPageShift][nSlot & (m_nPageSize - 1)]; }
    // Inlined where a search reaches a neighbour: most neighbours already hold their record.
    template <typename TGraph>
    [[gnu::always_inline]] SSearchRecord* GetRecordIn(TGraph& graph, uint32_t nNode,
                                                      typename TGraph::View view);
    // The node's fresh record (GetRecordIn's rare case), out of line.
    template <typename TGraph>
    [[gnu::noinline]] SSearchRecord* NewRecordIn(TGraph& graph, uint32_t nNode, typename TGraph::View view);

    void HeapPush(SSearchRecord* pRecord);
    SSearchRecord* HeapPop();
    // The queued record's cost fell to its record's: it moves up.
    void HeapDecrease(SSearchRecord* pRecord);
    // Every queued record leaves the heap.
    void ClearHeap();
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
    std::vector<SHeapEntry> m_aHeap;
    int m_nHeapCount = 0;
};

class CGraphSearch::CCallbackGraph
{
public:
    using View = uint32_t;
    explicit CCallbackGraph(CGraphSearch& search) : m_Search(search) {}
    View ViewOf(uint32_t nNode) const { return nNode; }
    int IsGoal(uint32_t nNode) const { return m_Search.m_pfnIsGoal(m_Search.m_pContext, nNode); }
    int GetSlot(uint32_t nNode) const { return m_Search.m_pfnGetSlot(m_Search.m_pContext, nNode); }
    void SetSlot(uint32_t nNode, int nSlot) const
    {
        m_Search.m_pfnSetSlot(m_Search.m_pContext, nNode, nSlot);
    }
    template <typename F>
    void ForEachNeighbour(uint32_t nNode, uint32_t nParent, F&& f) const
    {
        // Gathered first: the callback may not be called again while its lists are walked.
        m_Search.m_aNeighbours.RemoveAll();
        m_Search.m_aCosts.RemoveAll();
        m_Search.m_pfnGetNeighbours(m_Search.m_pContext, nNode, nParent, m_Search.m_aNeighbours,
                                    m_Search.m_aCosts);
        const int nCount = m_Search.m_aNeighbours.GetSize() < m_Search.m_aCosts.GetSize()
                               ? m_Search.m_aNeighbours.GetSize()
                               : m_Search.m_aCosts.GetSize();
        for (int i = 0; i < nCount; ++i)
            f(m_Search.m_aNeighbours[i], m_Search.m_aCosts[i], m_Search.m_aNeighbours[i]);
    }

private:
    CGraphSearch& m_Search;
};

template <typename TGraph>
inline SSearchRecord* CGraphSearch::GetRecordIn(TGraph& graph, uint32_t nNode, typename TGraph::View view)
{
    if (nNode == 0)
        return nullptr;
    const int nSlot = graph.GetSlot(view);
    if (nSlot >= 0 && nSlot < m_nHandedOut && RecordAt(nSlot).nNode == nNode)
        return &RecordAt(nSlot);
    return NewRecordIn(graph, nNode, view);
}

template <typename TGraph>
SSearchRecord* CGraphSearch::NewRecordIn(TGraph& graph, uint32_t nNode, typename TGraph::View view)
{
    // No record yet, or a slot left from before the last ResetPool.
    if (m_nHandedOut == INT32_MAX)
        return nullptr;
    const int nSlot = m_nHandedOut;
    if ((nSlot >> m_nPageShift) >= static_cast<int>(m_aPages.size()) && !AddPage())
        return nullptr;
    ++m_nHandedOut;
    SSearchRecord& record = RecordAt(nSlot);
    record = {nNode, 0, 0, 0, 0.0f};
    graph.SetSlot(view, nSlot);
    return &record;
}

template <typename TGraph>
bool CGraphSearch::FindIn(TGraph& graph, uint32_t nStart, CDynArray<uint32_t>* pPath, float* pCost)
{
    if (pCost != nullptr)
        *pCost = 0.0f;
    if (nStart == 0)
        return false;
    if (graph.IsGoal(graph.ViewOf(nStart)) != 0)
    {
        if (pPath != nullptr)
            pPath->Add(nStart);
        return true;
    }
    // Before the number wraps, every record is marked untouched, or records of long ago would
    // count as reached by the search after the wrap.
    if (m_nSearch == 0xFFFFFFFFu)
    {
        m_nSearch = 0;
        for (int nSlot = 0; nSlot < m_nHandedOut; ++nSlot)
            RecordAt(nSlot).nSearch = 0;
    }
    ++m_nSearch;
    m_nHeapCount = 0;
    SSearchRecord* pStart = GetRecordIn(graph, nStart, graph.ViewOf(nStart));
    if (pStart == nullptr)
        return false;
    pStart->nSearch = m_nSearch;
    pStart->fCost = 0.0f;
    pStart->nParent = 0;
    HeapPush(pStart);

    float fBest = NO_GOAL_COST;
    SSearchRecord* pFound = nullptr;
    while (m_nHeapCount > 0)
    {
        SSearchRecord* pQueued = HeapPop();
        if (!(pQueued->fCost < fBest))
        {
            // The least queued cost is past the best goal, so every queued cost is (a cost that
            // is not a number never passes the test below, so the heap's order holds): nothing
            // cheaper can follow, and the rest leaves the heap unexpanded.
            ClearHeap();
            break;
        }
        // The graph may grow the pool, but pages never move, so pQueued stays valid.
        const uint32_t nNode = pQueued->nNode;
        const float fCost = pQueued->fCost;
        // Inlined into the walk of the links, as GetRecordIn is into it: a search reaches every
        // link of each node it expands.
        graph.ForEachNeighbour(
            nNode, pQueued->nParent,
            [&](uint32_t nTarget, float fStep, typename TGraph::View view) __attribute__((always_inline)) {
                SSearchRecord* pRecord = GetRecordIn(graph, nTarget, view);
                if (pRecord == nullptr)
                    return;
                const float e = fCost + fStep;
                if (!(e < fBest) || (m_bCostLimit && !(e < m_fCostLimit)))
                    return;
                if (graph.IsGoal(view) != 0)
                {
                    // Goals are never queued: nothing past a goal is wanted.
                    fBest = e;
                    pRecord->nParent = nNode;
                    pRecord->fCost = e;
                    pFound = pRecord;
                }
                else if (pRecord->nSearch < m_nSearch)
                {
                    pRecord->nSearch = m_nSearch;
                    pRecord->fCost = e;
                    pRecord->nParent = nNode;
                    HeapPush(pRecord);
                }
                else if (pRecord->fCost > e && pRecord->nHeapIndex > 0)
                {
                    // Only a queued record improves: with costs of 0 or more a
                    // popped one cannot, and keeping popped records fixed keeps
                    // every parent chain ending at the start.
                    pRecord->fCost = e;
                    pRecord->nParent = nNode;
                    HeapDecrease(pRecord);
                }
            });
    }
    if (pFound == nullptr)
        return false;
    if (pCost != nullptr)
        *pCost = pFound->fCost;
    if (pPath != nullptr)
    {
        // A chain visits each record once; the bound only guards against a graph that hands out
        // one record for two nodes.
        SSearchRecord* pRecord = pFound;
        for (int nSteps = 0; pRecord != nullptr && nSteps <= m_nHandedOut; ++nSteps)
        {
            pPath->Add(pRecord->nNode);
            pRecord = pRecord->nParent != 0
                          ? GetRecordIn(graph, pRecord->nParent, graph.ViewOf(pRecord->nParent))
                          : nullptr;
        }
    }
    return true;
}
