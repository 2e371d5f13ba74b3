/*
 * Measures distances, squared to polygon edges and plain between points.
 */
#include "navigation/NavGeometry.h"

#include <cfloat>
#include <cmath>

float PointPolygonEdgesDistanceSq(SPoint2D p, const SPoint2D* pPoints, uint32_t dwCount)
{
    float fBest = FLT_MAX;
    for (uint32_t i = 0; i < dwCount; ++i)
    {
        // With 4 points, i = 3 pairs point 3 with point 0.
        float f = PointSegmentDistanceSq(p, pPoints[i], pPoints[i + 1 < dwCount ? i + 1 : 0]);
        if (f < fBest)
            fBest = f;
    }
    return fBest;
}

float PointDistance(SPoint2D a, SPoint2D b)
{
    const float fDx = b.x - a.x, fDy = b.y - a.y;
    return std::sqrt(fDx * fDx + fDy * fDy);
}
