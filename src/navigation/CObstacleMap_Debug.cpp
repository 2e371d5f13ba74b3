// The debug view of an obstacle map ("DrawObstacle"): obstacles as red walls, leaves as boxes,
// yellow when free and red with a lid when not.
#include "navigation/CObstacleMap.h"

#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "navigation/NavigationLinks.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <cmath>

namespace
{
// Alpha is in the top byte, then red, green and blue.
constexpr uint32_t COLOUR_FREE = 0xFFFFFF00;
constexpr uint32_t COLOUR_BLOCKED = 0xFFFF0000;
// Walls and boxes reach this far above the highest ground under them.
constexpr float DRAW_HEIGHT = 5.0f;

float Ground(float x, float y)
{
    return GetNavGroundHeight(SPoint2D{x, y});
}
} // namespace

// The early returns all come before BeginDebugDraw and the loops leave an item only by continue,
// so every begin is matched by its end.
void CObstacleMap::DrawDebug()
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr || !m_bDrawDebug || m_dwRoot == CQuadNode::NONE)
        return;
    pWrapper->BeginDebugDraw();
    for (auto& entry : m_Obstacles)
    {
        const CObstaclePolygon& polygon = *entry.second;
        const int n = polygon.GetPointCount();
        // Without points there is no first corner to start the height range from.
        if (n == 0)
            continue;
        const SPoint2D* pPoints = polygon.GetPoints();
        // The ground is sampled at the corners only, so a rise in the middle of an edge does not
        // lift the range.
        float fLow = Ground(pPoints[0].x, pPoints[0].y), fHigh = fLow;
        for (int i = 1; i < n; ++i)
        {
            const float h = Ground(pPoints[i].x, pPoints[i].y);
            fLow = std::fmin(fLow, h);
            fHigh = std::fmax(fHigh, h);
        }
        const SRect2D& rc = polygon.GetBounds();
        // Half extents, as the frustum test wants them. With corners between heights 10 and 14 the
        // vertical half is (14 + 5 - 10) / 2 = 4.5, and the box centred at 14.5 spans 10 to 19.
        const CVector3 vHalf((rc.right - rc.left) * 0.5f, (rc.top - rc.bottom) * 0.5f,
                             (fHigh + DRAW_HEIGHT - fLow) * 0.5f);
        const SPoint2D vCentre = rc.GetCentre();
        if (!pWrapper->IsBoxInFrustum(CVector3(vCentre.x, vCentre.y, fLow + vHalf.z), CMatrix3(), vHalf))
            continue;
        // The modulo closes the outline: with four points the last wall runs from point 3 to point
        // 0. Each wall's foot and top follow the ground at its own two ends.
        for (int i = 0; i < n; ++i)
        {
            const SPoint2D a = pPoints[i], b = pPoints[(i + 1) % n];
            const float ha = Ground(a.x, a.y), hb = Ground(b.x, b.y);
            pWrapper->DrawDebugQuad(CVector3(a.x, a.y, ha), CVector3(b.x, b.y, hb),
                                    CVector3(b.x, b.y, hb + DRAW_HEIGHT),
                                    CVector3(a.x, a.y, ha + DRAW_HEIGHT), COLOUR_BLOCKED);
        }
    }
    // Walks the pool in slot order instead of descending the tree. Inner nodes are skipped because
    // their leaves cover the same ground.
    for (uint32_t dwNode = m_Nodes.First(); dwNode != CPagedPool<CQuadNode>::NONE;
         dwNode = m_Nodes.Next(dwNode))
    {
        const CQuadNode& node = *m_Nodes.GetSlot(dwNode);
        if (!node.IsLeaf())
            continue;
        const SRect2D rc = node.GetRect();
        const float aHeights[4] = {Ground(rc.left, rc.top), Ground(rc.right, rc.top),
                                   Ground(rc.right, rc.bottom), Ground(rc.left, rc.bottom)};
        float fLow = aHeights[0], fHigh = aHeights[0];
        for (float h : aHeights)
        {
            fLow = std::fmin(fLow, h);
            fHigh = std::fmax(fHigh, h);
        }
        // Raised before the half extents are taken, so the frustum test and the drawn box share
        // one top.
        fHigh += DRAW_HEIGHT;
        const SPoint2D vCentre = rc.GetCentre();
        const CVector3 vHalf(node.m_fSize * 0.5f, node.m_fSize * 0.5f, (fHigh - fLow) * 0.5f);
        if (!pWrapper->IsBoxInFrustum(CVector3(vCentre.x, vCentre.y, fLow + vHalf.z), CMatrix3(), vHalf))
            continue;
        // The test of IsFree, made here on a node already known to be live.
        const bool bFree = node.IsPassable() && m_NodeObstacles.GetCount(dwNode) == 0;
        pWrapper->DrawDebugBox(CVector3(rc.left, rc.bottom, fLow), CVector3(rc.right, rc.top, fHigh),
                               bFree ? COLOUR_FREE : COLOUR_BLOCKED);
        if (!bFree)
            pWrapper->DrawDebugQuad(CVector3(rc.left, rc.bottom, fHigh), CVector3(rc.right, rc.bottom, fHigh),
                                    CVector3(rc.right, rc.top, fHigh), CVector3(rc.left, rc.top, fHigh),
                                    COLOUR_BLOCKED);
    }
    pWrapper->EndDebugDraw();
}
