#pragma once

// The Attacker: the military leader that takes the whole army to the nearest threat when the two
// leaders together are strong enough, and gives its warriors back to the Protector when they are
// not. It wishes for Strikers, MobilShooters, Rams, Cruisers and BattleShips.
//
// Main thread only.

#include "players/CAIMilitaryLeader.h"

class CAICinematic;

class CAIAttacker : public CAIMilitaryLeader
{
public:
    // Warriors nearer the target than this (squared, horizontal) are left where they are.
    static constexpr float ASSAULT_NEAR_SQ = 144.0f;

    CAIAttacker();

    // A worker no class takes is handed back to the defend chief. Any other unit assaults the
    // threat when there is one and it stands away from it, else goes back to the Protector.
    void OnUnitFree(CEntity* pUnit) override;
    // After the leader's update: an attack while half the threat's strength is below both
    // leaders' armies together, else the warriors go back to the Protector.
    void Update() override;
    // "Attacker:" above the leader's line.
    int DrawDebugInfo(int x, int y) override;

    // The Protector's warriors join this leader's; every one that may be led and stands away from
    // the point assaults it. Nothing while the general's AI is off or the chief is disabled.
    void Attack(const SPoint2D& ptTarget);

private:
    // Order 24 to the point (not appended) for a unit with an AI that may be led and stands more
    // than 12 units from it; false when it was not given. A unit already assaulting with a living
    // enemy in sight keeps the order it has (true).
    static bool SendToAssault(CEntity* pUnit, const SPoint2D& ptTarget);
    static bool IsFightingOnTheWay(const CAICinematic& ai);
};
