// Node and link upkeep: the grid corner nodes, the per-cell link building and pruning, the
// deferred links of a handicap and the border nodes a segment leaves on the cell sides.
#include "navigation/CVectorMap.h"

#include "navigation/CGraphSearch.h"
#include "navigation/NavGeometry.h"
#include "navigation/NavigationContext.h"
#include "navigation/NavigationLinks.h"

#include <algorithm>
#include <cmath>

namespace
{
// A detour through neighbours at most this much longer than a link makes the link superfluous.
constexpr float DETOUR_FACTOR = 1.2f;

// Holds the ignore-blocked flag set and the engine's cost limit for the pruning, and puts back
// what there was on every way out.
class CPruningScope
{
public:
    explicit CPruningScope(CGraphSearch* pSearch)
        : m_Scope(SNavigationContext::nuOPTIMIZE), m_pSearch(pSearch),
          m_bIgnore(g_NavContext.bIgnoreBlockedLinks), m_fLimit(pSearch->GetCostLimit())
    {
        g_NavContext.bIgnoreBlockedLinks = true;
    }
    ~CPruningScope()
    {
        g_NavContext.bIgnoreBlockedLinks = m_bIgnore;
        m_pSearch->SetCostLimit(m_fLimit);
    }
    CPruningScope(const CPruningScope&) = delete;
    CPruningScope& operator=(const CPruningScope&) = delete;

private:
    CNavigationScope m_Scope;
    CGraphSearch* m_pSearch;
    bool m_bIgnore;
    float m_fLimit;
};

// The border nodes where the segment p -> q crosses cell sides, linked (when bLink) to everything
// around, or to the nearest three but the nodes of pLeaveOut when that is given.
void PlaceSegmentNodes(CVectorMap& map, CHandicap* pHandicap, int nClass, SPoint2D p, SPoint2D q, bool bLink,
                       const CDynArray<uint32_t>* pLeaveOut)
{
    if (nClass < 0 || nClass >= SIZE_CLASS_COUNT || !map.IsInsideContour(p) || !map.IsInsideContour(q))
        return;
    const SCellCoord cp = map.GetCellOfPoint(p), cq = map.GetCellOfPoint(q);
    if (cp.nCol < 0 || cq.nCol < 0)
        return;
    auto linkNode = [&](uint32_t dwNode, int32_t nCol, int32_t nRow)
    {
        const int32_t nCell = map.GetCellIndex(nCol, nRow);
        if (nCell < 0)
            return;
        if (pLeaveOut != nullptr)
            map.LinkNodeToNearest(nClass, dwNode, nCell, pHandicap, pLeaveOut);
        else
            map.LinkNodeToAll(nClass, dwNode, nCell, pHandicap);
    };
    auto placeNodes =
        [&](int32_t nCol, int32_t nRow, SPoint2D a, SPoint2D b, int32_t nOtherCol, int32_t nOtherRow)
    {
        SPoint2D aHits[2];
        const int nHits = SegmentIntersection(p, q, a, b, aHits[0], aHits[1]);
        for (int h = 0; h < nHits; ++h)
        {
            const uint32_t dwNode = map.NewNode(aHits[h], nfBORDER);
            if (dwNode == 0)
                return;
            if (map.GetCell(map.GetCellIndex(nCol, nRow))->m_Nodes.GetList(nClass)->Add(dwNode) < 0)
            {
                map.FreeNode(dwNode);
                return;
            }
            if (pHandicap != nullptr)
                pHandicap->m_aNodes.Add(dwNode);
            if (bLink)
            {
                linkNode(dwNode, nCol, nRow);
                linkNode(dwNode, nOtherCol, nOtherRow);
            }
        }
    };
    const int32_t nCol0 = std::min(cp.nCol, cq.nCol), nCol1 = std::max(cp.nCol, cq.nCol);
    const int32_t nRow0 = std::min(cp.nRow, cq.nRow), nRow1 = std::max(cp.nRow, cq.nRow);
    for (int32_t c = nCol0; c <= nCol1; ++c)
        for (int32_t r = nRow0; r <= nRow1; ++r)
        {
            const SPoint2D v0{map.m_vOrigin.x + static_cast<float>(c) * map.m_vCellSize.x,
                              map.m_vOrigin.y + static_cast<float>(r) * map.m_vCellSize.y};
            // The nodes belong to the cell whose left or bottom side they lie on; the cell on the
            // other side of that side reaches them as border nodes.
            placeNodes(c, r, v0, SPoint2D{v0.x, v0.y + map.m_vCellSize.y}, c - 1, r);
            placeNodes(c, r, v0, SPoint2D{v0.x + map.m_vCellSize.x, v0.y}, c, r - 1);
        }
}
} // namespace

void CVectorMap::CreateCornerNodes()
{
    for (uint32_t dwRow = 1; dwRow < m_dwRol; ++dwRow)
        for (uint32_t dwCol = 1; dwCol < m_dwCol; ++dwCol)
        {
            const SPoint2D p{m_vOrigin.x + static_cast<float>(dwCol) * m_vCellSize.x,
                             m_vOrigin.y + static_cast<float>(dwRow) * m_vCellSize.y};
            SVectorMapCell& cell = m_pCells[dwRow * m_dwCol + dwCol];
            for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
            {
                const uint32_t dwNode = NewNode(p, nfBORDER);
                if (dwNode != 0 && cell.m_Nodes.GetList(k)->Add(dwNode) < 0)
                    FreeNode(dwNode);
            }
        }
}

void CVectorMap::BuildLinksForCell(int32_t nCell)
{
    if (nCell < 0 || nCell >= GetCellCount())
        return;
    const int32_t nCol = nCell % static_cast<int32_t>(m_dwCol);
    const int32_t nRow = nCell / static_cast<int32_t>(m_dwCol);
    CNodeStore& store = *m_pNodes;
    for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
    {
        const float fRadius = GetSizeClassRadius(k);
        GetCellNodes(nCol, nRow, k, m_aCellNodes);
        const int nGathered = m_aCellNodes.GetSize();
        for (int a = 0; a < nGathered; ++a)
        {
            const uint32_t dwA = m_aCellNodes[a];
            const SVectorMapNode* pA = store.Get(dwA);
            if (pA == nullptr)
                continue;
            const float fHeight = GetHeightAt(pA->m_vPosition);
            for (int b = a + 1; b < nGathered; ++b)
            {
                const uint32_t dwB = m_aCellNodes[b];
                const SVectorMapNode* pB = store.Get(dwB);
                if (pB == nullptr || dwB == dwA ||
                    pA->FindLink(CNodeStore::ToIndex(dwB)) != SVectorMapNode::NO_LINK)
                    continue;
                if (IsPassageFree(fRadius, fHeight, pA->m_vPosition, pB->m_vPosition, nullptr, false,
                                  nullptr))
                    store.LinkPair(dwA, dwB, PointDistance(pA->m_vPosition, pB->m_vPosition), false);
            }
        }
        // The pruning reuses the gathered list for its paths.
        m_aCellNodes.RemoveAll();
        OptimizeLinks(*m_pCells[nCell].m_Nodes.GetList(k));
    }
    m_aCellNodes.RemoveAll();
}

void CVectorMap::OptimizeLinks(const CDynArray<uint32_t>& nodes)
{
    if (nodes.GetSize() == 0)
        return;
    CGraphSearch* pSearch =
        g_NavigationLinks.pfnGetGraphSearch != nullptr ? g_NavigationLinks.pfnGetGraphSearch() : nullptr;
    if (pSearch == nullptr)
        return; // no engine: nothing is pruned
    CPruningScope scope(pSearch);
    CNodeStore& store = *m_pNodes;
    // The last node of the list is never a centre: its links are pruned from their other ends.
    for (int i = 0; i + 1 < nodes.GetSize(); ++i)
    {
        const uint32_t dwCentre = nodes[i];
        const SVectorMapNode* pCentre = store.Get(dwCentre);
        if (pCentre == nullptr)
            continue;
        uint16_t d = 0;
        while (d < pCentre->m_wLinks)
        {
            bool bRestart = false;
            uint16_t e = static_cast<uint16_t>(d + 1);
            while (e < pCentre->m_wLinks)
            {
                const SVectorMapLink linkD = pCentre->m_pLinks[d];
                const SVectorMapLink linkE = pCentre->m_pLinks[e];
                const uint32_t dwX = linkD.GetTarget(), dwY = linkE.GetTarget();
                const float fLd = linkD.m_fLength, fLe = linkE.m_fLength;
                // Y is the goal; the search starts at X and may spend less than what the link
                // saves over the detour.
                store.SetNodeMark(dwY, 1);
                const float fLimit = std::max(fLd, fLe) * DETOUR_FACTOR - std::min(fLd, fLe);
                pSearch->SetCostLimit(fLimit); // none at all when it is not above 0
                m_aCellNodes.RemoveAll();
                const bool bFound = pSearch->Find(dwX, &m_aCellNodes, nullptr);
                ++g_NavContext.nPathFinderInOptimaze;
                store.ClearNodeMark(dwY);
                bool bThroughCentre = false;
                for (int n = 0; bFound && n < m_aCellNodes.GetSize() && !bThroughCentre; ++n)
                    bThroughCentre = m_aCellNodes[n] == dwCentre;
                if (bFound && !bThroughCentre && fLd > fLe)
                {
                    // The links after d moved up by one: the pairs start again from d.
                    store.RemoveLink(dwCentre, d);
                    bRestart = true;
                    break;
                }
                if (bFound && !bThroughCentre && fLd < fLe)
                    store.RemoveLink(dwCentre, e); // the next link moved into position e
                else
                    ++e;
            }
            if (!bRestart)
                ++d;
        }
    }
    m_aCellNodes.RemoveAll();
}

void CVectorMap::LinkHandicap(CHandicap* pHandicap)
{
    if (pHandicap == nullptr || pHandicap->m_bRegistered || pHandicap->IsRect())
        return;
    CNodeStore& store = *m_pNodes;
    m_aCellIndexes.RemoveAll();
    CollectHandicapCells(*pHandicap, m_aCellIndexes);
    for (int c = 0; c < m_aCellIndexes.GetSize(); ++c)
    {
        const int32_t nCell = m_aCellIndexes[c];
        const int32_t nCol = nCell % static_cast<int32_t>(m_dwCol),
                      nRow = nCell / static_cast<int32_t>(m_dwCol);
        for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
        {
            const float fRadius = GetSizeClassRadius(k);
            GetCellNodes(nCol, nRow, k, m_aCellNodes);
            for (int n = 0; n < m_aCellNodes.GetSize(); ++n)
            {
                const uint32_t dwNode = m_aCellNodes[n];
                const SVectorMapNode* pNode = store.Get(dwNode);
                if (pNode == nullptr)
                    continue;
                const float fHeight = GetHeightAt(pNode->m_vPosition);
                // Open links only: nothing is reopened here.
                for (uint16_t l = 0; l < pNode->m_wLinks; ++l)
                {
                    const SVectorMapLink link = pNode->m_pLinks[l];
                    const SVectorMapNode* pTarget = store.Get(link.GetTarget());
                    if (link.IsBlocked() || pTarget == nullptr)
                        continue;
                    if (!IsPassageFree(fRadius, fHeight, pNode->m_vPosition, pTarget->m_vPosition, nullptr,
                                       false, nullptr))
                        store.SetLinkPairBlocked(dwNode, l, true);
                }
            }
        }
    }
    m_aCellIndexes.RemoveAll();
    m_aCellNodes.RemoveAll();
    for (int n = 0; n < pHandicap->m_aNodes.GetSize(); ++n)
    {
        int nClass = -1;
        const int32_t nCell = FindNodeCell(pHandicap->m_aNodes[n], &nClass);
        if (nCell < 0)
            return; // a node outside every cell: the handicap stays pending
        LinkNodeToAll(nClass, pHandicap->m_aNodes[n], nCell, pHandicap);
    }
    OptimizeLinks(pHandicap->m_aNodes);
    pHandicap->m_bRegistered = 1;
}

void CVectorMap::AddSegmentNodes(CHandicap* pHandicap, int nClass, SPoint2D p, SPoint2D q, bool bLink)
{
    PlaceSegmentNodes(*this, pHandicap, nClass, p, q, bLink, nullptr);
}

void CVectorMap::AddSegmentNodesNearest(CHandicap* pHandicap, int nClass, SPoint2D p, SPoint2D q, bool bLink,
                                        const CDynArray<uint32_t>& leaveOut)
{
    PlaceSegmentNodes(*this, pHandicap, nClass, p, q, bLink, &leaveOut);
}
