/*
 * Reorders the points in place, nearest first, comparing squared distances because they rank as
 * the true ones do without a root.
 */
#include "unitai/SortPoints.h"

#include <utility>

namespace
{
float DistanceSquared(const SPoint2D& a, const SPoint2D& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}
} // namespace

void SortPointsByDistance(const SPoint2D& point, CDynArray<SPoint2D>& aPoints)
{
    const int nCount = aPoints.GetSize();
    // A list of fewer than two points stays untouched.
    for (int i = 0; i < nCount; ++i)
        for (int j = i + 1; j < nCount; ++j)
            if (DistanceSquared(aPoints[j], point) < DistanceSquared(aPoints[i], point))
                std::swap(aPoints[i], aPoints[j]);
}
