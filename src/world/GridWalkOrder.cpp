#include "world/GridWalkOrder.h"

#include "world/CGridTree.h"
#include "world/CThingGrid.h"
#include "world/Prefetch.h"
#include "world/SGridEntry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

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

// One filed reference of a given thing.
struct SCandidate
{
    SNodePlace m_Place;
    const SGridNode* m_pNode;
    const SGridRef* m_pRef;
    size_t m_nThing; // index in the caller's list
    int64_t m_nRank; // place among the node's own references
};

struct SThingPlace
{
    SNodePlace m_Place;
    int64_t m_nRank;
    CThing* m_pThing;

    bool operator<(const SThingPlace& other) const
    {
        if (m_Place < other.m_Place)
            return true;
        if (other.m_Place < m_Place)
            return false;
        return m_nRank < other.m_nRank;
    }
};
} // namespace

void GridWalkOrder::Sort(CThingGrid& grid, std::vector<CThing*>& aThings)
{
    const CGridTree& tree = grid.GetTree();
    std::vector<SCandidate> aCandidates;
    aCandidates.reserve(aThings.size());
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
        const SGridEntry* pEntry = aThings[i] != nullptr ? grid.GetEntry(aThings[i]) : nullptr;
        if (pEntry == nullptr || pEntry->m_pThing != aThings[i])
            continue;
        for (const SGridRef* pRef : pEntry->m_apRefs)
        {
            if (pRef == nullptr)
                break;
            if (pRef->m_pNode != nullptr)
                aCandidates.push_back(SCandidate{PlaceOf(pRef->m_pNode), pRef->m_pNode, pRef, i, -1});
        }
    }
    // The references grouped by node, the nodes in walk order; within a node by address, only to
    // be found again while the node's own references are counted.
    std::sort(aCandidates.begin(), aCandidates.end(),
              [](const SCandidate& a, const SCandidate& b)
              {
                  if (a.m_Place < b.m_Place)
                      return true;
                  if (b.m_Place < a.m_Place)
                      return false;
                  if (a.m_pNode != b.m_pNode)
                      return std::less<const SGridNode*>()(a.m_pNode, b.m_pNode);
                  return std::less<const SGridRef*>()(a.m_pRef, b.m_pRef);
              });
    for (size_t nFirst = 0; nFirst < aCandidates.size();)
    {
        const SGridNode* pNode = aCandidates[nFirst].m_pNode;
        size_t nEnd = nFirst + 1;
        while (nEnd < aCandidates.size() && aCandidates[nEnd].m_pNode == pNode)
            ++nEnd;
        // A node of another tree (a thing filed in another world's grid) is never met.
        if (IsInTree(pNode, tree))
        {
            size_t nLeft = nEnd - nFirst;
            int64_t nRank = 0;
            for (const SGridRef* pRef = pNode->m_pFirst;
                 pRef != nullptr && pRef->m_pNode == pNode && nLeft > 0; pRef = pRef->m_pNext, ++nRank)
            {
                const auto found = std::lower_bound(aCandidates.begin() + std::ptrdiff_t(nFirst),
                                                    aCandidates.begin() + std::ptrdiff_t(nEnd), pRef,
                                                    [](const SCandidate& c, const SGridRef* p)
                                                    { return std::less<const SGridRef*>()(c.m_pRef, p); });
                if (found != aCandidates.begin() + std::ptrdiff_t(nEnd) && found->m_pRef == pRef)
                {
                    found->m_nRank = nRank;
                    --nLeft;
                }
            }
        }
        nFirst = nEnd;
    }

    // Each thing at its first reference in the walk.
    std::vector<SThingPlace> aPlaces(aThings.size(), SThingPlace{SNodePlace{0, -1}, -1, nullptr});
    for (const SCandidate& candidate : aCandidates)
    {
        if (candidate.m_nRank < 0)
            continue;
        SThingPlace& place = aPlaces[candidate.m_nThing];
        const SThingPlace mine{candidate.m_Place, candidate.m_nRank, aThings[candidate.m_nThing]};
        if (place.m_pThing == nullptr || mine < place)
            place = mine;
    }
    std::erase_if(aPlaces, [](const SThingPlace& place) { return place.m_pThing == nullptr; });
    std::sort(aPlaces.begin(), aPlaces.end());
    aThings.clear();
    for (const SThingPlace& place : aPlaces)
        aThings.push_back(place.m_pThing);
}
