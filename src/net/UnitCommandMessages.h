#pragma once

// The unit commands (world/GameCommands.h) as a network client sends them to the host (types 202
// to 223). A message is the 8-byte header (the network layer fills it) and the payload at
// fixed little-endian offsets; bytes no field covers are zero. Every command has one exact size:
// a message of any other length is not that command.

#include "world/GameCommands.h"

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int32_t MSG_SET_AGGRESSIVE = CMD_SET_AGGRESSIVE;
constexpr int32_t MSG_SET_NEW_BEHAVIOR1 = CMD_SET_NEW_BEHAVIOR1;
constexpr int32_t MSG_SET_NEW_BEHAVIOR2 = CMD_SET_NEW_BEHAVIOR2;
constexpr int32_t MSG_SET_NEW_BEHAVIOR4 = CMD_SET_NEW_BEHAVIOR4;
constexpr int32_t MSG_RETURN_RESOURCES_FROM_BUILDING = CMD_RETURN_RESOURCES_FROM_BUILDING;
constexpr int32_t MSG_START_UPGRADE = CMD_START_UPGRADE;
constexpr int32_t MSG_OPEN_FORTRESS_GATE = CMD_OPEN_FORTRESS_GATE;
constexpr int32_t MSG_SET_RALLY_POINT = CMD_SET_RALLY_POINT;
constexpr int32_t MSG_ABANDON = CMD_ABANDON;
constexpr int32_t MSG_DEMOLISH = CMD_DEMOLISH;
constexpr int32_t MSG_SET_FORMATION = CMD_SET_FORMATION;
constexpr int32_t MSG_SET_CUSTOM_FORMATION_PLACE = CMD_SET_CUSTOM_FORMATION_PLACE;
constexpr int32_t MSG_SET_CUSTOM_FORMATION_ID = CMD_SET_CUSTOM_FORMATION_ID;

// The largest unit command (204).
constexpr size_t UNIT_COMMAND_MAX_SIZE = 52;

// The exact size of a command's message, header included; 0 for a type that is no unit command.
size_t GetUnitCommandSize(int32_t nType);
// The name the traffic table keeps for the type; "" for a type that is no unit command.
const char* GetUnitCommandName(int32_t nType);

// The whole message of a command with the header left zero; its length is GetUnitCommandSize of
// its type (0 for a type that is no unit command).
struct SUnitCommandMessage
{
    std::array<uint8_t, UNIT_COMMAND_MAX_SIZE> m_aBytes{};
    size_t m_nSize = 0;
};
SUnitCommandMessage BuildUnitCommand(const SUnitCommand& command);

// Reads a whole message (header included; its type byte names the command). False, with the
// command unchanged, for a type that is no unit command or a length that is not the type's size.
bool ParseUnitCommand(const uint8_t* pMessage, size_t nSize, SUnitCommand& command);
