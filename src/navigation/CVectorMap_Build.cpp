// Nodes, links and path ends: linking single nodes, the contour and exit nodes, the grid, the
// building of a whole map's links, the start and end nodes of a path and the search's neighbours.
#include "navigation/CVectorMap.h"

#include "core/Math.h"
#include "navigation/NavGeometry.h"
#include "navigation/NavigationContext.h"
#include "navigation/NavigationLinks.h"
#include "navigation/NodeSort.h"
#include "navigation/VectorMapSearch.h"

#include <cmath>

namespace
{
// Rings and contour nodes stand this far beyond the class radius.
constexpr float RING_MARGIN = 0.2f;
// Node pages of 1024 and handicap pages of 256 once a grid is built.
constexpr uint32_t NODE_PAGE_SHIFT = 10;
constexpr uint32_t HANDICAP_PAGE_SHIFT = 8;
// A grid of more cells per side than this is refused (the grid's own bound): the count of cells is
// checked as a float before it becomes an integer.
constexpr uint32_t MAX_CELLS_PER_SIDE = 4096;
} // namespace

bool CVectorMap::CanLinkNodes(float fRadius, uint32_t dwA, uint32_t dwB, CHandicap* pOwn,
                              CHandicap** ppBlocker)
{
    if (ppBlocker != nullptr)
        *ppBlocker = nullptr;
    const SVectorMapNode* pA = m_pNodes->Get(dwA);
    const SVectorMapNode* pB = m_pNodes->Get(dwB);
    if (pA == nullptr || pB == nullptr)
        return false;
    CHandicap* pBlocker = nullptr;
    if (IsPassageFree(fRadius, GetHeightAt(pA->m_vPosition), pA->m_vPosition, pB->m_vPosition, nullptr, false,
                      &pBlocker))
        return true;
    // An ownerless obstacle, or the ring's own handicap, closes the way.
    if (pBlocker == nullptr || pBlocker == pOwn)
        return false;
    // An entity that closes the way for good gives no link; one that opens (a gate) or that is
    // gone gives a blocked one.
    bool bPermanent = false;
    const int32_t nOwner = pBlocker->m_nOwnerId;
    if (nOwner != -1 && nOwner != 0 && g_NavigationLinks.pfnIsPermanentObstacle != nullptr &&
        g_NavigationLinks.pfnIsPermanentObstacle(nOwner, bPermanent) && bPermanent)
        return false;
    if (ppBlocker != nullptr)
        *ppBlocker = pBlocker;
    return true;
}

// Calls visit(other, length) for every node of the class gathered around the cell that is not the
// node and not linked to it yet, in gathered order; the gathered list is emptied afterwards.
template <typename FVisit>
static void ForEachUnlinkedNode(CVectorMap& map, int nClass, uint32_t dwNode, int32_t nCell, FVisit visit)
{
    const CNodeStore& store = map.GetNodeStore();
    const SVectorMapNode* pNode = store.Get(dwNode);
    const int32_t nColumns = static_cast<int32_t>(map.m_dwCol);
    map.GetCellNodes(nCell % nColumns, nCell / nColumns, nClass, map.m_aCellNodes);
    for (int i = 0; i < map.m_aCellNodes.GetSize(); ++i)
    {
        const uint32_t dwOther = map.m_aCellNodes[i];
        const SVectorMapNode* pOther = store.Get(dwOther);
        if (pOther != nullptr && dwOther != dwNode &&
            pNode->FindLink(CNodeStore::ToIndex(dwOther)) == SVectorMapNode::NO_LINK)
            visit(dwOther, PointDistance(pNode->m_vPosition, pOther->m_vPosition));
    }
    map.m_aCellNodes.RemoveAll();
}

void CVectorMap::LinkNodeToAll(int nClass, uint32_t dwNode, int32_t nCell, CHandicap* pOwn)
{
    if (m_pNodes->Get(dwNode) == nullptr || nCell < 0 || nCell >= GetCellCount())
        return;
    const float fRadius = GetSizeClassRadius(nClass);
    ForEachUnlinkedNode(*this, nClass, dwNode, nCell,
                        [&](uint32_t dwOther, float fLength)
                        {
                            CHandicap* pBlocker = nullptr;
                            if (CanLinkNodes(fRadius, dwNode, dwOther, pOwn, &pBlocker))
                                m_pNodes->LinkPair(dwNode, dwOther, fLength, pBlocker != nullptr);
                        });
}

void CVectorMap::LinkNodeToNearest(int nClass, uint32_t dwNode, int32_t nCell, CHandicap* pOwn,
                                   const CDynArray<uint32_t>* pLeaveOut)
{
    if (m_pNodes->Get(dwNode) == nullptr || nCell < 0 || nCell >= GetCellCount())
        return;
    CNavigationScope scope(SNavigationContext::nuCANDIDATES);
    g_NavContext.nCandidates = 0;
    const float fRadius = GetSizeClassRadius(nClass);
    ForEachUnlinkedNode(
        *this, nClass, dwNode, nCell,
        [&](uint32_t dwOther, float fLength)
        {
            bool bLeftOut = false;
            for (int n = 0; pLeaveOut != nullptr && n < pLeaveOut->GetSize() && !bLeftOut; ++n)
                bLeftOut = (*pLeaveOut)[n] == dwOther;
            // A full list would drop a candidate no shorter than all it holds: no
            // passage test for it.
            bool bWouldKeep = g_NavContext.nCandidates < 3;
            for (int n = 0; n < g_NavContext.nCandidates && !bWouldKeep; ++n)
                bWouldKeep = g_NavContext.aCandidates[n].fLength > fLength;
            CHandicap* pBlocker = nullptr;
            if (!bLeftOut && bWouldKeep && CanLinkNodes(fRadius, dwNode, dwOther, pOwn, &pBlocker))
                KeepNearestCandidate(dwOther, fLength, pBlocker != nullptr);
        });
    for (int i = 0; i < g_NavContext.nCandidates; ++i)
    {
        const SNavCandidate& candidate = g_NavContext.aCandidates[i];
        m_pNodes->LinkPair(dwNode, candidate.dwNode, candidate.fLength, candidate.bBlocked);
    }
    g_NavContext.nCandidates = 0;
}

void CVectorMap::KeepNearestCandidate(uint32_t dwNode, float fLength, bool bBlocked)
{
    SNavigationContext& ctx = g_NavContext;
    const SNavCandidate candidate{dwNode, fLength, bBlocked};
    if (ctx.nCandidates < 3)
    {
        ctx.aCandidates[ctx.nCandidates++] = candidate;
        return;
    }
    // The first longer entry gives way, so the list is not always the three nearest.
    for (SNavCandidate& entry : ctx.aCandidates)
        if (entry.fLength > fLength)
        {
            entry = candidate;
            return;
        }
}

void CVectorMap::BuildContourNodes()
{
    if (m_Contour.m_dwCount == 0)
        return;
    for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
    {
        if (!OffsetPolygon(false, m_Contour.m_pPoints, static_cast<int>(m_Contour.m_dwCount),
                           GetSizeClassRadius(k) + RING_MARGIN, m_aOffsetPoints))
            continue;
        const int nPoints = m_aOffsetPoints.GetSize();
        for (int i = 0; i < nPoints; ++i)
        {
            const SPoint2D p = m_aOffsetPoints[i];
            const uint32_t dwNode = NewNode(p, 0);
            // A node outside the grid would belong to no cell: it is not kept.
            if (dwNode != 0 && !AddNodeToCell(k, dwNode, nullptr))
                FreeNode(dwNode);
            AddSegmentNodes(nullptr, k, p, m_aOffsetPoints[(i + 1) % nPoints], false);
        }
        m_aOffsetPoints.RemoveAll();
    }
}

bool CVectorMap::InitGrid(SPoint2D vOrigin, float fSide, uint32_t dwCells)
{
    if (!SetGrid(vOrigin, fSide, dwCells))
        return false;
    m_pNodes->SetPageShift(NODE_PAGE_SHIFT);
    m_HandicapPool.SetShift(HANDICAP_PAGE_SHIFT);
    CreateCornerNodes();
    return true;
}

bool CVectorMap::GetGridByCellSize(float fCellSize, float fSide, SPoint2D vOrigin, SVectorMapGrid& grid)
{
    if (!(fCellSize > 0.0f) || !std::isfinite(fSide))
        return false;
    const float fCells = fSide / fCellSize;
    if (!(fCells >= 1.0f) || fCells > static_cast<float>(MAX_CELLS_PER_SIDE))
        return false;
    grid = {vOrigin, fSide, static_cast<uint32_t>(fCells)};
    return true;
}

bool CVectorMap::InitGridByCellSize(float fCellSize, float fSide, float fOriginX, float fOriginY)
{
    SVectorMapGrid grid;
    return GetGridByCellSize(fCellSize, fSide, SPoint2D{fOriginX, fOriginY}, grid) &&
           InitGrid(grid.vOrigin, grid.fSide, grid.dwCells);
}

void CVectorMap::BuildExitNodes()
{
    for (uint32_t e = 0; e < m_dwExits; ++e)
    {
        SVectorMapExit& exit = m_pExits[e];
        if (exit.m_nFirst < 0 || exit.m_nLast < 0 ||
            static_cast<uint32_t>(exit.m_nFirst) >= m_Contour.m_dwCount ||
            static_cast<uint32_t>(exit.m_nLast) >= m_Contour.m_dwCount)
            continue;
        const SPoint2D a = m_Contour.m_pPoints[exit.m_nFirst], b = m_Contour.m_pPoints[exit.m_nLast];
        const SPoint2D m{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
        const float fDx = b.x - a.x, fDy = b.y - a.y;
        const float fLengthSq = fDx * fDx + fDy * fDy;
        SPoint2D v{0.0f, 0.0f};
        if (fLengthSq > GEOM_ZERO_LENGTH_SQ)
        {
            const float fLength = std::sqrt(fLengthSq);
            v = {fDy / fLength, -fDx / fLength};
        }
        for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
        {
            const float d = GetSizeClassRadius(k) + RING_MARGIN;
            const uint32_t dwOuter = NewNode(SPoint2D{m.x + d * v.x, m.y + d * v.y}, 0);
            const uint32_t dwInner = NewNode(SPoint2D{m.x - d * v.x, m.y - d * v.y}, 0);
            if (dwOuter == 0 || dwInner == 0 || exit.m_OuterNodes.GetList(k)->Add(dwOuter) < 0 ||
                exit.m_InnerNodes.GetList(k)->Add(dwInner) < 0)
            {
                // Nodes that made it into a list stay there; the others go back.
                if (dwOuter != 0 && !exit.m_OuterNodes.Find(dwOuter))
                    FreeNode(dwOuter);
                if (dwInner != 0 && !exit.m_InnerNodes.Find(dwInner))
                    FreeNode(dwInner);
                continue;
            }
            m_pNodes->LinkPair(dwOuter, dwInner, 2.0f * d, false);
        }
    }
}

void CVectorMap::AddInnerExitNodesToCells()
{
    for (uint32_t e = 0; e < m_dwExits; ++e)
        for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
        {
            const CDynArray<uint32_t>& inner = *m_pExits[e].m_InnerNodes.GetList(k);
            if (inner.GetSize() == 0)
                continue;
            const uint32_t dwNode = inner[0];
            const SVectorMapNode* pNode = m_pNodes->Get(dwNode);
            const int32_t nCell = pNode != nullptr ? GetCellIndexOfPoint(pNode->m_vPosition) : -1;
            if (nCell < 0)
                return; // an inner node off the grid ends the pass
            if (m_pCells[nCell].m_ForeignNodes.GetList(k)->Add(dwNode) >= 0)
                LinkNodeToAll(k, dwNode, nCell, nullptr);
        }
}

void CVectorMap::LinkExitsToOuterMaps()
{
    for (uint32_t e = 0; e < m_dwExits; ++e)
        for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
        {
            const SVectorMapExit& exit = m_pExits[e];
            const CDynArray<uint32_t>& outer = *exit.m_OuterNodes.GetList(k);
            if (outer.GetSize() == 0)
                continue;
            const uint32_t dwOuter = outer[0];
            m_pNodes->UnlinkAll(dwOuter);
            const CDynArray<uint32_t>& inner = *exit.m_InnerNodes.GetList(k);
            if (inner.GetSize() > 0)
            {
                // UnlinkAll took the inner node's link back too: the pair is made again.
                const SVectorMapNode* pOuter = m_pNodes->Get(dwOuter);
                const SVectorMapNode* pInner = m_pNodes->Get(inner[0]);
                if (pOuter != nullptr && pInner != nullptr)
                    m_pNodes->LinkPair(dwOuter, inner[0],
                                       PointDistance(pOuter->m_vPosition, pInner->m_vPosition), false);
            }
            // Only a map of the same store can hold the node's handle.
            CVectorMap* pLandscape = GetLandscapeVectorMap();
            if (pLandscape != nullptr && pLandscape->m_pNodes == m_pNodes)
                pLandscape->AddOuterNodeToMap(dwOuter, exit.m_fHeight, k);
        }
}

bool CVectorMap::AddOuterNodeToMap(uint32_t dwNode, float fHeight, int nClass)
{
    const SVectorMapNode* pNode = m_pNodes->Get(dwNode);
    CVectorMap* pMap = pNode != nullptr ? FindMapUnder(dwNode, fHeight) : nullptr;
    const int32_t nCell = pMap != nullptr ? pMap->GetCellIndexOfPoint(pNode->m_vPosition) : -1;
    if (nCell < 0 || nClass < 0 || nClass >= SIZE_CLASS_COUNT ||
        pMap->m_pCells[nCell].m_ForeignNodes.GetList(nClass)->Add(dwNode) < 0)
        return false;
    pMap->LinkNodeToAll(nClass, dwNode, nCell, nullptr);
    return true;
}

void CVectorMap::BuildLinksForLandscape()
{
    const bool bTrace = IsLandscapeMap() && s_bTraceProgress;
    if (bTrace)
    {
        DebugTrace("BuildLinksForLandscape...\n");
        DebugTrace("Rows: %d; Colls: %d\n", static_cast<int>(m_dwRol), static_cast<int>(m_dwCol));
    }
    // Nodes where their class cannot stand go, with every link to them.
    for (uint32_t dwRow = 0; dwRow < m_dwRol; ++dwRow)
        for (uint32_t dwCol = 0; dwCol < m_dwCol; ++dwCol)
        {
            SVectorMapCell& cell = m_pCells[dwRow * m_dwCol + dwCol];
            for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
            {
                CDynArray<uint32_t>& list = *cell.m_Nodes.GetList(k);
                const float fRadius = GetSizeClassRadius(k);
                for (int i = 0; i < list.GetSize();)
                {
                    const uint32_t dwNode = list[i];
                    const SVectorMapNode* pNode = m_pNodes->Get(dwNode);
                    if (pNode != nullptr && IsPlaceFree(fRadius, pNode->m_vPosition, nullptr, false))
                    {
                        ++i;
                        continue;
                    }
                    int32_t nIndex = -1;
                    if (CHandicap* pHandicap =
                            pNode != nullptr ? FindHandicapOfNode(dwNode, &nIndex) : nullptr)
                        pHandicap->m_aNodes.RemoveAt(nIndex);
                    if (pNode != nullptr)
                        FreeNode(dwNode);
                    list.RemoveAt(i);
                }
            }
        }
    AddInnerExitNodesToCells();
    LinkExitsToOuterMaps();
    if (bTrace)
        DebugTrace("BuildLinksForCell...\n");
    for (int32_t nCell = 0; nCell < GetCellCount(); ++nCell)
        BuildLinksForCell(nCell);
    for (uint32_t dwSlot = m_HandicapPool.First(); dwSlot != m_HandicapPool.NONE;
         dwSlot = m_HandicapPool.Next(dwSlot))
        m_HandicapPool.GetSlot(dwSlot)->m_bRegistered = 1;
}

uint32_t CVectorMap::FindNearestReachableNode(float fRadius, SPoint2D p)
{
    const SCellCoord cell = GetCellOfPoint(p);
    if (cell.nCol < 0)
        return 0;
    GetNeighbourhoodNodes(cell.nCol, cell.nRow, GetSizeClass(fRadius), m_aCellNodes);
    if (m_aCellNodes.GetSize() == 0)
        return 0;
    SortNodesByDistance(m_aCellNodes, *m_pNodes, p);
    uint32_t dwFound = 0;
    const float fHeight = GetHeightAt(p);
    for (int i = 0; i < m_aCellNodes.GetSize() && dwFound == 0; ++i)
    {
        const SVectorMapNode* pNode = m_pNodes->Get(m_aCellNodes[i]);
        if (pNode == nullptr)
            continue;
        if (g_NavContext.bIgnoreBlockedLinks ||
            (pNode->HasFreeLink() &&
             IsPassageFree(fRadius, fHeight, p, pNode->m_vPosition, nullptr, false, nullptr)))
            dwFound = m_aCellNodes[i];
    }
    m_aCellNodes.RemoveAll();
    return dwFound;
}

uint32_t CVectorMap::FindPathEndNode(float fRadius, SPoint2D p)
{
    const uint32_t dwNode = FindNearestReachableNode(fRadius, p);
    m_pNodes->SetNodeMark(dwNode, 1);
    return dwNode;
}

void CVectorMap::GetNodeNeighbours(uint32_t dwNode, uint32_t dwParent, CDynArray<uint32_t>& targets,
                                   CDynArray<float>& costs) const
{
    GetStoreNodeNeighbours(*m_pNodes, dwNode, dwParent, targets, costs);
}
