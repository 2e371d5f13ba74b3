#include "core/CDynArray.h"
#include "things/CGridTree.h"
#include "things/Prefetch.h"

namespace
{
// How far ahead of the relinking the entries are fetched.
constexpr int ENTRY_AHEAD = 8;

// Points the node's first reference and those of its subtree at the new records: each old
// record's back link holds its new record by now. The tree is at most 60 levels deep.
void MoveFirstRefs(SGridNode* pNode)
{
    if (pNode->m_pFirst != nullptr)
        pNode->m_pFirst = pNode->m_pFirst->m_pPrev;
    if (pNode->m_pLower != nullptr)
        MoveFirstRefs(pNode->m_pLower);
    if (pNode->m_pUpper != nullptr)
        MoveFirstRefs(pNode->m_pUpper);
}
} // namespace

bool CGridTree::CompactRefs()
{
    // The old list is walked once (each step waits for the record before), the rest works from
    // the array and fetches ahead.
    CDynArray<SGridRef*> aOld(1024, 4096);
    for (SGridRef* pRef = m_Root.m_pFirst; pRef != nullptr; pRef = pRef->m_pNext)
        if (aOld.Add(pRef) < 0)
            return false;
    const int nRefs = aOld.GetSize();
    if (nRefs == 0)
        return true;
    // Every new record first, while the old ones are still held: the pool then hands out fresh
    // memory in order instead of the gaps the old ones would leave.
    CDynArray<SGridRef*> aNew(nRefs, 256);
    for (int i = 0; i < nRefs; ++i)
    {
        SGridRef* pRef = AllocRef();
        if (pRef == nullptr || aNew.Add(pRef) < 0)
        {
            FreeRef(pRef);
            for (SGridRef* pAllocated : aNew)
                FreeRef(pAllocated);
            return false;
        }
    }
    // From here nothing can fail. Each old record's back link points to its new record until
    // the nodes have moved over; the old records are freed last.
    for (int i = 0; i < nRefs; ++i)
    {
        if (i + ENTRY_AHEAD < nRefs)
            Prefetch<sizeof(SGridEntry)>(aOld[i + ENTRY_AHEAD]->m_pEntry);
        SGridRef* pOld = aOld[i];
        SGridRef* pNew = aNew[i];
        pNew->m_pPrev = i > 0 ? aNew[i - 1] : nullptr;
        pNew->m_pNext = i + 1 < nRefs ? aNew[i + 1] : nullptr;
        pNew->m_pEntry = pOld->m_pEntry;
        pNew->m_pNode = pOld->m_pNode;
        for (SGridRef*& pEntryRef : pOld->m_pEntry->m_apRefs)
            if (pEntryRef == pOld)
                pEntryRef = pNew;
        pOld->m_pPrev = pNew;
    }
    MoveFirstRefs(&m_Root);
    m_pTail = aNew[nRefs - 1];
    for (SGridRef* pOld : aOld)
        FreeRef(pOld);
    return true;
}
