#pragma once

#include "core/Geometry2D.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CArea;
class CBinaryFile;

// The strategic map: every area of the campaign, which one is played, the list and links of the
// areas from "Data/Areas/GlobalWorld.dat" and the areas found on disk, a new game's start area,
// travel from area to area (the battle world cleared, the new area's file read, the clock moved
// on by the map distance), one update of the current area and one other a frame, and its section
// of a saved game.
//
// Lives in the application only while the game state is entered; the game state keeps it
// otherwise. Main thread only.
class CGlobalWorld
{
public:
    CGlobalWorld();
    virtual ~CGlobalWorld();
    CGlobalWorld(const CGlobalWorld&) = delete;
    CGlobalWorld& operator=(const CGlobalWorld&) = delete;

    // Start-up: the town files, the areas (file, then folder scan), the settings and the console.
    void Init();
    // Reads "Data/Areas/GlobalWorld.dat", links the areas, then scans the area folders and starts
    // every area. False (and no scan) when the file cannot be read.
    bool ReadGlobalWorldFile();
    // Adds every folder of Data/Areas with its "<name>.are" and "<name>.land" that no area names
    // yet ("Menu" never), reading only its file's head.
    void ScanAreaFolders();
    void ScanTownFiles();

    CArea* FindAreaByName(std::string_view strName) const;
    int GetAreaCount() const { return static_cast<int>(m_aAreas.size()); }
    CArea* GetArea(int nIndex) const { return m_aAreas[static_cast<size_t>(nIndex)]; }
    const std::vector<std::string>& GetTownFiles() const { return m_aTownFiles; }
    int32_t GetTurnIndex() const { return m_nTurnIndex; }

    // A new game: every area reset, the start area loaded (the first listed in single play when
    // none is named).
    void StartNewGame();
    // Makes the named area current: the battle world emptied and made again from the area's
    // files, the clock moved on by the travel. An area not listed yet is added when its file
    // reads. False, with the current area and the world as they were, for a name that is not a
    // plain folder name or has no area file.
    bool LoadArea(const char* pszName);
    // The current area, and one other in turn.
    void Update();
    // Draws nothing: first of the drawing order.
    void Render() {}
    // Every area lets go of what it holds counted (its lairs' entities).
    void FreeReferences();

    // The area's point on the strategic map picture, in its pixels.
    SPoint2D GetMapPosition(const CArea* pArea) const;
    // The distance in map pixels from the current area; 0 for null or without a current area.
    float GetMapDistance(const CArea* pArea) const;
    float GetMapDistanceBetween(const CArea* pFrom, const CArea* pTo) const;

    bool IsGlobalMission() const { return m_bGlobalMission; }
    bool IsDemoMode() const { return m_bDemoMode; }

    // The strategic map's section of a saved game. A load reads into a new map and takes it over
    // only when the whole section checked out: a refused save leaves this one as it was.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // A saved game's load: between the two calls a load is kept aside, and only the commit puts it
    // in place, so that a file refused by a later section leaves the running map as it was.
    void BeginLoadStaging() { m_bStaging = true; }
    void EndLoadStaging(bool bCommit);

    CArea* m_pCurrentArea;      // one of the areas, or null
    std::string m_strStartArea; // "Debug/StartArea"
    bool m_bGlobalMission;
    bool m_bDemoMode;
    bool m_bTravelEnabled;
    uint8_t m_bLairProduction;

    // Appends an area the map then owns, giving it the next index (the file reader, the folder scan,
    // travel and tests).
    CArea* AddArea(CArea* pArea);

private:
    bool SaveLoadInto(CBinaryFile& file, bool bSave);
    void TakeOver(CGlobalWorld& other);
    void DeleteAreas();

    static void OnAreasList(void* pValue, void* pContext);
    static void OnGoToArea(void* pValue, void* pContext);
    static void OnAddEnergy(void* pValue, void* pContext);
    static void OnIncinerateTeam(void* pValue, void* pContext);
    static void OnInvasion(void* pValue, void* pContext);

    std::vector<std::string> m_aTownFiles;
    std::vector<CArea*> m_aAreas; // owned; an area's index is its place here
    int32_t m_nTurnIndex;
    bool m_bConsoleRegistered;
    bool m_bStaging = false;
    CGlobalWorld* m_pStaged = nullptr; // a load kept aside while staging; owned
};
