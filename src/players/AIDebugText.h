#pragma once

// The players folder: the computer players' root CAIRivalManager, one CAIGeneral per player with its
// chiefs and army leaders, the review groups, walls and fortress plans, the general proxy and the AI
// console. It may use unitai and every folder below it; the scripts and the network are reached
// through reviewed ways up, and the local player's command input above through its door
// (LocalCommandInput.h).
//
// The computer players' debug overlay ("DrawUnitsCount"): lines of text in each player's colour
// drawn over whatever the camera shows, the sky included.

#include <cstdint>

class D3DWrapper;

namespace AIDebugText
{
// The overlay's colour of a player's colour: the colour itself, or, where it is dark and no redder
// than it is blue, so that it sinks into a blue sky (the blue, magenta and grey players), lifted
// halfway to white.
uint32_t GetTextColour(uint32_t dwPlayerColour);

// One line at (x, y) in GetTextColour of the colour, over a black shadow a pixel down and right.
void Draw(D3DWrapper& wrapper, int x, int y, uint32_t dwPlayerColour, const char* pszText);

// Where general nIndex of nGenerals has its column: side by side from x = 300 (as wide as the
// longest line), moved left as far as the screen's width asks. Each column starts at y = 200.
int GetColumnX(int nIndex, int nGenerals, int nScreenWidth);
constexpr int COLUMN_WIDTH = 360;

// Test hook: told of every line Draw draws (null: nobody listens).
extern void (*g_pfnLineDrawn)(int x, int y, uint32_t dwColour, const char* pszText);
} // namespace AIDebugText
