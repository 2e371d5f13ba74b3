#pragma once

// What the order check and the order queue ask of a unit AI's turrets, crew, load and target that
// the turret, crew and host-point code will answer in full: these are their least forms, each
// reading the skeletons that exist (weapon slots with their forces, gunner places, passengers, the
// AI links). A slot is usable while it is switched on, names a force and holds ammunition (or needs
// none), the same rule by which the turret picks the slot it fires; every turret test below counts
// usable slots only. A force of negative power heals, any other attacks.

#include "units/SNavPoint.h"

class CAIMap;
class CAICinematic;
class CAITurret;
class CEntity;

namespace OrderTargets
{
// The navigation map of the world's AI root; null without a world or a map.
CAIMap* GetAIMap();

// Turrets.
bool CanAttack(const CAICinematic& ai, const CEntity& target);
// A usable attack slot reaches the target from where the unit stands (its fire distance, the
// target's radius added).
bool TurretReaches(const CAICinematic& ai, const CEntity& target);
// A usable slot of the weapon (switched on, holding ammunition or needing none) can attack the
// target: the test of order 21. False for weapon -1.
bool CanAttackWithWeapon(const CAICinematic& ai, int nWeapon, const CEntity& target);
bool CanHealTarget(const CAICinematic& ai, const CEntity& target);
// Some turret's summed healing power is above 0.
bool HasHealingTurret(const CAICinematic& ai);
// A usable slot of the weapon (switched on, holding ammunition or needing none): the test of order
// 22. False for weapon -1.
bool HasLoadedWeapon(const CAICinematic& ai, int nWeapon);
// The first turret with a switched-on slot of the weapon that has room for more ammunition; -1
// when none (and for weapon -1).
int FindTurretToRefill(const CAICinematic& ai, int nWeapon);
// The turret's fire distances: its chosen slot's (else its first usable slot's) force's minimum and
// maximum distance, times the slot's distance factor; false (both 0) without a usable slot.
bool GetFireDistances(const CAITurret& turret, float& fMin, float& fMax);
// The turret the unit engages the target with: for behaviours 21 and 22 the first with a usable slot
// of the selected weapon, for 15, 20 and 25 the first that heals the target, else the first that
// attacks it; null when none.
CAITurret* FindTurretFor(const CAICinematic& ai, int nBehaviour, const CEntity& target);
// Every turret lets the unit move: none is in the middle of a shot, or its weapon in use may fire
// on the move.
bool AreWeaponsMovable(const CAICinematic& ai);
// A ranged unit (Shooter, MobilShooter, Artillery, Cruiser, BattleShip) with a ranged main slot may
// keep its distance from an enemy that fights close and is slower than itself.
bool CanKeepDistanceFrom(const CAICinematic& ai, const CEntity& target);

// Load and tools.
bool HasExplosive(const CAICinematic& ai);
bool HasLadder(const CAICinematic& ai);
// A worker (unit class 1) with no charge and no ladder, outside any host.
bool CanTakeTool(const CAICinematic& ai);
float GetRepairSpeed(const CAICinematic& ai);
float GetBuildSpeed(const CAICinematic& ai);

// Passengers and landing troops.
// Places left: the description's passengers plus the bonus, less the people aboard (each unit
// with an AI counts itself, its gunners and its driver).
int GetFreePassengerPlaces(const CAICinematic& ai);
bool CanCarryLandingTroops(const CAICinematic& ai);
// Not flying or moored (berth phase 4), and fewer troops aboard than its landing places.
bool IsLandingShipReadyLoad(const CAICinematic& ai);

// The codes that leave a host when they are done: 35, 37, 38, 39, 41, 42, 43, 47, 51, 53, 59.
bool IsLeavingCode(int nCode);
// The codes that walk into a host (34, 36, 40, 46, 50, 52) and those that walk out of one by its
// door points (35, 37, 38, 41, 47, 51, 53).
bool IsEnteringHost(int nCode);
bool IsLeavingHost(int nCode);

// Targets.
// The entity still holds a resource and its type gives one.
bool IsResourceSource(const CEntity& target);
// The entity's navigation position: its controller's for a unit with an AI, else its origin on
// the landscape.
SNavPoint GetNavPosition(const CEntity& target);
// Where the unit walks up to the entity; its navigation position until the host points come.
SNavPoint GetApproachPoint(const CEntity& target);
// The place is free for the unit's diameter; an ownerless animal and a unit that ignores the
// border may stand outside the map. True without a navigation map.
bool IsPlaceFree(const CAICinematic& ai, bool bFly, const SNavPoint& place, const CEntity* pIgnore);
} // namespace OrderTargets
