#pragma once

class CBinaryFile;

// The computer players' root and the navigation maps of the loaded area; created by each area
// load.
class CAIRivalManager
{
public:
    CAIRivalManager();
    ~CAIRivalManager();

    void RegisterConsoleCommands();
    // Loads the navigation maps of the terrain.
    void LoadAIMap();
    void Update(float fGameDt);
    // Before its deletion at a world clear.
    void ResetCommands();
    // At the world's destruction.
    void Clear();

    // Its section of a saved game: this form has no computer players to store.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};
