#include "navigation/CVectorMap.h"

#include "navigation/NavigationLinks.h"

#include <cstdlib>
#include <new>

bool CVectorMap::FillExitRun(SVectorMapExit& exit, int32_t nFirst, int32_t nLast) const
{
    const int32_t nCount = static_cast<int32_t>(m_Contour.m_dwCount);
    if (nFirst < 0 || nLast < 0 || nFirst >= nCount || nLast >= nCount)
        return false;
    exit.m_nFirst = nFirst;
    exit.m_nLast = nLast;
    exit.m_fHeight = GetHeightAt(m_Contour.m_pPoints[nFirst]);
    // Bounds of the run first..last, wrapping past the end.
    SRect2D rc = BoundingRectOfPoints(&m_Contour.m_pPoints[nFirst], 1);
    for (int32_t k = nFirst; k != nLast;)
    {
        k = k + 1 < nCount ? k + 1 : 0;
        const SPoint2D& v = m_Contour.m_pPoints[k];
        rc = {v.y > rc.top ? v.y : rc.top, v.x < rc.left ? v.x : rc.left, v.y < rc.bottom ? v.y : rc.bottom,
              v.x > rc.right ? v.x : rc.right};
    }
    exit.m_rcBounds = rc;
    return true;
}

void CVectorMap::SetPlacement(SPoint2D vPosition, const SMatrix2& mRotation)
{
    // Only a surface map (one cell) moves with its entity.
    if (m_dwCol != 1 || m_dwRol != 1 || m_pCells == nullptr)
        return;
    // The points go back to the old frame and out into the new one, which is not exact: at the
    // placement the map already has they would drift in their last bits with every call, so that
    // a map placed again where it stands (each time its entity is filed in the navigation map)
    // would differ from one just built there, as after a load.
    const bool bMoved = vPosition.x != m_vPosition.x || vPosition.y != m_vPosition.y ||
                        mRotation.m00 != m_mRotation.m00 || mRotation.m01 != m_mRotation.m01 ||
                        mRotation.m10 != m_mRotation.m10 || mRotation.m11 != m_mRotation.m11;
    auto place = [&](SPoint2D& p)
    {
        if (bMoved)
            p = PlacementToWorld(PlacementToLocal(p, m_vPosition, m_mRotation), vPosition, mRotation);
    };
    if (bMoved)
        m_Contour.ChangePlacement(vPosition, mRotation, m_vPosition, m_mRotation);
    if (m_Contour.m_dwCount > 0)
    {
        SRect2D rc = BoundingRectOfPoints(m_Contour.m_pPoints, static_cast<int>(m_Contour.m_dwCount));
        m_vOrigin = {rc.left, rc.bottom};
        float fSide = rc.right - rc.left > rc.top - rc.bottom ? rc.right - rc.left : rc.top - rc.bottom;
        m_vSize = {fSide, fSide};
        m_vCellSize = {fSide / static_cast<float>(m_dwCol), fSide / static_cast<float>(m_dwRol)};
        m_vInvCellSize = {1.0f / m_vCellSize.x, 1.0f / m_vCellSize.y};
    }
    for (uint32_t i = m_HandicapPool.First(); bMoved && i != CPagedPool<CHandicap>::NONE;
         i = m_HandicapPool.Next(i))
        m_HandicapPool.GetSlot(i)->ChangePlacement(vPosition, mRotation, m_vPosition, m_mRotation);
    for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
        for (uint32_t h : *m_pCells[0].m_Nodes.GetList(k))
            if (SVectorMapNode* pNode = m_pNodes->Get(h))
                place(pNode->m_vPosition);
    CVectorMap* pLandscape = GetLandscapeVectorMap();
    for (uint32_t e = 0; e < m_dwExits; ++e)
    {
        SVectorMapExit& exit = m_pExits[e];
        int32_t nFirst, nLast;
        if (g_NavigationLinks.pfnGetContourExit != nullptr &&
            g_NavigationLinks.pfnGetContourExit(m_pOwner, m_nContourIndex, static_cast<int32_t>(e), nFirst,
                                                nLast))
            FillExitRun(exit, nFirst, nLast);
        // The inner nodes sit in the cell's foreign lists, not among its own nodes: they move here.
        for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
            for (uint32_t h : *exit.m_InnerNodes.GetList(k))
                if (SVectorMapNode* pNode = m_pNodes->Get(h))
                    place(pNode->m_vPosition);
        for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
            for (uint32_t h : *exit.m_OuterNodes.GetList(k))
            {
                if (pLandscape != nullptr && pLandscape != this && pLandscape->m_pNodes == m_pNodes)
                    pLandscape->RemoveForeignNode(h);
                if (SVectorMapNode* pNode = m_pNodes->Get(h))
                    place(pNode->m_vPosition);
            }
    }
    BuildBorderSegments();
    m_vPosition = vPosition;
    m_mRotation = mRotation;
    InvalidateContourClearance();
    LinkExitsToOuterMaps();
}

bool CVectorMap::BuildBorderSegments()
{
    // The border segments are the contour edges outside every exit, each from its far end back.
    FreeBorderSegments();
    const uint32_t dwCount = m_Contour.m_dwCount;
    if (dwCount == 0)
        return true;
    m_ppBorderSegments = static_cast<SPolyline**>(std::calloc(dwCount, sizeof(SPolyline*)));
    if (m_ppBorderSegments == nullptr)
        return false;
    for (uint32_t k = 0; k < dwCount; ++k)
    {
        const uint32_t n = k + 1 < dwCount ? k + 1 : 0;
        if (FindExitOfEdge(static_cast<int32_t>(k), static_cast<int32_t>(n), nullptr))
            continue;
        const SPoint2D aSegment[2] = {m_Contour.m_pPoints[n], m_Contour.m_pPoints[k]};
        auto* pSegment = new (std::nothrow) SPolyline();
        if (pSegment == nullptr || !pSegment->Set(aSegment, 2))
        {
            delete pSegment;
            FreeBorderSegments();
            return false;
        }
        m_ppBorderSegments[m_dwBorderSegments++] = pSegment;
    }
    return true;
}
