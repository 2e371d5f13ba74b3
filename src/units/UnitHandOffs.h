#pragma once

// What a unit hands to the parts of the game around it when it is demolished or given up: its
// owner's refund and the death effects.

class CEntity;

// A player's general gives part of a building's cost back (CAIGeneral::ReturnResourcesFromBuilding
// decides how much, and whether at all). Nothing for a player without a general. Every caller lets
// the building die in the same step.
void ReturnResourcesFromBuilding(CEntity* pBuilding, int nPlayer);
// The unit goes to the world's death effects (demolished: a building pulled down by its owner).
void HandToDeathEffects(CEntity* pUnit, bool bDemolished);
