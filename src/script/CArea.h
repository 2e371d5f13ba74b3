#pragma once

// The campaign: the strategic map and its areas, the mission script manager and the script core.
// It may use the folders below it; today core, landscape, sky, units and world.

#include "core/CDynArray.h"
#include "core/CVector3.h"
#include "core/Geometry2D.h"
#include "script/CVirtualUnitsGroup.h"
#include "world/CNamedThingPlacement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBinaryFile;
class CEntity;
class CGlobalWorld;
struct SLairDescription;

// A kind of lair an area may hold, and how many of it.
struct SLairType
{
    std::string m_strName; // a unit type name
    uint32_t m_nQuantity = 0;
};

// A lair standing in an area. Nothing in this game creates one (a due lair is only chosen); the
// record exists for what the strategic map keeps, counts and saves around it.
struct SLair
{
    enum EKind : uint8_t
    {
        lkAREA = 0,
        lkTOWN_BUILDING = 1, // the lair of one of the town's buildings
    };
    ~SLair();
    SLair() = default;
    SLair(const SLair&) = delete;
    SLair& operator=(const SLair&) = delete;
    // Lets the entity go.
    void FreeReferences();

    int32_t m_nUnitType = -1;
    CEntity* m_pEntity = nullptr; // counted, or null
    int32_t m_nPlacement = -1;
    uint8_t m_nKind = lkAREA;
};

// An area's town: its place and energy. The game chooses only a town file per area; a town is
// never built, so this holds what the operations on a town read and change.
struct STown
{
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    int32_t m_nEnergy = 0;
};

// One area of the strategic map: its names and files, start and town places, entrances and
// boundary, camera limits, music, and the invasion and stone settings of the strategic map's file.
// Each area also keeps the rules by which monsters settle in it (the lair types and placements of
// its ".lair" file, a production clock driven by the monsters present), invasion countdowns, a
// town file, the groups of units standing in it while it is not played, and entities due to appear.
//
// Main thread only.
class CArea
{
public:
    // A record a script left for an area that is not being played.
    struct SAreaEntity
    {
        int32_t m_nUnitType = -1;
        float m_fX = 0.0f;
        float m_fY = 0.0f;
        uint8_t m_bMonster = 0;
    };
    // Kept and saved only: nothing adds to these lists yet.
    struct SStoredUnit
    {
        int32_t m_nUnitType = -1;
        float m_afPosition[3] = {};
        float m_afValues[4] = {};
        uint8_t m_bMonster = 0;
        uint8_t m_nOther = 0;
    };
    struct SStoredThing
    {
        int32_t m_nUnitType = -1;
        float m_afValues[3] = {};
    };
    struct SDueArrival
    {
        int32_t m_nUnitType = -1;
        float m_afPosition[3] = {};
        float m_afOrientation[9] = {};
        double m_dDueTime = 0.0;
    };

    CArea();
    virtual ~CArea();
    CArea(const CArea&) = delete;
    CArea& operator=(const CArea&) = delete;

    const std::string& GetName() const { return m_strName; }
    int32_t GetIndex() const { return m_nIndex; }
    // The camera's height limits in the area (world units above the datum).
    float GetMinCameraHeight() const { return m_fMinCameraAbsoluteHeight; }
    float GetMaxCameraHeight() const { return m_fMaxCameraAbsoluteHeight; }
    float GetFarPlane() const { return m_fFarPlane; }
    float GetStartTime() const { return m_fStartTime; }
    const std::vector<std::string>& GetMusic() const { return m_aMusic; }
    const std::string& GetAmbience() const { return m_strAmbience; }
    const std::vector<CArea*>& GetLinks() const { return m_aLinks; }
    bool HasTownPlace() const { return m_afTownPlace[0] >= 0.0f && m_afTownPlace[1] >= 0.0f; }

    // Reads "Data/Areas/<name>/<name>.are" (header "AREA PARAMETERS"). A name given becomes the
    // area's name first. Unless bHeaderOnly, the world is prepared for the area: the terrain's
    // parameters and file names, the world's scenery file and (in the running game) the sky.
    // Header-only reading stops after "MaxPlayers" and changes nothing of the world. False, with
    // the area's lists as they were, for a missing file, a wrong header or a name that is not a
    // plain folder name.
    bool ReadAreaFile(const char* pszName, bool bHeaderOnly);
    // A new game: the visit, the town, lairs, groups and every stored record go; what the files
    // gave stays.
    void ResetForNewGame();
    // The music of an area whose file names none.
    void SetDefaultMusic();
    // Links both ways, each area once in the other's list.
    static void Link(CArea& a, CArea& b);

    // The area's section of a saved game. Loading the strategic map's current area reads its file
    // again (and fails when it cannot). Counts are bounded by the bytes left; a saved minimap path
    // must be a scanned area's form or a path under Data; saved lair and area indexes must name
    // what exists (aAreas is the map's list). False at the first bad field.
    bool SaveLoad(CBinaryFile& file, bool bSave, bool bCurrent, const std::vector<CArea*>& aAreas);

    // ---- Lairs, towns, production (CArea_Lairs.cpp) ----
    // Start-up of the area at its index in the map: its console entries, the town file, the lair
    // file, the first lair choice, the clock and the invasion countdowns.
    void Init(int32_t nIndex);
    void ChooseTownFile();
    // "Data/Areas/<name>/<name>.lair": the lair types (of the one "Types" block) and placements.
    // Quantities add up to at most MAX_LAIR_QUANTITY; a missing file leaves both lists empty.
    void ReadLairFile();
    // Picks the next lair type and a free placement of that type; without force, nothing once a
    // type is chosen.
    void ChooseNextLair(bool bForce);
    void UpdateProduction() { ChooseNextLair(false); }
    void OnGameStart();
    // One step: production, invasions, due arrivals. Runs while the world holds computer players.
    void Update();
    void UpdateLairProduction(float fSeconds);
    void UpdateInvasions(float fSeconds);
    // Opens or closes the area for travel; a newly opened area other than the current one is
    // announced on the ticker.
    void SetAvailability(bool bOpen);
    // 0 for the current area; else the entries of the side's groups and the side's stored units
    // and script records.
    int32_t GetNumberOfHumans() const;
    int32_t GetNumberOfMonsters() const;
    int32_t GetLairCapacityUnits() const;
    int32_t GetMaxMonsters() const;
    SPoint2D GetInvasionEntrance(const CArea* pFrom);
    void AddTownEnergy(float fValue);
    void FreeReferences();
    // Would make the due lair; no lair is ever made in this game.
    SLair* BuildLair(int32_t nType, int32_t nPlacement);
    bool IsCurrent() const;
    // The lair description of a type name, or null for a name the unit table does not know or a
    // type that is no lair.
    static const SLairDescription* FindLairDescription(const std::string& strName);

    // The map that lists the area (set by CGlobalWorld::AddArea); null for an area of no map.
    const CGlobalWorld* m_pMap = nullptr;
    std::vector<SLairType> m_aLairTypes;
    std::vector<std::unique_ptr<CNamedThingPlacement>> m_aLairPlacements;
    std::vector<std::unique_ptr<SLair>> m_aLairs;
    SLair* m_pChosenLair = nullptr; // the lair at the chosen placement; one of m_aLairs
    std::unique_ptr<STown> m_pTown;
    CVirtualUnitsGroups m_HumanGroups;
    CVirtualUnitsGroups m_MonsterGroups;

    int32_t m_nIndex = -1;
    int32_t m_nTownFileIndex = -1;
    std::string m_strTownType;
    int32_t m_nTownLevel = 0;
    // Places in world units; -1 for a place the file does not give.
    float m_afTownPlace[2];
    float m_afSafePlace[2];
    float m_afStartPlace[2];
    float m_fStartDirection;    // degrees
    float m_fStartTime = 12.0f; // hours; negative: a first visit keeps the clock
    float m_fMaxCameraAbsoluteHeight = 1e20f;
    float m_fMinCameraAbsoluteHeight = -1e20f;
    // "StartOverTown": a new game's camera starts over TownPlace (CWorld::StartViewOverArea).
    bool m_bStartOverTown = false;
    std::string m_strMapColor;
    std::string m_strMapBW;
    int32_t m_nMapRotated = 0;
    uint32_t m_nMaxPlayers = 1;
    float m_fFarPlane = 1000.0f;
    bool m_bFoundByScan = false;
    std::vector<CArea*> m_aLinks; // not owned
    std::string m_strSecondName;
    bool m_bVisited;
    CDynArray<CVector3> m_aMonsterEntrances;
    CDynArray<CVector3> m_aPlayerEntrances;
    CDynArray<CVector3> m_aBoundary;
    float m_fDefenderPart = 0.5f;
    float m_fWalkPart = 0.5f;
    std::string m_strName;
    std::vector<std::string> m_aMusic;
    std::string m_strAmbience;
    int32_t m_anStones[3] = {}; // Life, Slot, Spec
    std::vector<SAreaEntity> m_aScriptEntities;
    double m_dLastUpdateTime = 0.0;
    int32_t m_nCounter = 0;
    std::vector<SStoredUnit> m_aStoredUnits;
    std::vector<SStoredThing> m_aStoredThings;
    bool m_bOpen = true;
    int32_t m_nChosenLairType = -1;
    int32_t m_nChosenPlacement = -1;
    float m_fProductionProgress = 0.0f;
    int32_t m_nRememberedMonsters = 0;
    int32_t m_nLairsLost = 0;
    float m_afInvasionPeriods[3] = {-1.0f, -1.0f, -1.0f};
    float m_afInvasionGroupSizes[3] = {4.0f, 8.0f, 16.0f};
    float m_afInvasionCountdowns[3] = {};
    float m_fInvasionRate = 0.0f;
    int32_t m_nSecondCounter = 0;
    std::vector<SDueArrival> m_aDueArrivals;

    // The number of records a saved list may hold: far above any game, far below memory's end.
    static constexpr int32_t MAX_SAVED_RECORDS = 100000;
    // The lairs an area's file may ask for in all: a lair choice works through that many entries.
    static constexpr uint32_t MAX_LAIR_QUANTITY = 10000;
};
