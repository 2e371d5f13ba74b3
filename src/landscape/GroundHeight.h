#pragma once

#include "core/Geometry2D.h"

class CLandscape;

// Ground heights for the navigation maps and the units that walk them, asked of a landscape that
// may be absent.

// The terrain height at a ground point: CLandscape::GetHeight (-1 outside the map, its edges
// inside); 0 without a loaded landscape.
float GetGroundHeight(const CLandscape* pLandscape, SPoint2D p);

// The highest ground under a polygon: the heights at its vertices and at every height-field vertex
// strictly inside it. 0 without a loaded landscape or without points; a polygon wholly off the map
// answers -1, the height outside.
float MaxGroundHeightInPolygon(const CLandscape* pLandscape, const SPoint2D* pPoints, int nCount);
