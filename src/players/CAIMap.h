#pragma once

// The navigation map manager of a loaded area, in its least form: the landscape vector map built
// without files (a grid of cells of 35 over the whole landscape, the area's boundary as its
// contour, then its links), the node store that every vector map of the world shares, the path
// engine that link pruning runs, the footprints of buildings as handicaps under their thing ids,
// and the debug view ("DrawVectorMap"). A member of the computer players' root, so every loaded
// world has its own. Main thread only.

#include "core/CDynArray.h"
#include "core/Geometry2D.h"

#include <cstdint>
#include <memory>

class CGraphSearch;
class CNodeStore;
class CVectorMap;

class CAIMap
{
public:
    // The map kinds; only the vector map is built here.
    enum EMapType : int32_t
    {
        amtVECTOR = 0,
        amtOBSTACLE = 1,
    };

    CAIMap();
    virtual ~CAIMap();
    CAIMap(const CAIMap&) = delete;
    CAIMap& operator=(const CAIMap&) = delete;

    // Builds the landscape map of the loaded world (its side and the current area's boundary);
    // nothing without a loaded landscape.
    void Init();
    // Builds the landscape map of a square of the side at (0, 0) with the boundary polygon (none
    // for a count of 0), replacing the one there was. False when the side gives no cell.
    bool Build(float fSide, const SPoint2D* pBoundary, int nBoundary);
    // Frees the maps.
    void Clear();

    // A footprint's polygons (each as its points and count) as handicaps of the owner key: links
    // are built unless bNoLinks, to every node around rather than the nearest three with bFullLinks.
    void AddObstacles(int32_t nKey, const SPoint2D* const* ppPolygons, const int32_t* pnCounts, int nPolygons,
                      bool bNoLinks, bool bFullLinks);
    // Removes every handicap of the key.
    void RemoveObstacles(int32_t nKey);

    // The debug view, once per update of the computer players' root.
    void DrawDebugInfo();
    // "DrawVectorMap": the size class of the nodes to draw, as a radius; negative is off.
    void RegisterConsoleCommands();

    int32_t GetMapType() const { return m_nMapType; }
    CVectorMap* GetVectorMap() const { return m_pVectorMap.get(); }
    CGraphSearch& GetSearch() { return *m_pSearch; }
    CNodeStore& GetNodeStore() { return *m_pNodeStore; }
    int GetBoundaryCount() const { return m_aBoundary.GetSize(); }
    const SPoint2D* GetBoundary() const { return m_aBoundary.GetData(); }

    // The drawing control of the vector map's debug view, shared by every manager: the console
    // entry outlives the areas.
    static float s_fDrawVectorMap;
    // The manager whose landscape map is being built (null otherwise): the map is the world's
    // landscape map before the world holds the manager.
    static CAIMap* s_pBuilding;

private:
    static void OnDrawVectorMap(void* pValue, void* pContext);

    int32_t m_nMapType = amtVECTOR;
    // Declared before the map: the map frees its nodes into the store when it goes.
    std::unique_ptr<CNodeStore> m_pNodeStore;
    std::unique_ptr<CGraphSearch> m_pSearch;
    std::unique_ptr<CVectorMap> m_pVectorMap;
    // The playable area's boundary, counter-clockwise from its lowest vertex.
    CDynArray<SPoint2D> m_aBoundary{16};
};
