/*
 * Builds a demonstration sequence from generated data and queues it with the landscape's
 * scheduler. One loop computes the height deltas of the equal steps, a second paints the matching
 * burnt pictures, and both run between BeginSequence and EndSequence because the scheduler adds
 * frames to its newest queued sequence. The buffers are malloc'd here and handed over with the
 * frames, so this code frees none of them. Playing and restoring are left to the scheduler's own
 * updates.
 */
#include "morphs/MorphSample.h"

#include "core/CConsole.h"
#include "core/CoreServices.h"
#include "landscape/CHeightField.h"
#include "landscape/CLandscape.h"
#include "landscape/TerrainParameters.h"
#include "lightmaps/LightmapsStorage.h"
#include "morphs/CBitmapMorph.h"
#include "morphs/CMorphSequence.h"
#include "morphs/MorphScheduler.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int32_t SAMPLE_STEPS = 3;
constexpr double SAMPLE_STEP_SECONDS = 4.0;
constexpr double SAMPLE_LIFETIME = 40.0;
constexpr float SAMPLE_PEAK_METRES = 12.0f;
// The burnt patch: a scorched brown (blue, green, red) spreading over the hill in as many steps.
constexpr uint8_t BURNT_COLOR[3] = {18, 30, 46};
constexpr int32_t BURNT_ALPHA = 230;

// Formats into 256 bytes, so longer text is cut; without a console the text is dropped.
__attribute__((format(printf, 1, 2))) void Print(const char* pszFormat, ...)
{
    char sz[256];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(sz, sizeof(sz), pszFormat, args);
    va_end(args);
    if (g_pConsole != nullptr)
        g_pConsole->Print(sz);
}
// The picture of burnt step nStep: a disc whose radius grows with the step, its rim fading out
// over a few lumels so that the patch has no hard edge.
uint8_t* PaintBurntStep(int32_t nSide, int32_t nStep)
{
    // The picture goes to a colour frame that owns it and is released with std::free, so it has to
    // come from malloc.
    uint8_t* pPixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(nSide) * nSide * 4));
    const float fCentre = nSide * 0.5f;
    // The radius grows by a third of the half side: for nSide 96 it is 16, 32 and then 48 lumels,
    // so the last disc reaches the edges of the square.
    const float fRadius = fCentre * static_cast<float>(nStep + 1) / SAMPLE_STEPS;
    const float fRim = std::max(2.0f, nSide / 16.0f);
    for (int32_t y = 0; y < nSide; ++y)
        for (int32_t x = 0; x < nSide; ++x)
        {
            uint8_t* p = pPixels + (static_cast<size_t>(y) * nSide + x) * 4;
            const float r = std::hypot(x + 0.5f - fCentre, y + 0.5f - fCentre);
            // With fRadius 32 and fRim 6, a lumel at distance 29 gets 0.5 and so alpha 115; from
            // distance 32 outwards it gets 0.
            const float fInside = std::clamp((fRadius - r) / fRim, 0.0f, 1.0f);
            p[0] = BURNT_COLOR[0];
            p[1] = BURNT_COLOR[1];
            p[2] = BURNT_COLOR[2];
            p[3] = static_cast<uint8_t>(BURNT_ALPHA * fInside);
        }
    return pPixels;
}
} // namespace

bool StartSampleMorphSequence(CLandscape* pLandscape)
{
    if (pLandscape == nullptr || pLandscape->m_pMorphScheduler == nullptr || g_pHeights == nullptr)
    {
        Print("MorphSample: no terrain loaded\n");
        return false;
    }
    // A round hill a quarter of the map across (at most 64 vertices), its peak raised in equal steps.
    const int32_t nSide = std::clamp(g_nHeightCells / 4, 4, 64);
    const int32_t x0 = (g_nHeightSide - nSide) / 2, y0 = (g_nHeightSide - nSide) / 2;
    const SIntRect rc = {x0, y0, x0 + nSide, y0 + nSide};
    // Deltas are in height units, not metres, and each step adds its share to the one before: with
    // a g_fHeightScale of 0.05 a step raises the centre by 80 units.
    const float fPeak = SAMPLE_PEAK_METRES / (g_fHeightScale * SAMPLE_STEPS);
    const float fCentre = (nSide - 1) * 0.5f;
    MorphScheduler& scheduler = *pLandscape->m_pMorphScheduler;
    scheduler.BeginSequence();
    for (int32_t nStep = 0; nStep < SAMPLE_STEPS; ++nStep)
    {
        int32_t* pDeltas = static_cast<int32_t*>(std::malloc(static_cast<size_t>(nSide) * nSide * 4));
        for (int32_t y = 0; y < nSide; ++y)
            for (int32_t x = 0; x < nSide; ++x)
            {
                // Distance as a share of the half side, so the corners of the square exceed 1 and
                // get no delta. The cosine below falls from fPeak at 0 through half of it at 0.5
                // to nothing at 1, which leaves no step at the hill's foot.
                const float r = std::hypot(x - fCentre, y - fCentre) / fCentre;
                pDeltas[y * nSide + x] =
                    r < 1.0f ? static_cast<int32_t>(fPeak * 0.5f * (1.0f + std::cos(r * 3.14159265f))) : 0;
            }
        const double dStart = nStep * SAMPLE_STEP_SECONDS;
        // The negative restore times ask EndSequence to derive them. The flag groups each step
        // with the next, except for the last one.
        scheduler.AddHeightFrame(dStart, dStart + SAMPLE_STEP_SECONDS, -1.0, -1.0,
                                 nStep + 1 < SAMPLE_STEPS ? 1 : 0, rc, pDeltas, nSide * 4);
    }
    // The ground under the hill burns as it rises.
    const int32_t R = GetLightmapResolution();
    const SIntRect rcLumels = LightmapsStorage::GridRectToLumels(rc, g_nGridCells, R);
    const int32_t nBurnt = std::min(rcLumels.GetWidth(), rcLumels.GetHeight());
    const int32_t bx = (rcLumels.x0 + rcLumels.x1 - nBurnt) / 2,
                  by = (rcLumels.y0 + rcLumels.y1 - nBurnt) / 2;
    for (int32_t nStep = 0; nBurnt > 0 && nStep < SAMPLE_STEPS; ++nStep)
    {
        const double dStart = nStep * SAMPLE_STEP_SECONDS;
        scheduler.AddColorFrame(dStart, dStart + SAMPLE_STEP_SECONDS, -1.0, -1.0,
                                {bx, by, bx + nBurnt, by + nBurnt}, PaintBurntStep(nBurnt, nStep), nBurnt * 4,
                                false, true);
    }
    // EndSequence returns null for an auto-started sequence even when it was accepted, so only a
    // shrinking queue shows that it was discarded.
    const int32_t nQueued = scheduler.GetQueueCount();
    scheduler.EndSequence(1, SAMPLE_LIFETIME);
    if (scheduler.GetQueueCount() < nQueued)
    {
        Print("MorphSample: no lightmap stages loaded, the sequence is dropped\n");
        return false;
    }
    const float fX = (x0 + nSide * 0.5f) * g_fGridScale, fY = (y0 + nSide * 0.5f) * g_fGridScale;
    Print("MorphSample: a hill of %.0f m rises and burns at (%.0f, %.0f) over %.0f s and is restored after "
          "%.0f s\n",
          static_cast<double>(SAMPLE_PEAK_METRES), static_cast<double>(fX), static_cast<double>(fY),
          SAMPLE_STEPS * SAMPLE_STEP_SECONDS, SAMPLE_LIFETIME);
    return true;
}
