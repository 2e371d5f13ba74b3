#pragma once

// What the battle world needs of the program around it that the world does not own: the console
// and settings, the camera and its view, the graphics device's debug drawing and resource
// eviction, the model manager's draw queue and templates, the network session, the strategic
// map's current area, and the positional sounds and computer players, whose classes live in
// subsystems the world does not build on. The application implements it; tests give a fake. The
// defaults stand for a program without any of these: no view (nothing is visible), no drawing,
// no network, no area, no sounds and no computer players.

#include "core/CDynArray.h"
#include "core/CVector3.h"
#include "core/SPlane.h"
#include "things/CThingGrid.h"
#include "things/IThingWorld.h"

#include <cstdint>

class CAIRivalManager;
class CBinaryFile;
class CConsole;
class CMatrix3;
class CSettings;
class CSoundEmitterRegistry;
class CThing;
class CThingRegistry;

// The places of the current area that the area markers show (world units).
struct SAreaMarkers
{
    float m_afTownPlace[2] = {-1.0f, -1.0f};
    float m_afSafePlace[2] = {-1.0f, -1.0f};
    float m_afStartPlace[2] = {-1.0f, -1.0f};
    float m_fStartDirection = 0.0f; // degrees
    bool m_bStartOverTown = false;  // the area's camera starts over its town place
    CDynArray<CVector3> m_aMonsterEntrances{8};
    CDynArray<CVector3> m_aPlayerEntrances{8};
    CDynArray<CVector3> m_aBoundary{16};
};

// The entity's own flag (not the thing's) that it waits in the world's navigation-map queue.
constexpr uint32_t AI_MAP_QUEUED_FLAG = 0x1000;

class CWorldHost
{
public:
    virtual ~CWorldHost();

    // Null when absent: settings are then taken at their defaults and nothing is registered.
    virtual CSettings* GetSettings();
    virtual CConsole* GetConsole();

    // The camera's current view; false when there is none (nothing is then visible).
    virtual bool GetView(SWorldView& view);
    // The camera's eye; false when there is no camera.
    virtual bool GetCameraPosition(CVector3& vPosition);
    // Moves the camera's eye up to the height.
    virtual void RaiseCamera(float fHeight);
    // Puts the camera's eye at vEye looking at vTarget, level (the console's camera jump); false
    // when there is no camera.
    virtual bool CameraLookAt(const CVector3& vEye, const CVector3& vTarget);
    // The camera drops its motion and following state (world clear).
    virtual void ResetCameraState();
    // The cursor lets go of the things and effects it holds (its picks of the frame, the effects
    // that follow it) before the world's things go.
    virtual void ReleaseCursorHold();

    // The device drops its managed resources (area load and clear).
    virtual void EvictManagedResources();

    // Model templates held from one area to the next: the model manager adds a reference to each
    // template it holds and appends it; ReleaseModelTemplate drops one such reference.
    virtual void HoldModelTemplates(CDynArray<void*>& aTemplates);
    virtual void ReleaseModelTemplate(void* pTemplate);
    // The render pass: an entity's current model goes into the model queue; the queue is drawn
    // before a thing that draws itself in the depth-sorted pass and at the end.
    virtual void QueueEntityModel(CThing* pEntity);
    virtual void DrawModelQueue();
    virtual void DrawModelShadows();
    virtual void PrintModelStatistics();

    // The network session: a client gets its scenery from the host; a host forms the alliances
    // of the players on equal teams when an area loads.
    virtual bool IsNetworkClient();
    virtual bool IsNetworkHost();
    virtual void FormTeamAlliances();
    // A host's network session lets go of the units it keeps for its clients' refresh before the
    // world they live in is cleared.
    virtual void ReleaseNetworkUnits();
    // The menu state is the current application state (no scenery is loaded then).
    virtual bool IsMenuStateCurrent();

    // The strategic map's current area: false when there is none.
    virtual bool HasCurrentArea();
    virtual void MarkCurrentAreaVisited();
    virtual bool GetAreaMarkers(SAreaMarkers& markers);

    // Positional sounds of the loaded area.
    virtual CSoundEmitterRegistry* CreateSoundEmitters();
    virtual void UpdateSoundEmitters(CSoundEmitterRegistry* pEmitters);
    virtual int GetSoundEmitterCount(CSoundEmitterRegistry* pEmitters);
    // ResetLevel, then delete.
    virtual void DeleteSoundEmitters(CSoundEmitterRegistry* pEmitters);

    // The computer players' root with its navigation maps: created with its console entries and
    // maps loaded; updated with the game-time step; before deletion its commands are reset (a
    // world clear) or it is cleared (the world's destruction).
    virtual CAIRivalManager* CreateAIRivalManager();
    virtual void UpdateAIRivalManager(CAIRivalManager* pManager, float fGameDt);
    virtual void DeleteAIRivalManager(CAIRivalManager* pManager, bool bFinal);
    // Their sections of the world's part of a saved game; a program without sounds or computer
    // players stores nothing for them.
    virtual bool SaveLoadSoundEmitters(CSoundEmitterRegistry* pEmitters, CBinaryFile& file, bool bSave);
    virtual bool SaveLoadAIRivalManager(CAIRivalManager* pManager, CBinaryFile& file, bool bSave);

    // Entities: the unit code that makes them lives above the world. A spawned entity is in the
    // world (scheduled and in the main grid) and owned by it; the pointer is not counted. Null when
    // the type is unknown or the creation failed (the half-made entity is then destroyed).
    virtual CThing* SpawnEntity(int nType, uint32_t nId, const CVector3& vPosition,
                                const CMatrix3& mOrientation, int nPlayer, bool bDeferAIMap,
                                bool bKeepMovingRef, bool bPlaceAtOnce, bool bGhost, bool bHiddenSite,
                                bool bStatic);
    virtual CThing* SpawnEntityByName(const char* pszName, int nPlayer, const CVector3& vPosition,
                                      const CMatrix3& mOrientation, bool bDeferAIMap, bool bKeepMovingRef,
                                      bool bPlaceAtOnce, bool bHiddenSite, bool bStatic);
    // A stream's table of type names (an int32 count and that many counted strings) as type
    // indices, -1 for a name the unit descriptions do not know; false when a read fails.
    virtual bool LoadTypeNameTable(CBinaryFile& file, CDynArray<int32_t>& aTypes);
    // The type name of a type index, null for an index without a description.
    virtual const char* GetTypeName(int nType);
    // ORs bits into the entity's own flags word (not the thing's): scenery 0x2 and the others of the
    // unit code.
    virtual void SetEntityFlags(CThing* pEntity, uint32_t dwFlags);
    virtual void ClearEntityFlags(CThing* pEntity, uint32_t dwFlags);
    // The entity's type enters its footprint into the navigation maps.
    virtual bool HasNavigationFootprint(CThing* pEntity);
    virtual void RegisterInAIMap(CThing* pEntity, bool bFlag);
    // The entity takes a new placement: stores it, recomputes its bounds and re-files it.
    virtual void ApplyEntityPlacement(CThing* pEntity, const CVector3& vPosition,
                                      const CMatrix3& mOrientation);
    // The base offset of the entity's current model: the height of the model's base above the
    // entity's origin (negative for a base below it); a settled entity stands at ground - offset x up.
    virtual float GetEntityBaseOffset(CThing* pEntity);
    // Creation at the cursor and the test population (the unit code and the cursor live above the
    // world). The point on the ground or thing under the cursor; false when the ray meets nothing.
    virtual bool PickUnderCursor(CVector3& vPoint);
    // The same through the ground and the scenery alone, passing over things (the navigation
    // maps' debug view names the cell under it).
    virtual bool PickGroundUnderCursor(CVector3& vPoint);
    // A type with no nation that is no artifact chest belongs to no player.
    virtual bool IsOwnerlessType(int nType);
    // An entity of the named type standing at the place with a random heading; on a network
    // client the request goes to the host and nothing is made here (null).
    virtual CThing* CreateEntityOnGround(const char* pszName, int nPlayer, const CVector3& vPosition);
    // A network host reserves consecutive ids for the scenery and tells its clients the first one.
    virtual void SendLoadScenery(uint32_t nFirstId);
    // Scenery from the binary file: the entity is created of the type with the id (0 = no id), the
    // position and orientation, its footprint entered into the navigation maps by the creation,
    // its lightmap moving count kept, a random idle animation phase on a network client, not
    // announced to clients (every machine loads the same file under the same ids), not put at its
    // place at once, and static. Null when the creation failed (the half-made entity is destroyed).
    virtual CThing* SpawnSceneryEntity(int nType, uint32_t nId, const CVector3& vPosition,
                                       const CMatrix3& mOrientation);
    // Brings the entity's player-grid and mobile-units-grid registrations in line with its owner
    // and state; the previous player is -1 right after creation.
    virtual void UpdateEntityGrids(CThing* pEntity, int nPreviousPlayer);
    // The entity's traits; false (traits untouched) for a thing that is no entity.
    virtual bool GetEntityTraits(CThing* pEntity, SEntityTraits& traits);
    // As GetEntityTraits, but only the owner, the AI, whether it moves and the author are told (the
    // rest keep their defaults). Every line of fire and every move in the grids asks this of each
    // unit it meets, and the whole set is many times dearer. The default answers with the whole set.
    virtual bool GetMotionTraits(CThing* pEntity, SEntityTraits& traits);
    // The navigation map's footprint of the entity is taken out (before RegisterInAIMap puts it
    // back at its present place).
    virtual void RemoveFromAIMap(CThing* pEntity);
    // The entity takes damage of the kind from the author (null: none) at the point.
    virtual void DamageEntity(CThing* pEntity, float fDamage, CThing* pAuthor, int nKind, float fValue,
                              const CVector3& vAt);
    // The entity's ground position (a field of the entity, not of the thing).
    virtual CVector3 GetEntityGroundPosition(CThing* pEntity);
    // The model manager's instance allocation step: raised to 500 while the scenery loads, set
    // back to 1 afterwards (which also compacts the instance pools).
    virtual void SetModelAllocationStep(int nStep);
    // Lays the model instances of the things out in memory in the list's order (the order in which
    // every frame visits them), after the scenery has loaded.
    virtual void LayOutThingModels(const CDynArray<CThing*>& aThings);
    // The application's thing registry; null when there is none (entities then get no id).
    virtual CThingRegistry* GetThingRegistry();

    // What the world's debug and cheat commands reach outside the world; the defaults stand for
    // a program without a cursor, units or computer players.
    // The first thing or the ground on the ray from the camera through the cursor (with
    // bGroundOnly the ground alone): the point, and the thing hit (null for the ground). False
    // when nothing is hit.
    virtual bool PickAtCursor(bool bGroundOnly, CVector3& vPoint, CThing*& pThing);
    // Binds the camera to the thing, jumping there at once, and makes it follow the thing.
    virtual void FollowWithCamera(CThing* pThing);
    // The entity's type name; null for a thing that is no entity.
    virtual const char* GetEntityTypeName(CThing* pThing);
    // The entity's thing id; 0 for none.
    virtual uint32_t GetEntityId(CThing* pThing);
    // Hit points of a thing: false when it has none.
    virtual bool GetHitPoints(CThing* pThing, float& fCurrent, float& fMaximum);
    // Damage without attacker at a point, and healing.
    virtual void DamageThing(CThing* pThing, float fAmount, const CVector3& vPoint);
    virtual void HealThing(CThing* pThing, float fAmount);
    // A blow that kills the thing whatever its armour; the base deals its hit points and three
    // tenths of its maximum through DamageThing.
    virtual void KillThing(CThing* pThing, const CVector3& vPoint);
    virtual void AddExperience(CThing* pThing, int nAmount);
    // A vehicle's physics put back on the ground, upright.
    virtual void PutVehicleOnGround(CThing* pThing);
    // The hit test that confirms an entity's box hit with its current model's segment test
    // (RAY_CONFIRM); null where there are no models.
    virtual PFNRayHitTest GetModelHitTest();
    // The unit description table: the count, and a type's AI name ("None" for none; null for an
    // index without a description).
    virtual int GetTypeCount();
    virtual const char* GetTypeAIName(int nType);
    // The type index of a name, -1 when the descriptions do not know it.
    virtual int GetTypeIndex(const char* pszName);
    // The computer players' root creates a unit on the ground for the player's general; null when
    // it cannot.
    virtual CThing* CreatePlayerUnit(CAIRivalManager* pManager, const char* pszType,
                                     const CVector3& vPosition, const CMatrix3& mOrientation, int nPlayer);
    // The computer players' root crews the entity for the player: new workers in its drive place,
    // gunner places and work place. Nothing without the root.
    virtual void AddCrew(CAIRivalManager* pManager, CThing* pEntity, int nPlayer);
    // The number of the player at this machine.
    virtual int GetLocalPlayer();
    // The stock of one resource (1 wood, 2 stone, 3 iron) of a player's general: added (counted as
    // gathered when bGathered) or taken (stopping at 0). False when the player has no general.
    virtual bool AddResource(CAIRivalManager* pManager, int nPlayer, int nKind, int nAmount, bool bGathered);
    virtual bool TakeResource(CAIRivalManager* pManager, int nPlayer, int nKind, int nAmount);
    // Part of a building's cost back to the player's general (which decides whether it refunds:
    // human players, their own buildings, not dying). False when the player has no general.
    virtual bool ReturnResourcesFromBuilding(CAIRivalManager* pManager, int nPlayer, CThing* pBuilding);

    // Debug drawing; nothing is drawn while debug drawing is off.
    virtual void DrawDebugText(int nX, int nY, uint32_t dwColor, const char* pszText);
    virtual void BeginDebugDraw();
    virtual void EndDebugDraw();
    virtual void DrawDebugLine(const CVector3& a, const CVector3& b, uint32_t dwColor);
    virtual void DrawDebugQuad(const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d,
                               uint32_t dwColor);
    virtual void DrawDebugOrientedBox(const CVector3& vCentre, const CVector3& vAxisA, const CVector3& vAxisB,
                                      const CVector3& vExtents, uint32_t dwColor);
    virtual void DrawDebugCircle(const CVector3& vCentre, float fRadius, uint32_t dwColor);
};
