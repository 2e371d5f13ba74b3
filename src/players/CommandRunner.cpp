/*
 * Turns unit orders into records and carries them out. A Post* function fills an SUnitCommand,
 * Post stamps the ids on it, and the door that CommandDoor() picks receives it with the entity
 * pointers. When that door is the runner here, a switch calls the matching CEntity operation
 * before the post returns. Buildings, walls and the speed setting take another path, through the
 * world's rival manager, and come to nothing while there is no world or no manager.
 */
#include "players/CommandRunner.h"

#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

namespace
{
// Looked up afresh for each order and null without a world, so every caller tests it before use.
CAIRivalManager* Rivals()
{
    return g_pWorld != nullptr ? g_pWorld->m_pAIRivalManager : nullptr;
}

// Sets the type alone. The other fields keep what SUnitCommand starts with, so each poster has to
// fill those that its case in PostUnitCommand reads.
SUnitCommand Command(int32_t nType)
{
    SUnitCommand command;
    command.m_nType = nType;
    return command;
}

// The record comes by value, so stamping the ids never changes the caller's copy. A null unit ends
// here with false and no door is asked.
bool Post(SUnitCommand command, CEntity* pUnit, CEntity* pTarget = nullptr)
{
    if (pUnit == nullptr)
        return false;
    command.m_dwUnit = pUnit->m_dwId;
    if (pTarget != nullptr)
        command.m_dwTarget = pTarget->m_dwId;
    // The pointers travel beside the ids: the runner here works on the pointers and does not read
    // m_dwUnit or m_dwTarget.
    return CommandDoor().PostUnitCommand(command, pUnit, pTarget);
}
} // namespace

// For the behaviour commands the result is the unit's own answer. For the other known types true
// only means that the operation was called, and an unknown type gives false.
bool CCommandRunner::PostUnitCommand(const SUnitCommand& c, CEntity* pUnit, CEntity* pTarget)
{
    if (pUnit == nullptr)
        return false;
    const bool bAppend = c.m_byAppend != 0;
    switch (c.m_nType)
    {
    case CMD_SET_AGGRESSIVE:
        pUnit->SetAggressive(c.m_byMode);
        return true;
    case CMD_SET_NEW_BEHAVIOR1:
        return pUnit->SetNewBehavior(c.m_byBehaviour, bAppend);
    case CMD_SET_NEW_BEHAVIOR2:
        // Here the value goes before the append flag, while the call on an entity takes the flag
        // first. Bool and int convert silently, so swapped arguments would still compile.
        return pUnit->SetNewBehaviorAtPoint(c.m_byBehaviour, GetCommandPlace(c), c.m_nValue, bAppend,
                                            c.m_nExtra);
    case CMD_SET_NEW_BEHAVIOR4:
        // The target is passed on unchecked and is null when the order was posted without one.
        return pUnit->SetNewBehaviorOnEntity(c.m_byBehaviour, pTarget, bAppend, c.m_nValue, c.m_nExtra);
    case CMD_RETURN_RESOURCES_FROM_BUILDING:
        // The refund pulls the building down in the same step, so it is never refunded twice.
        pUnit->Demolish();
        return true;
    case CMD_START_UPGRADE:
        pUnit->StartUpgrade(c.m_nValue);
        return true;
    case CMD_OPEN_FORTRESS_GATE:
        pUnit->OpenFortressGate(c.m_byMode != 0, 0);
        return true;
    case CMD_SET_RALLY_POINT:
        pUnit->SetRallyPoint(c.m_afPoint[0], c.m_afPoint[1], c.m_afPoint[2]);
        return true;
    case CMD_ABANDON:
        pUnit->Abandon();
        return true;
    case CMD_DEMOLISH:
        pUnit->Demolish();
        return true;
    case CMD_SET_FORMATION:
        pUnit->SetFormation(c.m_nValue);
        return true;
    case CMD_SET_CUSTOM_FORMATION_PLACE:
        // Only x and y are read; the third coordinate of the record plays no part in this order.
        pUnit->SetCustomFormationPlace(c.m_afPoint[0], c.m_afPoint[1]);
        return true;
    case CMD_SET_CUSTOM_FORMATION_ID:
        pUnit->SetCustomFormationID(c.m_nValue);
        return true;
    default:
        return false;
    }
}

// Null either when there is no manager or when BuildBuilding itself gives null; the caller cannot
// tell the two apart.
CEntity* CCommandRunner::PostBuildBuilding(const SBuildBuildingCommand& command, int nPlayer)
{
    CAIRivalManager* pRivals = Rivals();
    return pRivals != nullptr ? pRivals->BuildBuilding(command.m_nType, command.m_fX, command.m_fY,
                                                       command.m_mOrientation, nPlayer, true)
                              : nullptr;
}

// Without a manager aPieces is left exactly as it came in, not emptied, so a list used before
// still holds its old pieces.
void CCommandRunner::PostBuildWall(const SBuildWallCommand& command, int nPlayer, CEntityVector& aPieces)
{
    if (CAIRivalManager* pRivals = Rivals())
        pRivals->BuildWall(SPoint2D{command.m_vStart.x, command.m_vStart.y},
                           SPoint2D{command.m_vEnd.x, command.m_vEnd.y}, nPlayer, command.m_nWallClass,
                           aPieces);
}

// The one order outside the unit switch that needs no rival manager.
void CCommandRunner::PostCreateOnGround(const SCreateOnGroundCommand& command)
{
    CreateEntityOnGroundHere(command.m_nType, command.m_nPlayer, command.m_vPosition);
}

void CCommandRunner::PostSpeedTogether(const SSpeedTogetherCommand& command)
{
    CAIRivalManager* pRivals = Rivals();
    // The condition groups as (manager present and player >= 0) ? general : null. Player -1
    // therefore never reaches GetGeneral, and the setting is dropped quietly.
    CAIGeneral* pGeneral =
        pRivals != nullptr && command.m_nPlayer >= 0 ? pRivals->GetGeneral(command.m_nPlayer) : nullptr;
    if (pGeneral != nullptr)
        pGeneral->SetSpeedTogether(command.m_bTogether);
}

// The door is asked for on each call, so a change of door takes effect with the next order. A
// reference kept across such a change would still lead to the old one.
ICommandDoor& CommandDoor()
{
    // Static, so the returned reference stays valid after the call.
    static CCommandRunner s_Runner;
    ICommandDoor* pDoor = GetCommandDoor();
    return pDoor != nullptr ? *pDoor : s_Runner;
}

// Must mirror the way PostBehaviourAtPoint packs the point: owner in m_nPointThing, surface in
// m_nPointPart.
SNavPoint GetCommandPlace(const SUnitCommand& command)
{
    return SNavPoint(command.m_afPoint[0], command.m_afPoint[1], command.m_afPoint[2], command.m_nPointThing,
                     command.m_nPointPart);
}

bool PostBehaviour(CEntity* pUnit, int nBehaviour, bool bAppend)
{
    SUnitCommand command = Command(CMD_SET_NEW_BEHAVIOR1);
    // The record holds the behaviour in one byte: 0 to 255 pass unchanged, but 256 would arrive as
    // 0.
    command.m_byBehaviour = static_cast<uint8_t>(nBehaviour);
    command.m_byAppend = bAppend ? 1 : 0;
    return Post(command, pUnit);
}

bool PostBehaviourAtPoint(CEntity* pUnit, int nBehaviour, const SNavPoint& point, int nValue, bool bAppend,
                          int nExtra)
{
    SUnitCommand command = Command(CMD_SET_NEW_BEHAVIOR2);
    command.m_byBehaviour = static_cast<uint8_t>(nBehaviour);
    command.m_afPoint[0] = point.x;
    command.m_afPoint[1] = point.y;
    command.m_afPoint[2] = point.z;
    command.m_nPointThing = point.m_nOwner;
    command.m_nPointPart = point.m_nSurface;
    command.m_nValue = nValue;
    command.m_byAppend = bAppend ? 1 : 0;
    command.m_nExtra = nExtra;
    return Post(command, pUnit);
}

// A null target is still posted; only a null unit stops the order.
bool PostBehaviourOnEntity(CEntity* pUnit, int nBehaviour, CEntity* pTarget, bool bAppend, int nValue,
                           int nExtra)
{
    SUnitCommand command = Command(CMD_SET_NEW_BEHAVIOR4);
    command.m_byBehaviour = static_cast<uint8_t>(nBehaviour);
    command.m_byAppend = bAppend ? 1 : 0;
    command.m_nValue = nValue;
    command.m_nExtra = nExtra;
    return Post(command, pUnit, pTarget);
}

// The door's answer is dropped here and in the void posters below, so their callers do not learn
// that a null unit or a refusal stopped the order.
void PostAggressive(CEntity* pUnit, int nMode)
{
    SUnitCommand command = Command(CMD_SET_AGGRESSIVE);
    command.m_byMode = static_cast<uint8_t>(nMode);
    Post(command, pUnit);
}

void PostFormation(CEntity* pUnit, int nFormation)
{
    SUnitCommand command = Command(CMD_SET_FORMATION);
    command.m_nValue = nFormation;
    Post(command, pUnit);
}

void PostCustomFormationPlace(CEntity* pUnit, float fX, float fY)
{
    SUnitCommand command = Command(CMD_SET_CUSTOM_FORMATION_PLACE);
    command.m_afPoint[0] = fX;
    command.m_afPoint[1] = fY;
    Post(command, pUnit);
}

void PostCustomFormationID(CEntity* pUnit, int nId)
{
    SUnitCommand command = Command(CMD_SET_CUSTOM_FORMATION_ID);
    command.m_nValue = nId;
    Post(command, pUnit);
}

void PostRallyPoint(CEntity* pUnit, float fX, float fY, float fZ)
{
    SUnitCommand command = Command(CMD_SET_RALLY_POINT);
    command.m_afPoint[0] = fX;
    command.m_afPoint[1] = fY;
    command.m_afPoint[2] = fZ;
    Post(command, pUnit);
}

void PostStartUpgrade(CEntity* pUnit, int nUpgrade)
{
    SUnitCommand command = Command(CMD_START_UPGRADE);
    command.m_nValue = nUpgrade;
    Post(command, pUnit);
}

void PostAbandon(CEntity* pUnit)
{
    Post(Command(CMD_ABANDON), pUnit);
}

void PostDemolish(CEntity* pUnit)
{
    Post(Command(CMD_DEMOLISH), pUnit);
}

void PostOpenGate(CEntity* pUnit, bool bOpen)
{
    SUnitCommand command = Command(CMD_OPEN_FORTRESS_GATE);
    command.m_byMode = bOpen ? 1 : 0;
    Post(command, pUnit);
}

// The runner treats this like PostDemolish, yet the type of its own lets another door tell a
// refund from a plain demolition.
void PostRefund(CEntity* pBuilding)
{
    Post(Command(CMD_RETURN_RESOURCES_FROM_BUILDING), pBuilding);
}
