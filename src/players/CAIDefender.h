#pragma once

// The defend chief. This form takes the soldiers and machines it is given and wants nothing more:
// no surplus workers, no crews, no towers near new storages.
//
// Main thread only.

#include "players/CAICommander.h"

class CAIDefender : public CAICommander
{
public:
    explicit CAIDefender(CAIGeneral* pGeneral = nullptr) : CAICommander(pGeneral) {}

    // Whether it wants a surplus worker of a resource chief.
    bool WantsUnits() const { return false; }
    // Whether a crew host or a custom order still misses workers.
    bool NeedsWorkers() const { return false; }
    // A tower, machine or gate that could take a crew.
    void AddCrewHost(CEntity*) {}
    // A new storage building that could want a tower beside it.
    void OnStorageBuilt(CEntity*) {}
    // The army buildings of the leaders (mode 1 the Protector's, 0 the Attacker's); none here.
    void RequestArmyBuildings(int) {}
    // Whether the wished army buildings stand (mode 2 both leaders'); none are wished here.
    bool HasArmyBuildings(int) const { return false; }
    // No type of the nation builds the class.
    void OnClassUnavailable(int) {}
};
