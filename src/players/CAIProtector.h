#pragma once

// The Protector: the military leader that keeps its army near the town. It wishes for Keepers,
// Shooters and Artillery; warriors it is given go to their guard points, and while it is strong
// enough against the nearest threat it hands new trainees to the Attacker.
//
// Main thread only.

#include "players/CAIMilitaryLeader.h"

class CAIProtector : public CAIMilitaryLeader
{
public:
    CAIProtector();

    // While a threat is found and a quarter of its strength is below this leader's army, the
    // worker is offered to the Attacker first.
    bool TakeWorker(CEntity* pWorker) override;
    // A worker no class takes is handed back to the defend chief; any other unit goes to its
    // guard point.
    void OnUnitFree(CEntity* pUnit) override;
    // "Protector:" above the leader's line.
    int DrawDebugInfo(int x, int y) override;
    // Every unit is sent to its guard point before it joins the warriors.
    void SetWarriors(const CEntityVector& vecUnits) override;
};
