#pragma once

// What the interface's widgets ask of the player's controls and of the mission scripts: the
// cursor's point and shape, the input's message-box mode and typed keys, and the word that a
// message box closed. The widgets reach them only through this door, so that a test of the
// toolkit can put its own host behind it and run without the cursor, the input and the scripts.
// Behind it from the start is the host that answers through the cursor, the input manager and the
// script manager of their doors (ui/WidgetHost.cpp). A null door: none of them. Main thread only.

#include <cstdint>

class IWidgetHost
{
public:
    // The text handler's form: virtual key (0 for a typed character), scan code, character, key
    // down, repeat, user value.
    using TextCallback = void (*)(uint32_t nVirtualKey, uint32_t nScanCode, uint32_t nChar, bool bDown,
                                  bool bRepeat, void* pUser);

    // The cursor's point on the screen; false without a cursor.
    virtual bool GetCursorPoint(int32_t& nX, int32_t& nY) = 0;
    // The cursor takes the interface's shape now rather than at the next frame.
    virtual void UpdateCursor() = 0;
    // The cursor shows that the program is busy (a screen is being made).
    virtual void ShowWaitCursor() = 0;
    // The input goes to its message-box mode; nSavedMode gets the mode it left (left as it is
    // without an input manager).
    virtual void EnterMessageBoxMode(int& nSavedMode) = 0;
    // The input goes back to nSavedMode, unless someone set another mode while the box was open.
    virtual void LeaveMessageBoxMode(int nSavedMode) = 0;
    // Typed keys go to pfnCallback with pUser; null: to nobody.
    virtual void SetTextCallback(TextCallback pfnCallback, void* pUser) = 0;
    // A message box closed: the scripts that wait for it go on.
    virtual void OnMessageBoxClosed() = 0;

protected:
    ~IWidgetHost() = default;
};

extern IWidgetHost* g_pWidgetHost;
