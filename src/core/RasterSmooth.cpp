#include "core/Raster.h"
#include "core/RasterRows.h"

#include <cstdlib>

namespace
{
// The per-channel difference weight: the sum of three byte differences over 765.
constexpr float DIFFERENCE_SCALE = 0.0013071896f;
// Corner neighbours count less than edge neighbours by this factor.
constexpr float CORNER_FACTOR = 0.7f;

float Difference(const uint8_t* pNeighbour, const uint8_t* pCentre)
{
    int nSum = std::abs(pNeighbour[0] - pCentre[0]) + std::abs(pNeighbour[1] - pCentre[1]) +
               std::abs(pNeighbour[2] - pCentre[2]);
    return static_cast<float>(nSum) * DIFFERENCE_SCALE;
}

void SmoothRows(int nWidth, int nRows, const void* pSrc, int nSrcPitch, void* pDest, int nDestPitch,
                int nDestBytes, bool bClampLeft, bool bClampRight, bool bClampLastRow, bool bClampFirstRow,
                float fStrength, float fScale)
{
    const float fCornerStrength = fStrength * CORNER_FACTOR;
    const float fWeightScale = 1.0f / (fScale * 9.0f);
    for (int y = 0; y < nRows; ++y)
    {
        // Offsets in rows of the row above and below; an edge row with its clamp flag is its own neighbour.
        int nUp = (y == 0 && bClampFirstRow) ? 0 : -1;
        int nDown = (y == nRows - 1 && bClampLastRow) ? 0 : 1;
        const uint8_t* aRow[3] = {RasterRow(pSrc, nSrcPitch, y + nUp), RasterRow(pSrc, nSrcPitch, y),
                                  RasterRow(pSrc, nSrcPitch, y + nDown)};
        uint8_t* d = RasterRow(pDest, nDestPitch, y);
        for (int x = 0; x < nWidth; ++x, d += nDestBytes)
        {
            ptrdiff_t nLeft = (x == 0 && bClampLeft) ? x : x - 1;
            ptrdiff_t nRight = (x == nWidth - 1 && bClampRight) ? x : x + 1;
            const ptrdiff_t aColumn[3] = {nLeft * 4, static_cast<ptrdiff_t>(x) * 4, nRight * 4};
            const uint8_t* c = aRow[1] + aColumn[1];
            float fEdges = 0.0f, fCorners = 0.0f;
            unsigned aSum[3] = {0, 0, 0};
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                {
                    if (r == 1 && k == 1)
                        continue;
                    const uint8_t* n = aRow[r] + aColumn[k];
                    float fDiff = Difference(n, c);
                    if (r == 1 || k == 1)
                        fEdges += fDiff;
                    else
                        fCorners += fDiff;
                    for (int ch = 0; ch < 3; ++ch)
                        aSum[ch] += n[ch];
                }
            float s = fEdges * fStrength + fCorners * fCornerStrength;
            float w = s * fWeightScale * 255.0f;
            if (w > 1.0f)
                w = 1.0f;
            else if (!(w >= 0.0f)) // a scale of 0 on a uniform area gives 0 × infinity
                w = 0.0f;
            float fNorm = 1.0f / (1.0f + 8.0f * w);
            for (int ch = 0; ch < 3; ++ch)
                d[ch] = static_cast<uint8_t>((static_cast<float>(c[ch]) + w * static_cast<float>(aSum[ch])) *
                                             fNorm);
        }
    }
}
} // namespace

void SmoothRasterEdges(int nWidth, int nRows, const void* pSrc, int nSrcPitch, void* pDest, int nDestPitch,
                       bool bClampLeft, bool bClampRight, bool bClampLastRow, bool bClampFirstRow,
                       float fStrength, float fScale)
{
    SmoothRows(nWidth, nRows, pSrc, nSrcPitch, pDest, nDestPitch, 4, bClampLeft, bClampRight, bClampLastRow,
               bClampFirstRow, fStrength, fScale);
}

void SmoothRasterEdgesRGB(int nWidth, int nRows, const void* pSrc, int nSrcPitch, void* pDest, int nDestPitch,
                          bool bClampLeft, bool bClampRight, bool bClampLastRow, bool bClampFirstRow,
                          float fStrength, float fScale)
{
    SmoothRows(nWidth, nRows, pSrc, nSrcPitch, pDest, nDestPitch, 3, bClampLeft, bClampRight, bClampLastRow,
               bClampFirstRow, fStrength, fScale);
}
