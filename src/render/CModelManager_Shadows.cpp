// Projected model shadows: the render targets and their filtered copies, the queue of visible
// shadow things, the blob ("fast") shadows, the silhouettes rendered from the light, their blur
// and their projection onto the terrain's patches, and the silhouettes the lightmaps read back.

#include "render/CModelManager.h"

#include "platform/d3d9/D3D9.h"
#include "render/CEntityShadow.h"
#include "render/CModel.h"
#include "render/CModelDrawQueue.h"
#include "render/CModelMesh.h"
#include "render/CModelTemplate.h"
#include "render/CShadowGround.h"
#include "render/D3DWrapper.h"
#include "render/ModelPrograms.h"
#include "render/ReleaseInterface.h"
#include "render/RenderServices.h"

#include <cmath>

// Turns queued shadow things into darkened ground in one pass per DrawShadows call. QueueShadow
// picks a detail level and takes a reference. DrawShadows then draws the blobs, and works through
// the rest in batches that render silhouettes into slots, filter the near ones, restore the saved
// target and blend the slots onto the ground. Slot counts carry a batch from RenderShadowTexture
// through FilterBatch to ProjectBatch, which zeroes them for the next. RenderSilhouette borrows
// the same targets outside that pass. Device state is set directly, so cached state is dropped
// whenever another step has changed it. A null ground accessor means nothing is projected.
CShadowGround* (*g_pfnGetShadowGround)() = nullptr;

namespace
{

D3DWrapper* GetWrapper()
{
    return g_pD3DWrapper;
}

// Already transformed vertices: four floats of position with rhw and two of texture coordinates,
// 24 bytes in all. The size computed in CreateShadowResources and the stride in FilterBatch both
// depend on this layout.
constexpr uint32_t FILTER_FVF = D3DFVF_XYZRHW | D3DFVF_TEX1;
// Tested with D3DCMP_GREATER, so a texel casts a shadow from alpha 128 upwards and 127 is still
// dropped.
constexpr uint32_t SILHOUETTE_ALPHA_REFERENCE = 127;

// What the silhouette drawing has set on the device, so that parts sharing a buffer or a texture
// do not set it again. Cleared at the start of every batch and silhouette.
struct SSilhouetteState
{
    // Compared by address and not dereferenced. Null stands for nothing set yet, which works
    // because DrawSkinnedMesh returns before using a null buffer.
    const void* m_pStream = nullptr;
    const void* m_pIndices = nullptr;
    const IDirect3DTexture9* m_pTexture = nullptr;
    // A part may have no texture, so a null m_pTexture is a real value. This flag tells "null was
    // set" from "not known yet"; without it the first untextured part would keep whatever texture
    // the device had before.
    bool m_bTextureKnown = false;
};
// Valid only while DrawSkinnedMesh alone sets streams, indices and textures. FilterBatch and
// ProjectBatch bind their own, so both reset it before they return.
SSilhouetteState g_Silhouette;

// The casters of one texture shadow: the caster, then breadth first the things attached to every
// entity of the list. Shared by every shadow; emptied after each use.
CDynArray<CThing*> g_aShadowCasters(32);

// The colour inputs vary, but alpha is taken from the texture in each use. That lets a silhouette
// take its colour from the texture factor while the alpha test still sees the cut-outs of the
// model's texture.
void SetStage0(IDirect3DDevice9* pDevice, uint32_t dwColorOp, uint32_t dwColorArg1, uint32_t dwColorArg2)
{
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, dwColorOp);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, dwColorArg1);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, dwColorArg2);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

void SetFilter(IDirect3DDevice9* pDevice, uint32_t dwFilter, uint32_t dwAddress)
{
    pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, dwFilter);
    pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, dwFilter);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, dwAddress);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, dwAddress);
}

// The comparison is strict: a reference of 0 drops just the fully transparent texels, and alpha 1
// already passes.
void SetAlphaTest(IDirect3DDevice9* pDevice, uint32_t dwReference)
{
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    pDevice->SetRenderState(D3DRS_ALPHAREF, dwReference);
}

// Packs one grey into A8R8G8B8, so g = 0x40 with alpha 255 gives 0xFF404040. Both arguments must
// stay within 0 to 255, as a larger g would spill into the neighbouring channel.
uint32_t GreyColor(uint32_t g, uint32_t dwAlpha)
{
    return (dwAlpha << 24) | (g << 16) | (g << 8) | g;
}

} // namespace

// The gate for the whole pass. The drawing methods below use the wrapper and its device without
// checking them, relying on DrawShadows and RenderSilhouette having asked here first. A device
// with pure software vertex processing is refused, while a mixed one is accepted and switched
// around the silhouettes.
bool CModelManager::ShadowsAllowed() const
{
    const D3DWrapper* pWrapper = GetWrapper();
    return m_bDrawShadows && pWrapper != nullptr && pWrapper->m_pDevice != nullptr &&
           (pWrapper->m_dwBehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) == 0;
}

// Each level halves the side: with a texture size of 256, level 0 is 256, level 1 is 128 and level
// 2 is 64. Level m_nShadowTextureLods is also asked for, as the downsampled copy of the last level
// is one step smaller.
int CModelManager::GetTargetSide(int nLevel) const
{
    return m_nShadowTextureSize >> nLevel;
}

int CModelManager::GetShadowLevel(int nRequested) const
{
    return ShadowMath::GetTargetLevel(m_nShadowTextureSize, m_nShadowTextureLods, nRequested);
}

// Makes one system memory surface per level, because GetRenderTargetData copies only between
// surfaces of equal size and format. The old set goes first, so this can be called again when the
// target format changes.
void CModelManager::CreateReadbackSurfaces(D3DFORMAT format)
{
    ReleaseReadbackSurfaces();
    D3DWrapper* pWrapper = GetWrapper();
    if (pWrapper == nullptr || pWrapper->m_pDevice == nullptr)
        return;
    for (int i = 0; i < m_nShadowTextureLods; ++i)
        pWrapper->m_pDevice->CreateOffscreenPlainSurface(uint32_t(GetTargetSide(i)),
                                                         uint32_t(GetTargetSide(i)), format,
                                                         D3DPOOL_SYSTEMMEM, &m_apReadbackSurfaces[i]);
}

void CModelManager::ReleaseReadbackSurfaces()
{
    for (IDirect3DSurface9*& pSurface : m_apReadbackSurfaces)
        ReleaseInterface(pSurface);
}

// Tries a format with alpha first, then R5G6B5. The caller must have checked the wrapper and
// device. A side of zero skips both attempts and ends in the same place as a failure, with shadows
// switched off and null returned.
IDirect3DTexture9* CModelManager::CreateShadowTarget(int nSide)
{
    IDirect3DDevice9* pDevice = GetWrapper()->m_pDevice;
    IDirect3DTexture9* pTexture = nullptr;
    if (nSide > 0 &&
        SUCCEEDED(pDevice->CreateTexture(uint32_t(nSide), uint32_t(nSide), 1, D3DUSAGE_RENDERTARGET,
                                         D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &pTexture)))
        return pTexture;
    if (nSide > 0 &&
        SUCCEEDED(pDevice->CreateTexture(uint32_t(nSide), uint32_t(nSide), 1, D3DUSAGE_RENDERTARGET,
                                         D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &pTexture)))
    {
        // The read-back copies must have the targets' format.
        D3DSURFACE_DESC desc = {};
        // Makes the surfaces again once at the first fallback; later targets find R5G6B5 already
        // there and leave them alone. Level 0 stands for the whole set, since
        // CreateReadbackSurfaces gives all levels one format.
        if (m_apReadbackSurfaces[0] == nullptr || FAILED(m_apReadbackSurfaces[0]->GetDesc(&desc)) ||
            desc.Format != D3DFMT_R5G6B5)
            CreateReadbackSurfaces(D3DFMT_R5G6B5);
        return pTexture;
    }
    // No format works: shadows stay off for the rest of the run.
    m_bDrawShadows = false;
    return nullptr;
}

// Builds a grid of targets, one per level and slot, and with filtering a second grid for the
// blurred copies. All of it lives in the default pool, which Direct3D 9 requires to be released
// before a device reset and created again after it.
void CModelManager::CreateShadowResources()
{
    D3DWrapper* pWrapper = GetWrapper();
    if (!m_bDrawShadows || pWrapper == nullptr || pWrapper->m_pDevice == nullptr)
        return;
    const int nLods = m_nShadowTextureLods;
    if (nLods == 0)
    {
        m_bDrawShadows = false;
        return;
    }
    for (int i = 0; i < nLods; ++i)
        for (int j = 0; j < ShadowMath::SLOTS; ++j)
        {
            m_apShadowTargets[i][j] = CreateShadowTarget(GetTargetSide(i));
            // A blurred copy is drawn from its silhouette, and a texture cannot be read while it
            // is the render target, so each slot needs a second one. With downsampling the copy
            // has half the side: 128 for a 256 silhouette.
            if (FilteringUsed())
                m_apFilteredTargets[i][j] =
                    CreateShadowTarget(m_bShadowDownsample ? GetTargetSide(i + 1) : GetTargetSide(i));
        }
    if (!FilteringUsed())
        return;
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    // One run of quads per level, at 24 bytes a vertex. The indices are created once, because
    // FilterBatch selects a level's vertices through the base vertex.
    const uint32_t nVertexBytes = uint32_t(nLods) * ShadowMath::FILTER_VERTICES_PER_LEVEL * 24;
    if (SUCCEEDED(pDevice->CreateVertexBuffer(nVertexBytes, D3DUSAGE_WRITEONLY, FILTER_FVF, D3DPOOL_DEFAULT,
                                              &m_pFilterVertices)))
        ++pWrapper->m_nDeviceBuffers;
    // Two bytes per index, matching D3DFMT_INDEX16. The wrapper's buffer count rises only on
    // success, and ReleaseShadowResources lowers it by the same rule.
    if (SUCCEEDED(pDevice->CreateIndexBuffer(ShadowMath::FILTER_INDICES * 2, D3DUSAGE_WRITEONLY,
                                             D3DFMT_INDEX16, D3DPOOL_DEFAULT, &m_pFilterIndices)))
        ++pWrapper->m_nDeviceBuffers;
    FillFilterBuffers();
}

// Does nothing unless both buffers exist. The contents depend only on the level sides, so one fill
// serves until the buffers are created again.
void CModelManager::FillFilterBuffers()
{
    if (m_pFilterVertices == nullptr || m_pFilterIndices == nullptr)
        return;
    void* pData = nullptr;
    if (SUCCEEDED(m_pFilterVertices->Lock(0, 0, &pData, 0)))
    {
        auto* pVertices = static_cast<ShadowMath::SFilterVertex*>(pData);
        for (int i = 0; i < m_nShadowTextureLods; ++i)
        {
            // The quads are in pixels of the target being drawn into, so this side must follow the
            // same downsampling choice as CreateShadowResources. If the two differed, the quads
            // would not match the filtered target.
            const int nSide = m_bShadowDownsample ? GetTargetSide(i + 1) : GetTargetSide(i);
            ShadowMath::BuildFilterQuads(nSide, pVertices + i * ShadowMath::FILTER_VERTICES_PER_LEVEL);
        }
        m_pFilterVertices->Unlock();
    }
    if (SUCCEEDED(m_pFilterIndices->Lock(0, 0, &pData, 0)))
    {
        ShadowMath::BuildFilterIndices(static_cast<uint16_t*>(pData));
        m_pFilterIndices->Unlock();
    }
}

// Walks all MAX_LODS levels rather than the current count, so targets are freed even if the level
// setting has changed since they were made. The read-back surfaces stay: they are in system
// memory, which a device reset does not touch.
void CModelManager::ReleaseShadowResources()
{
    for (int i = 0; i < ShadowMath::MAX_LODS; ++i)
        for (int j = 0; j < ShadowMath::SLOTS; ++j)
        {
            ReleaseInterface(m_apShadowTargets[i][j]);
            ReleaseInterface(m_apFilteredTargets[i][j]);
        }
    D3DWrapper* pWrapper = GetWrapper();
    // Counted down before the release, while the pointers still tell whether a buffer was created
    // and counted.
    if (m_pFilterVertices != nullptr && pWrapper != nullptr)
        --pWrapper->m_nDeviceBuffers;
    if (m_pFilterIndices != nullptr && pWrapper != nullptr)
        --pWrapper->m_nDeviceBuffers;
    ReleaseInterface(m_pFilterVertices);
    ReleaseInterface(m_pFilterIndices);
}

// Decides between a texture shadow and a blob and records the choice in the shadow itself, where
// the later steps read m_nLevel and m_bSmall. Shadows that are disabled, or whose caster has no
// model, are dropped here.
void CModelManager::QueueShadow(CEntityShadow* pShadow)
{
    if (pShadow == nullptr || !pShadow->m_bEnabled || !ShadowsAllowed())
        return;
    CThing* pCaster = pShadow->GetCaster();
    const CModel* pModel = pCaster != nullptr ? pCaster->GetCurrentModel() : nullptr;
    if (pModel == nullptr)
        return;
    // The camera distance in radii of the drawn level's mesh: a big caster keeps its detailed
    // shadow farther away.
    float fDistance = std::sqrt(pModel->GetLod().m_fCameraDistance);
    if (const CModelMesh* pMesh = pModel->GetLod().m_pMesh)
        if (pMesh->GetHeader().m_fRadius > 0.0f)
            fDistance /= pMesh->GetHeader().m_fRadius;
    const int nLevel = ShadowMath::ChooseLevel(m_nShadowTextureLods, m_fFastShadowDistance, fDistance);
    // A level equal to the number of levels or above has no target, and so means a blob. For
    // entries of m_aTextureShadows the level is therefore a valid index into the target arrays.
    pShadow->m_nLevel = nLevel;
    // Set for the nearer shadows, despite its name. It marks those that get a filtered copy, and
    // both FilterBatch and ProjectBatch go by it.
    pShadow->m_bSmall = fDistance < m_fShadowFilterDistance ? 1 : 0;
    CDynArray<CEntityShadow*>& aList = nLevel < m_nShadowTextureLods ? m_aTextureShadows : m_aFastShadows;
    // Held until drawn: drawing another thing of the pass may destroy the unit and its shadows.
    if (aList.Add(pShadow) >= 0)
        pShadow->AddRef();
}

// Sets the states for blending onto the ground, used by blobs and texture shadows alike. They
// differ only in stage 1: a blob's texture still has to be scaled by the shadow's grey, while a
// silhouette was already rendered in that grey.
void CModelManager::SetShadowStates(bool bFast)
{
    D3DWrapper* pWrapper = GetWrapper();
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    pDevice->SetRenderState(D3DRS_COLORVERTEX, 0);
    pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    pDevice->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    pWrapper->SetDepthBias(2);
    pDevice->SetRenderState(D3DRS_ZENABLE, 1);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    SetFilter(pDevice, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP);
    SetStage0(pDevice, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    // The ground is multiplied by one minus the shadow's colour.
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    // The result is ground * (1 - shadow). A grey of 64 leaves about 75 percent of the ground's
    // brightness (1 - 64/255), and black leaves it unchanged, so the cleared area around a
    // silhouette darkens nothing.
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    pDevice->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    SetAlphaTest(pDevice, 0);
    if (bFast)
    {
        pDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        pDevice->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        pDevice->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        pDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    else
        pDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// Returns the device to the plain states used outside the shadow pass. Cull mode is not among
// them, so RenderSilhouette, which changes it, has to put it back itself.
void CModelManager::SetFinalShadowStates()
{
    D3DWrapper* pWrapper = GetWrapper();
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    pDevice->SetRenderState(D3DRS_COLORVERTEX, 1);
    pDevice->SetRenderState(D3DRS_LIGHTING, 1);
    // Unbound: a render target may not stay on a stage while it is drawn into.
    pDevice->SetTexture(0, nullptr);
    pDevice->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    pWrapper->SetDepthBias(0);
    pDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    pDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    pDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pDevice->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    pDevice->SetRenderState(D3DRS_ALPHAREF, 0);
    pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    pDevice->SetRenderState(D3DRS_ZENABLE, 1);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    SetFilter(pDevice, D3DTEXF_POINT, D3DTADDRESS_WRAP);
    SetStage0(pDevice, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    pDevice->SetVertexShader(nullptr);
    pDevice->SetStreamSource(0, nullptr, 0, 0);
    pDevice->SetIndices(nullptr);
    // The calls above went straight to the device, so what the draw queue remembers of it no
    // longer holds.
    m_pDrawQueue->ForgetDeviceState();
}

// Projects the texture currently set on stage 0. The caller sets the states and the texture and
// brackets the calls with BeginPatchDrawing and EndPatchDrawing.
void CModelManager::DrawShadowPatch(CEntityShadow* pShadow, const CMatrix4& mTexture)
{
    CShadowGround* pGround = g_pfnGetShadowGround != nullptr ? g_pfnGetShadowGround() : nullptr;
    if (pGround == nullptr)
        return;
    // The ground rectangle under the shadow thing's box, around its position.
    const CVector3 vAxis0 = pShadow->m_mOrientation.GetRow(0);
    const CVector3 vAxis1 = pShadow->m_mOrientation.GetRow(1);
    const CVector3& e = pShadow->m_vExtents;
    // Half the width of the upright rectangle around the turned box: the sum of what each box axis
    // contributes along x. For extents of 2 and 1 turned by 45 degrees, both hx and hy are 0.707 *
    // 2 + 0.707 * 1, about 2.12. The box's height plays no part.
    const float hx = std::fabs(vAxis0.x * e.x) + std::fabs(vAxis1.x * e.y);
    const float hy = std::fabs(vAxis0.y * e.x) + std::fabs(vAxis1.y * e.y);
    const CVector3 vMin = pShadow->m_vPosition - CVector3(hx, hy, 0.0f);
    const CVector3 vMax = pShadow->m_vPosition + CVector3(hx, hy, 0.0f);
    pGround->DrawShadowPatch(vMin, vMax, mTexture);
}

// Needs no render target: the blob texture comes from the model's template and is projected with
// the same matrices a silhouette would use. The counters are raised before the ground is looked
// up, so they count queued blobs, not drawn ones.
void CModelManager::DrawFastShadows()
{
    if (m_aFastShadows.GetSize() == 0)
        return;
    D3DWrapper* pWrapper = GetWrapper();
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    pWrapper->m_RenderCounters.m_nSh += uint32_t(m_aFastShadows.GetSize());
    pWrapper->m_RenderCounters.m_nFaS += uint32_t(m_aFastShadows.GetSize());
    CShadowGround* pGround = g_pfnGetShadowGround != nullptr ? g_pfnGetShadowGround() : nullptr;
    if (pGround == nullptr)
        return;
    SetShadowStates(true);
    pGround->BeginPatchDrawing();
    const IDirect3DTexture9* pCurrent = nullptr;
    for (CEntityShadow* pShadow : m_aFastShadows)
    {
        CThing* pCaster = pShadow->GetCaster();
        const CModel* pModel = pCaster != nullptr ? pCaster->GetCurrentModel() : nullptr;
        IDirect3DTexture9* pTexture =
            pModel != nullptr ? pModel->GetTemplate()->GetFastShadowTexture() : nullptr;
        // Skipping is fine between begin and end, but returning from inside the loop would leave
        // out EndPatchDrawing.
        if (pTexture == nullptr || pShadow->m_pLight == nullptr)
            continue;
        CMatrix4 mView, mProjection, mTexture;
        ShadowMath::GetShadowMatrices(pShadow->m_vSphereCentre, pShadow->m_pLight->m_vDirection,
                                      pShadow->m_fSphereRadius, mView, mProjection, mTexture);
        // Models sharing a template texture that come one after another bind it once. The first
        // blob always binds, as pCurrent starts out null and pTexture is not null here.
        if (pTexture != pCurrent)
        {
            pDevice->SetTexture(0, pTexture);
            pCurrent = pTexture;
        }
        const uint32_t g =
            ShadowMath::GreyLevel(m_fShadowIntensity, pShadow->m_fIntensity, pShadow->m_pLight->m_fIntensity);
        // Stage 1 multiplies the blob by this grey, so the shadow's and the light's intensities
        // fade it without a change to the texture.
        pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, GreyColor(g, 255));
        DrawShadowPatch(pShadow, mTexture);
    }
    pGround->EndPatchDrawing();
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    pDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// Runs the pass once and empties both queues, even when shadows are not allowed, because
// QueueShadow took a reference for each entry.
void CModelManager::DrawShadows()
{
    m_nShadowBatches = 0;
    if (ShadowsAllowed() && (m_aFastShadows.GetSize() > 0 || m_aTextureShadows.GetSize() > 0))
    {
        DrawFastShadows();
        if (m_aTextureShadows.GetSize() > 0)
            GetWrapper()->m_RenderCounters.m_nSh += uint32_t(m_aTextureShadows.GetSize());
        // Silhouettes need the vertex programs: a device without them draws the blobs only.
        if (m_pDrawQueue->GetShaderPair(CModelDrawQueue::spSILHOUETTE).m_pShader != nullptr)
        {
            OrderTextureShadowsForBatches();
            // Each batch returns the index of the first shadow it did not take. It takes at least
            // one, because ProjectBatch has freed all slots, so the loop ends.
            for (int nNext = 0; nNext < m_aTextureShadows.GetSize();)
                nNext = DrawTextureShadowBatch(nNext);
        }
        SetFinalShadowStates();
    }
    ReleaseShadowQueues();
}

// Gives back the reference QueueShadow took for each entry, then empties the lists so that nothing
// is released twice.
void CModelManager::ReleaseShadowQueues()
{
    for (CEntityShadow* pShadow : m_aFastShadows)
        pShadow->Release();
    for (CEntityShadow* pShadow : m_aTextureShadows)
        pShadow->Release();
    m_aFastShadows.RemoveAll();
    m_aTextureShadows.RemoveAll();
}

void CModelManager::OrderTextureShadowsForBatches()
{
    // Taken in the order the pass finds them, a batch would close as soon as one level has its
    // five slots, the others' partly empty, and each batch costs a round of render targets, the
    // back buffer's among them. Ordered, a batch fills the slots of every level with shadows left.
    const int nCount = m_aTextureShadows.GetSize();
    // One scratch buffer holds two arrays: with 3 shadows, elements 0 to 2 are the levels and 3 to
    // 5 the resulting order. The pointer to the second half is taken after the resize, which may
    // move the storage.
    std::vector<int>& anLevels = m_anBatchScratch;
    anLevels.resize(2 * size_t(nCount));
    for (int i = 0; i < nCount; ++i)
        anLevels[size_t(i)] = m_aTextureShadows[i]->m_nLevel;
    int* anOrder = anLevels.data() + nCount;
    ShadowMath::OrderForBatches(anLevels.data(), nCount, anOrder);
    std::vector<CEntityShadow*>& apOrdered = m_apShadowScratch;
    apOrdered.resize(size_t(nCount));
    // Entry i of the order names the old place of the shadow that moves to place i. The pointers
    // go through a second array because writing in place would overwrite entries still to be read.
    // References are not touched: the list holds the same shadows as before.
    for (int i = 0; i < nCount; ++i)
        apOrdered[size_t(i)] = m_aTextureShadows[anOrder[i]];
    for (int i = 0; i < nCount; ++i)
        m_aTextureShadows[i] = apOrdered[size_t(i)];
}

// Draws one round and returns the index where the next starts. With five slots, seven shadows of a
// single level make batches of five and two.
int CModelManager::DrawTextureShadowBatch(int nFirst)
{
    D3DWrapper* pWrapper = GetWrapper();
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    const CModelDrawQueue::SShaderPair& pair = m_pDrawQueue->GetShaderPair(CModelDrawQueue::spSILHOUETTE);
    ++m_nShadowBatches;

    // Silhouettes: grey texels where the caster's texture is opaque.
    IDirect3DSurface9* pSavedTarget = nullptr;
    // GetRenderTarget adds a reference, which is given back once the target is restored below.
    pDevice->GetRenderTarget(0, &pSavedTarget);
    pDevice->SetRenderState(D3DRS_CLIPPING, 1);
    SetFilter(pDevice, D3DTEXF_POINT, D3DTADDRESS_WRAP);
    SetStage0(pDevice, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    SetAlphaTest(pDevice, SILHOUETTE_ALPHA_REFERENCE);
    // No depth is needed: the parts of one shadow all write the same grey, so it does not matter
    // which lands on top.
    pDevice->SetRenderState(D3DRS_ZENABLE, 0);
    // SetSoftwareVertexProcessing applies only to a device created with mixed processing, hence
    // the test here and again after the silhouettes.
    if (pWrapper->m_dwBehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING)
        pDevice->SetSoftwareVertexProcessing(UsesSoftwareVertexProcessing());
    pDevice->SetVertexShader(pair.m_pShader);
    pDevice->SetVertexDeclaration(pair.m_pDeclaration);
    pDevice->SetVertexShaderConstantF(ModelPrograms::REG_CONSTANTS, ModelPrograms::g_afProgramConstants, 1);
    g_Silhouette = SSilhouetteState();
    m_pDrawQueue->ForgetDeviceState();

    // The batch ends at the first shadow whose level has no free slot: it opens the next batch.
    m_bBatchNeedsFilter = false;
    int nNext = nFirst;
    while (nNext < m_aTextureShadows.GetSize())
    {
        CEntityShadow* pShadow = m_aTextureShadows[nNext];
        if (m_anUsedSlots[pShadow->m_nLevel] >= ShadowMath::SLOTS)
            break;
        RenderShadowTexture(pShadow);
        if (pShadow->m_bSmall)
        {
            ++pWrapper->m_RenderCounters.m_nFiS;
            m_bBatchNeedsFilter = true;
        }
        ++nNext;
    }
    if (pWrapper->m_dwBehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING)
        pDevice->SetSoftwareVertexProcessing(false);
    if (m_bBatchNeedsFilter && FilteringUsed())
        FilterBatch();
    // Restored before ProjectBatch, which blends into the picture itself and samples the textures
    // that were targets until now.
    if (pSavedTarget != nullptr)
    {
        pDevice->SetRenderTarget(0, pSavedTarget);
        pSavedTarget->Release();
    }
    pDevice->SetRenderState(D3DRS_CLIPPING, 1);
    pDevice->SetRenderState(D3DRS_ZENABLE, 1);
    ProjectBatch();
    return nNext;
}

// Claims a slot, clears its target and draws the casters as seen along the light. The slot is
// claimed before anything can fail, so each slot below the used count has its shadow recorded, as
// the later steps expect.
void CModelManager::RenderShadowTexture(CEntityShadow* pShadow)
{
    IDirect3DDevice9* pDevice = GetWrapper()->m_pDevice;
    const int nLevel = pShadow->m_nLevel;
    const int nSlot = m_anUsedSlots[nLevel]++;
    m_apSlotShadows[nLevel][nSlot] = pShadow;
    m_amSlotTexture[nLevel][nSlot] = CMatrix4();
    IDirect3DTexture9* pTarget = m_apShadowTargets[nLevel][nSlot];
    IDirect3DSurface9* pSurface = nullptr;
    if (pTarget == nullptr || FAILED(pTarget->GetSurfaceLevel(0, &pSurface)))
        return;
    // SetRenderTarget also sets the viewport to the whole target, so the clear and the drawing
    // cover the full texture. The device keeps its own reference, which is why the surface can be
    // released at once.
    pDevice->SetRenderTarget(0, pSurface);
    pSurface->Release();
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    if (pShadow->m_pLight == nullptr)
        return;
    CMatrix4 mView, mProjection;
    // The texture matrix is kept with the slot, because ProjectBatch needs it after the other
    // silhouettes of the batch are done.
    ShadowMath::GetShadowMatrices(pShadow->m_vSphereCentre, pShadow->m_pLight->m_vDirection,
                                  pShadow->m_fSphereRadius, mView, mProjection,
                                  m_amSlotTexture[nLevel][nSlot]);
    const uint32_t g =
        ShadowMath::GreyLevel(m_fShadowIntensity, pShadow->m_fIntensity, pShadow->m_pLight->m_fIntensity);
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, GreyColor(g, 255));
    CMatrix4 mViewProjection;
    Matrix4Multiply(mViewProjection, mView, mProjection);

    // The caster and whatever rides on it: a rider's shadow joins its mount's.
    g_aShadowCasters.RemoveAll();
    if (CThing* pCaster = pShadow->GetCaster())
        g_aShadowCasters.Add(pCaster);
    // Indexed on purpose: the list grows while it is walked. A mount A carrying B and C, where B
    // is an entity holding D, is drawn in the order A, B, C, D. Children of things that are not
    // entities are left out, except for the caster itself.
    for (int i = 0; i < g_aShadowCasters.GetSize(); ++i)
    {
        CThing* pThing = g_aShadowCasters[i];
        if (i == 0 || pThing->HasAnyClassBit(cbENTITY))
            for (CAgent* pChild : pThing->m_aChildren)
                if (CThing* pChildThing = dynamic_cast<CThing*>(pChild))
                    g_aShadowCasters.Add(pChildThing);
        CModel* pModel = pThing->GetCurrentModel();
        if (pModel != nullptr && pModel->GetLod().m_pMesh != nullptr)
            DrawSkinnedMesh(pModel, pModel->GetLod().m_pMesh, mViewProjection);
    }
    g_aShadowCasters.RemoveAll();
}

// Expects the silhouette program, its declaration, the render target and the grey to be set by the
// caller. A mesh that is not uploaded, or whose buffers are gone, draws nothing.
void CModelManager::DrawSkinnedMesh(CModel* pInstance, CModelMesh* pMesh, const CMatrix4& mViewProjection)
{
    D3DWrapper* pWrapper = GetWrapper();
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    if (!pMesh->IsUploaded())
        return;
    IDirect3DVertexBuffer9* pVertices = GetVertexBuffer(pMesh->GetVertexBufferIndex());
    IDirect3DIndexBuffer9* pIndices = GetIndexBuffer(pMesh->GetIndexBufferIndex());
    if (pVertices == nullptr || pIndices == nullptr)
        return;
    float aafRegisters[4][4];
    ModelPrograms::GetTransposedRegisters(mViewProjection, aafRegisters);
    pDevice->SetVertexShaderConstantF(ModelPrograms::REG_VIEW_PROJECTION, aafRegisters[0], 4);
    SRenderCounters& counters = pWrapper->m_RenderCounters;
    for (const SMeshPart& part : pMesh->GetParts())
    {
        // Fewer than three indices make no triangle, and a draw call with a count of zero would be
        // invalid.
        if (part.m_nIndexCount < 3)
            continue;
        if (g_Silhouette.m_pStream != pVertices)
        {
            pDevice->SetStreamSource(0, pVertices, 0, VERTEX_BYTES);
            g_Silhouette.m_pStream = pVertices;
        }
        if (g_Silhouette.m_pIndices != pIndices)
        {
            pDevice->SetIndices(pIndices);
            g_Silhouette.m_pIndices = pIndices;
            ++counters.m_nIB;
        }
        // Each part has its own set of bones, uploaded just before its draw and limited to the
        // size of this array.
        SMatrix34 aBones[ModelPrograms::MAX_BONES];
        const int nBones = pInstance->GetPartBoneMatrices(part, aBones, int(ModelPrograms::MAX_BONES));
        if (nBones > 0)
            pDevice->SetVertexShaderConstantF(ModelPrograms::REG_BONES, &aBones[0].m[0][0],
                                              uint32_t(nBones) * ModelPrograms::REGISTERS_PER_BONE);
        // Only the texture's alpha counts: cut-out parts cast cut-out shadows.
        IDirect3DTexture9* pTexture = part.m_pTexture;
        // Follows the instance's texture replacement, so that the cut-outs in the shadow match the
        // texture the model is shown with.
        if (pTexture != nullptr && pTexture == pInstance->GetSubstitutedTexture())
            pTexture = pInstance->GetSubstituteTexture();
        if (!g_Silhouette.m_bTextureKnown || g_Silhouette.m_pTexture != pTexture)
        {
            pDevice->SetTexture(0, pTexture);
            g_Silhouette.m_pTexture = pTexture;
            g_Silhouette.m_bTextureKnown = true;
            ++counters.m_nTe;
        }
        // The mesh's data starts at an offset inside its buffers. The base vertex shifts the
        // indices and the first index is moved by the mesh's start; the part's vertex range stays
        // relative to the mesh.
        pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, pMesh->GetFirstDeviceVertex(),
                                      uint32_t(part.m_nFirstVertex), uint32_t(part.m_nVertexCount),
                                      uint32_t(pMesh->GetFirstDeviceIndex() + part.m_nFirstIndex),
                                      uint32_t(part.m_nIndexCount / 3));
    }
}

// Draws each near silhouette of the batch into its filtered target, once per ring with a weight.
// Slots not marked m_bSmall are passed over and are later projected from their plain silhouette.
void CModelManager::FilterBatch()
{
    IDirect3DDevice9* pDevice = GetWrapper()->m_pDevice;
    if (m_pFilterVertices == nullptr || m_pFilterIndices == nullptr)
        return;
    // The quads are already in the target's pixel coordinates, so clipping is turned off for them
    // and on again at the end.
    pDevice->SetRenderState(D3DRS_CLIPPING, 0);
    SetFilter(pDevice, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP);
    SetStage0(pDevice, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
    // The neighbourhood's weighted copies add up in the filtered target.
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    pDevice->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    SetAlphaTest(pDevice, 0);
    pDevice->SetVertexShader(nullptr);
    pDevice->SetFVF(FILTER_FVF);
    pDevice->SetStreamSource(0, m_pFilterVertices, 0, sizeof(ShadowMath::SFilterVertex));
    pDevice->SetIndices(m_pFilterIndices);
    int anWeights[ShadowMath::RINGS];
    const bool bDraws = ShadowMath::GetFilterWeights(m_nShadowFilterType, anWeights);
    for (int nLevel = 0; nLevel < m_nShadowTextureLods; ++nLevel)
        for (int nSlot = 0; nSlot < m_anUsedSlots[nLevel]; ++nSlot)
        {
            CEntityShadow* pShadow = m_apSlotShadows[nLevel][nSlot];
            IDirect3DTexture9* pFiltered = m_apFilteredTargets[nLevel][nSlot];
            IDirect3DSurface9* pSurface = nullptr;
            if (!pShadow->m_bSmall || pFiltered == nullptr ||
                FAILED(pFiltered->GetSurfaceLevel(0, &pSurface)))
                continue;
            pDevice->SetRenderTarget(0, pSurface);
            pSurface->Release();
            pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            // Without weights the target stays as cleared, and black darkens nothing when
            // projected.
            if (!bDraws)
                continue;
            pDevice->SetTexture(0, m_apShadowTargets[nLevel][nSlot]);
            for (int nRing = 0; nRing < ShadowMath::RINGS; ++nRing)
            {
                if (anWeights[nRing] == 0)
                    continue;
                // The plain copy passes the colour whole; the blurs weigh every ring.
                const uint32_t w = uint32_t(anWeights[nRing]);
                // The factor scales colour alone, since stage 0 takes alpha from the texture; the
                // zero alpha of the plain copy's factor therefore has no effect. A ring weight of
                // 64 adds 64/255, about a quarter, of the silhouette's grey.
                pDevice->SetRenderState(D3DRS_TEXTUREFACTOR,
                                        m_nShadowFilterType == 0 ? 0x00FFFFFFu : GreyColor(w, w));
                pDevice->DrawIndexedPrimitive(
                    D3DPT_TRIANGLELIST, nLevel * ShadowMath::FILTER_VERTICES_PER_LEVEL, 0,
                    ShadowMath::FILTER_VERTICES_PER_LEVEL, uint32_t(ShadowMath::RING_FIRST_INDEX[nRing]),
                    uint32_t(ShadowMath::RING_TRIANGLES[nRing]));
            }
            pDevice->SetTexture(0, nullptr);
        }
    pDevice->SetRenderState(D3DRS_CLIPPING, 1);
    m_pDrawQueue->ForgetDeviceState();
    g_Silhouette = SSilhouetteState();
}

// Ends a batch: blends each used slot onto the ground and frees the slots for the next one.
void CModelManager::ProjectBatch()
{
    D3DWrapper* pWrapper = GetWrapper();
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    CShadowGround* pGround = g_pfnGetShadowGround != nullptr ? g_pfnGetShadowGround() : nullptr;
    SetShadowStates(false);
    if (pGround != nullptr)
    {
        pGround->BeginPatchDrawing();
        for (int nLevel = 0; nLevel < m_nShadowTextureLods; ++nLevel)
            for (int nSlot = 0; nSlot < m_anUsedSlots[nLevel]; ++nSlot)
            {
                CEntityShadow* pShadow = m_apSlotShadows[nLevel][nSlot];
                // Must use the same test as FilterBatch: a slot it passed over has nothing current
                // in its filtered target.
                IDirect3DTexture9* pTexture = pShadow->m_bSmall && FilteringUsed()
                                                  ? m_apFilteredTargets[nLevel][nSlot]
                                                  : m_apShadowTargets[nLevel][nSlot];
                if (pTexture == nullptr || pShadow->m_pLight == nullptr)
                    continue;
                pDevice->SetTexture(0, pTexture);
                DrawShadowPatch(pShadow, m_amSlotTexture[nLevel][nSlot]);
            }
        pGround->EndPatchDrawing();
    }
    pDevice->SetTexture(0, nullptr);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    // Done even when there is no ground. With the counts left standing, the next batch would find
    // a full level, take no shadow, and the loop in DrawShadows would not end.
    for (int32_t& n : m_anUsedSlots)
        n = 0;
    // The patches set their own buffers and programs.
    g_Silhouette = SSilhouetteState();
    m_pDrawQueue->ForgetDeviceState();
}

// Renders one instance in white with its mesh set's first level and copies the result to system
// memory. The returned surface has no added reference and still belongs to the manager; the next
// call that picks the same level overwrites it. Its format is that of the targets, so it may be
// R5G6B5. This uses slot 0 of the shadow targets and must not run in the middle of a batch.
bool CModelManager::RenderSilhouette(CModel* pInstance, const CMatrix4& mViewProjection, int nSizeLevel,
                                     IDirect3DSurface9** ppSurface)
{
    // Cleared first, so that each failure below leaves the caller with null.
    if (ppSurface != nullptr)
        *ppSurface = nullptr;
    if (pInstance == nullptr || ppSurface == nullptr || !ShadowsAllowed())
        return false;
    const CModelTemplate* pTemplate = pInstance->GetTemplate();
    const int nMeshSet = pInstance->GetMeshSet();
    if (pTemplate == nullptr || nMeshSet < 0 || nMeshSet >= pTemplate->GetMeshSetCount() ||
        pTemplate->GetLevelCount(nMeshSet) < 1 || pTemplate->GetLevels(nMeshSet)[0].m_pMesh == nullptr)
        return false;
    CModelMesh* pMesh = pTemplate->GetLevels(nMeshSet)[0].m_pMesh;
    const CModelDrawQueue::SShaderPair& pair = m_pDrawQueue->GetShaderPair(CModelDrawQueue::spSILHOUETTE);
    if (pair.m_pShader == nullptr)
        return false;
    // The last level whose side is still at least the wanted one.
    int nLevel = 0;
    // The wanted side is 2 to the power nSizeLevel. With sides of 256, 128 and 64, a value of 7
    // asks for 128 and picks level 1. If no level is large enough, or the value is out of range,
    // level 0 is used. The range test comes before the shift, which would be undefined for a
    // negative count.
    for (int i = 0; i < m_nShadowTextureLods; ++i)
        if (nSizeLevel >= 0 && nSizeLevel < 30 && GetTargetSide(i) >= (1 << nSizeLevel))
            nLevel = i;
    IDirect3DTexture9* pTarget = m_apShadowTargets[nLevel][0];
    IDirect3DSurface9* pReadback = m_apReadbackSurfaces[nLevel];
    IDirect3DSurface9* pTargetSurface = nullptr;
    if (pTarget == nullptr || pReadback == nullptr || FAILED(pTarget->GetSurfaceLevel(0, &pTargetSurface)))
        return false;

    D3DWrapper* pWrapper = GetWrapper();
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    // The lightmaps ask between frames: the drawing needs a scene of its own then.
    const bool bOwnScene = SUCCEEDED(pDevice->BeginScene());
    pDevice->SetRenderState(D3DRS_COLORVERTEX, 0);
    pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    pDevice->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    IDirect3DSurface9* pSavedTarget = nullptr;
    pDevice->GetRenderTarget(0, &pSavedTarget);
    pDevice->SetRenderState(D3DRS_CLIPPING, 1);
    SetFilter(pDevice, D3DTEXF_POINT, D3DTADDRESS_WRAP);
    SetStage0(pDevice, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT);
    pDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    SetAlphaTest(pDevice, SILHOUETTE_ALPHA_REFERENCE);
    pDevice->SetRenderState(D3DRS_ZENABLE, 0);
    // Both sides of the triangles are drawn, so the outline does not depend on how they face the
    // given view.
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    pDevice->SetRenderTarget(0, pTargetSurface);
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    if (pWrapper->m_dwBehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING)
        pDevice->SetSoftwareVertexProcessing(UsesSoftwareVertexProcessing());
    pDevice->SetVertexShader(pair.m_pShader);
    pDevice->SetVertexDeclaration(pair.m_pDeclaration);
    pDevice->SetVertexShaderConstantF(ModelPrograms::REG_CONSTANTS, ModelPrograms::g_afProgramConstants, 1);
    g_Silhouette = SSilhouetteState();
    m_pDrawQueue->ForgetDeviceState();
    DrawSkinnedMesh(pInstance, pMesh, mViewProjection);

    if (pWrapper->m_dwBehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING)
        pDevice->SetSoftwareVertexProcessing(false);
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    if (pSavedTarget != nullptr)
    {
        pDevice->SetRenderTarget(0, pSavedTarget);
        pSavedTarget->Release();
    }
    SetFinalShadowStates();
    if (bOwnScene)
        pDevice->EndScene();
    // The copy comes after the drawing has ended and the old target is back. GetRenderTargetData
    // makes the processor wait for the graphics card, which is costly inside a frame.
    const bool bRead = SUCCEEDED(pDevice->GetRenderTargetData(pTargetSurface, pReadback));
    pTargetSurface->Release();
    if (!bRead)
        return false;
    *ppSurface = pReadback;
    return true;
}
