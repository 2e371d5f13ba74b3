#include "render/ImageDecoder.h"

#include "core/CTgaImage.h"
#include "core/DxtDecoder.h"
#include "platform/d3d9/D3D9Formats.h"
#include "render/DdsReader.h"

#include <bit>
#include <cstring>
#include <new>
#include <vector>

namespace
{
constexpr size_t TGA_HEADER_BYTES = 18;
constexpr uint8_t TGA_ORIGIN_TOP = 0x20;
constexpr uint8_t TGA_ORIGIN_RIGHT = 0x10;
constexpr uint8_t TGA_TYPE_RLE_TRUE_COLOR = 10;
constexpr uint8_t TGA_TYPE_RLE_GREY = 11;

void FillInfo(SImageInfo* pInfo, uint32_t nWidth, uint32_t nHeight, D3DFORMAT format, EImageFileFormat kind)
{
    if (pInfo == nullptr)
        return;
    *pInfo = SImageInfo();
    pInfo->m_nWidth = nWidth;
    pInfo->m_nHeight = nHeight;
    pInfo->m_Format = format;
    pInfo->m_FileFormat = kind;
}

// One channel of a masked pixel scaled to 8 bits; dwDefault when the mask is empty.
uint32_t ExtractChannel(uint32_t dwPixel, uint32_t dwMask, uint32_t dwDefault)
{
    if (dwMask == 0)
        return dwDefault;
    const int nShift = std::countr_zero(dwMask);
    const uint32_t nMax = dwMask >> nShift;
    return ((dwPixel & dwMask) >> nShift) * 255 / nMax;
}

// Uncompressed DDS: RGB, RGBA or luminance pixels described by bit masks.
std::unique_ptr<CImageRGBA> DecodeMaskedDds(const uint8_t* pData, size_t nSize, const SDdsHeader& header)
{
    const uint32_t nBytes = header.m_nBitCount / 8;
    if (header.m_nBitCount % 8 != 0 || nBytes < 1 || nBytes > 4)
        return nullptr;
    if (uint64_t(header.m_nWidth) * header.m_nHeight * nBytes > nSize - DDS_HEADER_BYTES)
        return nullptr;
    std::unique_ptr<CImageRGBA> pImage = MakeImage(header.m_nWidth, header.m_nHeight);
    if (!pImage)
        return nullptr;
    const bool bLuminance = (header.m_dwPixelFlags & DDPF_LUMINANCE) != 0;
    const uint32_t dwAlphaMask = (header.m_dwPixelFlags & DDPF_ALPHAPIXELS) ? header.m_dwAlphaMask : 0;
    const uint8_t* pSource = pData + DDS_HEADER_BYTES;
    uint32_t* pTarget = pImage->GetPixels();
    const size_t nPixels = size_t(header.m_nWidth) * header.m_nHeight;
    for (size_t i = 0; i < nPixels; ++i, pSource += nBytes)
    {
        uint32_t dwPixel = 0;
        std::memcpy(&dwPixel, pSource, nBytes);
        const uint32_t a = ExtractChannel(dwPixel, dwAlphaMask, 255);
        if (bLuminance)
        {
            const uint32_t l = ExtractChannel(dwPixel, header.m_dwRedMask, 0);
            pTarget[i] = a << 24 | l << 16 | l << 8 | l;
        }
        else
            pTarget[i] = a << 24 | ExtractChannel(dwPixel, header.m_dwRedMask, 0) << 16 |
                         ExtractChannel(dwPixel, header.m_dwGreenMask, 0) << 8 |
                         ExtractChannel(dwPixel, header.m_dwBlueMask, 0);
    }
    return pImage;
}
uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The pixels of a run-length encoded TGA (types 10 and 11) in file order, as an uncompressed one
// holds them. Each packet is a count byte (high bit set: one pixel repeated, else that many pixels
// as they are; 1 to 128 of them) and its pixels; packets may run on from one row to the next. False
// when the header is unusable, the picture too large, or the packets end early or overrun it.
bool UnpackRunLengthTga(const uint8_t* pData, size_t nSize, std::vector<uint8_t>& pixels, uint32_t& nWidth,
                        uint32_t& nHeight, uint32_t& nBits)
{
    const uint8_t nIdLength = pData[0];
    const uint8_t nColorMapType = pData[1];
    const uint32_t nColorMapBytes =
        nColorMapType != 0 ? uint32_t(ReadU16(pData + 5)) * ((pData[7] + 7u) / 8u) : 0;
    nWidth = ReadU16(pData + 12);
    nHeight = ReadU16(pData + 14);
    nBits = pData[16];
    const bool bGrey = pData[2] == TGA_TYPE_RLE_GREY;
    if (nWidth == 0 || nHeight == 0 || nWidth > MAX_IMAGE_SIDE || nHeight > MAX_IMAGE_SIDE ||
        (bGrey ? nBits != 8 : (nBits != 8 && nBits != 16 && nBits != 24 && nBits != 32)))
        return false;
    const size_t nStride = nBits / 8;
    const size_t nTotal = size_t(nWidth) * nHeight * nStride;
    size_t nAt = TGA_HEADER_BYTES + nIdLength + nColorMapBytes;
    // A packet of at least two bytes gives at most 128 pixels: a short file cannot ask for a large
    // allocation.
    if (nAt > nSize || size_t(nWidth) * nHeight > (nSize - nAt) / 2 * 128)
        return false;
    pixels.clear();
    pixels.reserve(nTotal);
    while (pixels.size() < nTotal)
    {
        if (nAt >= nSize)
            return false;
        const uint8_t nPacket = pData[nAt++];
        const size_t nCount = (nPacket & 0x7Fu) + 1u;
        const size_t nSourceBytes = (nPacket & 0x80u) ? nStride : nCount * nStride;
        if (nSourceBytes > nSize - nAt || nCount * nStride > nTotal - pixels.size())
            return false;
        if (nPacket & 0x80u)
            for (size_t i = 0; i < nCount; ++i)
                pixels.insert(pixels.end(), pData + nAt, pData + nAt + nStride);
        else
            pixels.insert(pixels.end(), pData + nAt, pData + nAt + nSourceBytes);
        nAt += nSourceBytes;
    }
    return true;
}
} // namespace

std::unique_ptr<CImageRGBA> MakeImage(uint32_t nWidth, uint32_t nHeight)
{
    if (nWidth == 0 || nHeight == 0 || nWidth > MAX_IMAGE_SIDE || nHeight > MAX_IMAGE_SIDE)
        return nullptr;
    std::unique_ptr<CImageRGBA> pImage(
        new (std::nothrow) CImageRGBA(static_cast<int32_t>(nWidth), static_cast<int32_t>(nHeight)));
    if (!pImage || pImage->GetPixels() == nullptr)
        return nullptr;
    return pImage;
}

std::unique_ptr<CImageRGBA> DecodeTga(const uint8_t* pData, size_t nSize, SImageInfo* pInfo)
{
    if (pData == nullptr || nSize < TGA_HEADER_BYTES)
        return nullptr;
    CTgaImage tga;
    std::vector<uint8_t> unpacked;
    const uint8_t* pPixels = nullptr;
    uint32_t nWidth = 0, nHeight = 0, nBits = 0;
    if (pData[2] == TGA_TYPE_RLE_TRUE_COLOR || pData[2] == TGA_TYPE_RLE_GREY)
    {
        if (!UnpackRunLengthTga(pData, nSize, unpacked, nWidth, nHeight, nBits))
            return nullptr;
        pPixels = unpacked.data();
    }
    else
    {
        if (tga.LoadFromMemory(pData, nSize) != tgaLOADED)
            return nullptr;
        nWidth = tga.GetWidth();
        nHeight = tga.GetHeight();
        nBits = tga.GetBitsPerPixel();
        pPixels = tga.GetPixels();
    }
    std::unique_ptr<CImageRGBA> pImage = MakeImage(nWidth, nHeight);
    if (!pImage)
        return nullptr;
    const uint8_t nDescriptor = pData[17];
    // Alpha only where the file says it has alpha bits; otherwise the fourth byte is padding.
    const bool bAlpha = (nDescriptor & 0x0F) != 0;
    const uint32_t nBytes = nBits / 8;
    for (uint32_t y = 0; y < nHeight; ++y)
    {
        const uint32_t nSourceRow = (nDescriptor & TGA_ORIGIN_TOP) ? y : nHeight - 1 - y;
        uint32_t* pTarget = pImage->GetPixels() + size_t(y) * nWidth;
        for (uint32_t x = 0; x < nWidth; ++x)
        {
            const uint32_t nSourceColumn = (nDescriptor & TGA_ORIGIN_RIGHT) ? nWidth - 1 - x : x;
            const uint8_t* p = pPixels + (size_t(nSourceRow) * nWidth + nSourceColumn) * nBytes;
            uint32_t dwColor;
            switch (nBits)
            {
            case 8:
                dwColor = 0xFF000000u | p[0] * 0x010101u;
                break;
            case 16:
            {
                const uint32_t n = p[0] | p[1] << 8;
                const uint32_t r = (n >> 10) & 31, g = (n >> 5) & 31, b = n & 31;
                const uint32_t a = !bAlpha || (n & 0x8000) ? 0xFFu : 0u;
                dwColor = a << 24 | (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
                break;
            }
            case 24:
                dwColor = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                break;
            default:
                dwColor =
                    uint32_t(bAlpha ? p[3] : 0xFF) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                break;
            }
            pTarget[x] = dwColor;
        }
    }
    const D3DFORMAT format = nBits == 8    ? D3DFMT_L8
                             : nBits == 16 ? (bAlpha ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5)
                             : nBits == 24 ? D3DFMT_R8G8B8
                                           : (bAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
    FillInfo(pInfo, nWidth, nHeight, format, iffTGA);
    return pImage;
}

std::unique_ptr<CImageRGBA> DecodeDds(const uint8_t* pData, size_t nSize, SImageInfo* pInfo)
{
    SDdsHeader header;
    if (!ReadDdsHeader(pData, nSize, header) || header.m_nWidth == 0 || header.m_nHeight == 0)
        return nullptr;
    std::unique_ptr<CImageRGBA> pImage;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    if (header.m_dwPixelFlags & DDPF_FOURCC)
    {
        // Only the top level is read, but a file whose other levels are missing is damaged.
        format = GetDdsBlockFormat(header.m_dwFourCC);
        if (!IsDdsBlockChainComplete(header, format, nSize))
            return nullptr;
        pImage = MakeImage(header.m_nWidth, header.m_nHeight);
        if (!pImage ||
            !DecodeDxtLevel(format, pData + DDS_HEADER_BYTES, Platform::GetRowPitch(format, header.m_nWidth),
                            header.m_nWidth, header.m_nHeight, pImage->GetPixels()))
            return nullptr;
    }
    else if (header.m_dwPixelFlags & (DDPF_RGB | DDPF_LUMINANCE))
    {
        pImage = DecodeMaskedDds(pData, nSize, header);
        if (!pImage)
            return nullptr;
        format = (header.m_dwPixelFlags & DDPF_LUMINANCE)     ? D3DFMT_L8
                 : (header.m_dwPixelFlags & DDPF_ALPHAPIXELS) ? D3DFMT_A8R8G8B8
                                                              : D3DFMT_X8R8G8B8;
    }
    else
        return nullptr;
    FillInfo(pInfo, header.m_nWidth, header.m_nHeight, format, iffDDS);
    if (pInfo)
    {
        pInfo->m_nDepth = header.m_nDepth;
        pInfo->m_nMipLevels = header.m_nLevels;
    }
    return pImage;
}

std::unique_ptr<CImageRGBA> DecodeImage(const uint8_t* pData, size_t nSize, SImageInfo* pInfo)
{
    static const uint8_t s_aPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (pData == nullptr)
        return nullptr;
    if (nSize >= sizeof(s_aPng) && std::memcmp(pData, s_aPng, sizeof(s_aPng)) == 0)
        return DecodePng(pData, nSize, pInfo);
    if (nSize >= 3 && pData[0] == 0xFF && pData[1] == 0xD8 && pData[2] == 0xFF)
        return DecodeJpeg(pData, nSize, pInfo);
    if (nSize >= 4 && std::memcmp(pData, "DDS ", 4) == 0)
        return DecodeDds(pData, nSize, pInfo);
    return DecodeTga(pData, nSize, pInfo);
}
