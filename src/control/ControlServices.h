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

// What the cursor and the input manager offer the interface before the game sees it, answered by
// the application with the interface manager's routing. A null door: no interface, everything
// reaches the game.
class IInterfaceRouter
{
public:
    // A button change at a screen point, sent to the window tree; true when a window took it.
    virtual bool Button(int32_t nX, int32_t nY, bool bDown) = 0;
    // Whether a window really lies at the point (an exact hit test).
    virtual bool IsWindowAt(int32_t nX, int32_t nY) = 0;
    // Wheel movement in wheel units (120 a notch, positive away from the user), sent to the tree.
    virtual void Wheel(float fDelta) = 0;
    // A message box key (EMessageBoxKey) pressed or let go; true when an open box took it.
    virtual bool MessageBoxKey(int32_t nKey, bool bDown) = 0;
    // The menus' "Quit" (the Escape key) pressed: the current menu screen's Escape.
    virtual void MenuEscape() = 0;
    // Whether an open message box has at least one button (the cursor stays shown for it in a
    // script scene).
    virtual bool IsButtonBoxOpen() = 0;
    // Draws a cursor picture (a whole 32 x 32 texture, white, unscaled) with its top-left corner at
    // a point of the back buffer, in the interface's 2D drawing.
    virtual void DrawCursorPicture(IDirect3DTexture9* pTexture, int32_t nX, int32_t nY) = 0;
    // The system pointer in window pixels, read (as the input recorder answers it) on entering
    // camera control and put back on leaving it; false when there is no pointer to read (the cursor
    // then moves by the mouse's motion).
    virtual bool GetPointer(int32_t& nX, int32_t& nY) = 0;
    virtual void SetPointer(int32_t nX, int32_t nY) = 0;
    // Whether the front-end menu exists (the wheel then leaves the camera alone).
    virtual bool IsFrontMenuOpen() = 0;

protected:
    ~IInterfaceRouter() = default;
};

extern IInterfaceRouter* g_pInterfaceRouter;

// The application's answers to the game actions that reach it. A null door: the action does
// nothing. The menu key asks the session's door (core/GameSession.h) whether it leaves a network
// game that other people share.
class IAppActions
{
public:
    // True while the video state runs; a press then only ends the video (EndVideo).
    virtual bool IsVideoPlaying() = 0;
    virtual void EndVideo() = 0;
    // A press in the game state offered to a script that waits for any key; true when one took it.
    virtual bool OnAnyKey() = 0;
    virtual void RequestScreenshot() = 0;
    virtual void ToggleVideoCapture() = 0;
    virtual void QuickSave() = 0;
    virtual void QuickLoad() = 0;
    // Asks the player (Yes/No) the localized question of the text key before leaving the game.
    virtual void AskQuit(const char* pszTextKey) = 0;
    virtual void ExitToMainMenu() = 0;
    // The in-game interface's pause, game speed, build panel and unit markers.
    virtual void TogglePause() = 0;
    virtual void IncreaseSpeed() = 0;
    virtual void DecreaseSpeed() = 0;
    virtual void OpenBuildPanel() = 0;
    virtual void ShowUnitMarkers(bool bShow) = 0;
    // The in-game interface builds its layout again, so that its tooltips show the keys bound now.
    virtual void RebuildInterface() = 0;
    // Leave for the main menu's save or load screen (each refuses where the game cannot be saved
    // or loaded).
    virtual void OpenSaveScreen() = 0;
    virtual void OpenLoadScreen() = 0;

protected:
    ~IAppActions() = default;
};

extern IAppActions* g_pAppActions;

// The input recorder's hold on the devices' items, answered by the application. While a recording
// plays, NextItem hands the frame's recorded items in order (the device's place in the input
// manager's list, the object's offset and the data) and the devices are not read; while one
// records, Record keeps every item read. A null door: the devices alone.
class IInputRecorder
{
public:
    virtual bool IsPlayingBack() = 0;
    virtual bool NextItem(uint8_t& nDevice, int32_t& nOffset, int32_t& nData) = 0;
    virtual void Record(uint8_t nDevice, int32_t nOffset, int32_t nData) = 0;

protected:
    ~IInputRecorder() = default;
};

extern IInputRecorder* g_pInputRecorder;
