// The debug view of a vector map: the nodes and links of one size class, the contour and the
// handicaps.
#include "navigation/CVectorMap.h"

#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "navigation/NavigationContext.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <cstdio>

namespace
{
constexpr uint32_t COLOUR_TEXT = 0xFF00FF00;
constexpr uint32_t COLOUR_NODE_UNDER_CURSOR = 0xFF0000FF;
// Nodes away from the cursor and contour edges that belong to an exit share this colour with open
// links.
constexpr uint32_t COLOUR_OPEN = 0xFFFFFF00;
constexpr uint32_t COLOUR_BLOCKED = 0xFFFF0000;
// The landscape map is drawn this far above the ground so that it shows over the terrain.
constexpr float LANDSCAPE_LIFT = 10.0f;
constexpr float NODE_RADIUS = 0.5f;
// Sizes the box of the visibility test only; the handicap outlines themselves are drawn flat or
// along the ground.
constexpr float HANDICAP_BOX_HEIGHT = 10.0f;

// Built once per DrawDebug call and passed down by reference. The helpers use pWrapper and pMap
// without a test, so both must be set first.
struct SDrawContext
{
    D3DWrapper* pWrapper;
    const CVectorMap* pMap;
    float fLift;
    // Ground point under the cursor in map x and y, or -1e20 in both when nothing was picked,
    // which is too far off for a node to count as near it.
    SPoint2D vCursor;
};

CVector3 At(const SDrawContext& draw, SPoint2D p)
{
    return CVector3(p.x, p.y, draw.pMap->GetHeightAt(p) + draw.fLift);
}

// Draws one node and the links that leave it. A node number the store doesn't resolve is skipped,
// and so is a link whose target is gone.
void DrawNode(const SDrawContext& draw, uint32_t dwNode)
{
    const CNodeStore& store = draw.pMap->GetNodeStore();
    const SVectorMapNode* pNode = store.Get(dwNode);
    if (pNode == nullptr)
        return;
    const CVector3 vNode = At(draw, pNode->m_vPosition);
    // Only the node's own point is tested: a link is still drawn when its far end is out of view,
    // but not from an end that is itself out of view.
    if (!draw.pWrapper->IsPointInFrustum(vNode))
        return;
    // Height plays no part here. The squared distance is compared with 1, so a node 0.6 and 0.7
    // away gives 0.85 and is highlighted, although the cursor lies outside its circle of radius
    // 0.5.
    const float fDx = pNode->m_vPosition.x - draw.vCursor.x, fDy = pNode->m_vPosition.y - draw.vCursor.y;
    draw.pWrapper->DrawDebugCircle(vNode, NODE_RADIUS,
                                   fDx * fDx + fDy * fDy < 1.0f ? COLOUR_NODE_UNDER_CURSOR : COLOUR_OPEN);
    for (uint16_t i = 0; i < pNode->m_wLinks; ++i)
        if (const SVectorMapNode* pTarget = store.Get(pNode->m_pLinks[i].GetTarget()))
            draw.pWrapper->DrawDebugLine(vNode, At(draw, pTarget->m_vPosition),
                                         pNode->m_pLinks[i].IsBlocked() ? COLOUR_BLOCKED : COLOUR_OPEN);
}

void DrawList(const SDrawContext& draw, const CDynArray<uint32_t>* pList)
{
    for (int i = 0; pList != nullptr && i < pList->GetSize(); ++i)
        DrawNode(draw, (*pList)[i]);
}
} // namespace

void CVectorMap::DrawDebug(float fDrawClass)
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (pWrapper == nullptr || !(fDrawClass > 0.0f))
        return;
    SDrawContext draw{pWrapper, this, m_pOwner == nullptr ? LANDSCAPE_LIFT : 0.0f, SPoint2D{-1e20f, -1e20f}};
    CVector3 vPicked;
    if (g_pWorld != nullptr && g_pWorld->GetHost()->PickGroundUnderCursor(vPicked))
        draw.vCursor = SPoint2D{vPicked.x, vPicked.y};
    char szText[64];
    std::snprintf(szText, sizeof(szText), "PathFinderInOptimaze = %d",
                  static_cast<int>(g_NavContext.nPathFinderInOptimaze));
    pWrapper->DrawDebugText(300, 300, COLOUR_TEXT, szText);

    pWrapper->BeginDebugDraw();
    const int nClass = GetSizeClass(fDrawClass);
    for (int32_t nCell = 0; nCell < GetCellCount(); ++nCell)
    {
        DrawList(draw, m_pCells[nCell].m_Nodes.GetList(nClass));
        DrawList(draw, m_pCells[nCell].m_ForeignNodes.GetList(nClass));
    }
    for (uint32_t e = 0; e < m_dwExits; ++e)
    {
        DrawList(draw, m_pExits[e].m_InnerNodes.GetList(nClass));
        DrawList(draw, m_pExits[e].m_OuterNodes.GetList(nClass));
    }
    for (uint32_t i = 0; i < m_Contour.m_dwCount; ++i)
    {
        // The last point joins the first: with 4 points, i = 3 gives j = 0. An empty contour never
        // enters the loop, so the remainder is never taken by zero.
        const uint32_t j = (i + 1) % m_Contour.m_dwCount;
        const bool bExit = FindExitOfEdge(static_cast<int32_t>(i), static_cast<int32_t>(j), nullptr);
        pWrapper->DrawDebugLine(At(draw, m_Contour.m_pPoints[i]), At(draw, m_Contour.m_pPoints[j]),
                                bExit ? COLOUR_OPEN : COLOUR_BLOCKED);
    }
    // Walking the pool instead of the cells draws a handicap once however many cells list it, and
    // also shows one that no cell lists.
    for (uint32_t dwSlot = m_HandicapPool.First(); dwSlot != m_HandicapPool.NONE;
         dwSlot = m_HandicapPool.Next(dwSlot))
    {
        const CHandicap& handicap = *m_HandicapPool.GetSlot(dwSlot);
        const SRect2D& rc = handicap.m_rcBounds;
        const SPoint2D vCentre = rc.GetCentre();
        // Taken without the lift, so on the landscape the handicaps lie on the ground, 10 below
        // the nodes and links.
        const float fBase = GetHeightAt(vCentre);
        CMatrix3 mAxes;
        // Top is the larger y. Bounds with left 2, right 8, bottom 5 and top 9 give half sides 3
        // and 2; the half height of 5, added to the base below, stands the box on the ground.
        const CVector3 vHalf((rc.right - rc.left) * 0.5f, (rc.top - rc.bottom) * 0.5f,
                             HANDICAP_BOX_HEIGHT * 0.5f);
        if (!pWrapper->IsBoxInFrustum(CVector3(vCentre.x, vCentre.y, fBase + vHalf.z), mAxes, vHalf))
            continue;
        if (handicap.IsCircle())
            pWrapper->DrawDebugCircle(CVector3(handicap.m_vCentre.x, handicap.m_vCentre.y, fBase),
                                      handicap.m_fRadius, COLOUR_BLOCKED);
        else if (handicap.IsRect())
        {
            const SPoint2D aCorners[4] = {
                {rc.left, rc.bottom}, {rc.right, rc.bottom}, {rc.right, rc.top}, {rc.left, rc.top}};
            // At() adds the lift, so it is taken off again to keep a rectangle at the same level
            // as circles and polygons.
            for (int i = 0; i < 4; ++i)
                pWrapper->DrawDebugLine(At(draw, aCorners[i]) - CVector3(0.0f, 0.0f, draw.fLift),
                                        At(draw, aCorners[(i + 1) % 4]) - CVector3(0.0f, 0.0f, draw.fLift),
                                        COLOUR_BLOCKED);
        }
        else
            for (uint32_t i = 0; i < handicap.m_dwPoints; ++i)
            {
                // Each corner takes its own ground height, so the outline follows a slope, unlike
                // a circle, which lies flat at the height of the bounds' centre.
                const SPoint2D a = handicap.m_pPoints[i],
                               b = handicap.m_pPoints[(i + 1) % handicap.m_dwPoints];
                pWrapper->DrawDebugLine(CVector3(a.x, a.y, GetHeightAt(a)),
                                        CVector3(b.x, b.y, GetHeightAt(b)), COLOUR_BLOCKED);
            }
    }
    // Both early returns come before BeginDebugDraw, so each begin is matched by this end; a new
    // return in between would break the pair.
    pWrapper->EndDebugDraw();
}
