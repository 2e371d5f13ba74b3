#include "movement/Avoidance.h"

SAvoidance ComputeAvoidanceAdvice(CEntity* pUnit, const SPoint2D& vPosition, float fLook, float fHeading,
                                  const CEntity* pTarget, CDynArray<SNearObstacle>& aObstacles,
                                  CEntity* pHost, int32_t nHostContour)
{
    (void)pUnit;
    (void)vPosition;
    (void)fLook;
    (void)fHeading;
    (void)pTarget;
    (void)aObstacles;
    (void)pHost;
    (void)nHostContour;
    return SAvoidance();
}

SPoint2D GetAvoidancePoint(const SNearObstacle& obstacle, int nPolygon, const SPoint2D& vCentre,
                           const SPoint2D& vGoal, float fRadius, float fStep, float fScale, int nSide)
{
    (void)obstacle;
    (void)nPolygon;
    (void)fRadius;
    (void)fStep;
    (void)fScale;
    (void)nSide;
    return SPoint2D{vCentre.x - (vGoal.x - vCentre.x), vCentre.y - (vGoal.y - vCentre.y)};
}
