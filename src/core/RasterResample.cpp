#include "core/Raster.h"
#include "core/RasterRows.h"

#include <algorithm>
#include <cmath>

namespace
{
// Converts a sampled value to an integer by rounding down, kept inside [nMin, nMax] so that a value
// pushed a hair past the range by float rounding, or a wild one, never wraps.
int32_t FloorClamped(float f, int32_t nMin, int32_t nMax)
{
    float fFloor = std::floor(f);
    if (!(fFloor >= static_cast<float>(nMin))) // also NaN
        return nMin;
    if (fFloor >= static_cast<float>(nMax))
        return nMax;
    return static_cast<int32_t>(fFloor);
}
} // namespace

void ResampleAffine(const void* pSrc, int nSrcWidth, int nSrcRows, int nSrcPitch, void* pDest, int nDestWidth,
                    int nDestRows, int nDestPitch, const int32_t* pBase, int nBasePitch, const float* pMatrix,
                    const float* pOffset, int nMode, const float* pBiasScale)
{
    const float m0 = pMatrix[0], m1 = pMatrix[1], m2 = pMatrix[2], m3 = pMatrix[3];
    const float ox = pOffset[0], oy = pOffset[1];
    // The inverse map, walked incrementally: a singular matrix gives infinities or NaN, which fail
    // the range test below, so nothing is written.
    const float fInv = 1.0f / (m0 * m3 - m1 * m2);
    const float fStepUX = m3 * fInv, fStepUY = -m2 * fInv;
    const float fStepVX = -m1 * fInv, fStepVY = m0 * fInv;
    float fRowU = fInv * (-ox * m3 + oy * m2);
    float fRowV = fInv * (ox * m1 - oy * m0);
    const float fMaxU = static_cast<float>(nSrcWidth) - 0.5f, fMaxV = static_cast<float>(nSrcRows) - 0.5f;
    const float fBias = nMode != 0 ? pBiasScale[0] : 0.0f, fScale = nMode != 0 ? pBiasScale[1] : 0.0f;

    for (int Y = 0; Y < nDestRows; ++Y, fRowU += fStepUY, fRowV += fStepVY)
    {
        float u = fRowU, v = fRowV;
        uint8_t* pDestRow = RasterRow(pDest, nDestPitch, Y);
        for (int X = 0; X < nDestWidth; ++X, u += fStepUX, v += fStepVX)
        {
            if (!(u >= -0.5f && u < fMaxU && v >= -0.5f && v < fMaxV))
                continue;
            const float fU = std::floor(u), fV = std::floor(v);
            const int iu = static_cast<int>(fU), iv = static_cast<int>(fV);
            const float fx = u - fU, fy = v - fV;
            // The neighbours: index -1 reads index 0, the one past the last reads the last.
            const int nCol0 = std::max(iu, 0), nCol1 = std::min(iu + 1, nSrcWidth - 1);
            const int nRow0 = std::max(iv, 0), nRow1 = std::min(iv + 1, nSrcRows - 1);
            const uint8_t* pTop = RasterRow(pSrc, nSrcPitch, nRow0);
            const uint8_t* pBottom = RasterRow(pSrc, nSrcPitch, nRow1);
            const uint8_t* p00 = pTop + nCol0 * 4;
            const uint8_t* p10 = pTop + nCol1 * 4;
            const uint8_t* p01 = pBottom + nCol0 * 4;
            const uint8_t* p11 = pBottom + nCol1 * 4;
            const float w11 = fx * fy, w10 = fx - w11, w01 = fy - w11;
            const float w00 = 1.0f - w10 - fy;
            auto sample = [&](int k) { return w00 * p00[k] + w10 * p10[k] + w01 * p01[k] + w11 * p11[k]; };
            if (nMode == 0)
            {
                uint8_t* d = pDestRow + static_cast<ptrdiff_t>(X) * 4;
                for (int k = 0; k < 4; ++k)
                    d[k] = static_cast<uint8_t>(FloorClamped(sample(k), 0, 255));
            }
            else
            {
                const float fAlpha = sample(3), fValue = sample(0);
                const int32_t nBase = reinterpret_cast<const int32_t*>(RasterRow(pBase, nBasePitch, Y))[X];
                const float f =
                    fAlpha * ((fValue - fBias) * fScale + static_cast<float>(nBase)) * 0.003921569f;
                reinterpret_cast<int32_t*>(pDestRow)[X] = FloorClamped(f, INT32_MIN, INT32_MAX);
            }
        }
    }
}

void GaussianBlur16To32(int nWidth, int nRows, const int16_t* pSrc, int nSrcPitch, int32_t* pDest,
                        int nDestPitch, float fRadius)
{
    if (!(fRadius > 0.0f)) // 0, negative or NaN: a widening copy
    {
        for (int y = 0; y < nRows; ++y)
        {
            const int16_t* s = reinterpret_cast<const int16_t*>(RasterRow(pSrc, nSrcPitch, y));
            int32_t* d = reinterpret_cast<int32_t*>(RasterRow(pDest, nDestPitch, y));
            for (int x = 0; x < nWidth; ++x)
                d[x] = s[x];
        }
        return;
    }
    fRadius = std::min(fRadius, MAX_BLUR_RADIUS);

    // One quadrant of the symmetric kernel, k(i, j) for offsets 0 .. R - 1, scaled so that the whole
    // kernel (the axes counted twice, the centre once) sums to 1.
    constexpr int MAX_HALF = static_cast<int>(MAX_BLUR_RADIUS) + 1;
    const int R = static_cast<int>(std::ceil(fRadius)) + 1;
    float fSigma = fRadius * 0.6666667f;
    if (fSigma < 1e-7f)
        fSigma = 1e-7f;
    const float fSigma2 = fSigma * fSigma;
    float aKernel[MAX_HALF][MAX_HALF];
    float fTotal = 0.0f;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < R; ++j)
        {
            aKernel[i][j] = std::exp(-static_cast<float>(i * i + j * j) / fSigma2);
            float fShare = (i == 0 ? 0.5f : 1.0f) * (j == 0 ? 0.5f : 1.0f);
            fTotal += aKernel[i][j] * fShare;
        }
    const float fNormalise = 0.25f / fTotal;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < R; ++j)
            aKernel[i][j] *= fNormalise;

    for (int y = 0; y < nRows; ++y)
    {
        const int nRowFrom = std::max(y - R + 1, 0), nRowTo = std::min(y + R - 1, nRows - 1);
        int32_t* d = reinterpret_cast<int32_t*>(RasterRow(pDest, nDestPitch, y));
        for (int x = 0; x < nWidth; ++x)
        {
            const int nColFrom = std::max(x - R + 1, 0), nColTo = std::min(x + R - 1, nWidth - 1);
            const bool bCut =
                nRowFrom != y - R + 1 || nRowTo != y + R - 1 || nColFrom != x - R + 1 || nColTo != x + R - 1;
            float fSum = 0.0f, fWeights = 0.0f;
            for (int sy = nRowFrom; sy <= nRowTo; ++sy)
            {
                const int16_t* s = reinterpret_cast<const int16_t*>(RasterRow(pSrc, nSrcPitch, sy));
                const float* pKernelRow = aKernel[std::abs(sy - y)];
                for (int sx = nColFrom; sx <= nColTo; ++sx)
                {
                    float k = pKernelRow[std::abs(sx - x)];
                    fSum += static_cast<float>(s[sx]) * k;
                    fWeights += k;
                }
            }
            if (bCut)
                fSum /= fWeights;
            d[x] = static_cast<int32_t>(std::nearbyint(fSum));
        }
    }
}
