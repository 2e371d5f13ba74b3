#pragma once

// Ignore predicates for CThingGrid::RayCast. The subject lives in globals: a predicate belongs to
// the last maker called, so make it right before the cast that uses it. What a predicate needs to
// know of an entity comes from the loaded world (IThingWorld's SEntityTraits).

#include "things/CThingGrid.h"

class CThing;

// A cast begins: what the predicates read of the subject, and the world they ask, are read
// again, as the world may have changed since the last cast. CThingGrid::RayCast calls it.
void BeginRayFilterCast();

// Things related to the subject (attached in its tree, created by it or creating it); null gives
// no predicate.
PFNRayIgnore MakeRayFilterRelated(CThing* pSubject);
// Missiles, and things related to the subject; null gives no predicate.
PFNRayIgnore MakeRayFilterMissiles(CThing* pSubject);
// The line of fire: missiles; attached things without an AI; the movable entities of the
// subject's side (its owner, or its author's owner; for a missile only those outside its
// launcher's tree); things related to the subject. Null gives no predicate.
PFNRayIgnore MakeRayFilterShot(CThing* pSubject);
// As MakeRayFilterShot, and first things whose extents are all below 4 units.
PFNRayIgnore MakeRayFilterShotLarge(CThing* pSubject);
// Entities hidden from the local player.
PFNRayIgnore MakeRayFilterHidden();
// Cursor picking: missiles; a faded model (opacity below 0.95) of an entity hidden from the local
// player or flagged as built; a model with nothing to pick. An entity without a model counts.
PFNRayIgnore MakeRayFilterPick();
// As MakeRayFilterPick, and first entities of unit classes 1 and 2.
PFNRayIgnore MakeRayFilterPickUnits();
