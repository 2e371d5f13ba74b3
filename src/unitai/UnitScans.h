#pragma once

// The two scans with which a unit senses its surroundings, each run by the unit AI on its own
// countdown after it has emptied the output lists itself. Both search the per-player thing grids of
// the world with a box around the unit, the grid of the neutral things (-1) first, and never list
// the unit itself.
//
// Not reentrant: the scans share one working context (the player keys of the grids searched) and
// the world's single thing query; a debug build asserts that no scan starts inside another. Nothing
// they call while a query runs may start a thing query. Neither draws a random number. Main thread
// only.

#include "core/CDynArray.h"

#include <cstdint>

class CEntity;
class CEntityVector;
class CVector3;

// The number of hero kinds, and the flag array the friend scan fills.
constexpr int HERO_KIND_COUNT = 5;

// The friends within fRadius of the unit that matter to its behaviour, appended (with a reference
// each): those with a unit AI that is not engaged into aIdle; damaged buildings, machines, walls and
// gates that the unit may repair into aDamaged; other damaged friends with a unit AI into aWounded.
// A friendly hero of any kind sets that kind's flag in abHeroNear. The grids searched are the
// neutral one (where only those that are no enemies of the unit count), the unit's player's and its
// allies'. An entity may land in more than one list. Only appends and sets.
void CollectFriendsAround(CEntity* pUnit, float fRadius, CEntityVector& aIdle, CEntityVector& aWounded,
                          CEntityVector& aDamaged, uint8_t abHeroNear[HERO_KIND_COUNT]);

// The enemies whose footprints come within the larger of the two ranges of the unit's footprint,
// appended to aEnemies (no references), and then every element of aEnemies, also those it held
// before, that the unit cannot see from vEye looking along vFacing (the first row of its orientation) removed
// (the rest keep their order). On the way every entity examined is reported to the unit's player's general,
// when it has one: a resource source it has found, an attackable entity for its chiefs. A network client has
// no general, so it reports nothing and builds the list all the same.
void CollectVisibleEnemies(CEntity* pUnit, const CVector3& vEye, const CVector3& vFacing, float fRange,
                           float fNearRange, float fFieldOfView, CDynArray<CEntity*>& aEnemies);
