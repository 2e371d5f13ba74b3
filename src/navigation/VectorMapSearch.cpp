/*
 * Gives the path engine plain functions over a node store passed as an untyped context, which must
 * point to a CNodeStore. Goal marks and search slots live in the nodes themselves, so searches
 * over one store share them.
 */
#include "navigation/VectorMapSearch.h"

#include "navigation/CNodeStore.h"
#include "navigation/NavigationContext.h"

void GetStoreNodeNeighbours(const CNodeStore& store, uint32_t dwNode, uint32_t dwParent,
                            CDynArray<uint32_t>& targets, CDynArray<float>& costs)
{
    const SVectorMapNode* pNode = store.Get(dwNode);
    if (pNode == nullptr)
        return;
    for (uint16_t i = 0; i < pNode->m_wLinks; ++i)
    {
        const SVectorMapLink& link = pNode->m_pLinks[i];
        // Handles are index + 1, so a parent of 0 matches no link and skips nothing.
        // CStoreGraph::ForEachNeighbour repeats this filter, and the two must change together.
        if ((link.IsBlocked() && !g_NavContext.bIgnoreBlockedLinks) || link.GetTarget() == dwParent)
            continue;
        // Both lists grow in step, so entry i of costs belongs to entry i of targets.
        targets.Add(link.GetTarget());
        costs.Add(link.m_fLength);
    }
}

namespace VectorMapSearch
{
int IsGoal(void* pStore, uint32_t dwNode)
{
    return static_cast<const CNodeStore*>(pStore)->GetNodeMark(dwNode);
}

void GetNeighbours(void* pStore, uint32_t dwNode, uint32_t dwParent, CDynArray<uint32_t>& targets,
                   CDynArray<float>& costs)
{
    GetStoreNodeNeighbours(*static_cast<const CNodeStore*>(pStore), dwNode, dwParent, targets, costs);
}

int GetSlot(void* pStore, uint32_t dwNode)
{
    return static_cast<const CNodeStore*>(pStore)->GetNodeSlot(dwNode);
}

void SetSlot(void* pStore, uint32_t dwNode, int nSlot)
{
    static_cast<CNodeStore*>(pStore)->SetNodeSlot(dwNode, nSlot);
}
} // namespace VectorMapSearch
