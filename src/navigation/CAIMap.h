#pragma once

// The navigation folder: the navigation manager CAIMap of an area, the vector map of cells, nodes
// and links, the obstacle quadtree, their files, the saved maps of a game and the path search. It may
// use units and the folders below them; the debug drawing reads the camera through a reviewed way up.
//
// The navigation map manager of a loaded area: every place, passage and path query of the game goes
// through it. It owns the landscape vector map (read from the area's ".vm" file, or built from the
// grid, the area's boundary and the steep terrain of the obstacle map, then written), the obstacle
// quadtree when that kind is in force, the node store that every vector map of the world shares,
// the path engine with its cache, and the footprints of buildings as obstacles under their thing
// ids. A member of the computer players' root, so every loaded world has its own; the navigation
// code finds it through GetWorldAIMap. Main thread only; the scratch lists make the queries
// non-reentrant.

#include "core/CDynArray.h"
#include "core/CTreeMap.h"
#include "core/CVector3.h"
#include "core/Geometry2D.h"
#include "navigation/SWayPoint.h"
#include "units/SNavPoint.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CEntity;
class CWorld;
class CGraphSearch;
class CNodeStore;
class CObstacleMap;
class CVectorMap;

class CAIMap
{
public:
    // The map kinds.
    enum EMapType : int32_t
    {
        amtVECTOR = 0,
        amtOBSTACLE = 1,
    };

    // Cells of the landscape vector map are at least this wide.
    static constexpr float CELL_SIZE = 35.0f;
    // Steeper ground than this, in degrees, blocks.
    static constexpr float MAX_SLOPE_DEGREES = 50.0f;

    CAIMap();
    virtual ~CAIMap();
    CAIMap(const CAIMap&) = delete;
    CAIMap& operator=(const CAIMap&) = delete;

    // --- life cycle ----------------------------------------------------------------------------
    // Takes the requested map kind (SelectAIMapType) and loads or builds the maps of the loaded
    // world's landscape (LoadMaps); nothing without a loaded landscape.
    void Init();
    // Frees the maps (FreeMaps).
    void Clear();
    // The maps of a landscape of the given side whose files are named by sBase (the landscape file's
    // folder and title, without extension; empty: no files), with the boundary polygon (none for a
    // count below 3). The kind in force decides which map is made. False when the side gives no
    // cell.
    bool LoadMaps(float fSide, const std::string& sBase, const SPoint2D* pBoundary, int nBoundary);
    // Builds the vector map without files (tests and benches): LoadMaps with no base name.
    bool Build(float fSide, const SPoint2D* pBoundary, int nBoundary);
    // Deletes the maps and the boundary, empties the path engine's pool and the path cache.
    void FreeMaps();

    // --- places ----------------------------------------------------------------------------------
    // The vector map a point lies on: the landscape map for owner -1, else the owner entity's
    // surface map m_nSurface; null when that entity is gone, dead or has no such surface.
    CVectorMap* GetEntitySurfaceMap(const SNavPoint& p) const;
    // Strictly inside the landscape and, with a boundary, strictly inside it (a point on an edge or
    // within 0.001 of the first vertex is outside).
    bool IsInsideMap(SPoint2D p) const;
    bool IsPlaceFreeForBuilding(float fSize, const SNavPoint& p, bool bAllowOutside) const;
    bool IsPlaceFree(bool bSkip, float fSize, const SNavPoint& p, const CEntity* pIgnore,
                     bool bAllowOutside) const;
    bool IsPassageFree(bool bSkip, float fWidth, float fZ, const SNavPoint& from, const SNavPoint& to,
                       const CEntity* pIgnore, bool bCheckDestInside);
    // The place of a ground point: on the first walkable surface that holds it, else the landscape.
    SNavPoint GetNavPoint(SPoint2D p);
    // Whether a walker of the radius may stand at p, and on which surface (into out). False for a
    // null out; out is unchanged when false on the vector kind.
    bool FindFreeNavPoint(SPoint2D p, float fRadius, SNavPoint* pOut);

    // --- paths -----------------------------------------------------------------------------------
    // Whether a walker of the width gets from one place to the other; the path's points (node
    // positions, then the target) are appended to pOut when given. bDirect: the target alone. The
    // ignored entity counts only while it is registered in the map; when it holds handicaps on the
    // target's map the path ends at the entity itself.
    bool FindPath(bool bDirect, float fWidth, const SNavPoint& from, const SNavPoint& to,
                  const CEntity* pIgnore, CDynArray<SPoint2D>* pOut);
    // The same between nodes for a radius, through blocked links when asked (no cache then).
    bool FindNodePath(float fRadius, const SNavPoint& from, const SNavPoint& to, bool bThroughBlocked,
                      CDynArray<SPoint2D>* pOut);
    // The place nearest `wanted` along the path from `from` (through blocked links) where a walker
    // of the radius may stand and that it reaches without blocked links; false (out unchanged) when
    // there is none.
    bool GetNearestPassabilityPoint(float fRadius, const SNavPoint& from, SPoint2D wanted, SNavPoint& out);

    // --- obstacles -------------------------------------------------------------------------------
    // A footprint's polygons (each as its points and count) as obstacles of the owner key (a thing
    // id): on the vector kind handicaps, with links unless bNoLinks, to every node around rather
    // than the nearest three with bFullLinks. Empties the path cache.
    void AddObstacles(int32_t nKey, const SPoint2D* const* ppPolygons, const int32_t* pnCounts, int nPolygons,
                      bool bNoLinks, bool bFullLinks);
    // Removes every obstacle of the key; empties the path cache.
    void RemoveObstacles(int32_t nKey);
    // Forgets every cached path (the obstacle changes do this themselves).
    void ClearPathCache();
    // Height-field cells x0 <= x < x1, y0 <= y < y1 changed: the obstacle kind marks their slope
    // again; the vector kind keeps its terrain handicaps.
    void RebuildObstaclesInRect(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1);
    // Appends to out, as rectangles with no entity, the terrain-blocked areas of the map in force
    // that meet the rectangle; nothing unless bEnabled.
    void GetObstaclesInRect(bool bEnabled, const SRect2D& rc, CDynArray<SWayPoint>& out);
    // Links the surfaces of the entities placed while the world loaded (and of a saved game's,
    // which registers them again first): the landscape map's pending handicaps, then each pending
    // entity's surface maps.
    void LinkEntitySurfaces();
    // An entity whose surface maps were built but not yet linked; kept by thing id until
    // LinkEntitySurfaces.
    void AddPendingSurfaces(int32_t nThingId);
    const std::vector<int32_t>& GetPendingSurfaces() const { return m_aPendingSurfaces; }
    // Drops the pending list: the maps it named are gone (built again with their links).
    void ForgetPendingSurfaces() { m_aPendingSurfaces.clear(); }

    // --- the map as a whole ---------------------------------------------------------------------
    // The boundary's bounding rectangle, else the landscape's.
    SRect2D GetMapRect() const;
    // The middle of the landscape at ground height.
    CVector3 GetMapCentre() const;
    // The diagonal of GetMapRect: the scale of the distances the host sends its clients.
    float GetMapDiagonal() const;
    float GetSide() const { return m_fSide; }

    // --- slope -----------------------------------------------------------------------------------
    // Whether the slope block (bx, by) of the scan window is walkable: no cell in it has two corners
    // whose height difference over the cell size is steeper than MAX_SLOPE_DEGREES.
    bool IsSlopeBlockPassable(int32_t nBlockX, int32_t nBlockY) const;
    // Fills the obstacle map (made for the map square when there is none) from the landscape's
    // slope and writes its ".ai" file; a map made here for the purpose is deleted again.
    void BuildObstaclesFromSlope();

    // --- debug and console ---------------------------------------------------------------------
    // The debug view, once per update of the computer players' root.
    void DrawDebugInfo();
    // "CreateAIMap", "SelectAIMapType", "DrawObstacle" and "DrawVectorMap", once for the program.
    void RegisterConsoleCommands();

    // --- accessors -------------------------------------------------------------------------------
    int32_t GetMapType() const { return m_nMapType; }
    CVectorMap* GetVectorMap() const { return m_pVectorMap.get(); }
    CObstacleMap* GetObstacleMap() const { return m_pObstacleMap; }
    CGraphSearch& GetSearch() { return *m_pSearch; }
    CNodeStore& GetNodeStore() { return *m_pNodeStore; }
    int GetBoundaryCount() const { return m_aBoundary.GetSize(); }
    const SPoint2D* GetBoundary() const { return m_aBoundary.GetData(); }
    int GetCachedPathCount() const { return m_PathCache.GetCount(); }
    // Searches run since construction (the cache answers the others).
    uint32_t GetSearchCount() const { return m_nSearches; }
    // How the maps came at the last LoadMaps: read from files, or built (and written).
    bool WasVectorMapRead() const { return m_bVectorMapRead; }
    bool WasObstacleMapRead() const { return m_bObstacleMapRead; }
    // The files of the last LoadMaps ("" without files).
    const std::string& GetVectorMapFile() const { return m_sVectorMapFile; }
    const std::string& GetObstacleMapFile() const { return m_sObstacleMapFile; }
    // The frame's path time and the largest so far, in microseconds.
    uint64_t GetCurrentPathTime() const { return m_i64CurrPFTicks; }
    uint64_t GetMaxPathTime() const { return m_i64MaxPFTicks; }

    // The map kind the next Init takes, as the console gives it: kind + 1 (1 vector, 2 obstacle).
    // Shared by every manager: a request lasts across worlds.
    static int32_t s_nRequestedMapType;
    // The drawing control of the vector map's debug view, shared by every manager: the console
    // entry outlives the areas.
    static float s_fDrawVectorMap;
    // The manager whose landscape map is being built (null otherwise): the map is the world's
    // landscape map before the world holds the manager.
    static CAIMap* s_pBuilding;

    // Where the maps of an area are kept when the landscape's folder cannot be written:
    // $XDG_CACHE_HOME/Tarvel/Castelon/Areas/<area>/ ($HOME/.cache without XDG_CACHE_HOME); "" when
    // neither is set.
    static std::string GetCacheFolder(const std::string& sArea);

private:
    // The path cache's key: start node (high word) | goal kind (bit 31) | goal (node handle, or the
    // thing id of an entity goal).
    static int64_t MakePathKey(uint32_t dwStart, bool bEntityGoal, uint32_t dwGoal);
    static bool LessPathKey(const int64_t* a, const int64_t* b);
    // The cached node chain of the key (start first, goal last; empty for a failed search), running
    // the search when the key is new. False when the search failed.
    bool SearchCached(int64_t nKey, uint32_t dwStart, const CDynArray<SPoint2D>*& pChain);
    // One caller's path from a chain: the start node left out when `from` lies within fNear of it,
    // then the target.
    static void AppendPath(const CDynArray<SPoint2D>& chain, SPoint2D from, float fNear, SPoint2D to,
                           CDynArray<SPoint2D>& out);
    // The tick counters after a path query that began at the counter value given.
    void UpdatePathTime(int64_t nStart);
    // The ignored entity of a query: null unless it is registered in the map.
    static const CEntity* RegisteredOrNull(const CEntity* pEntity);

    // Files: the vector map read, or built and written; the obstacle map read, or made from the slope
    // and written. The vector map's build takes its steep ground from the obstacle map and lets it
    // go again. LoadObstacleMap is false, with no obstacle map, when its root cannot be made.
    bool LoadVectorMap(float fSide);
    bool LoadObstacleMap();
    // Reads the current file of the extension (FindCurrentFile) with the reader and names it in
    // sFile; true when read. Without a current file, or when the reader refuses it, the map is to be
    // built again: one log line says so (the text log and the debug output; none without files) and
    // sFile is emptied.
    bool ReadCurrentFile(const char* pszExtension, std::string& sFile,
                         const std::function<bool(const std::string&)>& read) const;
    // Reads or writes a map file beside the landscape, or in the cache folder when that folder
    // cannot be written. A file is current when it is not older than the landscape file.
    std::string FindCurrentFile(const char* pszExtension) const;
    bool WriteMapFile(const char* pszExtension, const uint8_t* pData, size_t nSize);
    // The obstacle map's slope marking over cells [x0, x1) x [y0, y1).
    void MarkSlopeInRect(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1);
    void SetSlopeScanWindow();

    static void OnCreateAIMap(void* pValue, void* pContext);
    static void OnSelectAIMapType(void* pValue, void* pContext);
    static void OnDrawObstacle(void* pValue, void* pContext);
    static void OnDrawVectorMap(void* pValue, void* pContext);

    CTreeMap<int64_t, int32_t> m_PathCache;
    // The node chains of the cache's entries; entries up to m_nCachedPaths are in use, the rest keep
    // their storage for the next ones.
    std::vector<CDynArray<SPoint2D>> m_aCachedPaths;
    int32_t m_nCachedPaths = 0;
    uint64_t m_i64MaxPFTicks = 0;
    uint64_t m_i64CurrPFTicks = 0;
    int32_t m_nPathFrame = -1;
    uint32_t m_nSearches = 0;
    int32_t m_nMapType = amtVECTOR;
    CDynArray<uint32_t> m_aPathNodes{10};
    int32_t m_nSlopeStep = 1;
    float m_fSlopeCellSize = 1.0f;
    CDynArray<int32_t> m_aCandidateIds{10};
    CDynArray<SPoint2D> m_aScratchPath{10};
    CDynArray<SPoint2D> m_aScratchChain{20};
    CDynArray<SRect2D> m_aScratchRects{10};
    std::vector<int32_t> m_aPendingSurfaces;
    // Declared before the maps: the vector maps free their nodes into the store when they go.
    std::unique_ptr<CNodeStore> m_pNodeStore;
    std::unique_ptr<CGraphSearch> m_pSearch;
    uint16_t m_wScanX0 = 0, m_wScanY0 = 0;
    uint16_t m_wScanX1 = 0, m_wScanY1 = 0;
    uint16_t m_wBlocksX = 0, m_wBlocksY = 0;
    // The playable area's boundary, counter-clockwise from its lowest vertex.
    CDynArray<SPoint2D> m_aBoundary{16};
    std::unique_ptr<CVectorMap> m_pVectorMap;
    CObstacleMap* m_pObstacleMap = nullptr; // owned
    float m_fMinNodeSize = 1.0f;
    // The landscape's side, and the base name of its map files ("" without files).
    float m_fSide = 0.0f;
    std::string m_sBase;
    std::string m_sVectorMapFile, m_sObstacleMapFile;
    bool m_bVectorMapRead = false;
    bool m_bObstacleMapRead = false;

    // ---- the boundary's inner cells (CAIMap_InnerCells.cpp) ----
    // A coarse grid over the map whose cells are marked when they lie wholly inside the boundary
    // and farther than a margin from it: a point in a marked cell is inside without the walk round
    // the polygon that every unit's every sub-step would otherwise take. Made with the boundary,
    // emptied with it.
    void MakeInnerCells();
    bool IsInInnerCell(SPoint2D p) const;
    std::vector<uint8_t> m_abInnerCells;
    float m_fInnerCellSize = 0.0f;
};

// The navigation map manager of the loaded world; null without a world, a computer players' root
// or a map.
CAIMap* GetAIMap();
// The navigation map manager of a world, whether or not its maps are there yet; null for a null
// world and one without a computer players' root.
CAIMap* GetWorldAIMap(CWorld* pWorld);

// The door behind GetWorldAIMap: the computer players' root owns the manager and lies above the
// navigation folder, so the root fills this when it is made (every world that holds a root has had
// one made); null until then.
extern CAIMap* (*g_pfnGetWorldAIMap)(CWorld& world);
