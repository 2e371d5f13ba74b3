#include "navigation/NavGeometry.h"

#include <cfloat>

float PointPolygonEdgesDistanceSq(SPoint2D p, const SPoint2D* pPoints, uint32_t dwCount)
{
    float fBest = FLT_MAX;
    for (uint32_t i = 0; i < dwCount; ++i)
    {
        float f = PointSegmentDistanceSq(p, pPoints[i], pPoints[i + 1 < dwCount ? i + 1 : 0]);
        if (f < fBest)
            fBest = f;
    }
    return fBest;
}
