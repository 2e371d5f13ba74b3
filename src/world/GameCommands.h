#pragma once

// The commands a player gives the game, as typed records: unit orders and settings, placing a
// building or a wall, making a unit on the ground, the general's common pace, and an alliance offer. Whoever
// gives one (the player's input, a mission script, a computer player, the host for a client) posts it to the
// command door (world/CommandDoor.h). A command's kind is the number its message carries on the network, so
// that a command and its message share one name; the network's readers and writers live in net/.

#include "core/CMatrix3.h"
#include "core/CVector3.h"

#include <cstdint>
#include <vector>

// The unit commands.
constexpr int32_t CMD_SET_AGGRESSIVE = 202;
constexpr int32_t CMD_SET_NEW_BEHAVIOR1 = 203;
constexpr int32_t CMD_SET_NEW_BEHAVIOR2 = 204;
constexpr int32_t CMD_SET_NEW_BEHAVIOR4 = 206;
constexpr int32_t CMD_RETURN_RESOURCES_FROM_BUILDING = 207;
constexpr int32_t CMD_START_UPGRADE = 209;
constexpr int32_t CMD_OPEN_FORTRESS_GATE = 212;
constexpr int32_t CMD_SET_RALLY_POINT = 213;
constexpr int32_t CMD_ABANDON = 214;
constexpr int32_t CMD_DEMOLISH = 215;
constexpr int32_t CMD_SET_FORMATION = 221;
constexpr int32_t CMD_SET_CUSTOM_FORMATION_PLACE = 222;
constexpr int32_t CMD_SET_CUSTOM_FORMATION_ID = 223;

// A command to one unit. Which fields a kind carries is given with each; the others stay at their
// defaults (the network writes them as zero bytes).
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

// The most workers one placing command names.
constexpr int BUILD_COMMAND_MAX_WORKERS = 64;

// A building placed for its player, and the workers sent to raise it.
struct SBuildBuildingCommand
{
    int32_t m_nType = -1;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    CMatrix3 m_mOrientation;
    std::vector<uint32_t> m_aWorkers;
    uint8_t m_bTowerOnNode = 0;
    uint8_t m_bAppend = 0;
};

// A wall laid from one point to another for its player, and the workers sent to raise it.
struct SBuildWallCommand
{
    int32_t m_nWallClass = -1;
    CVector3 m_vStart;
    CVector3 m_vEnd;
    std::vector<uint32_t> m_aWorkers;
    uint8_t m_bAppend = 0;
};

// A unit of a type made standing on the ground at a point for a player: the console's and the
// mission scripts' creation. A host refuses it from a client; a client sends it all the same, so
// that the host's log shows what was asked.
struct SCreateOnGroundCommand
{
    int32_t m_nType = -1;
    int32_t m_nPlayer = -1;
    CVector3 m_vPosition;
};

// A player's general moves its soldiers together, at the pace of the slowest, or each at its own.
struct SSpeedTogetherCommand
{
    int32_t m_nPlayer = -1;
    bool m_bTogether = false;
};

// This program's player offers an alliance to the player of a network slot, accepts that player's
// offer, or withdraws from the alliance.
struct SAllianceCommand
{
    int32_t m_nTargetSlot = -1;
};
