#pragma once

// Sizes and layouts of the device's formats, shared by the null and the OpenGL device and
// open to the texture and buffer code of the game.

#include "platform/d3d9/D3D9Types.h"

#include <cstdint>
#include <vector>

namespace Platform
{

struct SFormatInfo
{
    uint32_t m_nBytesPerPixel; // 0 for block-compressed formats
    uint32_t m_nBlockBytes;    // bytes per 4x4 block: 8 (DXT1), 16 (DXT2 to DXT5), else 0
    bool m_bDepth;             // a depth-stencil format
};

// False for a format the device does not know.
bool GetFormatInfo(D3DFORMAT format, SFormatInfo* pInfo);
bool IsCompressedFormat(D3DFORMAT format);

// Side of mip level nLevel of a side nSize: never below 1.
uint32_t GetMipSize(uint32_t nSize, uint32_t nLevel);
// Levels of a full chain down to 1x1.
uint32_t GetFullMipCount(uint32_t nWidth, uint32_t nHeight);
// Bytes per row; for compressed formats per row of blocks (what a lock reports as pitch).
uint32_t GetRowPitch(D3DFORMAT format, uint32_t nWidth);
// Rows of pixels, or of blocks for compressed formats.
uint32_t GetRowCount(D3DFORMAT format, uint32_t nHeight);
// Bytes of one level: 64-bit so that no size can wrap; 0 for an unknown format.
uint64_t GetLevelBytes(D3DFORMAT format, uint32_t nWidth, uint32_t nHeight);

// Writes an 0xAARRGGBB colour as one pixel of an uncompressed colour format (as many bytes
// as the format's pixel). False for the other formats.
bool PackColor(D3DFORMAT format, D3DCOLOR color, uint8_t* pPixel);

// Vertices that nPrimitives primitives of a type take; 0 for an unknown type.
uint32_t GetPrimitiveVertexCount(D3DPRIMITIVETYPE type, uint32_t nPrimitives);

// Bytes of one declaration element type; 0 for an unknown type.
uint32_t GetDeclTypeSize(uint8_t type);
// Bytes of one vertex of a flexible vertex format; 0 when the format is not valid.
uint32_t GetFVFStride(uint32_t dwFVF);
// The declaration equal to a flexible vertex format, end marker included. False (and an
// empty result) when the format is not valid: no position, or bits the device does not know.
bool FVFToDeclaration(uint32_t dwFVF, std::vector<D3DVERTEXELEMENT9>* pElements);

} // namespace Platform
