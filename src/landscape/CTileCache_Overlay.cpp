/*
 * Draws two debug views of the tile cache without changing its records. DrawCacheOverlay paints
 * the resident tiles of the used levels on the flat map, taking colours from fixed lists first and
 * random ones after that. DrawLevelsOverlay outlines on the ground the rectangles last set by
 * SelectLevels and labels their corners with the level number.
 */
#include "core/Random.h"
#include "landscape/CLandscape.h"
#include "landscape/CTerrainDrawHost.h"
#include "landscape/CTileCache.h"
#include "landscape/TerrainParameters.h"

#include <cstdio>

namespace
{
constexpr uint32_t WHOLE_LEVEL_COLORS[] = {0xFF97A6EE, 0xFF95F0A7, 0xFFD0EB9A, 0xFFC9A0E4};
constexpr uint32_t PARTIAL_LEVEL_COLORS[] = {0xFFEC0295, 0xFF1C04EA, 0xFF05E3E9, 0xFF0EE418,
                                             0xFFF5FF3C, 0xFFC47A00, 0xFFBB0909};
constexpr uint32_t LEVEL_OUTLINE_COLOR = 0xFFFFFF00;

// Builds 0x00RRGGBB from three draws, taking bits 7 to 14 of each as one channel; alpha stays zero
// for the caller to add.
uint32_t RandomColor()
{
    uint32_t dwColor = 0;
    for (int nChannel = 0; nChannel < 3; ++nChannel)
        dwColor = (dwColor << 8) | (static_cast<uint32_t>(NextRandom() >> 7) & 0xFF);
    return dwColor;
}

template <size_t N>
uint32_t NextColor(const uint32_t (&aList)[N], size_t& nUsed)
{
    // The list's alpha byte is masked off because the caller ORs in its own. The counter runs on
    // past the list, so an eighth partial level gets a random colour, drawn anew on each call.
    const uint32_t dwColor = nUsed < N ? aList[nUsed] & 0x00FFFFFF : RandomColor();
    ++nUsed;
    return dwColor;
}
} // namespace

void CTileCache::DrawCacheOverlay(CTerrainDrawHost& host, const STerrainMapView& map) const
{
    size_t nWholeUsed = 0, nPartialUsed = 0;
    // Coarse to fine, so that finer tiles are painted over the coarser ones beneath them.
    for (int nLevel = LEVEL_COUNT - 1; nLevel >= 0; --nLevel)
    {
        const CTileLevel& level = m_aLevels[nLevel];
        if (!level.m_bUsed)
            continue;
        const uint32_t dwColor = level.m_bWhole ? NextColor(WHOLE_LEVEL_COLORS, nWholeUsed)
                                                : NextColor(PARTIAL_LEVEL_COLORS, nPartialUsed);
        const uint32_t dwUsedAlpha = level.m_bWhole ? 40u : 230u;
        const uint32_t dwIdleAlpha = level.m_bWhole ? 0u : 60u;
        // The shift is done in 64 bits because 2^31, the side of level 31, does not fit in an
        // int32_t.
        const float fSide = static_cast<float>(int64_t(1) << nLevel);
        for (int32_t i = 0; i < level.m_nHandedOut && i < static_cast<int32_t>(level.m_aTiles.size()); ++i)
        {
            const STileRecord& tile = level.m_aTiles[i];
            // A negative column marks a record that holds no tile.
            if (tile.m_nX < 0)
                continue;
            const uint32_t dwAlpha =
                (tile.m_dwFlags & CTileLevel::USED_THIS_FRAME) ? dwUsedAlpha : dwIdleAlpha;
            float x0, y0, x1, y1;
            map.ToScreen(static_cast<float>(tile.m_nX) * fSide, static_cast<float>(tile.m_nY) * fSide, x0,
                         y0);
            map.ToScreen(static_cast<float>(tile.m_nX + 1) * fSide, static_cast<float>(tile.m_nY + 1) * fSide,
                         x1, y1);
            host.FillRect2D(x0, y1, x1, y0, (dwAlpha << 24) | dwColor);
        }
    }
}

void CTileCache::DrawLevelsOverlay(CTerrainDrawHost& host, const CLandscape& landscape) const
{
    for (int nLevel = 0; nLevel < LEVEL_COUNT; ++nLevel)
    {
        const STileRect& r = m_aNeeded[nLevel];
        if (!m_aLevels[nLevel].m_bUsed || r.IsEmpty())
            continue;
        const float fSide = static_cast<float>(int64_t(1) << nLevel) * g_fGridScale;
        // The far edges use x1 + 1 and y1 + 1 because the rectangle includes its last tile: at
        // level 3, tiles 2 to 4 run from cell 16 to cell 40, here in world units.
        const float afX[2] = {static_cast<float>(r.x0) * fSide, static_cast<float>(r.x1 + 1) * fSide};
        const float afY[2] = {static_cast<float>(r.y0) * fSide, static_cast<float>(r.y1 + 1) * fSide};
        // Corners in order round the rectangle, lifted onto the ground.
        static const int s_anCorner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        float afScreen[4][2];
        bool abSeen[4];
        char acText[16];
        std::snprintf(acText, sizeof(acText), "%i", nLevel);
        for (int i = 0; i < 4; ++i)
        {
            CVector3 v(afX[s_anCorner[i][0]], afY[s_anCorner[i][1]], 0.0f);
            v.z = landscape.GetHeight(v);
            abSeen[i] = host.ProjectToScreen(v, afScreen[i][0], afScreen[i][1]);
            if (abSeen[i])
                host.DrawText2D(static_cast<int>(afScreen[i][0]), static_cast<int>(afScreen[i][1]),
                                LEVEL_OUTLINE_COLOR, acText);
        }
        for (int i = 0; i < 4; ++i)
        {
            // The mask joins corner 3 back to corner 0. A side is left out unless both its ends
            // were projected, since an unseen corner may have no usable screen position.
            const int j = (i + 1) & 3;
            if (abSeen[i] && abSeen[j])
                host.DrawLine2D(afScreen[i][0], afScreen[i][1], afScreen[j][0], afScreen[j][1],
                                LEVEL_OUTLINE_COLOR);
        }
    }
}
