#pragma once

// The player's controls the application makes: the input manager (from start-up), the cursor
// and the camera (while the game state is entered). Null when absent; a test fills them with its
// own. Main thread only.

#include <cstdint>

class CInput;
class CCursor;
class CCamera;
class IDirect3DTexture9;

extern CInput* g_pInput;
extern CCursor* g_pCursor;
extern CCamera* g_pCamera;

// The message box's keys while the input is in message-box mode: the actions "Enter", "Space" and
// "Quit" (the Enter, Space and Escape keys).
enum EMessageBoxKey : int32_t
{
    mbkACCEPT = 0,
    mbkOK = 1,
    mbkCANCEL = 2,
};

// What the cursor and the input manager offer the interface before the game sees it, filled by the
// application with the interface manager's routing. Null links: no interface, everything reaches
// the game.
struct SInterfaceLinks
{
    // A button change at a screen point, sent to the window tree; true when a window took it.
    bool (*pfnButton)(int32_t nX, int32_t nY, bool bDown) = nullptr;
    // Whether a window really lies at the point (an exact hit test).
    bool (*pfnIsWindowAt)(int32_t nX, int32_t nY) = nullptr;
    // Wheel movement in wheel units (120 a notch, positive away from the user), sent to the tree.
    void (*pfnWheel)(float fDelta) = nullptr;
    // A message box key (EMessageBoxKey) pressed or let go; true when an open box took it.
    bool (*pfnMessageBoxKey)(int32_t nKey, bool bDown) = nullptr;
    // The menus' "Quit" (the Escape key) pressed: the current menu screen's Escape.
    void (*pfnMenuEscape)() = nullptr;
    // Whether an open message box has at least one button (the cursor stays shown for it in a
    // script scene).
    bool (*pfnIsButtonBoxOpen)() = nullptr;
    // Draws a cursor picture (a whole 32 x 32 texture, white, unscaled) with its top-left corner at
    // a point of the back buffer, in the interface's 2D drawing.
    void (*pfnDrawCursorPicture)(IDirect3DTexture9* pTexture, int32_t nX, int32_t nY) = nullptr;
    // The system pointer in window pixels, read (as the input recorder answers it) on entering
    // camera control and put back on leaving it.
    void (*pfnGetPointer)(int32_t& nX, int32_t& nY) = nullptr;
    void (*pfnSetPointer)(int32_t nX, int32_t nY) = nullptr;
    // Whether the front-end menu exists (the wheel then leaves the camera alone).
    bool (*pfnIsFrontMenuOpen)() = nullptr;
};

extern SInterfaceLinks g_InterfaceLinks;

// The application's answers to the game actions that reach it, filled by the application. A null
// link: the action does nothing.
struct SAppActionLinks
{
    // True while the video state runs; a press then only ends the video (pfnEndVideo).
    bool (*pfnIsVideoPlaying)() = nullptr;
    void (*pfnEndVideo)() = nullptr;
    // A press in the game state offered to a script that waits for any key; true when one took it.
    bool (*pfnOnAnyKey)() = nullptr;
    void (*pfnRequestScreenshot)() = nullptr;
    void (*pfnToggleVideoCapture)() = nullptr;
    void (*pfnQuickSave)() = nullptr;
    void (*pfnQuickLoad)() = nullptr;
    // The menu key in the running game: 0 single play (or a game on one machine), 1 this machine
    // hosts a network game that other people share, 2 it is a network client.
    int32_t (*pfnGetNetworkRole)() = nullptr;
    // Asks the player (Yes/No) the localized question of the text key before leaving the game.
    void (*pfnAskQuit)(const char* pszTextKey) = nullptr;
    void (*pfnExitToMainMenu)() = nullptr;
    // The in-game interface's pause, game speed, build panel and unit markers.
    void (*pfnTogglePause)() = nullptr;
    void (*pfnIncreaseSpeed)() = nullptr;
    void (*pfnDecreaseSpeed)() = nullptr;
    void (*pfnOpenBuildPanel)() = nullptr;
    void (*pfnShowUnitMarkers)(bool bShow) = nullptr;
    // The in-game interface builds its layout again, so that its tooltips show the keys bound now.
    void (*pfnRebuildInterface)() = nullptr;
    // Leave for the main menu's save or load screen (each refuses where the game cannot be saved
    // or loaded).
    void (*pfnOpenSaveScreen)() = nullptr;
    void (*pfnOpenLoadScreen)() = nullptr;
};

extern SAppActionLinks g_AppActionLinks;

// The input recorder's hold on the devices' items, filled by the application. While a recording
// plays, pfnNextItem hands the frame's recorded items in order (the device's place in the input
// manager's list, the object's offset and the data) and the devices are not read; while one
// records, pfnRecord keeps every item read. Null links: the devices alone.
struct SInputRecordLinks
{
    bool (*pfnIsPlayingBack)() = nullptr;
    bool (*pfnNextItem)(uint8_t& nDevice, int32_t& nOffset, int32_t& nData) = nullptr;
    void (*pfnRecord)(uint8_t nDevice, int32_t nOffset, int32_t nData) = nullptr;
};

extern SInputRecordLinks g_InputRecordLinks;
