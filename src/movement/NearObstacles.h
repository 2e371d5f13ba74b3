#pragma once

// The near-obstacle scan of a unit: the mobile entities around it that can get in its way, each
// recorded with the flags the step and corridor tests read (A target, B passable, C give-way
// partner), the give-way state towards the nearest moving partner, the highest walkable contour of
// another entity under the unit's feet (its host) and, for a flyer, the tallest building around it.
//
// Runs one box query on the grid of mobile units (it holds the world's single thing query while it
// asks the unit AI's give-way decision, which runs none). Draws no random number. Main thread only.

#include "core/CDynArray.h"
#include "movement/SNearObstacle.h"

#include <cstdint>

class CEntity;

// Appends the records to aObstacles; the caller empties the list (letting go of its references),
// resets the give-way state and drops the host first. Every appended record holds one reference to
// its entity. *pAvoidState (when given) gets the answer of the nearest partner whose answer is not 0;
// pHost and nHostContour are written only when a host is found; fCeiling becomes -1e20 first and
// then the tallest building a flyer passes over. A unit inside a host and an entity removed from the
// world are never recorded. A unit without a unit AI gets nothing.
void CollectNearObstacles(CEntity* pUnit, float fRadius, const CEntity* pTarget,
                          CDynArray<SNearObstacle>& aObstacles, int32_t* pAvoidState, CEntity*& pHost,
                          int32_t& nHostContour, float& fCeiling);
