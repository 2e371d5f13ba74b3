#pragma once

#include "core/Geometry2D.h"

#include <cstdint>

// Smallest squared distance from p to the edges of a closed polygon, the closing edge included,
// each measured as PointSegmentDistanceSq does; a huge value for no points.
float PointPolygonEdgesDistanceSq(SPoint2D p, const SPoint2D* pPoints, uint32_t dwCount);

// The distance between two points: the length a link between nodes there gets.
float PointDistance(SPoint2D a, SPoint2D b);
