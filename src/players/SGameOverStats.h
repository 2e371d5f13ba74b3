#pragma once

// The results a network game ends with: one player's statistics a slot, its result byte the
// player's lost flag. The host fills it from the generals when too few players remain and sends it
// to every client, which shows the same table.

#include "players/CMPPlayerStatistics.h"

constexpr int GAME_OVER_SLOTS = 10;

struct SGameOverStats
{
    CMPPlayerStatistics m_aSlots[GAME_OVER_SLOTS];
};
