#pragma once

// The one door every command goes through. The player's input, the mission scripts, the computer
// players and the host (for what its clients send, once judged) post here; nothing else gives a
// unit an order. Behind the door either the command runs in this program (single play and the
// host) or it goes to the host, which judges it and runs it there (a network client). The network
// puts its door in at start-up; with no door put in, a command runs here (players/CommandRunner.h
// is the one that runs them). Main thread only.

#include "world/GameCommands.h"

class CEntity;
class CEntityVector;

class ICommandDoor
{
public:
    virtual ~ICommandDoor() = default;

    // Whether a posted command runs in this program, so that its poster learns the outcome at
    // once; false when it goes to the host, which judges it again.
    virtual bool RunsHere() const = 0;

    // A command to pUnit (pTarget: the target of an order on a unit, else null). The ids in the
    // record are the units'. True when taken: the unit accepted the order, or it was sent.
    virtual bool PostUnitCommand(const SUnitCommand& command, CEntity* pUnit, CEntity* pTarget) = 0;
    // The building for the player; the building placed, or null (also when sent on). The workers
    // are ordered by the poster when the command ran here.
    virtual CEntity* PostBuildBuilding(const SBuildBuildingCommand& command, int nPlayer) = 0;
    // The wall for the player; its pieces are added to aPieces when it ran here.
    virtual void PostBuildWall(const SBuildWallCommand& command, int nPlayer, CEntityVector& aPieces) = 0;
    // True when the offer was taken (or sent).
    virtual bool PostAlliance(const SAllianceCommand& command) = 0;
    // A unit made on the ground; nothing is made here when it goes to the host.
    virtual void PostCreateOnGround(const SCreateOnGroundCommand& command) = 0;
    virtual void PostSpeedTogether(const SSpeedTogetherCommand& command) = 0;
};

// The door put in, null for none (commands then run here).
ICommandDoor* GetCommandDoor();
// Puts a door in (null takes it out); the caller keeps it alive while it is in.
void SetCommandDoor(ICommandDoor* pDoor);
