#pragma once

// The multiplayer mission scripts' callbacks (CMissionScriptManager_MultiplayerCallbacks.cpp) and
// what they keep for the program's whole run: which players a mission took out, and the random
// order of start places it drew.

#include "script/ScriptCallbackSupport.h"

#include <cstdint>

constexpr int MULTIPLAYER_PLAYERS = 10;

// Set by PlayerLost for each player it took out; PlayerLost(-1) clears it.
extern uint8_t g_abPlayerLost[MULTIPLAYER_PLAYERS];
// GetPlayerPlaceIndex(-1, n) draws a random order of the places 0 to n - 1 into it.
extern int32_t g_anPlayerPlaces[MULTIPLAYER_PLAYERS];

namespace ScriptCallbacks
{
std::span<const SBuiltCallback> GetMultiplayerCallbacks();
} // namespace ScriptCallbacks
