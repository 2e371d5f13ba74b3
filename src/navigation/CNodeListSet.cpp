/*
 * Keeps node handles sorted into lists by size class and searches, filters and empties them. The
 * lists hold handles only; the nodes stay in the CNodeStore passed in, which is asked to resolve
 * each handle before its links or flags are used.
 */
#include "navigation/CNodeListSet.h"

#include "navigation/CNodeStore.h"

bool CNodeListSet::Find(uint32_t dwNode, int* pClass) const
{
    for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
        for (uint32_t h : m_aLists[k])
            if (h == dwNode)
            {
                if (pClass != nullptr)
                    *pClass = k;
                return true;
            }
    if (pClass != nullptr)
        *pClass = -1;
    return false;
}

bool CNodeListSet::RemoveAndUnlink(CNodeStore& store, uint32_t dwNode)
{
    int nClass;
    if (!Find(dwNode, &nClass))
        return false;
    // A handle that no longer resolves has no links to follow, but its list entry still goes.
    if (SVectorMapNode* pNode = store.Get(dwNode))
        for (uint16_t i = 0; i < pNode->m_wLinks; ++i)
            if (SVectorMapNode* pTarget = store.Get(pNode->m_pLinks[i].GetTarget()))
            {
                // Links name their target by index, not handle, hence the conversion.
                uint16_t wBack = pTarget->FindLink(CNodeStore::ToIndex(dwNode));
                if (wBack != SVectorMapNode::NO_LINK)
                    pTarget->RemoveLinksAt(wBack, 1);
            }
    m_aLists[nClass].RemoveValue(dwNode);
    return true;
}

void CNodeListSet::CollectBorderNodes(const CNodeStore& store, int nClass, CDynArray<uint32_t>& out) const
{
    // Entries already in out are kept, and a class out of range adds nothing.
    const CDynArray<uint32_t>* pList = GetList(nClass);
    if (pList == nullptr)
        return;
    for (uint32_t h : *pList)
    {
        const SVectorMapNode* pNode = store.Get(h);
        if (pNode != nullptr && pNode->IsBorder())
            out.Add(h);
    }
}

void CNodeListSet::Clear()
{
    for (CDynArray<uint32_t>& list : m_aLists)
        list.DeleteAll();
}
