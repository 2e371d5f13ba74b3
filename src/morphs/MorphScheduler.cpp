/*
 * Moves morph sequences through three places: the queue where they are built and wait, the single
 * playing slot, and the list of restores ordered by due time. Update turns the playing sequence's
 * due frames into colour and height morphs and advances one index for each kind. Once both indices
 * have passed their last frame, UpdateSequences retires the sequence, files a restore for it if it
 * has a lifetime, and then looks for the next one to start. All timing is measured on the clock
 * behind g_pfnMorphClock, with frame times counted from m_dPlayStart.
 */
#include "morphs/MorphScheduler.h"

#include "core/CBinaryFile.h"
#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "core/Raster.h"
#include "landscape/CHeightField.h"
#include "landscape/CLandscape.h"
#include "landscape/TerrainParameters.h"
#include "lightmaps/CLightmapProcessor.h"
#include "lightmaps/LightmapsStorage.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/CHeightMorph.h"
#include "morphs/CMorphSequence.h"
#include "morphs/MorphManager.h"
#include "things/CThingLink.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
int LoadedStageCount()
{
    return g_LightmapsStorage.GetStageCount();
}

// The stage the landscape shows now: the second of a cross-fade, else the first.
int32_t ShownStage(const CLandscape& landscape)
{
    return landscape.m_nStageB >= 0 ? landscape.m_nStageB : landscape.m_nStageA;
}

// Bounding rectangle of both. An empty argument is not ignored: {1, 1, 0, 0} with {5, 5, 9, 9}
// gives {1, 1, 9, 9}, so callers have to test for empty first.
SIntRect Union(const SIntRect& a, const SIntRect& b)
{
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
} // namespace

int (*g_pfnMorphStageCount)() = LoadedStageCount;

// An index of -1 means that nothing plays. Update's loops skip negative indices, and a load
// without a playing sequence insists on -1 in both.
MorphScheduler::MorphScheduler(CLandscape* pLandscape)
    : m_pLandscape(pLandscape), m_bBuilding(0), m_dPlayStart(1e10), m_nNextColor(-1), m_nNextHeight(-1)
{
}

// Defined here because the header only forward-declares CMorphSequence, and destroying the
// unique_ptrs needs the complete type.
MorphScheduler::~MorphScheduler() = default;

// The new sequence goes to the back of the queue, where the Add methods and EndSequence look for
// it. The flag keeps UpdateSequences from starting it while it stands alone in the queue and is
// still being filled.
void MorphScheduler::BeginSequence()
{
    m_bBuilding = 1;
    m_aQueue.push_back(std::make_unique<CMorphSequence>());
}

void MorphScheduler::AddHeightFrame(double dStart, double dEnd, double dRestoreStart, double dRestoreDuration,
                                    int32_t bGroupWithNext, const SIntRect& rc, int32_t* pDeltas,
                                    int32_t nPitch)
{
    if (m_aQueue.empty())
        return;
    auto pFrame = std::make_unique<CHeightFrame>();
    pFrame->m_dStart = dStart;
    pFrame->m_dEnd = dEnd;
    pFrame->m_dRestoreStart = dRestoreStart;
    // This field holds a duration until EndSequence adds the restore start to it, and stays one if
    // the sequence has no lifetime.
    pFrame->m_dRestoreEnd = dRestoreDuration;
    pFrame->m_bGroupWithNext = bGroupWithNext;
    pFrame->m_rcGrid = rc;
    pFrame->m_pDeltas = pDeltas;
    pFrame->m_nPitch = nPitch;
    m_aQueue.back()->m_aHeightFrames.push_back(std::move(pFrame));
}

void MorphScheduler::AddColorFrame(double dStart, double dEnd, double dRestoreStart, double dRestoreDuration,
                                   const SIntRect& rc, uint8_t* pPixels, int32_t nPitch, bool bCopy,
                                   bool bOwns)
{
    if (m_aQueue.empty() || rc.IsEmpty())
    {
        // A rejected picture is freed here if the caller gave it away. With bCopy the buffer still
        // belongs to the caller and is left alone.
        if (bOwns && !bCopy)
            std::free(pPixels);
        return;
    }
    auto pFrame = std::make_unique<CColorFrame>();
    pFrame->m_dStart = dStart;
    pFrame->m_dEnd = dEnd;
    pFrame->m_dRestoreStart = dRestoreStart;
    pFrame->m_dRestoreEnd = dRestoreDuration;
    pFrame->m_rcLumels = rc;
    if (bCopy && pPixels != nullptr)
    {
        const int32_t w = rc.GetWidth(), h = rc.GetHeight();
        // The copy is packed without gaps between rows, so its pitch is the width times 4 whatever
        // the source pitch was.
        pFrame->m_pPixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
        CopyPixelRect(4, h, pFrame->m_pPixels, w * 4, pPixels, nPitch, w);
        pFrame->m_nPitch = w * 4;
        pFrame->m_bOwnsPixels = 1;
    }
    else
    {
        pFrame->m_pPixels = pPixels;
        pFrame->m_nPitch = nPitch;
        pFrame->m_bOwnsPixels = bOwns ? 1 : 0;
    }
    m_aQueue.back()->m_aColorFrames.push_back(std::move(pFrame));
}

CMorphSequence* MorphScheduler::EndSequence(int32_t bAutoStart, double dLifetime, const CThingLink* pLink)
{
    m_bBuilding = 0;
    if (m_aQueue.empty())
        return nullptr;
    CMorphSequence& q = *m_aQueue.back();
    q.m_dLifetime = dLifetime;
    q.m_bAutoStart = bAutoStart;
    if (pLink != nullptr)
        q.m_pLink = std::make_unique<CThingLink>(*pLink);
    // Discarding destroys the sequence together with the frames added so far, and the caller gets
    // the same null as for an auto-started one. GetQueueCount before and after the call tells the
    // two apart.
    if ((q.m_aHeightFrames.empty() && q.m_aColorFrames.empty()) || g_pfnMorphStageCount() <= 0)
    {
        m_aQueue.pop_back();
        return nullptr;
    }
    // The last height frame has no successor to be grouped with, whatever the caller passed.
    if (!q.m_aHeightFrames.empty())
        q.m_aHeightFrames.back()->m_bGroupWithNext = 0;
    if (dLifetime >= 0.0)
    {
        // Restores run last frame first; equal restore starts are kept apart by a microsecond a place.
        double d = -1.0;
        if (!q.m_aHeightFrames.empty())
            d = std::max(d, q.m_aHeightFrames.back()->m_dEnd);
        if (!q.m_aColorFrames.empty())
            d = std::max(d, q.m_aColorFrames.back()->m_dEnd);
        // Mirrors the frames in time around d, the later end of the two last frames. Frames of
        // 0-4, 4-8 and 8-12 seconds with negative restore times give d = 12 and restore at 8-12,
        // 4-8 and 0-4, the earlier two shifted by 2 and 1 microseconds. Start and duration are
        // derived separately, so a caller may set just one of them.
        auto deriveTimes = [d](auto& aFrames)
        {
            const size_t n = aFrames.size();
            for (size_t i = n; i-- > 0;)
            {
                auto& f = *aFrames[i];
                if (f.m_dRestoreStart < 0.0)
                    f.m_dRestoreStart = d - f.m_dEnd;
                f.m_dRestoreStart += static_cast<double>(n - i - 1) * 1e-6;
                // The duration has to be settled before the start is added, since the sum turns
                // the field into an end time.
                if (f.m_dRestoreEnd < 0.0)
                    f.m_dRestoreEnd = f.m_dEnd - f.m_dStart;
                f.m_dRestoreEnd += f.m_dRestoreStart;
            }
        };
        deriveTimes(q.m_aHeightFrames);
        deriveTimes(q.m_aColorFrames);
    }
    // The queue keeps ownership. The returned pointer serves for CanStart and RemoveSequence and
    // dangles once the sequence is removed.
    return bAutoStart != 0 ? nullptr : &q;
}

bool MorphScheduler::CanStart(const CMorphSequence* pSequence) const
{
    const double dNow = g_pfnMorphClock();
    // Applies the conditions UpdateSequences sets for auto-started sequences: nothing plays, this
    // one is at the front and no restore is due. pSequence is dereferenced only after it has
    // matched the front of the queue.
    return m_pPlaying == nullptr && !m_aQueue.empty() && m_aQueue.front().get() == pSequence &&
           (m_aPending.empty() || m_aPending.front()->m_dLifetime > dNow) && IsSequenceReady(*pSequence);
}

// Tests nothing but an empty queue. Whether another sequence plays and whether this one is ready
// must be settled beforehand, through CanStart or as UpdateSequences does.
void MorphScheduler::StartFirst()
{
    if (m_aQueue.empty())
        return;
    std::unique_ptr<CMorphSequence> pFirst = std::move(m_aQueue.front());
    m_aQueue.erase(m_aQueue.begin());
    StartSequence(std::move(pFirst), false);
}

// Searches the queue alone, so a sequence that already plays or waits as a restore is not
// affected. Erasing the entry deletes the sequence.
void MorphScheduler::RemoveSequence(CMorphSequence* pSequence)
{
    const auto it = std::find_if(m_aQueue.begin(), m_aQueue.end(),
                                 [pSequence](const auto& p) { return p.get() == pSequence; });
    if (it != m_aQueue.end())
        m_aQueue.erase(it);
}

bool MorphScheduler::IsSequenceReady(const CMorphSequence& sequence) const
{
    if (m_pLandscape == nullptr)
        return true;
    const BitmapMorphManager* pBitmaps = m_pLandscape->m_pBitmapMorphManager;
    if (!sequence.m_aHeightFrames.empty())
    {
        if (m_pLandscape->m_nStageA >= 0 && m_pLandscape->m_nStageB >= 0)
            return false; // a cross-fade runs
        // Height or light morphs still running must end before the first height frame would. At
        // clock 100 with a first frame ending at 4 the limit is 104: a morph ending at 103 lets
        // the sequence start, one ending at 104 holds it back.
        const double dLimit = g_pfnMorphClock() + sequence.m_aHeightFrames.front()->m_dEnd;
        const MorphManager* pMorphs = m_pLandscape->m_pMorphManager;
        if (pMorphs != nullptr && pMorphs->GetLastEndTime() >= dLimit)
            return false;
        if (pBitmaps != nullptr && pBitmaps->GetLastLightMorphEndTime() >= dLimit)
            return false;
    }
    // A restore's colours are computed from the ground as it will be: nothing may colour it meanwhile.
    return sequence.m_aColorFrames.empty() || pBitmaps == nullptr || !pBitmaps->HasRestoreColorMorph();
}

// Releases every frame whose start has come, so a long gap between two calls hands out several at
// once. End times already past are raised to the present, and a late frame then takes effect at
// once instead of ending before it began.
void MorphScheduler::Update()
{
    if (m_pPlaying == nullptr || m_pLandscape == nullptr)
        return;
    CMorphSequence& s = *m_pPlaying;
    const double dNow = g_pfnMorphClock();
    const bool bKeep = s.m_dLifetime >= 0.0;
    BitmapMorphManager* pBitmaps = m_pLandscape->m_pBitmapMorphManager;
    const int32_t nColors = static_cast<int32_t>(s.m_aColorFrames.size());
    while (m_nNextColor >= 0 && m_nNextColor < nColors &&
           m_dPlayStart + s.m_aColorFrames[m_nNextColor]->m_dStart <= dNow)
    {
        // The morph may be given the address of this frame's m_pDeltas. Frames are held by
        // unique_ptr, so that address survives changes to the vector, but it is valid only as long
        // as the frame itself.
        CColorFrame& c = *s.m_aColorFrames[m_nNextColor];
        // With a lifetime the morph records what it changed in the frame, for the restore.
        if (pBitmaps != nullptr && c.m_pPixels != nullptr)
            pBitmaps->AddMorph(c.m_rcLumels, true, std::max(dNow, m_dPlayStart + c.m_dEnd), c.m_pPixels,
                               c.m_nPitch, false, c.m_bOwnsPixels != 0, bKeep ? &c.m_pDeltas : nullptr,
                               s.m_bRestore);
        else if (c.m_bOwnsPixels != 0)
            std::free(c.m_pPixels);
        c.m_pPixels = nullptr; // the morph has them now
        ++m_nNextColor;
    }
    if (m_pLandscape->m_pMorphManager == nullptr)
        return;
    const int32_t nFrames = static_cast<int32_t>(s.m_aHeightFrames.size());
    while (m_nNextHeight >= 0 && m_nNextHeight < nFrames &&
           m_dPlayStart + s.m_aHeightFrames[m_nNextHeight]->m_dStart <= dNow)
    {
        CHeightFrame& f = *s.m_aHeightFrames[m_nNextHeight];
        // The last frame rebuilds the navigation obstacles over everything the sequence changed.
        SIntRect rcObstacles = {1, 1, 0, 0};
        // Taken over all frames of the sequence, so every height morph gets the same maximum and
        // not just its own frame's. The obstacle rectangle stays empty except for the last frame.
        int32_t nMaxDelta = -1;
        for (const auto& p : s.m_aHeightFrames)
        {
            nMaxDelta = std::max(nMaxDelta, p->m_nMaxDelta);
            if (m_nNextHeight == nFrames - 1)
                rcObstacles = rcObstacles.IsEmpty() ? p->m_rcGrid : Union(rcObstacles, p->m_rcGrid);
        }
        m_pLandscape->m_pMorphManager->AddMorph(f.m_rcGrid, std::max(dNow, m_dPlayStart + f.m_dEnd),
                                                f.m_pDeltas, f.m_nPitch, bKeep, rcObstacles, nMaxDelta,
                                                s.m_pLink.get());
        if (!bKeep)
            f.m_pDeltas = nullptr; // the morph owns them now
        // The group's quick relighting shows while the heights move; the processor relights the
        // shown stage there properly (with shadows) once the heights have settled.
        CLightmapProcessor* pProcessor = g_LightmapsStorage.GetProcessor();
        // Each quick picture is either handed to a morph, which then owns it, or freed here;
        // clearing the pointer afterwards keeps it from being used twice.
        for (const auto& pFast : f.m_aFastLightmaps)
        {
            if (pBitmaps != nullptr && pFast->m_pPixels != nullptr)
                pBitmaps->AddMorph(pFast->m_rcLumels, false, std::max(dNow, m_dPlayStart + pFast->m_dTime),
                                   pFast->m_pPixels, pFast->m_rcLumels.GetWidth() * 4, false, true, nullptr,
                                   0);
            else
                std::free(pFast->m_pPixels);
            pFast->m_pPixels = nullptr;
            if (pProcessor != nullptr)
                pProcessor->InvalidateRect(ShownStage(*m_pLandscape), pFast->m_rcLumels);
        }
        // Every stage recomputes the changed ground properly once the morph is released.
        if (pProcessor != nullptr)
        {
            float fX0, fY0, fX1, fY1;
            // A grid vertex is a corner of the cells on both sides of it, so the changed area
            // reaches one vertex further each way. Vertices 10 to 13 (x0 = 10, x1 = 14) affect the
            // ground from 9 to 14.
            GridToWorld(fX0, fY0, f.m_rcGrid.x0 - 1, f.m_rcGrid.y0 - 1);
            GridToWorld(fX1, fY1, f.m_rcGrid.x1, f.m_rcGrid.y1);
            // Keeps the box at least 0.1 high, even where the lowest and highest heights are
            // equal.
            const float fZ0 = std::min(f.m_fLowest, f.m_fHighest - 0.1f), fZ1 = f.m_fHighest;
            pProcessor->MarkCasterDirty(CVector3((fX0 + fX1) * 0.5f, (fY0 + fY1) * 0.5f, (fZ0 + fZ1) * 0.5f),
                                        CMatrix3(),
                                        CVector3((fX1 - fX0) * 0.5f, (fY1 - fY0) * 0.5f, (fZ1 - fZ0) * 0.5f));
        }
        ++m_nNextHeight;
    }
}

void MorphScheduler::ReleaseThings()
{
    if (m_pPlaying != nullptr && m_pPlaying->m_pLink != nullptr)
        m_pPlaying->m_pLink->Release();
    for (auto* pList : {&m_aQueue, &m_aPending})
        for (const auto& p : *pList)
            if (p->m_pLink != nullptr)
                p->m_pLink->Release();
}

void MorphScheduler::UpdateSequences()
{
    // Links are checked before anything is started below, in all three places a sequence can wait
    // or play.
    if (m_pPlaying != nullptr && m_pPlaying->m_pLink != nullptr)
        m_pPlaying->m_pLink->ReleaseIfRemoved();
    for (auto* pList : {&m_aQueue, &m_aPending})
        for (const auto& p : *pList)
            if (p->m_pLink != nullptr)
                p->m_pLink->ReleaseIfRemoved();
    const double dNow = g_pfnMorphClock();
    // Both indices past the end mean that all frames have been handed out, though their morphs may
    // still be running. The casts keep the comparison signed: against an unsigned size, -1 would
    // count as huge and look finished.
    if (m_pPlaying != nullptr && m_nNextHeight >= static_cast<int32_t>(m_pPlaying->m_aHeightFrames.size()) &&
        m_nNextColor >= static_cast<int32_t>(m_pPlaying->m_aColorFrames.size()))
    {
        if (m_pPlaying->m_dLifetime >= 0.0)
        {
            std::unique_ptr<CMorphSequence> pRestore = m_pPlaying->MakeRestoreSequence();
            // For a pending restore m_dLifetime is a point on the clock, no longer a duration: a
            // sequence started at 100 with a lifetime of 40 is due back at 140.
            pRestore->m_dLifetime = m_dPlayStart + m_pPlaying->m_dLifetime;
            // Inserting before the first later entry keeps the list sorted, with equal due times
            // in order of arrival. The tests for due restores read only the front and rely on
            // this.
            const auto it =
                std::find_if(m_aPending.begin(), m_aPending.end(),
                             [&](const auto& p) { return p->m_dLifetime > pRestore->m_dLifetime; });
            m_aPending.insert(it, std::move(pRestore));
        }
        // Nothing plays: the indices go back to their unset value, which saves check for.
        m_pPlaying.reset();
        m_nNextColor = m_nNextHeight = -1;
    }
    // Computed once for both starts below. A due restore therefore blocks queued sequences even
    // while it still waits for colour morphs to finish.
    const bool bPendingDue = !m_aPending.empty() && dNow >= m_aPending.front()->m_dLifetime;
    const BitmapMorphManager* pBitmaps =
        m_pLandscape != nullptr ? m_pLandscape->m_pBitmapMorphManager : nullptr;
    if (m_pPlaying == nullptr && bPendingDue && IsSequenceReady(*m_aPending.front()) &&
        (pBitmaps == nullptr || !pBitmaps->HasColorMorph()))
        StartRestoreSequence();
    if (m_pPlaying == nullptr && !m_aQueue.empty() && m_aQueue.front()->m_bAutoStart != 0 && !bPendingDue &&
        !(m_bBuilding != 0 && m_aQueue.size() == 1) && IsSequenceReady(*m_aQueue.front()))
        StartFirst();
}

bool MorphScheduler::IsBusy(double dNow) const
{
    if (m_pPlaying != nullptr && m_nNextHeight < static_cast<int32_t>(m_pPlaying->m_aHeightFrames.size()))
        return true;
    // Queued sequences count only if they change heights; those with colour frames alone do not
    // make the scheduler busy.
    for (const auto& p : m_aQueue)
        if (!p->m_aHeightFrames.empty())
            return true;
    return !m_aPending.empty() && dNow + 20.0 >= m_aPending.front()->m_dLifetime;
}

bool MorphScheduler::IsReady(double dDayTime) const
{
    if (g_pfnMorphStageCount() <= 0 || m_pLandscape == nullptr)
        return true;
    int nShownThen = -1;
    // The day time is in seconds and may exceed a day: 90000 is 25 hours and wraps to 1.
    g_LightmapsStorage.FindStagesAroundTime(std::fmod(dDayTime * (1.0 / 3600.0), 24.0), &nShownThen, nullptr);
    return nShownThen == ShownStage(*m_pLandscape) || !IsBusy(g_pfnMorphClock());
}

// Loading drops the present state first and fills the members as it reads, so after a false return
// they may be partly loaded. The order of fields and markers is the file format, shared by both
// directions.
bool MorphScheduler::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!bSave)
    {
        m_aQueue.clear();
        m_aPending.clear();
        m_pPlaying.reset();
        m_bBuilding = 0;
    }
    for (auto* pList : {&m_aQueue, &m_aPending})
    {
        int32_t nCount = static_cast<int32_t>(pList->size());
        if (!file.SaveLoadInt(nCount, bSave))
            return false;
        // A sequence takes at least 32 bytes: no count may promise more than the bytes left.
        const int64_t nLeft = file.GetRemaining();
        // With 320 bytes left at most 10 sequences are accepted, which stops a damaged count
        // before anything is allocated for it. A negative nLeft turns this bound off.
        if (!bSave && (nCount < 0 || (nLeft >= 0 && nCount > nLeft / 32)))
            return false;
        for (int32_t i = 0; i < nCount; ++i)
        {
            if (!bSave)
                pList->push_back(std::make_unique<CMorphSequence>());
            if (!(*pList)[i]->SaveLoad(file, bSave))
                return false;
        }
    }
    int32_t bPlaying = m_pPlaying != nullptr ? 1 : 0;
    if (!file.SaveLoadMarker("CMorphScheduler1", bSave) || !file.SaveLoadInt(bPlaying, bSave))
        return false;
    if (bPlaying != 0)
    {
        if (!bSave)
            m_pPlaying = std::make_unique<CMorphSequence>();
        if (!m_pPlaying->SaveLoad(file, bSave))
            return false;
    }
    if (!file.SaveLoadMarker("CMorphScheduler2", bSave) || !file.SaveLoadValue(m_dPlayStart, bSave) ||
        !file.SaveLoadInt(m_nNextColor, bSave) || !file.SaveLoadInt(m_nNextHeight, bSave))
        return false;
    if (bSave)
        return true;
    // The frame indices name frames of the playing sequence (one past the last when all are out).
    if (!std::isfinite(m_dPlayStart))
        return false;
    // Every height frame still to be turned into a morph needs its deltas. A sequence without a
    // lifetime (a restore, for one) hands them to its morphs as its frames start, so its started
    // frames have none; a kept sequence's frames keep theirs for its restore.
    for (const auto* pList : {&m_aQueue, &m_aPending})
        for (const auto& p : *pList)
            if (!p->HasHeightDeltasFrom(0))
                return false;
    // Without a playing sequence both indices must hold their unset value, or Update and
    // UpdateSequences would later start from a meaningless position.
    if (m_pPlaying == nullptr)
        return m_nNextColor == -1 && m_nNextHeight == -1;
    if (m_nNextColor < 0 || m_nNextColor > static_cast<int32_t>(m_pPlaying->m_aColorFrames.size()) ||
        m_nNextHeight < 0 || m_nNextHeight > static_cast<int32_t>(m_pPlaying->m_aHeightFrames.size()))
        return false;
    return m_pPlaying->HasHeightDeltasFrom(
        m_pPlaying->m_dLifetime >= 0.0 ? 0 : static_cast<size_t>(m_nNextHeight));
}

// Finds the frame by comparing addresses, playing sequence first. Frame 3 of the playing sequence
// gives 0xC0000003, frame 5 of pending sequence 2 gives 0x80020005. Queued sequences are not
// searched, as Update lends out delta fields of the playing one only.
uint32_t MorphScheduler::EncodeDeltaLink(int16_t** ppDeltas) const
{
    if (ppDeltas == nullptr)
        return 0;
    if (m_pPlaying != nullptr)
        for (size_t i = 0; i < m_pPlaying->m_aColorFrames.size() && i < 65536; ++i)
            if (&m_pPlaying->m_aColorFrames[i]->m_pDeltas == ppDeltas)
                return 0xC0000000u | static_cast<uint32_t>(i);
    for (size_t s = 0; s < m_aPending.size() && s < 32768; ++s)
        for (size_t i = 0; i < m_aPending[s]->m_aColorFrames.size() && i < 65536; ++i)
            if (&m_aPending[s]->m_aColorFrames[i]->m_pDeltas == ppDeltas)
                return 0x80000000u | static_cast<uint32_t>(s) << 16 | static_cast<uint32_t>(i);
    return 0;
}

// Looks the numbers up in the lists as they stand now, so a saved link can be resolved only after
// SaveLoad has rebuilt the playing and pending sequences in their saved order. 0x80020005 splits
// into frame 5 and pending sequence 2.
int16_t** MorphScheduler::DecodeDeltaLink(uint32_t dwLink, SIntRect* pLumels) const
{
    if ((dwLink & 0x80000000u) == 0)
        return nullptr;
    const size_t i = dwLink & 0xFFFFu;
    const CMorphSequence* pSequence = nullptr;
    // Only a sequence with a lifetime lends its frames to colour morphs: any other is deleted when
    // it has played, and a link into it would outlive it.
    if ((dwLink & 0x40000000u) != 0)
        pSequence = m_pPlaying != nullptr && m_pPlaying->m_dLifetime >= 0.0 ? m_pPlaying.get() : nullptr;
    else if (const size_t s = (dwLink >> 16) & 0x7FFFu; s < m_aPending.size())
        pSequence = m_aPending[s].get();
    if (pSequence == nullptr || i >= pSequence->m_aColorFrames.size())
        return nullptr;
    // The rectangle is written only when the link resolves; on a null return the caller's value is
    // unchanged.
    if (pLumels != nullptr)
        *pLumels = pSequence->m_aColorFrames[i]->m_rcLumels;
    return &pSequence->m_aColorFrames[i]->m_pDeltas;
}
