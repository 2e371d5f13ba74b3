#pragma once

#include "core/CDynArray.h"
#include "core/Geometry2D.h"
#include "navigation/CNodeObstacleTable.h"
#include "navigation/CObstaclePolygon.h"
#include "navigation/CPagedPool.h"
#include "navigation/CQuadNode.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

class CEntity;

// The obstacle map: a region quadtree over the map square whose leaves say whether the terrain is
// passable and which obstacle polygons touch them. It serves twice: as the map of steep terrain
// from which a new landscape vector map takes its rectangle handicaps (GetBlockedRects), kept in the
// area's ".ai" file; and as the navigation map itself when the obstacle kind is in force, answering
// the place, passage and path queries with buildings' footprints as obstacles under their thing ids.
//
// Invariants: a leaf's free flag is recomputed whenever its passable flag or its obstacle list
// changes; a node whose four children are equal leaves is merged back into a leaf at once, so open
// ground stays one large leaf. Nodes split no smaller than twice the smallest node size: with the
// height-field cell size there, one steep cell blocks the square of two cells that holds it.
//
// Nodes and obstacles are named by pool index and owner key, never by address, so every walk and
// every answer is the same on every run. Main thread only; the queries share scratch lists and must
// not nest.
class CObstacleMap
{
public:
    // Pages of the node pool (8192 nodes) and of the children-block pool (4096 blocks).
    static constexpr uint32_t NODE_PAGE_SHIFT = 13;
    static constexpr uint32_t CHILDREN_PAGE_SHIFT = 12;
    static constexpr int HEAP_CAPACITY = 1000;

    // The map square: top and left of the rectangle, side |right - left|. CreateRoot follows.
    explicit CObstacleMap(const SRect2D& rcMap);
    virtual ~CObstacleMap();
    CObstacleMap(const CObstacleMap&) = delete;
    CObstacleMap& operator=(const CObstacleMap&) = delete;

    // Makes the root (all free and passable), dropping any tree there was. False when the heap is
    // exhausted.
    bool CreateRoot();

    // The smallest side a node may be split to (the split stops when half the side would not be
    // larger): 1.0 normally, the height-field cell size while the slope is being marked.
    void SetMinNodeSize(float fSize) { m_fMinNodeSize = fSize; }
    float GetMinNodeSize() const { return m_fMinNodeSize; }

    // Sets the terrain of the area passable or not (the slope marking).
    void SetTerrainInRect(const SRect2D& rc, bool bPassable);
    // Takes the polygon (owned from then on) as an obstacle under the key (a thing id).
    void AddObstacle(int32_t nKey, CObstaclePolygon* pPolygon);
    // Removes and deletes every obstacle of the key.
    void RemoveObstacles(int32_t nKey);
    // Appends the obstacles of the key, in the order they were added.
    void GetObstaclesByKey(int32_t nKey, CDynArray<CObstaclePolygon*>& out) const;
    bool HasObstacles(int32_t nKey) const { return m_Obstacles.count(nKey) != 0; }

    // A disc of the diameter around p: false when blocked terrain or an obstacle lies closer than
    // half the diameter, or p is inside an obstacle. The obstacles of the ignored key (a thing id,
    // -1 none) do not count.
    bool IsPlaceFree(float fDiameter, SPoint2D p, int32_t nIgnoreKey) const;
    // The corridor of the width from a to b. Without an ignored key, nodes no larger than twice the
    // width count as closed.
    bool IsPassageFree(float fWidth, SPoint2D a, SPoint2D b, int32_t nIgnoreKey) const;
    // A path over the leaves from a to b for a walker of the width: the crossing points of the
    // leaves' shared edges, then b (a is not listed). With a goal key (the thing id of a target set
    // into the map, -1 none) the search also ends at the first leaf touching the target's obstacles.
    // False when either end lies outside the map or no path exists.
    bool FindPath(SPoint2D a, SPoint2D b, float fWidth, int32_t nGoalKey, CDynArray<SPoint2D>& out);
    // The entity forms: the ignored key is the entity's thing id; the goal key is the target's
    // thing id when its type puts its footprint into the maps (AISetIntoMap).
    bool IsPlaceFree(float fDiameter, SPoint2D p, const CEntity* pIgnore) const;
    bool IsPassageFree(float fWidth, SPoint2D a, SPoint2D b, const CEntity* pIgnore) const;
    bool FindPath(SPoint2D a, SPoint2D b, float fWidth, const CEntity* pTarget, CDynArray<SPoint2D>& out);

    // Appends the square of every leaf whose terrain is blocked, depth first in child order.
    void GetBlockedRects(CDynArray<SRect2D>& out) const;
    // The same for the leaves that meet the rectangle (touching only does not count).
    void GetBlockedRectsInRect(const SRect2D& rc, CDynArray<SRect2D>& out) const;

    // The ".ai" file. Write builds the image and writes it to the path as it stands; false when the
    // file cannot be written. Read replaces the tree with the file's (the obstacles held go into the
    // new tree); false, with the tree as it was, for a file that cannot be read or is not a sound
    // image of a map of this square: format word 4, this square, every length word at least 12 and
    // within its record, children flags 0 or 1, depth at most NavFile::AI_MAX_DEPTH, no byte to
    // spare. When the heap runs out midway the tree is back to one free root.
    bool Write(std::string_view path) const;
    bool Read(std::string_view path);
    // The image forms of the two (tests, fuzzing, and the readers above).
    std::vector<uint8_t> WriteImage() const;
    bool ReadImage(const uint8_t* pData, size_t nLength);

    // Debug drawing ("DrawObstacle").
    void DrawDebug();
    bool m_bDrawDebug = false;

    // --- inspection ------------------------------------------------------------------------------
    uint32_t GetRoot() const { return m_dwRoot; }
    const CQuadNode* GetNode(uint32_t dwNode) const { return m_Nodes.GetLive(dwNode); }
    // The four children of a node (top-left, top-right, bottom-left, bottom-right); false for a leaf.
    bool GetChildren(uint32_t dwNode, uint32_t adwChildren[4]) const;
    // Leaf lookup: the deepest node holding p (closed squares) that has no children or is no more
    // than twice d on a side; NONE outside the map.
    uint32_t FindLeaf(SPoint2D p, float d) const;
    // Whether a leaf is free: passable and touched by no obstacle.
    bool IsFree(uint32_t dwNode) const;
    // Nodes in the tree, leaves included.
    uint32_t GetNodeCount() const { return m_Nodes.GetUsed(); }
    const SRect2D GetMapRect() const { return {m_fTop, m_fLeft, m_fTop - m_fSize, m_fLeft + m_fSize}; }
    int32_t GetFileFormat() const { return m_nFileFormat; }

private:
    // --- tree upkeep (CObstacleMap_Tree.cpp) ---
    uint32_t NewNode(uint32_t dwParent, int nX, int nY);
    void FreeSubtree(uint32_t dwNode);
    void FreeChildren(uint32_t dwNode);
    bool Split(uint32_t dwNode);
    void TryMerge(uint32_t dwNode);
    void RefreshFree(uint32_t dwNode);
    void SetPassableBelow(uint32_t dwNode, bool bPassable);
    void SetTerrain(uint32_t dwNode, const SRect2D& rc, bool bPassable);
    void AddPolygonBelow(uint32_t dwNode, CObstaclePolygon* pPolygon);
    void AddPolygon(uint32_t dwNode, CObstaclePolygon* pPolygon);
    void RemovePolygon(uint32_t dwNode, CObstaclePolygon* pPolygon);
    uint32_t GetChild(uint32_t dwNode, int i) const;

    // --- queries (CObstacleMap_Queries.cpp) ---
    bool ListsObstacleOfKey(uint32_t dwNode, int32_t nKey) const;
    void CollectBlockedRects(uint32_t dwNode, const SRect2D* pRect, CDynArray<SRect2D>& out) const;
    void CollectObstaclesInRect(uint32_t dwNode, const SRect2D& rc, int32_t nIgnoreKey,
                                CDynArray<CObstaclePolygon*>& out) const;
    bool IsNodePassageFree(uint32_t dwNode, float fWidth, SPoint2D a, SPoint2D b, int32_t nIgnoreKey) const;

    // --- path search (CObstacleMap_Path.cpp) ---
    bool IsGoal(uint32_t dwNode) const;
    uint32_t FindNeighbourAcross(uint32_t dwNode, int nSide) const;
    void CollectNeighbours(uint32_t dwNode, float fWidth, CDynArray<uint32_t>& out) const;
    void CollectAlongSide(uint32_t dwNode, int nSide, const SRect2D& rcFrom, float fWidth,
                          CDynArray<uint32_t>& out) const;
    void HeapPush(uint32_t dwNode);
    uint32_t HeapPop();
    void HeapMoveUp(int nIndex);
    void ResetSearchState();

    // --- file (CObstacleMap_File.cpp) ---
    uint32_t GetRecordLength(uint32_t dwNode) const;
    void WriteRecord(uint32_t dwNode, uint8_t*& p) const;
    bool ReadFailed();
    void AddAllObstacles();

    uint32_t m_dwSearch = 0;
    std::vector<uint32_t> m_aHeap; // 1-based: slot 0 unused
    int m_nHeapCount = 0;
    // Every obstacle by its key; owns the polygons. Within a key, in the order added.
    std::multimap<int32_t, CObstaclePolygon*> m_Obstacles;
    // For each leaf, the obstacles that touch it.
    CNodeObstacleTable m_NodeObstacles;
    CPagedPool<CQuadNode> m_Nodes;
    struct SChildren
    {
        uint32_t m_adwNodes[4];
    };
    CPagedPool<SChildren> m_Children;
    uint32_t m_dwRoot = CQuadNode::NONE;
    float m_fTop;
    float m_fLeft;
    float m_fSize;
    float m_fMinNodeSize = 1.0f;
    int32_t m_nFileFormat = 0;
    CDynArray<CObstaclePolygon*> m_aGoalObstacles{1};
    uint32_t m_dwGoalNode = CQuadNode::NONE;
    // Scratch lists of the queries.
    mutable CDynArray<SRect2D> m_aScratchRects{16};
    mutable CDynArray<CObstaclePolygon*> m_aScratchObstacles{16};
    CDynArray<uint32_t> m_aNeighbours{16};
};
