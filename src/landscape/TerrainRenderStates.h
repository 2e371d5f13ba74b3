#pragma once

// The device state sets of the terrain's passes. Each sets only what its pass needs beyond the
// base states; the restore set puts back what the rest of the frame expects (lighting on, plain
// blending, stage 0 modulating, stages 1 and 2 off).

#include <cstdint>

class IDirect3DDevice9;

// One texture stage's colour and alpha operations with their arguments.
void SetStage(IDirect3DDevice9* pDevice, uint32_t nStage, uint32_t dwColorOp, uint32_t dwColorArg1,
              uint32_t dwColorArg2, uint32_t dwAlphaOp, uint32_t dwAlphaArg1, uint32_t dwAlphaArg2);
// Linear filtering without mipmaps, clamped or wrapped.
void SetSampler(IDirect3DDevice9* pDevice, uint32_t nSampler, bool bClamp);

// Depth on with less-equal, no bias, no alpha test, clockwise culling, no blending, specular,
// wrapping, lighting, vertex blending or clip planes; clipping on.
void SetTerrainBaseStates(IDirect3DDevice9* pDevice);
// Before the device transforms the terrain itself (software vertex processing).
void SetTransformOnlyStates(IDirect3DDevice9* pDevice);
// Stage 0 shows the tile as it is.
void SetTilePassStates(IDirect3DDevice9* pDevice);
// Stage 0 the tile, stage 1 the lightmap doubling it.
void SetTileLightmapStates(IDirect3DDevice9* pDevice);
// A second pass that multiplies the frame by a lightmap on stage 0 (2x, by the blend).
void SetLightmapModulatePassStates(IDirect3DDevice9* pDevice);
// Stages 0 and 1 the two lightmaps blended by the factor's alpha, stage 2 the tile doubled by it.
void SetThreeStageBlendStates(IDirect3DDevice9* pDevice, uint32_t dwBlendColor);
// Two passes: the tile times the factor's complement and lightmap A, then added the tile times the
// factor and lightmap B.
void SetTwoStageBlendFirstStates(IDirect3DDevice9* pDevice, uint32_t dwBlendColor);
void SetTwoStageBlendSecondStates(IDirect3DDevice9* pDevice);
// One texture unit: a lightmap times the vertex colour, then another added, then the tile
// multiplied in.
void SetLightmapDiffuseStates(IDirect3DDevice9* pDevice);
void SetLightmapDiffuseAddStates(IDirect3DDevice9* pDevice);
void SetTileModulateStates(IDirect3DDevice9* pDevice);
void RestoreTerrainStates(IDirect3DDevice9* pDevice);
