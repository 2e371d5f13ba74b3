/*
 * Runs the height morphs as a doubly linked list from oldest to newest and keeps the grid heights
 * and the error map in step with them. AddMorph measures the final shape by briefly completing
 * every morph on the grid, then appends the new one at fraction 0. Update, called per frame,
 * finishes due morphs from the front and advances the others. Each morph's m_fApplied says how
 * much of its delta the heights hold, and the passes that complete, remove and reapply deltas
 * depend on it staying unchanged between them. For a save the deltas are taken out and put back,
 * and loaded morphs affect the heights only once ReapplyAfterLoad has run.
 */
#include "morphs/MorphManager.h"

#include "core/CBinaryFile.h"
#include "core/Raster.h"
#include "landscape/CErrorMap.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/CLocalVariance.h"
#include "landscape/LandFile.h"
#include "morphs/CHeightMorph.h"
#include "things/CThing.h"
#include "things/CThingLink.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace
{
// The list is stored without a count: the reader looks at the tag before each record to see
// whether another morph follows or the list is over.
constexpr int32_t MORPH_FOLLOWS = 123;
constexpr int32_t MORPHS_END = 231;

// The whole morph between two fractions on the grid, nothing recorded.
void ApplyOnGrid(const CHeightMorph& morph, float fFrom, float fTo)
{
    int16_t* pHeights = nullptr;
    int32_t nStride = 0;
    g_HeightField.GetCellPointer(morph.m_rcGrid.x0, morph.m_rcGrid.y0, morph.m_rcGrid.x1, morph.m_rcGrid.y1,
                                 pHeights, nStride, false);
    morph.ApplyDelta(morph.m_rcGrid, pHeights, nStride, fFrom, fTo);
}

// The local variances share the error map's levels: never more than the grid has.
int32_t VarianceLevels()
{
    // With 9 height levels, a page level of 0 gives 1, 5 stays 5 and 12 gives 9.
    const int32_t nLevels = g_LandHeader.m_nPageLevel;
    return nLevels < 1 ? 1 : (nLevels > g_nHeightLevels ? g_nHeightLevels : nLevels);
}
} // namespace

MorphManager::MorphManager() : m_pFirst(nullptr), m_pLast(nullptr) {}

MorphManager::~MorphManager()
{
    DeleteAll();
}

void MorphManager::DeleteAll()
{
    // Unlink moves m_pFirst on, which is what ends the loop. The heights keep whatever part of
    // each delta they hold.
    while (m_pFirst != nullptr)
    {
        CHeightMorph* pMorph = m_pFirst;
        Unlink(pMorph);
        delete pMorph;
    }
}

// In an empty list the morph becomes both first and last. Callers append in order of creation, and
// the finishing order rests on that.
void MorphManager::Append(CHeightMorph* pMorph)
{
    pMorph->m_pPrev = m_pLast;
    pMorph->m_pNext = nullptr;
    (m_pLast != nullptr ? m_pLast->m_pNext : m_pFirst) = pMorph;
    m_pLast = pMorph;
}

// Where a neighbour is missing, the matching end of the list is moved instead, so this works for
// the first, last or sole morph.
void MorphManager::Unlink(CHeightMorph* pMorph)
{
    (pMorph->m_pPrev != nullptr ? pMorph->m_pPrev->m_pNext : m_pFirst) = pMorph->m_pNext;
    (pMorph->m_pNext != nullptr ? pMorph->m_pNext->m_pPrev : m_pLast) = pMorph->m_pPrev;
    pMorph->m_pPrev = pMorph->m_pNext = nullptr;
}

int32_t MorphManager::GetCount() const
{
    int32_t n = 0;
    for (const CHeightMorph* p = m_pFirst; p != nullptr; p = p->m_pNext)
        ++n;
    return n;
}

CHeightMorph* MorphManager::AddMorph(const SIntRect& rc, double dEndTime, int32_t* pData, int32_t nPitch,
                                     bool bCopy, const SIntRect& rcObstacles, int32_t nMaxDelta,
                                     const CThingLink* pLink)
{
    CHeightMorph* pMorph = new CHeightMorph;
    pMorph->m_rcGrid = rc;
    pMorph->m_dEndTime = dEndTime;
    pMorph->m_dStartTime = g_pfnMorphClock();
    pMorph->m_fApplied = 0.0f;
    pMorph->m_rcObstacles = rcObstacles;
    pMorph->m_nMaxDelta = nMaxDelta;
    if (pLink != nullptr)
        pMorph->m_pLink = new CThingLink(*pLink);
    if (bCopy)
    {
        // The copy is packed to the width of the rectangle, whatever padding the source rows have.
        const int32_t nWidth = rc.GetWidth(), nRows = rc.GetHeight();
        pMorph->m_nPitch = nWidth * 4;
        pMorph->m_pData = static_cast<int32_t*>(std::malloc(static_cast<size_t>(nWidth) * nRows * 4));
        CopyPixelRect(4, nRows, pMorph->m_pData, pMorph->m_nPitch, pData, nPitch, nWidth);
    }
    else
    {
        // From here the morph owns the block and the caller must not free it.
        pMorph->m_pData = pData;
        pMorph->m_nPitch = nPitch;
    }
    // The variance is that of the final shape with every older morph complete; the grid comes back
    // exactly as it was (0 -> 1 -> 0 moves the exact low 16 bits both ways).
    CompleteAll();
    ApplyOnGrid(*pMorph, 0.0f, 1.0f);
    pMorph->m_pVariance = new CLocalVariance;
    pMorph->m_pVariance->Compute(rc.x0, rc.y0, rc.x1, rc.y1, VarianceLevels());
    ApplyOnGrid(*pMorph, 1.0f, 0.0f);
    RestoreAll();
    // Appending has to wait until RestoreAll is done. That pass would otherwise take the new morph
    // from 1 to 0 again and subtract its delta a second time.
    Append(pMorph);
    if (g_ErrorMap.IsBuilt())
        g_ErrorMap.ApplyVariance(*pMorph->m_pVariance);
    return pMorph;
}

void MorphManager::Update()
{
    // One reading of the clock serves the whole update, so every morph is judged and advanced at
    // the same moment.
    const double dNow = g_pfnMorphClock();
    for (CHeightMorph* p = m_pFirst; p != nullptr; p = p->m_pNext)
        p->DropRemovedThings();
    bool bFinishedAny = false;
    // Only the oldest morph is tested. If the oldest ends at 5 and the next at 3, nothing finishes
    // at time 4; the second waits and is advanced past its end below.
    while (m_pFirst != nullptr && m_pFirst->m_dEndTime <= dNow)
    {
        CHeightMorph* pMorph = m_pFirst;
        if (g_ErrorMap.IsBuilt())
        {
            // Only the first morph to end in this call gets the marking pass over all younger
            // morphs; others ending in the same call are written directly.
            if (!bFinishedAny)
            {
                for (CHeightMorph* p = m_pLast; p != pMorph; p = p->m_pPrev)
                    g_ErrorMap.ApplyVarianceMarked(*p->m_pVariance);
                g_ErrorMap.WriteUnmarked(*pMorph->m_pVariance);
            }
            else
                g_ErrorMap.WriteVariance(*pMorph->m_pVariance);
        }
        bFinishedAny = true;
        // The morph must finish and release its things before it is deleted, because its
        // destructor drops the references without giving the shadows back to the lightmaps.
        pMorph->Finish();
        // The navigation map is rebuilt by the obstacle code of the units subsystem, which this build
        // does not have yet: m_rcObstacles is kept and saved for it.
        pMorph->ReleaseThings();
        Unlink(pMorph);
        delete pMorph;
    }
    // The morphs still running are applied again over what the finished ones wrote, so the map
    // stays raised for them.
    if (bFinishedAny && g_ErrorMap.IsBuilt())
        for (CHeightMorph* p = m_pFirst; p != nullptr; p = p->m_pNext)
            g_ErrorMap.ApplyVariance(*p->m_pVariance);
    for (CHeightMorph* p = m_pFirst; p != nullptr; p = p->m_pNext)
        p->Update(dNow);
}

// This is the end of the morph created last, not the latest end: with ends 9 and then 5 it returns
// 5.
double MorphManager::GetLastEndTime() const
{
    return m_pLast != nullptr ? m_pLast->m_dEndTime : -1e10;
}

// m_fApplied is left alone so that RestoreAll knows where to return to. The two calls belong
// together, with no Update, AddMorph or removal between them.
void MorphManager::CompleteAll()
{
    for (CHeightMorph* p = m_pFirst; p != nullptr; p = p->m_pNext)
        ApplyOnGrid(*p, p->m_fApplied, 1.0f);
}

void MorphManager::RestoreAll()
{
    for (CHeightMorph* p = m_pLast; p != nullptr; p = p->m_pPrev)
        ApplyOnGrid(*p, 1.0f, p->m_fApplied);
}

// A morph at fraction 0.25 with a delta of 100 adds about 75, the part the grid does not hold yet.
void MorphManager::AddRemainingDeltas(const SIntRect& rc, int16_t* pHeights, int32_t nPitch) const
{
    for (const CHeightMorph* p = m_pFirst; p != nullptr; p = p->m_pNext)
        p->ApplyDelta(rc, pHeights, nPitch, p->m_fApplied, 1.0f);
}

// The fractions stay in the morphs, and ReapplyAfterSave needs them to bring the heights back.
// Calling this twice in a row would subtract the deltas twice.
void MorphManager::RemoveAllForSave()
{
    for (CHeightMorph* p = m_pLast; p != nullptr; p = p->m_pPrev)
    {
        ApplyOnGrid(*p, p->m_fApplied, 0.0f);
        if (g_ErrorMap.IsBuilt())
            g_ErrorMap.ApplyVarianceMarked(*p->m_pVariance);
    }
}

void MorphManager::ReapplyAfterSave()
{
    for (CHeightMorph* p = m_pFirst; p != nullptr; p = p->m_pNext)
    {
        ApplyOnGrid(*p, 0.0f, p->m_fApplied);
        if (g_ErrorMap.IsBuilt())
            g_ErrorMap.ApplyVariance(*p->m_pVariance);
    }
}

// Saved heights hold nothing of the running morphs, so a load starts from fraction 0 just as the
// end of a save does. The pyramid follows in a second pass, when overlapping morphs are all in the
// heights.
void MorphManager::ReapplyAfterLoad()
{
    ReapplyAfterSave();
    for (CHeightMorph* p = m_pFirst; p != nullptr; p = p->m_pNext)
        UpdateHeightPyramid(p->m_rcGrid.x0, p->m_rcGrid.y0, p->m_rcGrid.x1, p->m_rcGrid.y1);
}

// The morphs stay in the list and go on changing the heights, but without the things they held.
void MorphManager::ReleaseThings()
{
    for (CHeightMorph* p = m_pFirst; p != nullptr; p = p->m_pNext)
        p->ReleaseThings();
}

bool MorphManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("MorphManager1", bSave))
        return false;
    if (bSave)
    {
        for (CHeightMorph* p = m_pFirst; p != nullptr; p = p->m_pNext)
            if (!file.WriteInt(MORPH_FOLLOWS) || !p->SaveLoad(file, true))
                return false;
        return file.WriteInt(MORPHS_END) && file.WriteMarker("MorphManager3");
    }
    // Records were written oldest first, so appending them as they are read restores the finishing
    // order. Loading adds to the list as it stands, and a failure inside this loop empties all of
    // it.
    for (;;)
    {
        int32_t nTag = 0;
        if (!file.ReadInt(nTag))
        {
            DeleteAll();
            return false;
        }
        if (nTag == MORPHS_END)
        {
            if (file.CheckMarker("MorphManager3"))
                return true;
            DeleteAll();
            return false;
        }
        if (nTag != MORPH_FOLLOWS)
        {
            DeleteAll();
            return false;
        }
        CHeightMorph* pMorph = new CHeightMorph;
        if (!pMorph->SaveLoad(file, false))
        {
            // Nothing of a damaged list stays: the heights were never changed by it.
            delete pMorph;
            DeleteAll();
            return false;
        }
        Append(pMorph);
    }
}

bool MorphManager::CheckLoadedThings() const
{
    // Counted per thing over every morph: overlapping morphs each hold their own moving reference.
    std::unordered_map<const CThing*, int32_t> holds;
    for (const CHeightMorph* p = m_pFirst; p != nullptr; p = p->m_pNext)
        for (const CThing* pThing : p->GetThings())
        {
            // Two morphs holding a thing whose moving count is 1 fail at the second hold. A larger
            // count passes, since this check sees only the morphs' own holds.
            const int32_t nHolds = ++holds[pThing];
            if ((pThing->m_dwFlags & tfSHADOW_CASTER) == 0 || pThing->m_nMovingCount < nHolds)
                return false;
        }
    return true;
}
