// Drawing the running morphs in the terrain's ground pass: each morph's rectangle of terrain is
// drawn again through the landscape's patches with the terrain tile on stage 0 and the morph's
// overlay on stage 1, faded in with the morph's progress.

#include "landscape/CLandscape.h"
#include "landscape/TerrainRenderStates.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/CBitmapMorph.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "sky/CSkyBuffers.h"

#include <algorithm>
#include <vector>

// Collects the morphs in creation order, by one of two ways, and draws them all under one set of
// states. Both ways leave the heap empty, so nothing queued for this frame carries over to the
// next.
void BitmapMorphManager::DrawMorphs()
{
    ++m_nDrawCount;
    // Far views draw every morph in view, the render pass's queue may have left some out.
    std::vector<CBitmapMorph*> aDraw;
    D3DWrapper* pWrapper = GetSkyWrapper();
    const float fFar = pWrapper != nullptr ? pWrapper->m_fFarPlane : 0.0f;
    const float fObjects = pWrapper != nullptr ? pWrapper->m_fObjectsFarPlane : 0.0f;
    // With a far plane of 1000 and an objects plane of 300, zoom 2 gives 600, below 990, and the
    // list is walked. Zoom 4 is capped at 1000 and the queue is used. Without a wrapper the queue
    // is used as well.
    if (pWrapper != nullptr && std::min(GetCameraZoom() * fObjects, fFar) < fFar - 10.0f)
    {
        // This list is already in drawing order, so the heap is not needed for sorting.
        for (CBitmapMorph* p = m_pFirstCreated; p != nullptr; p = p->m_pNextCreated)
            if (pWrapper->IsBoxInFrustum(p->m_vPosition, p->m_mOrientation, p->m_vExtents))
                aDraw.push_back(p);
        m_aDrawHeap.clear();
    }
    else
    {
        while (!m_aDrawHeap.empty())
        {
            // pop_heap moves the lowest number to the back of the vector, where it can be taken
            // off.
            std::pop_heap(m_aDrawHeap.begin(), m_aDrawHeap.end(), IsLater);
            aDraw.push_back(m_aDrawHeap.back());
            m_aDrawHeap.pop_back();
        }
    }
    IDirect3DDevice9* pDevice = m_pLandscape != nullptr ? m_pLandscape->GetDevice() : nullptr;
    if (aDraw.empty() || pDevice == nullptr)
        return;
    const int nStageA = m_pLandscape->m_nStageA, nStageB = m_pLandscape->m_nStageB;
    SetRenderStates();
    // Replaces the stage 0 setup just made by SetRenderStates, so it must follow that call: the
    // tile's colour is now multiplied by the texture factor.
    if (nStageB >= 0)
        SetStage(pDevice, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
                 D3DTA_CURRENT);
    // Later morphs are blended over earlier ones, so this order decides which one shows on top.
    for (CBitmapMorph* p : aDraw)
        p->Draw(nStageA, nStageB);
    RestoreRenderStates();
}

void BitmapMorphManager::SetRenderStates()
{
    IDirect3DDevice9* pDevice = m_pLandscape->GetDevice();
    // The ground's own states, then an overlay's: no depth writes, and texels of no alpha left out.
    SetTerrainBaseStates(pDevice);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    pDevice->SetRenderState(D3DRS_ALPHAREF, 0);
    SetStage(pDevice, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
             D3DTA_CURRENT);
    // The doubled product makes an overlay value of 0.5 neutral: a tile of 0.6 gives 0.6 * 0.5 * 2
    // = 0.6. The overlay's alpha is scaled by the texture factor, which fades it as a whole.
    SetStage(pDevice, 1, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE,
             D3DTA_TFACTOR);
    // Direct3D stops at the first disabled stage, so leftovers in higher stages have no effect.
    pDevice->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pDevice->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    SetSampler(pDevice, 0, true);
    SetSampler(pDevice, 1, true);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    pDevice->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    if (D3DWrapper* pWrapper = GetSkyWrapper())
        pWrapper->EnableFog();
}

void BitmapMorphManager::RestoreRenderStates()
{
    IDirect3DDevice9* pDevice = m_pLandscape->GetDevice();
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    SetStage(pDevice, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
             D3DTA_CURRENT);
    pDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    SetSampler(pDevice, 0, false);
    SetSampler(pDevice, 1, false);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    // The device keeps a reference on a bound texture, so both are unbound once the morphs are
    // drawn.
    pDevice->SetTexture(0, nullptr);
    pDevice->SetTexture(1, nullptr);
    if (D3DWrapper* pWrapper = GetSkyWrapper())
        pWrapper->DisableFog();
    else
        pDevice->SetRenderState(D3DRS_FOGENABLE, 0);
}
