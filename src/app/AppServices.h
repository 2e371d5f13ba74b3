#pragma once

// Application services reached without the whole application class.

// The pointer as the game reads it: the input recorder's cursor while a session is recorded or
// played back (so both runs pick the same places), else the window's; false when there is none.
// While the mouse is held exclusively the pointer is the game's cursor, which its motion moves.
bool GetGamePointerPos(int& nX, int& nY);
// The same for the game's cursor to follow: false while the mouse is held exclusively.
bool GetFreePointerPos(int& nX, int& nY);

// The answers of the in-game exit question (result 1 leaves for the menu; user value 1 also ends
// the single-player flag) and of the multiplayer options question (1 opens the menu's options).
void ExitConfirmCallback(int nResult, int nUserValue);
void MultiplayerOptionsCallback(int nResult);
