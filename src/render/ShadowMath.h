#pragma once

// The arithmetic of the projected model shadows, apart from any device: the light's view and
// projection, the matrix that maps the light's clip space onto a shadow texture, the grey level of
// a shadow, the level a shadow is drawn at, the render-target level of the lightmaps' silhouettes
// and the blur filter's quads and weights.

#include "core/CMatrix4.h"
#include "core/CVector3.h"

#include <cstdint>

namespace ShadowMath
{

// At most this many shadow levels: the per-level tables have room for no more.
constexpr int MAX_LODS = 8;
// Render-target slots of one level within a batch.
constexpr int SLOTS = 5;
// The filter: 25 quads of four vertices (a 5 x 5 neighbourhood), 100 vertices per level.
constexpr int FILTER_QUADS = 25;
constexpr int FILTER_VERTICES_PER_LEVEL = FILTER_QUADS * 4;
constexpr int FILTER_INDICES = FILTER_QUADS * 6;
// Rings of the filter's index buffer: first index and triangle count.
constexpr int RING_CENTRE = 0;
constexpr int RING_DISTANCE1 = 1;
constexpr int RING_DIAGONAL = 2;
constexpr int RING_DISTANCE2 = 3;
constexpr int RING_KNIGHT = 4;
constexpr int RING_CORNERS = 5;
constexpr int RINGS = 6;
constexpr int RING_FIRST_INDEX[RINGS] = {0, 6, 30, 54, 78, 126};
constexpr int RING_TRIANGLES[RINGS] = {2, 8, 8, 8, 16, 8};

// A pre-transformed filter vertex: x, y, z, 1/w and one pair of texture coordinates (24 bytes).
struct SFilterVertex
{
    float x, y, z, rhw, u, v;
};
static_assert(sizeof(SFilterVertex) == 24, "the filter's vertices are 24 bytes");

// Right-handed look-at: the eye at vEye looking at vAt. An up vector parallel to the view
// direction (or zero) is replaced by a fixed axis that is not, so the matrix never holds NaN.
CMatrix4 LookAtRH(const CVector3& vEye, const CVector3& vAt, const CVector3& vUp);
// Right-handed orthographic projection of a w x h window, depth fNear..fFar onto 0..1.
CMatrix4 OrthoRH(float w, float h, float fNear, float fFar);
// Maps the light's clip space to texture space: x to u in 0..1, y to v downwards.
CMatrix4 BiasMatrix();
CMatrix4 Transpose(const CMatrix4& m);

// The light's view and projection of a shadow with centre vCentre, light direction vDirection
// (the way the light travels) and caster radius fRadius: view from the centre along the light,
// window and depth range 2 x 1.4 x radius. Texture matrix = view x projection x bias.
void GetShadowMatrices(const CVector3& vCentre, const CVector3& vDirection, float fRadius, CMatrix4& mView,
                       CMatrix4& mProjection, CMatrix4& mTexture);

// The grey level of a shadow: factor x strength x light intensity x 255, rounded, at most 255,
// never below 0.
uint32_t GreyLevel(float fIntensityFactor, float fStrength, float fLightIntensity);

// The level of a shadow fDistance radii from the camera with nLods levels: nLods / fFastDistance x
// distance, rounded to nearest (ties to even). Levels from nLods on are fast (blob) shadows.
int ChooseLevel(int nLods, float fFastDistance, float fDistance);

// The lightmaps' render-target level (log2 of its side) for a wanted level nRequested: the side
// of the smallest shadow target not below 2^nRequested, the largest when none is that large.
// nTextureSize is the level-0 side, nLods the number of levels.
int GetTargetLevel(int nTextureSize, int nLods, int nRequested);

// The order that packs the texture shadows into the fewest batches: a batch holds SLOTS shadows of
// every level, so the batch of a shadow is its rank among the shadows of its level divided by
// SLOTS. anLevels gives each queued shadow's level (0..MAX_LODS - 1); anOrder receives the queue's
// indices batch by batch, in queue order inside a batch. Returns the number of batches: the
// largest level's count divided by SLOTS, rounded up.
int OrderForBatches(const int* anLevels, int nCount, int* anOrder);

// Shadow level limits that fit the tables and the texture: nLods within 0..MAX_LODS and each level's
// side (nTextureSize >> i) at least 2. 0 levels means no shadows.
int ClampLods(int nLods, int nTextureSize);

// The 100 vertices of one level's filter quads for a filtered target of side nSide.
void BuildFilterQuads(int nSide, SFilterVertex aOut[FILTER_VERTICES_PER_LEVEL]);
// The 150 indices of the filter quads, ring by ring around the centre.
void BuildFilterIndices(uint16_t anOut[FILTER_INDICES]);
// The (row, column) offsets of filter quad number q.
void GetQuadOffsets(int q, int& nRow, int& nColumn);

// The texture factor of each ring for a filter type (0 copy, 1 3x3, 2 5x5 without corners); false
// for a type that draws nothing. anWeights[RINGS]: 0 for a ring not drawn.
bool GetFilterWeights(int nFilterType, int anWeights[RINGS]);

} // namespace ShadowMath
