/*
 * Measures how far flat triangles stray from the height grid and packs the result into one byte.
 * SplitVertexError classifies a vertex by its trailing zero bits and passes it to SquareError or
 * MidpointError, which both take the worst of their triangles from TriangleError. EncodeError and
 * DecodeError are a matched pair: their ranges and constants have to change together.
 */
#include "landscape/TerrainErrors.h"

#include "landscape/CHeightField.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
int32_t TrailingZeros(int32_t n)
{
    // 31 is more than any non-zero coordinate of a 32768-cell grid can give, so 0 counts as a
    // multiple of every block size.
    return n == 0 ? 31 : std::countr_zero(static_cast<uint32_t>(n));
}

// Twice the signed area of (a, b, p): positive when p lies left of a -> b.
int64_t EdgeFunction(int32_t nAX, int32_t nAY, int32_t nBX, int32_t nBY, int32_t nPX, int32_t nPY)
{
    // Widened before multiplying: on a 32768-cell grid each product can reach 2^30, and their
    // difference 2^31 no longer fits 32 bits.
    return static_cast<int64_t>(nBX - nAX) * (nPY - nAY) - static_cast<int64_t>(nBY - nAY) * (nPX - nAX);
}
} // namespace

float TriangleError(int32_t nAX, int32_t nAY, int32_t nBX, int32_t nBY, int32_t nCX, int32_t nCY)
{
    int64_t nArea = EdgeFunction(nAX, nAY, nBX, nBY, nCX, nCY);
    if (nArea == 0)
        return 0.0f;
    // Turned counter-clockwise so that the three weights below are non-negative inside. The
    // heights are read after the swap and so stay with their corners.
    if (nArea < 0)
    {
        std::swap(nBX, nCX);
        std::swap(nBY, nCY);
        nArea = -nArea;
    }
    const double fHA = HeightAt(nAX, nAY), fHB = HeightAt(nBX, nBY), fHC = HeightAt(nCX, nCY);
    const double fInvArea = 1.0 / static_cast<double>(nArea);
    const int32_t nX0 = std::min({nAX, nBX, nCX}), nX1 = std::max({nAX, nBX, nCX});
    const int32_t nY0 = std::min({nAY, nBY, nCY}), nY1 = std::max({nAY, nBY, nCY});
    double fWorst = 0.0;
    for (int32_t y = nY0; y <= nY1; ++y)
        for (int32_t x = nX0; x <= nX1; ++x)
        {
            // Each weight is twice the area of the part opposite its corner. The three add up to
            // nArea, so dividing by it interpolates the plane; a zero weight lies on an edge and
            // is kept.
            const int64_t nWA = EdgeFunction(nBX, nBY, nCX, nCY, x, y);
            const int64_t nWB = EdgeFunction(nCX, nCY, nAX, nAY, x, y);
            const int64_t nWC = EdgeFunction(nAX, nAY, nBX, nBY, x, y);
            if (nWA < 0 || nWB < 0 || nWC < 0)
                continue;
            const double fPlane = (static_cast<double>(nWA) * fHA + static_cast<double>(nWB) * fHB +
                                   static_cast<double>(nWC) * fHC) *
                                  fInvArea;
            fWorst = std::max(fWorst, std::fabs(HeightAt(x, y) - fPlane));
        }
    return static_cast<float>(fWorst);
}

int32_t SplitLevelOf(int32_t nX, int32_t nY, bool& bCentre)
{
    // For (12, 4) both counts are 2: the centre of a level 3 square, 8 cells wide. For (12, 8)
    // they are 2 and 3: a level 3 edge midpoint.
    const int32_t nTX = TrailingZeros(nX), nTY = TrailingZeros(nY);
    bCentre = nTX == nTY;
    return 1 + std::min(nTX, nTY);
}

float SquareError(int32_t nX, int32_t nY, int32_t nLevel)
{
    const int32_t h = 1 << (nLevel - 1);
    const int32_t nX0 = nX - h, nY0 = nY - h, nX1 = nX + h, nY1 = nY + h;
    // The centre (12, 4) of level 3 has its low corner at (8, 0), column 1 and row 0; the sum is
    // odd, so its diagonal runs from (16, 0) to (8, 8).
    if ((((nX0 >> nLevel) + (nY0 >> nLevel)) & 1) == 0)
        return std::max(TriangleError(nX0, nY0, nX1, nY0, nX1, nY1),
                        TriangleError(nX0, nY0, nX0, nY1, nX1, nY1));
    return std::max(TriangleError(nX0, nY0, nX1, nY0, nX0, nY1), TriangleError(nX1, nY0, nX0, nY1, nX1, nY1));
}

float MidpointError(int32_t nX, int32_t nY, int32_t nLevel, bool bHorizontal)
{
    const int32_t h = 1 << (nLevel - 1);
    const int32_t N = g_nHeightCells;
    float fError = 0.0f;
    // The midpoint (12, 8) of level 3 halves the edge from (8, 8) to (16, 8), with apexes at (12,
    // 12) and (12, 4). On the map's border one of the two is dropped.
    if (bHorizontal)
    {
        if (nY + h <= N)
            fError = std::max(fError, TriangleError(nX - h, nY, nX + h, nY, nX, nY + h));
        if (nY - h >= 0)
            fError = std::max(fError, TriangleError(nX - h, nY, nX + h, nY, nX, nY - h));
    }
    else
    {
        if (nX + h <= N)
            fError = std::max(fError, TriangleError(nX, nY - h, nX, nY + h, nX + h, nY));
        if (nX - h >= 0)
            fError = std::max(fError, TriangleError(nX, nY - h, nX, nY + h, nX - h, nY));
    }
    return fError;
}

float SplitVertexError(int32_t nX, int32_t nY)
{
    bool bCentre = false;
    const int32_t nLevel = SplitLevelOf(nX, nY, bCentre);
    if (bCentre)
        return SquareError(nX, nY, nLevel);
    // The coordinate with fewer trailing zeros is the odd multiple: it runs along the edge.
    return MidpointError(nX, nY, nLevel, TrailingZeros(nX) < TrailingZeros(nY));
}

uint8_t EncodeError(float e)
{
    // Written as a negation so that NaN also gives 0.
    if (!(e > 0.0f))
        return 0;
    float fCode;
    // Steps widen with the error: codes to 19 count halves, to 29 whole units, to 240 steps of 20,
    // then a reciprocal curve. An error of 100 gives ceil(33.9995) = 34, which decodes to 100.01.
    if (e <= 9.5f)
        fCode = std::ceil(2.0f * e);
    else if (e <= 19.0f)
        fCode = std::ceil(e) + 10.0f;
    else if (e <= 4220.0f)
        fCode = std::ceil(0.05f * e + 28.9995f);
    else
        fCode = std::ceil(256.0f - 65535.0f / e);
    return static_cast<uint8_t>(std::min(fCode, 255.0f));
}

float DecodeError(int32_t nCode)
{
    if (nCode <= 19)
        return static_cast<float>(nCode) * 0.5f;
    if (nCode <= 29)
        return static_cast<float>(nCode - 10);
    if (nCode <= 240)
        return static_cast<float>(20 * nCode - 580) + 0.01f;
    // Code 255 gives 65535, the largest value; 256 would leave a zero divisor.
    return 65535.0f / static_cast<float>(256 - nCode);
}
