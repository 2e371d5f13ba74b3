/*
 * Chooses the levels of detail for a camera and the tiles each must supply. SelectLevels turns
 * height above ground and zoom into a finest level, walks from coarse to fine setting the needed
 * rectangles, then from fine to coarse working out what finer levels cover. With no file or no
 * suitable level the rectangles stay empty. They are not clipped to the map, so they may name
 * tiles outside it.
 */
#include "core/CVector3.h"
#include "core/Math.h"
#include "landscape/CLandscape.h"
#include "landscape/CTileCache.h"
#include "landscape/TerrainParameters.h"

#include <algorithm>
#include <cmath>

namespace
{
// Gives the next coarser level's tiles with a margin: 4 to 7 becomes 1 to 4, although the parents
// are only 2 and 3. An empty rectangle is passed through, since halving the default 0 to -1 would
// give -1 to 0, which is not empty.
STileRect HalveOutward(const STileRect& r)
{
    if (r.IsEmpty())
        return r;
    return STileRect{(r.x0 - 1) >> 1, (r.y0 - 1) >> 1, (r.x1 + 1) >> 1, (r.y1 + 1) >> 1};
}
} // namespace

void CTileCache::SelectLevels(const CVector3& vCamera, const CLandscape& landscape)
{
    for (int i = 0; i < LEVEL_COUNT; ++i)
        m_aNeeded[i] = m_aFinerCovered[i] = m_aFinerNeeded[i] = STileRect();
    m_nFinestLevel = NO_LEVEL;
    if (m_File.m_nA == 0 && m_File.m_nB == 0)
        return;
    const float fSide = std::ldexp(1.0f, m_File.m_nA);
    const float gx = std::clamp(vCamera.x * g_fInvGridScale, 0.0f, fSide);
    const float gy = std::clamp(vCamera.y * g_fInvGridScale, 0.0f, fSide);
    const float fAbove =
        vCamera.z - landscape.GetHeight(CVector3(gx * g_fGridScale, gy * g_fGridScale, 0.0f));

    const float fDegrees =
        g_LandscapeLinks.pfnGetFieldOfView != nullptr ? g_LandscapeLinks.pfnGetFieldOfView() : 90.0f;
    const float fZoom =
        g_LandscapeLinks.pfnGetCameraZoom != nullptr ? g_LandscapeLinks.pfnGetCameraZoom() : 1.0f;
    const float fHalfFov = fDegrees * 3.14159265f / 360.0f;
    // Zoom 1 gives k = 1. Zoom 2 with a 90 degree view gives tan 45 / tan 22.5, about 2.41, so the
    // camera counts as that much nearer the ground and a finer level can be chosen.
    const float k = std::tan(fHalfFov) / std::tan(fHalfFov / (fZoom > 0.0f ? fZoom : 1.0f));
    const float d = fAbove / k;

    for (int nLevel = 0; nLevel < LEVEL_COUNT; ++nLevel)
        if (m_aLevels[nLevel].m_bUsed && m_aLevels[nLevel].m_fSwitchDistance >= d)
        {
            m_nFinestLevel = static_cast<uint16_t>(nLevel);
            break;
        }
    if (m_nFinestLevel == NO_LEVEL)
        return;

    // The camera's cell and the radii are held within 2^24 cells, which no map comes near (a camera
    // that far out needs no tile of it): the rectangles below stay far from the int range.
    constexpr int32_t FAR_CELLS = 1 << 24;
    const int32_t cx = FloorToIndex(vCamera.x * g_fInvGridScale, -FAR_CELLS, FAR_CELLS);
    const int32_t cy = FloorToIndex(vCamera.y * g_fInvGridScale, -FAR_CELLS, FAR_CELLS);
    int nCoarser = -1; // the used level above the one being set
    for (int nLevel = LEVEL_COUNT - 1; nLevel >= m_nFinestLevel; --nLevel)
    {
        const CTileLevel& level = m_aLevels[nLevel];
        if (!level.m_bUsed)
            continue;
        const int32_t r = FloorToIndex(static_cast<float>(level.m_nRadius) * (k + 0.5f), 1, FAR_CELLS);
        // The shift rounds down, so cells left of the map fall in negative tiles instead of in
        // tile 0.
        const int32_t tx = cx >> nLevel, ty = cy >> nLevel;
        m_aNeeded[nLevel] = STileRect{tx - r - 1, ty - r - 1, tx + r + 1, ty + r + 1};
        if (nCoarser >= 0)
        {
            const int nShift = nCoarser - nLevel;
            const STileRect& n = m_aNeeded[nLevel];
            // Tiles 4 to 9 of level 3 become 1 to 2 when the coarser used level is 5.
            m_aFinerNeeded[nCoarser] =
                STileRect{n.x0 >> nShift, n.y0 >> nShift, n.x1 >> nShift, n.y1 >> nShift};
        }
        nCoarser = nLevel;
    }
    for (int nLevel = m_nFinestLevel + 1; nLevel < LEVEL_COUNT; ++nLevel)
    {
        const int nBelow = nLevel - 1;
        // An unused level hands on what it received, halved once more, so coverage crosses gaps
        // between used levels. The finest level keeps an empty rectangle.
        m_aFinerCovered[nLevel] =
            HalveOutward(m_aLevels[nBelow].m_bUsed ? m_aNeeded[nBelow] : m_aFinerCovered[nBelow]);
    }
}
