#include "movement/CollisionGeometry.h"

namespace CollisionGeometry
{
EPointClass ClassifyPoint(const SPoint2D&, const SPoint2D&, const SPoint2D&)
{
    return pcLEFT;
}

bool SegmentsCross(const SPoint2D&, const SPoint2D&, const SPoint2D&, const SPoint2D&)
{
    return false;
}

bool PointInPolygon(const SPoint2D&, const SPoint2D*, int)
{
    return false;
}

bool PolygonsOverlap(const SPoint2D*, int, const SPoint2D*, int)
{
    return false;
}

bool PolygonOverlapsRect(const SPoint2D*, int, const SRect2D&)
{
    return false;
}

bool PointInQuadTolerant(const SPoint2D&, const SPoint2D[4])
{
    return false;
}
} // namespace CollisionGeometry
