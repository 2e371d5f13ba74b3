#pragma once

// GameOver's wire form and the table it shows: ten 28-byte records, one a slot, each the lost flag
// (and three zero bytes) and six 32-bit counts (units, buildings, wall pieces, wood, stone, iron).

#include "net/GameSettings.h"
#include "players/SGameOverStats.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t GAME_OVER_RECORD_SIZE = 28;
constexpr size_t GAME_OVER_RECORDS_SIZE = GAME_OVER_RECORD_SIZE * GAME_OVER_SLOTS;

// pBytes holds GAME_OVER_RECORDS_SIZE bytes.
void WriteGameOverStats(const SGameOverStats& stats, uint8_t* pBytes);
SGameOverStats ReadGameOverStats(const uint8_t* pBytes);

// The statistics window's text: the table's header, then a line for every slot in use that holds
// a player (the people, the lobby's computer players and the area's towns that no slot took), with
// its name, won or lost, and its counts (the wall pieces are not shown). The localized header and
// line split their cells by tabs; with the interface's font the columns are lined up for it.
std::u16string FormatGameOverStatistics(const SServerInfo& info, const SGameOverStats& stats);
