#pragma once

#include "core/CDynArray.h"
#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "core/SPlane.h"
#include "things/CGridTree.h"
#include "things/SGridEntry.h"

#include <cstdint>

class CBinaryFile;
class CThing;
class IThingWorld;

// Grid keys: the main grid holds every placed thing of the world, the mobile-units grid the
// entities that take part in collisions and target searches; any other key is a player number.
constexpr int32_t GRID_KEY_MAIN = -3;
constexpr int32_t GRID_KEY_MOBILE = -2;

// Ray-cast flags.
constexpr uint32_t RAY_LANDSCAPE = 0x1;  // test the terrain
constexpr uint32_t RAY_THINGS = 0x2;     // test the grid's entities
constexpr uint32_t RAY_CONFIRM = 0x4;    // confirm a box hit with the hit test (else the box decides)
constexpr uint32_t RAY_FIRST_HIT = 0x10; // stop at the first hit found, not the nearest; fills nothing

// True for an entity the ray must pass through.
typedef bool (*PFNRayIgnore)(CThing* pThing);
// Confirms a box hit of the segment; may refine t (0 at the start, 1 at the end), the hit vector
// and the part. False: the ray passes through.
typedef bool (*PFNRayHitTest)(CThing* pThing, const CVector3& vFrom, const CVector3& vTo, float& t,
                              CVector3& vHit, int& nPart);

// Thing grid queries started since the statistics overlay last showed them.
extern int32_t g_nThingQueryCount;

// Files the world's things by their oriented boxes in a spatial tree. The main grid also decides
// each frame which things are visible, keeps them in a visible list (the scheduler updates their
// trees in every tick) and draws them: the ground heap during the terrain's drawing, then every
// other visible thing, the depth-sorted ones last and far to near.
//
// A registration holds a counted reference on its thing; the grid never deletes a thing itself.
// The visible list and the heaps hold plain pointers: a thing leaves them when it is
// unregistered. Main thread only.
class CThingGrid
{
public:
    // A record of the ground heap: a max-heap of the visible things flagged tfGROUND_HEAP by
    // their sort key, drawn during the terrain's ground pass.
    struct SHeapRecord
    {
        int32_t m_nIndex; // position in the heap array
        CThing* m_pThing;
    };

    // The world answers what the grid asks of the terrain, the lights and the drawing (IThingWorld.h).
    explicit CThingGrid(IThingWorld* pWorld = nullptr, int32_t nKey = GRID_KEY_MAIN);
    virtual ~CThingGrid();
    CThingGrid(const CThingGrid&) = delete;
    CThingGrid& operator=(const CThingGrid&) = delete;

    int32_t GetKey() const { return m_nKey; }
    IThingWorld* GetWorld() const { return m_pWorld; }
    bool IsMainGrid() const { return m_nKey == GRID_KEY_MAIN; }
    // A player's grid: any key besides the main and the mobile-units grid's (-1 is the neutral side).
    bool IsPlayerGrid() const { return m_nKey != GRID_KEY_MAIN && m_nKey != GRID_KEY_MOBILE; }
    // Full levels of the tree for cells of 16 world units over the world's terrain.
    void SetDepth();
    void ResetDepth() { m_nDepth = -1; }
    int32_t GetDepth() const { return m_nDepth; }

    void Register(CThing* pThing);
    void Unregister(CThing* pThing);
    // Where a box files: its rectangle in grid units and its height range in tenths of a unit,
    // worked out from the thing's placement and the world's terrain.
    struct SFiling
    {
        uint32_t m_nX0 = 0, m_nY0 = 0, m_nX1 = 0, m_nY1 = 0;
        int16_t m_nMinZ = 0, m_nMaxZ = 0;
        bool m_bKnown = false; // false: not worked out yet
    };

    // Files the thing's entry by its current box.
    void UpdateEntry(CThing* pThing);
    // Re-files the thing after copying the given placement values (null: unchanged).
    void MoveThing(CThing* pThing, const CVector3* pPosition, const CMatrix3* pOrientation,
                   const CVector3* pExtents);
    // The same, for a thing moved in several grids of one world in a row with the same placement:
    // a blank filing is worked out and kept, and the next grid takes it as it stands.
    void MoveThing(CThing* pThing, const CVector3* pPosition, const CMatrix3* pOrientation,
                   const CVector3* pExtents, SFiling& filing);
    // The re-registration of an unplaced thing after a saved game loads.
    void AddUnplaced(CThing* pThing);
    // Out of the tree into the unplaced list, drawn in every frame.
    void MakeUnplaced(CThing* pThing);
    // Unregisters everything (the world's emptying).
    void Clear();

    // The frame, main grid only: BeginFrame before the scheduler's tick, CollectVisible inside it,
    // RenderGroundParts during the terrain's drawing, RenderPass from the world's render.
    void BeginFrame();
    void CollectVisible();
    void AddVisible(CThing* pThing);
    void RemoveVisible(CThing* pThing);
    void CheckVisibility(CThing* pThing);
    void RenderGroundParts();
    void RenderPass();
    bool IsCollecting() const { return m_bCollecting; }

    void AddToHeap(CThing* pThing);
    void RemoveFromHeap(CThing* pThing);
    void UpdateHeapPosition(CThing* pThing);
    // -0.0001 x the next counter value: later keys sort after earlier ones.
    float NextAutoSortKey();

    // Unplaced count, thing count, depth, the six planes, the collection time, the next sort
    // key. Loading keeps the counts for CheckCounters: the things register themselves as they load.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    bool CheckCounters() const;

    CGridTree& GetTree() { return m_Tree; }
    // Moves the entries of the filed things to fresh records laid out in the order of the tree's
    // reference list (see CGridTree::CompactRefs): the visibility walk then reads them in sequence.
    // Things, references and queries stay as they were. False, with nothing changed, when memory
    // is short.
    bool CompactEntries();
    // Every thing filed in the tree, once, in the order of the reference list. False when the
    // heap is exhausted.
    bool ListFiledThings(CDynArray<CThing*>& aOut) const;
    int GetThingCount() const { return m_nThings; }
    int GetUnplacedCount() const { return m_aUnplaced.GetSize(); }
    CThing* GetUnplaced(int i) const { return m_aUnplaced[i]; }
    // The visible list: slots of things that left it are null.
    const CDynArray<CThing*>& GetVisibleList() const { return m_aVisible; }
    int GetRenderedCount() const { return m_nRendered; }
    int GetReregisteredCount() const { return m_nReregistered; }
    int GetGroundHeapSize() const { return m_aGroundHeap.GetSize() - 1; }
    // The six planes of the last collection, world units.
    const SPlane* GetPlanes() const { return m_aPlanes; }
    double GetCollectTime() const { return m_dCollectTime; }

    // The nearest hit of the segment with the terrain (RAY_LANDSCAPE) and the grid's entities
    // (RAY_THINGS): true with t, the hit vector (the terrain's normal, or the face of the entity's
    // box facing the start), the thing (null for the terrain) and the part in the non-null outputs.
    // False, touching nothing, on a miss. With RAY_FIRST_HIT true at the first hit, filling nothing.
    bool RayCast(const CVector3& vFrom, const CVector3& vTo, uint32_t dwFlags, PFNRayIgnore pfnIgnore,
                 float* pT, CVector3* pHit, CThing** ppThing, PFNRayHitTest pfnHitTest = nullptr,
                 int* pPart = nullptr);
    // The segment's entry into the thing's oriented box by slabs: t from 0 (the start inside) and
    // the unit axis of the entered face, turned to face the start.
    static bool IntersectBox(const CThing& thing, const CVector3& vFrom, const CVector3& vTo, float& t,
                             CVector3& vHit);
    // The entities part of RayCast alone.
    bool RayCastThings(const CVector3& vFrom, const CVector3& vTo, uint32_t dwFlags, PFNRayIgnore pfnIgnore,
                       float& t, CVector3& vHit, CThing*& pThing, PFNRayHitTest pfnHitTest, int& nPart);

    // The entry of this grid's kind that the thing carries.
    SGridEntry* GetEntry(const CThing* pThing) const;

private:
    SGridEntry*& EntryField(CThing* pThing) const;
    void FileEntry(CThing* pThing, SGridEntry* pEntry, SFiling& filing);
    void ComputeFiling(const CThing* pThing, SFiling& filing) const;
    uint32_t& FlagsWord(CThing* pThing) const;
    SGridEntry* NewEntry(CThing* pThing);
    void FreeEntry(SGridEntry* pEntry);
    bool IsBoxInside(const CThing* pThing, uint32_t dwKnownInside) const;
    void TakeFrustum();
    static void CollectRun(const SGridRun& run, void* pUser);

    void PushHeap(CThing* pThing);
    int FindHeapRecord(const CThing* pThing) const;
    void RemoveHeapAt(int nIndex);
    void SiftUp(int nIndex);
    void SiftDown(int nIndex);
    void DropGroundHeap();
    // Blanks the thing's record in the depth-sorted pass (the pass skips blank records).
    void DropDepthRecord(const CThing* pThing);

    void DrawThingForPass(CThing* pThing, int& nQueuedModels);
    void DrawDebugGrid(int nLevel);
    static void DrawDebugRun(const SGridRun& run, void* pUser);
    void DrawStatistics();

    IThingWorld* m_pWorld;
    int32_t m_nKey;
    CGridTree m_Tree;
    CDynArray<CThing*> m_aUnplaced;
    int32_t m_nThings;
    int32_t m_nReregistered;
    int32_t m_nSavedUnplaced;
    int32_t m_nSavedThings;
    CDynArray<CThing*> m_aVisible;
    CDynArray<SHeapRecord*> m_aGroundHeap; // element 0 reserved
    bool m_bCollecting;
    bool m_bGroundPassDone; // the terrain ran the ground pass in this frame
    int32_t m_nDepth;
    SPlane m_aPlanes[6];
    double m_dCollectTime;
    int32_t m_nVisibleStamp;
    int32_t m_nNextSortKey;
    int32_t m_nRendered;
    CVector3 m_vViewDir; // of the last collection: orders the depth-sorted pass

    struct SDepthRecord
    {
        float m_fDepth;
        CThing* m_pThing;
    };
    CDynArray<SDepthRecord> m_aDepthHeap;
};
