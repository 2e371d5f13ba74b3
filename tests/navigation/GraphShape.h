#pragma once

// The shape a vector map's graph keeps in memory, checked from outside: what the removals rely on
// when they free a node by unlinking its twins, and a handicap's ring by freeing its nodes.
#include "navigation/CVectorMap.h"

#include <algorithm>
#include <string>
#include <vector>

// The first way the map's graph is out of shape, or "" when it is sound:
// - every link of every live node of the map's store names another live node, and has its twin
//   (same blocked flag, as many times);
// - the cells list live nodes only, their own nodes made by this map;
// - the live handicaps' rings hold live nodes of this map, none in two rings or twice in one;
// - the cells list live handicaps only.
// Sorting keeps it at n log n, so it runs on the largest maps.
inline std::string FindGraphFault(const CVectorMap& map)
{
    const CNodeStore& store = map.GetNodeStore();
    std::vector<uint64_t> aLinks;
    for (uint32_t h = store.First(); h != 0; h = store.Next(h))
    {
        const SVectorMapNode& node = *store.Get(h);
        for (uint16_t i = 0; i < node.m_wLinks; ++i)
        {
            const uint32_t dwTarget = node.m_pLinks[i].GetTarget();
            if (dwTarget == h || !store.IsLive(dwTarget))
                return "node " + std::to_string(h) + " links to " + std::to_string(dwTarget) +
                       ", which is itself or not live";
            // The lower and the higher handle, the blocked flag, then which of the two links it is.
            const uint64_t qwLow = std::min(h, dwTarget), qwHigh = std::max(h, dwTarget);
            aLinks.push_back((qwLow << 33) | (qwHigh << 2) | (node.m_pLinks[i].IsBlocked() ? 2u : 0u) |
                             (h < dwTarget ? 0u : 1u));
        }
    }
    std::sort(aLinks.begin(), aLinks.end());
    for (size_t i = 0; i < aLinks.size();)
    {
        const uint64_t qwPair = aLinks[i] >> 1;
        size_t nOut = 0, nBack = 0;
        for (; i < aLinks.size() && aLinks[i] >> 1 == qwPair; ++i)
        {
            if ((aLinks[i] & 1u) == 0)
                ++nOut;
            else
                ++nBack;
        }
        if (nOut != nBack)
            return "the links between nodes " + std::to_string(qwPair >> 32) + " and " +
                   std::to_string((qwPair >> 1) & 0x7FFFFFFFu) + " have no twins";
    }

    for (int32_t c = 0; c < map.GetCellCount(); ++c)
    {
        const SVectorMapCell& cell = *map.GetCell(c);
        for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
        {
            for (const uint32_t h : *cell.m_Nodes.GetList(k))
                if (!store.IsLive(h) || store.Get(h)->m_dwMap != map.GetMapId())
                    return "cell " + std::to_string(c) + " lists node " + std::to_string(h) +
                           ", not a live node of the map";
            for (const uint32_t h : *cell.m_ForeignNodes.GetList(k))
                if (!store.IsLive(h))
                    return "cell " + std::to_string(c) + " lists foreign node " + std::to_string(h) +
                           ", not live";
        }
        for (const CHandicap* pHandicap : cell.m_aHandicaps)
            if (map.m_HandicapPool.GetLive(pHandicap->m_dwSlot) != pHandicap)
                return "cell " + std::to_string(c) + " lists a handicap that is not live";
    }

    std::vector<uint32_t> aRings;
    for (uint32_t s = map.m_HandicapPool.First(); s != map.m_HandicapPool.NONE;
         s = map.m_HandicapPool.Next(s))
        for (const uint32_t h : map.m_HandicapPool.GetSlot(s)->m_aNodes)
        {
            if (!store.IsLive(h) || store.Get(h)->m_dwMap != map.GetMapId())
                return "handicap " + std::to_string(s) + " rings node " + std::to_string(h) +
                       ", not a live node of the map";
            aRings.push_back(h);
        }
    std::sort(aRings.begin(), aRings.end());
    const auto shared = std::adjacent_find(aRings.begin(), aRings.end());
    if (shared != aRings.end())
        return "node " + std::to_string(*shared) + " is in two rings";
    return std::string();
}
