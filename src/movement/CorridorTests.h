#pragma once

// The braking corridor test of a moving unit: does the rectangle it sweeps before it can slow to
// its first gear touch one of its near obstacles or an edge or hole of the surface it walks on.
//
// A pass starts with ClearVisitFlags (IsCorridorBlocked does it; the avoidance search does it
// itself) and each finder call continues where the visit flags of the collision query buffers
// leave off: a record, a footprint polygon, a surface edge or a surface hole is reported at most
// once per pass, so a caller that loops over the finders ends. A footprint of more than 31
// polygons is reported done after its 31st (one flag bit each, bit 31 for the whole record).
//
// Main thread only; not reentrant (the visit flags are shared scratch storage). The finders never
// change the list, the entities or the platform.

#include "core/CDynArray.h"
#include "core/Geometry2D.h"
#include "movement/SNearObstacle.h"

class CEntity;

// The corridor is four corners in order round the rectangle (CUnit::UpdateStepQuad). Starts a
// pass, then true when a record other than a target, a passable one or a give-way partner touches
// the corridor, or, with a platform, when a surface edge or hole of its contour nContour does.
bool IsCorridorBlocked(const CEntity* pUnit, const SPoint2D& vPosition, const SPoint2D aCorridor[4],
                       float fStopDistance, const CDynArray<SNearObstacle>& aObstacles,
                       const CEntity* pPlatform, int nContour);

// The next record of the pass that touches the corridor, or null. rcBounds is the corridor's
// bounding rectangle; fL, fInvL, fL2 its length with reciprocal and square, fD, fInvD, fD2 its
// width likewise (only the disc test reads them). Records marked as target or passable are never
// obstacles; give-way partners only with bAdmitGaveWay. A unit ahead that drives away at least as
// fast is skipped, as is a platform the unit stands on. *pPolygon (when given) receives the
// footprint polygon that was found, and is left alone for any other kind of record.
const SNearObstacle* FindCorridorObstacle(const CEntity* pUnit, const SPoint2D& vPosition,
                                          const SRect2D& rcBounds, const SPoint2D aCorridor[4], float fL,
                                          float fInvL, float fL2, float fD, float fInvD, float fD2,
                                          const CDynArray<SNearObstacle>& aObstacles, bool bAdmitGaveWay,
                                          int* pPolygon);

// The next shape of the platform's contour nContour that touches the corridor in this pass: a
// surface edge (two points) or a hole outline. Its first point, with nPointCount its point count;
// null when none is left (nPointCount then holds the last value written, 0 when nothing was
// fetched). Null for a null platform or one without surface maps.
const SPoint2D* FindPlatformObstacle(const CEntity* pPlatform, int nContour, const SRect2D& rcBounds,
                                     const SPoint2D aCorridor[4], int& nPointCount);
