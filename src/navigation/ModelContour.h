#pragma once

#include "core/Geometry2D.h"

#include <cstdint>
#include <utility>
#include <vector>

class CModel;

// One walkable contour of a model as the navigation maps take it, in the frame of its entity's
// heading (x along the heading, relative to the entity's position): the outline, its exits as
// (first, last) outline positions (last < first when a run wraps past the end) and the outlines of
// its holes.
struct SModelContour
{
    std::vector<SPoint2D> aOutline;
    std::vector<std::pair<int32_t, int32_t>> aExits;
    std::vector<std::vector<SPoint2D>> aInner;
};

// Contour n of the model's current mesh set; false (out empty) when it has none.
bool ReadModelContour(const CModel& model, int n, SModelContour& out);
