#pragma once

// The DDS file layout as the texture code reads it: a 128-byte header (the magic "DDS " and a
// 124-byte description) followed by the levels of the picture, largest first, each packed without
// gaps. Only what the texture code uses is read; every size is checked against the bytes present
// before anything is copied.

#include "platform/d3d9/D3D9Types.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t DDS_MAGIC = 0x20534444; // "DDS "
constexpr size_t DDS_HEADER_BYTES = 128;
// Pixel-format flags of the header (offset 80).
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;

struct SDdsHeader
{
    uint32_t m_nHeight;
    uint32_t m_nWidth;
    uint32_t m_nDepth;
    uint32_t m_nLevels;  // the mip-map count, 0 taken as 1
    uint32_t m_dwFourCC; // the four-character code (offset 84)
    uint32_t m_dwPixelFlags;
    uint32_t m_nBitCount; // uncompressed formats: bits per pixel
    uint32_t m_dwRedMask;
    uint32_t m_dwGreenMask;
    uint32_t m_dwBlueMask;
    uint32_t m_dwAlphaMask;
};

// Reads the header; false when the data is shorter than the header or the magic is wrong.
bool ReadDdsHeader(const uint8_t* pData, size_t nSize, SDdsHeader& header);

// The texture format of a four-character code: DXT1 to DXT5, else D3DFMT_UNKNOWN.
D3DFORMAT GetDdsBlockFormat(uint32_t dwFourCC);

// Bytes of the levels 0 to nLevels - 1 of a block format packed one after the other; 0 for an
// unknown format. 64-bit, so that no header can make it wrap.
uint64_t GetDdsLevelChainBytes(D3DFORMAT format, uint32_t nWidth, uint32_t nHeight, uint32_t nLevels);

// The checks before a DDS file of a block format is turned into a texture: both sizes above 0, no
// more levels than the full chain, and every level's bytes inside the data. False refuses the file.
bool IsDdsBlockChainComplete(const SDdsHeader& header, D3DFORMAT format, size_t nSize);
