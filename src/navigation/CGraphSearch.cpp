#include "navigation/CGraphSearch.h"

#include <new>

namespace
{
constexpr int MIN_PAGE_SHIFT = 9; // pages of at least 512 records
constexpr int MAX_PAGE_SHIFT = 20;
constexpr int INITIAL_HEAP_CAPACITY = 1000;
} // namespace

CGraphSearch::CGraphSearch(PFNIsGoal pfnIsGoal, PFNGetNeighbours pfnGetNeighbours, PFNGetSlot pfnGetSlot,
                           PFNSetSlot pfnSetSlot, int nSize, void* pContext)
    : m_pfnIsGoal(pfnIsGoal), m_pfnGetNeighbours(pfnGetNeighbours), m_pfnGetSlot(pfnGetSlot),
      m_pfnSetSlot(pfnSetSlot), m_pContext(pContext), m_nPageShift(PageShiftFor(nSize)),
      m_nPageSize(1 << m_nPageShift), m_aHeap(INITIAL_HEAP_CAPACITY + 1, SHeapEntry{0.0f, nullptr})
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
    CCallbackGraph graph(*this);
    return GetRecordIn(graph, nNode, nNode);
}

void CGraphSearch::SetCostLimit(float fLimit)
{
    m_bCostLimit = fLimit > 0.0f;
    m_fCostLimit = m_bCostLimit ? fLimit : 0.0f;
}

bool CGraphSearch::Find(uint32_t nStart, CDynArray<uint32_t>* pPath, float* pCost)
{
    CCallbackGraph graph(*this);
    return FindIn(graph, nStart, pPath, pCost);
}

void CGraphSearch::HeapPush(SSearchRecord* pRecord)
{
    if (m_nHeapCount + 1 >= static_cast<int>(m_aHeap.size()))
        m_aHeap.resize(m_aHeap.size() * 2 - 1, SHeapEntry{0.0f, nullptr});
    ++m_nHeapCount;
    m_aHeap[m_nHeapCount] = SHeapEntry{pRecord->fCost, pRecord};
    pRecord->nHeapIndex = m_nHeapCount;
    SiftUp(m_nHeapCount);
}

SSearchRecord* CGraphSearch::HeapPop()
{
    SSearchRecord* pRoot = m_aHeap[1].pRecord;
    pRoot->nHeapIndex = 0;
    m_aHeap[1] = m_aHeap[m_nHeapCount];
    --m_nHeapCount;
    if (m_nHeapCount > 0)
    {
        m_aHeap[1].pRecord->nHeapIndex = 1;
        SiftDown(1);
    }
    return pRoot;
}

void CGraphSearch::HeapDecrease(SSearchRecord* pRecord)
{
    m_aHeap[pRecord->nHeapIndex].fCost = pRecord->fCost;
    SiftUp(pRecord->nHeapIndex);
}

void CGraphSearch::ClearHeap()
{
    for (int i = 1; i <= m_nHeapCount; ++i)
        m_aHeap[i].pRecord->nHeapIndex = 0;
    m_nHeapCount = 0;
}

void CGraphSearch::SiftUp(int nIndex)
{
    // The entry rises through a hole: each parent it passes moves down once and the entry is
    // written once, where the pairwise swaps would leave it.
    // The heap in a local: the records' heap indexes written on the way could otherwise be the
    // vector's own fields for all the compiler knows, and it would read them again each step.
    SHeapEntry* const pHeap = m_aHeap.data();
    const SHeapEntry entry = pHeap[nIndex];
    while (nIndex > 1 && pHeap[nIndex / 2].fCost > entry.fCost)
    {
        pHeap[nIndex] = pHeap[nIndex / 2];
        pHeap[nIndex].pRecord->nHeapIndex = nIndex;
        nIndex /= 2;
    }
    pHeap[nIndex] = entry;
    entry.pRecord->nHeapIndex = nIndex;
}

void CGraphSearch::SiftDown(int nIndex)
{
    // As SiftUp, downwards: each comparison is the one the pairwise swaps would make, as the
    // entry they would carry down is the one kept aside.
    // The heap and its count in locals, as in SiftUp.
    SHeapEntry* const pHeap = m_aHeap.data();
    const int nCount = m_nHeapCount;
    const SHeapEntry entry = pHeap[nIndex];
    for (;;)
    {
        int nLeft = nIndex * 2;
        if (nLeft > nCount)
            break;
        // The left child wins a tie.
        int nChild = nLeft;
        if (nLeft + 1 <= nCount && pHeap[nLeft + 1].fCost < pHeap[nLeft].fCost)
            nChild = nLeft + 1;
        if (!(pHeap[nChild].fCost < entry.fCost))
            break;
        pHeap[nIndex] = pHeap[nChild];
        pHeap[nIndex].pRecord->nHeapIndex = nIndex;
        nIndex = nChild;
    }
    pHeap[nIndex] = entry;
    entry.pRecord->nHeapIndex = nIndex;
}
