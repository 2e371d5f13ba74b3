#pragma once

// Readers of whole image files held in memory (texture pack entries) into 0xAARRGGBB pictures,
// top row first: TGA (true colour and grey, uncompressed or run-length encoded, either row order), DDS (the
// top level of DXT1 to DXT5 and of uncompressed RGB, RGBA and luminance files), PNG and JPEG. The kind is
// told by the file's signature; what has none is tried as TGA. Damaged or unknown data gives null and never
// reads outside the data.

#include "core/CImageRGBA.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The file kinds, numbered as the image information reports them.
enum EImageFileFormat : uint32_t
{
    iffBMP = 0,
    iffJPG = 1,
    iffTGA = 2,
    iffPNG = 3,
    iffDDS = 4,
};

// What a texture reader tells about the file it read.
struct SImageInfo
{
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    uint32_t m_nDepth = 1;
    uint32_t m_nMipLevels = 1;
    D3DFORMAT m_Format = D3DFMT_UNKNOWN; // the file's own pixel format
    EImageFileFormat m_FileFormat = iffTGA;
};

// Pictures larger than this on a side are refused before their pixels are allocated.
constexpr uint32_t MAX_IMAGE_SIDE = 16384;

// pInfo (may be null) receives the file's size, kind and format.
std::unique_ptr<CImageRGBA> DecodeImage(const uint8_t* pData, size_t nSize, SImageInfo* pInfo);

std::unique_ptr<CImageRGBA> DecodeTga(const uint8_t* pData, size_t nSize, SImageInfo* pInfo);
std::unique_ptr<CImageRGBA> DecodeDds(const uint8_t* pData, size_t nSize, SImageInfo* pInfo);
std::unique_ptr<CImageRGBA> DecodePng(const uint8_t* pData, size_t nSize, SImageInfo* pInfo);
std::unique_ptr<CImageRGBA> DecodeJpeg(const uint8_t* pData, size_t nSize, SImageInfo* pInfo);

// A picture of the size with its pixels, or null (too large, or no memory).
std::unique_ptr<CImageRGBA> MakeImage(uint32_t nWidth, uint32_t nHeight);
