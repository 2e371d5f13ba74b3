#pragma once

#include "players/CAIMap.h"

class CAIGeneral;
class CBinaryFile;

// The computer players' root and the navigation maps of the loaded area; created by each area
// load.
class CAIRivalManager
{
public:
    CAIRivalManager();
    ~CAIRivalManager();
    CAIRivalManager(const CAIRivalManager&) = delete;
    CAIRivalManager& operator=(const CAIRivalManager&) = delete;

    void RegisterConsoleCommands();
    // Builds the navigation maps of the terrain.
    void LoadAIMap();
    void Update(float fGameDt);
    // Before its deletion at a world clear.
    void ResetCommands();
    // At the world's destruction.
    void Clear();

    // Its section of a saved game: this form has no computer players to store.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // The general of a player (0 to MAX_PLAYERS - 1), made on first use; null for other numbers.
    static constexpr int MAX_PLAYERS = 8;
    CAIGeneral* GetGeneral(int nPlayer);

    // The navigation maps of the loaded area.
    CAIMap& GetAIMap() { return m_AIMap; }

private:
    CAIMap m_AIMap;
    CAIGeneral* m_apGenerals[MAX_PLAYERS] = {}; // owned
};
