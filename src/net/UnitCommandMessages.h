#pragma once

// The unit commands a network client sends to the host in place of acting (types 202 to 223), in
// one parsed form. A message is the 8-byte header (the network layer fills it) and the payload at
// fixed little-endian offsets; bytes no field covers are zero. Every command has one exact size:
// a message of any other length is not that command.

#include "units/SNavPoint.h"

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int32_t MSG_SET_AGGRESSIVE = 202;
constexpr int32_t MSG_SET_NEW_BEHAVIOR1 = 203;
constexpr int32_t MSG_SET_NEW_BEHAVIOR2 = 204;
constexpr int32_t MSG_SET_NEW_BEHAVIOR4 = 206;
constexpr int32_t MSG_RETURN_RESOURCES_FROM_BUILDING = 207;
constexpr int32_t MSG_START_UPGRADE = 209;
constexpr int32_t MSG_OPEN_FORTRESS_GATE = 212;
constexpr int32_t MSG_SET_RALLY_POINT = 213;
constexpr int32_t MSG_ABANDON = 214;
constexpr int32_t MSG_DEMOLISH = 215;
constexpr int32_t MSG_SET_FORMATION = 221;
constexpr int32_t MSG_SET_CUSTOM_FORMATION_PLACE = 222;
constexpr int32_t MSG_SET_CUSTOM_FORMATION_ID = 223;

// The largest unit command (204).
constexpr size_t UNIT_COMMAND_MAX_SIZE = 52;

// Which fields a type carries is given with each; the others stay at their defaults.
struct SUnitCommand
{
    int32_t m_nType = 0;
    // The unit ordered; the building for 207 and 213, the gate for 212. Every command has one.
    uint32_t m_dwUnit = 0;
    // 203, 204, 206.
    uint8_t m_byBehaviour = 0;
    uint8_t m_byAppend = 0;
    // 202: aggressive mode; 212: open flag.
    uint8_t m_byMode = 0;
    // 204: the target place; 213: the rally point; 222: x and y of the custom formation place.
    float m_afPoint[3] = {0.0f, 0.0f, 0.0f};
    // 204: the thing the target place lies on (-1 the landscape) and its surface index.
    int32_t m_nPointThing = -1;
    int32_t m_nPointPart = 0;
    // 206: the target unit, 0 for none.
    uint32_t m_dwTarget = 0;
    // 204, 206: the value; 209: the upgrade; 221: the formation; 223: the custom formation id.
    int32_t m_nValue = 0;
    // 204, 206.
    int32_t m_nExtra = 0;
};

// The target place of a 204 as the unit code takes it.
SNavPoint GetCommandPlace(const SUnitCommand& command);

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
