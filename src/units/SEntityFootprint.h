#pragma once

#include "core/CDynArray.h"
#include "core/Geometry2D.h"

#include <cstdint>

// A building's ground footprint in world coordinates: the polygons the navigation maps hold as
// obstacles under its thing id. The points of all polygons lie one polygon after another in
// aPoints; aPolygons[i] points at polygon i's first point and aCounts[i] is its point count.
// rcBounds holds every point (all zero without one).
struct SEntityFootprint
{
    CDynArray<SPoint2D> aPoints{32};
    CDynArray<int32_t> aCounts{4};
    CDynArray<const SPoint2D*> aPolygons{4};
    SRect2D rcBounds{0.0f, 0.0f, 0.0f, 0.0f};

    int GetPolygonCount() const { return aCounts.GetSize(); }
    void RemoveAll()
    {
        aPoints.RemoveAll();
        aCounts.RemoveAll();
        aPolygons.RemoveAll();
        rcBounds = SRect2D{0.0f, 0.0f, 0.0f, 0.0f};
    }
};
