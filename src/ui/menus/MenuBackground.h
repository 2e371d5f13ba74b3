#pragma once

class CMenuScreen;

// Shows the 800 x 600 picture as the screen's background, half transparent when the manager shows
// only the options over a running game.
void SetMenuBackground(CMenuScreen& screen, const char* pszPicture);

// Switches the cursor to the wait picture before a slow step, when there is a cursor.
void ShowWaitCursor();
