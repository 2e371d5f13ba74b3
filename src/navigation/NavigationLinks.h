#pragma once

#include "core/CDynArray.h"
#include "core/Geometry2D.h"

#include <cstdint>

class CEntity;
class CEntityContourMaps;
class CGraphSearch;
class CNodeStore;
class CVectorMap;

// What the exit tests need to know of an entity: its height band and its outline.
struct SNavEntityOutline
{
    float fBase = 0.0f;   // position z plus the current model's base offset
    float fHeight = 0.0f; // full height; the band is the open interval (base - h, base + h)
    bool bExplicitRadius = false;
    float fRadius = 0.0f; // the disc's radius when bExplicitRadius
    // Otherwise the footprint polygons, each as (first point, count) into aPoints.
    CDynArray<SPoint2D> aPoints{32};
    CDynArray<int32_t> aPolygonStarts{4};
    CDynArray<int32_t> aPolygonCounts{4};
};

// How the vector maps reach what lies outside the navigation folder: the world's landscape map,
// the ground, the entities with walkable surfaces and the manager's path engine. The application
// fills these when a world comes; tests fill them with fakes. A null link means the service is
// absent, and the caller answers as the absent service says in each comment. Main thread only.
struct SNavigationLinks
{
    // The landscape vector map of the world (the navigation manager's), or null.
    CVectorMap* (*pfnGetLandscapeMap)() = nullptr;
    // Terrain height at a ground point; absent: 0.
    float (*pfnGetGroundHeight)(float x, float y) = nullptr;
    // Surface height of a contour map's owner at a point; false when the point is not on that
    // surface (the ground height is used then). Absent: the ground.
    bool (*pfnGetContourHeight)(const CEntityContourMaps* pOwner, int32_t nContour, SPoint2D p,
                                float& fHeight) = nullptr;
    // The walkable surface maps of the entity of a thing id when it exists and is not removed from
    // the world; the count (0 none). Absent: 0.
    int32_t (*pfnGetSurfaceMaps)(int32_t nThingId, CVectorMap* const*& ppMaps) = nullptr;
    // The exit tests' view of an entity; false when it has none. Absent: false.
    bool (*pfnGetEntityOutline)(const CEntity* pEntity, SNavEntityOutline& outline) = nullptr;
    // Bounding rectangle of the footprint of the entity of a thing id; false when there is no such
    // entity. Absent: false.
    bool (*pfnGetFootprintRect)(int32_t nThingId, SRect2D& rc) = nullptr;
    // First and last contour point of an exit of a contour of the owner's current model; false
    // when it has none. Absent: false.
    bool (*pfnGetContourExit)(const CEntityContourMaps* pOwner, int32_t nContour, int32_t nExit,
                              int32_t& nFirst, int32_t& nLast) = nullptr;
    // Whether the entity of a thing id closes the way for good (a wall does, an opening gate does
    // not); false when there is no such entity. Absent: no entity.
    bool (*pfnIsPermanentObstacle)(int32_t nThingId, bool& bPermanent) = nullptr;
    // The navigation manager's path engine, which link pruning runs; null when absent.
    CGraphSearch* (*pfnGetGraphSearch)() = nullptr;
    // The node store that every vector map of the world shares (the navigation manager's), there
    // before its landscape map is; null when absent (the landscape map's store is used then).
    CNodeStore* (*pfnGetNodeStore)() = nullptr;
    // Queues an entity whose surface maps were built while a world loaded: the navigation manager
    // links them once the world is whole. Absent: the maps are linked at once.
    void (*pfnQueueSurfaceLinks)(CEntity* pOwner) = nullptr;
};

extern SNavigationLinks g_NavigationLinks;

// Shorthands that answer the absent service.
CVectorMap* GetLandscapeVectorMap();
float GetNavGroundHeight(SPoint2D p);
// The thing id of an entity, -1 for none.
int32_t GetNavThingId(const CEntity* pEntity);
