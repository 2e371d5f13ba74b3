/*
 * Answers ground heights from a landscape that may be missing, for one point or as a maximum over
 * a polygon. The polygon query first samples the outline's own points through the landscape, then
 * scans the height grid for vertices inside, so a peak between the corners is found too.
 */
#include "landscape/GroundHeight.h"

#include "core/Math.h"
#include "landscape/CHeightField.h"
#include "landscape/CLandscape.h"
#include "landscape/TerrainParameters.h"

#include <algorithm>
#include <cmath>

float GetGroundHeight(const CLandscape* pLandscape, SPoint2D p)
{
    return pLandscape != nullptr && pLandscape->IsLoaded() ? pLandscape->GetHeight(CVector3(p.x, p.y, 0.0f))
                                                           : 0.0f;
}

float MaxGroundHeightInPolygon(const CLandscape* pLandscape, const SPoint2D* pPoints, int nCount)
{
    if (pLandscape == nullptr || !pLandscape->IsLoaded() || pPoints == nullptr || nCount <= 0)
        return 0.0f;
    // Starting from the first point rather than 0 keeps a negative result, such as the -1 of a
    // polygon off the map.
    float fMax = GetGroundHeight(pLandscape, pPoints[0]);
    for (int i = 1; i < nCount; ++i)
        fMax = std::max(fMax, GetGroundHeight(pLandscape, pPoints[i]));
    if (g_pHeights == nullptr || g_nGridCells <= 0 || !ArePointsFinite(pPoints, nCount))
        return fMax;
    // The height-field vertices inside the polygon: only those under its bounding rectangle, which
    // is clamped to the grid first (the outline may reach past the map).
    const SRect2D rc = BoundingRectOfPoints(pPoints, nCount);
    const int32_t nLast = std::min(g_nGridCells, g_nHeightCells);
    // Rounding inward keeps to grid vertices within the rectangle: with a grid scale of 2, a span
    // from 3 to 9 is 1.5 to 4.5 in cells and gives columns 2 to 4.
    const int32_t nX0 = CeilToIndex(rc.left * g_fInvGridScale, 0, nLast);
    const int32_t nX1 = FloorToIndex(rc.right * g_fInvGridScale, 0, nLast);
    const int32_t nY0 = CeilToIndex(rc.bottom * g_fInvGridScale, 0, nLast);
    const int32_t nY1 = FloorToIndex(rc.top * g_fInvGridScale, 0, nLast);
    for (int32_t y = nY0; y <= nY1; ++y)
        for (int32_t x = nX0; x <= nX1; ++x)
        {
            const SPoint2D v{static_cast<float>(x) * g_fGridScale, static_cast<float>(y) * g_fGridScale};
            if (PointInPolygon(v, pPoints, nCount, &rc) == ppINSIDE)
                fMax = std::max(fMax, static_cast<float>(HeightAt(x, y)) * g_fHeightScale);
        }
    return fMax;
}
