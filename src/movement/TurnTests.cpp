/*
 * Decides whether a unit can turn on the spot by modelling the sweep of its two ends as fan-shaped
 * polygons and testing both against each near obstacle. The fans are rebuilt in static arrays on
 * each call that gets past the early answers, and their bounding rectangles are computed once for
 * all records. The first touch ends the search, and an empty list leaves the turn free.
 */
#include "movement/TurnTests.h"

#include "movement/CollisionGeometry.h"
#include "movement/FootprintTests.h"
#include "units/CEntity.h"

#include <cmath>

using namespace CollisionGeometry;

namespace
{
constexpr float RADIANS_PER_DEGREE = 0.017453292f;
constexpr float HALF_TURN_RADIANS = 3.14159265f;
// The largest turn of one fan step, degrees.
constexpr float FAN_STEP = 20.0f;

// The two fans of the last test: shared scratch storage, so the test allocates nothing.
SPoint2D s_aFrontFan[TURN_FAN_POINTS];
SPoint2D s_aRearFan[TURN_FAN_POINTS];
} // namespace

int BuildTurnFan(const SPoint2D& vCentre, float fRadius, float fStartRadians, float fSweep,
                 SPoint2D aFan[TURN_FAN_POINTS])
{
    aFan[0] = vCentre;
    SPoint2D vArm = {fRadius * std::cos(fStartRadians), fRadius * std::sin(fStartRadians)};
    aFan[1] = vCentre + vArm;
    int nCount = 2;
    float fCovered = 0.0f;
    // The body runs at least once, so a sweep of 0 still gives three points. A sweep of 50 takes
    // steps of 20, 20 and 10 and gives five; a negative one is taken whole in a single clockwise
    // step. The count test keeps the writes inside aFan.
    do
    {
        const float fLeft = fSweep - fCovered;
        const float fStep = (fLeft < FAN_STEP ? fLeft : FAN_STEP) * RADIANS_PER_DEGREE;
        const float c = std::cos(fStep), s = std::sin(fStep);
        vArm = {c * vArm.x - s * vArm.y, s * vArm.x + c * vArm.y};
        aFan[nCount++] = vCentre + vArm;
        fCovered += FAN_STEP;
    } while (fCovered < fSweep && nCount < TURN_FAN_POINTS);
    return nCount;
}

bool CanTurn(CEntity* pUnit, const SPoint2D& vPosition, float fHeading, float fSweep,
             const CDynArray<SNearObstacle>& aObstacles)
{
    if (pUnit == nullptr || pUnit->GetBrain() == nullptr)
        return false;
    // A disc sweeps nothing new as it turns.
    if (IsRoundEntity(*pUnit))
        return true;
    // The ends' reach from the position: the box's half length, shifted by how far the entity's
    // origin sits from the box's centre.
    const float d = pUnit->m_vOrigin.x - pUnit->m_vPosition.x;
    // With a half length of 4 and d of 1 the front reaches 3 and the rear 5; together they always
    // make the full length.
    const float fFront = pUnit->m_vExtents.x - d;
    const float fRear = pUnit->m_vExtents.x + d;
    const float h = fHeading * RADIANS_PER_DEGREE;
    const int nFront = BuildTurnFan(vPosition, fFront, h, fSweep, s_aFrontFan);
    // The rear starts half a turn from the front and takes the same sweep, so both ends turn the
    // same way.
    const int nRear = BuildTurnFan(vPosition, fRear, h + HALF_TURN_RADIANS, fSweep, s_aRearFan);
    const SRect2D rcFront = BoundingRectOfPoints(s_aFrontFan, nFront);
    const SRect2D rcRear = BoundingRectOfPoints(s_aRearFan, nRear);
    for (const SNearObstacle& record : aObstacles)
        if (PolygonTouchesObstacle(&record, s_aFrontFan, nFront, rcFront) ||
            PolygonTouchesObstacle(&record, s_aRearFan, nRear, rcRear))
            return false;
    return true;
}

// rcBounds only rejects early, so it must enclose all the points or a real touch could be missed.
// The round case does not use it.
bool PolygonTouchesObstacle(const SNearObstacle* pObstacle, const SPoint2D* pPoints, int nCount,
                            const SRect2D& rcBounds)
{
    if (pObstacle == nullptr || pPoints == nullptr || nCount <= 0)
        return false;
    CEntity* pEntity = pObstacle->m_pEntity;
    if (pEntity == nullptr)
        return RectsTouch(pObstacle->m_Rect, rcBounds) &&
               PolygonOverlapsRect(pPoints, nCount, pObstacle->m_Rect);
    if (IsRoundEntity(*pEntity))
        return CircleReachesPolygon({pEntity->m_vOrigin.x, pEntity->m_vOrigin.y}, pEntity->GetRadius(),
                                    pPoints, nCount);
    const SEntityFootprint& footprint = pEntity->GetFootprint();
    if (!RectsTouch(footprint.rcBounds, rcBounds))
        return false;
    for (int j = 0; j < footprint.GetPolygonCount(); ++j)
        if (PolygonsOverlap(pPoints, nCount, footprint.aPolygons[j], footprint.aCounts[j]))
            return true;
    return false;
}
