#pragma once

// A headless window whose pump feeds the application's window procedure and its input manager as the
// game's loop does, for tests of the interface that press keys without running a game: a key reaches
// the windows as a message and the game's actions (the message box's keys among them) as the
// keyboard's item.

#include "platform/Window.h"

#include <cstdint>

class CPumpedKeyboard
{
public:
    CPumpedKeyboard() = default;
    CPumpedKeyboard(const CPumpedKeyboard&) = delete;
    CPumpedKeyboard& operator=(const CPumpedKeyboard&) = delete;
    ~CPumpedKeyboard();

    // Opens the window with the input focus and starts the application's input manager over it.
    bool Open();
    // A press and a release (with the character the key types, if any); then one input step. False
    // when the window refused the events.
    bool Press(uint32_t nVirtualKey, char16_t nChar = 0);
    // The window's messages through the application's window procedure, then the input step that
    // reads the devices' items and carries out their actions.
    void Pump();

private:
    Platform::CWindow m_Window;
    bool m_bOpen = false;
};
