#pragma once

// The campaign: the strategic map and its areas, the mission script manager and the script core.
// It may use the folders below it; today core, landscape, sky, units and world.

#include "core/CDynArray.h"
#include "core/CVector3.h"

#include <cstdint>
#include <string>
#include <vector>

class CBinaryFile;

// One area of the strategic map: its names and files, start and town places, entrances and
// boundary, camera limits, music, and the invasion and stone settings of the strategic map's file.
// Lairs, towns and unit groups are kept by later forms; this one saves them empty.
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
    // must be a scanned area's form or a path under Data. False at the first bad field.
    bool SaveLoad(CBinaryFile& file, bool bSave, bool bCurrent);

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
    // "StartOverTown": a new game's camera starts over TownPlace (CWorld::StartViewOverTown).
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
};
