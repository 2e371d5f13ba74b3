#pragma once

// The movement folder: the locomotion controller CUnit, which moves one unit (speed gears, turning,
// path following, pushing out of overlaps, braking corridor, avoidance) in two half-steps around the
// unit AI's goal rules, and the units' proximity, place, footprint, corridor, turning and avoidance
// queries. It may use units, navigation and the folders below them; what it asks of the unit AI
// goes through IMoveAsker (movement/IMoveAsker.h), which the unit AI implements, and the few
// questions it asks of the computer players and the session go through reviewed ways up
// (scripts/upward-includes.txt).
//
// The avoidance advice of a unit whose way ahead may be blocked: a corridor as wide as the unit is
// swept ahead along the heading; what blocks it is passed on the clockwise side (B), then on the
// counter-clockwise side (A), each side steering to a bypass point and testing the corridor to it
// again until it is free or the side turns out hopeless. Both sides share one bound of rounds, so a
// crowd of shapes can never keep the search going.
//
// Uses the corridor tests' visit flags and a static corridor: not reentrant. Draws no random number.
// Main thread only.

#include "core/CDynArray.h"
#include "core/Geometry2D.h"
#include "movement/SAvoidance.h"
#include "movement/SNearObstacle.h"

#include <cstdint>

class CEntity;

// The rounds both sides of one search may use together; a side still unfinished keeps angle 0.
constexpr int AVOIDANCE_MAX_ROUNDS = 10000;

// The advice for the unit at vPosition looking fLook ahead along fHeading (degrees), against its
// near obstacles and the walkable contour nHostContour of pHost (may be null). pTarget is not used.
// Kind 4 (nothing to avoid) for a unit without AI, a look distance below 0.1, or no obstacles and no
// host.
SAvoidance ComputeAvoidanceAdvice(CEntity* pUnit, const SPoint2D& vPosition, float fLook, float fHeading,
                                  const CEntity* pTarget, const CDynArray<SNearObstacle>& aObstacles,
                                  CEntity* pHost, int32_t nHostContour);

// One step round one obstacle record: the point at the step length fStep from vCentre on the side
// nSide (1 counter-clockwise, 0 clockwise) that passes the record at the radius fRadius; nPolygon
// names the blocking footprint polygon of a polygonal entity; fScale is passed on to the bypass
// search (1/fStep for a goal at that distance). Without a way past on that side, the goal mirrored
// through the centre.
SPoint2D GetAvoidancePoint(const SNearObstacle& obstacle, int nPolygon, const SPoint2D& vCentre,
                           const SPoint2D& vGoal, float fRadius, float fStep, float fScale, int nSide);
