#include "core/CDynArray.h"
#include "world/CGridTree.h"

namespace
{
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
    int nRefs = 0;
    for (const SGridRef* pRef = m_Root.m_pFirst; pRef != nullptr; pRef = pRef->m_pNext)
        ++nRefs;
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
    // From here nothing can fail. Each old record's back link, once its new record is linked,
    // points to the new one until the nodes have moved over; its forward link still walks the
    // old list, which is freed last.
    SGridRef* const pOldFirst = m_Root.m_pFirst;
    SGridRef* pOld = pOldFirst;
    for (int i = 0; i < nRefs; ++i, pOld = pOld->m_pNext)
    {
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
    for (pOld = pOldFirst; pOld != nullptr;)
    {
        SGridRef* pNext = pOld->m_pNext;
        FreeRef(pOld);
        pOld = pNext;
    }
    return true;
}
