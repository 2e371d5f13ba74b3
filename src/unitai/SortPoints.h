#pragma once

// Ordering of candidate places by distance.

#include "core/CDynArray.h"
#include "core/Geometry2D.h"

// Sorts the points by rising squared distance to the point with an exchange sort: each position
// in turn takes every later point that is strictly nearer, so equal distances keep a fixed order.
void SortPointsByDistance(const SPoint2D& point, CDynArray<SPoint2D>& aPoints);
