#pragma once

// The game's action tables: every numbered game action with its name and default keys, in the
// order the input manager appends them to its two maps, and the small pure helpers of the stored
// key bindings (the settings keys, the names of key texts, the tooltip text of an action's keys).
//
// Keys are given by their keyboard scan codes and mouse objects by their item offsets; these are
// the codes the settings file keeps (Options/Control/NNN/DICode), so they must never change.

#include "platform/InputDevices.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ActionMaps
{

// Keyboard scan codes of the default keys (the object code of a keyboard record).
enum EKeyCode : int32_t
{
    kcESCAPE = 0x01,
    kc1 = 0x02,
    kc0 = 0x0B, // kc1 .. kc9 are 0x02 .. 0x0A
    kcMINUS = 0x0C,
    kcEQUALS = 0x0D,
    kcQ = 0x10,
    kcW = 0x11,
    kcE = 0x12,
    kcR = 0x13,
    kcY = 0x15,
    kcI = 0x17,
    kcO = 0x18,
    kcP = 0x19,
    kcRETURN = 0x1C,
    kcLCONTROL = 0x1D,
    kcA = 0x1E,
    kcS = 0x1F,
    kcF = 0x21,
    kcG = 0x22,
    kcH = 0x23,
    kcGRAVE = 0x29,
    kcLSHIFT = 0x2A,
    kcZ = 0x2C,
    kcX = 0x2D,
    kcC = 0x2E,
    kcV = 0x2F,
    kcB = 0x30,
    kcRSHIFT = 0x36,
    kcLMENU = 0x38,
    kcSPACE = 0x39,
    kcF5 = 0x3F,
    kcF6 = 0x40,
    kcF8 = 0x42,
    kcF9 = 0x43,
    kcF10 = 0x44,
    kcSUBTRACT = 0x4A,
    kcADD = 0x4E,
    kcF11 = 0x57,
    kcF12 = 0x58,
    kcRCONTROL = 0x9D,
    kcRMENU = 0xB8,
    kcPAUSE = 0xC5,
    kcHOME = 0xC7,
    kcUP = 0xC8,
    kcPRIOR = 0xC9,
    kcLEFT = 0xCB,
    kcRIGHT = 0xCD,
    kcEND = 0xCF,
    kcDOWN = 0xD0,
    kcNEXT = 0xD1,
    kcINSERT = 0xD2,
    kcDELETE = 0xD3,
};

// Mouse item offsets (the device's own), as object codes: the axes, the wheel and the buttons.
enum EMouseCode : int32_t
{
    mcAXIS_X = static_cast<int32_t>(Platform::DIMOFS_X),
    mcAXIS_Y = static_cast<int32_t>(Platform::DIMOFS_Y),
    mcWHEEL = static_cast<int32_t>(Platform::DIMOFS_Z),
    mcBUTTON0 = static_cast<int32_t>(Platform::DIMOFS_BUTTON0), // left
    mcBUTTON1 = static_cast<int32_t>(Platform::DIMOFS_BUTTON1), // right
    mcBUTTON2 = static_cast<int32_t>(Platform::DIMOFS_BUTTON2), // middle
};

// The object code of an unbound slot.
constexpr int32_t UNBOUND_CODE = -1;

// The devices of the default records. An unbound slot has no device (the null GUID).
enum EBindingDevice : int32_t
{
    bdNONE = 0,
    bdKEYBOARD = 1,
    bdMOUSE = 2,
};

// One default record. A fixed record can never be rebound and is never stored.
struct SDefaultBinding
{
    int32_t m_nAction;
    const char* m_pszName;
    EBindingDevice m_eDevice;
    int32_t m_nCode;
    bool m_bFixed;
};

// The game map (modes 1 and 2) and the interface map (modes 3 to 5), in append order. An action's
// n-th record in map order is its slot n.
std::span<const SDefaultBinding> GetDefaultGameMap();
std::span<const SDefaultBinding> GetDefaultInterfaceMap();

// The two interface actions that follow the game map's keys: the screenshot and the console.
constexpr int32_t FOLLOWED_ACTIONS[] = {136, 109};

// The settings keys of stored record n ("Options/Control/007/DICode"); pszField is Id, Index,
// DevGUID or DICode.
std::string GetStoredKey(int nRecord, const char* pszField);
constexpr const char* STORED_COUNT_KEY = "Options/Control/Actions";

// The key of a key's or mouse object's name in the localized text table: "KEYBOARD_0x1E" for the
// A key, "MOUSE_0x0C" for the left button.
std::string GetKeyTextKey(EBindingDevice eDevice, int32_t nCode);

// The tooltip text of an action's key names (either may be empty): the non-empty ones joined by
// the separator text, put into the shortcut text's @KEYS@; empty when both are empty.
std::u16string MakeShortcutText(std::u16string_view strFirst, std::u16string_view strSecond);

} // namespace ActionMaps
