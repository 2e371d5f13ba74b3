/*
 * Holds the default bindings as two constant tables, handed out as read-only views, and builds the
 * strings that go with a binding: its settings key, the lookup key of its key's name, and the
 * tooltip text. The tables carry meaning in their order, because an action's slots are counted by
 * its rows from top to bottom. Nothing here changes at run time, and the only outside data used is
 * the localized text the tooltip is put together from. A player's own bindings are not kept here;
 * the tables give only the starting state.
 */
#include "control/ActionMaps.h"

#include "core/LocalizedText.h"

#include <cstdio>

namespace ActionMaps
{

namespace
{

constexpr EBindingDevice K = bdKEYBOARD;
constexpr EBindingDevice M = bdMOUSE;
// Goes together with U in the tables: a row without a device has UNBOUND_CODE, never a real key
// code.
constexpr EBindingDevice N = bdNONE;
constexpr int32_t U = UNBOUND_CODE;

// An action with a second slot has two rows; the second is often unbound, left for the player.
constexpr SDefaultBinding s_aGameMap[] = {
    {1, "DIA_GAME_AXIS_X", M, mcAXIS_X, true},
    {2, "DIA_GAME_AXIS_Y", M, mcAXIS_Y, true},
    {3, "DIA_GAME_AXIS_WHEEL", M, mcWHEEL, true},
    {101, "DIA_GAME_CAMERACONTROL", M, mcBUTTON2, false},
    {101, "DIA_GAME_CAMERACONTROL", N, U, false},
    {102, "DIA_GAME_LEFT", K, kcLEFT, false},
    {102, "DIA_GAME_LEFT", N, U, false},
    {103, "DIA_GAME_RIGHT", K, kcRIGHT, false},
    {103, "DIA_GAME_RIGHT", N, U, false},
    {104, "DIA_GAME_UP", K, kcUP, false},
    {104, "DIA_GAME_UP", N, U, false},
    {105, "DIA_GAME_DOWN", K, kcDOWN, false},
    {105, "DIA_GAME_DOWN", N, U, false},
    {107, "DIA_GAME_PAUSE", K, kcPAUSE, false},
    {107, "DIA_GAME_PAUSE", K, kcSPACE, false},
    {110, "DIA_GAME_SELECT", M, mcBUTTON0, false},
    {110, "DIA_GAME_SELECT", N, U, false},
    {111, "DIA_GAME_ALT_SELECT", M, mcBUTTON1, false},
    {111, "DIA_GAME_ALT_SELECT", N, U, false},
    {159, "DIA_GAME_COMMAND_BUILD", K, kcB, false},
    {159, "DIA_GAME_COMMAND_BUILD", N, U, false},
    {160, "DIA_GAME_COMMAND_GO", K, kcG, false},
    {160, "DIA_GAME_COMMAND_GO", N, U, false},
    {161, "DIA_GAME_COMMAND_ATTACK", K, kcA, false},
    {161, "DIA_GAME_COMMAND_ATTACK", N, U, false},
    {162, "DIA_GAME_COMMAND_CURE", K, kcC, false},
    {162, "DIA_GAME_COMMAND_CURE", N, U, false},
    {163, "DIA_GAME_COMMAND_ENTER", K, kcE, false},
    {163, "DIA_GAME_COMMAND_ENTER", N, U, false},
    {164, "DIA_GAME_COMMAND_PATROL", K, kcP, false},
    {164, "DIA_GAME_COMMAND_PATROL", N, U, false},
    {165, "DIA_GAME_COMMAND_REPAIR", K, kcR, false},
    {165, "DIA_GAME_COMMAND_REPAIR", N, U, false},
    {166, "DIA_GAME_COMMAND_HOLDPOSITION", K, kcH, false},
    {166, "DIA_GAME_COMMAND_HOLDPOSITION", N, U, false},
    {167, "DIA_GAME_COMMAND_HARVEST", K, kcV, false},
    {167, "DIA_GAME_COMMAND_HARVEST", N, U, false},
    {168, "DIA_GAME_COMMAND_OPENGATE", K, kcO, false},
    {168, "DIA_GAME_COMMAND_OPENGATE", N, U, false},
    {169, "DIA_GAME_COMMAND_STOP", K, kcS, false},
    {169, "DIA_GAME_COMMAND_STOP", N, U, false},
    {170, "DIA_GAME_COMMAND_RALLYPOINT", K, kcY, false},
    {170, "DIA_GAME_COMMAND_RALLYPOINT", N, U, false},
    {133, "DIA_GAME_SPEED_PLUS", K, kcEQUALS, false},
    {133, "DIA_GAME_SPEED_PLUS", K, kcADD, false},
    {134, "DIA_GAME_SPEED_MINUS", K, kcMINUS, false},
    {134, "DIA_GAME_SPEED_MINUS", K, kcSUBTRACT, false},
    {136, "DIA_GAME_SCREENSHOT", K, kcF10, false},
    {136, "DIA_GAME_SCREENSHOT", N, U, false},
    {141, "DIA_GAME_SELECTION_ADD", K, kcLSHIFT, false},
    {141, "DIA_GAME_SELECTION_ADD", K, kcRSHIFT, false},
    {142, "DIA_GAME_SELECTION_TOGGLE", K, kcLCONTROL, false},
    {142, "DIA_GAME_SELECTION_TOGGLE", K, kcRCONTROL, false},
    {146, "DIA_GAME_CAMERA_TURN_LEFT", K, kcDELETE, false},
    {146, "DIA_GAME_CAMERA_TURN_LEFT", N, U, false},
    {147, "DIA_GAME_CAMERA_TURN_RIGHT", K, kcNEXT, false},
    {147, "DIA_GAME_CAMERA_TURN_RIGHT", N, U, false},
    {148, "DIA_GAME_CAMERA_CLOSER", K, kcHOME, false},
    {148, "DIA_GAME_CAMERA_CLOSER", N, U, false},
    {149, "DIA_GAME_CAMERA_FARTHER", K, kcEND, false},
    {149, "DIA_GAME_CAMERA_FARTHER", N, U, false},
    {151, "DIA_GAME_CAMERA_TURN_UP", K, kcINSERT, false},
    {151, "DIA_GAME_CAMERA_TURN_UP", N, U, false},
    {152, "DIA_GAME_CAMERA_TURN_DOWN", K, kcPRIOR, false},
    {152, "DIA_GAME_CAMERA_TURN_DOWN", N, U, false},
    {143, "DIA_GAME_SELECTION_LASSO", K, kcLMENU, false},
    {143, "DIA_GAME_SELECTION_LASSO", K, kcRMENU, false},
    {150, "DIA_GAME_SHOW_UNIT_MARKERS", K, kcZ, false},
    {150, "DIA_GAME_SHOW_UNIT_MARKERS", N, U, false},
    {138, "DIA_GAME_LAST_EVENT_PLACE", K, kcRETURN, true},
    {113, "DIA_GAME_GROUP1", K, kc1, true},
    {114, "DIA_GAME_GROUP2", K, kc1 + 1, true},
    {115, "DIA_GAME_GROUP3", K, kc1 + 2, true},
    {116, "DIA_GAME_GROUP4", K, kc1 + 3, true},
    {117, "DIA_GAME_GROUP5", K, kc1 + 4, true},
    {118, "DIA_GAME_GROUP6", K, kc1 + 5, true},
    {119, "DIA_GAME_GROUP7", K, kc1 + 6, true},
    {120, "DIA_GAME_GROUP8", K, kc1 + 7, true},
    {121, "DIA_GAME_GROUP9", K, kc1 + 8, true},
    {122, "DIA_GAME_GROUP10", K, kc0, true},
    {144, "DIA_GAME_QUICK_SAVE", K, kcF6, true},
    {145, "DIA_GAME_QUICK_LOAD", K, kcF9, true},
    {153, "DIA_GAME_MENU_SAVE", K, kcF5, true},
    {154, "DIA_GAME_MENU_LOAD", K, kcF8, true},
    {155, "DIA_GAME_IDLE_WORKERS", K, kcF12, false},
    {155, "DIA_GAME_IDLE_WORKERS", K, kcF, false},
    {156, "DIA_GAME_WOOD_GATHERERS", K, kcX, false},
    {156, "DIA_GAME_WOOD_GATHERERS", N, U, false},
    {157, "DIA_GAME_STONE_GATHERERS", K, kcQ, false},
    {157, "DIA_GAME_STONE_GATHERERS", N, U, false},
    {158, "DIA_GAME_IRON_GATHERERS", K, kcI, false},
    {158, "DIA_GAME_IRON_GATHERERS", N, U, false},
    {135, "DIA_GAME_CAPTURE_AVI", K, kcF11, true},
    {106, "DIA_GAME_MENU", K, kcESCAPE, true},
    {109, "DIA_GAME_CONSOLE", K, kcGRAVE, false},
    {109, "DIA_GAME_CONSOLE", N, U, false},
};

// Actions 136 and 109 stand here with the same numbers, names and keys as in the game map, and
// they are the only rows that can be rebound; a change to their defaults has to be made in both
// tables. The axes reuse the game map's names under numbers of their own, 201 to 203. Action 305
// has two fixed rows, so the left button is its slot 0 and the right button its slot 1.
constexpr SDefaultBinding s_aInterfaceMap[] = {
    {201, "DIA_GAME_AXIS_X", M, mcAXIS_X, true},
    {202, "DIA_GAME_AXIS_Y", M, mcAXIS_Y, true},
    {203, "DIA_GAME_AXIS_WHEEL", M, mcWHEEL, true},
    {301, "Left", K, kcLEFT, true},
    {302, "Right", K, kcRIGHT, true},
    {303, "Up", K, kcUP, true},
    {304, "Down", K, kcDOWN, true},
    {305, "Select", M, mcBUTTON0, true},
    {305, "Select", M, mcBUTTON1, true},
    {308, "Enter", K, kcRETURN, true},
    {309, "Space", K, kcSPACE, true},
    {306, "Quit", K, kcESCAPE, true},
    {311, "PageUp", K, kcPRIOR, true},
    {312, "PageDown", K, kcNEXT, true},
    {136, "DIA_GAME_SCREENSHOT", K, kcF10, false},
    {136, "DIA_GAME_SCREENSHOT", N, U, false},
    {109, "DIA_GAME_CONSOLE", K, kcGRAVE, false},
    {109, "DIA_GAME_CONSOLE", N, U, false},
};

} // namespace

// The view points into a constant table that lives as long as the program, so callers may keep it
// and have nothing to free. It carries the row count, so a new row needs no other change here.
std::span<const SDefaultBinding> GetDefaultGameMap()
{
    return s_aGameMap;
}

// Same lifetime as the game map's view. The two maps stay separate, so a row's place counts within
// its own table only.
std::span<const SDefaultBinding> GetDefaultInterfaceMap()
{
    return s_aInterfaceMap;
}

std::string GetStoredKey(int nRecord, const char* pszField)
{
    char szKey[64];
    // The number is padded to three digits, so 7 becomes "007", while 1234 would keep all four.
    // These strings address bindings already saved, so another format would no longer find them.
    // "Options/Control/007/DevGUID" takes 27 characters of the 64, and a longer field name would
    // be cut off, not written past the buffer.
    std::snprintf(szKey, sizeof(szKey), "Options/Control/%03d/%s", nRecord, pszField);
    return szKey;
}

std::string GetKeyTextKey(EBindingDevice eDevice, int32_t nCode)
{
    char szKey[40];
    // Two upper-case hex digits at least, so the 1 key gives "KEYBOARD_0x02"; the text table's
    // keys must be spelled the same way. Any device other than the mouse gets the keyboard prefix.
    // The cast is there because %X takes an unsigned value, and even eight digits fit the buffer.
    std::snprintf(szKey, sizeof(szKey), "%s_0x%02X", eDevice == bdMOUSE ? "MOUSE" : "KEYBOARD",
                  static_cast<unsigned>(nCode));
    return szKey;
}

// Works on names that are already localized; finding them from the device and code is up to the
// caller. The order of the arguments is the order shown.
std::u16string MakeShortcutText(std::u16string_view strFirst, std::u16string_view strSecond)
{
    std::u16string strKeys(strFirst);
    if (!strSecond.empty())
    {
        // The separator goes in only between two names. With "F12" and "F" the result is "F12",
        // the separator, then "F"; with an empty first name it is just "F".
        if (!strKeys.empty())
            strKeys += GetLocalizedText("Overhead_Tooltip_Shortcut_Separator");
        strKeys += strSecond;
    }
    // Without this an action with no keys would still show the shortcut text around an empty list.
    if (strKeys.empty())
        return {};
    // The wording around the keys comes from the localized text, so a translation can put @KEYS@
    // wherever its language needs it.
    return TextFormatString("Overhead_Tooltip_Shortcut", "@KEYS@", strKeys);
}

} // namespace ActionMaps
