/*
 * Holds and edits the timed colour and height changes of a terrain effect. SaveLoad runs one code
 * path for both directions, and when loading it checks rectangles, times and counts before they
 * size or index a block. While a sequence plays, TakeHeightExcess and TakeColorExcess fold what a
 * clamped value could not hold into the recorded deltas of later frames. MakeRestoreSequence then
 * moves the frames into a new sequence in reverse order, which leaves the old one empty. Frames
 * own their delta blocks, so a null block means the deltas are not there and the frame is skipped.
 */
#include "morphs/CMorphSequence.h"

#include "core/CBinaryFile.h"
#include "core/Raster.h"
#include "landscape/CHeightField.h"
#include "morphs/CBitmapMorph.h"
#include "things/CThingLink.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Loaded counts are at most what the bytes left could hold, at nMinBytes each.
bool CountFits(CBinaryFile& file, int32_t nCount, int64_t nMinBytes)
{
    // A negative remainder means the size is not known, and then just the sign of the count is
    // checked. Dividing instead of multiplying keeps a huge count from overflowing: with 100 bytes
    // left at 36 each, 2 passes and 3 fails.
    const int64_t nLeft = file.GetRemaining();
    return nCount >= 0 && (nLeft < 0 || nCount <= nLeft / nMinBytes);
}

// Catches NaN and infinity, which a plain range comparison would not reliably reject.
bool TimesAreFinite(const double* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}
// A lumel rectangle of a loaded frame: not empty and inside the lightmap.
bool FitsLightmap(const SIntRect& rc)
{
    const int32_t R = GetLightmapResolution();
    return !rc.IsEmpty() && rc.IsInside({0, 0, R, R});
}
} // namespace

CFastLightmap::~CFastLightmap()
{
    std::free(m_pPixels);
}

bool CFastLightmap::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadValue(m_rcLumels, bSave) || !file.SaveLoadValue(m_dTime, bSave))
        return false;
    // This has to come before the block is read, because the width and height taken from the
    // rectangle decide the size of that block.
    if (!bSave && (!FitsLightmap(m_rcLumels) || !std::isfinite(m_dTime)))
        return false;
    void* pPixels = m_pPixels;
    int32_t nPitch = m_rcLumels.GetWidth() * 4;
    if (!SaveLoadBitmap(file, bSave, m_rcLumels.GetWidth(), m_rcLumels.GetHeight(), 4, &pPixels, &nPitch))
        return false;
    m_pPixels = static_cast<uint8_t*>(pPixels);
    return file.SaveLoadMarker("CFastLightmap", bSave);
}

CColorFrame::~CColorFrame()
{
    // The picture can be handed on while the frame lives, so it is freed only while the flag is
    // set. The deltas stay with the frame in either case.
    if (m_bOwnsPixels != 0)
        std::free(m_pPixels);
    std::free(m_pDeltas);
}

bool CColorFrame::SaveLoad(CBinaryFile& file, bool bSave)
{
    // The times travel as one array of four, so their order here is part of the file format. On
    // loading they reach the members only after the checks.
    double adTimes[4] = {m_dStart, m_dEnd, m_dRestoreStart, m_dRestoreEnd};
    if (!file.SaveLoadValue(adTimes, bSave) || !file.SaveLoadValue(m_rcLumels, bSave))
        return false;
    if (!bSave)
    {
        if (!TimesAreFinite(adTimes, 4) || !FitsLightmap(m_rcLumels))
            return false;
        m_dStart = adTimes[0];
        m_dEnd = adTimes[1];
        m_dRestoreStart = adTimes[2];
        m_dRestoreEnd = adTimes[3];
        m_bOwnsPixels = 1;
    }
    const int32_t w = m_rcLumels.GetWidth(), h = m_rcLumels.GetHeight();
    void* pPixels = m_pPixels;
    if (!SaveLoadBitmap(file, bSave, w, h, 4, &pPixels, &m_nPitch))
        return false;
    m_pPixels = static_cast<uint8_t*>(pPixels);
    void* pDeltas = m_pDeltas;
    // Three 16-bit channels make 6 bytes a lumel. DeltaAt steps by the rectangle's width and knows
    // no pitch, so the rows must lie without padding.
    int32_t nDeltaPitch = w * 6;
    if (!SaveLoadBitmap(file, bSave, w, h, 6, &pDeltas, &nDeltaPitch))
        return false;
    m_pDeltas = static_cast<int16_t*>(pDeltas);
    return true;
}

CHeightFrame::~CHeightFrame()
{
    std::free(m_pDeltas);
}

bool CHeightFrame::SaveLoad(CBinaryFile& file, bool bSave)
{
    double adTimes[4] = {m_dStart, m_dEnd, m_dRestoreStart, m_dRestoreEnd};
    if (!file.SaveLoadValue(adTimes, bSave) || !file.SaveLoadInt(m_bGroupWithNext, bSave) ||
        !file.SaveLoadValue(m_rcGrid, bSave))
        return false;
    if (!bSave)
    {
        // A loaded frame is tied to the current height grid, so the grid must exist before height
        // frames are loaded.
        const SIntRect grid = {0, 0, g_nHeightSide, g_nHeightSide};
        if (!TimesAreFinite(adTimes, 4) || g_pHeights == nullptr || m_rcGrid.IsEmpty() ||
            !m_rcGrid.IsInside(grid))
            return false;
        m_dStart = adTimes[0];
        m_dEnd = adTimes[1];
        m_dRestoreStart = adTimes[2];
        m_dRestoreEnd = adTimes[3];
    }
    void* pDeltas = m_pDeltas;
    if (!SaveLoadBitmap(file, bSave, m_rcGrid.GetWidth(), m_rcGrid.GetHeight(), 4, &pDeltas, &m_nPitch))
        return false;
    // A frame without deltas is one whose morph has started and took them: the scheduler's load
    // checks that no frame still to start lacks them.
    m_pDeltas = static_cast<int32_t*>(pDeltas);
    // When loading, this starts at 0 for a new frame and is replaced by the count in the file.
    int32_t nFastLightmaps = static_cast<int32_t>(m_aFastLightmaps.size());
    if (!file.SaveLoadInt(m_nMaxDelta, bSave) || !file.SaveLoadValue(m_fLowest, bSave) ||
        !file.SaveLoadValue(m_fHighest, bSave) || !file.SaveLoadInt(nFastLightmaps, bSave))
        return false;
    if (!bSave && !CountFits(file, nFastLightmaps, 36))
        return false;
    for (int32_t i = 0; i < nFastLightmaps; ++i)
    {
        if (!bSave)
            m_aFastLightmaps.push_back(std::make_unique<CFastLightmap>());
        if (!m_aFastLightmaps[i]->SaveLoad(file, bSave))
            return false;
    }
    return file.SaveLoadMarker("CHeightFrame", bSave);
}

CMorphSequence::CMorphSequence() = default;

CMorphSequence::~CMorphSequence() = default;

// With nFirst at or past the end there is nothing to check and the answer is true.
bool CMorphSequence::HasHeightDeltasFrom(size_t nFirst) const
{
    for (size_t i = nFirst; i < m_aHeightFrames.size(); ++i)
        if (m_aHeightFrames[i]->m_pDeltas == nullptr)
            return false;
    return true;
}

// Frames A, B, C come out as C, B, A, so the newest change is taken back first. The restore times
// are copied as they stand, so negative ones must have been worked out before this call.
std::unique_ptr<CMorphSequence> CMorphSequence::MakeRestoreSequence()
{
    auto pRestore = std::make_unique<CMorphSequence>();
    for (auto it = m_aHeightFrames.rbegin(); it != m_aHeightFrames.rend(); ++it)
    {
        std::unique_ptr<CHeightFrame> pFrame = std::move(*it);
        pFrame->m_dStart = pFrame->m_dRestoreStart;
        pFrame->m_dEnd = pFrame->m_dRestoreEnd;
        pFrame->m_aFastLightmaps.clear();
        pRestore->m_aHeightFrames.push_back(std::move(pFrame));
    }
    m_aHeightFrames.clear();
    for (auto it = m_aColorFrames.rbegin(); it != m_aColorFrames.rend(); ++it)
    {
        std::unique_ptr<CColorFrame> pFrame = std::move(*it);
        pFrame->m_dStart = pFrame->m_dRestoreStart;
        pFrame->m_dEnd = pFrame->m_dRestoreEnd;
        pRestore->m_aColorFrames.push_back(std::move(pFrame));
    }
    m_aColorFrames.clear();
    pRestore->m_bAutoStart = 1;
    pRestore->m_bRestore = 1;
    // The last frame has no next one to group with, but it was the first frame before the reversal
    // and may still carry the flag.
    if (!pRestore->m_aHeightFrames.empty())
        pRestore->m_aHeightFrames.back()->m_bGroupWithNext = 0;
    return pRestore;
}

// The height is only read here; what changes is the deltas. A frame is expected to take the height
// from v to v - e, so lowering e by the excess gives the same end height as if nothing had been
// clamped. A negative nFirst counts as 0.
int32_t CMorphSequence::TakeHeightExcess(int32_t a, int32_t x, int32_t y, int16_t* pHeight, int32_t nFirst)
{
    int32_t v = *pHeight;
    for (size_t i = static_cast<size_t>(nFirst < 0 ? 0 : nFirst); i < m_aHeightFrames.size(); ++i)
    {
        CHeightFrame& frame = *m_aHeightFrames[i];
        const SIntRect& rc = frame.m_rcGrid;
        if (x < rc.x0 || x >= rc.x1 || y < rc.y0 || y >= rc.y1 || frame.m_pDeltas == nullptr)
            continue;
        int32_t& e = frame.DeltaAt(x, y);
        // Only a delta of the same sign can absorb the excess; a zero delta counts as positive.
        if ((e >= 0) != (a >= 0))
            continue;
        // With v = 32767, a = 100 and e = 300, g is 32567: e drops to 200 and nothing is left. The
        // sum is done in 64 bits because a and e may use the full 32-bit range.
        int64_t g = static_cast<int64_t>(v) + a - e;
        int32_t k = a;
        if (g < -32768 || g > 32767)
        {
            // The frame takes just the part that keeps its end height in range. With v = 32767, a
            // = 100 and e = 40, g is cut from 32827 to 32767, k is 40, e becomes 0 and 60 goes on
            // to the next frame.
            g = g < -32768 ? -32768 : 32767;
            k = static_cast<int32_t>(e + g - v);
        }
        if (k != 0)
            e -= k;
        v = static_cast<int32_t>(g);
        if (k == a)
            return 0;
        a -= k;
    }
    return a;
}

int32_t CMorphSequence::TakeColorExcess(int32_t a, int32_t x, int32_t y, int c, const int32_t* pValue,
                                        int32_t nFirst)
{
    // v follows the value as each later frame will leave it; the caller keeps its clamped value.
    int32_t v = *pValue;
    for (size_t i = static_cast<size_t>(nFirst < 0 ? 0 : nFirst); i < m_aColorFrames.size(); ++i)
    {
        CColorFrame& frame = *m_aColorFrames[i];
        const SIntRect& rc = frame.m_rcLumels;
        if (x < rc.x0 || x >= rc.x1 || y < rc.y0 || y >= rc.y1 || frame.m_pDeltas == nullptr)
            continue;
        int16_t& e = frame.DeltaAt(x, y)[c];
        if ((e >= 0) != (a >= 0))
            continue;
        // With v = 255, a = 20 and e = 50, g is 225 and e drops to 30. With e = 5, g would be 270
        // and is cut to 255, so k is 5 and 15 is passed on.
        int32_t g = v + a - e;
        int32_t k = a;
        if (g < 0 || g > 255)
        {
            g = g < 0 ? 0 : 255;
            k = e + g - v;
        }
        // After a cut the new delta is v - g, the difference of two channel values, so it fits in
        // 16 bits.
        if (k != 0)
            e = static_cast<int16_t>(e - k);
        v = g;
        if (k == a)
            return 0;
        a -= k;
    }
    return a;
}

// Colour frames come first, then height frames, the link and the flags, with markers between them
// to notice a stream that has slipped. A load that fails part way leaves the frames read so far in
// the sequence.
bool CMorphSequence::SaveLoad(CBinaryFile& file, bool bSave)
{
    int32_t nColorFrames = static_cast<int32_t>(m_aColorFrames.size());
    if (!file.SaveLoadInt(nColorFrames, bSave))
        return false;
    if (!bSave && !CountFits(file, nColorFrames, 64))
        return false;
    for (int32_t i = 0; i < nColorFrames; ++i)
    {
        if (!bSave)
            m_aColorFrames.push_back(std::make_unique<CColorFrame>());
        if (!m_aColorFrames[i]->SaveLoad(file, bSave))
            return false;
    }
    if (!file.SaveLoadMarker("CMorphSequence1", bSave))
        return false;
    int32_t nHeightFrames = static_cast<int32_t>(m_aHeightFrames.size());
    if (!file.SaveLoadInt(nHeightFrames, bSave))
        return false;
    if (!bSave && !CountFits(file, nHeightFrames, 64))
        return false;
    for (int32_t i = 0; i < nHeightFrames; ++i)
    {
        if (!bSave)
            m_aHeightFrames.push_back(std::make_unique<CHeightFrame>());
        if (!m_aHeightFrames[i]->SaveLoad(file, bSave))
            return false;
    }
    // The flag tells the reader whether a link record follows; a loaded value other than 0 counts
    // as yes.
    int32_t nLink = m_pLink != nullptr ? 1 : 0;
    if (!file.SaveLoadMarker("CMorphSequence2", bSave) || !file.SaveLoadInt(nLink, bSave))
        return false;
    if (!bSave)
        m_pLink = nLink != 0 ? std::make_unique<CThingLink>() : nullptr;
    if (m_pLink != nullptr && !m_pLink->SaveLoad(file, bSave))
        return false;
    // The lifetime is tested in both directions, so saving a sequence with an infinite or NaN
    // lifetime fails too.
    return file.SaveLoadInt(m_bAutoStart, bSave) && file.SaveLoadValue(m_dLifetime, bSave) &&
           std::isfinite(m_dLifetime) && file.SaveLoadInt(m_bRestore, bSave);
}
