/*
 * Sets the Direct3D 9 fixed-function states for drawing terrain as tiles multiplied by lightmaps,
 * in one pass or several. The base states come first, since they turn blending off and the passes
 * that combine with the frame buffer turn it on again. Each pass function then sets up its texture
 * stages and samplers and disables the stage after its last one. Binding the textures in the
 * matching order is left to the caller, and RestoreTerrainStates puts back a chosen set of states
 * afterwards.
 */
#include "landscape/TerrainRenderStates.h"

#include "platform/d3d9/D3D9.h"

void SetStage(IDirect3DDevice9* pDevice, uint32_t nStage, uint32_t dwColorOp, uint32_t dwColorArg1,
              uint32_t dwColorArg2, uint32_t dwAlphaOp, uint32_t dwAlphaArg1, uint32_t dwAlphaArg2)
{
    pDevice->SetTextureStageState(nStage, D3DTSS_COLOROP, dwColorOp);
    pDevice->SetTextureStageState(nStage, D3DTSS_COLORARG1, dwColorArg1);
    pDevice->SetTextureStageState(nStage, D3DTSS_COLORARG2, dwColorArg2);
    pDevice->SetTextureStageState(nStage, D3DTSS_ALPHAOP, dwAlphaOp);
    pDevice->SetTextureStageState(nStage, D3DTSS_ALPHAARG1, dwAlphaArg1);
    pDevice->SetTextureStageState(nStage, D3DTSS_ALPHAARG2, dwAlphaArg2);
}

// Linear filtering without mipmaps; clamped for tiles (their edges must not bleed into the
// neighbour's), wrapped for lightmaps (their inset keeps them off the edge).
void SetSampler(IDirect3DDevice9* pDevice, uint32_t nSampler, bool bClamp)
{
    const uint32_t dwAddress = bClamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    pDevice->SetSamplerState(nSampler, D3DSAMP_ADDRESSU, dwAddress);
    pDevice->SetSamplerState(nSampler, D3DSAMP_ADDRESSV, dwAddress);
    pDevice->SetSamplerState(nSampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    pDevice->SetSamplerState(nSampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    pDevice->SetSamplerState(nSampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
}

namespace
{
void SelectTexture(IDirect3DDevice9* pDevice, uint32_t nStage)
{
    SetStage(pDevice, nStage, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
             D3DTA_TEXTURE, D3DTA_CURRENT);
}

// Texture times what the stages before gave, doubled: lightmaps keep 0.5 as "unlit".
void ModulateTwice(IDirect3DDevice9* pDevice, uint32_t nStage)
{
    SetStage(pDevice, nStage, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
             D3DTA_TEXTURE, D3DTA_CURRENT);
}

// Direct3D stops at the first stage whose colour operation is disabled, so whatever later stages
// still hold has no effect.
void DisableStage(IDirect3DDevice9* pDevice, uint32_t nStage)
{
    pDevice->SetTextureStageState(nStage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pDevice->SetTextureStageState(nStage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Blending stays enabled after the pass: RestoreTerrainStates resets only the factors and the
// operation, and SetTerrainBaseStates is what switches it off.
void SetBlend(IDirect3DDevice9* pDevice, uint32_t dwSource, uint32_t dwDest)
{
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    pDevice->SetRenderState(D3DRS_SRCBLEND, dwSource);
    pDevice->SetRenderState(D3DRS_DESTBLEND, dwDest);
    pDevice->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
}

} // namespace

void SetTerrainBaseStates(IDirect3DDevice9* pDevice)
{
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // Equal depths must pass: a second pass over the same triangles meets its own depth values in
    // the buffer, and a strict comparison would reject it.
    pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    pDevice->SetRenderState(D3DRS_DEPTHBIAS, 0);
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    pDevice->SetRenderState(D3DRS_SPECULARENABLE, 0);
    // The eight wrap states have consecutive values, so they can be reached by adding to the
    // first.
    for (uint32_t i = 0; i < 8; ++i)
        pDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(D3DRS_WRAP0 + i), 0);
    pDevice->SetRenderState(D3DRS_CLIPPING, 1);
    pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    pDevice->SetRenderState(D3DRS_LOCALVIEWER, 0);
    pDevice->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    pDevice->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    pDevice->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
}

void SetTransformOnlyStates(IDirect3DDevice9* pDevice)
{
    pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    pDevice->SetRenderState(D3DRS_FOGENABLE, 0);
    pDevice->SetRenderState(D3DRS_SPECULARENABLE, 0);
    pDevice->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    // With stage 0 disabled no texture stage runs at all.
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

void SetTilePassStates(IDirect3DDevice9* pDevice)
{
    SelectTexture(pDevice, 0);
    SetSampler(pDevice, 0, true);
    DisableStage(pDevice, 1);
}

void SetTileLightmapStates(IDirect3DDevice9* pDevice)
{
    // This must come first, because it disables stage 1, which the next call turns on again for
    // the lightmap.
    SetTilePassStates(pDevice);
    ModulateTwice(pDevice, 1);
    SetSampler(pDevice, 1, false);
    DisableStage(pDevice, 2);
}

void SetLightmapModulatePassStates(IDirect3DDevice9* pDevice)
{
    // Source times destination plus destination times source is twice their product. A lightmap
    // value of 0.5 over a frame value of 0.6 gives 0.3 + 0.3 = 0.6, so 0.5 leaves the frame
    // unchanged.
    SetBlend(pDevice, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR);
    SelectTexture(pDevice, 0);
    SetSampler(pDevice, 0, false);
    DisableStage(pDevice, 1);
}

// One-pass blend of two lightmaps under a tile. Stage 1 gives B * a + A * (1 - a), where A and B
// are the textures of stages 0 and 1 and a is the alpha of dwBlendColor; stage 2 multiplies by the
// tile and doubles.
void SetThreeStageBlendStates(IDirect3DDevice9* pDevice, uint32_t dwBlendColor)
{
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, dwBlendColor);
    SelectTexture(pDevice, 0);
    SetSampler(pDevice, 0, false);
    SetStage(pDevice, 1, D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
             D3DTA_TEXTURE, D3DTA_CURRENT);
    SetSampler(pDevice, 1, false);
    ModulateTwice(pDevice, 2);
    SetSampler(pDevice, 2, true);
    DisableStage(pDevice, 3);
}

// First half of the same blend for two texture stages: tile times (1 - factor), then times the
// first lightmap, doubled. Here the factor's colour channels are the weight, not its alpha, so
// both forms agree only if dwBlendColor carries the same value in all four channels.
void SetTwoStageBlendFirstStates(IDirect3DDevice9* pDevice, uint32_t dwBlendColor)
{
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, dwBlendColor);
    SetStage(pDevice, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR | D3DTA_COMPLEMENT, D3DTOP_SELECTARG1,
             D3DTA_TEXTURE, D3DTA_CURRENT);
    SetSampler(pDevice, 0, true);
    ModulateTwice(pDevice, 1);
    SetSampler(pDevice, 1, false);
    DisableStage(pDevice, 2);
}

// Adds tile times factor times the second lightmap, doubled, to the first half. It relies on the
// texture factor still being the one SetTwoStageBlendFirstStates set; with a weight of 0.25 the
// halves count 0.75 and 0.25.
void SetTwoStageBlendSecondStates(IDirect3DDevice9* pDevice)
{
    SetBlend(pDevice, D3DBLEND_ONE, D3DBLEND_ONE);
    SetStage(pDevice, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
             D3DTA_CURRENT);
    SetSampler(pDevice, 0, true);
    ModulateTwice(pDevice, 1);
    SetSampler(pDevice, 1, false);
    DisableStage(pDevice, 2);
}

void SetLightmapDiffuseStates(IDirect3DDevice9* pDevice)
{
    // At stage 0 the current colour is the diffuse colour, so the lightmap is scaled by the vertex
    // colour.
    SetStage(pDevice, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
             D3DTA_CURRENT);
    SetSampler(pDevice, 0, false);
    DisableStage(pDevice, 1);
}

void SetLightmapDiffuseAddStates(IDirect3DDevice9* pDevice)
{
    SetBlend(pDevice, D3DBLEND_ONE, D3DBLEND_ONE);
    SetLightmapDiffuseStates(pDevice);
}

// The tile goes over lightmaps already in the frame buffer, with the same doubled product as
// SetLightmapModulatePassStates. Multiplication gives the same result in either order.
void SetTileModulateStates(IDirect3DDevice9* pDevice)
{
    SetBlend(pDevice, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR);
    SelectTexture(pDevice, 0);
    SetSampler(pDevice, 0, true);
    DisableStage(pDevice, 1);
}

void RestoreTerrainStates(IDirect3DDevice9* pDevice)
{
    pDevice->SetRenderState(D3DRS_LIGHTING, 1);
    // One and zero write the source unchanged, so drawing stays opaque even where blending was
    // left enabled.
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    pDevice->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    SetStage(pDevice, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
             D3DTA_CURRENT);
    // Stage 3 needs no reset: the three-stage blend is the one pass that touches it, and it leaves
    // it disabled.
    for (uint32_t nStage = 1; nStage <= 2; ++nStage)
        SetStage(pDevice, nStage, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE,
                 D3DTA_CURRENT);
}
