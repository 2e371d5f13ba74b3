/*
 * Schedules timed blends of pixels into the ground. AddMorph builds a morph, folds older ones of
 * its kind that end later into its final pixels and has Insert file it in the two lists. Update
 * takes due morphs off the front of the end-time list, lets each write its result and releases it.
 * In between, the render pass queues morphs in a heap of bare pointers, which is why Unlink also
 * searches that heap. SaveLoad writes references, times and numbers, and rebuilds both lists from
 * them.
 */
#include "morphs/BitmapMorphManager.h"

#include "core/CBinaryFile.h"
#include "core/CImageRGB.h"
#include "core/Raster.h"
#include "landscape/CLandscape.h"
#include "lightmaps/LightmapsStorage.h"
#include "morphs/CBitmapMorph.h"
#include "morphs/CHeightMorph.h"
#include "things/WorldLinks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// A morph's thing through the saved game's object list; false when no saved game runs.
bool SaveLoadThingRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave)
{
    return g_pWorldLinks != nullptr && g_pWorldLinks->SaveLoadRef(pObject, file, bSave);
}

// nPitch counts bytes while dx counts pixels. Both products are widened first, so a large image
// does not overflow 32 bits.
const uint8_t* PixelAt(const uint8_t* pFirst, int32_t nPitch, int32_t dx, int32_t dy, int nBytes)
{
    return pFirst + static_cast<ptrdiff_t>(dy) * nPitch + static_cast<ptrdiff_t>(dx) * nBytes;
}

// Folds the later morph E into the new morph N's final pixels: what E will have reached when N
// completes, over their overlap.
void Absorb(CBitmapMorph& n, const CBitmapMorph& e)
{
    const SIntRect o = n.m_rcLumels.Intersect(e.m_rcLumels);
    if (o.IsEmpty())
        return;
    const int32_t w = n.m_rcLumels.GetWidth(), h = n.m_rcLumels.GetHeight();
    // The final buffer is made at the first overlap and starts as the morph's own pixels, packed
    // at w * 4 bytes a row. m_pData stays unchanged, because Apply and GetVisibleColor blend from
    // it.
    if (n.m_pFinalData == nullptr)
    {
        n.m_pFinalData = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
        CopyPixelRect(4, h, n.m_pFinalData, w * 4, n.m_pData, n.m_nPitch, w);
    }
    // The share of E's fade that is done when N ends: E running from 0 to 10 and N ending at 4
    // gives 0.4. Equal times would divide by zero and count as done.
    const double a = e.m_dEndTime == e.m_dStartTime
                         ? 1.0
                         : (n.m_dEndTime - e.m_dStartTime) / (e.m_dEndTime - e.m_dStartTime);
    // The negated test refuses a NaN share too, along with zero and less, where E has not begun to
    // show by N's end.
    if (!(a > 0.0))
        return;
    int32_t nSrcPitch = 0;
    // E's folded pixels are taken if it has them, so what E absorbed earlier is passed on to N.
    const uint8_t* pSrc = e.GetFinalData(nSrcPitch);
    AlphaBlendRGBA(o.GetWidth(), o.GetHeight(),
                   PixelAt(pSrc, nSrcPitch, o.x0 - e.m_rcLumels.x0, o.y0 - e.m_rcLumels.y0, 4), nSrcPitch,
                   n.m_pFinalData +
                       (static_cast<ptrdiff_t>(o.y0 - n.m_rcLumels.y0) * w + (o.x0 - n.m_rcLumels.x0)) * 4,
                   w * 4, a);
}

bool ReadInt(CBinaryFile& file, int32_t& n)
{
    return file.SaveLoadInt(n, false);
}
} // namespace

IBitmapMorphHost* g_pBitmapMorphHost = nullptr;

BitmapMorphManager::BitmapMorphManager(CLandscape* pLandscape)
    : m_pFirstByEnd(nullptr), m_pFirstCreated(nullptr), m_pLastCreated(nullptr), m_nNextId(0),
      m_pLandscape(pLandscape)
{
}

BitmapMorphManager::~BitmapMorphManager()
{
    // A morph that someone else still references lives on after this, with its m_pManager null.
    Reset();
}

CBitmapMorph* BitmapMorphManager::AddMorph(const SIntRect& rc, bool bColor, double dEndTime, uint8_t* pPixels,
                                           int32_t nPitch, bool bCopy, bool bOwns, int16_t** ppDeltaOut,
                                           int32_t bRestore)
{
    const int32_t R = GetLightmapResolution();
    // A NaN end time compares false with everything and would break the sorted list, and an
    // infinite one would never come due.
    if (pPixels == nullptr || rc.IsEmpty() || !rc.IsInside({0, 0, R, R}) || !std::isfinite(dEndTime))
    {
        // Ownership was handed over with the call, so a refused buffer is freed here. With bCopy
        // the caller still has its own.
        if (bOwns && !bCopy)
            std::free(pPixels);
        return nullptr;
    }
    const int32_t w = rc.GetWidth(), h = rc.GetHeight();
    uint8_t* pData = pPixels;
    if (bCopy)
    {
        pData = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
        CopyPixelRect(4, h, pData, w * 4, pPixels, nPitch, w);
        nPitch = w * 4;
    }
    CBitmapMorph* pMorph = nullptr;
    if (bColor)
        pMorph = new CColorMorph(rc, pData, nPitch, bOwns, ppDeltaOut, bRestore, dEndTime, m_nNextId);
    else
        pMorph = new CLightMorph(rc, pData, nPitch, bOwns, dEndTime, m_nNextId);
    // Numbers rise with each morph made, so the creation list is sorted by m_nId without any
    // search.
    ++m_nNextId;

    // Placed in the world over its rectangle, so that the grid's render pass hands it back to us.
    const float S = GetLumelSize();
    // With lumels of 0.5 units, x0 = 16 puts this corner at 8.0. The z of 0 is replaced below by
    // the ground's height range.
    const CVector3 vMin(static_cast<float>(rc.x0) * S, static_cast<float>(rc.y0) * S, 0.0f);
    const CVector3 vMax(static_cast<float>(rc.x1) * S, static_cast<float>(rc.y1) * S, 0.0f);
    float fLow = 0.0f, fHigh = 0.0f;
    if (m_pLandscape != nullptr)
        m_pLandscape->GetHeightRange(vMin, vMax, true, fLow, fHigh);
    // Flat ground, or no landscape, would give a box of no thickness: a height of 3.0 becomes a
    // box from 3.0 to 3.01.
    if (fLow == fHigh)
        fHigh += 0.01f;
    const CVector3 vCentre((vMin.x + vMax.x) * 0.5f, (vMin.y + vMax.y) * 0.5f, (fLow + fHigh) * 0.5f);
    const CVector3 vExtents((vMax.x - vMin.x) * 0.5f, (vMax.y - vMin.y) * 0.5f, (fHigh - fLow) * 0.5f);
    pMorph->AddToWorld(vCentre, CMatrix3(), vExtents, false);
    pMorph->SetLightingPaused(true);
    pMorph->SetInSortHeap(true, false, 1e20f);

    // Goes from oldest to youngest, so where several overlap the younger is blended over the
    // older, as on screen. Morphs ending at or before dEndTime are left out, since Update applies
    // them ahead of the new one.
    for (CBitmapMorph* p = m_pFirstCreated; p != nullptr; p = p->m_pNextCreated)
        if (p->m_dwClassBits == pMorph->m_dwClassBits && p->m_dEndTime > dEndTime)
            Absorb(*pMorph, *p);
    Insert(pMorph);
    // The list's reference is the manager's own. Update may destroy the morph once its end time
    // comes, so a caller that keeps the pointer longer needs a reference.
    return pMorph;
}

bool BitmapMorphManager::AddRelitPiece(int nStage, const SIntRect& rc, double dEndTime,
                                       const uint32_t* pPixels, int32_t nPitch)
{
    if (m_pLandscape == nullptr || nStage < 0 || m_pLandscape->m_nStageA != nStage ||
        m_pLandscape->m_nStageB >= 0)
        return false;
    // Copied: the pixels are only read.
    uint8_t* pBytes = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(pPixels));
    // Copy and ownership are both set: the morph frees its copy, and pPixels stays with the caller
    // even when AddMorph refuses the piece.
    return AddMorph(rc, false, dEndTime, pBytes, nPitch, true, true, nullptr, 0) != nullptr;
}

void BitmapMorphManager::Insert(CBitmapMorph* pMorph)
{
    // Given back by Update or Reset after Unlink, which releases nothing itself.
    pMorph->AddRef();
    pMorph->m_pManager = this;
    CBitmapMorph** ppLink = &m_pFirstByEnd;
    // With ends 5, 8 and 9 listed, a new 8 stops in front of the 9. The older 8 is then applied
    // first and the newer one lands over it.
    while (*ppLink != nullptr && (*ppLink)->m_dEndTime <= pMorph->m_dEndTime)
        ppLink = &(*ppLink)->m_pNextByEnd;
    pMorph->m_pNextByEnd = *ppLink;
    *ppLink = pMorph;
    // Appended without comparing numbers, so morphs must arrive in ascending m_nId: AddMorph takes
    // them from the counter and SaveLoad checks them.
    pMorph->m_pPrevCreated = m_pLastCreated;
    pMorph->m_pNextCreated = nullptr;
    if (m_pLastCreated != nullptr)
        m_pLastCreated->m_pNextCreated = pMorph;
    else
        m_pFirstCreated = pMorph;
    m_pLastCreated = pMorph;
}

void BitmapMorphManager::Unlink(CBitmapMorph* pMorph)
{
    // This list has no back links, so the link pointing at the morph is searched from the front.
    // Update and Reset remove the first morph and find it at once.
    for (CBitmapMorph** pp = &m_pFirstByEnd; *pp != nullptr; pp = &(*pp)->m_pNextByEnd)
        if (*pp == pMorph)
        {
            *pp = pMorph->m_pNextByEnd;
            break;
        }
    if (pMorph->m_pPrevCreated != nullptr)
        pMorph->m_pPrevCreated->m_pNextCreated = pMorph->m_pNextCreated;
    else
        m_pFirstCreated = pMorph->m_pNextCreated;
    if (pMorph->m_pNextCreated != nullptr)
        pMorph->m_pNextCreated->m_pPrevCreated = pMorph->m_pPrevCreated;
    else
        m_pLastCreated = pMorph->m_pPrevCreated;
    // A null m_pManager marks a morph as unlisted: Render then queues nothing, and SaveLoad
    // accepts it for filing.
    pMorph->m_pNextByEnd = pMorph->m_pPrevCreated = pMorph->m_pNextCreated = nullptr;
    pMorph->m_pManager = nullptr;
    // The heap holds no references, so a pointer left in it would dangle after the release.
    // Erasing from the middle breaks the heap order, hence the rebuild.
    if (std::erase(m_aDrawHeap, pMorph) > 0)
        std::make_heap(m_aDrawHeap.begin(), m_aDrawHeap.end(), IsLater);
}

void BitmapMorphManager::Update()
{
    // Read once, so that one call judges all morphs by the same moment.
    const double dNow = g_pfnMorphClock();
    while (m_pFirstByEnd != nullptr && m_pFirstByEnd->m_dEndTime <= dNow)
    {
        CBitmapMorph* p = m_pFirstByEnd;
        // Apply must come before Unlink: a light morph finds the landscape through m_pManager, and
        // the loop below needs p in the creation list to know where the older morphs end.
        p->Apply();
        // Older morphs of the other kind show this one in their overlays: rebuild them there.
        for (CBitmapMorph* m = m_pFirstCreated; m != nullptr && m != p; m = m->m_pNextCreated)
            if (!m->IsSameKind(*p) && m->m_rcLumels.Overlaps(p->m_rcLumels))
                m->InvalidateRect(m->m_rcLumels.Intersect(p->m_rcLumels));
        // Off both lists and the heap before the reference goes, since Release may free the morph.
        Unlink(p);
        p->Destroy();
        p->Release();
    }
}

bool BitmapMorphManager::IsReady(double dDayTime) const
{
    if (g_LightmapsStorage.GetStageCount() <= 0 || m_pLandscape == nullptr)
        return true;
    int nThen = -1;
    // Seconds become an hour of the day: 93600 s is 26 h, which wraps to 2.
    g_LightmapsStorage.FindStagesAroundTime(std::fmod(dDayTime * (1.0 / 3600.0), 24.0), &nThen, nullptr);
    // While two stages are shown, the second one is compared.
    const int nShown = m_pLandscape->m_nStageB >= 0 ? m_pLandscape->m_nStageB : m_pLandscape->m_nStageA;
    return nThen == nShown || !HasLightMorph();
}

void BitmapMorphManager::Reset()
{
    // Emptied first, so that Unlink has no queue to search and rebuild for each morph.
    m_aDrawHeap.clear();
    while (m_pFirstByEnd != nullptr)
    {
        CBitmapMorph* p = m_pFirstByEnd;
        Unlink(p);
        p->Release();
    }
    m_pFirstCreated = m_pLastCreated = nullptr;
}

bool BitmapMorphManager::HasLightMorph() const
{
    for (const CBitmapMorph* p = m_pFirstCreated; p != nullptr; p = p->m_pNextCreated)
        if (p->HasClassBits(cbLIGHT_MORPH))
            return true;
    return false;
}

bool BitmapMorphManager::HasColorMorph() const
{
    for (const CBitmapMorph* p = m_pFirstCreated; p != nullptr; p = p->m_pNextCreated)
        if (p->IsColor())
            return true;
    return false;
}

bool BitmapMorphManager::HasRestoreColorMorph() const
{
    for (const CBitmapMorph* p = m_pFirstCreated; p != nullptr; p = p->m_pNextCreated)
        if (p->IsColor() && static_cast<const CColorMorph*>(p)->m_bRestore != 0)
            return true;
    return false;
}

double BitmapMorphManager::GetLastLightMorphEndTime() const
{
    double dLast = -1e10;
    // The list ascends by end time, so the last light morph met has the latest end and no maximum
    // is needed.
    for (const CBitmapMorph* p = m_pFirstByEnd; p != nullptr; p = p->m_pNextByEnd)
        if (p->HasClassBits(cbLIGHT_MORPH))
            dLast = p->m_dEndTime;
    return dLast;
}

int32_t BitmapMorphManager::GetCount() const
{
    int32_t n = 0;
    for (const CBitmapMorph* p = m_pFirstCreated; p != nullptr; p = p->m_pNextCreated)
        ++n;
    return n;
}

bool BitmapMorphManager::GetVisibleColor(const SIntRect& rc, uint8_t** ppPixels, int32_t* pPitch,
                                         bool* pOwned) const
{
    const CImageRGB* pBase = g_LightmapsStorage.GetBaseImage();
    const int32_t R = GetLightmapResolution();
    if (pBase == nullptr || pBase->GetPixels() == nullptr || rc.IsEmpty() || !rc.IsInside({0, 0, R, R}))
        return false;
    // The base image has 3 bytes a pixel and R pixels a row: with R = 1024, the pixel (10, 2) lies
    // at byte (2048 + 10) * 3 = 6174.
    const uint8_t* pFirst = pBase->GetPixels() + (static_cast<ptrdiff_t>(rc.y0) * R + rc.x0) * 3;
    const int32_t w = rc.GetWidth(), h = rc.GetHeight();
    const double dNow = g_pfnMorphClock();
    uint8_t* pBuffer = nullptr;
    for (const CBitmapMorph* p = m_pFirstCreated; p != nullptr; p = p->m_pNextCreated)
    {
        if (!p->IsColor() || !p->m_rcLumels.Overlaps(rc))
            continue;
        // Copied only when a colour morph really overlaps, so ground at rest costs no allocation.
        if (pBuffer == nullptr)
        {
            pBuffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 3));
            CopyPixelRect(3, h, pBuffer, w * 3, pFirst, R * 3, w);
        }
        const SIntRect o = rc.Intersect(p->m_rcLumels);
        // Creation order lets a younger morph cover an older one. Each is weighed by its progress:
        // running from 10 to 20, it counts 0.5 at 15.
        AlphaBlendRGB(o.GetWidth(), o.GetHeight(), p->GetDataAt(o.x0, o.y0), p->m_nPitch,
                      pBuffer + (static_cast<ptrdiff_t>(o.y0 - rc.y0) * w + (o.x0 - rc.x0)) * 3, w * 3,
                      p->GetProgress(dNow));
    }
    // Without a buffer the result points into the base image itself with its const cast away, so a
    // caller must look at *pOwned before writing to it or freeing it.
    if (pBuffer != nullptr)
    {
        *ppPixels = pBuffer;
        *pPitch = w * 3;
        *pOwned = true;
        return true;
    }
    *ppPixels = const_cast<uint8_t*>(pFirst);
    *pPitch = R * 3;
    *pOwned = false;
    return true;
}

void BitmapMorphManager::BlendColorMorphsEndingBetween(const SIntRect& rc, double dFrom, double dTo,
                                                       uint8_t* pDest, int32_t nPitch) const
{
    for (const CBitmapMorph* p = m_pFirstByEnd; p != nullptr; p = p->m_pNextByEnd)
    {
        // Adjoining ranges such as (0, 5] and (5, 9] take a morph ending at 5 exactly once.
        if (!p->IsColor() || !(p->m_dEndTime > dFrom) || !(p->m_dEndTime <= dTo) ||
            !p->m_rcLumels.Overlaps(rc))
            continue;
        const SIntRect o = rc.Intersect(p->m_rcLumels);
        // The own pixels are used, not the folded ones: a later morph in the range is blended in
        // its own turn.
        AlphaBlendRGBA(o.GetWidth(), o.GetHeight(), p->GetDataAt(o.x0, o.y0), p->m_nPitch,
                       pDest + static_cast<ptrdiff_t>(o.y0 - rc.y0) * nPitch + (o.x0 - rc.x0) * 4, nPitch,
                       1.0);
    }
}

void BitmapMorphManager::QueueForDrawing(CBitmapMorph* pMorph)
{
    m_aDrawHeap.push_back(pMorph);
    std::push_heap(m_aDrawHeap.begin(), m_aDrawHeap.end(), IsLater);
}

bool BitmapMorphManager::IsLater(const CBitmapMorph* a, const CBitmapMorph* b)
{
    // The standard heap brings the greatest element to the top, so the comparison is reversed: of
    // 7, 3 and 5, the 3 comes out first.
    return a->m_nId > b->m_nId;
}

bool BitmapMorphManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (bSave)
    {
        // Creation order matters in the file, because loading refuses a number that does not
        // exceed the one before.
        for (CBitmapMorph* p = m_pFirstCreated; p != nullptr; p = p->m_pNextCreated)
        {
            CRefCounted* pObject = p;
            if (!file.WriteInt(MORPH_FOLLOWS) || !SaveLoadThingRef(pObject, file, true) ||
                !file.SaveLoadValue(p->m_dEndTime, true) || !file.SaveLoadValue(p->m_dStartTime, true) ||
                !file.SaveLoadInt(p->m_nId, true))
                return false;
        }
        return file.WriteInt(MORPHS_END) && file.SaveLoadInt(m_nNextId, true);
    }
    // The loaded list replaces the running one. After a failure below, the morphs filed so far
    // stay listed until the next Reset.
    Reset();
    for (;;)
    {
        int32_t nTag = 0;
        if (!ReadInt(file, nTag))
            return false;
        if (nTag == MORPHS_END)
        {
            // Every listed number lies below the next one to be given.
            if (!ReadInt(file, m_nNextId))
                return false;
            // The last created morph has the highest number, so testing it covers the whole list.
            return m_pLastCreated == nullptr || m_pLastCreated->m_nId < m_nNextId;
        }
        if (nTag != MORPH_FOLLOWS)
            return false;
        CRefCounted* pObject = nullptr;
        if (!SaveLoadThingRef(pObject, file, false))
            return false;
        // A reference to an object of another kind becomes null here and fails the check below.
        CBitmapMorph* pMorph = dynamic_cast<CBitmapMorph*>(pObject);
        double dEnd = 0.0, dStart = 0.0;
        int32_t nId = -1;
        const bool bRead =
            file.SaveLoadValue(dEnd, false) && file.SaveLoadValue(dStart, false) && ReadInt(file, nId);
        // A morph listed twice, or out of creation order, would tangle the lists.
        const bool bGood = bRead && pMorph != nullptr && pMorph->m_pManager == nullptr &&
                           std::isfinite(dEnd) && std::isfinite(dStart) && nId >= 0 &&
                           (m_pLastCreated == nullptr || nId > m_pLastCreated->m_nId);
        if (bGood)
        {
            // The times must be set before Insert, which sorts by m_dEndTime.
            // CBitmapMorph::SaveLoad later compares its own record with these three values.
            pMorph->m_dEndTime = dEnd;
            pMorph->m_dStartTime = dStart;
            pMorph->m_nId = nId;
            Insert(pMorph);
        }
        if (pObject != nullptr)
            pObject->Release(); // the load's own reference; the list holds its own
        // Refused only now, after the load's reference has been released.
        if (!bGood)
            return false;
    }
}
