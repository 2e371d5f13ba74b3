#pragma once

// What the thing grids ask of the world they are filed in: the terrain their cells are laid over,
// the lights that light the visible things, the ground's morphs drawn in the ground pass, the
// scheduler the visible things' rows move in, the world's other grids, and what the program
// around the world answers (the camera's view, the model drawing and its debug drawing, the
// entities' traits). The battle world (world/CWorld.h) answers it; a grid made without a world
// files everything in one cell and sees, lights and draws nothing. Main thread only.

#include "core/CVector3.h"
#include "core/SPlane.h"
#include "things/CThingGrid.h"

#include <cstdint>

class CThing;
class CUpdateManager;

// The camera's view as the graphics device keeps it.
struct SWorldView
{
    SPlane m_aFrustum[6]; // left, right, far, bottom, top, near; outward normals
    CVector3 m_vCameraPos;
    CVector3 m_vForward;
    CVector3 m_vRight;
    CVector3 m_vUp;
    float m_fFarPlane = 1000.0f;
    float m_fObjectsFarPlane = 1000.0f; // the distance beyond which objects are not drawn at zoom 1
    float m_fCameraZoom = 1.0f;
};

// What the world's grid membership, terrain follow and ray filters need to know of an entity; the
// unit code answers. A component the unit code does not have yet answers as absent (no AI, no
// task, no unit class).
struct SEntityTraits
{
    int32_t m_nOwner = -1;           // owner player; -1 neutral
    int32_t m_nUnitClass = -1;       // unit class of the type; -1 none
    int32_t m_nResourceIssue = 0;    // the resource kind the type issues: 1 wood, 2 stone, 3 iron; 0 none
    CThing* m_pAuthor = nullptr;     // the entity that made this one (a missile's launcher); not counted
    bool m_bHasAI = false;           // the entity has an AI of its own
    bool m_bParentHasAI = false;     // attached to a parent that has an AI
    bool m_bAITaskActive = false;    // its AI has an active task
    bool m_bCanMove = false;         // a movable unit
    bool m_bHasHitPoints = false;    // a soul (on a network client the health mirror)
    bool m_bResourceIssuer = false;  // holds resources (quantity not 0) of a type that issues them
    bool m_bExhaustedSite = false;   // a resource site whose quantity ran out and builds access then
    bool m_bAttackable = false;      // can be attacked
    bool m_bPredatorLair = false;    // a predator lair
    bool m_bPreview = false;         // a placement preview
    bool m_bHidden = false;          // hidden at all
    bool m_bHiddenFromLocal = false; // hidden from the local player
    bool m_bSkipsCollision = false;  // takes no part in collisions
    bool m_bBuilt = false;           // flagged as built
    bool m_bInAIMap = false;         // its footprint is in the navigation map
    bool m_bQueuedForAIMap = false;  // waits in the world's navigation-map queue
    bool m_bHasModel = false;        // has a current model instance
    bool m_bPickable = true;         // the model has something to pick
    float m_fOpacity = 1.0f;         // of the current model instance
};

class IThingWorld
{
public:
    virtual ~IThingWorld() = default;

    // The terrain. The depth of a halving partition of the map whose leaves are about fSize
    // metres; 0 without terrain.
    virtual int GetTerrainGridDepth(float fSize) const = 0;
    // The 30-bit grid coordinates of a rectangle's corners over the terrain (clamped to the map,
    // NaN to 0); false, writing nothing, without terrain.
    virtual bool TerrainToGrid(float fMinX, float fMinY, float fMaxX, float fMaxY, uint32_t& nX0,
                               uint32_t& nY0, uint32_t& nX1, uint32_t& nY1) const = 0;
    // The side of the square map in world units; 0 without terrain.
    virtual float GetTerrainSize() const = 0;
    // The segment's first hit with the terrain strictly between its ends: t (0 at a, 1 at b) and the
    // hit triangle's upward unit normal. False, touching neither, on a miss or without terrain.
    virtual bool IntersectTerrain(const CVector3& a, const CVector3& b, float& t,
                                  CVector3& vNormal) const = 0;
    // The ground pass's end: the terrain's patch drawing ends after the ground heap's things.
    virtual void EndTerrainPatches() = 0;
    // The ground's colour and light morphs, drawn in the ground pass.
    virtual void DrawGroundMorphs() = 0;

    // The lights: the frame's preparation, a thing's light level (into m_fLight), the lights in
    // reach of the visible things (fMargin around the planes of the grid's view), those chosen for
    // one thing and set for its drawing, and the frame's end. Nothing without lights.
    virtual void PrepareThingLighting() = 0;
    virtual void UpdateThingLighting(CThing* pThing) = 0;
    virtual void CollectVisibleLights(float fMargin, CThingGrid* pGrid, const SPlane* pPlanes) = 0;
    virtual void SelectLightsForThing(CThing* pThing) = 0;
    virtual void ApplyThingLights(CThing* pThing) = 0;
    virtual void EndLightFrame() = 0;
    // For the statistics overlay.
    virtual int GetLightCount() const = 0;
    virtual int GetVisibleLightCount() const = 0;
    virtual int GetSoundEmitterCount() = 0;

    // The world's scheduler; null when there is none.
    virtual CUpdateManager* GetUpdateManager() const = 0;
    // The grid of a key (GRID_KEY_MAIN, GRID_KEY_MOBILE or a player number); with bCreate a
    // missing mobile-units or player grid is made. Null without a loaded area.
    virtual CThingGrid* GetThingGrid(int32_t nKey, bool bCreate) = 0;
    // The main grid's level the render pass draws (-1 none), and whether it shows its statistics.
    virtual int GetDrawnGridLevel() const = 0;
    virtual bool ShowsGridStatistics() const = 0;

    // The camera's current view; false when there is none (nothing is then visible).
    virtual bool GetView(SWorldView& view) = 0;
    // The render pass: an entity's current model goes into the model queue; the queue is drawn
    // before a thing that draws itself in the depth-sorted pass and at the end.
    virtual void QueueEntityModel(CThing* pEntity) = 0;
    virtual void DrawModelQueue() = 0;
    virtual void DrawModelShadows() = 0;
    virtual void PrintModelStatistics() = 0;
    // The entity's traits; false (traits untouched) for a thing that is no entity. GetMotionTraits
    // tells only the owner, the AI, whether it moves and the author, at a fraction of the cost.
    virtual bool GetEntityTraits(CThing* pEntity, SEntityTraits& traits) = 0;
    virtual bool GetMotionTraits(CThing* pEntity, SEntityTraits& traits) = 0;
    // The hit test that confirms an entity's box hit with its current model's segment test
    // (RAY_CONFIRM); null where there are no models.
    virtual PFNRayHitTest GetModelHitTest() = 0;

    // Debug drawing; nothing is drawn while debug drawing is off.
    virtual void DrawDebugText(int nX, int nY, uint32_t dwColor, const char* pszText) = 0;
    virtual void BeginDebugDraw() = 0;
    virtual void EndDebugDraw() = 0;
    virtual void DrawDebugLine(const CVector3& a, const CVector3& b, uint32_t dwColor) = 0;
    virtual void DrawDebugQuad(const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d,
                               uint32_t dwColor) = 0;
    virtual void DrawDebugOrientedBox(const CVector3& vCentre, const CVector3& vAxisA, const CVector3& vAxisB,
                                      const CVector3& vExtents, uint32_t dwColor) = 0;
};
