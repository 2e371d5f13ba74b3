#pragma once

// Ignore predicates for CThingGrid::RayCast. The subject lives in globals: a predicate belongs to
// the last maker called, so make it right before the cast that uses it.

#include "world/CThingGrid.h"

class CThing;

// Things related to the subject (attached in its tree, created by it or creating it); null gives
// no predicate.
PFNRayIgnore MakeRayFilterRelated(CThing* pSubject);
// Missiles, and things related to the subject; null gives no predicate.
PFNRayIgnore MakeRayFilterMissiles(CThing* pSubject);
