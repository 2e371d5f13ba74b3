#pragma once

#include <string>
#include <string_view>

class CBinaryFile;

class CArea;

// The strategic map. Lives in the application only while the game state is entered; the game
// state keeps it otherwise.
class CGlobalWorld
{
public:
    CGlobalWorld();
    ~CGlobalWorld();

    // Reads the debug settings (the start area) and registers the console entries.
    void RegisterDebugCommands();
    // Round-robin update of the areas.
    void Update();
    // Prepares and enters the current area (new game): the start area when there is none yet. The
    // world is emptied, the area file read and the world loaded for it.
    void EnterArea();
    // Goes to the named area and reloads the world.
    void ShowLoadingScreen(std::string_view strAreaFile);
    bool IsGlobalMission() const { return m_bGlobalMission; }
    bool IsDemoMode() const { return m_bDemoMode; }

    CArea* m_pCurrentArea;      // may be null
    std::string m_strStartArea; // "Debug/StartArea"
    bool m_bGlobalMission;
    bool m_bDemoMode;

    // The strategic map's section of a saved game: this form stores no areas.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};
