#pragma once

#include "world/CWorldHost.h"

// What the battle world needs of the application: the settings and console, the camera's view
// from the graphics wrapper, the wrapper's debug drawing and resource eviction, the model
// manager's templates and queue, the network session, the strategic map's current area, and the
// positional sounds and computer players of each area.
class CAppWorldHost : public CWorldHost
{
public:
    // Puts the application's answers behind the world's links (IWorldLinks): the loaded world's
    // scheduler, main grid and light manager, the current state's clocks, the camera, the holders
    // of world objects and the saved game in progress. A door put in before (a test's) is replaced:
    // a test puts its own in after the start.
    static void InstallWorldLinks();

    CSettings* GetSettings() override;
    CConsole* GetConsole() override;
    bool GetView(SWorldView& view) override;
    bool CameraLookAt(const CVector3& vEye, const CVector3& vTarget) override;
    void ResetCameraState() override;
    void ReleaseCursorHold() override;
    void EvictManagedResources() override;
    void HoldModelTemplates(CDynArray<void*>& aTemplates) override;
    void ReleaseModelTemplate(void* pTemplate) override;
    void DrawModelQueue() override;
    void QueueEntityModel(CThing* pEntity) override;
    void DrawModelShadows() override;
    // Entities (CAppWorldHost_Entities.cpp).
    CThing* SpawnEntity(int nType, uint32_t nId, const CVector3& vPosition, const CMatrix3& mOrientation,
                        int nPlayer, bool bDeferAIMap, bool bKeepMovingRef, bool bPlaceAtOnce, bool bGhost,
                        bool bHiddenSite, bool bStatic) override;
    CThing* SpawnEntityByName(const char* pszName, int nPlayer, const CVector3& vPosition,
                              const CMatrix3& mOrientation, bool bDeferAIMap, bool bKeepMovingRef,
                              bool bPlaceAtOnce, bool bHiddenSite, bool bStatic) override;
    bool LoadTypeNameTable(CBinaryFile& file, CDynArray<int32_t>& aTypes) override;
    const char* GetTypeName(int nType) override;
    void SetEntityFlags(CThing* pEntity, uint32_t dwFlags) override;
    bool HasNavigationFootprint(CThing* pEntity) override;
    // The placed footprint of an entity whose type is in the navigation maps goes into the area's
    // map under its thing id, and leaves with it (CAppWorldHost_Entities.cpp).
    void RegisterInAIMap(CThing* pEntity, bool bFlag) override;
    void RemoveFromAIMap(CThing* pEntity) override;
    void ApplyEntityPlacement(CThing* pEntity, const CVector3& vPosition,
                              const CMatrix3& mOrientation) override;
    float GetEntityBaseOffset(CThing* pEntity) override;
    CThing* SpawnSceneryEntity(int nType, uint32_t nId, const CVector3& vPosition,
                               const CMatrix3& mOrientation) override;
    void UpdateEntityGrids(CThing* pEntity, int nPreviousPlayer) override;
    void ClearEntityFlags(CThing* pEntity, uint32_t dwFlags) override;
    bool GetEntityTraits(CThing* pEntity, SEntityTraits& traits) override;
    bool GetMotionTraits(CThing* pEntity, SEntityTraits& traits) override;
    bool PickUnderCursor(CVector3& vPoint) override;
    bool PickGroundUnderCursor(CVector3& vPoint) override;
    bool IsOwnerlessType(int nType) override;
    CThing* CreateEntityOnGround(const char* pszName, int nPlayer, const CVector3& vPosition) override;
    CVector3 GetEntityGroundPosition(CThing* pEntity) override;
    void SetModelAllocationStep(int nStep) override;
    void LayOutThingModels(const CDynArray<CThing*>& aThings) override;
    CThingRegistry* GetThingRegistry() override;
    bool IsNetworkClient() override;
    bool IsNetworkHost() override;
    void SendLoadScenery(uint32_t nFirstId) override;
    void ReleaseNetworkUnits() override;
    bool IsMenuStateCurrent() override;
    bool HasCurrentArea() override;
    void MarkCurrentAreaVisited() override;
    bool GetAreaMarkers(SAreaMarkers& markers) override;
    CSoundEmitterRegistry* CreateSoundEmitters() override;
    void UpdateSoundEmitters(CSoundEmitterRegistry* pEmitters) override;
    int GetSoundEmitterCount(CSoundEmitterRegistry* pEmitters) override;
    void DeleteSoundEmitters(CSoundEmitterRegistry* pEmitters) override;
    CAIRivalManager* CreateAIRivalManager() override;
    void UpdateAIRivalManager(CAIRivalManager* pManager, float fGameDt) override;
    void DeleteAIRivalManager(CAIRivalManager* pManager, bool bFinal) override;
    // The world's debug and cheat commands (CAppWorldHost_Commands.cpp).
    bool PickAtCursor(bool bGroundOnly, CVector3& vPoint, CThing*& pThing) override;
    void FollowWithCamera(CThing* pThing) override;
    const char* GetEntityTypeName(CThing* pThing) override;
    uint32_t GetEntityId(CThing* pThing) override;
    bool GetHitPoints(CThing* pThing, float& fCurrent, float& fMaximum) override;
    void DamageThing(CThing* pThing, float fAmount, const CVector3& vPoint) override;
    void HealThing(CThing* pThing, float fAmount) override;
    void KillThing(CThing* pThing, const CVector3& vPoint) override;
    void AddExperience(CThing* pThing, int nAmount) override;
    void PutVehicleOnGround(CThing* pThing) override;
    PFNRayHitTest GetModelHitTest() override;
    int GetTypeCount() override;
    const char* GetTypeAIName(int nType) override;
    int GetTypeIndex(const char* pszName) override;
    int GetLocalPlayer() override;
    CThing* CreatePlayerUnit(CAIRivalManager* pManager, const char* pszType, const CVector3& vPosition,
                             const CMatrix3& mOrientation, int nPlayer) override;
    void AddCrew(CAIRivalManager* pManager, CThing* pEntity, int nPlayer) override;
    bool AddResource(CAIRivalManager* pManager, int nPlayer, int nKind, int nAmount, bool bGathered) override;
    bool TakeResource(CAIRivalManager* pManager, int nPlayer, int nKind, int nAmount) override;
    bool ReturnResourcesFromBuilding(CAIRivalManager* pManager, int nPlayer, CThing* pBuilding) override;
    bool SaveLoadSoundEmitters(CSoundEmitterRegistry* pEmitters, CBinaryFile& file, bool bSave) override;
    bool SaveLoadAIRivalManager(CAIRivalManager* pManager, CBinaryFile& file, bool bSave) override;
    void DrawDebugText(int nX, int nY, uint32_t dwColor, const char* pszText) override;
    void BeginDebugDraw() override;
    void EndDebugDraw() override;
    void DrawDebugLine(const CVector3& a, const CVector3& b, uint32_t dwColor) override;
    void DrawDebugQuad(const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d,
                       uint32_t dwColor) override;
    void DrawDebugOrientedBox(const CVector3& vCentre, const CVector3& vAxisA, const CVector3& vAxisB,
                              const CVector3& vExtents, uint32_t dwColor) override;
    void DrawDebugCircle(const CVector3& vCentre, float fRadius, uint32_t dwColor) override;
};
