#pragma once

// The network: the session's role (single play, host or client) and the player slots, the network manager,
// the host's checks of the commands a client sends and the client's handling of the host's messages, and
// the message forms. There is no transport yet. It may use the folders below it; today core, render, world,
// units, unitai and players.
//
// The host's judgement of the two placing commands a client sends, BuildBuilding (208) and
// BuildWall (218), made before anything acts: the player is the sending slot's, never a field of
// the message; the type or wall class must be one the player's nation builds; the player must have
// the means, be under the limit and have the building open to it; the place (each wall piece's, for
// a wall) must be free; every listed worker must exist and be the sender's. A refused command
// changes nothing and costs nothing.

#include "core/CVector3.h"
#include "world/GameCommands.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CEntity;
class CThingRegistry;

constexpr int32_t MSG_BUILD_BUILDING = 208;
constexpr size_t BUILD_BUILDING_SIZE = 316;
constexpr int32_t MSG_BUILD_WALL = 218;
constexpr size_t BUILD_WALL_SIZE = 296;

enum EBuildCommandVerdict : int32_t
{
    bcACCEPTED = 0,
    bcBAD_FORM,      // not the command, or not its exact size
    bcNO_PLAYER,     // the sending slot has no player in the game
    bcBAD_VALUE,     // a point that is not finite, or a type or class out of range
    bcFOREIGN_TYPE,  // the type (or the wall class) is not of the player's nation
    bcNO_MEANS,      // the player cannot pay or lacks a required building or upgrade
    bcOVER_LIMIT,    // the player has as many of the kind as allowed
    bcUNAVAILABLE,   // the building is closed to the player
    bcBLOCKED_PLACE, // the place (or a piece of the wall) is not free
    bcUNKNOWN_WORKER,
    bcFOREIGN_WORKER,
};

// What the checks read besides the message: the sender's player and nation, the world's units, and
// the player's general and the placement rules as answers (the host fills them from the rival
// manager; tests bring their own). A missing answer refuses.
struct SBuildCommandContext
{
    int32_t m_nSenderPlayer = -1;
    const CThingRegistry* m_pRegistry = nullptr;
    // The type's nation and unit class; false for an unknown type.
    std::function<bool(int nType, int& nNation, int& nClass)> m_pfnTypeInfo;
    // The first type of the player's nation with the wall class (the family's section); -1 none.
    std::function<int(int nWallClass)> m_pfnWallFamily;
    int32_t m_nSenderNation = 0;
    std::function<bool(int nType)> m_pfnHasMeans;
    std::function<bool(int nType)> m_pfnIsBelowLimit;
    std::function<bool(int nType)> m_pfnIsAvailable;
    std::function<bool(int nType, float fX, float fY)> m_pfnIsBuildingPlaceFree;
    // Every piece of the planned wall is free (and there is at least one).
    std::function<bool(int nFamilyType, const CVector3& vStart, const CVector3& vEnd)> m_pfnIsWallFree;
};

// Judges the whole message (header included); on acceptance the command is read into command.
EBuildCommandVerdict CheckBuildBuildingCommand(const SBuildCommandContext& context, const uint8_t* pMessage,
                                               size_t nSize, SBuildBuildingCommand& command);
EBuildCommandVerdict CheckBuildWallCommand(const SBuildCommandContext& context, const uint8_t* pMessage,
                                           size_t nSize, SBuildWallCommand& command);

// The messages as a client sends them (header left to the network layer).
std::vector<uint8_t> BuildBuildBuildingMessage(const SBuildBuildingCommand& command);
std::vector<uint8_t> BuildBuildWallMessage(const SBuildWallCommand& command);
