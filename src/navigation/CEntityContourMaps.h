#pragma once

#include "core/Geometry2D.h"
#include "core/SMatrix2.h"

#include <cstdint>
#include <vector>

class CEntity;
class CHandicap;
class CNodeStore;
class CVector3;
class CVectorMap;
struct SModelContour;

// The navigation maps of one entity's walkable surfaces (wall walks, tower tops, ramps): one
// one-cell CVectorMap per walkable contour of the entity's current model, in the contours' order,
// built from the contour and moved with the entity. Map i has contour index i and this object as
// its owner, so its heights come from the entity's model.
//
// The entity owns this object (CEntity::m_pContourMaps) and makes, rebuilds and drops it through
// CEntity::UpdateContourMaps. The maps' nodes go to the world's node store (the landscape map's);
// without a landscape map each map keeps a store of its own and links to nothing below.
//
// Main thread only.
class CEntityContourMaps
{
public:
    explicit CEntityContourMaps(CEntity* pOwner);
    ~CEntityContourMaps();
    CEntityContourMaps(const CEntityContourMaps&) = delete;
    CEntityContourMaps& operator=(const CEntityContourMaps&) = delete;

    // Destroys every map.
    void Clear();
    // One map per contour of the owner's current model, placed at the owner. With bDeferLinks the
    // maps wait for the navigation manager to link them (CAIMap::LinkEntitySurfaces, once a loaded
    // world is whole); otherwise each is linked to the landscape map at once. The new count.
    uint32_t Build(bool bDeferLinks);
    // Puts every map at the owner's placement: maps that stand elsewhere are built again there (so
    // that their points are those a fresh build gives), maps already there are linked again and
    // keep their points. Nothing when the owner's model has another number of contours than there
    // are maps (those must be rebuilt).
    void UpdatePlacement();

    CEntity* GetOwner() const { return m_pOwner; }
    uint32_t GetMapCount() const { return m_nMaps; }
    CVectorMap* const* GetMaps() const { return m_ppMaps; }
    // Map i; null beyond the count.
    CVectorMap* GetMap(uint32_t i) const { return i < m_nMaps ? m_ppMaps[i] : nullptr; }
    const SMatrix2& GetRotation() const { return m_mRotation; }

    // Contour n of the owner's current model in the frame of its heading; false when it has none.
    bool ReadContour(int32_t n, SModelContour& out) const;
    // The height of contour i's surface at the point, and whether the point lies on it (the
    // model's answer off the surface); 0 and off for a map that is not there.
    float GetContourHeight(uint32_t i, SPoint2D p, bool* pOnSurface, CVector3* pNormal) const;
    // The contour the entity stands on: of the contours whose outline holds its foot point (an
    // outline's vertices and edges count as inside), the one with the highest surface there below
    // the top of the entity's box; -1 for none.
    int32_t FindContourUnder(const CEntity* pEntity) const;
    // The first map on which a disc of the radius fits at the point; -1 for none.
    int32_t FindMapAt(float fRadius, SPoint2D p) const;
    // Whether the polygon, or the entity at the point, stands in an exit of any of the maps; false
    // for no entity.
    bool IsPolygonInExit(const CEntity* pEntity, const SRect2D& rc, const SPoint2D* pPoints,
                         uint32_t dwCount) const;
    bool IsEntityInExit(const CEntity* pEntity, SPoint2D p) const;

    // The surface edges of map i that are no exit, as two-point segments. GetBorderSegment is null
    // for a map or a segment that is not there or a null count.
    uint32_t GetBorderSegmentCount(uint32_t i) const;
    const SPoint2D* GetBorderSegment(uint32_t i, uint32_t j, uint32_t* pCount) const;
    // The obstacle shapes of map i: a slot of its handicap pool (live or freed), and the walk over
    // the live slots. Every answer is null or -1 for a map that is not there.
    CHandicap* GetHandicapSlot(uint32_t i, uint32_t dwSlot) const;
    int32_t GetFirstHandicapIndex(uint32_t i) const;
    int32_t GetNextHandicapIndex(uint32_t i, int32_t nAfter) const;

    void DrawDebug(float fDrawClass);

    // Every entity's surface maps whose nodes live in the store are destroyed (the entities keep
    // no maps until they are built again). The owner of a node store calls this before the store
    // goes, while the map that holds the exits' outer nodes is still there.
    static void ReleaseMapsOfStore(const CNodeStore* pStore);
    // The owners of every object with maps whose nodes live in the store, in no particular order.
    static void CollectOwnersOfStore(const CNodeStore* pStore, std::vector<CEntity*>& aOwners);

private:
    // The rotation of the owner's heading: rows (cos h, sin h), (-sin h, cos h), from its forward
    // axis's x and y (all zero when that axis is vertical).
    void UpdateRotation();
    SPoint2D GetOwnerPosition() const;

    CVectorMap** m_ppMaps = nullptr;
    uint32_t m_nMaps = 0;
    CEntity* m_pOwner; // not counted: the owner deletes this object
    SMatrix2 m_mRotation;
    // Every object alive, so that a node store going away finds the maps built on it.
    CEntityContourMaps* m_pPrevLive = nullptr;
    CEntityContourMaps* m_pNextLive = nullptr;
    static inline CEntityContourMaps* s_pFirstLive = nullptr;
};
