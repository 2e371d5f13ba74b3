/*
 * Builds and empties the quadtree, keeps the keyed polygons and answers simple lookups in the
 * tree. An obstacle is held twice: the key map owns the polygon, while the leaves it touches list
 * its bare pointer, so it has to leave the tree before it is deleted. Nodes refer to their
 * children through a separate block pool, and an index is good only until the next CreateRoot. The
 * public calls test for a missing root before they walk the tree; the helpers below them rely on
 * that test.
 */
#include "navigation/CObstacleMap.h"

#include "navigation/NavigationLinks.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"

#include <cmath>

// Only the width of the rectangle sets the side, so its bottom is ignored: left 0, right 512 and
// top 512 give a square whose bottom is at 0.
CObstacleMap::CObstacleMap(const SRect2D& rcMap)
    : m_fTop(rcMap.top), m_fLeft(rcMap.left), m_fSize(std::fabs(rcMap.right - rcMap.left))
{
    m_Nodes.SetShift(NODE_PAGE_SHIFT);
    m_Children.SetShift(CHILDREN_PAGE_SHIFT);
    m_aHeap.reserve(HEAP_CAPACITY + 1);
    CreateRoot();
}

CObstacleMap::~CObstacleMap()
{
    for (auto& entry : m_Obstacles)
        delete entry.second;
}

// Leaves m_Obstacles alone: the polygons stay owned but no leaf lists them, so a caller that
// rebuilds the tree has to add them again, as AddAllObstacles does.
bool CObstacleMap::CreateRoot()
{
    m_NodeObstacles.Clear();
    m_Nodes.Clear();
    m_Children.Clear();
    // A page size is taken only while a pool has no page, so it is set between the clear and the
    // first node.
    m_Nodes.SetShift(NODE_PAGE_SHIFT);
    m_Children.SetShift(CHILDREN_PAGE_SHIFT);
    m_dwRoot = NewNode(CQuadNode::NONE, 0, 0);
    // The goal node and the heap name nodes of the old tree, and the same indices will soon name
    // new ones.
    m_dwGoalNode = CQuadNode::NONE;
    m_nHeapCount = 0;
    return m_dwRoot != CQuadNode::NONE;
}

void CObstacleMap::SetTerrainInRect(const SRect2D& rc, bool bPassable)
{
    if (m_dwRoot != CQuadNode::NONE)
        SetTerrain(m_dwRoot, rc, bPassable);
}

// A polygon may be handed in only once, since each entry is deleted on its own. One without points
// is kept under its key but enters no leaf, and RemoveObstacles makes the same test.
void CObstacleMap::AddObstacle(int32_t nKey, CObstaclePolygon* pPolygon)
{
    if (pPolygon == nullptr)
        return;
    if (m_dwRoot != CQuadNode::NONE && pPolygon->GetPointCount() > 0)
        AddPolygon(m_dwRoot, pPolygon);
    m_Obstacles.emplace(nKey, pPolygon);
}

void CObstacleMap::RemoveObstacles(int32_t nKey)
{
    auto range = m_Obstacles.equal_range(nKey);
    for (auto it = range.first; it != range.second; ++it)
    {
        // The leaves compare and follow this pointer, so they must drop it before the delete.
        if (m_dwRoot != CQuadNode::NONE && it->second->GetPointCount() > 0)
            RemovePolygon(m_dwRoot, it->second);
        delete it->second;
    }
    m_Obstacles.erase(range.first, range.second);
}

void CObstacleMap::GetObstaclesByKey(int32_t nKey, CDynArray<CObstaclePolygon*>& out) const
{
    auto range = m_Obstacles.equal_range(nKey);
    for (auto it = range.first; it != range.second; ++it)
        out.Add(it->second);
}

bool CObstacleMap::IsPlaceFree(float fDiameter, SPoint2D p, const CEntity* pIgnore) const
{
    return IsPlaceFree(fDiameter, p, GetNavThingId(pIgnore));
}

bool CObstacleMap::IsPassageFree(float fWidth, SPoint2D a, SPoint2D b, const CEntity* pIgnore) const
{
    return IsPassageFree(fWidth, a, b, GetNavThingId(pIgnore));
}

bool CObstacleMap::FindPath(SPoint2D a, SPoint2D b, float fWidth, const CEntity* pTarget,
                            CDynArray<SPoint2D>& out)
{
    // A target without a description, or whose type stays out of the maps, gives key -1; the
    // search then ends only at the node holding b.
    const SUnitDescription* pDescription = pTarget != nullptr ? pTarget->GetDescription() : nullptr;
    const bool bInMap = pDescription != nullptr && pDescription->m_bAISetIntoMap != 0;
    return FindPath(a, b, fWidth, bInMap ? GetNavThingId(pTarget) : -1, out);
}

void CObstacleMap::GetBlockedRects(CDynArray<SRect2D>& out) const
{
    if (m_dwRoot != CQuadNode::NONE)
        CollectBlockedRects(m_dwRoot, nullptr, out);
}

void CObstacleMap::GetBlockedRectsInRect(const SRect2D& rc, CDynArray<SRect2D>& out) const
{
    if (m_dwRoot != CQuadNode::NONE)
        CollectBlockedRects(m_dwRoot, &rc, out);
}

bool CObstacleMap::GetChildren(uint32_t dwNode, uint32_t adwChildren[4]) const
{
    const CQuadNode* pNode = m_Nodes.GetLive(dwNode);
    const SChildren* pBlock = pNode != nullptr ? m_Children.GetLive(pNode->m_dwChildren) : nullptr;
    if (pBlock == nullptr)
        return false;
    for (int i = 0; i < 4; ++i)
        adwChildren[i] = pBlock->m_adwNodes[i];
    return true;
}

// Unchecked: the node must be live and have children. GetChildren is the form that tests both.
uint32_t CObstacleMap::GetChild(uint32_t dwNode, int i) const
{
    const SChildren* pBlock = m_Children.GetSlot(m_Nodes.GetSlot(dwNode)->m_dwChildren);
    return pBlock->m_adwNodes[i];
}

bool CObstacleMap::IsFree(uint32_t dwNode) const
{
    const CQuadNode* pNode = m_Nodes.GetLive(dwNode);
    return pNode != nullptr && pNode->IsPassable() && m_NodeObstacles.GetCount(dwNode) == 0;
}

// Stops early at nodes no larger than 2d, so the result can be an inner node. With d = 20 a root
// of side 512 is followed through 256, 128 and 64 down to 32, because 40 is below 64 but not below
// 32.
uint32_t CObstacleMap::FindLeaf(SPoint2D p, float d) const
{
    uint32_t dwNode = m_dwRoot;
    if (dwNode == CQuadNode::NONE || !m_Nodes.GetSlot(dwNode)->ContainsPoint(p))
        return CQuadNode::NONE;
    // Children share their borders: the first child (in order) that holds the point is taken.
    for (;;)
    {
        const CQuadNode& node = *m_Nodes.GetSlot(dwNode);
        if (node.IsLeaf() || 2.0f * d >= node.m_fSize)
            return dwNode;
        uint32_t dwNext = CQuadNode::NONE;
        for (int i = 0; i < 4 && dwNext == CQuadNode::NONE; ++i)
            if (m_Nodes.GetSlot(GetChild(dwNode, i))->ContainsPoint(p))
                dwNext = GetChild(dwNode, i);
        if (dwNext == CQuadNode::NONE)
            return dwNode; // rounding at a shared border: the parent holds the point
        dwNode = dwNext;
    }
}
