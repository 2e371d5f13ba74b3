#pragma once

// The general of one player id: every entity of the player sorted by unit class with the chief
// that uses it, the five chiefs, the player's stocks, researched and forbidden upgrades and
// buildings, the resource sources and attackable entities its units have seen, its town position
// and its statistics. Human players have one too (their chiefs do not act). Generals exist on the
// host and in single-player games only.
//
// Main thread only.

#include "core/CDynArray.h"
#include "core/Geometry2D.h"
#include "players/CAIBuilder.h"
#include "players/CAICommander.h"
#include "players/CAIDefender.h"
#include "players/CAIProvider.h"
#include "players/CMPPlayerStatistics.h"
#include "unitai/SPositionSnapshot.h"
#include "units/CEntityDataVector.h"
#include "units/CEntityVector.h"

#include <cstdint>
#include <span>
#include <vector>

class CBinaryFile;
class CEntity;
class CVector3;
struct SNavPoint;
struct SRequirements;
class CVector3;

// The entities of one unit class that the general holds; the value is the kind of the chief that
// uses each (cnNONDEFINE when none).
struct SClassEntities
{
    int32_t m_nClass = 37;
    CEntityDataVector m_vecEntities{5};
};

// The sources of one resource kind the general's units have seen; the value is a reachability
// mark: 0 not yet tested, 1 no path, 2 reachable.
struct SResourceGroup
{
    int32_t m_nResource = 0;
    CEntityDataVector m_vecSources{0};
};

class CAIGeneral
{
public:
    // Resource kinds: 1 wood, 2 stone, 3 iron.
    static constexpr int RESOURCE_KINDS = 4;
    // Unit classes 0 to 36; 37 is none.
    static constexpr int UNIT_CLASSES = 38;
    static constexpr int CHIEF_COUNT = 5;

    // Binds the five chiefs with kinds 0 to 4 in the order wood, stone, iron, build, defend.
    explicit CAIGeneral(int nPlayer, int nNation = 0);
    ~CAIGeneral();
    CAIGeneral(const CAIGeneral&) = delete;
    CAIGeneral& operator=(const CAIGeneral&) = delete;

    // The stocks live in the three resource chiefs. A gathered amount earns half again while the
    // general holds a storage of its kind (single precision, truncated: 7 gives 10) and counts
    // among the gathered resources; a negative amount adds nothing. Stocks stop at 2^31 - 1.
    void AddResource(int nKind, int nAmount, bool bGathered);
    // The stock goes down by the amount and stops at 0.
    void TakeResource(int nKind, int nAmount);
    int GetResource(int nKind) const;
    int GetGathered(int nKind) const;
    int GetPlayer() const { return m_nPlayer; }

    // ---- Production and upgrades (CAIGeneral_Requirements.cpp) ----
    // Whether the general meets the record: the costs against the stocks (skipped when free or
    // with the world's free build), each required upgrade finished by the entity (asked with the
    // value; without an entity, researched here), each required building class held by an
    // operational entity of the class records (skipped when free or with free build).
    bool CheckRequirements(const SRequirements& requirements, CEntity* pEntity, bool bFree, int nValue);
    // Takes the amounts (read unsigned) times the factor from the chiefs, stopping at 0. With a
    // factor of 0 or more a fraction rounds up at random: one draw per kind, wood, stone, iron,
    // whether used or not. A negative factor takes the amounts as they are, without drawing.
    void SpendResources(int nWood, int nStone, int nIron, float fFactor);
    // Whether the upgrade is not in the list of upgrades closed to this player.
    bool IsUpgradeAvailable(int nUpgrade) const;
    void SetUpgradeAvailable(int nUpgrade, bool bAvailable = true);
    void SetUpgradeUnavailable(int nUpgrade) { SetUpgradeAvailable(nUpgrade, false); }
    // Opens every upgrade; closed, the list holds every upgrade the tables name.
    void SetAllUpgradesAvailable(bool bAvailable);
    // Marks the upgrade researched (once) and applies it to every living unit of the player.
    void AddUpgrade(int nUpgrade);
    bool HasResearched(int nUpgrade) const;
    // Every researched upgrade, in the order researched, applied to one entity (a new unit, or
    // one that changed hands); an upgrade it holds already is left.
    void ApplyUpgrades(CEntity* pEntity);
    // The first building (class order, then list order) whose type offers the upgrade and that can
    // start it now starts it; at most one start.
    void StartUpgradeAnywhere(int nUpgrade);
    // Whether a living unit of the player other than pExcept is researching the upgrade.
    bool IsUpgradeInProgressElsewhere(int nUpgrade, const CEntity* pExcept);
    // The births switch: off stops every production queue of the player.
    bool IsBirthAvailable() const { return m_bBirthAvailable; }
    void SetBirthAvailable(bool bAvailable) { m_bBirthAvailable = bAvailable; }
    // The player's nation: 1 Aldor, 2 Tesmar, 3 Barbarian, 0 none.
    int GetNation() const { return m_nNation; }
    void SetNation(int nNation) { m_nNation = nNation; }
    // The first living unit of the player other than pEntity that passes the test with the value;
    // null when none. Units are taken in thing-id order.
    CEntity* FindOtherEntityWith(const CEntity* pEntity, bool (*pfnTest)(CEntity*, int), int nValue);
    // A new machine: the military leaders clear the trainees that now crew it.
    void NotifyLeaders(CEntity* pMachine) { m_DefendChief.OnMachineBuilt(pMachine); }
    // The first building of the class (nearest first when a point is given: the class record is
    // sorted), with bUsable the first operational one; null when none.
    CEntity* GetFirstOfClass(int nUnitClass, bool bUsable, const CVector3* pNear);
    // Appends every entity of the class record that vecOut does not hold yet.
    void GetEntitiesOfClass(int nUnitClass, CEntityVector& vecOut) const;
    // The player's living units, in thing-id order.
    void GetLivingUnits(std::vector<CEntity*>& aUnits) const;

    // ---- Chiefs and class records (CAIGeneral_Entities.cpp) ----
    // Kinds 0 to 4 give the chiefs in the order wood, stone, iron, build, defend; any other null.
    CAICommander* GetChief(int nKind);
    // The record of a unit class, made empty on the first request; the same record afterwards.
    CEntityDataVector& GetClassEntities(int nUnitClass);
    // The same for the class of the entity's unit type.
    CEntityDataVector& GetClassEntitiesOf(const CEntity* pEntity);
    // The sources of a resource kind, made empty on the first request.
    CEntityDataVector& GetGroup(int nResource);
    // The chief kind stored for the entity in its class record; cnNONDEFINE for null or an entity
    // the record does not hold.
    int GetUnitChief(const CEntity* pEntity) const;
    // The entity is in its class record.
    bool HoldsEntity(const CEntity* pEntity) const;
    int GetClassRecordCount() const { return m_aClassEntities.GetSize(); }
    const SClassEntities* GetClassRecordAt(int nIndex) const { return m_aClassEntities[nIndex]; }
    int GetResourceGroupCount() const { return m_aResourceGroups.GetSize(); }
    const SResourceGroup* GetResourceGroupAt(int nIndex) const { return m_aResourceGroups[nIndex]; }

    // ---- Entities coming and going (CAIGeneral_Entities.cpp) ----
    // An entity of the player joins its class record and, through AssignToChief, a chief or the
    // free list; a closed gate with AI links is opened unless gates are left alone; the statistics
    // count it. Nothing for null, a dying entity or another player's.
    void TakeEntity(CEntity* pEntity);
    // The entity's chief lets it go, then it leaves its class record; nothing for null or a dying
    // entity.
    void ForgetEntity(CEntity* pEntity);
    // A unit changed its type from nOldClass: it moves to its new class's record keeping its chief,
    // which hears OnEntityRemoved with the old class.
    void OnUnitClassChanged(CEntity* pEntity, int nOldClass);
    // A building of the player died: the classes that are rebuilt get a build order at the same
    // place and heading for the chief that used it, unless that chief has one of the class already.
    void OnBuildingDestroyed(CEntity* pEntity);
    // An attackable entity a unit of the player has seen: kept once, marked new.
    void QueueEntity(CEntity* pEntity);
    // A source with a resource left joins the group of its kind once; the first of a kind raises
    // that kind's flag.
    void AddResourceSource(CEntity* pEntity);
    // A chief gives a unit back: its chief kind becomes cnNONDEFINE and, when it is the player's,
    // it joins the free list.
    void ReleaseUnit(CEntity* pEntity);
    // Appends to the free list unless null, held already or another player's.
    void AddToFreeUnits(CEntity* pEntity);
    // A unit of the player started a behaviour other than standing: its chief hears it.
    void OnUnitBehaviourChanged(CEntity* pEntity);
    // A unit of the player stands without orders: its chief hears it; a unit without a chief is
    // handed to one, else it joins the free list.
    void OnUnitFree(CEntity* pEntity);
    const CEntityVector& GetFreeUnits() const { return m_vecFreeUnits; }
    const CEntityDataVector& GetSeenEntities() const { return m_vecSeenEntities; }
    const CMPPlayerStatistics& GetStatistics() const { return m_Statistics; }

    // ---- Handing units to chiefs (CAIGeneral_Chiefs.cpp) ----
    // Soldiers and mobile machines go to the defend chief, workers to a resource chief by the
    // shares, everything else needs no chief (true). False for null or while the AI is off.
    bool AssignToChief(CEntity* pEntity);
    // The wood chief while its share is short, then the stone chief, last the iron chief.
    bool AssignToProvider(CEntity* pEntity);
    // The chief takes the unit and the class record notes its kind; false when it refuses.
    bool GiveToChief(CAICommander* pChief, CEntity* pEntity);

    // ---- Build orders: the build chief's list ----
    // Whether an order of the class is held for the chief kind (any chief for a negative kind).
    bool HasBuildOrderFor(int nUnitClass, int nChief) const;

    // ---- Economy: stocks, costs and refunds, availability, build requests, gathering and houses
    // (CAIGeneral_Resources.cpp, CAIGeneral_Gathering.cpp, CAIGeneral_Houses.cpp) ----
    // The resource chief of kind 1 (wood), 2 (stone) or 3 (iron); null for any other.
    CAIProvider* GetProvider(int nResource);
    const CAIProvider* GetProvider(int nResource) const;
    void GetResources(int& nWood, int& nStone, int& nIron) const;
    // Negative amounts set 0.
    void SetResources(int nWood, int nStone, int nIron);
    // Adds the amounts (those above 0) times the factor, rounded as SpendResources rounds, without
    // the storage bonus and the statistics.
    void AddResources(int nWood, int nStone, int nIron, float fFactor);
    // Human players pay the entity's cost times the factor; computer players pay nothing here.
    void PayForEntity(CEntity* pEntity, float fFactor);
    // A human player gets part of the building's cost back (RefundFactor). Only for a building of
    // this general's player (its last owner when it has none) that is neither removed nor dying;
    // every caller lets the building die in the same step, so no building refunds twice.
    void ReturnResourcesFromBuilding(CEntity* pBuilding);
    // 1 for a hidden (not yet shown) placement; else ((hp / max hp + 1) - bricks built / bricks
    // to build) / 2, each quotient 0 when its divisor is not above 0, clamped to [0, 1].
    static float RefundFactor(const CEntity* pBuilding);
    // With free build true; else false when a cost of the entity's type is not 0 while its stock is.
    bool HasResourcesFor(const CEntity* pEntity) const;
    // Stops (or lets again) the chief of kind 1, 2 or 3 giving orders and taking units.
    void SetDisableProvider(bool bDisabled, int nResource);
    // Stops (or lets again) the defend chief giving orders and taking units.
    void SetDisableDefender(bool bDisabled) { m_DefendChief.SetDisabled(bDisabled); }
    // The scripts' defender switch: kept for them, nothing here acts on it.
    uint8_t m_bDisableDefender = 0;
    // Off, the build chief leaves the fortress's walls; on again, it takes them up where they stand.
    void SetDisableFortress(bool bDisabled) { m_bFortressDisabled = bDisabled ? 1 : 0; }
    bool IsFortressDisabled() const { return m_bFortressDisabled != 0; }
    // The script's custom army order by class name ("Keeper" ... "LandingShip", not
    // "StationaryArtillery"); other names do nothing.
    void AddMilitaryCustom(const char* pszClass, int nCount, int nGroup);
    // The most Farms the general may hold; -1 no limit.
    void SetMaxNumberOfHouses(int nMax) { m_nMaxHouses = nMax; }
    int GetMaxNumberOfHouses() const { return m_nMaxHouses; }
    // True for every class but the Farm; for Farms while they (in any state) are below the limit.
    bool IsBelowLimit(int nUnitClass) const;
    void SetBuildingUnavailable(int nUnitClass);
    void SetBuildingAvailable(int nUnitClass);
    bool IsBuildingAvailable(int nUnitClass) const;
    // Empties the closed list; with false then closes all 37 classes.
    void SetAllBuildingsAvailable(bool bAvailable);
    // Asks the build chief for the building; below the house limit a Farm order goes first.
    void RequestBuilding(const SBuildOrder& order);
    // A script's build order: the build chief's order of the class that has no fixed place takes
    // the place and heading (degrees) and keeps them; without one, the building is requested at that
    // fixed place for the chief that uses the class. Nothing for an unknown class name.
    void AddBuildOrder(const char* pszClassName, SPoint2D ptPlace, float fHeading);
    // Up to n workers from the resource chiefs by the shares (wood n/2 + 1, stone n/4, iron the
    // rest), nearest the point and able to reach it, appended to vecOut and marked for the defend
    // chief. A chief with fewer hands over fewer; nothing without a Worker.
    void TakeWorkersFromProviders(uint32_t nCount, const SNavPoint* pPoint, CEntity* pTarget,
                                  CEntityVector& vecOut);
    // The nearest built storage of the kind to the point, else the nearest built Farm; null when
    // none.
    CEntity* FindResourceDropOff(int nResource, const SPoint2D& ptFrom);
    // Where a carrier of the size delivers: before the drop-off's door, else at the building; the
    // town without a drop-off, (-1, -1) without a town.
    SPoint2D GetDropOffDoor(int nResource, const SPoint2D& ptFrom, float fUnitSize);
    // The nearest source of the kind reachable from the nearest drop-off's door. Each source's
    // path is tested once until ClearGroupMarks; null when none.
    CEntity* FindGatherPlace(const CVector3& vFrom, int nResource, float fUnitSize);
    // FindGatherPlace from the town for the size of the first Worker; null without a town or a
    // Worker.
    CEntity* GetGatherPlace(int nResource);
    // Forgets every source's reachability (walls and gates changed).
    void ClearGroupMarks();
    // Gives every Worker, Medic and soldier that no Farm of the general counts as its own to one
    // Farm with room, picked at random among them (one draw each; none when no Farm has room).
    void AssignHouses();
    // Whether the class record of the unit class holds an entity; with bUsable an operational one.
    bool HasClassEntity(int nUnitClass, bool bUsable = false) const;

    // ---- The general's flags ----
    // Set for human players: the general keeps lists, stocks and statistics but does not lead.
    bool IsAIOff() const { return m_bAIOff != 0; }
    void SetAIOff(bool bOff) { m_bAIOff = bOff ? 1 : 0; }
    bool AreGatesDisabled() const { return m_bGatesDisabled != 0; }
    // The player's units move at a common speed.
    bool GetSpeedTogether() const { return m_bSpeedTogether != 0; }
    void SetSpeedTogether(bool bTogether) { m_bSpeedTogether = bTogether ? 1 : 0; }
    void SetGatesDisabled(bool bDisabled) { m_bGatesDisabled = bDisabled ? 1 : 0; }
    bool HasNewSightings() const { return m_bNewSightings != 0; }
    // The flag of a resource kind's first seen source.
    bool HasNewSources(int nResource) const;

    // At a world clear: the lists, records and chiefs' units go; stocks, upgrades, availability,
    // flags, statistics and the town stay.
    void Clear();
    // Once a second, from the rival manager (CAIGeneral_Strategic.cpp): the lists lose the dead,
    // the chiefs update; a leading general then hands out its free units, keeps Farms and
    // LightTowers on order, moves a surplus worker to the defence and shuts its gates against near
    // enemies. Nothing in a hosted game while a mission script shows its loading screen or a
    // picture.
    void StrategicUpdate();
    // Where the general's town is: learned once, from the first entity of the first class record
    // that holds one, and kept from then on; false while nothing was ever learned.
    bool GetTownPosition(SPoint2D& ptTown) const;
    void SetTownPosition(const SPoint2D& ptTown);
    // "Team", the stocks, then the chiefs' lines (defend, build, wood, stone, iron) at (x, y) in
    // the player's colour; gives the y of the next block.
    int DrawDebugInfo(int x, int y);
    // ---- The strategic second (CAIGeneral_Strategic.cpp) ----
    CAIBuilder& GetBuildChief() { return m_BuildChief; }
    CAIDefender& GetDefendChief() { return m_DefendChief; }
    // When AssignToChief places nothing, a unit of the player joins the free list.
    void ReassignUnit(CEntity* pEntity);
    // Takes every unit of the chief back (the chief is not told) and hands each out again.
    void TakeBackUnits(CAICommander* pChief);
    // The wood chief hands the build chief up to its missing builders, nearest the point when one
    // is given; nothing without a Worker. A unit the build chief refuses is handed out again
    // (ReassignUnit), as is a gate keeper the defend chief refuses.
    void SendBuilders(const SPoint2D* pNear);
    // An ordered building stands: the defend chief's army buildings follow the second Farm, the
    // fortress is planned once all of them stand (unless disabled), a gate gets a keeper.
    void OnBuildingBuilt(int nUnitClass, CEntity* pBuilding);
    // A building or wall piece of the player was damaged: the build chief repairs it.
    void OnBuildingDamaged(CEntity* pEntity);
    // No type of the nation builds the class: the defend chief stops wishing for it.
    void OnClassUnavailable(int nUnitClass);
    // The group of enemies nearest to the town, as the unit of the general nearest to the town
    // sees them: its target point and the strengths of all, of the towers and of the fliers,
    // added to what the pointers hold (any may be null). False without a town, without a person,
    // soldier or machine, or without an enemy group.
    bool FindNearestThreat(SPoint2D* pTarget, float* pStrength, float* pTowerStrength,
                           float* pFlyingStrength);
    // A computer player's AI goes off (or on again); every unit with an AI hears it.
    void SetCalm(bool bCalm);
    // Opens or shuts each gate by the squared distance of the nearest enemy: below 2500 shut,
    // above open, exactly 2500 as it is.
    void UpdateGates();
    // The wall tower at each fortress opening's end (nearer than 1 unit, the first in list order)
    // starts, when operational, each upgrade that raises it into a LightTower and that it can
    // start now.
    void StartOpeningTowerUpgrades(const std::vector<SPoint2D>& aOpenings);

    // Its section of a saved game, loaded into a fresh general only. Counts are checked against
    // the bytes left and a sane maximum, classes must be 0 to 37 and chief kinds 0 to 5; false at
    // the first failure.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // ---- hosts: the general's queries (CAIGeneral_Queries.cpp) ----
    // Every query walks the class records in creation order, entities in list order; a negative
    // group means any group. None changes the general except where said.

    // Entities of the class and group that are not removed, built and not dying.
    int CountBuiltOfClass(int nUnitClass, int nGroup) const;
    // CountBuiltOfClass over the producing and storing buildings; with bAll also the people,
    // Ironmines, towers, soldiers, machines and gates. Wall pieces never count.
    int GetNumberAliveBuildingsAndPeople(bool bAll) const;
    // Six values of two 16-bit counters each, low half first (UNIT_COUNT_VALUES).
    static constexpr int UNIT_COUNT_VALUES = 6;
    void GetUnitCounts(uint32_t anCounts[UNIT_COUNT_VALUES]) const;
    // Entities of the unit type (looked for in its class's record); with bUsable only the
    // operational ones, crew included. 0 for a type the table does not hold.
    int GetUnitsCountByType(int nType, bool bUsable) const;
    // GetUnitsCountByType summed over the types (a type listed twice counts twice), with each class
    // record walked once for all the listed types it holds.
    int GetUnitsCountOfTypes(std::span<const int32_t> aTypes, bool bUsable) const;
    // Appends the Workers that are not dying and stand idle.
    void GetIdleWorkers(CEntityVector& vecOut) const;
    // Appends the Workers that are not dying and gather the resource kind (1 wood, 2 stone, 3 iron).
    void GetWorkersGathering(int nKind, CEntityVector& vecOut) const;
    // Up to n thing ids of the named class and group appended (no limit for a negative n); with
    // bFree only units the general may lead (no AI, or neither kept from the general nor calm).
    // Nothing for an unknown name.
    void GetUnitsByClass(const char* pszClass, int nGroup, int n, bool bFree,
                         std::vector<uint32_t>& aIds) const;
    // Appends the snapshots of the group's buildings, units and manned towers; a unit's AI
    // remembers its present position for the next call.
    void CollectPositionSnapshots(std::vector<SPositionSnapshot>& aSnapshots, int nGroup);
    // The person, soldier or mobile machine nearest the point (squared 3D distance, the first on
    // ties); null when none.
    CEntity* GetNearestUnit(const CVector3& vPoint) const;
    // The landing-ship factory that berths the ship, else the one nearest the point; null when none.
    CEntity* FindLandingshipFactory(const SPoint2D& ptPoint, const CEntity* pShip) const;
    // Hands every living entity to the player; nothing for the general's own player.
    void GiveAllUnitsTo(int nPlayer);
    // Appends the positions of the buildings and wall pieces, each unless a point within 0.001 on
    // both axes is listed already.
    void CollectBuildingPositions(std::vector<SPoint2D>& aPoints) const;
    // The thing ids of the entities in the script group (every entity for a negative group),
    // dead and removed ones included, in class order.
    void GetUnitsByGroup(int nGroup, std::vector<uint32_t>& aIds) const;
    // Whether a built, living entity of the player stands within the radius of (x, y) (2D, the
    // edge counted in).
    bool IsTeamNearPoint(float fX, float fY, float fRadius) const;
    // Appends every entity that is not hidden, in class order; with bPeopleOnly only the Workers,
    // Medics and soldiers (classes 1, 2 and 21 to 24).
    void GetEntities(CEntityVector& vecOut, bool bPeopleOnly) const;

private:
    static bool IsKind(int nKind) { return nKind > 0 && nKind < RESOURCE_KINDS; }
    bool SaveLoadRecords(CBinaryFile& file, bool bSave);
    bool SaveLoadStocks(CBinaryFile& file, bool bSave);
    SClassEntities* FindClassRecord(int nUnitClass) const;
    SClassEntities* FindClassRecordOf(const CEntity* pEntity) const;
    // The strategic second's steps (CAIGeneral_Strategic.cpp).
    void StartAutomaticUpgrades();
    void HandleSightings();
    void SendGateKeeper(CEntity* pGate);
    // Gives each unit of the transfer list to the chief, or hands it out again when refused; the
    // list is emptied.
    void HandOverTransfer(CAICommander* pChief);
    void HandOutFreeUnits();
    void OrderMinimumBuildings();
    CAICommander* FindSurplusProvider();
    void MoveSurplusWorker();
    CEntity* FindThreatReference(const SPoint2D& ptTown) const;
    bool ProviderHasSurplus(int nKind);
    void ResumeProviders();

    CAIProvider m_WoodChief;
    CAIProvider m_StoneChief;
    CAIProvider m_IronChief;
    CAIBuilder m_BuildChief;
    CAIDefender m_DefendChief;
    CDynArray<SClassEntities*> m_aClassEntities{10 | CDynArray<SClassEntities*>::OWNS_ELEMENTS};
    CDynArray<SResourceGroup*> m_aResourceGroups{10 | CDynArray<SResourceGroup*>::OWNS_ELEMENTS};
    CDynArray<int32_t> m_aUpgrades{10};
    int32_t m_nNation = 0;
    CEntityVector m_vecTransfer;
    CEntityVector m_vecFreeUnits;
    CEntityDataVector m_vecSeenEntities{1};
    CMPPlayerStatistics m_Statistics;
    float m_fWoodShare = 0.5f;
    float m_fStoneShare = 0.25f;
    // Learned lazily by the const GetTownPosition, hence mutable.
    mutable int32_t m_bTownPositionKnown = 0;
    int32_t m_bAIOff = 0;
    int32_t m_bNewSightings = 0;
    int32_t m_bWoodSourcesNew = 0;
    int32_t m_bIronSourcesNew = 0;
    int32_t m_bStoneSourcesNew = 0;
    uint8_t m_bFortressDisabled = 0;
    uint8_t m_bSpeedTogether = 0;
    uint8_t m_bGatesDisabled = 0;
    int32_t m_nPlayer;
    mutable SPoint2D m_ptTownPosition{0.0f, 0.0f};
    int32_t m_nMaxHouses = 7;
    std::vector<int32_t> m_aUnavailableBuildings;
    std::vector<int32_t> m_aUnavailableUpgrades;
    uint8_t m_bReserved = 0;

    bool m_bBirthAvailable = true;
};
