// The obstacle map's place and passage tests and its lists of blocked terrain.
#include "navigation/CObstacleMap.h"

#include <cmath>

namespace
{
// Whether the closed segment ab meets the closed square: an end inside it, then the bounding
// boxes, then a crossing of one of its sides.
bool SegmentMeetsSquare(SPoint2D a, SPoint2D b, const CQuadNode& node)
{
    // A segment wholly inside the square crosses none of its sides, so the ends have to be tested
    // on their own.
    if (node.ContainsPoint(a) || node.ContainsPoint(b))
        return true;
    const SRect2D rc = node.GetRect();
    const float fMinX = a.x < b.x ? a.x : b.x, fMaxX = a.x < b.x ? b.x : a.x;
    const float fMinY = a.y < b.y ? a.y : b.y, fMaxY = a.y < b.y ? b.y : a.y;
    if (fMaxX < rc.left || fMinX > rc.right || fMaxY < rc.bottom || fMinY > rc.top)
        return false;
    const SPoint2D aCorners[4] = {
        {rc.left, rc.top}, {rc.right, rc.top}, {rc.right, rc.bottom}, {rc.left, rc.bottom}};
    // Overlapping boxes do not prove a meeting: for a square from 0 to 10, the segment from (8,
    // 14) to (14, 8) passes the box test yet misses the corner at (10, 10).
    for (int i = 0; i < 4; ++i)
        if (SegmentsIntersect(a, b, aCorners[i], aCorners[(i + 1) % 4]))
            return true;
    return false;
}
} // namespace

// One key may hold several polygons, and one of them in the node's list is enough. Polygons are
// matched by address, not by shape.
bool CObstacleMap::ListsObstacleOfKey(uint32_t dwNode, int32_t nKey) const
{
    const CDynArray<CObstaclePolygon*>* pList = m_NodeObstacles.Find(dwNode);
    if (pList == nullptr || nKey < 0)
        return false;
    auto range = m_Obstacles.equal_range(nKey);
    for (auto it = range.first; it != range.second; ++it)
        for (int i = 0; i < pList->GetSize(); ++i)
            if ((*pList)[i] == it->second)
                return true;
    return false;
}

// Blocked leaves are given as their whole squares, not clipped to the rectangle; a null pRect
// takes in the whole subtree.
void CObstacleMap::CollectBlockedRects(uint32_t dwNode, const SRect2D* pRect, CDynArray<SRect2D>& out) const
{
    const CQuadNode& node = *m_Nodes.GetSlot(dwNode);
    const SRect2D rc = node.GetRect();
    if (pRect != nullptr)
    {
        const ERectRelation rel = RectRectRelation(rc, *pRect);
        if (rel == rrDISJOINT || rel == rrTOUCHING)
            return;
    }
    if (node.IsLeaf())
    {
        if (!node.IsPassable())
            out.Add(rc);
        return;
    }
    for (int i = 0; i < 4; ++i)
        CollectBlockedRects(GetChild(dwNode, i), pRect, out);
}

void CObstacleMap::CollectObstaclesInRect(uint32_t dwNode, const SRect2D& rc, int32_t nIgnoreKey,
                                          CDynArray<CObstaclePolygon*>& out) const
{
    const CQuadNode& node = *m_Nodes.GetSlot(dwNode);
    const ERectRelation rel = RectRectRelation(node.GetRect(), rc);
    if (rel == rrDISJOINT || rel == rrTOUCHING)
        return;
    if (!node.IsLeaf())
    {
        // Obstacle lists sit on leaves only, since Split hands a node's list down and TryMerge
        // lifts it back up, so a divided node has nothing of its own to read.
        for (int i = 0; i < 4; ++i)
            CollectObstaclesInRect(GetChild(dwNode, i), rc, nIgnoreKey, out);
        return;
    }
    const CDynArray<CObstaclePolygon*>* pList = m_NodeObstacles.Find(dwNode);
    for (int i = 0; pList != nullptr && i < pList->GetSize(); ++i)
    {
        CObstaclePolygon* pPolygon = (*pList)[i];
        bool bSkip = false;
        // A polygon is listed by each leaf it reaches, so one lying over four leaves would be
        // added four times without this scan.
        for (int k = 0; k < out.GetSize() && !bSkip; ++k)
            bSkip = out[k] == pPolygon;
        if (nIgnoreKey >= 0)
        {
            auto range = m_Obstacles.equal_range(nIgnoreKey);
            for (auto it = range.first; it != range.second && !bSkip; ++it)
                bSkip = it->second == pPolygon;
        }
        if (!bSkip)
            out.Add(pPolygon);
    }
}

bool CObstacleMap::IsPlaceFree(float fDiameter, SPoint2D p, int32_t nIgnoreKey) const
{
    // A NaN would make the distance comparisons below false and let the place pass as free.
    if (m_dwRoot == CQuadNode::NONE || !std::isfinite(p.x) || !std::isfinite(p.y) ||
        !std::isfinite(fDiameter))
        return false;
    const bool bIgnore = nIgnoreKey >= 0 && HasObstacles(nIgnoreKey);
    const int32_t nKey = bIgnore ? nIgnoreKey : -1;
    // The quick test on the point's own leaf.
    const uint32_t dwLeaf = FindLeaf(p, fDiameter);
    if (dwLeaf != CQuadNode::NONE)
    {
        const CQuadNode& leaf = *m_Nodes.GetSlot(dwLeaf);
        const bool bFree = leaf.IsPassable() && m_NodeObstacles.GetCount(dwLeaf) == 0;
        // A leaf that lists the ignored key is not refused here, because the exact tests below
        // decide whether anything else stands in the way.
        if (!bFree && !(bIgnore && ListsObstacleOfKey(dwLeaf, nKey)))
            return false;
    }
    // For a diameter of 4 the radius is 2 and fRadiusSq is 4, while rcNear reaches 4 to each side,
    // from 6 to 14 around a point at 10.
    const float fRadiusSq = (fDiameter / 2.0f) * (fDiameter / 2.0f);
    const SRect2D rcNear{p.y + fDiameter, p.x - fDiameter, p.y - fDiameter, p.x + fDiameter};
    // Blocked terrain: closer than the radius to its edge, or under the point.
    m_aScratchRects.RemoveAll();
    // The scratch lists are members filled inside a const query, so two queries must not run on
    // one map at the same time.
    GetBlockedRectsInRect(rcNear, m_aScratchRects);
    for (int i = 0; i < m_aScratchRects.GetSize(); ++i)
    {
        const SRect2D& rc = m_aScratchRects[i];
        // The distance test is strict, so a place exactly one radius away is free. At diameter
        // zero only the containment test can refuse.
        if (PointRectDistanceSq(p, rc) < fRadiusSq ||
            (p.x >= rc.left && p.x <= rc.right && p.y >= rc.bottom && p.y <= rc.top))
            return false;
    }
    // Obstacles: inside one, or closer than the radius to its outline.
    m_aScratchObstacles.RemoveAll();
    CollectObstaclesInRect(m_dwRoot, rcNear, nKey, m_aScratchObstacles);
    for (int i = 0; i < m_aScratchObstacles.GetSize(); ++i)
    {
        const CObstaclePolygon& polygon = *m_aScratchObstacles[i];
        if (polygon.Classify(p) != ppOUTSIDE || polygon.OutlineDistanceSq(p) < fRadiusSq)
            return false;
    }
    return true;
}

bool CObstacleMap::IsNodePassageFree(uint32_t dwNode, float fWidth, SPoint2D a, SPoint2D b,
                                     int32_t nIgnoreKey) const
{
    const CQuadNode& node = *m_Nodes.GetSlot(dwNode);
    if (!SegmentMeetsSquare(a, b, node))
        return true;
    // With a width of 8 and no ignored key, a divided node of size 16 is refused at once, since 2
    // * 8 >= 16; a width of 7 goes on to the children.
    if (!node.IsLeaf())
    {
        // A walker no narrower than half the node cannot thread its parts without an entity to
        // look past.
        if (2.0f * fWidth >= node.m_fSize && nIgnoreKey < 0)
            return false;
        for (int i = 0; i < 4; ++i)
            if (!IsNodePassageFree(GetChild(dwNode, i), fWidth, a, b, nIgnoreKey))
                return false;
        return true;
    }
    if (node.IsPassable() && m_NodeObstacles.GetCount(dwNode) == 0)
        return true;
    return nIgnoreKey >= 0 && HasObstacles(nIgnoreKey) && ListsObstacleOfKey(dwNode, nIgnoreKey);
}

bool CObstacleMap::IsPassageFree(float fWidth, SPoint2D a, SPoint2D b, int32_t nIgnoreKey) const
{
    // Without a tree the answer is no, the same as in IsPlaceFree.
    if (m_dwRoot == CQuadNode::NONE)
        return false;
    return IsNodePassageFree(m_dwRoot, fWidth, a, b, nIgnoreKey);
}
