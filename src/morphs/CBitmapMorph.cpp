/*
 * Keeps a rectangle of 4-byte pixels that fades in between two times, and writes it into the
 * lightmaps for good when the manager calls Apply. A colour morph changes the base image and a
 * light morph the first shown stage; ReadBase gives each the opposite one, a stage for colour and
 * the base image for light. Pixels folded in from other morphs are held in a separate final
 * buffer, so the own pixels stay as given. On loading, the manager must have filed the morph
 * before its SaveLoad runs.
 */
#include "morphs/CBitmapMorph.h"

#include "core/CBinaryFile.h"
#include "core/CBlockPool.h"
#include "core/CImageRGB.h"
#include "core/Raster.h"
#include "landscape/CLandscape.h"
#include "landscape/TerrainParameters.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/LightmapsStorage.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/CHeightMorph.h"
#include "morphs/MorphScheduler.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Overlay records: blocks of 64, a free list, nothing given back while the program runs.
constinit CBlockPool<SMorphStageTexture, 64> s_StageTexturePool;

// More overlay records than this cannot come from any lightmap file: a larger saved count is damage.
constexpr int32_t MAX_STAGE_RECORDS = 1024;

// Null at any step gives null, so callers test only the result.
MorphScheduler* SchedulerOf(const BitmapMorphManager* pManager)
{
    CLandscape* pLandscape = pManager != nullptr ? pManager->GetLandscape() : nullptr;
    return pLandscape != nullptr ? pLandscape->m_pMorphScheduler : nullptr;
}
} // namespace

int32_t GetLightmapResolution()
{
    return g_LightmapsStorage.GetLightmapResolution();
}

void WorldToLightmap(float& fOutX, float& fOutY, float fX, float fY)
{
    // With 256 cells of 2 units the world is 512 wide, so x = 128 at a resolution of 1024 becomes
    // lumel 256. A world of no size gives 0 and not a division by zero.
    const float fSize = static_cast<float>(g_nGridCells) * g_fGridScale;
    const float R = static_cast<float>(GetLightmapResolution());
    fOutX = fSize > 0.0f ? fX * R / fSize : 0.0f;
    fOutY = fSize > 0.0f ? fY * R / fSize : 0.0f;
}

float GetLumelSize()
{
    // The same world of 512 units over 1024 lumels gives 0.5. The resolution must be above zero.
    return static_cast<float>(g_nGridCells) * g_fGridScale / static_cast<float>(GetLightmapResolution());
}

// The state of a morph about to be loaded: an inverted rectangle, no pixels and the number -1,
// until the two SaveLoad steps fill it in. The other constructor starts from here as well.
CBitmapMorph::CBitmapMorph()
    : m_pNextByEnd(nullptr), m_pPrevCreated(nullptr), m_pNextCreated(nullptr), m_rcLumels{1, 1, 0, 0},
      m_dEndTime(-1.0), m_dStartTime(-1.0), m_nId(-1), m_pData(nullptr), m_nPitch(-1), m_bOwnsData(1),
      m_pFinalData(nullptr), m_pManager(nullptr)
{
    m_dwClassBits |= cbBITMAP_MORPH;
}

CBitmapMorph::CBitmapMorph(const SIntRect& rc, uint8_t* pData, int32_t nPitch, bool bOwns, double dEndTime,
                           int32_t nId)
    : CBitmapMorph()
{
    m_rcLumels = rc;
    m_pData = pData;
    m_nPitch = nPitch;
    m_bOwnsData = bOwns ? 1 : 0;
    m_dEndTime = dEndTime;
    m_dStartTime = g_pfnMorphClock();
    m_nId = nId;
    // Must follow the setting of m_rcLumels, which each record copies.
    MakeStageRecords(g_LightmapsStorage.GetStageCount());
}

CBitmapMorph::~CBitmapMorph()
{
    ReturnTextures();
    FreeStageRecords();
    // Owned pixels must come from malloc, and lent ones are left alone. The final buffer is never
    // lent, so it needs no such test, and free accepts null.
    if (m_bOwnsData != 0)
        std::free(m_pData);
    std::free(m_pFinalData);
}

void CBitmapMorph::MakeStageRecords(int32_t nCount)
{
    // Returns the old records first, so that a second call replaces the set and does not add to
    // it.
    FreeStageRecords();
    for (int32_t i = 0; i < nCount; ++i)
    {
        SMorphStageTexture* pRecord = s_StageTexturePool.Alloc();
        // If the pool gives out, the list stays shorter than nCount, so its size and not the stage
        // count tells how many records exist.
        if (pRecord == nullptr)
            return;
        *pRecord = {nullptr, 0, m_rcLumels, 0};
        m_aStageTextures.push_back(pRecord);
    }
}

void CBitmapMorph::FreeStageRecords()
{
    for (SMorphStageTexture* pRecord : m_aStageTextures)
        s_StageTexturePool.Free(pRecord);
    m_aStageTextures.clear();
}

void CBitmapMorph::Update(float fGameDt, float fAppDt)
{
    CThing::Update(fGameDt, fAppDt);
}

void CBitmapMorph::Render()
{
    // Unlink clears m_pManager, so a removed morph that is still in the world is no longer queued.
    if (m_pManager != nullptr)
        m_pManager->QueueForDrawing(this);
}

void CBitmapMorph::InvalidateSpots() const
{
    if (g_pBitmapMorphHost == nullptr)
        return;
    const float S = GetLumelSize();
    // Widened by half a lumel on each side: with S = 0.5, lumels 10 to 20 cover 4.75 to 10.25 in
    // the world.
    const CVector3 vMin((static_cast<float>(m_rcLumels.x0) - 0.5f) * S,
                        (static_cast<float>(m_rcLumels.y0) - 0.5f) * S, 0.0f);
    const CVector3 vMax((static_cast<float>(m_rcLumels.x1) + 0.5f) * S,
                        (static_cast<float>(m_rcLumels.y1) + 0.5f) * S, 0.0f);
    g_pBitmapMorphHost->InvalidateSpots(vMin, vMax);
}

double CBitmapMorph::GetProgress(double dNow) const
{
    // An instant morph counts as complete, which also avoids dividing by zero.
    if (m_dEndTime == m_dStartTime)
        return 1.0;
    // Not clamped: a morph from 10 to 20 gives 0.3 at 13 and 1.2 at 22 if Update has not yet
    // removed it.
    return (dNow - m_dStartTime) / (m_dEndTime - m_dStartTime);
}

const uint8_t* CBitmapMorph::GetFinalPixel(int32_t x, int32_t y) const
{
    // x and y are lightmap coordinates, and the final buffer has no gaps between rows. For a
    // rectangle 16 wide starting at (8, 4), the pixel (10, 5) is number 1 * 16 + 2 = 18, at byte
    // 72.
    if (m_pFinalData != nullptr)
        return m_pFinalData +
               (static_cast<ptrdiff_t>(y - m_rcLumels.y0) * m_rcLumels.GetWidth() + (x - m_rcLumels.x0)) * 4;
    return GetDataAt(x, y);
}

const uint8_t* CBitmapMorph::GetFinalData(int32_t& nPitch) const
{
    if (m_pFinalData != nullptr)
    {
        // The two buffers can differ in row length, so the pitch must be taken together with the
        // pointer.
        nPitch = m_rcLumels.GetWidth() * 4;
        return m_pFinalData;
    }
    nPitch = m_nPitch;
    return m_pData;
}

bool CBitmapMorph::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!CThing::SaveLoad(file, bSave))
        return false;
    // Read into locals, so that a refused record leaves the members as the manager filed them.
    SIntRect rc = m_rcLumels;
    double dEnd = m_dEndTime, dStart = m_dStartTime;
    int32_t nId = m_nId;
    if (!file.SaveLoadValue(rc, bSave) || !file.SaveLoadValue(dEnd, bSave) ||
        !file.SaveLoadValue(dStart, bSave) || !file.SaveLoadInt(nId, bSave))
        return false;
    if (!bSave)
    {
        // The manager's record came first and filed the morph: the two must agree, or the
        // end-time list would lose its order.
        const int32_t R = GetLightmapResolution();
        // Exact comparison of the times is right here, as both records were written from the same
        // members. Pixels already present mean that this morph was loaded before.
        if (m_pManager == nullptr || rc.IsEmpty() || !rc.IsInside({0, 0, R, R}) || dEnd != m_dEndTime ||
            dStart != m_dStartTime || nId != m_nId || m_pData != nullptr)
            return false;
        m_rcLumels = rc;
    }
    // Taken after the rectangle is settled, because it gives the size of both bitmaps below.
    const int nWidth = m_rcLumels.GetWidth(), nRows = m_rcLumels.GetHeight();
    void* pData = m_pData;
    if (!SaveLoadBitmap(file, bSave, nWidth, nRows, 4, &pData, &m_nPitch))
        return false;
    m_pData = static_cast<uint8_t*>(pData);
    m_bOwnsData = 1;
    if (!bSave && m_pData == nullptr)
        return false; // a running morph always has its pixels
    // Unlike the own pixels, these may be missing, which means that nothing was folded in.
    void* pFinal = m_pFinalData;
    int32_t nFinalPitch = nWidth * 4;
    if (!SaveLoadBitmap(file, bSave, nWidth, nRows, 4, &pFinal, &nFinalPitch))
        return false;
    m_pFinalData = static_cast<uint8_t*>(pFinal);
    // Only the number of overlay records is saved. Loading makes new ones without a texture.
    int32_t nRecords = static_cast<int32_t>(m_aStageTextures.size());
    if (!file.SaveLoadInt(nRecords, bSave))
        return false;
    if (!bSave)
    {
        // Checked before any record is made, so a damaged count cannot drain memory.
        if (nRecords < 0 || nRecords > MAX_STAGE_RECORDS)
            return false;
        ReturnTextures();
        MakeStageRecords(nRecords);
    }
    return true;
}

CColorMorph::CColorMorph() : m_bRestore(0), m_ppDeltaOut(nullptr)
{
    m_dwClassBits |= cbCOLOR_MORPH;
}

CColorMorph::CColorMorph(const SIntRect& rc, uint8_t* pData, int32_t nPitch, bool bOwns, int16_t** ppDeltaOut,
                         int32_t bRestore, double dEndTime, int32_t nId)
    : CBitmapMorph(rc, pData, nPitch, bOwns, dEndTime, nId), m_bRestore(bRestore), m_ppDeltaOut(ppDeltaOut)
{
    m_dwClassBits |= cbCOLOR_MORPH;
}

bool CColorMorph::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!CBitmapMorph::SaveLoad(file, bSave) || !file.SaveLoadInt(m_bRestore, bSave))
        return false;
    MorphScheduler* pScheduler = SchedulerOf(m_pManager);
    // A pointer means nothing in a file, so the scheduler turns it into a number; 0 stands for no
    // link.
    uint32_t dwLink = bSave && pScheduler != nullptr ? pScheduler->EncodeDeltaLink(m_ppDeltaOut) : 0;
    if (!file.SaveLoadInt(dwLink, bSave))
        return false;
    if (!bSave)
    {
        m_ppDeltaOut = nullptr;
        // The morph hands the frame one delta per lumel of its own rectangle, which the frame reads
        // over its rectangle: a link to a frame of another rectangle is refused.
        SIntRect rcFrame = {};
        // The order of the tests matters: rcFrame is compared only after DecodeDeltaLink has had
        // the chance to fill it.
        if (dwLink != 0 && (pScheduler == nullptr ||
                            (m_ppDeltaOut = pScheduler->DecodeDeltaLink(dwLink, &rcFrame)) == nullptr ||
                            rcFrame.x0 != m_rcLumels.x0 || rcFrame.y0 != m_rcLumels.y0 ||
                            rcFrame.x1 != m_rcLumels.x1 || rcFrame.y1 != m_rcLumels.y1))
        {
            m_ppDeltaOut = nullptr;
            return false;
        }
    }
    return file.SaveLoadMarker("CColorMorph", bSave);
}

void CColorMorph::Apply()
{
    uint8_t* pBase = nullptr;
    int32_t nBasePitch = 0;
    if (g_LightmapsStorage.LockBaseImageRect(m_rcLumels, &pBase, &nBasePitch))
    {
        const int32_t w = m_rcLumels.GetWidth(), h = m_rcLumels.GetHeight();
        // With a receiver for the deltas the blend is done by hand, since each difference must be
        // taken before the old value is overwritten.
        if (m_ppDeltaOut != nullptr)
        {
            // A channel can change by -255 to 255, which needs a signed type wider than a byte.
            int16_t* pDeltas =
                static_cast<int16_t*>(std::malloc(static_cast<size_t>(w) * h * 3 * sizeof(int16_t)));
            for (int32_t y = 0; y < h; ++y)
            {
                const uint8_t* pSrc = m_pData + static_cast<ptrdiff_t>(y) * m_nPitch;
                uint8_t* pDst = pBase + static_cast<ptrdiff_t>(y) * nBasePitch;
                int16_t* pDelta = pDeltas + static_cast<ptrdiff_t>(y) * w * 3;
                for (int32_t x = 0; x < w; ++x, pSrc += 4, pDst += 3, pDelta += 3)
                {
                    const int A = pSrc[3];
                    for (int c = 0; c < 3; ++c)
                    {
                        // No alpha leaves the lumel as it is, but its delta must still be written,
                        // as malloc does not clear the buffer.
                        if (A == 0)
                        {
                            pDelta[c] = 0;
                            continue;
                        }
                        // A source of 200 at alpha 128 over 100 gives (25600 + 255 + 12700) >> 8 =
                        // 150, a delta of 50. The added 255 makes full alpha return the source
                        // exactly: (51000 + 255) >> 8 = 200.
                        const int nNew = (pSrc[c] * A + 255 + pDst[c] * (255 - A)) >> 8;
                        pDelta[c] = static_cast<int16_t>(nNew - pDst[c]);
                        pDst[c] = static_cast<uint8_t>(nNew);
                    }
                }
            }
            // The frame owns the deltas now; a frame that still held some lets them go.
            std::free(*m_ppDeltaOut);
            *m_ppDeltaOut = pDeltas;
            // Forgotten after the handover, so the deltas are delivered once.
            m_ppDeltaOut = nullptr;
        }
        else
            AlphaBlendRGB(w, h, m_pData, m_nPitch, pBase, nBasePitch, 1.0);
    }
    InvalidateSpots();
}

bool CColorMorph::ReadBase(int nStage, const SIntRect& rc, uint8_t** ppPixels, int32_t* pPitch, bool* pOwned)
{
    // A stage number of -1, which stands for no stage, is refused here before GetStage is asked.
    if (nStage < 0 || nStage >= g_LightmapsStorage.GetStageCount())
        return false;
    return g_LightmapsStorage.GetStage(nStage)->GetRaster().ReadRect(rc, ppPixels, pPitch, pOwned);
}

CLightMorph::CLightMorph()
{
    m_dwClassBits |= cbLIGHT_MORPH;
}

CLightMorph::CLightMorph(const SIntRect& rc, uint8_t* pData, int32_t nPitch, bool bOwns, double dEndTime,
                         int32_t nId)
    : CBitmapMorph(rc, pData, nPitch, bOwns, dEndTime, nId)
{
    m_dwClassBits |= cbLIGHT_MORPH;
}

bool CLightMorph::SaveLoad(CBinaryFile& file, bool bSave)
{
    return CBitmapMorph::SaveLoad(file, bSave) && file.SaveLoadMarker("CLightMorph", bSave);
}

void CLightMorph::Apply()
{
    // Only the stage on screen takes the change: the others are relit by the lightmap processor.
    const CLandscape* pLandscape = m_pManager != nullptr ? m_pManager->GetLandscape() : nullptr;
    // Without a manager or a landscape the stage is -1, and the morph ends without changing
    // anything.
    const int nStage = pLandscape != nullptr ? pLandscape->m_nStageA : -1;
    if (nStage < 0 || nStage >= g_LightmapsStorage.GetStageCount())
        return;
    CLightmapStage* pStage = g_LightmapsStorage.GetStage(nStage);
    SRasterRegion region;
    region.Reset();
    // After a successful BeginWrite each path must reach EndWrite with the same region.
    if (!pStage->BeginWrite(m_rcLumels, false, region))
        return;
    // The own pixels go in, not the final ones: the morphs folded into those end later and write
    // themselves when due.
    AlphaBlendRGB(m_rcLumels.GetWidth(), m_rcLumels.GetHeight(), m_pData, m_nPitch, region.m_pPixels,
                  region.m_nPitch, 1.0);
    pStage->EndWrite(region);
}

bool CLightMorph::ReadBase(int, const SIntRect& rc, uint8_t** ppPixels, int32_t* pPitch, bool* pOwned)
{
    // The stage number is ignored, since the one base image serves all stages. The result points
    // into that image, so the caller must not free it.
    CImageRGB* pBase = g_LightmapsStorage.GetBaseImage();
    const int32_t R = GetLightmapResolution();
    if (pBase == nullptr || pBase->GetPixels() == nullptr || rc.IsEmpty() || !rc.IsInside({0, 0, R, R}))
        return false;
    *ppPixels = pBase->GetPixels() + (static_cast<ptrdiff_t>(rc.y0) * R + rc.x0) * 3;
    *pPitch = R * 3;
    *pOwned = false;
    return true;
}
