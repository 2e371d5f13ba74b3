#pragma once

// The JPEG streams of the lightmaps: tile textures, the base colour image and the blocks of the
// stages' lighting, in the lightmap file and inside the compressed raster store.
//
// Every stream is an abbreviated baseline JPEG stream (markers and entropy-coded data, no
// quantisation or Huffman tables), three components in YCbCr. Its tables follow from two numbers
// kept beside it, the subsampling code and the quality: they are made once per pair, by encoding a
// small dummy picture with those settings and reading its tables back, and cached for the run. A
// stream must be decoded with the pair it was encoded with; another quality decodes without error
// to wrong values.
//
// Pixels handed in and out are 3 bytes blue, green, red, or (decode only) 4 bytes red, green, blue
// and a fourth byte, which the exchange option turns into blue, green, red, fourth byte (the
// A8R8G8B8 / X8R8G8B8 memory order). Every row has a caller-given pitch in bytes.
//
// The decoders check the stream's own size against the one the caller expects, so a damaged or
// foreign stream never writes outside the caller's buffer; a decode that fails may have written
// part of the pixels. Main thread only: the table cache is a plain global.

#include "core/SIntRect.h"

#include <cstddef>
#include <cstdint>

// Subsampling codes: 0 none (minimum coded unit 8 x 8), 1 halved both ways (16 x 16), 2 halved
// horizontally (16 x 8). Any other code is treated as 0 by the encoder and the table maker alike.
enum : int32_t
{
    JPEG_SUBSAMPLING_NONE = 0,
    JPEG_SUBSAMPLING_BOTH = 1,
    JPEG_SUBSAMPLING_HORIZONTAL = 2,
};

// Pixel layouts of JpegDecode.
enum : int32_t
{
    JPEG_LAYOUT_4BYTE = 0,
    JPEG_LAYOUT_3BYTE = 1,
};

// The minimum coded unit of a subsampling code, in pixels.
void JpegGetMcuSize(int32_t nSubsampling, int32_t* pWidth, int32_t* pHeight);

// Makes sure the tables of the pair are cached; 0 on success, else the library's error code. The
// decoders call this themselves.
int JpegGetTables(int32_t nSubsampling, int32_t nQuality);
// Pairs whose tables have been made so far (tests).
int JpegGetTableCacheSize();

// Encodes a width x height picture of 3-byte pixels. With a file name the stream goes to that
// file, else into pOut (capacity nCapacity; a stream that does not fit fails). bAbbreviated
// leaves the tables out. True with the stream's size in *pWritten.
bool JpegEncode(int32_t nWidth, int32_t nHeight, const uint8_t* pPixels, int32_t nPitch, const char* pszFile,
                uint8_t* pOut, size_t nCapacity, size_t* pWritten, bool bAbbreviated, int32_t nSubsampling,
                int32_t nQuality);

// Decodes a whole stream (from the file when a name is given, else from the bytes) of exactly
// nWidth x nHeight pixels into pPixels. bExchange: 4-byte layout only, red and blue exchanged.
// bAbbreviated: the stream has no tables, those of the pair are used.
bool JpegDecode(const char* pszFile, const uint8_t* pData, size_t nSize, int32_t nWidth, int32_t nHeight,
                uint8_t* pPixels, int32_t nPitch, int32_t nLayout, bool bAbbreviated, bool bExchange,
                int32_t nSubsampling, int32_t nQuality);

// Coefficient planes: the quantised transform coefficients of a picture without subsampling, one
// 16-bit value per pixel position and component. The 64 coefficients of the 8 x 8 block at block
// column bx, row by sit at plane rows by x 8 .. by x 8 + 7, columns bx x 8 .. bx x 8 + 7 (natural
// order, row by row), so a block-aligned rectangle of planes moved from one stream into another
// moves its pixels without loss. nPlanePitch is in values.
//
// The planes cover whole blocks: a picture whose sides are not multiples of 8 has planes of the
// sides rounded up. Decodes an abbreviated stream of nWidth x nHeight made without subsampling at
// nQuality.
bool JpegDecodeRaw(const uint8_t* pData, size_t nSize, int32_t nWidth, int32_t nHeight, int32_t nQuality,
                   int16_t* apPlanes[3], int32_t nPlanePitch);
// Encodes three planes as an abbreviated stream without subsampling at nQuality.
bool JpegEncodeRaw(int32_t nWidth, int32_t nHeight, int16_t* const apPlanes[3], int32_t nPlanePitch,
                   int32_t nQuality, uint8_t* pOut, size_t nCapacity, size_t* pWritten);

// One abbreviated stream opened for repeated region reads into 3-byte pixels.
class CJpegStream
{
public:
    CJpegStream() { Init(); }
    ~CJpegStream() { Close(); }
    CJpegStream(const CJpegStream&) = delete;
    CJpegStream& operator=(const CJpegStream&) = delete;

    void Init();
    // Closes a stream still open. False (and closed) when the pair's tables cannot be made. The
    // bytes must stay valid until Close. The file name form reads the file into memory.
    bool Open(const char* pszFile, const uint8_t* pData, size_t nSize, int32_t nWidth, int32_t nHeight,
              int32_t nSubsampling, int32_t nQuality);
    // Decodes the rectangle r of the picture into pPixels (3-byte, pitch nPitch). False for a
    // rectangle that is empty or reaches outside the picture, a closed stream, or a damaged one.
    bool ReadRect(const SIntRect& r, uint8_t* pPixels, int32_t nPitch);
    void Close();

    bool IsOpen() const { return m_bOpen; }
    const uint8_t* GetData() const { return m_pData; }
    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }

private:
    int32_t m_nWidth;
    int32_t m_nHeight;
    bool m_bOpen;
    const uint8_t* m_pData;
    size_t m_nSize;
    int32_t m_nSubsampling;
    int32_t m_nQuality;
    uint8_t* m_pOwnedData; // the file's bytes when opened by name
};
