#pragma once

// What the menus and the message box ask of the application: state switches, the running game and
// the display mode. The application puts its host in at start-up (app/CAppMenuHost.cpp); a test
// puts its own. A null door answers false or 0 and does nothing. Main thread only.

class IMenuHost
{
public:
    // A single-player game runs behind the menu (the game state exists and plays alone).
    virtual bool IsSinglePlayerGame() = 0;
    // Clears the running game's single-player flag: it answers "not single-player" from then on.
    virtual void EndSinglePlayerGame() = 0;
    // Ends any network session, resets the cursor and asks for the menu state.
    virtual void ExitToMainMenu() = 0;
    // Asks for the state of that kind (EAppStateKind) at the next frame.
    virtual void RequestState(int nKind) = 0;
    // Enters the state of that kind at once, keeping the current one to return to; and back.
    virtual void PushState(int nKind) = 0;
    virtual void PopState() = 0;
    // Ends the program after this frame.
    virtual void RequestClose() = 0;
    // Marks the game state's next entry as a new game.
    virtual void RequestNewGame() = 0;
    // Changes the display mode (refresh 0: the default rate); false when it was refused.
    virtual bool ChangeResolution(int nWidth, int nHeight, int nRefresh) = 0;
    // The network mode of the command line (0 none, 1 host, 2 client), and its reset to none.
    virtual int GetNetMode() = 0;
    virtual void ClearNetMode() = 0;
    // The application's real time of the last frame, in seconds.
    virtual double GetFrameTime() = 0;
    // Queues a save to (or a load from) the file, done once the game state runs; refused while one
    // is queued and in a network game.
    virtual void RequestSaveLoadGame(const char* pszFile, bool bSave) = 0;
    // The computer players' power (0 to 1) and its change, which is stored in Game/AIpower.
    virtual float GetAIPower() = 0;
    virtual void SetAIPower(float fPower) = 0;
    // The stored game options take effect: the game's difficulty factors and the in-game
    // interface's hit numbers.
    virtual void ApplyGameOptions() = 0;
    // The in-game interface, when there is one, lays itself out again (with the game state entered
    // for the while); the second only when the screen's size class changed.
    virtual void RebuildInGameLayout() = 0;
    virtual void RebuildInGameLayoutIfResized() = 0;
    // The sound manager and the music re-read the stored audio options; the input the stored mouse
    // sensitivity.
    virtual void ApplyAudioOptions() = 0;
    virtual void ApplyControlOptions() = 0;
    // Ends the options shown over a running game: the menu manager is deleted, with its screen.
    virtual void CloseOptionsOnly() = 0;

protected:
    ~IMenuHost() = default;
};

extern IMenuHost* g_pMenuHost;
