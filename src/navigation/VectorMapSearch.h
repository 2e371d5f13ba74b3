#pragma once

#include "core/CDynArray.h"
#include "navigation/CGraphSearch.h"
#include "navigation/CNodeStore.h"
#include "navigation/NavigationContext.h"

#include <cstdint>

// The path engine's view of the vector maps' graph: the nodes of the store that every map of a
// world shares, their goal marks and search slots, and their links as neighbours. The engine's
// context is the store.
namespace VectorMapSearch
{
int IsGoal(void* pStore, uint32_t dwNode);
void GetNeighbours(void* pStore, uint32_t dwNode, uint32_t dwParent, CDynArray<uint32_t>& targets,
                   CDynArray<float>& costs);
int GetSlot(void* pStore, uint32_t dwNode);
void SetSlot(void* pStore, uint32_t dwNode, int nSlot);

// The same graph for CGraphSearch::FindIn, every call inlined: a path search reaches each link of
// every node it expands, and the callbacks' calls cost more than the search's own work.
class CStoreGraph
{
public:
    // The node, null for a handle without a live node (a goal never, no slot, writes ignored).
    using View = SVectorMapNode*;
    explicit CStoreGraph(CNodeStore& store) : m_Store(store) {}
    View ViewOf(uint32_t dwNode) const { return m_Store.Get(dwNode); }
    static int IsGoal(View pNode) { return pNode == nullptr ? 0 : pNode->GetMark(); }
    static int GetSlot(View pNode) { return pNode == nullptr ? -1 : pNode->m_nPathSlot; }
    static void SetSlot(View pNode, int nSlot)
    {
        if (pNode != nullptr)
            pNode->m_nPathSlot = nSlot;
    }
    // GetStoreNodeNeighbours's neighbours in its order.
    template <typename F>
    void ForEachNeighbour(uint32_t dwNode, uint32_t dwParent, F&& f) const
    {
        // A search makes and frees no node.
        const CNodeStore::SReader nodes = m_Store.GetReader();
        const SVectorMapNode* pNode = nodes.Get(dwNode);
        if (pNode == nullptr)
            return;
        const bool bIgnoreBlocked = g_NavContext.bIgnoreBlockedLinks;
        const SVectorMapLink* pLinks = pNode->m_pLinks;
        const uint16_t wLinks = pNode->m_wLinks;
        for (uint16_t i = 0; i < wLinks; ++i)
        {
            const SVectorMapLink& link = pLinks[i];
            if ((link.IsBlocked() && !bIgnoreBlocked) || link.GetTarget() == dwParent)
                continue;
            f(link.GetTarget(), link.m_fLength, nodes.Get(link.GetTarget()));
        }
    }

private:
    CNodeStore& m_Store;
};
} // namespace VectorMapSearch

// Every link of the node except the one back to the parent, with its length as the cost; blocked
// links only while g_NavContext.bIgnoreBlockedLinks is set. Appends to both lists.
void GetStoreNodeNeighbours(const CNodeStore& store, uint32_t dwNode, uint32_t dwParent,
                            CDynArray<uint32_t>& targets, CDynArray<float>& costs);
