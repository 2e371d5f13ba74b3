#pragma once

#include "VectorMapTestBed.h"
#include "navigation/CGraphSearch.h"
#include "navigation/VectorMapSearch.h"

#include <cmath>
#include <map>
#include <set>
#include <vector>

// The vector map bed with what link building needs besides: a path engine on the bed's store for
// the pruning, and the entities that block (by thing id: true for one that closes the way for
// good, false for a gate). Unknown ids are no entity.
class CNavLinksTestBed : public CVectorMapTestBed
{
public:
    CNavLinksTestBed()
        : m_Search(VectorMapSearch::IsGoal, VectorMapSearch::GetNeighbours, VectorMapSearch::GetSlot,
                   VectorMapSearch::SetSlot, 1000, &m_Store)
    {
        s_pLinksBed = this;
        g_NavigationLinks.pfnGetGraphSearch = [] { return &s_pLinksBed->m_Search; };
        g_NavigationLinks.pfnIsPermanentObstacle = [](int32_t nId, bool& bPermanent)
        {
            auto it = s_pLinksBed->m_Entities.find(nId);
            if (it == s_pLinksBed->m_Entities.end())
                return false;
            bPermanent = it->second;
            return true;
        };
    }
    ~CNavLinksTestBed() { s_pLinksBed = nullptr; }

    // A map of n x n cells with its grid corner nodes, registered as the landscape map.
    CVectorMap& MakeGrid(float fSide, uint32_t dwCells)
    {
        m_Landscape.Init(&m_Store);
        m_Landscape.InitGrid(SPoint2D{0.0f, 0.0f}, fSide, dwCells);
        m_pLandscape = &m_Landscape;
        return m_Landscape;
    }

    // A map of 6 x 6 cells of 35 inside a boundary 5 in from its edge, built and linked as the
    // landscape map is.
    CVectorMap& MakeBoundedGrid()
    {
        CVectorMap& map = MakeGrid(210.0f, 6);
        const SPoint2D aBoundary[] = {{5, 5}, {205, 5}, {205, 205}, {5, 205}};
        map.SetContour(aBoundary, 4);
        map.BuildContourNodes();
        map.BuildLinksForLandscape();
        return map;
    }

    // Takes every owner's handicaps off the map, with their rings of nodes.
    static void RemoveEveryOwner(CVectorMap& map)
    {
        std::set<int32_t> owned;
        for (uint32_t s = map.m_HandicapPool.First(); s != map.m_HandicapPool.NONE;
             s = map.m_HandicapPool.Next(s))
            if (map.m_HandicapPool.GetSlot(s)->m_nOwnerId != -1)
                owned.insert(map.m_HandicapPool.GetSlot(s)->m_nOwnerId);
        for (int32_t nOwner : owned)
            map.RemoveHandicapsOfOwner(nOwner);
    }

    const SVectorMapNode& Node(uint32_t dwNode) const { return *m_Store.Get(dwNode); }
    // The link from a to b, or null.
    const SVectorMapLink* Link(uint32_t dwA, uint32_t dwB) const
    {
        const SVectorMapNode* pA = m_Store.Get(dwA);
        const uint16_t i = pA != nullptr ? pA->FindLink(CNodeStore::ToIndex(dwB)) : SVectorMapNode::NO_LINK;
        return i == SVectorMapNode::NO_LINK ? nullptr : &pA->m_pLinks[i];
    }
    // Every live node's links, as (node, target) -> blocked.
    std::map<std::pair<uint32_t, uint32_t>, bool> LinkStates() const
    {
        std::map<std::pair<uint32_t, uint32_t>, bool> states;
        for (uint32_t dwNode = m_Store.First(); dwNode != 0; dwNode = m_Store.Next(dwNode))
        {
            const SVectorMapNode& node = Node(dwNode);
            for (uint16_t i = 0; i < node.m_wLinks; ++i)
                states[{dwNode, node.m_pLinks[i].GetTarget()}] = node.m_pLinks[i].IsBlocked();
        }
        return states;
    }

    CGraphSearch m_Search;
    std::map<int32_t, bool> m_Entities;

private:
    static inline CNavLinksTestBed* s_pLinksBed = nullptr;
};
