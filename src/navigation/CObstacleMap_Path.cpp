// The obstacle map's path search: uniform cost over the leaves, a step costing the sides of the two
// squares it joins, the path crossing each shared edge.
#include "navigation/CObstacleMap.h"

#include <utility>

namespace
{
// CollectNeighbours counts from sdLEFT to sdBOTTOM, so the values must stay consecutive. Their
// order is also the order in which neighbours are listed.
enum ESide
{
    sdLEFT = 0,
    sdTOP = 1,
    sdRIGHT = 2,
    sdBOTTOM = 3,
};

// The point where a path steps from one square into its neighbour: on their shared edge, where
// the line between the centres crosses it, else at the edge's end nearer that line.
SPoint2D StepPoint(const CQuadNode& from, const CQuadNode& to)
{
    SPoint2D e1, e2;
    const SPoint2D c1 = from.GetCentre(), c2 = to.GetCentre();
    // Squares without a common edge offer no crossing, so the step goes to the next square's
    // centre.
    if (!SharedEdgeOfRects(from.GetRect(), to.GetRect(), e1, e2))
        return c2;
    // An edge shrunk to a point needs no intersection; either end will do.
    if (ArePointsNear(e1, e2))
        return e2;
    SPoint2D x1, x2;
    // From a square over x 0 to 4, y 0 to 4 into one over x 4 to 6, y 0 to 2, the centres (2, 2)
    // and (5, 1) are joined by a line that meets the shared edge at about (4, 1.33).
    if (SegmentIntersection(c1, c2, e1, e2, x1, x2) != 0)
        return x1;
    return PointSegmentDistanceSq(e1, c1, c2) <= PointSegmentDistanceSq(e2, c1, c2) ? e1 : e2;
}
} // namespace

// Relies on m_dwGoalNode and m_aGoalObstacles, which FindPath sets before it searches. Obstacles
// are matched by address, so one shared polygon is enough.
bool CObstacleMap::IsGoal(uint32_t dwNode) const
{
    if (dwNode == m_dwGoalNode)
        return true;
    const CDynArray<CObstaclePolygon*>* pList = m_NodeObstacles.Find(dwNode);
    for (int i = 0; pList != nullptr && i < m_aGoalObstacles.GetSize(); ++i)
        for (int k = 0; k < pList->GetSize(); ++k)
            if ((*pList)[k] == m_aGoalObstacles[i])
                return true;
    return false;
}

uint32_t CObstacleMap::FindNeighbourAcross(uint32_t dwNode, int nSide) const
{
    // Climb to the first ancestor on the far side of its own parent; the parent's child beside it
    // in the same row (or column) is adjacent across the side.
    const bool bHorizontal = nSide == sdLEFT || nSide == sdRIGHT;
    // Index 1 is the right column or the bottom row. A node there has its left or upper neighbour
    // under the same parent; one at index 0 has to climb first.
    const int nFar = (nSide == sdLEFT || nSide == sdTOP) ? 1 : 0;
    uint32_t dwAt = dwNode;
    for (;;)
    {
        const CQuadNode& at = *m_Nodes.GetSlot(dwAt);
        // The root was reached without a turn, so the side lies on the map's border.
        if (at.m_dwParent == CQuadNode::NONE)
            return CQuadNode::NONE;
        const int nIndex = bHorizontal ? at.GetXIndex() : at.GetYIndex();
        if (nIndex == nFar)
        {
            const int nX = bHorizontal ? 1 - nFar : at.GetXIndex();
            const int nY = bHorizontal ? at.GetYIndex() : 1 - nFar;
            // Takes the sibling of the ancestor, not of the node, so it can be larger than the
            // node and can have children. CollectAlongSide narrows it down.
            return GetChild(at.m_dwParent, nY * 2 + nX);
        }
        dwAt = at.m_dwParent;
    }
}

void CObstacleMap::CollectAlongSide(uint32_t dwNode, int nSide, const SRect2D& rcFrom, float fWidth,
                                    CDynArray<uint32_t>& out) const
{
    const CQuadNode& node = *m_Nodes.GetSlot(dwNode);
    const SRect2D rc = node.GetRect();
    // Only nodes that share a stretch of the side (not just a corner) are neighbours.
    const bool bHorizontal = nSide == sdLEFT || nSide == sdRIGHT;
    // Strict comparisons leave out corner contact: a square from y 4 to 8 does not overlap one
    // from y 0 to 4.
    const bool bOverlaps = bHorizontal ? (rc.bottom < rcFrom.top && rc.top > rcFrom.bottom)
                                       : (rc.left < rcFrom.right && rc.right > rcFrom.left);
    if (!bOverlaps)
        return;
    // The same size limit as in FindLeaf, so the start and goal nodes it picks can be met here.
    // For width 3 a node of side 8 is opened (6 < 8), but its children of side 4 are not.
    if (!node.IsLeaf() && 2.0f * fWidth < node.m_fSize)
    {
        // The two children that face the side we came from: for the left side of the walker's
        // square, the right column of this node, and so on.
        for (int k = 0; k < 2; ++k)
        {
            int nX = k, nY = k;
            if (nSide == sdLEFT)
                nX = 1;
            else if (nSide == sdRIGHT)
                nX = 0;
            else if (nSide == sdTOP)
                nY = 1;
            else
                nY = 0;
            CollectAlongSide(GetChild(dwNode, nY * 2 + nX), nSide, rcFrom, fWidth, out);
        }
        return;
    }
    // A goal is taken even when it is not free: the leaves under a target's footprint list its
    // obstacles, and the goal node may be an inner one.
    if ((node.IsLeaf() && node.IsPassable() && m_NodeObstacles.GetCount(dwNode) == 0) || IsGoal(dwNode))
        out.Add(dwNode);
}

void CObstacleMap::CollectNeighbours(uint32_t dwNode, float fWidth, CDynArray<uint32_t>& out) const
{
    out.RemoveAll();
    const SRect2D rcFrom = m_Nodes.GetSlot(dwNode)->GetRect();
    for (int nSide = sdLEFT; nSide <= sdBOTTOM; ++nSide)
    {
        const uint32_t dwNext = FindNeighbourAcross(dwNode, nSide);
        if (dwNext != CQuadNode::NONE)
            CollectAlongSide(dwNext, nSide, rcFrom, fWidth, out);
    }
}

// Restores the order after a node's cost has dropped or it was added at the end. Each swap updates
// both heap indices, which FindPath uses to find a node in the heap.
void CObstacleMap::HeapMoveUp(int nIndex)
{
    while (nIndex > 1)
    {
        const int nParent = nIndex / 2;
        CQuadNode& child = *m_Nodes.GetSlot(m_aHeap[nIndex]);
        CQuadNode& parent = *m_Nodes.GetSlot(m_aHeap[nParent]);
        if (!(parent.m_fCost > child.m_fCost))
            break;
        std::swap(m_aHeap[nIndex], m_aHeap[nParent]);
        child.m_nHeapIndex = nParent;
        parent.m_nHeapIndex = nIndex;
        nIndex = nParent;
    }
}

void CObstacleMap::HeapPush(uint32_t dwNode)
{
    ++m_nHeapCount;
    // The constructor only reserves memory, so the first push sizes the array to 1001, room for
    // 1000 entries beside slot 0. The push after those doubles it to 2002.
    if (static_cast<size_t>(m_nHeapCount) >= m_aHeap.size())
        m_aHeap.resize(m_aHeap.size() < HEAP_CAPACITY ? HEAP_CAPACITY + 1 : m_aHeap.size() * 2);
    m_aHeap[m_nHeapCount] = dwNode;
    m_Nodes.GetSlot(dwNode)->m_nHeapIndex = m_nHeapCount;
    HeapMoveUp(m_nHeapCount);
}

uint32_t CObstacleMap::HeapPop()
{
    if (m_nHeapCount == 0)
        return CQuadNode::NONE;
    const uint32_t dwTop = m_aHeap[1];
    // Index 0 means "not in the heap"; FindPath tells a waiting node from a popped one by it.
    m_Nodes.GetSlot(dwTop)->m_nHeapIndex = 0;
    m_aHeap[1] = m_aHeap[m_nHeapCount--];
    if (m_nHeapCount == 0)
        return dwTop;
    int nIndex = 1;
    m_Nodes.GetSlot(m_aHeap[1])->m_nHeapIndex = 1;
    for (;;)
    {
        int nChild = nIndex * 2;
        if (nChild > m_nHeapCount)
            break;
        // Sinks towards the cheaper child, as a swap with the dearer one would leave it above a
        // cheaper sibling. On equal costs the left child is taken.
        if (nChild + 1 <= m_nHeapCount &&
            m_Nodes.GetSlot(m_aHeap[nChild])->m_fCost > m_Nodes.GetSlot(m_aHeap[nChild + 1])->m_fCost)
            ++nChild;
        CQuadNode& node = *m_Nodes.GetSlot(m_aHeap[nIndex]);
        CQuadNode& child = *m_Nodes.GetSlot(m_aHeap[nChild]);
        if (!(node.m_fCost > child.m_fCost))
            break;
        std::swap(m_aHeap[nIndex], m_aHeap[nChild]);
        node.m_nHeapIndex = nChild;
        child.m_nHeapIndex = nIndex;
        nIndex = nChild;
    }
    return dwTop;
}

// Needed when the search number starts again from zero: a stamp left by an old search could
// otherwise equal a new number and pass off its cost as current.
void CObstacleMap::ResetSearchState()
{
    for (uint32_t dwNode = m_Nodes.First(); dwNode != CPagedPool<CQuadNode>::NONE;
         dwNode = m_Nodes.Next(dwNode))
    {
        CQuadNode& node = *m_Nodes.GetSlot(dwNode);
        node.m_dwSearch = 0;
        node.m_dwSearchParent = CQuadNode::NONE;
        node.m_fCost = -1.0f;
    }
}

// Spreads from the start's node in order of cost and stops at the first goal seen among the
// neighbours, without comparing other ways into it. Points are appended, so whatever the caller
// already has in the list stays in front.
bool CObstacleMap::FindPath(SPoint2D a, SPoint2D b, float fWidth, int32_t nGoalKey, CDynArray<SPoint2D>& out)
{
    if (m_dwRoot == CQuadNode::NONE)
        return false;
    const CQuadNode& root = *m_Nodes.GetSlot(m_dwRoot);
    if (!root.ContainsPoint(a) || !root.ContainsPoint(b))
        return false;
    // The start is not tested for being free, so a walker standing in a blocked leaf can still set
    // out.
    const uint32_t dwStart = FindLeaf(a, fWidth);
    if (dwStart == CQuadNode::NONE)
        return false;
    // GetObstaclesByKey appends, so the last search's targets have to go first.
    m_aGoalObstacles.RemoveAll();
    m_dwGoalNode = FindLeaf(b, fWidth);
    if (m_dwGoalNode == CQuadNode::NONE)
        return false;
    if (nGoalKey >= 0)
        GetObstaclesByKey(nGoalKey, m_aGoalObstacles);
    if (dwStart == m_dwGoalNode)
    {
        out.Add(b);
        return true;
    }
    if (m_dwSearch == 0xFFFFFFFFu)
    {
        m_dwSearch = 0;
        ResetSearchState();
    }
    // A new number makes the costs and parents of earlier searches stale at once, without a walk
    // over all nodes.
    ++m_dwSearch;
    for (int i = 1; i <= m_nHeapCount; ++i)
        m_Nodes.GetSlot(m_aHeap[i])->m_nHeapIndex = 0;
    m_nHeapCount = 0;
    CQuadNode& start = *m_Nodes.GetSlot(dwStart);
    start.m_fCost = 0.0f;
    start.m_dwSearchParent = CQuadNode::NONE;
    start.m_dwSearch = m_dwSearch;
    HeapPush(dwStart);

    uint32_t dwFound = CQuadNode::NONE;
    while (dwFound == CQuadNode::NONE)
    {
        const uint32_t dwAt = HeapPop();
        if (dwAt == CQuadNode::NONE)
            break;
        CollectNeighbours(dwAt, fWidth, m_aNeighbours);
        const CQuadNode& at = *m_Nodes.GetSlot(dwAt);
        for (int i = 0; i < m_aNeighbours.GetSize(); ++i)
        {
            const uint32_t dwNext = m_aNeighbours[i];
            if (dwNext == at.m_dwSearchParent)
                continue;
            CQuadNode& next = *m_Nodes.GetSlot(dwNext);
            if (IsGoal(dwNext))
            {
                next.m_dwSearchParent = dwAt;
                next.m_dwSearch = m_dwSearch;
                dwFound = dwNext;
                break;
            }
            // Adds both full sides, twice the centre distance of two squares in line. From a start
            // of side 8 into a leaf of side 4 the cost is 12, and a further leaf of side 4 costs
            // 20.
            const float fCost = at.m_fCost + next.m_fSize + at.m_fSize;
            if (next.m_dwSearch != m_dwSearch)
            {
                next.m_dwSearch = m_dwSearch;
                next.m_fCost = fCost;
                next.m_dwSearchParent = dwAt;
                HeapPush(dwNext);
            }
            else if (next.m_fCost > fCost)
            {
                next.m_fCost = fCost;
                next.m_dwSearchParent = dwAt;
                // A node still waiting moves up from its present place; pushing it again would put
                // it in the heap twice. One already popped goes back in.
                if (next.m_nHeapIndex > 0)
                    HeapMoveUp(next.m_nHeapIndex);
                else
                    HeapPush(dwNext);
            }
        }
    }
    for (int i = 1; i <= m_nHeapCount; ++i)
        m_Nodes.GetSlot(m_aHeap[i])->m_nHeapIndex = 0;
    m_nHeapCount = 0;
    if (dwFound == CQuadNode::NONE)
        return false;
    // The chain from the goal back to the start, then its step points in walking order.
    const int nFirst = out.GetSize();
    for (uint32_t dwAt = dwFound; dwAt != dwStart;)
    {
        const CQuadNode& at = *m_Nodes.GetSlot(dwAt);
        const uint32_t dwFrom = at.m_dwSearchParent;
        // A sound chain cannot be longer than the tree has nodes, so this bound ends the walk if
        // the parents ever form a ring.
        if (dwFrom == CQuadNode::NONE || out.GetSize() - nFirst > static_cast<int>(m_Nodes.GetUsed()))
            break;
        // For a chain start, A, goal this adds the step from A to the goal first and the step from
        // the start to A second; the swap below puts them in walking order.
        out.Add(StepPoint(*m_Nodes.GetSlot(dwFrom), at));
        dwAt = dwFrom;
    }
    for (int i = nFirst, j = out.GetSize() - 1; i < j; ++i, --j)
    {
        const SPoint2D t = out[i];
        out[i] = out[j];
        out[j] = t;
    }
    out.Add(b);
    return true;
}
