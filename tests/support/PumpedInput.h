#pragma once

// Typing and clicking through the window's pump: each key, character or button becomes the
// windowing system's event, so that the pump makes of it both the window message and the
// keyboard's or mouse's item, as a real keyboard and mouse do. Every function returns how many
// window messages the pump will take for what it pushed (one pass of the game's loop takes one
// message, and a frame runs only in a pass that finds none), or -1 when the window refused.

#include "platform/TextCodePage.h"
#include "platform/Window.h"

#include <cstdint>
#include <string>

namespace PumpedInput
{

// A press and a release of the key giving the virtual key; with a character, the text the key
// types between them.
inline int PushKey(uint32_t nVirtualKey, char16_t nChar = 0)
{
    if (!Platform::PushVirtualKeyEvent(nVirtualKey, true))
        return -1;
    int nMessages = 1;
    if (nChar != 0)
    {
        if (!Platform::PushTextEvent(Platform::WideToUtf8(std::u16string(1, nChar)).c_str()))
            return -1;
        ++nMessages;
    }
    if (!Platform::PushVirtualKeyEvent(nVirtualKey, false))
        return -1;
    return nMessages + 1;
}

// Text as typed characters: messages only (characters make no device items).
inline int PushText(const std::u16string& text)
{
    for (char16_t c : text)
        if (!Platform::PushTextEvent(Platform::WideToUtf8(std::u16string(1, c)).c_str()))
            return -1;
    return static_cast<int>(text.size());
}

// A click of a button (1 left, 2 middle, 3 right) at client pixels (nX, nY).
inline int PushClick(int nButton, int nX, int nY)
{
    if (!Platform::PushMouseButtonEvent(nButton, true, nX, nY) ||
        !Platform::PushMouseButtonEvent(nButton, false, nX, nY))
        return -1;
    return 2;
}

} // namespace PumpedInput
