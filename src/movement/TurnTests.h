#pragma once

// The turning test of a moving unit: whether its front and rear ends, sweeping round its position
// while the heading changes, would touch one of its near obstacles. Unlike the corridor test it
// keeps no visit flags, ignores the records' target, passable and give-way marks, and does not look
// at the surface the unit walks on.
//
// Main thread only: the two fans live in shared scratch arrays.

#include "core/CDynArray.h"
#include "core/Geometry2D.h"
#include "movement/SNearObstacle.h"

class CEntity;

// Fans keep at most this many points: the position and rim points 20 degrees apart.
constexpr int TURN_FAN_POINTS = 21;

// True when the unit may turn from fHeading by fSweep degrees (sweep in (-360, 360); negative turns
// clockwise). False for a null unit or one without a unit AI; true for a round unit.
bool CanTurn(CEntity* pUnit, const SPoint2D& vPosition, float fHeading, float fSweep,
             const CDynArray<SNearObstacle>& aObstacles);

// Whether the polygon (nCount points, rcBounds its bounding rectangle) touches the record's
// obstacle: a round entity's disc, an entity's footprint polygons or a plain rectangle. False for a
// null record.
bool PolygonTouchesObstacle(const SNearObstacle* pObstacle, const SPoint2D* pPoints, int nCount,
                            const SRect2D& rcBounds);

// One fan: the centre, the rim point fRadius away at fStartRadians, then rim points turned by
// steps of at most 20 degrees until fSweep (degrees) is covered (one step for a sweep of 20 or less,
// zero and negative sweeps included). The point count, 3 to TURN_FAN_POINTS; a sweep beyond 380
// degrees is cut there.
int BuildTurnFan(const SPoint2D& vCentre, float fRadius, float fStartRadians, float fSweep,
                 SPoint2D aFan[TURN_FAN_POINTS]);
