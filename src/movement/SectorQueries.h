#pragma once

// The living entities in a sector in front of an entity, and the deck (a walkable contour of another,
// mobile entity) a unit stands on. Each runs the world's one thing query and calls nothing that
// starts another. Main thread only.

#include "core/CDynArray.h"

class CEntity;
class CVector3;

// Appends, in query order, every living entity other than the observer whose footprint gap to the
// observer is below fRange and whose direction lies strictly within half of fSectorAngle (degrees,
// the full width) of the observer's facing. Friends and foes alike; parts, riders and gunners of
// another unit are left out. The caller empties the list.
void CollectEntitiesInSector(CEntity* pObserver, float fRange, float fSectorAngle, CDynArray<CEntity*>& aOut);

// The index of the highest walkable contour above the ground at vPoint that a mobile entity near the
// unit holds under the unit's feet, with that entity in pHost; -1 when none, and then pHost is left
// as it was (the caller sets it to null first). Equal heights keep the first found.
int FindHostContourAt(CEntity* pUnit, const CVector3& vPoint, CEntity*& pHost);
// FindHostContourAt at the unit's own position.
int FindHostContour(CEntity* pUnit, CEntity*& pHost);
