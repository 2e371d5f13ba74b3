#pragma once

// Plain-memory raster operations: copy, convert, combine, blend, smooth, resample and blur
// rectangular blocks of pixels or values.
//
// A raster rectangle is a pointer to its top-left element, a pitch in bytes from one row to the next
// (at least the row's width in bytes, never negative), a width in elements and a number of rows.
// Pixels are 3 bytes (three colour channels, blue, green, red in the landscape's pictures) or 4 bytes
// (the same and alpha: a packed ARGB word); values are signed 16-bit (heights) or signed 32-bit
// (widened heights and height deltas). Channels are treated by position only.
//
// None of these keeps state or allocates (except SaveLoadBitmap on load), and none checks its
// rectangles: the caller makes sure they lie inside its buffers. The float-to-integer conversions
// and the single-precision steps are part of each operation's result: the morphs and the lightmaps
// must come out the same on every run and every machine.

#include "core/SIntRect.h"

#include <cstdint>

class CBinaryFile;

// Copies each row's nWidth × nBytesPerPixel bytes.
void CopyPixelRect(int nBytesPerPixel, int nRows, void* pDest, int nDestPitch, const void* pSrc,
                   int nSrcPitch, int nWidth);
// 3-byte pixels to 4-byte pixels with alpha 0.
void ExpandRGB24(int nWidth, int nRows, void* pDest, int nDestPitch, const void* pSrc, int nSrcPitch);

// Channel-wise modulation of bytes 0-2: min(255, (a × b × 2 + 255) >> 8), so 128 with 128 stays 128
// and 255 with 255 gives 255. ModulateRGB takes 3-byte sources and leaves the destination's byte 3
// alone; ModulateRGBA copies the first source's byte 3.
void ModulateRGB(int nWidth, int nRows, const void* pSrcA, int nPitchA, const void* pSrcB, int nPitchB,
                 void* pDest, int nDestPitch);
void ModulateRGBA(int nWidth, int nRows, const void* pSrcA, int nPitchA, const void* pSrcB, int nPitchB,
                  void* pDest, int nDestPitch);

// Writes or reads a block of nRows rows of nWidth × nBytesPerPixel bytes: a presence word (not 0 when
// *ppPixels is set), the rows without their padding, then the section marker "SaveLoadBitmap".
// Loading into a null *ppPixels allocates the block with std::malloc (the caller frees it with
// std::free) and sets *pPitch to the row length; a block saved without pixels leaves *ppPixels and
// *pPitch as they were. The stored size comes from the caller, so a load first checks that the rest of
// the stream can hold it; on any failure the block allocated here is freed again and false returned.
bool SaveLoadBitmap(CBinaryFile& file, bool bSave, int nWidth, int nRows, int nBytesPerPixel, void** ppPixels,
                    int* pPitch);

// Combines two value rasters element by element; pSize points at {width, rows}. A and B advance by
// their own pitches. Modes (A element, B element: effect):
//   0 (16, 32): A += low 16 bits of B, wrapping    1 (16, 32): A -= low 16 bits of B, wrapping
//   2 (16, 32): B = A                              3 (32, 16): A -= B
//   4 (32, 16): A = *pValue - B                    5 (16, 32): A += B, saturated to 16 bits
//   6 (16, 32): A -= B, saturated to 16 bits
// Any other mode does nothing. pValue is read by mode 4 only.
void RasterCombine(int nMode, const int32_t* pSize, void* pA, int nPitchA, void* pB, int nPitchB,
                   const int32_t* pValue);

// Blends 4-byte source pixels over the destination by their alpha, scaled by the opacity unless it
// is at least 0.9999999 (k = opacity × 255.999 truncated; alpha' = (alpha × k + 255) >> 8; nothing at
// all is drawn when k is 0). Pixels with alpha 0 are never written. The destination's byte 3 is
// left alone; AlphaBlendRGB writes 3-byte destination pixels.
void AlphaBlendRGBA(int nWidth, int nRows, const void* pSrc, int nSrcPitch, void* pDest, int nDestPitch,
                    double dOpacity);
void AlphaBlendRGB(int nWidth, int nRows, const void* pSrc, int nSrcPitch, void* pDest, int nDestPitch,
                   double dOpacity);

// Contrast-dependent 3 × 3 smoothing of bytes 0-2 of 4-byte source pixels: uniform areas stay as they
// are, strong contrast gives the plain 3 × 3 average. A neighbour outside the rectangle is read from
// the buffer (the caller provides a border) unless that side's clamp flag makes the edge pixel its own
// neighbour. Source and destination must be different buffers. The destination's byte 3 is left
// alone; SmoothRasterEdgesRGB writes 3-byte destination pixels.
void SmoothRasterEdges(int nWidth, int nRows, const void* pSrc, int nSrcPitch, void* pDest, int nDestPitch,
                       bool bClampLeft, bool bClampRight, bool bClampLastRow, bool bClampFirstRow,
                       float fStrength, float fScale);
void SmoothRasterEdgesRGB(int nWidth, int nRows, const void* pSrc, int nSrcPitch, void* pDest, int nDestPitch,
                          bool bClampLeft, bool bClampRight, bool bClampLastRow, bool bClampFirstRow,
                          float fStrength, float fScale);

// Writes a linear alpha ramp into byte 3 of the 4-byte pixels of outer that lie outside inner (which
// lies inside outer): a pixel at Chebyshev distance d from inner gets (n - d) × 255 / n, so with n = 4
// the rings get 191, 127, 63 and 0. pPixels addresses outer's top-left pixel. Every band should be at
// most n pixels wide; rings beyond the n-th get 0. Bytes 0-2 and the pixels of inner are untouched.
void FadeBorderAlpha(const SIntRect& outer, const SIntRect& inner, int n, void* pPixels, int nPitch);

// Bilinear resampling of 4-byte source pixels under the affine map X = ox + m0 u + m2 v,
// Y = oy + m1 u + m3 v from source (u, v) to destination (X, Y); pMatrix is {m0, m1, m2, m3}, pOffset
// {ox, oy}. Destination elements whose source position falls outside the source (by more than half a
// pixel) are left untouched, as are all of them for a singular matrix. Mode 0 writes 4-byte pixels;
// any other mode writes the 32-bit value floor(A × ((V - bias) × scale + base) / 255) with A and V the
// sampled bytes 3 and 0, {bias, scale} from pBiasScale and base the 32-bit value at the same place of
// the base raster (which only those modes read).
void ResampleAffine(const void* pSrc, int nSrcWidth, int nSrcRows, int nSrcPitch, void* pDest, int nDestWidth,
                    int nDestRows, int nDestPitch, const int32_t* pBase, int nBasePitch, const float* pMatrix,
                    const float* pOffset, int nMode, const float* pBiasScale);

// The largest radius GaussianBlur16To32 takes: its kernel is at most 31 × 31.
constexpr float MAX_BLUR_RADIUS = 30.0f;
// Gaussian blur of 16-bit values into 32-bit values, rounded to nearest (ties to even). Radius 0 is a
// widening copy; otherwise the kernel reaches ceil(radius) elements to each side with
// sigma = radius × 2/3, and near the raster's edges the weights that fall inside are renormalised.
// A larger radius is taken as MAX_BLUR_RADIUS and a negative one as 0.
void GaussianBlur16To32(int nWidth, int nRows, const int16_t* pSrc, int nSrcPitch, int32_t* pDest,
                        int nDestPitch, float fRadius);
