#pragma once

// What a unit hands to the parts of the game around it when it is demolished or given up: its
// owner's refund and the death effects.

class CEntity;

// A player gets part of a building's cost back: all of it for a foundation not yet begun, else
// half of it in proportion to the hit points left. Nothing for a player without a general.
void ReturnResourcesFromBuilding(CEntity* pBuilding, int nPlayer);
// The unit goes to the world's death effects (demolished: a building pulled down by its owner).
void HandToDeathEffects(CEntity* pUnit, bool bDemolished);
