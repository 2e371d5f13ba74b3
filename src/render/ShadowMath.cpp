#include "render/ShadowMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace ShadowMath
{

namespace
{
// Below this squared length the look-at's side axis is taken as undefined.
constexpr float MIN_AXIS_SQUARED = 1e-12f;
// The shadow's window is this much wider than the caster's bounding sphere.
constexpr float WINDOW_MARGIN = 1.4f;

CVector3 Normalized(const CVector3& v)
{
    const float fLength = v.Length();
    return fLength > 0.0f ? v * (1.0f / fLength) : v;
}
} // namespace

CMatrix4 LookAtRH(const CVector3& vEye, const CVector3& vAt, const CVector3& vUp)
{
    CVector3 vZ = vEye - vAt;
    if (vZ.LengthSquared() <= MIN_AXIS_SQUARED)
        vZ = CVector3(0.0f, 0.0f, 1.0f);
    vZ = Normalized(vZ);
    CVector3 vX = vUp.Cross(vZ);
    // The caster straight along the light from the origin (or an up of zero) leaves no side axis:
    // any axis across the view direction serves, the picture only turns about the light.
    if (vX.LengthSquared() <= MIN_AXIS_SQUARED)
        vX = CVector3(0.0f, 1.0f, 0.0f).Cross(vZ);
    if (vX.LengthSquared() <= MIN_AXIS_SQUARED)
        vX = CVector3(1.0f, 0.0f, 0.0f).Cross(vZ);
    vX = Normalized(vX);
    const CVector3 vY = vZ.Cross(vX);
    CMatrix4 m;
    m.m[0][0] = vX.x;
    m.m[1][0] = vX.y;
    m.m[2][0] = vX.z;
    m.m[0][1] = vY.x;
    m.m[1][1] = vY.y;
    m.m[2][1] = vY.z;
    m.m[0][2] = vZ.x;
    m.m[1][2] = vZ.y;
    m.m[2][2] = vZ.z;
    m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
    m.m[3][0] = -vX.Dot(vEye);
    m.m[3][1] = -vY.Dot(vEye);
    m.m[3][2] = -vZ.Dot(vEye);
    m.m[3][3] = 1.0f;
    return m;
}

CMatrix4 OrthoRH(float w, float h, float fNear, float fFar)
{
    CMatrix4 m;
    m.m[0][0] = w != 0.0f ? 2.0f / w : 0.0f;
    m.m[1][1] = h != 0.0f ? 2.0f / h : 0.0f;
    const float fDepth = fNear - fFar;
    m.m[2][2] = fDepth != 0.0f ? 1.0f / fDepth : 0.0f;
    m.m[3][2] = fDepth != 0.0f ? fNear / fDepth : 0.0f;
    return m;
}

CMatrix4 BiasMatrix()
{
    CMatrix4 m;
    m.m[0][0] = 0.5f;
    m.m[1][1] = -0.5f;
    m.m[2][2] = 0.0f;
    m.m[3][3] = 0.0f;
    m.m[3][0] = 0.5f;
    m.m[3][1] = 0.5f;
    return m;
}

CMatrix4 Transpose(const CMatrix4& m)
{
    CMatrix4 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = m.m[j][i];
    return out;
}

void GetShadowMatrices(const CVector3& vCentre, const CVector3& vDirection, float fRadius, CMatrix4& mView,
                       CMatrix4& mProjection, CMatrix4& mTexture)
{
    const float r = WINDOW_MARGIN * fRadius;
    const CVector3 vAt = vCentre + vDirection;
    mView = LookAtRH(vCentre, vAt, vCentre.Cross(vAt));
    mProjection = OrthoRH(2.0f * r, 2.0f * r, -r, r);
    CMatrix4 mViewProjection;
    Matrix4Multiply(mViewProjection, mView, mProjection);
    Matrix4Multiply(mTexture, mViewProjection, BiasMatrix());
}

uint32_t GreyLevel(float fIntensityFactor, float fStrength, float fLightIntensity)
{
    const float g = std::nearbyint(fIntensityFactor * fStrength * fLightIntensity * 255.0f);
    if (!(g > 0.0f))
        return 0;
    return g >= 255.0f ? 255u : uint32_t(g);
}

int ChooseLevel(int nLods, float fFastDistance, float fDistance)
{
    // Multiplied before dividing: a caster exactly 5 radii away with the defaults is a tie (0.5),
    // which 3 x (1 / 30) in floats would push over.
    const float fLevel = std::nearbyint(float(nLods) * fDistance / fFastDistance);
    // Infinite or undefined (no fast distance, a caster at an undefined distance): a fast shadow.
    if (!(fLevel < float(nLods)))
        return nLods;
    return fLevel < 0.0f ? 0 : int(fLevel);
}

int GetTargetLevel(int nTextureSize, int nLods, int nRequested)
{
    int n = 0;
    while (n < 30 && (int64_t{2} << n) <= nTextureSize)
        ++n;
    if (n >= nRequested)
        n = std::max(n + 1 - nLods, nRequested);
    return n;
}

int ClampLods(int nLods, int nTextureSize)
{
    int n = std::clamp(nLods, 0, MAX_LODS);
    while (n > 0 && (nTextureSize <= 0 || (nTextureSize >> (n - 1)) < 2))
        --n;
    return n;
}

void GetQuadOffsets(int q, int& nRow, int& nColumn)
{
    nRow = q / 5 - 2;
    nColumn = q % 5 - 2;
}

void BuildFilterQuads(int nSide, SFilterVertex aOut[FILTER_VERTICES_PER_LEVEL])
{
    const float w = float(nSide);
    const float e = nSide > 0 ? 1.0f / w : 0.0f;
    for (int q = 0; q < FILTER_QUADS; ++q)
    {
        int a, c;
        GetQuadOffsets(q, a, c);
        // Target pixel (x, y) shows source pixel (x - c, y - a); pixel centres sit half a pixel in.
        const float fLeft = float(std::max(c, 0)) - 0.5f;
        const float fTop = float(std::max(a, 0)) - 0.5f;
        const float fRight = w + float(std::min(c, 0)) - 0.5f;
        const float fBottom = w + float(std::min(a, 0)) - 0.5f;
        const float u0 = float(std::max(-c, 0)) * e;
        const float u1 = 1.0f - float(std::max(c, 0)) * e;
        const float v0 = float(std::max(-a, 0)) * e;
        const float v1 = 1.0f - float(std::max(a, 0)) * e;
        SFilterVertex* p = aOut + 4 * q;
        p[0] = {fLeft, fBottom, 0.0f, 1.0f, u0, v1};
        p[1] = {fRight, fBottom, 0.0f, 1.0f, u1, v1};
        p[2] = {fRight, fTop, 0.0f, 1.0f, u1, v0};
        p[3] = {fLeft, fTop, 0.0f, 1.0f, u0, v0};
    }
}

void BuildFilterIndices(uint16_t anOut[FILTER_INDICES])
{
    // (row, column) offsets ring by ring: centre, distance 1, diagonals, distance 2, the knight's
    // moves and the corners (which no filter draws).
    static const int8_t s_aOrder[FILTER_QUADS][2] = {
        {0, 0},  {0, -1}, {-1, 0}, {0, 1},   {1, 0},   {-1, -1}, {-1, 1}, {1, 1},  {1, -1},
        {0, -2}, {-2, 0}, {0, 2},  {2, 0},   {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}, {1, 2},
        {2, 1},  {2, -1}, {1, -2}, {-2, -2}, {-2, 2},  {2, 2},   {2, -2},
    };
    for (int i = 0; i < FILTER_QUADS; ++i)
    {
        const int q = 5 * (s_aOrder[i][0] + 2) + (s_aOrder[i][1] + 2);
        const uint16_t v = uint16_t(4 * q);
        uint16_t* p = anOut + 6 * i;
        p[0] = v;
        p[1] = uint16_t(v + 1);
        p[2] = uint16_t(v + 2);
        p[3] = v;
        p[4] = uint16_t(v + 2);
        p[5] = uint16_t(v + 3);
    }
}

bool GetFilterWeights(int nFilterType, int anWeights[RINGS])
{
    std::fill(anWeights, anWeights + RINGS, 0);
    switch (nFilterType)
    {
    case 0:
        anWeights[RING_CENTRE] = 255;
        return true;
    case 1:
        anWeights[RING_CENTRE] = 84;
        anWeights[RING_DISTANCE1] = 28;
        anWeights[RING_DIAGONAL] = 14;
        return true;
    case 2:
        anWeights[RING_CENTRE] = 32;
        anWeights[RING_DISTANCE1] = 19;
        anWeights[RING_DIAGONAL] = 13;
        anWeights[RING_DISTANCE2] = 9;
        anWeights[RING_KNIGHT] = 6;
        return true;
    default:
        return false;
    }
}

int OrderForBatches(const int* anLevels, int nCount, int* anOrder)
{
    // A counting sort on the batch number, stable, so a batch keeps the queue's order.
    int anRank[MAX_LODS] = {};
    int nBatches = 0;
    for (int i = 0; i < nCount; ++i)
        nBatches = std::max(nBatches, anRank[anLevels[i]]++ / SLOTS + 1);
    std::vector<int> anStart(size_t(nBatches) + 1, 0);
    std::fill(std::begin(anRank), std::end(anRank), 0);
    for (int i = 0; i < nCount; ++i)
        ++anStart[size_t(anRank[anLevels[i]]++ / SLOTS) + 1];
    for (size_t b = 1; b < anStart.size(); ++b)
        anStart[b] += anStart[b - 1];
    std::fill(std::begin(anRank), std::end(anRank), 0);
    for (int i = 0; i < nCount; ++i)
        anOrder[anStart[size_t(anRank[anLevels[i]]++ / SLOTS)]++] = i;
    return nBatches;
}

} // namespace ShadowMath
