#pragma once

// The one-line edit a menu button opens over itself to type its value (a player's name, an
// address), shared by the multiplayer screen and the lobby; and the player's name as the network
// records hold it. Main thread only.

#include <string>

class CGUIButtonWindow;
class CGUIEditWindow;

// The longest player name in narrow bytes (Windows-1251: one byte a character): the network's
// slot records hold 31 and a terminating zero.
inline constexpr size_t PLAYER_NAME_BYTES = 31;

// Clears the button's label and opens an edit inside it with the text, in the interface font,
// holding the keyboard; the caller binds its listener. One reference is the caller's.
CGUIEditWindow* OpenButtonEdit(CGUIButtonWindow* pButton, const std::u16string& strText);
// Takes the focus from the edit, destroys it and lets the reference go; null stays null.
void CloseButtonEdit(CGUIEditWindow*& pEdit);
// The name cut to at most PLAYER_NAME_BYTES.
std::string CutPlayerName(const std::string& strName);
