#pragma once

#include "core/CDynArray.h"
#include "core/Geometry2D.h"
#include "core/SMatrix2.h"
#include "navigation/CHandicap.h"
#include "navigation/CNodeStore.h"
#include "navigation/CPagedPool.h"
#include "navigation/SPolyline.h"
#include "navigation/SizeClasses.h"
#include "navigation/VectorMapRecords.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class CEntity;
class CEntityContourMaps;
struct SModelContour;
struct SNavEntityOutline;

// The passage test's own crossing rule for two segments: a proper crossing and an overlap along
// one line cross, a touch at one point does not.
bool PassageSegmentsCross(SPoint2D a, SPoint2D b, SPoint2D c, SPoint2D d);
// Whether the corridor quad overlaps the closed rectangle: a corner in it, an edge crossing a side,
// or the rectangle's lower-left corner inside the quad.
bool QuadOverlapsRect(const SPoint2D aQuad[4], const SRect2D& r);

// A cell and its column and row; (-1, -1) when there is none.
struct SCellCoord
{
    int32_t nCol;
    int32_t nRow;
};

// The position of one walk over the cells under a rectangle (CVectorMap::BeginCellRange). Each
// walk keeps its own, so a walk begun inside another (a passage test inside a removal) leaves the
// outer walk where it was.
struct SCellRange
{
    int32_t nStartCol = 0, nStartRow = 0;
    int32_t nEndCol = -1, nEndRow = -1;
    int32_t nCol = 0, nRow = 0;
    bool bSingleCell = false;
};

// The grid of a landscape map: its origin, the side of its square and the cells on a side. A dump
// is taken only when it carries the grid the landscape asks for.
struct SVectorMapGrid
{
    SPoint2D vOrigin;
    float fSide;
    uint32_t dwCells;
};

// A navigation map of type 0: a square walkable area cut into a square grid of cells. Each cell
// keeps nodes per unit size class and the handicaps (obstacle shapes) that touch it; nodes of one
// class are joined by links that a walker of that class can follow in a straight line.
//
// Two roles: the landscape map, which covers the whole landscape with cells of at least 35.0 and
// whose contour is the playable boundary; and contour maps, one cell each, the walkable surfaces of
// buildings, which move with their entity (SetPlacement) and have exits onto the map below and
// border segments (the contour edges that are not exits).
//
// Nodes live in a node store shared by all maps of a world (see CNodeStore) and are named by
// handle. Cell indexes are row * columns + column, columns growing with x and rows with y; -1 is
// no cell. Coordinates are world x and y in single precision.
//
// Main thread only. The builds and searches share g_NavContext and must not nest.
class CVectorMap
{
public:
    // Cell walks stop after this many cells.
    static constexpr int32_t MAX_WALK_CELLS = 100000;
    // Shortest passage that is tested at all.
    static constexpr float MIN_PASSAGE = 0.01f;
    // Heights within this of an exit's (or a surface's) count as on it.
    static constexpr float HEIGHT_BAND = 1.5f;
    // Whether the landscape map's build and dump report their progress to the debug output (about
    // sixty lines a map); off unless the owner turns it on (the setting "Debug/NavigationTrace").
    static bool s_bTraceProgress;

    CVectorMap();
    ~CVectorMap();
    CVectorMap(const CVectorMap&) = delete;
    CVectorMap& operator=(const CVectorMap&) = delete;

    // --- life cycle --------------------------------------------------------------------------
    // Empties a new map. Its nodes go to the given store, which must outlive the map; null gives
    // the map a store of its own (a map that links to no other). The constructor runs Init with no
    // store; an owner runs it again, before anything else, to hand over the world's store.
    void Init(CNodeStore* pStore = nullptr);
    // Back to the state after Init, except that the scratch arrays, the pools' page shifts, the
    // placement, the owner and the contour index stay. The nodes and the contour stay too: grid
    // building and the dump reader deal with them.
    void Clear();

    // The size class of a walker's radius (half its width): below 0.7 is 0, below 1.5 is 1, else 2.
    static int GetSizeClass(float fRadius);

    // --- grid and cells ----------------------------------------------------------------------
    // Empties the map (Clear) and lays a grid of n x n empty cells over the square of the given
    // side from the origin. No nodes are placed. False, with no cells, for n = 0, a side that is
    // not a positive finite number or an exhausted heap. Grid building (InitGrid) starts here.
    bool SetGrid(SPoint2D vOrigin, float fSide, uint32_t dwCells);
    bool IsInside(SPoint2D p) const;
    SCellCoord GetCellOfPoint(SPoint2D p) const;
    // The same on a grid given by its numbers: columns and rows of cells from the origin, the
    // square's size and the inverse of a cell's size.
    static SCellCoord GetGridCellOfPoint(SPoint2D vOrigin, SPoint2D vSize, SPoint2D vInvCellSize,
                                         uint32_t dwCol, uint32_t dwRol, SPoint2D p);
    int32_t GetCellIndex(int32_t nCol, int32_t nRow) const;
    int32_t GetCellIndexOfPoint(SPoint2D p) const;
    int32_t GetCellCount() const { return static_cast<int32_t>(m_dwCol * m_dwRol); }
    SVectorMapCell* GetCell(int32_t nIndex) const
    {
        return nIndex >= 0 && nIndex < GetCellCount() ? &m_pCells[nIndex] : nullptr;
    }
    // The cell's rectangle.
    SRect2D GetCellRect(int32_t nCol, int32_t nRow) const;
    // The walk over the cells covering a rectangle, row after row: the first cell's index, or -1
    // when a corner of the rectangle lies outside the map (nothing to walk). A one-cell map walks
    // its one cell for any rectangle. Callers stop after MAX_WALK_CELLS.
    int32_t BeginCellRange(const SRect2D& rc, SCellRange& range) const;
    int32_t NextCellInRange(SCellRange& range) const;
    // The points of border segment i (two), null beyond.
    const SPoint2D* GetBorderSegment(uint32_t i) const;
    // The first exit whose run holds both contour points of the edge (i, j).
    bool FindExitOfEdge(int32_t i, int32_t j, int32_t* pExit) const;

    // --- nodes in cells -----------------------------------------------------------------------
    // A new node of this map (mark clear, no links, path slot -1); 0 when the store is full.
    uint32_t NewNode(SPoint2D p, uint32_t dwFlags);
    // Unlinks the node and returns it to the store.
    void FreeNode(uint32_t dwNode);
    bool AddNodeToCell(int nClass, uint32_t dwNode, int32_t* pCell);
    // The cell that lists the node (and its class there): the cell of its position, or for a border
    // node one of the cells BORDER_CELL_STEPS away from it; -1 when none does.
    int32_t FindNodeCell(uint32_t dwNode, int* pClass) const;
    // A border node on a cell side may fall, by rounding, into the cell left of, below or
    // below-left of the one that stores it: these steps (column, row) from its position's cell.
    static constexpr int32_t BORDER_CELL_STEPS[5][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}};
    void GetCellNodes(int32_t nCol, int32_t nRow, int nClass, CDynArray<uint32_t>& out) const;
    void GetNeighbourhoodNodes(int32_t nCol, int32_t nRow, int nClass, CDynArray<uint32_t>& out) const;
    // Nodes this map has made and not freed.
    uint32_t GetNodeCount() const;

    // --- placement of a contour map ------------------------------------------------------------
    void SetPlacement(SPoint2D vPosition, const SMatrix2& mRotation);
    // Height of a point on this map: the owner's surface for a contour map, else the ground.
    float GetHeightAt(SPoint2D p) const;

    // --- a walkable surface of a building ------------------------------------------------------
    // Builds this freshly initialised map from contour n of the owner's current model, placed at
    // the position with the rotation (rows (cos h, sin h), (-sin h, cos h)): one cell of the larger
    // side of the placed outline's bounds at their lower-left corner, the contour nodes, a node pair
    // across each exit, a border segment for each outline edge outside every exit (from its far
    // end back) and an ownerless polygon handicap for each hole. No links: BuildLinksForLandscape
    // makes them. Nothing for contour -1 or no owner.
    void BuildFromModelContour(CEntityContourMaps* pOwner, int32_t nContour, SPoint2D vPosition,
                               const SMatrix2& mRotation);
    // The same from a contour already taken from the model (exits naming a point past the outline
    // are left empty).
    void BuildFromContour(const SModelContour& contour, CEntityContourMaps* pOwner, int32_t nContour,
                          SPoint2D vPosition, const SMatrix2& mRotation);

    // --- shapes --------------------------------------------------------------------------------
    bool IsInsideContour(SPoint2D p) const;
    // Replaces the contour with a copy of the points.
    bool SetContour(const SPoint2D* pPoints, uint32_t dwCount);

    // --- registration and placement tests ---------------------------------------------------
    void CollectHandicapCells(const CHandicap& handicap, CDynArray<int32_t>& cells) const;
    bool RegisterHandicapInCells(CHandicap& handicap);
    void GetOwnersAtPoint(SPoint2D p, CDynArray<int32_t>& owners) const;
    bool IsDiscFreeForBuilding(float fRadius, SPoint2D p, bool bSkipContour) const;
    bool IsDiscFree(float fRadius, SPoint2D p, CDynArray<int32_t>& owners) const;
    bool IsPolygonInExit(const CEntity* pEntity, const SRect2D& rc, const SPoint2D* pPoints,
                         uint32_t dwCount) const;
    bool IsEntityInExit(const CEntity* pEntity, SPoint2D p) const;
    // The exit tests on an outline already taken from an entity.
    bool IsPolygonInExit(const SNavEntityOutline& band, const SRect2D& rc, const SPoint2D* pPoints,
                         uint32_t dwCount) const;
    bool IsOutlineInExit(const SNavEntityOutline& outline, SPoint2D p) const;
    CVectorMap* FindMapUnder(uint32_t dwNode, float z);
    CVectorMap* FindForeignNodeMap(uint32_t dwNode);
    bool RemoveForeignNode(uint32_t dwNode);
    bool MarkEntityNodes(int32_t nThingId, int nValue);
    CHandicap* FindHandicapOfNode(uint32_t dwNode, int32_t* pIndex) const;

    // --- passage and place tests ---------------------------------------------------------------
    bool IsPassageFree(float fRadius, float fHeight, SPoint2D vFrom, SPoint2D vTo, const CEntity* pIgnore,
                       bool bCheckDestination, CHandicap** ppBlocker);
    bool IsPlaceFree(float fRadius, SPoint2D p, const CEntity* pIgnore, bool bSkipContour) const;

    // --- node and link upkeep -------------------------------------------------------------------
    void CreateCornerNodes();
    void BuildLinksForCell(int32_t nCell);
    void OptimizeLinks(const CDynArray<uint32_t>& nodes);
    void LinkHandicap(CHandicap* pHandicap);
    void AddSegmentNodes(CHandicap* pHandicap, int nClass, SPoint2D p, SPoint2D q, bool bLink);
    void AddSegmentNodesNearest(CHandicap* pHandicap, int nClass, SPoint2D p, SPoint2D q, bool bLink,
                                const CDynArray<uint32_t>& leaveOut);

    // --- nodes, links and path ends -----------------------------------------------------------
    bool CanLinkNodes(float fRadius, uint32_t dwA, uint32_t dwB, CHandicap* pOwn, CHandicap** ppBlocker);
    void LinkNodeToAll(int nClass, uint32_t dwNode, int32_t nCell, CHandicap* pOwn);
    void LinkNodeToNearest(int nClass, uint32_t dwNode, int32_t nCell, CHandicap* pOwn,
                           const CDynArray<uint32_t>* pLeaveOut);
    static void KeepNearestCandidate(uint32_t dwNode, float fLength, bool bBlocked);
    void BuildContourNodes();
    bool InitGrid(SPoint2D vOrigin, float fSide, uint32_t dwCells);
    bool InitGridByCellSize(float fCellSize, float fSide, float fOriginX, float fOriginY);
    // The grid InitGridByCellSize lays: as many whole cells of the size as fit the side (at least
    // one). False when there is none.
    static bool GetGridByCellSize(float fCellSize, float fSide, SPoint2D vOrigin, SVectorMapGrid& grid);
    void BuildExitNodes();
    void AddInnerExitNodesToCells();
    void LinkExitsToOuterMaps();
    bool AddOuterNodeToMap(uint32_t dwNode, float fHeight, int nClass);
    void BuildLinksForLandscape();
    uint32_t FindNearestReachableNode(float fRadius, SPoint2D p);
    uint32_t FindPathEndNode(float fRadius, SPoint2D p);
    void GetNodeNeighbours(uint32_t dwNode, uint32_t dwParent, CDynArray<uint32_t>& targets,
                           CDynArray<float>& costs) const;
    void DrawDebug(float fDrawClass);

    // --- handicap insertion and removal ------------------------------------------------------
    // A handicap slot (live), or null when the pool is full.
    CHandicap* NewHandicap();
    bool AddHandicap(CHandicap* pHandicap, bool bBuildLinks, bool bFullLinks, bool bPlace);
    CHandicap* AddPolygonHandicap(const SPoint2D* pPoints, uint32_t dwCount, bool bBuildLinks,
                                  bool bFullLinks, int32_t nOwnerId, bool bPlace);
    CHandicap* AddRectHandicap(const SRect2D& rc, bool bBuildLinks, bool bFullLinks);
    void LinkPendingHandicaps();
    void RemoveHandicap(CHandicap* pHandicap, uint32_t dwSlot);
    void RemoveHandicapsOfOwner(int32_t nOwnerId);
    void RemoveRectHandicapsAround(SPoint2D p, float fSize, float fUnused);
    void RemoveRectHandicapsInRect(const SRect2D& rc);
    // The handicap of a slot handed out, live or freed; null beyond.
    CHandicap* GetHandicapSlot(uint32_t dwSlot) const { return m_HandicapPool.GetSlot(dwSlot); }
    void GetOwnerlessHandicapRects(const SRect2D& rc, CDynArray<SRect2D>& out) const;

    // --- dump file (".vm") ------------------------------------------------------------------------
    // The file image of the map: grid, placement, contour, exits, every node of every cell's own
    // lists with its links, every live handicap with its ring of nodes. Empty when the heap is
    // exhausted. The landscape map reports its progress while s_bTraceProgress is on.
    std::vector<uint8_t> WriteDump() const;
    // Writes the image to the path as it stands; false when it cannot.
    bool WriteMapToFile(std::string_view path) const;
    // Fills a freshly initialised map from a file or an image. False when the file cannot be read
    // or the image is not a sound dump of the given grid: then the map is left as it was, or
    // cleared when the heap ran out midway. A sound dump keeps the graph's shape as well as its
    // bounds: every link has its twin (same blocked flag, as many times), no node is in two
    // handicaps' rings or twice in one, and a ring node is listed by the cell FindNodeCell finds.
    bool ReadMapFromFile(std::string_view path, const SVectorMapGrid& grid);
    bool ReadMapFromDump(const uint8_t* pData, size_t nLength, const SVectorMapGrid& grid);

    CNodeStore& GetNodeStore() const { return *m_pNodes; }
    // The store's id of this map, which its nodes carry.
    uint32_t GetMapId() const { return m_dwMapId; }
    // Frees every node this map made; the map keeps going under a new id.
    void ReleaseNodes();
    bool IsLandscapeMap() const;

    SPoint2D m_vOrigin;
    SPoint2D m_vSize;
    SPoint2D m_vCellSize;
    SPoint2D m_vInvCellSize;
    uint32_t m_dwCol;
    uint32_t m_dwRol;
    int32_t m_nContourIndex;
    uint32_t m_dwBorderSegments;
    uint32_t m_dwExits;
    SVectorMapExit* m_pExits;
    SPolyline** m_ppBorderSegments;
    SVectorMapCell* m_pCells;
    SPolyline m_Contour;
    CPagedPool<CHandicap> m_HandicapPool;
    CEntityContourMaps* m_pOwner;
    CDynArray<uint32_t> m_aCellNodes{10};
    SMatrix2 m_mRotation;
    CDynArray<int32_t> m_aCellIndexes{10};
    CDynArray<SPoint2D> m_aOffsetPoints{10};
    SPoint2D m_aCorners[4];
    SPoint2D m_vPosition;
    SRect2D m_rcCorridor;

private:
    void FreeExits();
    void FreeBorderSegments();
    // One border segment per contour edge that lies in no exit, in edge order, each from its far
    // end back. False, with none, when the heap is exhausted.
    bool BuildBorderSegments();
    // Sets an exit's run first..last of the placed contour, its height at the first point and the
    // bounds of the run's points; false, leaving the exit, when either end is off the contour.
    bool FillExitRun(SVectorMapExit& exit, int32_t nFirst, int32_t nLast) const;
    // Empties out and gathers the cell's own and foreign nodes of the class; false (out untouched)
    // for a cell out of range.
    bool StartCellGathering(int32_t nCol, int32_t nRow, int nClass, CDynArray<uint32_t>& out) const;
    // The first half of both disc tests: inside the square and, with a contour, strictly inside it
    // and farther than the radius from every contour edge.
    bool TestContourAdmission(float fRadius, SPoint2D p) const;
    // The part of a rectangle that lies on the map square (closed); false when none does.
    bool ClipToMap(const SRect2D& rc, SRect2D& clipped) const;
    // An exit takes part when its run is valid, its height lies strictly inside the band and its
    // bounds overlap the rectangle.
    bool IsExitUsable(const SVectorMapExit& exit, const SNavEntityOutline& band, const SRect2D& rc) const;
    // The exit tests' walk: true when an exit in the band is crossed by the outline while the contour
    // edges on either side of it are not. touches(a, b, point) says whether contour edge a->b (and,
    // for a polygon, the named contour point) meets the outline.
    template <typename FTouches>
    bool IsExitStraddled(const SNavEntityOutline& band, const SRect2D& rc, FTouches touches) const;
    // Visits, in the cell's list order, the surface maps (other than this one) of the live owners of
    // the cell's handicaps; stops when visit(map) returns true.
    template <typename FVisit>
    void ForEachOwnerSurface(const SVectorMapCell& cell, FVisit visit) const;
    // Back to no grid: no cells, zero extents, an inverse cell size of 1.
    void ResetGrid();
    // The surface maps of a live entity (none when the link is absent).
    static int32_t GetOwnerSurfaceMaps(int32_t nOwnerId, CVectorMap* const*& ppMaps);

    // Per cell, how far the whole cell lies inside the contour (-1: not wholly inside), so the
    // disc and place tests admit most points without walking the contour. Made on first use after
    // the grid, the contour or the placement changed.
    void BuildContourClearance() const;
    void InvalidateContourClearance() { m_bClearanceValid = false; }
    mutable CDynArray<float> m_aCellClearance{0};
    mutable bool m_bClearanceValid = false;

    CNodeStore* m_pNodes = nullptr;
    CNodeStore* m_pOwnStore = nullptr; // the store of a map given none
    uint32_t m_dwMapId = 0;            // this map's id in the store
};
