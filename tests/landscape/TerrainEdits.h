#pragma once

#include "core/SIntRect.h"
#include "landscape/CErrorMap.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/CLocalVariance.h"

#include <cstdint>

// Changes the heights of a rectangle of the current terrain as a height morph does: the rectangle is
// recorded for saved games, change(x, y, height) gives each vertex's new height, the pyramid is
// brought up to date and, with nVarianceLevels above 0, the error map is rewritten from a local
// variance of that many levels. False when the local variance does not fit the grid.
template <class TChange>
bool EditHeights(const SIntRect& r, TChange change, int nVarianceLevels)
{
    int16_t* p = nullptr;
    int32_t nStride = 0;
    g_HeightField.GetCellPointer(r.x0, r.y0, r.x1, r.y1, p, nStride, true);
    for (int y = 0; y < r.GetHeight(); ++y)
    {
        int16_t* pRow =
            reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(p) + static_cast<ptrdiff_t>(y) * nStride);
        for (int x = 0; x < r.GetWidth(); ++x)
            pRow[x] = static_cast<int16_t>(change(r.x0 + x, r.y0 + y, pRow[x]));
    }
    UpdateHeightPyramid(r.x0, r.y0, r.x1, r.y1);
    if (nVarianceLevels <= 0)
        return true;
    CLocalVariance variance;
    if (!variance.Compute(r.x0, r.y0, r.x1, r.y1, nVarianceLevels))
        return false;
    g_ErrorMap.WriteVariance(variance);
    return true;
}
