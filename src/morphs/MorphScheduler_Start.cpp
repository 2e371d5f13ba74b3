// Starting a sequence: the heavy work done once per sequence. Its frames are walked over the real
// grid (with every running morph complete) so that each delta is cut to keep the heights in 16 bits,
// then taken out again: the grid and the running morphs end exactly as they were.

#include "core/CIntRectArray.h"
#include "core/Raster.h"
#include "landscape/CHeightField.h"
#include "landscape/CLandscape.h"
#include "landscape/TerrainParameters.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/LightmapsStorage.h"
#include "morphs/CBitmapMorph.h"
#include "morphs/CHeightMorph.h"
#include "morphs/CMorphSequence.h"
#include "morphs/MorphManager.h"
#include "morphs/MorphScheduler.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// The quick relighting's pieces: at most this many lumels a side, grown by the fade ramp.
constexpr int32_t RELIGHT_PIECE = 246;
constexpr int32_t RELIGHT_RAMP = 4;

// nPitch counts bytes, not heights, so the offset is taken on a byte pointer before the cast back.
int16_t* RowAt(int16_t* pFirst, int32_t nPitch, int32_t nRow)
{
    return reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(pFirst) +
                                      static_cast<ptrdiff_t>(nRow) * nPitch);
}

// Adds (nSign 1) or subtracts (-1) a frame's deltas over its overlap with rc into heights at rc's
// first vertex, saturated to 16 bits.
void CombineFrame(const CHeightFrame& f, const SIntRect& rc, int16_t* pHeights, int32_t nPitch, int32_t nSign)
{
    // Only the part of the frame inside rc is touched; a frame without deltas or beside rc leaves
    // the heights as they are.
    const SIntRect o = rc.Intersect(f.m_rcGrid);
    if (o.IsEmpty() || f.m_pDeltas == nullptr)
        return;
    for (int32_t y = o.y0; y < o.y1; ++y)
    {
        int16_t* pRow = RowAt(pHeights, nPitch, y - rc.y0);
        for (int32_t x = o.x0; x < o.x1; ++x)
        {
            // The sum is formed in 64 bits because a 32-bit delta added to a height could overflow
            // before the clamp. Saturation loses information: 32000 + 1000 gives 32767, and taking
            // 1000 off again gives 31767, so the order in which frames are combined matters.
            const int64_t v =
                static_cast<int64_t>(pRow[x - rc.x0]) + static_cast<int64_t>(nSign) * f.DeltaAt(x, y);
            pRow[x - rc.x0] = static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
        }
    }
}
} // namespace

// Predicts the heights over rc once everything already scheduled has run: the grid, plus what
// running morphs still owe, plus frames not yet started, minus the sequences due for restoring
// within dHorizon. The result is a malloc block that the caller must free. For a missing grid or
// an rc that is empty or not wholly inside it, the result is null and nPitch stays unset.
int16_t* MorphScheduler::GetFinalHeights(const SIntRect& rc, double dHorizon, int32_t& nPitch) const
{
    const int32_t nWidth = rc.GetWidth(), nRows = rc.GetHeight();
    const SIntRect grid = {0, 0, g_nHeightSide, g_nHeightSide};
    if (g_pHeights == nullptr || rc.IsEmpty() || !rc.IsInside(grid))
        return nullptr;
    nPitch = nWidth * 2;
    int16_t* pHeights = static_cast<int16_t*>(std::malloc(static_cast<size_t>(nWidth) * nRows * 2));
    for (int32_t y = 0; y < nRows; ++y)
        std::copy_n(g_pHeights + static_cast<ptrdiff_t>(rc.y0 + y) * g_nHeightSide + rc.x0, nWidth,
                    RowAt(pHeights, nPitch, y));
    if (m_pLandscape != nullptr && m_pLandscape->m_pMorphManager != nullptr)
        m_pLandscape->m_pMorphManager->AddRemainingDeltas(rc, pHeights, nPitch);
    // Frames before m_nNextHeight are left out, so that the playing sequence contributes just its
    // remaining ones.
    if (m_pPlaying != nullptr)
        for (size_t i = static_cast<size_t>(std::max(m_nNextHeight, 0));
             i < m_pPlaying->m_aHeightFrames.size(); ++i)
            CombineFrame(*m_pPlaying->m_aHeightFrames[i], rc, pHeights, nPitch, 1);
    for (const auto& pSequence : m_aQueue)
        for (const auto& pFrame : pSequence->m_aHeightFrames)
            CombineFrame(*pFrame, rc, pHeights, nPitch, 1);
    // m_dLifetime is compared with a clock time here, not with a duration.
    const double dUntil = g_pfnMorphClock() + dHorizon;
    for (const auto& pSequence : m_aPending)
    {
        // Stopping at the first later lifetime relies on m_aPending being ordered by rising
        // m_dLifetime.
        if (pSequence->m_dLifetime > dUntil)
            break;
        for (const auto& pFrame : pSequence->m_aHeightFrames)
            CombineFrame(*pFrame, rc, pHeights, nPitch, -1);
    }
    return pHeights;
}

// Offers the excess a to the sequence's own frames from nFirst on, then to the pending sequences
// in list order from their first frame, until nothing is left. Returns the part that found no
// taker.
int32_t MorphScheduler::PassHeightExcess(CMorphSequence& sequence, int32_t a, int32_t x, int32_t y,
                                         int16_t* pHeight, int32_t nFirst)
{
    a = sequence.TakeHeightExcess(a, x, y, pHeight, nFirst);
    for (size_t i = 0; a != 0 && i < m_aPending.size(); ++i)
        a = m_aPending[i]->TakeHeightExcess(a, x, y, pHeight, 0);
    return a;
}

// Lights the group's lumels piece by piece from the grid as it stands, and hangs the pictures on
// the group's first frame. dTime is the time of day for the lighting; dEndOffset is only stored
// with each picture.
void MorphScheduler::RelightGroup(CHeightFrame& first, const SIntRect& rcGroup, double dTime,
                                  double dEndOffset)
{
    const int32_t R = GetLightmapResolution();
    CIntRectArray aPieces(16);
    SplitIntoTiles(rcGroup, RELIGHT_PIECE, RELIGHT_PIECE, aPieces);
    for (const SIntRect& piece : aPieces)
    {
        // The ramp is added on all four sides but cut at the lightmap's edges, so an inner piece
        // of 246 lumels becomes 254 wide, while one starting at 0 grows only to the right.
        const SIntRect grown = {std::max(piece.x0 - RELIGHT_RAMP, 0), std::max(piece.y0 - RELIGHT_RAMP, 0),
                                std::min(piece.x1 + RELIGHT_RAMP, R), std::min(piece.y1 + RELIGHT_RAMP, R)};
        const int32_t w = grown.GetWidth(), h = grown.GetHeight();
        uint32_t* pPixels = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
        // A piece that cannot be lit is dropped alone; its buffer has no owner yet and is freed
        // here.
        if (!g_LightmapsStorage.RelightRect(dTime, 0, true, grown, pPixels, w * 4, false))
        {
            std::free(pPixels);
            continue;
        }
        // Every lumel is made opaque first, so that the fade has full alpha to start from.
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
            pPixels[i] |= 0xFF000000u;
        FadeBorderAlpha(grown, piece, RELIGHT_RAMP, pPixels, w * 4);
        auto pFast = std::make_unique<CFastLightmap>();
        pFast->m_rcLumels = grown;
        pFast->m_pPixels = reinterpret_cast<uint8_t*>(pPixels);
        pFast->m_dTime = dEndOffset;
        first.m_aFastLightmaps.push_back(std::move(pFast));
    }
}

// Takes ownership of the sequence and makes it the playing one. With bRestore its deltas are
// negated in place, so the same frames take back what they added.
void MorphScheduler::StartSequence(std::unique_ptr<CMorphSequence> pSequence, bool bRestore)
{
    m_pPlaying = std::move(pSequence);
    m_dPlayStart = g_pfnMorphClock();
    m_nNextColor = 0;
    m_nNextHeight = 0;
    CMorphSequence& s = *m_pPlaying;
    // This exit must stay ahead of CompleteAll, which needs the matching RestoreAll at the end.
    if (s.m_aHeightFrames.empty() || g_pHeights == nullptr)
        return;
    MorphManager* pMorphs = m_pLandscape != nullptr ? m_pLandscape->m_pMorphManager : nullptr;
    if (pMorphs != nullptr)
        pMorphs->CompleteAll();
    const SIntRect grid = {0, 0, g_nHeightSide, g_nHeightSide};
    // The quick relighting is lit for the stage on screen; without stages there is none.
    const int32_t nShown = m_pLandscape == nullptr        ? -1
                           : m_pLandscape->m_nStageB >= 0 ? m_pLandscape->m_nStageB
                                                          : m_pLandscape->m_nStageA;
    const bool bRelight = nShown >= 0 && nShown < g_LightmapsStorage.GetStageCount();
    const double dLightingTime = bRelight ? g_LightmapsStorage.GetStage(nShown)->GetLightingTime() : 0.0;
    const int32_t R = GetLightmapResolution();
    // An empty rectangle marks a group that has no lumels yet.
    SIntRect rcGroup = {1, 1, 0, 0};
    CHeightFrame* pGroupFirst = nullptr;
    for (size_t i = 0; i < s.m_aHeightFrames.size(); ++i)
    {
        CHeightFrame& f = *s.m_aHeightFrames[i];
        f.m_aFastLightmaps.clear();
        if (pGroupFirst == nullptr)
            pGroupFirst = &f;
        // A frame that cannot be applied is skipped, but it may still be the last of its group, so
        // the group has to be closed here too.
        if (f.m_pDeltas == nullptr || !f.m_rcGrid.IsInside(grid) || f.m_rcGrid.IsEmpty())
        {
            if (f.m_bGroupWithNext == 0)
            {
                if (bRelight && !rcGroup.IsEmpty())
                    RelightGroup(*pGroupFirst, rcGroup, dLightingTime, f.m_dEnd);
                rcGroup = {1, 1, 0, 0};
                pGroupFirst = nullptr;
            }
            continue;
        }
        int32_t nLowest = 32767, nHighest = -32768, nMaxDelta = 0;
        for (int32_t y = f.m_rcGrid.y0; y < f.m_rcGrid.y1; ++y)
            for (int32_t x = f.m_rcGrid.x0; x < f.m_rcGrid.x1; ++x)
            {
                int16_t& h = g_pHeights[static_cast<ptrdiff_t>(y) * g_nHeightSide + x];
                int32_t& d = f.DeltaAt(x, y);
                if (bRestore)
                    d = static_cast<int32_t>(-static_cast<int64_t>(d));
                // With h = 32000 and d = 1000 the wanted height is 33000, t is 32767 and d is cut
                // to 767. Taking 767 out later gives exactly 32000 again; in a restore the missing
                // 233 is passed on.
                const int64_t nWanted = static_cast<int64_t>(h) + d;
                const int32_t t = static_cast<int32_t>(std::clamp<int64_t>(nWanted, -32768, 32767));
                nLowest = std::min<int32_t>(nLowest, std::min<int32_t>(h, t));
                nHighest = std::max<int32_t>(nHighest, std::max<int32_t>(h, t));
                const int32_t nBefore = h;
                d = t - nBefore;
                h = static_cast<int16_t>(t);
                // A restore hands what does not fit to the frames that follow at this vertex.
                if (bRestore && nWanted != t)
                    PassHeightExcess(s, static_cast<int32_t>(nWanted - t), x, y, &h,
                                     static_cast<int32_t>(i) + 1);
                nMaxDelta = std::max(nMaxDelta, std::abs(d));
            }
        // A restore keeps the value found when the sequence first started.
        if (!bRestore)
            f.m_nMaxDelta = nMaxDelta;
        // The bounds cover the ground both before and after the frame, hence every height between
        // them.
        f.m_fLowest = static_cast<float>(nLowest) * g_fHeightScale;
        f.m_fHighest = static_cast<float>(nHighest) * g_fHeightScale;
        // The grid now holds this frame and every earlier one: the group's ground as it will be.
        const SIntRect rcLumels = LightmapsStorage::GridRectToLumels(f.m_rcGrid, g_nGridCells, R);
        if (!rcLumels.IsEmpty())
            rcGroup = rcGroup.IsEmpty()
                          ? rcLumels
                          : SIntRect{std::min(rcGroup.x0, rcLumels.x0), std::min(rcGroup.y0, rcLumels.y0),
                                     std::max(rcGroup.x1, rcLumels.x1), std::max(rcGroup.y1, rcLumels.y1)};
        // A group is lit once, after its last frame is in the grid, and with that frame's end
        // time.
        if (f.m_bGroupWithNext == 0)
        {
            if (bRelight && !rcGroup.IsEmpty())
                RelightGroup(*pGroupFirst, rcGroup.Intersect({0, 0, R, R}), dLightingTime, f.m_dEnd);
            rcGroup = {1, 1, 0, 0};
            pGroupFirst = nullptr;
        }
    }
    for (size_t i = s.m_aHeightFrames.size(); i-- > 0;)
    {
        const CHeightFrame& f = *s.m_aHeightFrames[i];
        // This test must match the one in the first walk, or deltas would be taken out that were
        // never put in.
        if (f.m_pDeltas == nullptr || !f.m_rcGrid.IsInside(grid) || f.m_rcGrid.IsEmpty())
            continue;
        for (int32_t y = f.m_rcGrid.y0; y < f.m_rcGrid.y1; ++y)
            for (int32_t x = f.m_rcGrid.x0; x < f.m_rcGrid.x1; ++x)
            {
                int16_t& h = g_pHeights[static_cast<ptrdiff_t>(y) * g_nHeightSide + x];
                // A cut delta can reach 65535, beyond 16 bits, but the wrap cancels out: for a
                // step from -32768 to 32767 the delta casts to -1, and 32767 + 1 wraps back to
                // -32768.
                h = static_cast<int16_t>(h - static_cast<int16_t>(f.DeltaAt(x, y)));
            }
    }
    // Comes last, since the deltas were laid over the completed morphs.
    if (pMorphs != nullptr)
        pMorphs->RestoreAll();
}

void MorphScheduler::StartRestoreSequence()
{
    if (m_aPending.empty())
        return;
    std::unique_ptr<CMorphSequence> pRestore = std::move(m_aPending.front());
    // The emptied entry must go before StartSequence, because PassHeightExcess dereferences every
    // pending sequence.
    m_aPending.erase(m_aPending.begin());
    BuildRestorePictures(*pRestore);
    pRestore->m_dLifetime = -1.0; // a restore is never restored
    StartSequence(std::move(pRestore), true);
}
