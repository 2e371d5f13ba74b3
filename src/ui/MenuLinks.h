#pragma once

// What the menus and the message box ask of the application: state switches, the running game and
// the display mode. The application fills the links at start-up; a test fills its own. A null link
// answers false or 0 and does nothing. Main thread only.

struct SMenuLinks
{
    // A single-player game runs behind the menu (the game state exists and plays alone).
    bool (*pfnIsSinglePlayerGame)() = nullptr;
    // Clears the running game's single-player flag: it answers "not single-player" from then on.
    void (*pfnEndSinglePlayerGame)() = nullptr;
    // Ends any network session, resets the cursor and asks for the menu state.
    void (*pfnExitToMainMenu)() = nullptr;
    // Asks for the state of that kind (EAppStateKind) at the next frame.
    void (*pfnRequestState)(int nKind) = nullptr;
    // Enters the state of that kind at once, keeping the current one to return to; and back.
    void (*pfnPushState)(int nKind) = nullptr;
    void (*pfnPopState)() = nullptr;
    // Ends the program after this frame.
    void (*pfnRequestClose)() = nullptr;
    // Marks the game state's next entry as a new game.
    void (*pfnRequestNewGame)() = nullptr;
    // Changes the display mode (refresh 0: the default rate); false when it was refused.
    bool (*pfnChangeResolution)(int nWidth, int nHeight, int nRefresh) = nullptr;
    // The network mode of the command line (0 none, 1 host, 2 client), and its reset to none.
    int (*pfnGetNetMode)() = nullptr;
    void (*pfnClearNetMode)() = nullptr;
    // The application's real time of the last frame, in seconds.
    double (*pfnGetFrameTime)() = nullptr;
    // Queues a save to (or a load from) the file, done once the game state runs; refused while one
    // is queued and in a network game.
    void (*pfnRequestSaveLoadGame)(const char* pszFile, bool bSave) = nullptr;
    // The computer players' power (0 to 1) and its change, which is stored in Game/AIpower.
    float (*pfnGetAIPower)() = nullptr;
    void (*pfnSetAIPower)(float fPower) = nullptr;
    // The stored game options take effect: the game's difficulty factors and the in-game
    // interface's hit numbers.
    void (*pfnApplyGameOptions)() = nullptr;
    // The in-game interface, when there is one, lays itself out again (with the game state entered
    // for the while); the second only when the screen's size class changed.
    void (*pfnRebuildInGameLayout)() = nullptr;
    void (*pfnRebuildInGameLayoutIfResized)() = nullptr;
    // The sound manager and the music re-read the stored audio options; the input the stored mouse
    // sensitivity.
    void (*pfnApplyAudioOptions)() = nullptr;
    void (*pfnApplyControlOptions)() = nullptr;
    // Ends the options shown over a running game: the menu manager is deleted, with its screen.
    void (*pfnCloseOptionsOnly)() = nullptr;
};

extern SMenuLinks g_MenuLinks;
