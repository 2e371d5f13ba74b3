#pragma once

// The host's judgement of a unit command a client sent, made before anything acts: a command from
// another machine is outside data, so it must name a unit of the sender's own player, carry values
// the order operations can take and, for an order, one the unit's AI accepts now. A refused
// command changes nothing.

#include "net/UnitCommandMessages.h"

#include <cstddef>
#include <cstdint>
#include <set>

class CEntity;
class CThingRegistry;

enum EClientCommandVerdict : int32_t
{
    ccACCEPTED = 0,
    ccBAD_FORM,            // not a unit command, or not its exact size
    ccNO_PLAYER,           // the sending slot has no player in the game
    ccUNKNOWN_UNIT,        // no unit has the id
    ccREMOVED_UNIT,        // the unit has left the world
    ccFOREIGN_UNIT,        // the unit is another player's, or neutral
    ccBAD_VALUE,           // a code, mode, flag, formation or upgrade out of range, or a float not finite
    ccBAD_TARGET,          // the target unit or the thing of the target place is not in the world
    ccORDER_REFUSED,       // the unit's AI does not take the order now (or it has none)
    ccUPGRADE_UNAVAILABLE, // the upgrade cannot be started
    ccNOT_A_BUILDING,      // a refund for a unit that is no building
    ccALREADY_REFUNDED,    // a refund for a building that had one
};

// What the check reads besides the message: the player at the sender's slot (-1 none), the world's
// units by id, and the buildings already refunded to a client.
struct SClientCommandContext
{
    int32_t m_nSenderPlayer = -1;
    const CThingRegistry* m_pRegistry = nullptr;
    const std::set<uint32_t>* m_pRefunded = nullptr;
};

// Judges the whole message (header included). On acceptance the command is read into command and
// its unit (and target unit, for 206 with one) into ppUnit and ppTarget.
EClientCommandVerdict CheckClientCommand(const SClientCommandContext& context, const uint8_t* pMessage,
                                         size_t nSize, SUnitCommand& command, CEntity** ppUnit,
                                         CEntity** ppTarget);
