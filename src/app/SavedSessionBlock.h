#pragma once

// The lobby's settings of a game on one machine and the mission's game-over state, saved at the
// end of a saved game so that a lobby skirmish read back after a restart, with no session left,
// still knows its players and ends when its mission's rules say so.
//
// The block, after the grid order block and closing the file:
//   marker "CSessionSettings"
//   int32 0 (no settings: a single-player game) or 1, then the settings record in its wire form
//         (SServerInfo, net/GameSettings.h, SERVER_INFO_SIZE bytes)
//   MULTIPLAYER_PLAYERS bytes: each player's lost flag (0 or 1)
//   MULTIPLAYER_PLAYERS int32: the start places the mission drew (0 to MULTIPLAYER_PLAYERS - 1)
//   marker "CSessionSettings"
// A file that ends before the block was written before it: it loads as a game without settings.

#include "net/GameSettings.h"
#include "script/MultiplayerCallbacks.h"

#include <cstdint>
#include <optional>

class CBinaryFile;

namespace SavedSessionBlock
{
struct SBlock
{
    std::optional<SServerInfo> settings;
    uint8_t abLost[MULTIPLAYER_PLAYERS] = {};
    int32_t anPlaces[MULTIPLAYER_PLAYERS] = {};
};

// The running game's: the settings its rules read (CAppMultiplayerSession.h), the mission's lost
// flags and places.
SBlock Capture();
bool Write(CBinaryFile& file, const SBlock& block);
// Reads the block when the file holds one (bPresent false at the end of the file). False for a
// damaged block: a wrong marker, a presence word other than 0 and 1, a settings record that does
// not read, a lost flag other than 0 and 1, a place outside the players' range.
bool Read(CBinaryFile& file, SBlock& block, bool& bPresent);
// Makes the block the running game's; an absent block (bPresent false) is a game without
// settings and without losses.
void Apply(const SBlock& block);
} // namespace SavedSessionBlock
