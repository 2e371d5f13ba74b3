#pragma once

#include "core/CDynArray.h"
#include "core/CVector3.h"
#include "core/Geometry2D.h"
#include "movement/CLineOfSightCache.h"
#include "navigation/CAIMap.h"
#include "players/CAIReviewManager.h"
#include "players/CGeneralProxy.h"
#include "players/LocalCommandInput.h"
#include "players/WallPlan.h"
#include "units/CEntityVector.h"

#include <cstdint>
#include <memory>
#include <vector>

class AIStatistics;
class CAIGeneral;
class CEntity;
class CBinaryFile;
class CMatrix3;

// Two allied players. An alliance has no direction: (a, b) and (b, a) are the same one, but the
// order it was made in is what is kept.
struct SAlliancePair
{
    int32_t m_nPlayerA;
    int32_t m_nPlayerB;
};
static_assert(sizeof(SAlliancePair) == 8);

// A hero waiting to come back at its general's town.
struct SHeroRespawnInfo
{
    double m_dTimeLeft = 0.0;
    int32_t m_nUnitType = -1;
    int32_t m_nLevel = 0;
    int32_t m_nExperience = 0;
    int32_t m_nPlayer = -1;
    // Both the maximum and the current hit points given back.
    int32_t m_nHitPoints = 0;
};

// The root of everything that plays or watches for a side in one battle: the navigation maps of
// the loaded area, the local player's command input, the review groups, one general per player id
// that has entities (on the host and in single play only), the alliances, the entities waiting
// for a general and the heroes waiting to come back. The world owns exactly one, created with each
// area. Main thread only.
//
// Generals are kept and run in the order they were made; lookups walk them by player id, so no
// order ever depends on an address.
class CAIRivalManager
{
public:
    // Seconds of game time between two strategic updates of the generals.
    static constexpr float STRATEGIC_PERIOD = 1.0f;

    CAIRivalManager();
    virtual ~CAIRivalManager();
    CAIRivalManager(const CAIRivalManager&) = delete;
    CAIRivalManager& operator=(const CAIRivalManager&) = delete;

    // First the navigation maps' entries, then the computer players' debug switches, statistics and
    // developer entries; the switches then take their settings. The entries find the world's root
    // when they run, so they outlive any one root.
    void RegisterConsoleCommands();
    // Builds the navigation maps of the terrain.
    void LoadAIMap();
    // Once per world tick: respawns, pending entities, the maps' overlay, review, the strategic
    // second of the generals and the units count overlay.
    void Update(float fGameDt);
    // Before its deletion at a world clear: the maps go and the command being given ends.
    void ResetCommands();
    // When the world releases its things: pending entities, the command input, the review groups
    // and every general's lists; the generals and their settings stay.
    void Clear();

    // Its section of a saved game: marker, command input, review groups, alliances, pending
    // entities, generals, hero respawns, the strategic timer (0 to STRATEGIC_PERIOD), marker. A load
    // stops at the first thing it cannot read; a list that failed is left empty. A root without a
    // command input fails both ways.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // Player ids a saved game may name: -1 (nobody) up to MAX_PLAYER_ID - 1; the scripts' scratch
    // general 666 among them.
    static constexpr int MAX_PLAYER_ID = 1000;
    static bool IsSavedPlayer(int nPlayer);

    // ---- Generals ----
    // Null on a network client and for a player with no general (-1 included).
    CAIGeneral* GetGeneral(int nPlayer);
    // Null for -1; the existing general (its nation left as it is), else a new one appended. Host
    // and single play only.
    CAIGeneral* GetOrCreateGeneral(int nPlayer, int nNation);
    int GetGeneralCount() const { return m_vecGenerals.GetSize(); }
    CAIGeneral* GetGeneralAt(int nIndex) const { return m_vecGenerals[nIndex]; }
    // Whether a person plays the player: on a host, a slot holds it and is no computer player's;
    // else it is the local player.
    bool IsHumanPlayer(int nPlayer) const;

    // ---- Owner changes ----
    // A unit with a new owner waits here (by counted reference) until the next update hands it to
    // its general. Nothing on a client, for -1, or for an attached part without unit AI.
    void AddPendingEntity(CEntity* pEntity);
    // Moves the entity from the old owner's general to the new owner's, making that one if needed.
    void OnEntityOwnerChanged(CEntity* pEntity, int nOldPlayer);
    const CEntityVector& GetPendingEntities() const { return m_vecPendingEntities; }

    // ---- Alliances ----
    bool AreAllied(int nPlayerA, int nPlayerB) const;
    void AddAlliance(int nPlayerA, int nPlayerB);
    // Removes (a, b), or when there is none (b, a); the others keep their order.
    void RemoveAlliance(int nPlayerA, int nPlayerB);
    // Two players, both valid, different and not allied. Neutral things (-1) are nobody's enemy
    // here; the animal rules are the entities' own.
    bool AreEnemies(int nPlayerA, int nPlayerB) const;
    int GetAllianceCount() const { return m_vecAlliances.GetSize(); }
    const SAlliancePair& GetAlliance(int nIndex) const { return m_vecAlliances[nIndex]; }
    void ClearAlliancesAndRespawns();
    void DeleteHeroRespawns();
    // Appends -1 (the neutral grid), then the players of the generals in order: with bEnemies
    // false the player itself and its allies, with it true every other player not allied to it.
    void CollectPlayers(int nPlayer, bool bEnemies, CDynArray<int>& aPlayers) const;

    // ---- Heroes ----
    int GetHeroRespawnCount() const { return m_vecHeroRespawns.GetSize(); }
    const SHeroRespawnInfo& GetHeroRespawn(int nIndex) const { return *m_vecHeroRespawns[nIndex]; }
    float GetStrategicTimer() const { return m_fStrategicTimer; }

    // ---- Network ----
    // Raises on the world's event feed where the entity was put (a host's clients hear of it), with
    // the flags of ESetEntityPositionFlags (effects/WorldEvents.h).
    void SendEntityPosition(int nEntityId, const CVector3& vPosition, uint8_t nFlags, bool bGuaranteed);
    // A unit just put on the map, at its origin; the clients register it in their AI map
    // when its type asks and let go of its moving reference, as the host did. Guaranteed.
    void SendEntityPlaced(int nEntityId, const CVector3& vOrigin);

    // ---- Units (CAIRivalManager_Units.cpp) ----
    // A unit of the named type for the player at the position, its base on the ground there, in
    // the navigation map when its type goes there, announced to the clients (flags 5) on a host
    // and then crewed with new Workers; the player's general takes it at the next update. Null for
    // an unknown name or a failed creation.
    CEntity* CreateUnit(const char* pszType, const CVector3& vPosition, const CMatrix3& mOrientation,
                        int nPlayer);

    // The statistics object; null when it could not be made.
    AIStatistics* GetStatistics() const { return m_pAIStatistics; }

    // ---- Members by value ----
    CAIMap& GetAIMap() { return m_AIMap; }
    // The local player's command input (made by the player's layer); null when the root holds none.
    ILocalCommandInput* GetLocalCommandInput() const { return m_pCommandInput.get(); }
    CAIReviewManager& GetReviewManager() { return m_ReviewManager; }
    CLineOfSightCache& GetLineOfSightCache() { return m_LineOfSightCache; }
    // Answers about any player's general, on the host and on a client alike.
    CGeneralProxy& GetGeneralProxy() { return m_GeneralProxy; }

    // A building of the type for the player, standing on the ground at the point: with bSite a
    // hidden foundation that the given workers (any that are not the player's are left out) are
    // ordered to build, else a complete building in the navigation maps. Null for an unknown type
    // or a building that cannot be made. The computer players' site checks and payment come with
    // their build chief.
    CEntity* BuildBuilding(int nType, float fX, float fY, const CMatrix3& mOrientation, int nPlayer,
                           bool bSite, const std::vector<CEntity*>& aWorkers = {});

    // ---- Town: building places, crews and walls (CAIRivalManager_Build.cpp, _Walls.cpp,
    // _WallPlace.cpp) ----
    // Whether a building of the type may stand at the point: no immobile building-blocking entity
    // the local player sees within both radii (each added to pBlockers once), ground no steeper
    // than 8 over the radius, and the navigation map's place free (*pMapFree: that last answer,
    // false on steep ground).
    bool CheckBuildingPlace(int nType, SPoint2D pt, CDynArray<CEntity*>* pBlockers, bool* pMapFree);
    // The navigation map's building test for size 0.5 at the point on the ground.
    bool IsPlaceFreeOnAIMap(SPoint2D pt);
    // One new Worker of the nation in the drive place and in each gunner place of a unit, or in the
    // work place of a building.
    void AddCrew(CEntity* pEntity, int nPlayer);
    // Destroys the trees and stones with a quantity left that a new wall piece at the point stands on.
    void ClearResourcesAt(const CVector3& vPoint);
    // The first type (table order) of the player's nation with the unit class; -1 when none.
    int FindTypeForNation(int nPlayer, int nUnitClass);
    // Plans the pieces of a wall from one point's node to the other's: towers and sections (or the
    // free eighths of a section), with the gaps and what blocks them. pPlacements, pBlockers and
    // pElements may each be null. Always true.
    bool PlanWall(SPoint2D from, SPoint2D to, int nPlayer, std::vector<SWallPlacement>* pPlacements,
                  CDynArray<CEntity*>* pBlockers, std::vector<SWallElementInfo>* pElements, bool bCheck);
    // Whether a tower (dir (0, 0)), a section or an eighth (0 to 7, -1 whole) may stand from the
    // node; what blocks it is added to pBlockers once.
    bool IsWallPlaceFree(int nNodeX, int nNodeY, int nDirX, int nDirY, bool bTower, bool bGate, int nEighth,
                         bool bOnlyManned, CDynArray<CEntity*>* pBlockers);
    // Makes or moves the planned pieces of the family for the player (previews without thing ids
    // with bPreview, sites with bSite); pieces gets the sections (with bPreview the towers too).
    void PlaceWall(const std::vector<SWallPlacement>& aPlacements, int nFamilyType, int nPlayer,
                   CEntityVector& pieces, bool bPreview, bool bSite);
    // Plans and places a wall of the player's family of the class as sites; nothing when both ends
    // share a node.
    void BuildWall(SPoint2D from, SPoint2D to, int nPlayer, int nUnitClass, CEntityVector& pieces);
    // A gate site of the player's nation on the wall section nearest the pair; null when none.
    CEntity* BuildGate(SPoint2D from, SPoint2D to, int nPlayer);
    // The heading (whole degrees, 0 to 359) a tower on the node takes from the whole wall sections
    // among aWall that end there; false, with -1, when none does or two meet head-on.
    bool FindWallPieceType(int nNodeX, int nNodeY, const std::vector<CEntity*>& aWall, int& nDegrees) const;
    // Whether every piece of the wall planned from one point to the other may stand (and there is
    // at least one section): the host's test of a client's wall.
    bool IsWallLineFree(SPoint2D from, SPoint2D to, int nPlayer);
    // ---- end of town ----

private:
    void UpdateHeroRespawns(float fGameDt);
    void UpdatePendingEntities();
    void DrawDebugInfo();
    static bool IsUnitsCountShown();
    bool SaveLoadAlliances(CBinaryFile& file, bool bSave);
    bool SaveLoadGenerals(CBinaryFile& file, bool bSave);
    bool SaveLoadHeroRespawns(CBinaryFile& file, bool bSave);
    bool SaveLoadStrategicTimer(CBinaryFile& file, bool bSave);
    bool SaveLoadLineOfSightCache(CBinaryFile& file, bool bSave);

    CAIMap m_AIMap;
    // Made with the root by the maker start-up put in (players/LocalCommandInput.h); null without one.
    std::unique_ptr<ILocalCommandInput> m_pCommandInput;
    CLineOfSightCache m_LineOfSightCache;
    CGeneralProxy m_GeneralProxy;
    CAIReviewManager m_ReviewManager;
    // Owned, in creation order; at most one a player id.
    CDynArray<CAIGeneral*> m_vecGenerals{10 | CDynArray<CAIGeneral*>::OWNS_ELEMENTS};
    CEntityVector m_vecPendingEntities;
    CDynArray<SAlliancePair> m_vecAlliances{10};
    float m_fStrategicTimer = STRATEGIC_PERIOD;
    // Owned.
    CDynArray<SHeroRespawnInfo*> m_vecHeroRespawns{10};
    // Owned; made last.
    AIStatistics* m_pAIStatistics = nullptr;
};
