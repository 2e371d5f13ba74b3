#include "world/GridWalkOrder.h"

#include "things/CGridTree.h"
#include "things/CThingGrid.h"
#include "things/Prefetch.h"
#include "things/SGridEntry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace
{
constexpr size_t PREFETCH_AHEAD = 4;

// A node's place in the depth-first walk: its path from the root as bits from the top (bit 59
// chooses the root's child, bit 58 the grandchild's, ...; upper is 1) and its depth. Along one
// path a node comes before everything below it; elsewhere the first path bit in which two nodes
// differ puts the lower side first. The path bits are the cell corner's coordinates interleaved:
// even depths split x, odd depths y, and below the node's depth the corner's bits are 0.
struct SNodePlace
{
    uint64_t m_nPath;
    int32_t m_nDepth;

    bool operator<(const SNodePlace& other) const
    {
        return m_nPath != other.m_nPath ? m_nPath < other.m_nPath : m_nDepth < other.m_nDepth;
    }
};

// The 30 bits of n spread to the even bits of the result.
uint64_t Spread(uint32_t n)
{
    uint64_t v = n & CGridTree::GRID_MAX;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
    v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0Full;
    v = (v | (v << 2)) & 0x3333333333333333ull;
    v = (v | (v << 1)) & 0x5555555555555555ull;
    return v;
}

SNodePlace PlaceOf(const SGridNode* pNode)
{
    return SNodePlace{(Spread(pNode->m_nCellX) << 1) | Spread(pNode->m_nCellY), pNode->m_nDepth};
}

bool IsInTree(const SGridNode* pNode, const CGridTree& tree)
{
    while (pNode->m_pParent != nullptr)
        pNode = pNode->m_pParent;
    return pNode == &tree.GetRoot();
}

struct SNodeRecord
{
    SNodePlace m_Place;
    const SGridNode* m_pNode;
};
} // namespace

void GridWalkOrder::Sort(CThingGrid& grid, std::vector<CThing*>& aThings)
{
    CGridTree& tree = grid.GetTree();
    // The given things' entries take a stamp no query has used, and the nodes that hold their
    // references are listed.
    const int32_t nGiven = tree.NextStamp();
    std::vector<SNodeRecord> aNodes;
    aNodes.reserve(aThings.size());
    for (size_t i = 0; i < aThings.size(); ++i)
    {
        // Entries and references lie scattered: each entry is asked for a few turns before its
        // references are, and those a few turns before they are read.
        if (i + 2 * PREFETCH_AHEAD < aThings.size() && aThings[i + 2 * PREFETCH_AHEAD] != nullptr)
            if (const SGridEntry* pAhead = grid.GetEntry(aThings[i + 2 * PREFETCH_AHEAD]))
                Prefetch<sizeof(SGridEntry)>(pAhead);
        if (i + PREFETCH_AHEAD < aThings.size() && aThings[i + PREFETCH_AHEAD] != nullptr)
            if (const SGridEntry* pAhead = grid.GetEntry(aThings[i + PREFETCH_AHEAD]))
                for (const SGridRef* pRef : pAhead->m_apRefs)
                    if (pRef != nullptr)
                        Prefetch<sizeof(SGridRef)>(pRef);
        SGridEntry* pEntry = aThings[i] != nullptr ? grid.GetEntry(aThings[i]) : nullptr;
        if (pEntry == nullptr || pEntry->m_pThing != aThings[i])
            continue;
        // A thing filed in another world's grid is never met here, and its entry's stamp belongs
        // to that grid's queries.
        if (pEntry->m_apRefs[0] == nullptr || pEntry->m_apRefs[0]->m_pNode == nullptr ||
            !IsInTree(pEntry->m_apRefs[0]->m_pNode, tree))
            continue;
        pEntry->m_nStamp = nGiven;
        for (const SGridRef* pRef : pEntry->m_apRefs)
        {
            if (pRef == nullptr)
                break;
            // Things given side by side mostly share their nodes (a unit and its parts): a node
            // just listed is not listed again, which leaves the sort less to order.
            if (pRef->m_pNode != nullptr && (aNodes.empty() || aNodes.back().m_pNode != pRef->m_pNode))
                aNodes.push_back(SNodeRecord{PlaceOf(pRef->m_pNode), pRef->m_pNode});
        }
    }
    // The nodes in walk order, each once (one place is one node of a tree).
    std::sort(aNodes.begin(), aNodes.end(),
              [](const SNodeRecord& a, const SNodeRecord& b) { return a.m_Place < b.m_Place; });
    aNodes.erase(std::unique(aNodes.begin(), aNodes.end(),
                             [](const SNodeRecord& a, const SNodeRecord& b)
                             { return a.m_pNode == b.m_pNode; }),
                 aNodes.end());

    // The walk itself over those nodes' own references: a given thing comes at its first
    // reference, and its entry's stamp then changes so that its other references pass.
    const int32_t nTaken = tree.NextStamp();
    aThings.clear();
    for (const SNodeRecord& record : aNodes)
    {
        const SGridNode* pNode = record.m_pNode;
        for (const SGridRef* pRef = pNode->m_pFirst; pRef != nullptr && pRef->m_pNode == pNode;
             pRef = pRef->m_pNext)
        {
            SGridEntry* pEntry = pRef->m_pEntry;
            if (pEntry != nullptr && pEntry->m_nStamp == nGiven)
            {
                pEntry->m_nStamp = nTaken;
                aThings.push_back(pEntry->m_pThing);
            }
        }
    }
}
