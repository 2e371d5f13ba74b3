// The obstacle map's tree upkeep: splitting, merging, the terrain flags and the obstacle lists.
#include "navigation/CObstacleMap.h"

namespace
{
// In both cases the change covers only part of the node; rrCONTAINS is a change that lies inside
// it.
bool IsTerrainOverlap(ERectRelation rel)
{
    return rel == rrPARTIAL || rel == rrCONTAINS;
}
} // namespace

uint32_t CObstacleMap::NewNode(uint32_t dwParent, int nX, int nY)
{
    const uint32_t dwNode = m_Nodes.Alloc();
    if (dwNode == CPagedPool<CQuadNode>::NONE)
        return CQuadNode::NONE;
    // A reused slot keeps the values of its last node, so every field is set here. For nX = 1 and
    // nY = 1 the flags come to 1 + 2 + 4 + 16 = 23.
    CQuadNode& node = *m_Nodes.GetSlot(dwNode);
    node.m_dwFlags = CQuadNode::qnFREE | CQuadNode::qnPASSABLE |
                     (static_cast<uint32_t>(nX) << CQuadNode::qnX_SHIFT) |
                     (static_cast<uint32_t>(nY) << CQuadNode::qnY_SHIFT);
    node.m_dwParent = dwParent;
    node.m_dwChildren = CQuadNode::NONE;
    node.m_nHeapIndex = 0;
    node.m_dwSearch = 0;
    node.m_dwSearchParent = CQuadNode::NONE;
    node.m_fCost = -1.0f;
    if (dwParent == CQuadNode::NONE)
    {
        node.m_fTop = m_fTop;
        node.m_fLeft = m_fLeft;
        node.m_fSize = m_fSize;
    }
    else
    {
        const CQuadNode& parent = *m_Nodes.GetSlot(dwParent);
        // The y axis points up, so the lower half starts at top minus half: under a parent with
        // left 0, top 16 and size 16, the child with nX = 1 and nY = 1 gets left 8, top 8 and size
        // 8.
        const float fHalf = parent.m_fSize / 2.0f;
        node.m_fSize = fHalf;
        node.m_fLeft = nX == 1 ? parent.m_fLeft + fHalf : parent.m_fLeft;
        node.m_fTop = nY == 1 ? parent.m_fTop - fHalf : parent.m_fTop;
    }
    return dwNode;
}

void CObstacleMap::FreeChildren(uint32_t dwNode)
{
    CQuadNode& node = *m_Nodes.GetSlot(dwNode);
    if (node.IsLeaf())
        return;
    // The block is copied because its slot is given back before the four indexes are used.
    const SChildren block = *m_Children.GetSlot(node.m_dwChildren);
    m_Children.Free(node.m_dwChildren);
    node.m_dwChildren = CQuadNode::NONE;
    for (uint32_t dwChild : block.m_adwNodes)
        FreeSubtree(dwChild);
}

void CObstacleMap::FreeSubtree(uint32_t dwNode)
{
    FreeChildren(dwNode);
    // The list is keyed by the slot index, so one left behind would pass to the next node that
    // takes the slot.
    m_NodeObstacles.RemoveNode(dwNode);
    m_Nodes.Free(dwNode);
}

// qnFREE is derived from the passable flag and the obstacle list, so this must follow a change to
// either.
void CObstacleMap::RefreshFree(uint32_t dwNode)
{
    CQuadNode& node = *m_Nodes.GetSlot(dwNode);
    if (node.IsPassable() && m_NodeObstacles.GetCount(dwNode) == 0)
        node.m_dwFlags |= CQuadNode::qnFREE;
    else
        node.m_dwFlags &= ~static_cast<uint32_t>(CQuadNode::qnFREE);
}

// True means the node has children now, whether new or old. On failure it stays the leaf it was,
// with its list and flags untouched.
bool CObstacleMap::Split(uint32_t dwNode)
{
    if (!m_Nodes.GetSlot(dwNode)->IsLeaf())
        return true;
    const uint32_t dwBlock = m_Children.Alloc();
    if (dwBlock == CPagedPool<SChildren>::NONE)
        return false;
    SChildren block;
    for (int i = 0; i < 4; ++i)
    {
        // Bit 0 of i is the x index and bit 1 the y index: 0 is top left, 1 top right, 2 bottom
        // left, 3 bottom right.
        block.m_adwNodes[i] = NewNode(dwNode, i & 1, i >> 1);
        if (block.m_adwNodes[i] == CQuadNode::NONE)
        {
            for (int j = 0; j < i; ++j)
                m_Nodes.Free(block.m_adwNodes[j]);
            m_Children.Free(dwBlock);
            return false;
        }
    }
    *m_Children.GetSlot(dwBlock) = block;
    CQuadNode& node = *m_Nodes.GetSlot(dwNode);
    node.m_dwChildren = dwBlock;
    const bool bPassable = node.IsPassable();
    // A child takes the obstacles of the parent that reach it. One that lies wholly outside the
    // child is left out: it would block the child falsely, and the removal of the obstacle, which
    // walks only the nodes the polygon meets, would leave it listed there.
    const CDynArray<CObstaclePolygon*>* pList = m_NodeObstacles.Find(dwNode);
    // The list is copied because pList points into the table, and the node's entry is removed
    // before the children are filled.
    CDynArray<CObstaclePolygon*> aObstacles{4};
    if (pList != nullptr)
        aObstacles = *pList;
    m_NodeObstacles.RemoveNode(dwNode);
    for (uint32_t dwChild : block.m_adwNodes)
    {
        CQuadNode& child = *m_Nodes.GetSlot(dwChild);
        if (!bPassable)
            child.m_dwFlags &= ~static_cast<uint32_t>(CQuadNode::qnPASSABLE);
        const SRect2D rc = child.GetRect();
        for (int i = 0; i < aObstacles.GetSize(); ++i)
            if (RectPolygonRelation(rc, aObstacles[i]->GetPoints(), aObstacles[i]->GetPointCount()) !=
                rpDISJOINT)
                m_NodeObstacles.Add(dwChild, aObstacles[i]);
        RefreshFree(dwChild);
    }
    return true;
}

void CObstacleMap::TryMerge(uint32_t dwNode)
{
    CQuadNode& node = *m_Nodes.GetSlot(dwNode);
    if (node.IsLeaf())
        return;
    const SChildren block = *m_Children.GetSlot(node.m_dwChildren);
    // Comparing neighbours is enough, as equality carries over from child 0 to child 3. The lists
    // are compared without regard to order, so P, Q matches Q, P.
    for (int i = 0; i < 3; ++i)
    {
        const uint32_t dwA = block.m_adwNodes[i], dwB = block.m_adwNodes[i + 1];
        const CQuadNode& a = *m_Nodes.GetSlot(dwA);
        const CQuadNode& b = *m_Nodes.GetSlot(dwB);
        // The mask 3 keeps the free and passable bits and leaves out the index bits, which differ
        // between siblings.
        if (!a.IsLeaf() || !b.IsLeaf() || (a.m_dwFlags & 3u) != (b.m_dwFlags & 3u))
            return;
        const CDynArray<CObstaclePolygon*>* pA = m_NodeObstacles.Find(dwA);
        const CDynArray<CObstaclePolygon*>* pB = m_NodeObstacles.Find(dwB);
        const int nA = pA != nullptr ? pA->GetSize() : 0, nB = pB != nullptr ? pB->GetSize() : 0;
        if (nA != nB)
            return;
        for (int k = 0; k < nA; ++k)
        {
            bool bListed = false;
            for (int m = 0; m < nB && !bListed; ++m)
                bListed = (*pB)[m] == (*pA)[k];
            if (!bListed)
                return;
        }
    }
    const uint32_t dwFirst = block.m_adwNodes[0];
    // The list must move up before FreeChildren, which drops the lists of all four children.
    m_NodeObstacles.MoveList(dwFirst, dwNode);
    const uint32_t dwBits = m_Nodes.GetSlot(dwFirst)->m_dwFlags & 3u;
    node.m_dwFlags = (node.m_dwFlags & ~3u) | dwBits;
    FreeChildren(dwNode);
}

void CObstacleMap::SetPassableBelow(uint32_t dwNode, bool bPassable)
{
    CQuadNode& node = *m_Nodes.GetSlot(dwNode);
    if (node.IsLeaf())
    {
        if (bPassable)
            node.m_dwFlags |= CQuadNode::qnPASSABLE;
        else
            node.m_dwFlags &= ~static_cast<uint32_t>(CQuadNode::qnPASSABLE);
        RefreshFree(dwNode);
        return;
    }
    for (int i = 0; i < 4; ++i)
        SetPassableBelow(GetChild(dwNode, i), bPassable);
    // The deeper levels have had their merge by now, so a subtree made uniform folds up level by
    // level into one leaf.
    TryMerge(dwNode);
}

void CObstacleMap::SetTerrain(uint32_t dwNode, const SRect2D& rc, bool bPassable)
{
    const CQuadNode& node = *m_Nodes.GetSlot(dwNode);
    const ERectRelation rel = RectRectRelation(node.GetRect(), rc);
    if (rel == rrINSIDE || rel == rrEQUAL)
    {
        SetPassableBelow(dwNode, bPassable);
        return;
    }
    if (!IsTerrainOverlap(rel))
        return;
    // Nodes stop splitting at twice the smallest size: such a node is marked whole.
    if (node.m_fSize / 2.0f > m_fMinNodeSize && Split(dwNode))
    {
        // With a smallest size of 4, a node of 16 is divided, since 8 > 4, but one of 8 is not,
        // since its half is just 4. A failed Split also ends in marking the whole node.
        for (int i = 0; i < 4; ++i)
            SetTerrain(GetChild(dwNode, i), rc, bPassable);
        TryMerge(dwNode);
    }
    else
        SetPassableBelow(dwNode, bPassable);
}

// No geometry is tested here: the caller has found the node covered, or it is a leaf that is
// divided no further.
void CObstacleMap::AddPolygonBelow(uint32_t dwNode, CObstaclePolygon* pPolygon)
{
    if (m_Nodes.GetSlot(dwNode)->IsLeaf())
    {
        m_NodeObstacles.Add(dwNode, pPolygon);
        RefreshFree(dwNode);
        return;
    }
    for (int i = 0; i < 4; ++i)
        AddPolygonBelow(GetChild(dwNode, i), pPolygon);
    TryMerge(dwNode);
}

void CObstacleMap::AddPolygon(uint32_t dwNode, CObstaclePolygon* pPolygon)
{
    const CQuadNode& node = *m_Nodes.GetSlot(dwNode);
    const ERectPolygonRelation rel =
        RectPolygonRelation(node.GetRect(), pPolygon->GetPoints(), pPolygon->GetPointCount());
    if (rel == rpRECT_IN_POLYGON || rel == rpALONG_BOUNDARY)
    {
        AddPolygonBelow(dwNode, pPolygon);
        return;
    }
    if (rel == rpDISJOINT)
        return;
    // A node with children (split for other reasons) passes the polygon on, so that no leaf the
    // polygon misses ever lists it.
    if (!node.IsLeaf() || (node.m_fSize / 2.0f > m_fMinNodeSize && Split(dwNode)))
    {
        for (int i = 0; i < 4; ++i)
            AddPolygon(GetChild(dwNode, i), pPolygon);
        // Children that all took the polygon may now hold equal lists, in which case the split is
        // undone.
        TryMerge(dwNode);
    }
    else
        AddPolygonBelow(dwNode, pPolygon);
}

// The polygon must still have the outline it was added with, since its bounds steer the walk, so
// it has to be removed here before it is changed or deleted.
void CObstacleMap::RemovePolygon(uint32_t dwNode, CObstaclePolygon* pPolygon)
{
    // The walk is bounded by the polygon's bounds, widened by more than the geometry's tolerance:
    // every leaf that lists the polygon lies within them, so none keeps a deleted polygon.
    const SRect2D& rcBounds = pPolygon->GetBounds();
    const float fMargin = 16.0f * GEOM_EPSILON;
    const SRect2D rcWalk{rcBounds.top + fMargin, rcBounds.left - fMargin, rcBounds.bottom - fMargin,
                         rcBounds.right + fMargin};
    const CQuadNode& node = *m_Nodes.GetSlot(dwNode);
    if (RectRectRelation(node.GetRect(), rcWalk) == rrDISJOINT)
        return;
    if (node.IsLeaf())
    {
        m_NodeObstacles.Remove(dwNode, pPolygon);
        RefreshFree(dwNode);
        return;
    }
    for (int i = 0; i < 4; ++i)
        RemovePolygon(GetChild(dwNode, i), pPolygon);
    // With the polygon gone, siblings that it told apart may be equal again.
    TryMerge(dwNode);
}
