#include "navigation/CGraphSearch.h"

#include <new>

namespace
{
constexpr int MIN_PAGE_SHIFT = 9; // pages of at least 512 records
constexpr int MAX_PAGE_SHIFT = 20;
constexpr int INITIAL_HEAP_CAPACITY = 1000;
// Larger than any path cost: the best goal so far before one is found.
constexpr float NO_GOAL_COST = 1e20f;
} // namespace

CGraphSearch::CGraphSearch(PFNIsGoal pfnIsGoal, PFNGetNeighbours pfnGetNeighbours, PFNGetSlot pfnGetSlot,
                           PFNSetSlot pfnSetSlot, int nSize, void* pContext)
    : m_pfnIsGoal(pfnIsGoal), m_pfnGetNeighbours(pfnGetNeighbours), m_pfnGetSlot(pfnGetSlot),
      m_pfnSetSlot(pfnSetSlot), m_pContext(pContext), m_nPageShift(PageShiftFor(nSize)),
      m_nPageSize(1 << m_nPageShift), m_aHeap(INITIAL_HEAP_CAPACITY + 1, nullptr)
{
    AddPage();
}

CGraphSearch::~CGraphSearch() = default;

int CGraphSearch::PageShiftFor(int nSize)
{
    int nShift = MIN_PAGE_SHIFT;
    while (nShift < MAX_PAGE_SHIFT && (1 << nShift) < nSize)
        ++nShift;
    return nShift;
}

bool CGraphSearch::AddPage()
{
    std::unique_ptr<SSearchRecord[]> pPage(new (std::nothrow)
                                               SSearchRecord[static_cast<size_t>(m_nPageSize)]);
    if (pPage == nullptr)
        return false;
    m_aPages.push_back(std::move(pPage));
    return true;
}

void CGraphSearch::ResetPool(int nNodeCount)
{
    m_nHandedOut = 0;
    m_nHeapCount = 0;
    if (m_aPages.empty())
    {
        m_nPageShift = PageShiftFor(nNodeCount);
        m_nPageSize = 1 << m_nPageShift;
        AddPage();
    }
}

void CGraphSearch::ReleasePool()
{
    m_aPages.clear();
    m_nHandedOut = 0;
    m_nHeapCount = 0;
}

SSearchRecord* CGraphSearch::GetRecord(uint32_t nNode)
{
    if (nNode == 0)
        return nullptr;
    int nSlot = m_pfnGetSlot(m_pContext, nNode);
    if (nSlot >= 0 && nSlot < m_nHandedOut && RecordAt(nSlot).nNode == nNode)
        return &RecordAt(nSlot);
    // No record yet, or a slot left from before the last ResetPool.
    if (m_nHandedOut == INT32_MAX)
        return nullptr;
    nSlot = m_nHandedOut;
    if ((nSlot >> m_nPageShift) >= static_cast<int>(m_aPages.size()) && !AddPage())
        return nullptr;
    ++m_nHandedOut;
    SSearchRecord& record = RecordAt(nSlot);
    record = {nNode, 0, 0, 0, 0.0f};
    m_pfnSetSlot(m_pContext, nNode, nSlot);
    return &record;
}

void CGraphSearch::SetCostLimit(float fLimit)
{
    m_bCostLimit = fLimit > 0.0f;
    m_fCostLimit = m_bCostLimit ? fLimit : 0.0f;
}

bool CGraphSearch::Find(uint32_t nStart, CDynArray<uint32_t>* pPath, float* pCost)
{
    if (pCost != nullptr)
        *pCost = 0.0f;
    if (nStart == 0)
        return false;
    if (m_pfnIsGoal(m_pContext, nStart) != 0)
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
    SSearchRecord* pStart = GetRecord(nStart);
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
        // Past the best goal nothing cheaper can follow; the heap only drains.
        if (!(pQueued->fCost < fBest))
            continue;
        // The callback may grow the pool, but pages never move, so pQueued stays valid.
        uint32_t nNode = pQueued->nNode;
        float fCost = pQueued->fCost;
        m_aNeighbours.RemoveAll();
        m_aCosts.RemoveAll();
        m_pfnGetNeighbours(m_pContext, nNode, pQueued->nParent, m_aNeighbours, m_aCosts);
        int nCount =
            m_aNeighbours.GetSize() < m_aCosts.GetSize() ? m_aNeighbours.GetSize() : m_aCosts.GetSize();
        for (int i = 0; i < nCount; ++i)
        {
            SSearchRecord* pRecord = GetRecord(m_aNeighbours[i]);
            if (pRecord == nullptr)
                continue;
            float e = fCost + m_aCosts[i];
            if (!(e < fBest) || (m_bCostLimit && !(e < m_fCostLimit)))
                continue;
            if (m_pfnIsGoal(m_pContext, pRecord->nNode) != 0)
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
                // Only a queued record improves: with costs of 0 or more a popped one cannot, and
                // keeping popped records fixed keeps every parent chain ending at the start.
                pRecord->fCost = e;
                pRecord->nParent = nNode;
                SiftUp(pRecord->nHeapIndex);
            }
        }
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
            pRecord = pRecord->nParent != 0 ? GetRecord(pRecord->nParent) : nullptr;
        }
    }
    return true;
}

void CGraphSearch::HeapPush(SSearchRecord* pRecord)
{
    if (m_nHeapCount + 1 >= static_cast<int>(m_aHeap.size()))
        m_aHeap.resize(m_aHeap.size() * 2 - 1, nullptr);
    ++m_nHeapCount;
    m_aHeap[m_nHeapCount] = pRecord;
    pRecord->nHeapIndex = m_nHeapCount;
    SiftUp(m_nHeapCount);
}

SSearchRecord* CGraphSearch::HeapPop()
{
    SSearchRecord* pRoot = m_aHeap[1];
    pRoot->nHeapIndex = 0;
    m_aHeap[1] = m_aHeap[m_nHeapCount];
    --m_nHeapCount;
    if (m_nHeapCount > 0)
    {
        m_aHeap[1]->nHeapIndex = 1;
        SiftDown(1);
    }
    return pRoot;
}

void CGraphSearch::SiftUp(int nIndex)
{
    while (nIndex > 1 && m_aHeap[nIndex / 2]->fCost > m_aHeap[nIndex]->fCost)
    {
        SSearchRecord* pParent = m_aHeap[nIndex / 2];
        m_aHeap[nIndex / 2] = m_aHeap[nIndex];
        m_aHeap[nIndex] = pParent;
        m_aHeap[nIndex / 2]->nHeapIndex = nIndex / 2;
        pParent->nHeapIndex = nIndex;
        nIndex /= 2;
    }
}

void CGraphSearch::SiftDown(int nIndex)
{
    for (;;)
    {
        int nLeft = nIndex * 2;
        if (nLeft > m_nHeapCount)
            return;
        // The left child wins a tie.
        int nChild = nLeft;
        if (nLeft + 1 <= m_nHeapCount && m_aHeap[nLeft + 1]->fCost < m_aHeap[nLeft]->fCost)
            nChild = nLeft + 1;
        if (!(m_aHeap[nChild]->fCost < m_aHeap[nIndex]->fCost))
            return;
        SSearchRecord* pChild = m_aHeap[nChild];
        m_aHeap[nChild] = m_aHeap[nIndex];
        m_aHeap[nIndex] = pChild;
        m_aHeap[nChild]->nHeapIndex = nChild;
        pChild->nHeapIndex = nIndex;
        nIndex = nChild;
    }
}
