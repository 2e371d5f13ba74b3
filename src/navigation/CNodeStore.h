#pragma once

#include "core/CDynArray.h"
#include "core/Geometry2D.h"
#include "navigation/CPagedPool.h"
#include "navigation/SVectorMapNode.h"

#include <cstdint>
#include <vector>

// The paged node store that every vector map of a world shares: one path search crosses from the
// landscape map onto the surface maps of buildings and back, so a link may join nodes of two maps
// and names its target by slot index, which must mean the same node on both sides.
//
// A node handle is slot index + 1; 0 is no node. Each map registers with the store and gets an id,
// which its nodes carry, so the store can count a map's nodes and free them when the map goes.
// The store outlives every map registered with it. Main thread only.
class CNodeStore
{
public:
    CNodeStore() = default;
    ~CNodeStore() = default;
    CNodeStore(const CNodeStore&) = delete;
    CNodeStore& operator=(const CNodeStore&) = delete;

    static uint32_t ToHandle(uint32_t dwIndex) { return dwIndex + 1; }
    static uint32_t ToIndex(uint32_t dwHandle) { return dwHandle - 1; }

    // A map's id (never 0), or 0 when the heap is exhausted.
    uint32_t RegisterMap();
    // Frees every node of the map, in slot order, and forgets its id. Costs the map's own nodes,
    // not the store's: a building's small surface map goes and comes back each time it moves.
    void ReleaseMap(uint32_t dwMap);
    // Live nodes made by the map.
    uint32_t GetNodeCount(uint32_t dwMap) const;

    // Page size of new pages, 2^dwShift; taken only while the store has no page.
    void SetPageShift(uint32_t dwShift) { m_Pool.SetShift(dwShift); }

    // A new node of the map at the point with the given flags (mark clear), no links and no path
    // slot; its handle, or 0 when the store is full.
    uint32_t NewNode(uint32_t dwMap, SPoint2D vPosition, uint32_t dwFlags);
    // Removes every link of the node with its twin and returns the slot to the pool.
    void FreeNode(uint32_t dwNode);

    // The live node of a handle; null for 0, an unknown or a freed handle.
    SVectorMapNode* Get(uint32_t dwNode) const { return dwNode == 0 ? nullptr : m_Pool.GetLive(dwNode - 1); }
    bool IsLive(uint32_t dwNode) const { return dwNode != 0 && m_Pool.IsLive(dwNode - 1); }
    // Get's answers while no node is made or freed.
    struct SReader
    {
        CPagedPool<SVectorMapNode>::SReader m_Pool;
        // Handle 0 becomes the largest slot, which no pool hands out.
        SVectorMapNode* Get(uint32_t dwNode) const { return m_Pool.GetLive(dwNode - 1); }
    };
    SReader GetReader() const { return SReader{m_Pool.GetReader()}; }
    uint32_t GetLiveCount() const { return m_Pool.GetUsed(); }
    // Walk of the live nodes of every map, in slot order, by handle: First(), then Next(h), 0 at the end.
    uint32_t First() const { return Next(0); }
    uint32_t Next(uint32_t dwNode) const;

    // Links two distinct live nodes both ways with the same length and blocked flag. Adds neither
    // link when one node is full (SVectorMapNode::MAX_LINKS), so twins never come apart.
    bool LinkPair(uint32_t dwA, uint32_t dwB, float fLength, bool bBlocked);
    // Removes link i of the node and the target's first link back to the node.
    void RemoveLink(uint32_t dwNode, uint16_t wLink);
    // Removes from every target the link back to the node, then drops the node's own links.
    void UnlinkAll(uint32_t dwNode);
    // Sets the blocked flag of link i of the node and of the target's first link back.
    void SetLinkPairBlocked(uint32_t dwNode, uint16_t wLink, bool bBlocked);

    // Path-engine accessors; each takes a null handle (mark 0, slot -1, writes ignored).
    int GetNodeMark(uint32_t dwNode) const;
    int32_t GetNodeSlot(uint32_t dwNode) const;
    void SetNodeSlot(uint32_t dwNode, int32_t nSlot);
    void ClearNodeMark(uint32_t dwNode);
    void SetNodeMark(uint32_t dwNode, int nValue);

private:
    // Drops from the map's slot list every repeat and every slot that no longer holds a live node
    // of the map; the list is left in slot order.
    void TidyMapSlots(uint32_t dwMap);

    CPagedPool<SVectorMapNode> m_Pool;
    // Live node count per map id; index 0 unused. A released id is not given out again.
    CDynArray<uint32_t> m_aMapNodes{8};
    // Per map id, the slot of every node it made, in the order made, with stale entries: a freed
    // slot stays until the list is tidied, which happens once it holds twice the map's count (so
    // a map that frees and makes nodes all game keeps a bounded list). A slot is the map's when it
    // is live and its node carries the id.
    std::vector<std::vector<uint32_t>> m_aMapSlots;
};
