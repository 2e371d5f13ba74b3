// Model shadows in the lightmap computation: the cache of one lighting time, and the shadow rays'
// per-thing test that renders a caster's model from the light once, keeps the picture, and reads
// one texel of it for every point lit.

#include "lightmaps/LightmapsStorage.h"
#include "lightmaps/ModelShadowTest.h"

#include "lightmaps/CShadowCache.h"
#include "platform/d3d9/D3D9.h"
#include "render/CModel.h"
#include "render/CModelManager.h"
#include "render/CModelTemplate.h"
#include "things/CThing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// The side of a shadow picture per unit of the caster's projected half size.
constexpr float TEXELS_PER_UNIT = 3.3333333f;
constexpr int MIN_SHADOW_SIDE = 2;
constexpr int MAX_SHADOW_SIDE = 256;
constexpr float MIN_AXIS_SQUARED = 1e-8f;
// Below this projected half size the box is flat from the light: it casts nothing to render.
constexpr float MIN_HALF_SIZE = 1e-6f;
// Cached shadows of another hour than this far away are made again.
constexpr double TIME_TOLERANCE = 0.001;

ModelShadows::SState g_State;

int BytesPerTexel(int32_t dwFormat)
{
    switch (dwFormat)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
        return 2;
    default:
        return 0;
    }
}

// The top-left nSide x nSide texels of the rendered picture into the cached surface.
bool CopyCorner(IDirect3DSurface9* pSource, IDirect3DSurface9* pDest, int nSide)
{
    D3DSURFACE_DESC source = {}, dest = {};
    if (FAILED(pSource->GetDesc(&source)) || FAILED(pDest->GetDesc(&dest)) || source.Format != dest.Format ||
        int(source.Width) < nSide || int(source.Height) < nSide || int(dest.Width) != nSide ||
        int(dest.Height) != nSide)
        return false;
    const int nBytes = BytesPerTexel(int32_t(source.Format));
    if (nBytes == 0)
        return false;
    D3DLOCKED_RECT from = {}, to = {};
    if (FAILED(pSource->LockRect(&from, nullptr, D3DLOCK_READONLY)))
        return false;
    if (FAILED(pDest->LockRect(&to, nullptr, 0)))
    {
        pSource->UnlockRect();
        return false;
    }
    for (int y = 0; y < nSide; ++y)
        std::memcpy(static_cast<uint8_t*>(to.pBits) + size_t(y) * size_t(to.Pitch),
                    static_cast<const uint8_t*>(from.pBits) + size_t(y) * size_t(from.Pitch),
                    size_t(nSide) * size_t(nBytes));
    pDest->UnlockRect();
    pSource->UnlockRect();
    return true;
}

CModelManager* GetModelManager(CModel* pModel)
{
    return pModel != nullptr && pModel->GetTemplate() != nullptr ? pModel->GetTemplate()->GetManager()
                                                                 : nullptr;
}

// Renders the thing's shadow for one light into the slot; false when it cannot (the slot then
// fails, or with the abort flag set when the picture could not be kept).
bool MakeShadow(CShadowCache& cache, IDirect3DDevice9* pDevice, CThing* pThing, const CVector3& vLight,
                SShadowSlot& slot)
{
    CModel* pModel = pThing->GetCurrentModel();
    CModelManager* pManager = GetModelManager(pModel);
    if (pManager == nullptr)
        return false;
    const CVector3 c = pThing->m_vPosition;
    CVector3 u = pThing->m_mOrientation.GetRow(2).Cross(vLight);
    if (u.LengthSquared() < MIN_AXIS_SQUARED)
        u = pThing->m_mOrientation.GetRow(0).Cross(vLight);
    u.Normalize();
    const CVector3 v = u.Cross(vLight);
    float eu = 0.0f, ev = 0.0f, ed = 0.0f;
    const float afExtents[3] = {pThing->m_vExtents.x, pThing->m_vExtents.y, pThing->m_vExtents.z};
    for (int k = 0; k < 3; ++k)
    {
        const CVector3 vAxis = pThing->m_mOrientation.GetRow(k);
        eu += std::fabs(vAxis.Dot(u)) * afExtents[k];
        ev += std::fabs(vAxis.Dot(v)) * afExtents[k];
        ed += std::fabs(vAxis.Dot(vLight)) * afExtents[k];
    }
    // A box with no width across the light would divide by zero below: it casts nothing.
    if (!(eu > MIN_HALF_SIZE) || !(ev > MIN_HALF_SIZE))
        return false;
    const int s =
        std::clamp(int(std::ceil(std::max(eu, ev) * TEXELS_PER_UNIT)), MIN_SHADOW_SIDE, MAX_SHADOW_SIDE);
    int nLevel = 0;
    while ((1 << nLevel) < s)
        ++nLevel;
    const int nTargetLevel = pManager->GetShadowLevel(nLevel);
    const int L = std::min(nLevel, nTargetLevel);
    const int S = 1 << L;
    const float Sm = std::ldexp(1.0f, nTargetLevel);
    const float k = float(S - 1) / Sm;

    // clip x = k (w_u + 1) - 1, clip y = 1 - k (w_v + 1), depth = 0.5 + 0.5 w_d, with
    // w = axis . (p - c) / e: the box lands in the target's top-left S x S corner.
    SShadowProjection projection;
    projection.m_avAxis[0] = u * (k / eu);
    projection.m_afOffset[0] = -(k / eu) * u.Dot(c) + k - 1.0f;
    projection.m_avAxis[1] = v * (-k / ev);
    projection.m_afOffset[1] = (k / ev) * v.Dot(c) + 1.0f - k;
    const float fDepthScale = ed > MIN_HALF_SIZE ? 0.5f / ed : 0.0f;
    projection.m_avAxis[2] = vLight * fDepthScale;
    projection.m_afOffset[2] = 0.5f - fDepthScale * vLight.Dot(c);
    IDirect3DSurface9* pRendered = nullptr;
    if (!pModel->RenderShadow(projection, S, &pRendered) || pRendered == nullptr)
        return false;
    D3DSURFACE_DESC desc = {};
    if (FAILED(pRendered->GetDesc(&desc)) || float(desc.Width) != Sm)
        return false;

    IDirect3DSurface9* pSurface = cache.TakeSurface(pDevice, L, int32_t(desc.Format));
    if (pSurface == nullptr || !CopyCorner(pRendered, pSurface, S))
    {
        g_State.m_bAbort = true;
        if (pSurface != nullptr)
            cache.ReturnSurface(pSurface);
        return false;
    }
    ++g_State.m_nShadows;
    slot.m_pSurface = pSurface;
    // Texel = w x (S - 1) / 2 + S / 2: the texel whose centre the point projects into.
    const float fHalf = float(S - 1) * 0.5f;
    slot.m_vTexelX = u * (fHalf / eu);
    slot.m_fTexelX = -(fHalf / eu) * u.Dot(c) + float(S) * 0.5f;
    slot.m_vTexelY = v * (fHalf / ev);
    slot.m_fTexelY = -(fHalf / ev) * v.Dot(c) + float(S) * 0.5f;
    return true;
}
} // namespace

namespace ModelShadows
{

SState& GetState()
{
    return g_State;
}

uint32_t ReadShadowTexel(int32_t dwFormat, const uint8_t* pTexel)
{
    switch (dwFormat)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    {
        uint32_t dw;
        std::memcpy(&dw, pTexel, 4);
        return dw & 0xFFFFFF;
    }
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    {
        uint16_t w;
        std::memcpy(&w, pTexel, 2);
        return w & 0xFFFu;
    }
    default:
        return 0;
    }
}

bool TestModelShadow(CThing* pThing, const CVector3& vFrom, const CVector3&, float& t, CVector3& vHit, int&)
{
    ++g_State.m_nModels;
    LightmapsStorage& storage = g_LightmapsStorage;
    CShadowCache* pCache = storage.GetShadowCache();
    if (pThing == nullptr || (pThing->m_dwFlags & tfSHADOW_CASTER) == 0 || pCache == nullptr ||
        g_State.m_nLight < 0 || g_State.m_nLight >= storage.GetLightCount())
        return false;
    const float fInvDistance =
        storage.GetShadowDistance() != 0.0f ? 1.0f / storage.GetShadowDistance() : 0.0f;
    SShadowCacheEntry* pEntry = pCache->Find(pThing);
    if (pEntry == nullptr)
    {
        float afDepths[SShadowCacheEntry::SLOTS];
        for (int i = 0; i < SShadowCacheEntry::SLOTS; ++i)
            afDepths[i] = i < storage.GetLightCount()
                              ? -(storage.GetLight(i).m_vDirection * fInvDistance).Dot(pThing->m_vPosition)
                              : FLT_MAX;
        pEntry = pCache->Add(pThing, afDepths);
        if (pEntry == nullptr)
            return false;
    }
    const CVector3 vLight = storage.GetLight(g_State.m_nLight).m_vDirection;
    SShadowSlot& slot = pEntry->m_aSlots[g_State.m_nLight];
    // The thing's distance from the point toward the light, in shadow distances.
    const float fT = -(vLight * fInvDistance).Dot(vFrom) - slot.m_fReferenceDepth;
    if (fT >= 1.0f || fT <= 0.0f)
        return false;
    if (slot.m_pSurface == nullptr)
    {
        if (slot.m_bFailed)
            return false;
        // Making a shadow is the costly step: one per computation under the limit, the rest
        // counted so that the caller computes the point again once the first is cached.
        if (g_State.m_bLimit && g_State.m_nShadows > 0)
        {
            ++g_State.m_nShadows;
            return false;
        }
        if (!MakeShadow(*pCache, storage.GetDevice(), pThing, vLight, slot))
        {
            if (!g_State.m_bAbort)
                slot.m_bFailed = 1;
            return false;
        }
    }
    const float fX = slot.m_vTexelX.Dot(vFrom) + slot.m_fTexelX;
    const float fY = slot.m_vTexelY.Dot(vFrom) + slot.m_fTexelY;
    D3DSURFACE_DESC desc = {};
    if (FAILED(slot.m_pSurface->GetDesc(&desc)) || !(fX > -1.0f) || !(fY > -1.0f) ||
        !(fX < float(desc.Width)) || !(fY < float(desc.Height)))
        return false;
    const int tx = int(fX), ty = int(fY);
    if (tx < 0 || ty < 0 || tx >= int(desc.Width) || ty >= int(desc.Height))
        return false;
    const int nBytes = BytesPerTexel(int32_t(desc.Format));
    D3DLOCKED_RECT locked = {};
    const RECT texel = {tx, ty, tx + 1, ty + 1};
    if (nBytes == 0 || FAILED(slot.m_pSurface->LockRect(&locked, &texel, D3DLOCK_READONLY)))
        return false;
    const uint32_t dwTexel = ReadShadowTexel(int32_t(desc.Format), static_cast<const uint8_t*>(locked.pBits));
    slot.m_pSurface->UnlockRect();
    if (dwTexel == 0)
        return false;
    t = fT;
    vHit = -vLight;
    return true;
}

} // namespace ModelShadows

void LightmapsStorage::SelectShadowCache(double dTime, bool bLimit)
{
    if (m_pShadowCache == nullptr || std::fabs(m_pShadowCache->GetLightingTime() - dTime) > TIME_TOLERANCE)
    {
        delete m_pShadowCache;
        m_pShadowCache = new CShadowCache(dTime);
    }
    g_State.m_bLimit = bLimit;
    g_State.m_nModels = 0;
    g_State.m_nShadows = 0;
    g_State.m_bAbort = false;
}
