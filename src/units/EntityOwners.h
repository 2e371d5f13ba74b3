#pragma once

// Every entity of each player, kept as owners change, so that taking a player out of the game
// finds the player's entities without reading every thing on the map. Owners below 0 (the neutral
// side) are not listed.
//
// CEntity keeps it: every write of m_nOwner tells Change first; an entity leaves its list when it
// is taken out of the world (it never comes back) and when it is destroyed. A write that goes round it leaves
// the entity under its old owner: a loss would then miss it. Lists of entities from several worlds (a parked
// one while a load is tried) may mix; callers keep only what their world holds. Main thread only.

#include <cstdint>
#include <span>
#include <vector>

class CEntity;
class CThingGrid;

namespace EntityOwners
{
// Moves the entity from the old owner's list to the new one's.
void Change(CEntity* pEntity, int32_t nOldOwner, int32_t nNewOwner);
// Takes the entity out of its owner's list (it is going).
void Forget(CEntity* pEntity, int32_t nOwner);
// The player's entities in no meaningful order; the span holds until the next change.
std::span<CEntity* const> Of(int32_t nPlayer);
// The player's entities that are neither dead nor dying and are filed in the grid's tree, in the
// order in which a query over the grid's whole square would meet them.
std::vector<CEntity*> LivingInWalkOrder(int32_t nPlayer, CThingGrid& grid);
} // namespace EntityOwners
