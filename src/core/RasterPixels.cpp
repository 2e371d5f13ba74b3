#include "core/Raster.h"
#include "core/RasterRows.h"

#include <algorithm>
#include <cstring>

void CopyPixelRect(int nBytesPerPixel, int nRows, void* pDest, int nDestPitch, const void* pSrc,
                   int nSrcPitch, int nWidth)
{
    size_t nRowBytes = static_cast<size_t>(nWidth) * nBytesPerPixel;
    for (int y = 0; y < nRows; ++y)
        std::memcpy(RasterRow(pDest, nDestPitch, y), RasterRow(pSrc, nSrcPitch, y), nRowBytes);
}

void ExpandRGB24(int nWidth, int nRows, void* pDest, int nDestPitch, const void* pSrc, int nSrcPitch)
{
    for (int y = 0; y < nRows; ++y)
    {
        const uint8_t* s = RasterRow(pSrc, nSrcPitch, y);
        uint8_t* d = RasterRow(pDest, nDestPitch, y);
        for (int x = 0; x < nWidth; ++x, s += 3, d += 4)
        {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 0;
        }
    }
}

namespace
{
uint8_t Modulate(unsigned a, unsigned b)
{
    return static_cast<uint8_t>(std::min(255u, (a * b * 2u + 255u) >> 8));
}

// Modulates bytes 0-2; bCopyAlpha copies the first source's byte 3 (4-byte sources only).
void ModulateRows(int nWidth, int nRows, const void* pSrcA, int nPitchA, const void* pSrcB, int nPitchB,
                  int nSrcBytes, void* pDest, int nDestPitch, bool bCopyAlpha)
{
    for (int y = 0; y < nRows; ++y)
    {
        const uint8_t* a = RasterRow(pSrcA, nPitchA, y);
        const uint8_t* b = RasterRow(pSrcB, nPitchB, y);
        uint8_t* d = RasterRow(pDest, nDestPitch, y);
        for (int x = 0; x < nWidth; ++x, a += nSrcBytes, b += nSrcBytes, d += 4)
        {
            for (int c = 0; c < 3; ++c)
                d[c] = Modulate(a[c], b[c]);
            if (bCopyAlpha)
                d[3] = a[3];
        }
    }
}

// Blends 4-byte source pixels into destination pixels of nDestBytes bytes (bytes 0-2 only).
void AlphaBlendRows(int nWidth, int nRows, const void* pSrc, int nSrcPitch, void* pDest, int nDestPitch,
                    int nDestBytes, double dOpacity)
{
    bool bFull = dOpacity >= 0.9999999;
    unsigned k = 255;
    if (!bFull)
    {
        float fK = static_cast<float>(dOpacity * 255.999);
        k = fK > 0.0f ? static_cast<unsigned>(fK) : 0u;
        if (k == 0)
            return;
    }
    for (int y = 0; y < nRows; ++y)
    {
        const uint8_t* s = RasterRow(pSrc, nSrcPitch, y);
        uint8_t* d = RasterRow(pDest, nDestPitch, y);
        for (int x = 0; x < nWidth; ++x, s += 4, d += nDestBytes)
        {
            unsigned a = s[3];
            if (a == 0)
                continue;
            if (!bFull)
                a = (a * k + 255u) >> 8;
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>((d[c] * (255u - a) + s[c] * a + 255u) >> 8);
        }
    }
}
} // namespace

void ModulateRGB(int nWidth, int nRows, const void* pSrcA, int nPitchA, const void* pSrcB, int nPitchB,
                 void* pDest, int nDestPitch)
{
    ModulateRows(nWidth, nRows, pSrcA, nPitchA, pSrcB, nPitchB, 3, pDest, nDestPitch, false);
}

void ModulateRGBA(int nWidth, int nRows, const void* pSrcA, int nPitchA, const void* pSrcB, int nPitchB,
                  void* pDest, int nDestPitch)
{
    ModulateRows(nWidth, nRows, pSrcA, nPitchA, pSrcB, nPitchB, 4, pDest, nDestPitch, true);
}

void AlphaBlendRGBA(int nWidth, int nRows, const void* pSrc, int nSrcPitch, void* pDest, int nDestPitch,
                    double dOpacity)
{
    AlphaBlendRows(nWidth, nRows, pSrc, nSrcPitch, pDest, nDestPitch, 4, dOpacity);
}

void AlphaBlendRGB(int nWidth, int nRows, const void* pSrc, int nSrcPitch, void* pDest, int nDestPitch,
                   double dOpacity)
{
    AlphaBlendRows(nWidth, nRows, pSrc, nSrcPitch, pDest, nDestPitch, 3, dOpacity);
}

void FadeBorderAlpha(const SIntRect& outer, const SIntRect& inner, int n, void* pPixels, int nPitch)
{
    if (n < 1)
        return;
    const int nTop = inner.y0 - outer.y0, nBottom = outer.y1 - inner.y1;
    const int nLeft = inner.x0 - outer.x0, nRight = outer.x1 - inner.x1;
    auto alphaAt = [&](int x, int y) -> uint8_t&
    { return RasterRow(pPixels, nPitch, y - outer.y0)[static_cast<ptrdiff_t>(x - outer.x0) * 4 + 3]; };
    // Rings past the n-th would come out negative: they get 0 like the n-th.
    auto ramp = [n](int d)
    {
        return d >= n ? uint8_t{0}
                      : static_cast<uint8_t>(static_cast<float>(n - d) * 255.0f / static_cast<float>(n));
    };
    // Rows above and below take their ring's corners; the columns at the sides then fill in the rows
    // in between, so that every pixel is written once.
    auto writeRow = [&](int y, int d)
    {
        uint8_t value = ramp(d);
        for (int x = inner.x0 - std::min(d, nLeft); x < inner.x1 + std::min(d, nRight); ++x)
            alphaAt(x, y) = value;
    };
    auto writeColumn = [&](int x, int d)
    {
        uint8_t value = ramp(d);
        for (int y = inner.y0 - std::min(d - 1, nTop); y < inner.y1 + std::min(d - 1, nBottom); ++y)
            alphaAt(x, y) = value;
    };
    for (int d = 1; d <= nTop; ++d)
        writeRow(inner.y0 - d, d);
    for (int d = 1; d <= nBottom; ++d)
        writeRow(inner.y1 - 1 + d, d);
    for (int d = 1; d <= nLeft; ++d)
        writeColumn(inner.x0 - d, d);
    for (int d = 1; d <= nRight; ++d)
        writeColumn(inner.x1 + d - 1, d);
}
