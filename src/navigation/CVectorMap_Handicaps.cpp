// Handicap insertion and removal: a new obstacle marks the links it crosses blocked and gets a ring
// of nodes per size class; its removal frees the ring, takes it out of its cells and reopens the
// links around it that are free again.
#include "navigation/CVectorMap.h"

#include "navigation/NavGeometry.h"
#include "navigation/NavigationContext.h"

#include <cmath>

namespace
{
// Rings stand this far beyond the class radius; a rectangle's farther, by this factor, so that its
// ring clears the corners.
constexpr float RING_MARGIN = 0.2f;
constexpr float RECT_RING_FACTOR = 1.4142f;
// The square cleared around a point has this half side per unit of size.
constexpr float CLEAR_HALF_SIDE = 0.8535534f;
// Node flags that keep a node out of the link re-tests: the dump's kind bit and the mark's high bit.
constexpr uint32_t RETEST_SKIP_FLAGS = 0x2u | 0x8u;

// Twice the signed area: positive for a counter-clockwise outline.
float SignedArea2(const SPoint2D* pPoints, int nCount)
{
    float fSum = 0.0f;
    for (int i = 0; i < nCount; ++i)
    {
        const SPoint2D& a = pPoints[i];
        const SPoint2D& b = pPoints[(i + 1) % nCount];
        fSum += a.x * b.y - b.x * a.y;
    }
    return fSum;
}
} // namespace

// Re-tests the links of the class-k nodes gathered around every cell of m_aCellIndexes: with
// bBlock the open links that the passage test now refuses are blocked, else the blocked links it
// admits are opened, each with its twin. Only the handicap that came or went changes an answer, so
// a link whose corridor cannot reach its bounds is passed over without a test.
static void RetestLinks(CVectorMap& map, const SRect2D& rcChanged, bool bBlock)
{
    CNodeStore& store = map.GetNodeStore();
    for (int c = 0; c < map.m_aCellIndexes.GetSize(); ++c)
    {
        const int32_t nCell = map.m_aCellIndexes[c];
        const int32_t nCol = nCell % static_cast<int32_t>(map.m_dwCol),
                      nRow = nCell / static_cast<int32_t>(map.m_dwCol);
        for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
        {
            const float fRadius = GetSizeClassRadius(k);
            map.GetCellNodes(nCol, nRow, k, map.m_aCellNodes);
            for (int n = 0; n < map.m_aCellNodes.GetSize(); ++n)
            {
                const uint32_t dwNode = map.m_aCellNodes[n];
                const SVectorMapNode* pNode = store.Get(dwNode);
                if (pNode == nullptr || (pNode->m_dwFlags & RETEST_SKIP_FLAGS) != 0)
                    continue;
                // The height is a query of the ground or surface alone, taken the first time a
                // link of the node is tested: most nodes of the cells have none to test.
                float fHeight = 0.0f;
                bool bHeight = false;
                for (uint16_t l = 0; l < pNode->m_wLinks; ++l)
                {
                    const SVectorMapLink link = pNode->m_pLinks[l];
                    const SVectorMapNode* pTarget = store.Get(link.GetTarget());
                    // Links already in the wanted state are passed over before any test.
                    if (pTarget == nullptr || link.IsBlocked() == bBlock)
                        continue;
                    const SPoint2D a = pNode->m_vPosition, b = pTarget->m_vPosition;
                    if (std::fmin(a.x, b.x) - fRadius > rcChanged.right ||
                        std::fmax(a.x, b.x) + fRadius < rcChanged.left ||
                        std::fmin(a.y, b.y) - fRadius > rcChanged.top ||
                        std::fmax(a.y, b.y) + fRadius < rcChanged.bottom)
                        continue;
                    if (!bHeight)
                    {
                        fHeight = map.GetHeightAt(pNode->m_vPosition);
                        bHeight = true;
                    }
                    const bool bFree = map.IsPassageFree(fRadius, fHeight, pNode->m_vPosition,
                                                         pTarget->m_vPosition, nullptr, false, nullptr);
                    if (bFree != bBlock)
                        store.SetLinkPairBlocked(dwNode, l, bBlock);
                }
            }
        }
    }
    map.m_aCellNodes.RemoveAll();
}

bool CVectorMap::AddHandicap(CHandicap* pHandicap, bool bBuildLinks, bool bFullLinks, bool bPlace)
{
    if (pHandicap == nullptr)
        return false;
    if (bPlace)
        pHandicap->ToWorld(m_vPosition, m_mRotation);
    RegisterHandicapInCells(*pHandicap);
    if (bBuildLinks)
    {
        m_aCellIndexes.RemoveAll();
        CollectHandicapCells(*pHandicap, m_aCellIndexes);
        RetestLinks(*this, pHandicap->m_rcBounds, true);
    }

    // The ring runs round the outline, or round the bounds of a rectangle or a circle. An outline
    // given clockwise is walked the other way, so that the ring always lies outside.
    const SPoint2D* pOutline = m_aCorners;
    int nOutline = 4;
    CDynArray<SPoint2D> aReversed(1);
    if (pHandicap->m_dwPoints > 0)
    {
        pOutline = pHandicap->m_pPoints;
        nOutline = static_cast<int>(pHandicap->m_dwPoints);
        if (nOutline >= 3 && SignedArea2(pOutline, nOutline) < 0.0f)
        {
            for (int i = nOutline - 1; i >= 0; --i)
                aReversed.Add(pOutline[i]);
            if (aReversed.GetSize() == nOutline)
                pOutline = aReversed.GetData();
        }
    }
    else
    {
        const SRect2D& rc = pHandicap->m_rcBounds;
        m_aCorners[0] = {rc.left, rc.bottom};
        m_aCorners[1] = {rc.right, rc.bottom};
        m_aCorners[2] = {rc.right, rc.top};
        m_aCorners[3] = {rc.left, rc.top};
    }
    const float fFactor = pHandicap->IsRect() ? RECT_RING_FACTOR : 1.0f;

    for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
    {
        const float fRadius = GetSizeClassRadius(k);
        if (!OffsetPolygon(true, pOutline, nOutline, (fRadius + RING_MARGIN) * fFactor, m_aOffsetPoints))
            continue;
        const int nPoints = m_aOffsetPoints.GetSize();
        uint32_t dwFirst = 0, dwLast = 0;
        for (int i = 0; i < nPoints; ++i)
        {
            const SPoint2D p = m_aOffsetPoints[i];
            const SPoint2D q = m_aOffsetPoints[(i + 1) % nPoints];
            // Offset points the map does not accept give no node; the next one links past them.
            if (!IsInsideContour(p))
                continue;
            const uint32_t dwNode = NewNode(p, 0);
            int32_t nCell = -1;
            if (dwNode == 0)
                continue;
            if (!AddNodeToCell(k, dwNode, &nCell))
            {
                FreeNode(dwNode);
                continue;
            }
            if (pHandicap->m_aNodes.Add(dwNode) < 0)
            {
                // A node the handicap cannot list would outlive it: it goes back at once.
                m_pCells[nCell].m_Nodes.RemoveAndUnlink(*m_pNodes, dwNode);
                FreeNode(dwNode);
                continue;
            }
            if (i == 0)
                dwFirst = dwNode;
            if (bBuildLinks)
            {
                CHandicap* pBlocker = nullptr;
                if (dwLast != 0 && CanLinkNodes(fRadius, dwLast, dwNode, pHandicap, &pBlocker))
                    m_pNodes->LinkPair(dwLast, dwNode, PointDistance(m_pNodes->Get(dwLast)->m_vPosition, p),
                                       pBlocker != nullptr);
                if (i == nPoints - 1 && dwFirst != 0 && dwFirst != dwNode &&
                    m_pNodes->Get(dwNode)->FindLink(CNodeStore::ToIndex(dwFirst)) ==
                        SVectorMapNode::NO_LINK &&
                    CanLinkNodes(fRadius, dwNode, dwFirst, pHandicap, &pBlocker))
                    m_pNodes->LinkPair(dwNode, dwFirst, PointDistance(p, m_pNodes->Get(dwFirst)->m_vPosition),
                                       pBlocker != nullptr);
                if (bFullLinks)
                    LinkNodeToAll(k, dwNode, nCell, pHandicap);
                else
                    LinkNodeToNearest(k, dwNode, nCell, pHandicap, &pHandicap->m_aNodes);
            }
            dwLast = dwNode;
            if (bFullLinks)
                AddSegmentNodes(pHandicap, k, p, q, bBuildLinks);
            else
                AddSegmentNodesNearest(pHandicap, k, p, q, bBuildLinks, pHandicap->m_aNodes);
        }
        m_aOffsetPoints.RemoveAll();
    }
    if (bBuildLinks && bFullLinks)
        OptimizeLinks(pHandicap->m_aNodes);
    m_aCellIndexes.RemoveAll();
    m_aOffsetPoints.RemoveAll();
    pHandicap->m_bRegistered = bBuildLinks ? 1 : 0;
    return true;
}

CHandicap* CVectorMap::AddPolygonHandicap(const SPoint2D* pPoints, uint32_t dwCount, bool bBuildLinks,
                                          bool bFullLinks, int32_t nOwnerId, bool bPlace)
{
    // Outlines come from model files: a polygon without points or with a non-finite one is refused.
    if (pPoints == nullptr || dwCount == 0 || !ArePointsFinite(pPoints, static_cast<int>(dwCount)))
        return nullptr;
    CHandicap* pHandicap = NewHandicap();
    if (pHandicap == nullptr)
        return nullptr;
    if (!pHandicap->SetPolygon(pPoints, dwCount))
    {
        m_HandicapPool.Free(pHandicap->m_dwSlot);
        return nullptr;
    }
    pHandicap->m_nOwnerId = nOwnerId;
    AddHandicap(pHandicap, bBuildLinks, bFullLinks, bPlace);
    return pHandicap;
}

CHandicap* CVectorMap::AddRectHandicap(const SRect2D& rc, bool bBuildLinks, bool bFullLinks)
{
    if (!std::isfinite(rc.top) || !std::isfinite(rc.left) || !std::isfinite(rc.bottom) ||
        !std::isfinite(rc.right))
        return nullptr;
    CHandicap* pHandicap = NewHandicap();
    if (pHandicap == nullptr)
        return nullptr;
    pHandicap->SetRect(rc);
    AddHandicap(pHandicap, bBuildLinks, bFullLinks, false);
    return pHandicap;
}

void CVectorMap::LinkPendingHandicaps()
{
    for (uint32_t dwSlot = m_HandicapPool.First(); dwSlot != m_HandicapPool.NONE;
         dwSlot = m_HandicapPool.Next(dwSlot))
    {
        CHandicap* pHandicap = m_HandicapPool.GetSlot(dwSlot);
        if (!pHandicap->m_bRegistered)
            LinkHandicap(pHandicap);
    }
}

void CVectorMap::RemoveHandicap(CHandicap* pHandicap, uint32_t dwSlot)
{
    if (pHandicap == nullptr || m_HandicapPool.GetLive(dwSlot) != pHandicap)
        return;
    m_aCellIndexes.RemoveAll();
    CollectHandicapCells(*pHandicap, m_aCellIndexes);
    // Every ring node goes, found in its cell or not, so the handicap never lists a freed node.
    for (int n = 0; n < pHandicap->m_aNodes.GetSize(); ++n)
    {
        const uint32_t dwNode = pHandicap->m_aNodes[n];
        int nClass = -1;
        const int32_t nCell = FindNodeCell(dwNode, &nClass);
        if (nCell >= 0)
            m_pCells[nCell].m_Nodes.RemoveAndUnlink(*m_pNodes, dwNode);
        FreeNode(dwNode);
    }
    pHandicap->m_aNodes.RemoveAll();
    // Out of every cell first, then the re-tests: a link that crosses into a neighbouring cell of
    // the handicap must not still meet it there.
    for (int c = 0; c < m_aCellIndexes.GetSize(); ++c)
    {
        CDynArray<CHandicap*>& list = m_pCells[m_aCellIndexes[c]].m_aHandicaps;
        for (int i = 0; i < list.GetSize(); ++i)
            if (list[i] == pHandicap)
            {
                list.RemoveAt(i);
                break;
            }
    }
    // A link blocked by the handicap may run from a neighbouring cell (its corridor is wider than
    // its ends): the re-test covers the cells around the handicap's cells too, so that no link
    // stays blocked after what blocked it is gone. Only blocked links are tested.
    const int nCells = m_aCellIndexes.GetSize();
    for (int c = 0; c < nCells; ++c)
    {
        const int32_t nCol = m_aCellIndexes[c] % static_cast<int32_t>(m_dwCol);
        const int32_t nRow = m_aCellIndexes[c] / static_cast<int32_t>(m_dwCol);
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
            {
                const int32_t nCell = GetCellIndex(nCol + dx, nRow + dy);
                bool bListed = nCell < 0;
                for (int i = 0; i < m_aCellIndexes.GetSize() && !bListed; ++i)
                    bListed = m_aCellIndexes[i] == nCell;
                if (!bListed)
                    m_aCellIndexes.Add(nCell);
            }
    }
    RetestLinks(*this, pHandicap->m_rcBounds, false);
    pHandicap->SetPoints(nullptr, 0);
    m_HandicapPool.Free(dwSlot);
    m_aCellIndexes.RemoveAll();
}

void CVectorMap::RemoveHandicapsOfOwner(int32_t nOwnerId)
{
    if (nOwnerId == -1)
        return;
    for (uint32_t dwSlot = m_HandicapPool.First(); dwSlot != m_HandicapPool.NONE;
         dwSlot = m_HandicapPool.Next(dwSlot))
    {
        CHandicap* pHandicap = m_HandicapPool.GetSlot(dwSlot);
        if (pHandicap->m_nOwnerId == nOwnerId)
            RemoveHandicap(pHandicap, dwSlot);
    }
}

void CVectorMap::RemoveRectHandicapsAround(SPoint2D p, float fSize, float)
{
    const float fHalf = CLEAR_HALF_SIDE * fSize;
    RemoveRectHandicapsInRect(SRect2D{p.y + fHalf, p.x - fHalf, p.y - fHalf, p.x + fHalf});
}

void CVectorMap::RemoveRectHandicapsInRect(const SRect2D& rc)
{
    SCellRange range;
    int nWalked = 0;
    for (int32_t nCell = BeginCellRange(rc, range); nCell >= 0 && nWalked < MAX_WALK_CELLS;
         nCell = NextCellInRange(range), ++nWalked)
    {
        CDynArray<CHandicap*>& list = m_pCells[nCell].m_aHandicaps;
        for (int i = 0; i < list.GetSize();)
        {
            CHandicap* pHandicap = list[i];
            const SRect2D& b = pHandicap->m_rcBounds;
            if (pHandicap->IsRect() && b.right > rc.left && b.left < rc.right && b.bottom < rc.top &&
                b.top > rc.bottom)
                RemoveHandicap(pHandicap, pHandicap->m_dwSlot); // takes it out of this list too
            if (i < list.GetSize() && list[i] == pHandicap)
                ++i;
        }
    }
}

void CVectorMap::GetOwnerlessHandicapRects(const SRect2D& rc, CDynArray<SRect2D>& out) const
{
    SCellRange range;
    int nWalked = 0;
    for (int32_t nCell = BeginCellRange(rc, range); nCell >= 0 && nWalked < MAX_WALK_CELLS;
         nCell = NextCellInRange(range), ++nWalked)
    {
        const CDynArray<CHandicap*>& list = m_pCells[nCell].m_aHandicaps;
        for (int i = 0; i < list.GetSize(); ++i)
        {
            const SRect2D& b = list[i]->m_rcBounds;
            if (list[i]->m_nOwnerId == -1 && b.right >= rc.left && b.left <= rc.right && b.bottom <= rc.top &&
                b.top >= rc.bottom)
                out.Add(b);
        }
    }
}
