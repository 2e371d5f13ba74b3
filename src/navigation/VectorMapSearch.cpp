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
        if ((link.IsBlocked() && !g_NavContext.bIgnoreBlockedLinks) || link.GetTarget() == dwParent)
            continue;
        targets.Add(link.GetTarget());
        costs.Add(link.m_fLength);
    }
}

SGraphCallbacks MakeVectorMapSearchCallbacks(CNodeStore& store)
{
    SGraphCallbacks callbacks;
    callbacks.pContext = &store;
    callbacks.pfnIsGoal = [](void* pContext, uint32_t dwNode)
    { return static_cast<CNodeStore*>(pContext)->GetNodeMark(dwNode); };
    callbacks.pfnGetNeighbours = [](void* pContext, uint32_t dwNode, uint32_t dwParent, CDynArray<uint32_t>& targets,
                                    CDynArray<float>& costs)
    { GetStoreNodeNeighbours(*static_cast<CNodeStore*>(pContext), dwNode, dwParent, targets, costs); };
    callbacks.pfnGetSlot = [](void* pContext, uint32_t dwNode)
    { return static_cast<CNodeStore*>(pContext)->GetNodeSlot(dwNode); };
    callbacks.pfnSetSlot = [](void* pContext, uint32_t dwNode, int32_t nSlot)
    { static_cast<CNodeStore*>(pContext)->SetNodeSlot(dwNode, nSlot); };
    return callbacks;
}
