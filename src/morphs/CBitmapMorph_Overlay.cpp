// A running morph's overlays: per lightmap stage, a texture holding what the lightmap texel (stage
// lighting x base colour) will be over the morph's rectangle once the morph is complete, with the
// morph's alpha. Only stale rectangles are rebuilt, and only when a draw asks for the stage.

#include "core/CMatrix4.h"
#include "core/Raster.h"
#include "landscape/CLandscape.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/CBitmapMorph.h"
#include "morphs/CHeightMorph.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "sky/CSkyBuffers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
uint8_t* At(uint8_t* pFirst, int32_t nPitch, int32_t dx, int32_t dy)
{
    return pFirst + static_cast<ptrdiff_t>(dy) * nPitch + static_cast<ptrdiff_t>(dx) * 4;
}

const uint8_t* At(const uint8_t* pFirst, int32_t nPitch, int32_t dx, int32_t dy)
{
    return pFirst + static_cast<ptrdiff_t>(dy) * nPitch + static_cast<ptrdiff_t>(dx) * 4;
}

// Blends a morph's pixels (pSrc at the morph's first lumel) over the target (at rc's first lumel)
// where the two rectangles overlap.
void BlendOver(const CBitmapMorph& m, const uint8_t* pSrc, int32_t nSrcPitch, const SIntRect& rc,
               uint8_t* pOut, int32_t nPitch, double dOpacity)
{
    const SIntRect o = rc.Intersect(m.m_rcLumels);
    if (o.IsEmpty())
        return;
    AlphaBlendRGBA(o.GetWidth(), o.GetHeight(),
                   At(pSrc, nSrcPitch, o.x0 - m.m_rcLumels.x0, o.y0 - m.m_rcLumels.y0), nSrcPitch,
                   At(pOut, nPitch, o.x0 - rc.x0, o.y0 - rc.y0), nPitch, dOpacity);
}

// A8R8G8B8 rows into an A4R4G4B4 locked rectangle.
void ConvertTo4444(const uint8_t* pSrc, int32_t nSrcPitch, int32_t nWidth, int32_t nRows, uint8_t* pDest,
                   int32_t nDestPitch)
{
    for (int32_t y = 0; y < nRows; ++y)
    {
        const uint8_t* s = pSrc + static_cast<ptrdiff_t>(y) * nSrcPitch;
        uint8_t* d = pDest + static_cast<ptrdiff_t>(y) * nDestPitch;
        for (int32_t x = 0; x < nWidth; ++x, s += 4, d += 2)
        {
            const uint16_t w =
                static_cast<uint16_t>((s[3] >> 4) << 12 | (s[2] >> 4) << 8 | (s[1] >> 4) << 4 | s[0] >> 4);
            std::memcpy(d, &w, 2);
        }
    }
}

// A cleared overlay texture of at least nWidth x nHeight texels: from the wrapper's scratch pool
// while the pool has the size, otherwise one of the morph's own size made on the device, so that a
// morph wider than the pool's largest side is still drawn whole. Such a texture is not pooled:
// handing it back to the wrapper releases it.
bool TakeOverlayTexture(D3DWrapper& wrapper, uint32_t nWidth, uint32_t nHeight, IDirect3DTexture9** ppTexture,
                        bool* pb16Bit, uint32_t* pnSide)
{
    if (wrapper.TakePooledTexture(nWidth, nHeight, ppTexture, pb16Bit, pnSide))
        return true;
    constexpr uint32_t POOL_SIDE = 1u << (D3DWrapper::TEXTURE_POOLS - 1);
    const uint32_t nWanted = std::max(nWidth, nHeight);
    if (nWanted <= POOL_SIDE || wrapper.m_pDevice == nullptr)
        return false;
    uint32_t nSide = POOL_SIDE;
    while (nSide < nWanted)
        nSide <<= 1;
    IDirect3DTexture9* pTexture = nullptr;
    if (FAILED(wrapper.m_pDevice->CreateTexture(
            nSide, nSide, 1, 0, *pb16Bit ? D3DFMT_A4R4G4B4 : D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture)))
        return false;
    D3DLOCKED_RECT locked = {};
    if (FAILED(pTexture->LockRect(0, &locked, nullptr, 0)))
    {
        pTexture->Release();
        return false;
    }
    const size_t nRowBytes = static_cast<size_t>(nSide) * (*pb16Bit ? 2 : 4);
    for (uint32_t y = 0; y < nSide; ++y)
        std::memset(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch, 0,
                    nRowBytes);
    pTexture->UnlockRect(0);
    *ppTexture = pTexture;
    *pnSide = nSide;
    return true;
}
} // namespace

void CBitmapMorph::InvalidateRect(const SIntRect& rc)
{
    for (SMorphStageTexture* pRecord : m_aStageTextures)
    {
        SIntRect& d = pRecord->m_rcDirty;
        d = d.IsEmpty() ? rc
                        : SIntRect{std::min(d.x0, rc.x0), std::min(d.y0, rc.y0), std::max(d.x1, rc.x1),
                                   std::max(d.y1, rc.y1)};
    }
}

bool CBitmapMorph::BuildStageTexels(int nStage, const SIntRect& rc, uint8_t* pOut, int32_t nPitch)
{
    const int32_t w = rc.GetWidth(), h = rc.GetHeight();
    uint8_t* pBase = nullptr;
    int32_t nBasePitch = 0;
    bool bOwned = false;
    if (rc.IsEmpty() || !rc.IsInside(m_rcLumels) || !ReadBase(nStage, rc, &pBase, &nBasePitch, &bOwned))
        return false;
    ExpandRGB24(w, h, pOut, nPitch, pBase, nBasePitch);
    if (bOwned)
        std::free(pBase);
    if (m_pManager != nullptr)
    {
        // The other kind's morphs that are applied before this one completes show in full...
        for (const CBitmapMorph* m = m_pManager->GetFirstByEnd(); m != nullptr && m->m_dEndTime <= m_dEndTime;
             m = m->m_pNextByEnd)
            if (!m->IsSameKind(*this) && m->m_nId <= m_nId)
                BlendOver(*m, m->m_pData, m->m_nPitch, rc, pOut, nPitch, 1.0);
        // ...and older ones still running then show as far as they will have got.
        for (const CBitmapMorph* m = m_pManager->GetFirstCreated(); m != nullptr && m != this;
             m = m->m_pNextCreated)
        {
            if (m->IsSameKind(*this) || !(m->m_dEndTime > m_dEndTime))
                continue;
            const double a = m->m_dEndTime == m->m_dStartTime
                                 ? 1.0
                                 : (m_dEndTime - m->m_dStartTime) / (m->m_dEndTime - m->m_dStartTime);
            int32_t nFinalPitch = 0;
            const uint8_t* pFinal = m->GetFinalData(nFinalPitch);
            BlendOver(*m, pFinal, nFinalPitch, rc, pOut, nPitch, a);
        }
    }
    int32_t nOwnPitch = 0;
    const uint8_t* pOwn = GetFinalData(nOwnPitch);
    ModulateRGBA(w, h, At(pOwn, nOwnPitch, rc.x0 - m_rcLumels.x0, rc.y0 - m_rcLumels.y0), nOwnPitch, pOut,
                 nPitch, pOut, nPitch);
    return true;
}

IDirect3DTexture9* CBitmapMorph::GetStageTexture(int nStage, uint32_t& nSide)
{
    if (nStage < 0 || nStage >= static_cast<int>(m_aStageTextures.size()))
        return nullptr;
    SMorphStageTexture& t = *m_aStageTextures[nStage];
    const int32_t w = m_rcLumels.GetWidth(), h = m_rcLumels.GetHeight();
    if (t.m_pTexture == nullptr)
    {
        D3DWrapper* pWrapper = GetSkyWrapper();
        bool b16Bit = false;
        uint32_t nNewSide = 0;
        if (pWrapper == nullptr ||
            !TakeOverlayTexture(*pWrapper, w + 2, h + 2, &t.m_pTexture, &b16Bit, &nNewSide))
            return nullptr;
        t.m_nSide = static_cast<int32_t>(nNewSide);
        t.m_bConvert = b16Bit ? 1 : 0;
        t.m_rcDirty = m_rcLumels; // a texture from the pool holds nothing of ours
    }
    if (!t.m_rcDirty.IsEmpty())
    {
        const SIntRect d = t.m_rcDirty.Intersect(m_rcLumels);
        const RECT texels = {d.x0 - m_rcLumels.x0 + 1, d.y0 - m_rcLumels.y0 + 1, d.x1 - m_rcLumels.x0 + 1,
                             d.y1 - m_rcLumels.y0 + 1};
        D3DLOCKED_RECT locked = {};
        if (d.IsEmpty() || FAILED(t.m_pTexture->LockRect(0, &locked, &texels, 0)))
            return nullptr;
        bool bBuilt = false;
        if (t.m_bConvert != 0)
        {
            const int32_t nPitch = d.GetWidth() * 4;
            uint8_t* pBuffer =
                static_cast<uint8_t*>(std::malloc(static_cast<size_t>(nPitch) * d.GetHeight()));
            bBuilt = BuildStageTexels(nStage, d, pBuffer, nPitch);
            if (bBuilt)
                ConvertTo4444(pBuffer, nPitch, d.GetWidth(), d.GetHeight(),
                              static_cast<uint8_t*>(locked.pBits), locked.Pitch);
            std::free(pBuffer);
        }
        else
            bBuilt = BuildStageTexels(nStage, d, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
        t.m_pTexture->UnlockRect(0);
        if (!bBuilt)
            return nullptr;
        t.m_rcDirty = {1, 1, 0, 0};
    }
    nSide = static_cast<uint32_t>(t.m_nSide);
    return t.m_pTexture;
}

void CBitmapMorph::ReturnTextures()
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    const RECT used = {0, 0, m_rcLumels.GetWidth() + 2, m_rcLumels.GetHeight() + 2};
    for (SMorphStageTexture* pRecord : m_aStageTextures)
    {
        if (pRecord->m_pTexture == nullptr)
            continue;
        if (pWrapper != nullptr)
            pWrapper->ReturnPooledTexture(pRecord->m_pTexture, used);
        else
            pRecord->m_pTexture->Release();
        pRecord->m_pTexture = nullptr;
        pRecord->m_rcDirty = m_rcLumels;
    }
}

void CBitmapMorph::Draw(int nStageA, int nStageB)
{
    // A running colour morph changes the ground's visible colour every frame: the spots over it
    // follow (not while the game stands still, when nothing changes).
    if (IsColor() && (g_pBitmapMorphHost == nullptr || g_pBitmapMorphHost->GetGameSpeed() != 0.0))
        InvalidateSpots();
    CLandscape* pLandscape = m_pManager != nullptr ? m_pManager->GetLandscape() : nullptr;
    IDirect3DDevice9* pDevice = pLandscape != nullptr ? pLandscape->GetDevice() : nullptr;
    uint32_t nSide = 0;
    IDirect3DTexture9* pTextureA = pDevice != nullptr ? GetStageTexture(nStageA, nSide) : nullptr;
    if (pTextureA == nullptr)
        return;
    // Stage 1's coordinates: the world box onto texels (1, 1) to (w, h).
    const float fSide = static_cast<float>(nSide);
    const float bx = m_vPosition.x - m_vExtents.x, by = m_vPosition.y - m_vExtents.y;
    CMatrix4 m;
    m.m[0][0] = m_vExtents.x > 0.0f
                    ? static_cast<float>(m_rcLumels.GetWidth()) / (fSide * 2.0f * m_vExtents.x)
                    : 0.0f;
    m.m[1][1] = m_vExtents.y > 0.0f
                    ? static_cast<float>(m_rcLumels.GetHeight()) / (fSide * 2.0f * m_vExtents.y)
                    : 0.0f;
    m.m[2][2] = 0.0f;
    m.m[3][0] = -bx * m.m[0][0] + 1.0f / fSide;
    m.m[3][1] = -by * m.m[1][1] + 1.0f / fSide;
    const double p = std::clamp(GetProgress(g_pfnMorphClock()), 0.0, 1.0);
    const uint32_t dwAlpha = static_cast<uint32_t>(p * 255.999);
    const CVector3 vMin = m_vPosition - m_vExtents, vMax = m_vPosition + m_vExtents;
    if (nStageB < 0)
    {
        pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, dwAlpha * 0x01010101u);
        pDevice->SetTexture(1, pTextureA);
        pLandscape->DrawPatch(&vMin, &vMax, true, nullptr, false, &m, false);
        return;
    }
    uint32_t nSideB = 0;
    IDirect3DTexture9* pTextureB = GetStageTexture(nStageB, nSideB);
    const uint32_t b = (pLandscape->m_dwStageBlend >> 24) & 0xFF;
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, dwAlpha << 24 | (255 - b) * 0x010101u);
    pDevice->SetTexture(1, pTextureA);
    pLandscape->DrawPatch(&vMin, &vMax, true, nullptr, false, &m, false);
    if (pTextureB == nullptr)
        return;
    // The second stage adds its share on top, without fog of its own.
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, dwAlpha << 24 | b * 0x010101u);
    pDevice->SetTexture(1, pTextureB);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    pDevice->SetRenderState(D3DRS_FOGCOLOR, 0);
    pLandscape->DrawPatch(&vMin, &vMax, true, nullptr, false, &m, false);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    D3DWrapper* pWrapper = GetSkyWrapper();
    pDevice->SetRenderState(D3DRS_FOGCOLOR, pWrapper != nullptr ? pWrapper->m_dwFogColor : 0);
}
