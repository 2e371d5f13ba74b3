#include "render/DdsReader.h"

#include "platform/d3d9/D3D9Formats.h"

#include <cstring>

namespace
{
uint32_t ReadU32(const uint8_t* p)
{
    uint32_t n;
    std::memcpy(&n, p, sizeof(n));
    return n;
}
} // namespace

bool ReadDdsHeader(const uint8_t* pData, size_t nSize, SDdsHeader& header)
{
    if (pData == nullptr || nSize < DDS_HEADER_BYTES || ReadU32(pData) != DDS_MAGIC)
        return false;
    header.m_nHeight = ReadU32(pData + 12);
    header.m_nWidth = ReadU32(pData + 16);
    header.m_nDepth = ReadU32(pData + 24);
    header.m_nLevels = ReadU32(pData + 28);
    if (header.m_nLevels == 0)
        header.m_nLevels = 1;
    header.m_dwPixelFlags = ReadU32(pData + 80);
    header.m_dwFourCC = ReadU32(pData + 84);
    header.m_nBitCount = ReadU32(pData + 88);
    header.m_dwRedMask = ReadU32(pData + 92);
    header.m_dwGreenMask = ReadU32(pData + 96);
    header.m_dwBlueMask = ReadU32(pData + 100);
    header.m_dwAlphaMask = ReadU32(pData + 104);
    return true;
}

D3DFORMAT GetDdsBlockFormat(uint32_t dwFourCC)
{
    switch (dwFourCC)
    {
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return static_cast<D3DFORMAT>(dwFourCC);
    default:
        return D3DFMT_UNKNOWN;
    }
}

uint64_t GetDdsLevelChainBytes(D3DFORMAT format, uint32_t nWidth, uint32_t nHeight, uint32_t nLevels)
{
    uint64_t nTotal = 0;
    for (uint32_t i = 0; i < nLevels; ++i)
        nTotal += Platform::GetLevelBytes(format, Platform::GetMipSize(nWidth, i),
                                          Platform::GetMipSize(nHeight, i));
    return nTotal;
}

bool IsDdsBlockChainComplete(const SDdsHeader& header, D3DFORMAT format, size_t nSize)
{
    if (header.m_nWidth == 0 || header.m_nHeight == 0 || format == D3DFMT_UNKNOWN)
        return false;
    // A header may claim any count; more levels than the chain has cannot be made anyway.
    if (header.m_nLevels > Platform::GetFullMipCount(header.m_nWidth, header.m_nHeight))
        return false;
    const uint64_t nBytes =
        GetDdsLevelChainBytes(format, header.m_nWidth, header.m_nHeight, header.m_nLevels);
    return nBytes <= uint64_t(nSize) - DDS_HEADER_BYTES;
}
