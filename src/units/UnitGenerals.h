#pragma once

// The way from a unit to its player's general and to the world's quick-build and free-build
// switches, for the production and upgrade code.

class CAIGeneral;
class CEntity;

namespace UnitGenerals
{
// The general of the player (null for -1, without a world, an AI root or a general).
CAIGeneral* GetGeneral(int nPlayer);
// The general of the unit's owner (its last owner while it has none).
CAIGeneral* GetGeneralOf(const CEntity* pEntity);
bool IsQuickBuild();
bool IsFreeBuild();
} // namespace UnitGenerals
