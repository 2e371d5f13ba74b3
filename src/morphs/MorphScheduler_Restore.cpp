// A restore sequence's colour pictures. Each colour frame's morph recorded, per lumel and channel,
// how much it changed the base colour. Taking the change back means painting, at full strength,
// the colour the ground will have when the frame's restore completes minus that change. Where the
// result does not fit in 0 to 255 the rest is handed to the later frames covering the lumel.

#include "core/CImageRGB.h"
#include "core/Raster.h"
#include "landscape/CLandscape.h"
#include "lightmaps/LightmapsStorage.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/CBitmapMorph.h"
#include "morphs/CHeightMorph.h"
#include "morphs/CMorphSequence.h"
#include "morphs/MorphScheduler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// How far back "every colour morph that ends before" reaches.
constexpr double LONG_AGO = 10000.0;

uint8_t* At(uint8_t* pFirst, int32_t nPitch, int32_t dx, int32_t dy)
{
    return pFirst + static_cast<ptrdiff_t>(dy) * nPitch + static_cast<ptrdiff_t>(dx) * 4;
}
} // namespace

int32_t MorphScheduler::PassColorExcess(CMorphSequence& sequence, int32_t a, int32_t x, int32_t y, int c,
                                        const int32_t* pValue, int32_t nFirst)
{
    a = sequence.TakeColorExcess(a, x, y, c, pValue, nFirst);
    for (size_t i = 0; a != 0 && i < m_aPending.size(); ++i)
        a = m_aPending[i]->TakeColorExcess(a, x, y, c, pValue, 0);
    return a;
}

void MorphScheduler::BuildRestorePictures(CMorphSequence& restore)
{
    auto& aFrames = restore.m_aColorFrames;
    if (aFrames.empty())
        return;
    const BitmapMorphManager* pBitmaps =
        m_pLandscape != nullptr ? m_pLandscape->m_pBitmapMorphManager : nullptr;
    const CImageRGB* pBase = g_LightmapsStorage.GetBaseImage();
    const int32_t R = GetLightmapResolution();
    const double dNow = g_pfnMorphClock();
    std::stable_sort(aFrames.begin(), aFrames.end(),
                     [](const auto& a, const auto& b) { return a->m_dEnd < b->m_dEnd; });
    for (size_t i = 0; i < aFrames.size(); ++i)
    {
        CColorFrame& f = *aFrames[i];
        const SIntRect& rc = f.m_rcLumels;
        const int32_t w = rc.GetWidth(), h = rc.GetHeight();
        if (f.m_bOwnsPixels != 0)
            std::free(f.m_pPixels);
        const int32_t nPitch = w * 4;
        f.m_pPixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(w) * h, 4));
        f.m_nPitch = nPitch;
        f.m_bOwnsPixels = 1;
        // Where an earlier frame of this restore overlaps, its picture is the colour there then;
        // the morphs ending between the two restores go over it.
        std::vector<SIntRect> aLeft = {rc};
        for (size_t j = 0; j < i; ++j)
        {
            const CColorFrame& e = *aFrames[j];
            const SIntRect o = rc.Intersect(e.m_rcLumels);
            if (o.IsEmpty() || e.m_pPixels == nullptr)
                continue;
            CopyPixelRect(4, o.GetHeight(), At(f.m_pPixels, nPitch, o.x0 - rc.x0, o.y0 - rc.y0), nPitch,
                          At(e.m_pPixels, e.m_nPitch, o.x0 - e.m_rcLumels.x0, o.y0 - e.m_rcLumels.y0),
                          e.m_nPitch, o.GetWidth());
            if (pBitmaps != nullptr)
                pBitmaps->BlendColorMorphsEndingBetween(o, dNow + e.m_dEnd, dNow + f.m_dEnd,
                                                        At(f.m_pPixels, nPitch, o.x0 - rc.x0, o.y0 - rc.y0),
                                                        nPitch);
            std::vector<SIntRect> aNext;
            for (const SIntRect& r : aLeft)
            {
                if (!r.Overlaps(o))
                {
                    aNext.push_back(r);
                    continue;
                }
                SIntRect aPieces[4];
                const int n = SubtractIntRect(r, o, aPieces);
                aNext.insert(aNext.end(), aPieces, aPieces + n);
            }
            aLeft.swap(aNext);
        }
        // Elsewhere: the base colour with every colour morph that ends by then.
        for (const SIntRect& r : aLeft)
        {
            if (r.IsEmpty())
                continue;
            uint8_t* pOut = At(f.m_pPixels, nPitch, r.x0 - rc.x0, r.y0 - rc.y0);
            if (pBase != nullptr && pBase->GetPixels() != nullptr && r.IsInside({0, 0, R, R}))
                ExpandRGB24(r.GetWidth(), r.GetHeight(), pOut, nPitch,
                            pBase->GetPixels() + (static_cast<ptrdiff_t>(r.y0) * R + r.x0) * 3, R * 3);
            if (pBitmaps != nullptr)
                pBitmaps->BlendColorMorphsEndingBetween(r, dNow - LONG_AGO, dNow + f.m_dEnd, pOut, nPitch);
        }
        // Take the recorded change back; only changed lumels (and a soft edge around them) show.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                f.m_pPixels[static_cast<size_t>(y) * nPitch + x * 4 + 3] = 0;
        if (f.m_pDeltas != nullptr)
            for (int32_t y = rc.y0; y < rc.y1; ++y)
                for (int32_t x = rc.x0; x < rc.x1; ++x)
                {
                    uint8_t* p = f.PixelAt(x, y);
                    const int16_t* d = f.DeltaAt(x, y);
                    for (int c = 0; c < 3; ++c)
                    {
                        const int32_t v = p[c] - d[c];
                        const int32_t nClamped = std::clamp(v, 0, 255);
                        if (v != nClamped)
                            PassColorExcess(restore, v - nClamped, x, y, c, &nClamped,
                                            static_cast<int32_t>(i) + 1);
                        p[c] = static_cast<uint8_t>(nClamped);
                    }
                    if (d[0] == 0 && d[1] == 0 && d[2] == 0)
                        continue;
                    p[3] = 255;
                    const int32_t aNeighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                    for (const auto& n : aNeighbours)
                        if (n[0] >= rc.x0 && n[0] < rc.x1 && n[1] >= rc.y0 && n[1] < rc.y1)
                        {
                            uint8_t& a = f.PixelAt(n[0], n[1])[3];
                            a = std::max<uint8_t>(a, 128);
                        }
                }
        std::free(f.m_pDeltas);
        f.m_pDeltas = nullptr;
    }
    std::stable_sort(aFrames.begin(), aFrames.end(),
                     [](const auto& a, const auto& b) { return a->m_dStart < b->m_dStart; });
}
