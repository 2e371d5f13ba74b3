#pragma once

// A world with a fake program around it: a host that logs what the world asks of it, the world
// links pointed at this world, a clock the test moves, a camera view the test sets, and box things
// that log their updates and drawing. The log is the agents' event log, so the order of
// everything that happens in a frame can be read from one list.

#include "core/CBinaryFile.h"
#include "core/CParamFile.h"
#include "core/CSettings.h"
#include "landscape/CLandscape.h"
#include "lights/CLightManager.h"
#include "support/TestSettings.h"
#include "things/AgentTestHarness.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "things/CThingRegistry.h"
#include "things/CUpdateManager.h"
#include "things/WorldLinks.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

// SSpawnCall needs only a pointer to it; the host methods that need the full class are defined
// below it.
class CBoxThing;

// One entity creation the world asked for.
struct SSpawnCall
{
    // The order of the fields matters, because the spawn methods fill this struct by position. Two
    // neighbouring bools swapped would still compile. The scenery call stops after the orientation
    // and leaves the rest at these defaults.
    std::string m_strCall; // "scenery", "type" or "name"
    // An index into m_aTypeNames; -1 marks a name that was not found, and Spawn then creates
    // nothing.
    int m_nType = -1;
    std::string m_strName;
    uint32_t m_nId = 0;
    CVector3 m_vPosition;
    CMatrix3 m_mOrientation;
    int m_nPlayer = -1;
    bool m_bDeferAIMap = false;
    bool m_bKeepMovingRef = false;
    bool m_bPlaceAtOnce = false;
    bool m_bHiddenSite = false;
    bool m_bStatic = false;
    CBoxThing* m_pEntity = nullptr; // null when the creation failed
};

// Most answers are a field the test sets, so nothing here works out game rules. Pointers given out
// for templates, sound emitters and the AI root are tokens, not objects.
class CTestWorldHost : public CWorldHost
{
public:
    CConsole* GetConsole() override { return m_pConsole; }
    // The view is written out in both cases; only the return value tells the world whether there
    // is one.
    bool GetView(SWorldView& view) override
    {
        view = m_View;
        return m_bHasView;
    }
    bool GetCameraPosition(CVector3& vPosition) override
    {
        vPosition = m_vCamera;
        return m_bHasCamera;
    }
    // Changes the same point that GetCameraPosition reports, so the next query sees the new
    // height; x and y stay.
    void RaiseCamera(float fHeight) override { m_vCamera.z = fHeight; }
    void ResetCameraState() override { Log("camera reset"); }
    // Gives one entry for each of m_nLoadedTemplates and counts a hold for it, which
    // ReleaseModelTemplate takes back: three templates raise the count to 3, and three releases
    // bring it to 0. The entries are all the address of the counter itself, fit only for counting
    // and handing back.
    void HoldModelTemplates(CDynArray<void*>& aTemplates) override
    {
        for (int i = 0; i < m_nLoadedTemplates; ++i)
        {
            ++m_nTemplateHolds;
            aTemplates.Add(&m_nTemplateHolds);
        }
    }
    void ReleaseModelTemplate(void*) override { --m_nTemplateHolds; }
    void QueueEntityModel(CThing* pEntity) override { Log("queue " + NameOf(pEntity)); }
    void DrawModelQueue() override { Log("draw queue"); }
    void DrawModelShadows() override { Log("shadows"); }
    bool IsNetworkHost() override { return m_bNetworkHost; }
    void FormTeamAlliances() override { Log("alliances"); }
    bool HasCurrentArea() override { return m_bHasArea; }
    void MarkCurrentAreaVisited() override { m_bVisited = true; }
    // The markers are filled even when the answer is false, and the boundary points are added to
    // whatever the caller's list already holds.
    bool GetAreaMarkers(SAreaMarkers& markers) override
    {
        for (int i = 0; i < 2; ++i)
        {
            markers.m_afTownPlace[i] = m_afTownPlace[i];
            markers.m_afStartPlace[i] = m_afStartPlace[i];
        }
        for (const CVector3& v : m_aBoundary)
            markers.m_aBoundary.Add(v);
        return m_bHasArea;
    }
    // The address of the counter serves as a non-null token that must not be dereferenced.
    // Creation adds one and deletion takes one away, so a world that cleans up leaves 0. The AI
    // root below works the same way.
    CSoundEmitterRegistry* CreateSoundEmitters() override
    {
        ++m_nSoundRegistries;
        return reinterpret_cast<CSoundEmitterRegistry*>(&m_nSoundRegistries);
    }
    void UpdateSoundEmitters(CSoundEmitterRegistry*) override { Log("sounds"); }
    int GetSoundEmitterCount(CSoundEmitterRegistry* p) override { return p != nullptr ? 7 : 0; }
    void DeleteSoundEmitters(CSoundEmitterRegistry*) override { --m_nSoundRegistries; }
    CAIRivalManager* CreateAIRivalManager() override
    {
        ++m_nAIRoots;
        return reinterpret_cast<CAIRivalManager*>(&m_nAIRoots);
    }
    void UpdateAIRivalManager(CAIRivalManager*, float) override { Log("ai"); }
    void DeleteAIRivalManager(CAIRivalManager*, bool) override { --m_nAIRoots; }
    // The text is copied into a std::string, so the caller may reuse its buffer, but the pointer
    // must not be null. The colour is not recorded.
    void DrawDebugText(int nX, int nY, uint32_t, const char* pszText) override
    {
        m_aText.push_back({nX, nY, pszText});
    }
    void BeginDebugDraw() override { ++m_nDebugBrackets; }
    // Only the first line is logged, to mark where in the frame the lines begin; m_nLines holds
    // the total. Nothing here resets the count, so a later frame logs the event again only if the
    // test sets it back to 0.
    void DrawDebugLine(const CVector3&, const CVector3&, uint32_t) override
    {
        if (m_nLines++ == 0)
            Log("debug lines");
    }
    void DrawDebugQuad(const CVector3&, const CVector3&, const CVector3&, const CVector3&, uint32_t) override
    {
        ++m_nQuads;
    }
    void DrawDebugOrientedBox(const CVector3&, const CVector3&, const CVector3&, const CVector3&,
                              uint32_t) override
    {
        ++m_nBoxes;
    }
    void DrawDebugCircle(const CVector3&, float, uint32_t) override { ++m_nCircles; }

    // Settings, network role and menu state.
    CSettings* GetSettings() override { return m_pSettings; }
    bool IsNetworkClient() override { return m_bNetworkClient; }
    bool IsMenuStateCurrent() override { return m_bMenuState; }

    // Entities: the unit descriptions are m_aTypeNames (the index is the type); a creation makes a
    // box entity in the world, a shadow caster when its type is in m_aCasterTypes.
    CThing* SpawnEntity(int nType, uint32_t nId, const CVector3& vPosition, const CMatrix3& mOrientation,
                        int nPlayer, bool bDeferAIMap, bool bKeepMovingRef, bool bPlaceAtOnce, bool,
                        bool bHiddenSite, bool bStatic) override
    {
        // The unnamed bool between bPlaceAtOnce and bHiddenSite is not recorded. The id is the
        // caller's own, unlike a creation by name.
        SSpawnCall call{"type",  nType,       TypeName(nType), nId,          vPosition,   mOrientation,
                        nPlayer, bDeferAIMap, bKeepMovingRef,  bPlaceAtOnce, bHiddenSite, bStatic};
        return Spawn(call);
    }
    CThing* SpawnEntityByName(const char* pszName, int nPlayer, const CVector3& vPosition,
                              const CMatrix3& mOrientation, bool bDeferAIMap, bool bKeepMovingRef,
                              bool bPlaceAtOnce, bool bHiddenSite, bool bStatic) override
    {
        SSpawnCall call{"name",         TypeIndex(pszName), pszName,     0,
                        vPosition,      mOrientation,       nPlayer,     bDeferAIMap,
                        bKeepMovingRef, bPlaceAtOnce,       bHiddenSite, bStatic};
        // Only a known type gets an id, and it is drawn before Spawn, so a creation made to fail
        // through m_nFailingSpawn has still called NewId. Without a registry the id stays 0.
        if (call.m_nType >= 0 && m_pRegistry != nullptr)
            call.m_nId = m_pRegistry->NewId();
        return Spawn(call);
    }
    CThing* SpawnSceneryEntity(int nType, uint32_t nId, const CVector3& vPosition,
                               const CMatrix3& mOrientation) override
    {
        SSpawnCall call{"scenery", nType, TypeName(nType), nId, vPosition, mOrientation};
        return Spawn(call);
    }
    // Reads a count and then that many names, adding the index of each. An unknown name adds -1,
    // so the positions in the list still match those in the file. A short read or a failed Add
    // returns false and leaves the earlier entries in the list; a count of zero or less succeeds
    // without reading a name.
    bool LoadTypeNameTable(CBinaryFile& file, CDynArray<int32_t>& aTypes) override
    {
        int32_t nNames = 0;
        if (!file.ReadInt(nNames))
            return false;
        for (int32_t i = 0; i < nNames; ++i)
        {
            CStr strName;
            if (!file.ReadString(strName) || aTypes.Add(TypeIndex(strName.GetString())) < 0)
                return false;
        }
        return true;
    }
    // Null for an index out of range. The pointer holds only while m_aTypeNames is left unchanged.
    const char* GetTypeName(int nType) override
    {
        return nType >= 0 && nType < static_cast<int>(m_aTypeNames.size()) ? m_aTypeNames[nType].c_str()
                                                                           : nullptr;
    }
    // The flags gather in a map beside the entity, starting from 0, and not in the thing's own
    // m_dwFlags. GetEntityTraits reads them back, so a test sees there what the world set.
    void SetEntityFlags(CThing* pEntity, uint32_t dwFlags) override { m_EntityFlags[pEntity] |= dwFlags; }
    bool HasNavigationFootprint(CThing*) override { return m_bFootprints; }
    void RegisterInAIMap(CThing* pEntity, bool bFlag) override
    {
        Log(std::string(bFlag ? "ai map true " : "ai map ") + NameOf(pEntity));
    }
    void ApplyEntityPlacement(CThing* pEntity, const CVector3& vPosition,
                              const CMatrix3& mOrientation) override
    {
        ++m_nPlacements;
        // A registered entity must move through the grid, so that where it is filed follows its
        // new place; writing the fields directly would leave it filed where it stood. They are
        // written directly only when the entity is not registered or there is no main grid.
        if (CThingGrid* pGrid = GetWorldMainGrid(); pGrid != nullptr && (pEntity->m_dwFlags & tfREGISTERED))
            pGrid->MoveThing(pEntity, &vPosition, &mOrientation, nullptr);
        else
        {
            pEntity->m_vPosition = vPosition;
            pEntity->m_mOrientation = mOrientation;
        }
    }
    float GetEntityBaseOffset(CThing*) override { return m_fBaseOffset; }
    // The offset is taken off along the world's axes, whatever way the entity is turned: with an
    // offset of (0.5, 0, 0), an entity at x = 10 reports 9.5.
    CVector3 GetEntityGroundPosition(CThing* pEntity) override
    {
        return pEntity->m_vPosition - m_vCentreOffset;
    }
    void SendLoadScenery(uint32_t nFirstId) override { Log("send scenery " + std::to_string(nFirstId)); }
    // Only logs the request with the player the entity had before; no grid is touched.
    void UpdateEntityGrids(CThing* pEntity, int nPreviousPlayer) override
    {
        Log("grids " + NameOf(pEntity) + " " + std::to_string(nPreviousPlayer));
    }
    void SetModelAllocationStep(int nStep) override { Log("allocation step " + std::to_string(nStep)); }
    void ClearEntityFlags(CThing* pEntity, uint32_t dwFlags) override { m_EntityFlags[pEntity] &= ~dwFlags; }
    // An entity the test gave no traits answers as a live neutral one; the navigation-map flags come
    // from the entity flags the world set.
    bool GetEntityTraits(CThing* pEntity, SEntityTraits& traits) override
    {
        // Null and things without the entity bit are refused, and traits is then left as the
        // caller had it.
        if (pEntity == nullptr || !pEntity->HasAnyClassBit(cbENTITY))
            return false;
        const auto it = m_Traits.find(pEntity);
        traits = it != m_Traits.end() ? it->second : SEntityTraits();
        if (it == m_Traits.end())
            traits.m_bHasHitPoints = true;
        const auto flags = m_EntityFlags.find(pEntity);
        // This replaces whatever the test put in m_Traits for the field, so a test queues an
        // entity through its flags and not through its traits.
        traits.m_bQueuedForAIMap = flags != m_EntityFlags.end() && (flags->second & AI_MAP_QUEUED_FLAG) != 0;
        return true;
    }
    void RemoveFromAIMap(CThing* pEntity) override { Log("ai map out " + NameOf(pEntity)); }
    // Only recorded: the life kept in m_HitPoints does not change, unlike with DamageThing.
    void DamageEntity(CThing* pEntity, float fDamage, CThing* pAuthor, int nKind, float fValue,
                      const CVector3& vAt) override
    {
        m_aDamage.push_back({pEntity, fDamage, pAuthor, nKind, fValue, vAt});
    }
    bool PickUnderCursor(CVector3& vPoint) override
    {
        vPoint = m_vCursorPoint;
        return m_bCursorHits;
    }
    bool IsOwnerlessType(int nType) override
    {
        return std::find(m_aOwnerlessTypes.begin(), m_aOwnerlessTypes.end(), nType) !=
               m_aOwnerlessTypes.end();
    }
    CThing* CreateEntityOnGround(const char* pszName, int nPlayer, const CVector3& vPosition) override
    {
        Log("ground " + std::string(pszName) + " " + std::to_string(nPlayer));
        // The three true flags are the deferred AI map, the kept moving reference and placing at
        // once. The position is used as given, with no ground height looked up, and the record
        // says "name".
        return SpawnEntityByName(pszName, nPlayer, vPosition, CMatrix3(), true, true, true, false, false);
    }
    CThingRegistry* GetThingRegistry() override { return m_pRegistry; }

    // The debug and cheat commands: a cursor pick the test sets, camera jumps recorded, life,
    // experience and resources kept here.
    bool CameraLookAt(const CVector3& vEye, const CVector3& vTarget) override
    {
        // The jump is recorded even when the answer is false, and m_vCamera does not move with it.
        m_aLooks.push_back({vEye, vTarget});
        return m_bHasCamera;
    }
    bool PickAtCursor(bool bGroundOnly, CVector3& vPoint, CThing*& pThing) override
    {
        // Both results are written even when there is no pick; a pick of the ground alone gives a
        // null thing.
        vPoint = m_vPick;
        pThing = bGroundOnly ? nullptr : m_pPicked;
        return m_bHasPick;
    }
    void FollowWithCamera(CThing* pThing) override { Log("follow " + NameOf(pThing)); }
    // Defined after CBoxThing: from the spawn call that made the thing.
    const char* GetEntityTypeName(CThing* pThing) override;
    uint32_t GetEntityId(CThing* pThing) override;
    // A thing has life only once it is in m_HitPoints, so the test enters it first. The maximum is
    // one value shared by all things.
    bool GetHitPoints(CThing* pThing, float& fCurrent, float& fMaximum) override
    {
        auto it = m_HitPoints.find(pThing);
        if (it == m_HitPoints.end())
            return false;
        fCurrent = it->second;
        fMaximum = m_fMaxHitPoints;
        return true;
    }
    void DamageThing(CThing* pThing, float fAmount, const CVector3&) override
    {
        // Nothing stops at 0 and nothing is deleted. A thing not yet in the map starts from 0, so
        // 10 damage leaves it at -10, and GetHitPoints then knows it.
        m_HitPoints[pThing] -= fAmount;
        Log("damage " + NameOf(pThing));
    }
    void HealThing(CThing* pThing, float fAmount) override
    {
        // Held to the maximum: 90 healed by 25 gives 100 when the maximum is 100.
        m_HitPoints[pThing] = std::min(m_fMaxHitPoints, m_HitPoints[pThing] + fAmount);
        Log("heal " + NameOf(pThing));
    }
    void AddExperience(CThing* pThing, int nAmount) override { m_Experience[pThing] += nAmount; }
    void PutVehicleOnGround(CThing* pThing) override { Log("on ground " + NameOf(pThing)); }
    PFNRayHitTest GetModelHitTest() override { return m_pfnHitTest; }
    int GetTypeCount() override { return static_cast<int>(m_aTypeNames.size()); }
    const char* GetTypeAIName(int nType) override
    {
        return nType >= 0 && nType < static_cast<int>(m_aTypeAIs.size()) ? m_aTypeAIs[nType].c_str() : "None";
    }
    int GetTypeIndex(const char* pszName) override { return TypeIndex(pszName); }
    // Ends as a creation by name with all five placement flags false, so it is recorded as "name"
    // too.
    CThing* CreatePlayerUnit(CAIRivalManager*, const char* pszType, const CVector3& vPosition,
                             const CMatrix3& mOrientation, int nPlayer) override
    {
        return SpawnEntityByName(pszType, nPlayer, vPosition, mOrientation, false, false, false, false,
                                 false);
    }
    void AddCrew(CAIRivalManager*, CThing* pEntity, int nPlayer) override
    {
        m_aCrews.push_back({pEntity, nPlayer});
    }
    int GetLocalPlayer() override { return m_nLocalPlayer; }
    // Only the local player has a stock, and only while m_bHasGeneral is set; otherwise nothing
    // changes and the answer is false. nKind must be 0 to 3, the size of the arrays. m_anGathered
    // tallies gathered amounts apart, and taking does not lower it.
    bool AddResource(CAIRivalManager*, int nPlayer, int nKind, int nAmount, bool bGathered) override
    {
        if (nPlayer != m_nLocalPlayer || !m_bHasGeneral)
            return false;
        m_anStock[nKind] += nAmount;
        if (bGathered)
            m_anGathered[nKind] += nAmount;
        return true;
    }
    bool TakeResource(CAIRivalManager*, int nPlayer, int nKind, int nAmount) override
    {
        if (nPlayer != m_nLocalPlayer || !m_bHasGeneral)
            return false;
        // Asking for more than there is empties the stock and still succeeds: 30 less 50 leaves 0.
        m_anStock[nKind] = std::max(0, m_anStock[nKind] - nAmount);
        return true;
    }

    // The match is exact, letter case included, and the first of two equal names wins. pszName
    // must not be null.
    int TypeIndex(const char* pszName) const
    {
        for (size_t i = 0; i < m_aTypeNames.size(); ++i)
            if (m_aTypeNames[i] == pszName)
                return static_cast<int>(i);
        return -1;
    }
    // Answers "?" where GetTypeName answers null, because a std::string cannot be built from a
    // null pointer.
    std::string TypeName(int nType) const
    {
        return nType >= 0 && nType < static_cast<int>(m_aTypeNames.size()) ? m_aTypeNames[nType] : "?";
    }
    // Defined after CBoxThing.
    CThing* Spawn(SSpawnCall& call);

    // Static, so that the bed's links can log without a host at hand.
    static void Log(const std::string& strEvent) { TestEventLog().push_back(strEvent); }
    static std::string NameOf(CThing* pThing);

    struct SText
    {
        int m_nX, m_nY;
        std::string m_strText;
    };

    // Unless a test changes them, the defaults describe a world with a view but no camera
    // position, area or network role.
    SWorldView m_View;
    bool m_bHasView = true;
    CVector3 m_vCamera;
    bool m_bHasCamera = false;
    bool m_bNetworkHost = false;
    bool m_bHasArea = false;
    bool m_bVisited = false;
    float m_afTownPlace[2] = {-1.0f, -1.0f};
    float m_afStartPlace[2] = {-1.0f, -1.0f};
    std::vector<CVector3> m_aBoundary;
    CConsole* m_pConsole = nullptr;
    int m_nLoadedTemplates = 0;
    int m_nTemplateHolds = 0;
    int m_nSoundRegistries = 0;
    int m_nAIRoots = 0;
    std::vector<SText> m_aText;
    int m_nDebugBrackets = 0, m_nLines = 0, m_nQuads = 0, m_nBoxes = 0, m_nCircles = 0;

    CSettings* m_pSettings = nullptr;
    bool m_bNetworkClient = false;
    bool m_bMenuState = false;
    CThingRegistry* m_pRegistry = nullptr;
    std::vector<std::string> m_aTypeNames;
    std::vector<int> m_aCasterTypes;
    bool m_bFootprints = false;
    float m_fBaseOffset = 0.0f;
    CVector3 m_vCentreOffset; // the entity's position less its ground position
    int m_nFailingSpawn = -1; // the creation of this number (0 the first) fails
    // Holds the failed creations as well, so its size is the number of the next one. The entity
    // pointers are not counted references and are not cleared when the world deletes the entity.
    std::vector<SSpawnCall> m_aSpawns;
    // The entities crewed, with the player, in order.
    std::vector<std::pair<CThing*, int>> m_aCrews;
    std::map<CThing*, uint32_t> m_EntityFlags;
    int m_nPlacements = 0;

    struct SLook
    {
        CVector3 m_vEye, m_vTarget;
    };
    std::vector<SLook> m_aLooks;
    bool m_bHasPick = false;
    CVector3 m_vPick;
    CThing* m_pPicked = nullptr;
    std::map<CThing*, float> m_HitPoints;
    float m_fMaxHitPoints = 100.0f;
    std::map<CThing*, int> m_Experience;
    PFNRayHitTest m_pfnHitTest = nullptr;
    std::vector<std::string> m_aTypeAIs; // by type index; "None" where absent
    int m_nLocalPlayer = 0;
    bool m_bHasGeneral = true;
    int m_anStock[4] = {};
    int m_anGathered[4] = {};
    std::map<CThing*, SEntityTraits> m_Traits;
    struct SDamage
    {
        CThing* m_pEntity;
        float m_fDamage;
        CThing* m_pAuthor;
        int m_nKind;
        float m_fValue;
        CVector3 m_vAt;
    };
    std::vector<SDamage> m_aDamage;
    bool m_bCursorHits = false;
    CVector3 m_vCursorPoint;
    std::vector<int> m_aOwnerlessTypes;
};

// A box that logs its updates and drawing; an entity when asked (drawn through its model).
class CBoxThing : public CThing
{
public:
    // The extra bits are added to those CThing sets. With cbENTITY the host's GetEntityTraits
    // accepts the box.
    explicit CBoxThing(std::string strName, uint32_t dwExtraBits = 0) : m_strName(std::move(strName))
    {
        m_dwClassBits |= dwExtraBits;
    }
    // Logged at destruction, so a test can read from the list at which point of a frame the thing
    // went.
    ~CBoxThing() override { TestEventLog().push_back("delete " + m_strName); }

    void Update(float fGameDt, float fAppDt) override
    {
        // Logged ahead of the base update, with the hook last, so whatever those two cause stands
        // after this entry.
        TestEventLog().push_back("update " + m_strName);
        CThing::Update(fGameDt, fAppDt);
        if (m_fnOnUpdate)
            m_fnOnUpdate(this);
    }
    int GetUpdatePeriod() override { return m_nPeriod; }
    void RemoveFromWorld() override { CThing::RemoveFromWorld(); }
    void Render() override
    {
        // CThing::Render is not called: the log entry and the optional hook are all that drawing
        // does here.
        TestEventLog().push_back("render " + m_strName);
        if (m_fnOnRender)
            m_fnOnRender(this);
    }

    std::string m_strName;
    int m_nPeriod = prFOUR_SECONDS;
    std::function<void(CBoxThing*)> m_fnOnRender;
    std::function<void(CBoxThing*)> m_fnOnUpdate;
};

inline std::string CTestWorldHost::NameOf(CThing* pThing)
{
    // The cast gives null both for a null pointer and for a thing that is not a box, so either is
    // logged as "?".
    CBoxThing* pBox = dynamic_cast<CBoxThing*>(pThing);
    return pBox != nullptr ? pBox->m_strName : std::string("?");
}

inline const char* CTestWorldHost::GetEntityTypeName(CThing* pThing)
{
    // A box made through AddBox has no record and gets null. Pass a real thing: failed creations
    // are recorded with a null entity, which a null argument would match. The returned text lies
    // inside m_aSpawns, so a later spawn may move it.
    for (const SSpawnCall& call : m_aSpawns)
        if (call.m_pEntity == pThing)
            return call.m_strName.c_str();
    return nullptr;
}

inline uint32_t CTestWorldHost::GetEntityId(CThing* pThing)
{
    for (const SSpawnCall& call : m_aSpawns)
        if (call.m_pEntity == pThing)
            return call.m_nId;
    return 0;
}

inline CThing* CTestWorldHost::Spawn(SSpawnCall& call)
{
    // A creation's number is the count of those recorded before it, failures included: with
    // m_nFailingSpawn at 2, the third call fails. The default -1 matches no size.
    const bool bFails = static_cast<int>(m_aSpawns.size()) == m_nFailingSpawn;
    if (call.m_nType >= 0 && !bFails)
    {
        const bool bCaster =
            std::find(m_aCasterTypes.begin(), m_aCasterTypes.end(), call.m_nType) != m_aCasterTypes.end();
        // The number makes each name unique in the log: a "Tree" made by the third call is
        // "Tree#2".
        call.m_pEntity = new CBoxThing(call.m_strName + "#" + std::to_string(m_aSpawns.size()), cbENTITY);
        call.m_pEntity->AddToWorld(call.m_vPosition, call.m_mOrientation, CVector3(1.0f, 1.0f, 1.0f),
                                   bCaster);
        Log("spawn " + call.m_pEntity->m_strName);
    }
    // Recorded last, so that the copy holds the entity pointer and the number in the name is taken
    // before the list grows.
    m_aSpawns.push_back(call);
    return call.m_pEntity;
}

// The camera of Part-style view maths: planes left, right, far, bottom, top, near with outward
// normals, from the eye, the forward direction (horizontal angle in degrees, pitch in degrees) and
// the fields of view.
inline SWorldView MakeView(const CVector3& vEye, float fYawDegrees, float fPitchDegrees, float fFar,
                           float fObjectsFar = 1000.0f, float fZoom = 1.0f, float fHFov = 70.0f,
                           float fVFov = 55.0f)
{
    const float fYaw = fYawDegrees * 3.14159265f / 180.0f, fPitch = fPitchDegrees * 3.14159265f / 180.0f;
    SWorldView view;
    view.m_vCameraPos = vEye;
    view.m_vForward =
        CVector3(std::cos(fYaw) * std::cos(fPitch), std::sin(fYaw) * std::cos(fPitch), std::sin(fPitch));
    // Level whatever the pitch, so the view never rolls. At yaw and pitch 0 left is (0, 1, 0),
    // right is (0, -1, 0) and up comes out as (0, 0, 1).
    const CVector3 vLeft(-std::sin(fYaw), std::cos(fYaw), 0.0f);
    view.m_vRight = -vLeft;
    view.m_vUp = view.m_vForward.Cross(vLeft);
    view.m_fFarPlane = fFar;
    view.m_fObjectsFarPlane = fObjectsFar;
    view.m_fCameraZoom = fZoom;
    const CVector3 vFar = vEye + view.m_vForward * fFar;
    // Dividing by 360 converts to radians and halves at once, since the fields of view are full
    // angles. A 70 degree view at a far distance of 100 reaches about 70 to each side.
    const float fW = fFar * std::tan(fHFov * 3.14159265f / 360.0f),
                fH = fFar * std::tan(fVFov * 3.14159265f / 360.0f);
    const CVector3 vTL = vFar - view.m_vRight * fW + view.m_vUp * fH,
                   vTR = vFar + view.m_vRight * fW + view.m_vUp * fH;
    const CVector3 vBL = vFar - view.m_vRight * fW - view.m_vUp * fH,
                   vBR = vFar + view.m_vRight * fW - view.m_vUp * fH;
    // The side planes take three points, with 0 as the last argument; the far and near planes take
    // a point and two directions, with 1. The order of the last two decides which way the normal
    // faces, so swapping them would turn a plane inside out.
    view.m_aFrustum[0].Set(vEye, vTL, vBL, 0);
    view.m_aFrustum[1].Set(vEye, vBR, vTR, 0);
    view.m_aFrustum[2].Set(vFar, view.m_vUp, view.m_vRight, 1);
    view.m_aFrustum[3].Set(vEye, vBL, vBR, 0);
    view.m_aFrustum[4].Set(vEye, vTR, vTL, 0);
    // The near plane stands 1 in front of the eye, whatever the far distance. Its directions are
    // in the opposite order to the far plane's, so its normal faces back.
    view.m_aFrustum[5].Set(vEye + view.m_vForward * 1.0f, view.m_vRight, view.m_vUp, 1);
    return view;
}

// The per-plane test of an oriented box: outside when wholly beyond one plane.
inline bool BoxPassesPlanes(const CThing& thing, const SPlane* pPlanes)
{
    const CMatrix3& m = thing.m_mOrientation;
    // The rows of the matrix are the box's own axes, here scaled by its extents, which count as
    // half sizes.
    const CVector3 aAxes[3] = {CVector3(m.m00, m.m01, m.m02) * thing.m_vExtents.x,
                               CVector3(m.m10, m.m11, m.m12) * thing.m_vExtents.y,
                               CVector3(m.m20, m.m21, m.m22) * thing.m_vExtents.z};
    for (int i = 0; i < 6; ++i)
    {
        CVector3 vCorner = thing.m_vPosition;
        // Finds the corner lying furthest against the normal; if even that one is beyond the
        // plane, the whole box is. For a normal (1, 0, 0) at distance 10, a box at x = 12 with
        // extent 1 has it at 11 and is outside, while extent 3 puts it at 9 and the box passes.
        for (const CVector3& vAxis : aAxes)
            vCorner += pPlanes[i].m_vNormal.Dot(vAxis) < 0.0f ? vAxis : -vAxis;
        if (pPlanes[i].m_vNormal.Dot(vCorner) > pPlanes[i].m_fDist)
            return false;
    }
    // Touching a plane passes. So does a box near a corner of the frustum that is outside it but
    // wholly beyond no single plane.
    return true;
}

// Only one bed may exist at a time, because the links find it through s_pCurrent and the world
// finds the links through a global.
class CWorldTestBed
{
public:
    explicit CWorldTestBed(CConsole* pConsole = nullptr)
    {
        m_Host.m_pConsole = pConsole;
        // The links answer through s_pCurrent, so it and g_pWorldLinks are set before Init, ready
        // for any call made from there. Clearing the log drops the events of an earlier test.
        s_pCurrent = this;
        TestEventLog().clear();
        g_pWorldLinks = &m_Links;
        m_World.Init(&m_Host);
    }
    ~CWorldTestBed()
    {
        // The camera's reference goes first, so that it does not keep a thing alive past the
        // world. The links are withdrawn only after Clear, and so still answer while things are
        // being removed.
        BindCamera(nullptr);
        m_World.Clear(true);
        g_pWorldLinks = nullptr;
        s_pCurrent = nullptr;
    }
    // s_pCurrent, g_pWorldLinks and the world's host all point into this object, so a copy would
    // not be wired to itself.
    CWorldTestBed(const CWorldTestBed&) = delete;
    CWorldTestBed& operator=(const CWorldTestBed&) = delete;

    // What the area reader does for the sample area, then the world's load; a scenery path given
    // replaces the sample area's.
    void LoadSampleArea(const std::string& strSceneryFile = std::string())
    {
        const std::string strFolder = GetTestDataFolder() + "/Areas/CastelonTest/";
        CLandscape& landscape = *m_World.m_pLandscape;
        // Reset first, so that values from an area loaded before do not carry over. If the area
        // file does not open, these are the values used.
        landscape.ResetParameters();
        m_World.ClearAreaName();
        CParamFile file;
        if (file.Open((strFolder + "CastelonTest.are").c_str(), "AREA PARAMETERS", false))
        {
            bool bLandscape = false;
            while (file.NextLine())
            {
                // Only the lines after [LANDSCAPE] and before [SKY] or [SCENERY] reach the
                // landscape. The headings themselves are not passed on, nor is anything before the
                // first of them.
                if (file.IsKey("[LANDSCAPE]") || file.IsKey("[SKY]") || file.IsKey("[SCENERY]"))
                    bLandscape = file.IsKey("[LANDSCAPE]");
                else if (bLandscape)
                    landscape.ReadAreaParameters(file);
            }
        }
        // Set after the parameters are read, so that these paths stand, and before
        // OnParametersRead.
        landscape.m_strLandFile = (strFolder + "CastelonTest.land").c_str();
        landscape.m_strHeightMapFile = (strFolder + "CastelonTest-HM.tga").c_str();
        m_World.m_strSceneryFile =
            (strSceneryFile.empty() ? strFolder + "CastelonTest.scen" : strSceneryFile).c_str();
        landscape.OnParametersRead();
        m_World.LoadScenery();
    }

    // A box added to the world (scheduled and registered in the main grid), held by the world only.
    CBoxThing* AddBox(const std::string& strName, const CVector3& vPosition, const CVector3& vExtents,
                      uint32_t dwExtraBits = 0, const CMatrix3& mOrientation = CMatrix3())
    {
        // Made without the host, so it has no entry in m_aSpawns and no type name or id there.
        CBoxThing* pBox = new CBoxThing(strName, dwExtraBits);
        pBox->AddToWorld(vPosition, mOrientation, vExtents, false);
        return pBox;
    }

    void BindCamera(CThing* pThing)
    {
        // The new reference is taken before the old one is released; otherwise binding the same
        // thing again could drop its last reference in between. Null unbinds.
        AddRefTo(pThing);
        ReleaseRef(m_pCameraThing);
        m_pCameraThing = pThing;
    }

    // The world's update in a frame of dt seconds: the clocks move first.
    void Update(double dt = 0.025)
    {
        // Both clocks move by the same dt, so the bed has no game speed or pause of its own. The
        // world gets the times through CBedLinks::ReadClock.
        m_Clock.dAppFrameTime = m_Clock.dGameFrameTime = dt;
        m_Clock.dAppTime += dt;
        m_Clock.dGameTime += dt;
        m_World.Update();
    }

    // One game frame: the world updates and draws.
    void Frame(double dt = 0.025)
    {
        Update(dt);
        m_World.Render();
    }

    CThingGrid& Grid() { return *m_World.m_pThingGrid; }

    static inline CWorldTestBed* s_pCurrent = nullptr;

    // The bed's world links: its world's scheduler, main grid, clock, camera thing and lights.
    class CBedLinks final : public IWorldLinks
    {
    public:
        // Read from the world at each call and not kept, so the answer follows if the world
        // replaces the object.
        CUpdateManager* GetUpdateManager() override { return s_pCurrent->m_World.m_pUpdateManager; }
        CThingGrid* GetMainGrid() override { return s_pCurrent->m_World.m_pThingGrid; }
        void ReadClock(SWorldClock& clock) override { clock = s_pCurrent->m_Clock; }
        CThing* GetCameraThing() override { return s_pCurrent->m_pCameraThing; }
        void UpdateCamera() override { CTestWorldHost::Log("camera"); }
        void UpdateThingLighting(CThing* pThing) override
        {
            s_pCurrent->m_World.m_pLightManager->UpdateThingLighting(pThing);
        }
        // The camera binding is the one reference that the bed itself holds.
        void ReleaseWorldHolders() override { s_pCurrent->BindCamera(nullptr); }
    };
    CBedLinks m_Links;
    CTestWorldHost m_Host;
    // Declared after the links and the host, so it is destroyed before them.
    CWorld m_World;
    SWorldClock m_Clock;
    // A counted reference, to be changed only through BindCamera.
    CThing* m_pCameraThing = nullptr;
};
