#pragma once

#include "core/Geometry2D.h"

#include <cmath>
#include <vector>

// A small area for the navigation maps: 64 x 64 height-field cells of side 2 (65 x 65 corner
// heights) with a north-south rock ridge, 12 high between x = 62 and x = 66, its sides one cell wide
// and so far steeper than 50 degrees, cut by a level pass 12 wide (y from 60 to 72); and a
// three-point boundary around the ground west of the ridge.
struct SRidgeField
{
    static constexpr int CELLS = 64;
    static constexpr float CELL = 2.0f;
    static constexpr float SIDE = CELLS * CELL;
    static constexpr float RIDGE_HEIGHT = 12.0f;
    static constexpr int RIDGE_FIRST = 31, RIDGE_LAST = 33; // corner columns at full height
    static constexpr int PASS_FIRST = 30, PASS_LAST = 36;   // corner rows of the level pass

    std::vector<float> aHeights;
    SPoint2D aBoundary[3] = {{4.0f, 4.0f}, {56.0f, 4.0f}, {4.0f, 120.0f}};

    SRidgeField() : aHeights((CELLS + 1) * (CELLS + 1), 0.0f)
    {
        for (int y = 0; y <= CELLS; ++y)
            for (int x = RIDGE_FIRST; x <= RIDGE_LAST; ++x)
                if (y < PASS_FIRST || y > PASS_LAST)
                    aHeights[y * (CELLS + 1) + x] = RIDGE_HEIGHT;
    }
    float Height(int x, int y) const { return aHeights[y * (CELLS + 1) + x]; }
    // The slope rule of the navigation maps: the largest height difference between the cell's four
    // corners, over the cell side, steeper than 50 degrees.
    bool IsCellSteep(int x, int y) const
    {
        const float a[4] = {Height(x, y), Height(x + 1, y), Height(x, y + 1), Height(x + 1, y + 1)};
        float d = 0.0f;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                d = std::fmax(d, std::fabs(a[i] - a[j]));
        return std::atan2(d / CELL, 1.0f) * 57.29578f > 50.0f;
    }
    // The square of cell (x, y).
    static SRect2D CellRect(int x, int y) { return {(y + 1) * CELL, x * CELL, y * CELL, (x + 1) * CELL}; }
};
