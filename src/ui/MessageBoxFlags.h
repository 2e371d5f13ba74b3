#pragma once

#include <cstdint>

// The message box's buttons and placement (CGUIManager::ShowMessageBox), the code each button
// reports to the box's callback, and the callback itself.

enum EMessageBoxFlags : uint32_t
{
    mbfOK = 0x1,
    mbfYES = 0x2,
    mbfNO = 0x4,
    mbfCANCEL = 0x8,
    mbfQUIT = 0x10,
    mbfBOTTOM = 0x10000, // at the bottom of the screen instead of its middle
    mbfWIDE = 0x100000,  // the text wraps at 600 pixels instead of 400
};

enum EMessageBoxCode : int32_t
{
    mbcOK = 0,
    mbcYES = 1,
    mbcNO = 2,
    mbcCANCEL = 3,
    mbcQUIT = 4,
};

// Called when a button of a box with a callback fires: the box stays open until the callback closes
// it (CGUIManager::CloseMessageBox). The user value is wide enough to carry a pointer.
typedef void (*PFNMessageBoxCallback)(int32_t nCode, intptr_t nUser);
