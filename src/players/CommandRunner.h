#pragma once

// The commands posted to the command door, run in this program (single play and the host): each
// calls the operation its record names, the same as giving the order by hand. CommandDoor() is
// the door in use: the one the network put in, else this runner. The Post* functions give the
// unit's order operations their posted form: they fill the record (the units' ids included) and
// post it. Main thread only.

#include "units/SNavPoint.h"
#include "world/CommandDoor.h"

class CCommandRunner : public ICommandDoor
{
public:
    bool RunsHere() const override { return true; }
    bool PostUnitCommand(const SUnitCommand& command, CEntity* pUnit, CEntity* pTarget) override;
    CEntity* PostBuildBuilding(const SBuildBuildingCommand& command, int nPlayer) override;
    void PostBuildWall(const SBuildWallCommand& command, int nPlayer, CEntityVector& aPieces) override;
    // Alliances are between the slots of a network game: without one there is none to change.
    bool PostAlliance(const SAllianceCommand&) override { return false; }
    void PostCreateOnGround(const SCreateOnGroundCommand& command) override;
    void PostSpeedTogether(const SSpeedTogetherCommand& command) override;
};

// The door in use.
ICommandDoor& CommandDoor();

// The target place of a 204 as the unit code takes it.
SNavPoint GetCommandPlace(const SUnitCommand& command);

// The unit's order operations, posted (see CEntity for each).
bool PostBehaviour(CEntity* pUnit, int nBehaviour, bool bAppend);
bool PostBehaviourAtPoint(CEntity* pUnit, int nBehaviour, const SNavPoint& point, int nValue, bool bAppend,
                          int nExtra);
bool PostBehaviourOnEntity(CEntity* pUnit, int nBehaviour, CEntity* pTarget, bool bAppend, int nValue,
                           int nExtra);
void PostAggressive(CEntity* pUnit, int nMode);
void PostFormation(CEntity* pUnit, int nFormation);
void PostCustomFormationPlace(CEntity* pUnit, float fX, float fY);
void PostCustomFormationID(CEntity* pUnit, int nId);
void PostRallyPoint(CEntity* pUnit, float fX, float fY, float fZ);
void PostStartUpgrade(CEntity* pUnit, int nUpgrade);
void PostAbandon(CEntity* pUnit);
void PostDemolish(CEntity* pUnit);
void PostOpenGate(CEntity* pUnit, bool bOpen);
// A building given back for part of its cost: on the host it is pulled down (CEntity::Demolish).
void PostRefund(CEntity* pBuilding);
