#pragma once

#include "core/CDynArray.h"
#include "core/CStr.h"
#include "core/CTreeMap.h"
#include "core/CVector3.h"
#include "core/SBoundingBox.h"
#include "render/DeviceListeners.h"
#include "things/CThingGrid.h"
#include "things/IThingWorld.h"

#include <cstdint>

class CAIRivalManager;
class CBinaryFile;
class CConsole;
class CFireManager;
class CGrimReaper;
class CHeightMorph;
class CLandscape;
class CMatrix3;
class CLightManager;
class CNeptune;
class CSky;
class CSoundEmitterRegistry;
class CSunHalo;
class CThing;
class CUpdateManager;
class CWorldHost;
class CWorldSnapshot;

// What the ray-cast self-tests count.
struct SSupertestResult
{
    int m_nRays = 0;
    int m_nHits = 0;
    int m_nDisagreements = 0; // rays on which the two ray-cast routines differ
    double m_dTotal = 0.0;    // the sum of the hit parameters
    double m_dSeconds = 0.0;
};

// What hurts the entities standing on ground that a height morph moves.
struct SMorphDamage
{
    CThing* m_pAuthor = nullptr; // the entity the damage comes from; null: none
    int32_t m_nKind = 0;
    float m_fAmount = 0.0f;
    float m_fValue = 0.0f;
};

// The battle world: everything placed on the map of the area being played. The terrain, sky, sun
// halo, fires, death effects, lights and water live from Init to the destructor; the grids, the
// scheduler, the positional sounds and the computer players exist only while an area is loaded.
// The world runs its parts in a fixed order, one update step per game frame and one render step
// per drawn frame; an unloaded world's steps do nothing.
//
// Between areas the world is emptied (Clear) and loaded again (LoadScenery). The things of the
// world live in the scheduler and the grids, never in the world's own members. Its grids ask it
// what they need of the terrain, the lights and the program around it (IThingWorld, answered in
// CWorld_ThingWorld.cpp). Main thread only.
class CWorld : public IThingWorld
{
public:
    CWorld();
    ~CWorld() override;
    CWorld(const CWorld&) = delete;
    CWorld& operator=(const CWorld&) = delete;

    // Reads the settings, creates the parts that outlive areas and registers the console
    // entries. The host must outlive the world; null stands for a program around it that offers
    // nothing (no console, no camera, no drawing).
    void Init(CWorldHost* pHost = nullptr);
    // Empties a loaded world, then loads the area the area reader prepared. A terrain that
    // cannot be loaded leaves the world unloaded.
    void LoadScenery();
    // Empties a loaded world; nothing when unloaded. Unless bFinal, the model templates loaded
    // so far stay held for the next area.
    void Clear(bool bFinal);
    // One update step per game frame, one render step per drawn frame.
    void Update();
    void Render();
    // Around a device reset; both act whether or not an area is loaded.
    void OnDeviceLost();
    void OnDeviceReset();
    // The graphics wrapper's questions about the sky: the colour of the hour, which the frame is
    // cleared with (dwNoSky without a sky), and the cloud dome, which follows the projection's far
    // plane.
    uint32_t GetSkyColor(uint32_t dwNoSky) const;
    void OnProjectionChanged();
    void ReadVideoSettings();
    void ClearAreaName() { m_strSceneryFile.Empty(); }
    // Releases the model templates held from the previous area.
    void ReleaseModels();
    // Lets go of the entities queued for the navigation map (the world's own hold on its
    // things), as every holder does before the world is emptied.
    void ReleaseQueuedEntities();
    // Moves the loaded world into an empty snapshot; the world is unloaded afterwards.
    void StoreSnapshot(CWorldSnapshot* pSnapshot);
    // Moves a snapshot's contents back into the unloaded world.
    void RestoreSnapshot(CWorldSnapshot* pSnapshot);
    // The world's section of a saved game (CWorld_SaveLoad.cpp). Loading needs an emptied world;
    // the terrain must be an area of the data folder and the scenery file that area's. False at the
    // first failed read or write; a load that fails leaves a partly built world for AbandonLoad.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // Empties whatever a failed load built, the terrain included; the world is unloaded after.
    void AbandonLoad();
    // The grid of a key (GRID_KEY_MAIN, GRID_KEY_MOBILE or a player number); with bCreate a
    // missing mobile-units or player grid is made. Null without a loaded area.
    CThingGrid* GetThingGrid(int32_t nKey, bool bCreate) override;
    bool IsLoaded() const { return m_bLoaded != 0; }

    // The grids' door (CWorld_ThingWorld.cpp): the terrain, the light manager, the ground's
    // morphs, the scheduler and the host, each absent while the world lacks it.
    int GetTerrainGridDepth(float fSize) const override;
    bool TerrainToGrid(float fMinX, float fMinY, float fMaxX, float fMaxY, uint32_t& nX0, uint32_t& nY0,
                       uint32_t& nX1, uint32_t& nY1) const override;
    float GetTerrainSize() const override;
    bool IntersectTerrain(const CVector3& a, const CVector3& b, float& t, CVector3& vNormal) const override;
    void EndTerrainPatches() override;
    void DrawGroundMorphs() override;
    void PrepareThingLighting() override;
    void UpdateThingLighting(CThing* pThing) override;
    void CollectVisibleLights(float fMargin, CThingGrid* pGrid, const SPlane* pPlanes) override;
    void SelectLightsForThing(CThing* pThing) override;
    void ApplyThingLights(CThing* pThing) override;
    void EndLightFrame() override;
    int GetLightCount() const override;
    int GetVisibleLightCount() const override;
    int GetSoundEmitterCount() override;
    CUpdateManager* GetUpdateManager() const override { return m_pUpdateManager; }
    int GetDrawnGridLevel() const override { return m_nDrawGridLevel; }
    bool ShowsGridStatistics() const override { return m_bGridStatistics; }
    bool GetView(SWorldView& view) override;
    void QueueEntityModel(CThing* pEntity) override;
    void DrawModelQueue() override;
    void DrawModelShadows() override;
    void PrintModelStatistics() override;
    bool GetEntityTraits(CThing* pEntity, SEntityTraits& traits) override;
    bool GetMotionTraits(CThing* pEntity, SEntityTraits& traits) override;
    PFNRayHitTest GetModelHitTest() override;
    void DrawDebugText(int nX, int nY, uint32_t dwColor, const char* pszText) override;
    void BeginDebugDraw() override;
    void EndDebugDraw() override;
    void DrawDebugLine(const CVector3& a, const CVector3& b, uint32_t dwColor) override;
    void DrawDebugQuad(const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d,
                       uint32_t dwColor) override;
    void DrawDebugOrientedBox(const CVector3& vCentre, const CVector3& vAxisA, const CVector3& vAxisB,
                              const CVector3& vExtents, uint32_t dwColor) override;

    // Grids of entities (CWorld_Grids.cpp). Besides the main grid, a grid per player number holds
    // the entities that count for that player and the mobile-units grid those that take part in
    // collisions and target searches; each registration holds a counted reference.
    bool IsMobileGridMember(CThing* pEntity);
    bool IsPlayerGridMember(CThing* pEntity);
    // Brings the entity's player-grid and mobile-grid registrations in line with its owner and
    // state: after creation (previous player -1), an owner change, hiding, attaching, type change.
    void UpdateEntityGrids(CThing* pEntity, int32_t nPreviousPlayer);
    void UnregisterEntityGrids(CThing* pEntity);
    void UnregisterFromPlayerGrid(CThing* pEntity);
    void MoveEntityInGrids(CThing* pEntity, const CVector3* pPosition, const CMatrix3* pOrientation,
                           const CVector3* pExtents);
    // The same for a caller that knows the entity's owner player (the unit code, at every move):
    // it spares asking the host for all of the entity's traits. The filing is this world's main
    // grid's for the same placement, or a blank one (CThingGrid::MoveThing).
    void MoveEntityInGrids(CThing* pEntity, int32_t nOwner, const CVector3* pPosition,
                           const CMatrix3* pOrientation, const CVector3* pExtents,
                           CThingGrid::SFiling& filing);
    // Entities whose navigation footprint waits to be rebuilt, each once, counted; the entity's
    // queued flag (0x1000) is set by the unit code before QueueForAIMap and cleared by the flush.
    void QueueForAIMap(CThing* pEntity);
    void RemoveFromAIMapQueue(CThing* pEntity);
    void FlushAIMapQueue();
    // Empties the queue into out, by thing id, with the references it held; the queued flags stay
    // until EnterAIMap. The caller enters each one and releases it.
    void TakeAIMapQueue(CDynArray<CThing*>& out);
    // Enters one entity taken from the queue into the navigation map afresh: its queued flag
    // cleared, its old footprint out, the one where it stands now in.
    void EnterAIMap(CThing* pEntity);
    // The two halves around a height change of the terrain (CWorld_TerrainFollow.cpp): the things
    // over the rectangle are captured before the change and put back on the new ground after it.
    // The capture list is one for the program: the halves do not nest (a debug build asserts).
    void CaptureThingsInRect(const CVector3& vMin, const CVector3& vMax);
    // The entities put back on the ground are handed to pMorph (when given), which keeps the shadow
    // casters among them moving until it ends.
    void FollowLandscapeMorph(const CVector3& vMin, const CVector3& vMax, const SMorphDamage* pDamage,
                              float fAmplitude, CHeightMorph* pMorph);
    // Creation (CWorld_Creation.cpp). "CreateEntity": the typed type name and optional player
    // number at the point under the cursor; an unknown name prints the near names, a unit made
    // one line saying so. Null when nothing is made.
    CThing* CreateEntityAtCursor(const char* pszText);
    // "Populate": two of every creature and soldier type anywhere on the map.
    void Populate();
    // The line an unknown type name prints: the name, " not found in UnitDescription.dat.", the
    // type names equal to it or beginning with it (ASCII case ignored) after " Try: ", "\n".
    CStr MakeUnknownTypeLine(const char* pszName);
    // A new game's start view when neither its mission script nor anything else put the eye over
    // this map (the settings' start eye belongs to larger maps, and from off a small map the view
    // shows only sky): it looks along the area's start direction, from above and behind, at the
    // town place of an area that asks for it ("StartOverTown"), else at the start place. False,
    // with the camera unmoved, while the eye is over the map.
    bool StartViewOverArea(const CVector3& vEye);

    // The higher of the terrain and the water at the position's x and y (a tie gives the water).
    float SurfaceHeightAt(const CVector3& vPosition) const;
    // The loaded world's consistency check, after a saved game is read.
    bool Validate();
    CWorldHost* GetHost() const { return m_pHost; }

    // The ray-cast self-tests of the "Supertest" and "BenchIntersection" commands
    // (CWorld_DebugCommands.cpp). Both seed the simulation's generator and hand it back as they
    // found it; nothing without a loaded area.
    SSupertestResult RunSupertest();
    SSupertestResult RunBenchIntersection(int nSelector, int nRays);
    // A test scene (EScene) around the point under the cursor (CWorld_UnitCommands.cpp).
    void RunScene(int nScene);
    // The driven vehicle of "Car" (or the last one a saved game brought back with its physics);
    // null when there is none or it has left the world.
    CThing* FindTestCar() const;
    void SetTestCarId(uint32_t nId) { m_nTestCarId = nId; }

    // Scenery. The filter names unit types that the scenery leaves out (Debug/SceneryFilter) and
    // that the text load can export as script lines (Debug/EntityOutputToFile); the names compare
    // exactly, case included. A missing filter file gives an empty list.
    void LoadFilter();
    bool IsInSceneryFilter(const char* pszTypeName) const;
    // The text scenery file; false on a network client (it reads the file when the host announces
    // the ids it reserved) and when the file cannot be read. A host reserves an id for each block.
    bool LoadSceneryText();
    // A network client's binary scenery, when the host's announcement arrives with the first of
    // the ids it reserved. Without bLoad nothing happens (true). Without a binary file the text file
    // gives the same ids as the host's; a damaged binary file is false.
    bool LoadSceneryForClient(bool bLoad, int32_t nFirstId);

    CThingGrid* m_pMobileGrid;
    CLandscape* m_pLandscape;
    CThingGrid* m_pThingGrid;
    CFireManager* m_pFireManager;
    CSky* m_pSky;
    CSunHalo* m_pSunHalo;
    CUpdateManager* m_pUpdateManager;
    CGrimReaper* m_pGrimReaper; // the game state keeps it while it is left
    CLightManager* m_pLightManager;
    CSoundEmitterRegistry* m_pSoundEmitters;
    CAIRivalManager* m_pAIRivalManager;
    CNeptune* m_pNeptune; // made by the first area load and kept
    bool m_bDrawBoundVolumes;
    bool m_bDrawMPBounds;
    bool m_bDisplayPasses;
    int32_t m_nDrawGridLevel; // the main grid's level drawn by the render pass; -1 none
    bool m_bGridStatistics;
    bool m_bMorphStatistics; // shows what holds the day time still
    int32_t m_nDrawDirtyLightmap;
    bool m_bLightmapProcessing;
    bool m_bOverlord;
    bool m_bQuickBuild;
    bool m_bFreeBuild;
    // While set the local player's command input takes every player's entities as its own.
    uint8_t m_bControlAll = 0;
    CStr m_strSceneryFile;
    bool m_bDrawSky;
    bool m_bDrawLandscape;
    bool m_bDrawAreaMarkers;
    bool m_bDrawWater;
    SBoundingBox m_Bounds;
    CTreeMap<int32_t, CThingGrid*> m_PlayerGrids;
    int32_t m_bLoaded;
    CVector3 m_vWind;
    CDynArray<CThing*> m_aAIMapQueue;  // entities whose navigation footprint waits; counted
    CDynArray<void*> m_aHeldTemplates; // model templates held from one area to the next
    CDynArray<CStr*> m_aFilteredNames; // owned; the scenery filter's type names in file order

private:
    void RegisterConsoleEntries(CConsole* pConsole);
    // "TeleportToPlace": the camera jumps to the typed place (CWorld_Teleport.cpp).
    static void OnTeleportToPlace(void* pValue, void* pContext);
    static void OnCreateEntity(void* pValue, void* pContext);
    static void OnPopulate(void* pValue, void* pContext);
    // The terrain's self-checks: each prints "Success.\n" or "Failure.\n".
    static void OnCheckAABBs(void* pValue, void* pContext);
    static void OnCheckVariance(void* pValue, void* pContext);
    static void OnCheckLightmap(void* pValue, void* pContext);
    void PrintCheck(bool bPassed) const;
    // The developer commands (CWorld_DebugCommands.cpp) and the unit, resource and scene commands
    // (CWorld_UnitCommands.cpp). The commands act only while an area is loaded.
    void RegisterDebugCommands(CConsole* pConsole);
    void RegisterUnitCommands(CConsole* pConsole);
    // The world of a command's context while an area is loaded, else null.
    static CWorld* FromContext(void* pContext);
    // Looks from 30 above the point towards the point 1 further along +x.
    void LookFromAbove(const CVector3& vPoint);
    // The terrain's box widened by 100 on every side.
    SBoundingBox GetSelfTestBox() const;
    static void OnTeleport(void* pValue, void* pContext);
    static void OnTeleportToTown(void* pValue, void* pContext);
    static void OnTeleportToUnit(void* pValue, void* pContext);
    static void OnTeleportToUnitId(void* pValue, void* pContext);
    static void OnHarm(void* pValue, void* pContext);
    static void OnDestroy(void* pValue, void* pContext);
    static void OnAddExperience(void* pValue, void* pContext);
    static void OnCar(void* pValue, void* pContext);
    static void OnCarMustDie(void* pValue, void* pContext);
    static void OnSupertest(void* pValue, void* pContext);
    static void OnBenchIntersection(void* pValue, void* pContext);
    static void OnBucketFrame(void* pValue, void* pContext);
    static void OnMorphTest(void* pValue, void* pContext);
    static void OnTestAllUnits(void* pValue, void* pContext);
    static void OnTestAllStupidUnits(void* pValue, void* pContext);
    static void OnTestAllCleverUnits(void* pValue, void* pContext);
    static void OnAddWood(void* pValue, void* pContext);
    static void OnAddStone(void* pValue, void* pContext);
    static void OnAddIron(void* pValue, void* pContext);
    static void OnAddAllResources(void* pValue, void* pContext);
    // One unit of each type passing the filter (-1 all, 0 AI "None", 1 any other AI) at a random place.
    void CreateTestUnits(int nWhich, int nPlayer);
    void AddLocalResource(int nKind, int nAmount);
    // The parts that hold device resources, in their fixed order.
    void NotifyDevice(bool bReset);
    void ClearGrids();
    void DeleteGrids();
    void DropHeldReferences();
    CThingGrid* NewGrid(int32_t nKey);
    // The world's box: the map's area, from below its lowest ground to above its highest.
    void ComputeBounds();
    // A saved world's grids, scheduler, sounds, computer players and water, made before their
    // sections are read.
    bool CreateLoadedContainers(CBinaryFile& file, bool bMobileGrid);
    void DrawAreaMarkers();
    static void RunGroundPass(void* pWorld);
    // The scenery step of an area load: the binary file, else the text file.
    void LoadSceneryEntities();
    // The main grid's references and entries and the things' schedule entries moved to records in
    // the grid's order (after the scenery is in).
    void LayOutSceneryRecords();
    // The binary scenery file; false when it cannot be opened or breaks off. nCreated counts the
    // entities made before the end or the break.
    bool LoadSceneryBinary(bool bClient, uint32_t nClientFirstId, int& nCreated);
    bool ReadSceneryRecords(CBinaryFile& file, const CDynArray<int32_t>& aTypes, bool bClient,
                            uint32_t nClientFirstId, int& nCreated);
    // An empty scenery path becomes the terrain file's with the extension "scen".
    void FixSceneryPath();

    CWorldHost* m_pHost;            // never null after Init
    int32_t m_nTeleportUnitCounter; // "TeleportToUnit" steps through the matches with it
    uint32_t m_nTestCarId;          // the car of "Car"; 0 when none
    // The device's reset and the projection's changes reach the world's device resources here.
    CDeviceListener m_DeviceListener{dlrWORLD, "CWorld", [this](EDeviceEvent eEvent) {
                                         eEvent == dePROJECTION ? OnProjectionChanged()
                                                                : NotifyDevice(eEvent == deRESET);
                                     }};
};
