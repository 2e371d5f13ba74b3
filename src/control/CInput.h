#pragma once

#include <cstdint>

class CConsole;

// The input manager: key messages of the main window reach the game through it. This least form
// keeps no devices or input thread: it hands every key and character message to the text callback
// when one is installed (the console, while it is open), and otherwise turns the console key
// (VK_OEM_3) into the console's opening, in message-box mode the Enter, Space and Escape keys into
// the open box's keys, and in the game the keys of its small action map into game actions. Everything runs on
// the main thread, in the window procedure, so it needs no lock.
class CInput
{
public:
    // The game actions of the action map: the arrow keys and Return.
    enum EInputAction : int
    {
        iaNONE = -1,
        iaGAME_LEFT = 102,
        iaGAME_RIGHT = 103,
        iaGAME_UP = 104,
        iaGAME_DOWN = 105,
        iaPUT_BACK_ON_GROUND = 138,
    };

    // Key handlers are accepted and never called (no debug key exists).
    typedef void (*PFNKeyHandler)(int nValue, void* pUser);
    // The one callback that receives every key message of the main window: virtual key, scan code,
    // the character the key gives with the current Shift, Ctrl and Alt (0 for none), key down (a
    // press, repeats included) or up, repeat, user value. A character message comes as virtual key
    // 0 and scan code 0 with the character, down and no repeat.
    typedef void (*PFNTextCallback)(uint32_t nVirtualKey, uint32_t nScanCode, uint32_t nChar, bool bDown,
                                    bool bRepeat, void* pUser);

    CInput();
    ~CInput();

    // Creates the devices, the action map and the input thread (none in this form).
    bool Start();
    // Takes the queued input events and dispatches the game actions.
    void Update();
    // The input modes.
    enum EInputMode : int
    {
        imGAME = 1,
        imMESSAGE_BOX = 3,
        imMENU = 4,
        imVIDEO = 5,
    };

    // 1 game, 3 message box, 4 menus, 5 video.
    void SetMode(int nMode);
    int GetMode() const { return m_nMode; }
    // The console that the console key opens; null for none.
    void SetConsole(CConsole* pConsole) { m_pConsole = pConsole; }
    // Key messages from the window procedure (main thread): the high word of lParam as key data.
    void OnWindowsKey(uint32_t nVirtualKey, uint32_t nKeyData, bool bDown, bool bRepeat);
    // A character message (WM_CHAR) from the window procedure: one UTF-16 unit.
    void OnWindowsChar(uint32_t nChar);
    // Mouse wheel movement from the window procedure, in wheel units (120 a notch, positive away from
    // the user): handed to the interface.
    void OnWheel(float fDelta);
    // Keeps nothing: handlers offered here are never called.
    void AddKeyHandler(int nKeyCode, PFNKeyHandler pfnHandler, void* pUser);
    // Installs the text callback, or with a null callback removes it.
    void SetTextCallback(PFNTextCallback pfnCallback, void* pUser);

    // The action a key starts (CInput_Actions.cpp); iaNONE for a key without one.
    static EInputAction GetKeyAction(uint32_t nVirtualKey);
    // The message box key (EMessageBoxKey) of a key, -1 for none.
    static int32_t GetMessageBoxKey(uint32_t nVirtualKey);
    // An action pressed or let go. While the world has a driven vehicle, the arrows hold its
    // steering and pedals and Return puts it back on its wheels; without one they do nothing.
    // True when the action was taken.
    bool DispatchAction(EInputAction nAction, bool bPressed);

private:
    // The console action: the console key opens the console in the game (1), mode 3 and the menus (4).
    bool TakeAction(uint32_t nVirtualKey);

    int m_nMode;
    CConsole* m_pConsole;
    PFNTextCallback m_pfnTextCallback;
    void* m_pTextUser;
    // A key press that became an action types nothing: the character message the window sends
    // after it is dropped.
    bool m_bDropNextChar;
};
