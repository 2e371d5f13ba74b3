// The console's "MorphTest": two overlapping discs started as morphs where the view meets the
// ground, one growing over 20 seconds and one at full strength at once, to look at morph overlays
// and their application without an effect that makes them.

#include "core/Math.h"
#include "landscape/CLandscape.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/CBitmapMorph.h"
#include "things/WorldLinks.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
constexpr float VIEW_REACH = 1000.0f;
constexpr int32_t DISC_WIDTH = 350;
constexpr int32_t DISC_HEIGHT = 340;
constexpr int32_t DISC_LEAD = 20;  // lumels the rectangle starts before the hit
constexpr int32_t DISC_SHIFT = 15; // lumels the second disc is moved by
constexpr double DISC_SECONDS = 20.0;

// A disc of the colour (blue, green, red) in the middle of the picture, radius 0.45 of the smaller
// side, opaque inside; outside the same colour with alpha 0.
std::vector<uint32_t> PaintDisc(uint32_t dwBlue, uint32_t dwGreen, uint32_t dwRed)
{
    std::vector<uint32_t> aPixels(static_cast<size_t>(DISC_WIDTH) * DISC_HEIGHT);
    const float fRadius = 0.45f * static_cast<float>(std::min(DISC_WIDTH, DISC_HEIGHT));
    const float fCentreX = DISC_WIDTH * 0.5f, fCentreY = DISC_HEIGHT * 0.5f;
    const uint32_t dwColor = dwRed << 16 | dwGreen << 8 | dwBlue;
    for (int32_t y = 0; y < DISC_HEIGHT; ++y)
        for (int32_t x = 0; x < DISC_WIDTH; ++x)
        {
            const float dx = static_cast<float>(x) + 0.5f - fCentreX,
                        dy = static_cast<float>(y) + 0.5f - fCentreY;
            const bool bInside = dx * dx + dy * dy <= fRadius * fRadius;
            aPixels[static_cast<size_t>(y) * DISC_WIDTH + x] = dwColor | (bInside ? 0xFF000000u : 0u);
        }
    return aPixels;
}
} // namespace

void CWorld::OnMorphTest(void*, void* pContext)
{
    CWorld* pWorld = FromContext(pContext);
    SWorldView view;
    CLandscape* pLandscape = pWorld != nullptr ? pWorld->m_pLandscape : nullptr;
    if (pLandscape == nullptr || pLandscape->m_pBitmapMorphManager == nullptr ||
        !pWorld->m_pHost->GetView(view))
        return;
    const CVector3 vFrom = view.m_vCameraPos, vTo = vFrom + view.m_vForward * VIEW_REACH;
    float t = 0.0f;
    if (!pLandscape->IntersectRay(vFrom, vTo, t, nullptr))
        return;
    const CVector3 vHit = vFrom + (vTo - vFrom) * t;
    float fX = 0.0f, fY = 0.0f;
    WorldToLightmap(fX, fY, vHit.x, vHit.y);
    // Near the map's far edges the discs are cut there: a morph must lie inside the lightmap.
    const int32_t R = GetLightmapResolution();
    const int32_t x0 = std::max(FloorToIndex(fX, 0, R) - DISC_LEAD, 0);
    const int32_t y0 = std::max(FloorToIndex(fY, 0, R) - DISC_LEAD, 0);
    auto inside = [R](const SIntRect& r) { return r.Intersect({0, 0, R, R}); };
    const SIntRect rc = {x0, y0, x0 + DISC_WIDTH, y0 + DISC_HEIGHT};
    const double dNow = ReadWorldClock().dGameTime;
    BitmapMorphManager& morphs = *pLandscape->m_pBitmapMorphManager;
    std::vector<uint32_t> aFirst = PaintDisc(100, 100, 0);
    morphs.StartLightMorph(inside(rc), true, dNow + DISC_SECONDS, reinterpret_cast<uint8_t*>(aFirst.data()),
                           DISC_WIDTH * 4, true, true, nullptr, 0);
    std::vector<uint32_t> aSecond = PaintDisc(0, 0, 100);
    morphs.StartLightMorph(inside(rc.Offset(DISC_SHIFT, DISC_SHIFT)), true, dNow,
                           reinterpret_cast<uint8_t*>(aSecond.data()), DISC_WIDTH * 4, true, true, nullptr,
                           0);
}
