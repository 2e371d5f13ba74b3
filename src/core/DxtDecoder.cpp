#include "core/DxtDecoder.h"

#include "platform/d3d9/D3D9Formats.h"

#include <algorithm>

namespace
{
uint32_t Expand565(uint16_t c)
{
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// The four colours of a colour block; bThreeColors is DXT1's mode of c0 <= c1 (third colour the
// midpoint, fourth transparent black).
void DecodeColorBlock(const uint8_t* pBlock, bool bAllowThreeColors, uint32_t* pPixels)
{
    const uint16_t c0 = static_cast<uint16_t>(pBlock[0] | pBlock[1] << 8);
    const uint16_t c1 = static_cast<uint16_t>(pBlock[2] | pBlock[3] << 8);
    const uint32_t e0 = Expand565(c0), e1 = Expand565(c1);
    uint32_t aColors[4] = {e0 | 0xFF000000u, e1 | 0xFF000000u, 0, 0};
    const bool bFour = !bAllowThreeColors || c0 > c1;
    for (int nShift = 0; nShift < 24; nShift += 8)
    {
        const uint32_t a = (e0 >> nShift) & 0xFF, b = (e1 >> nShift) & 0xFF;
        if (bFour)
        {
            aColors[2] |= ((2 * a + b) / 3) << nShift;
            aColors[3] |= ((a + 2 * b) / 3) << nShift;
        }
        else
            aColors[2] |= ((a + b) / 2) << nShift;
    }
    aColors[2] |= 0xFF000000u;
    if (bFour)
        aColors[3] |= 0xFF000000u;
    const uint32_t nIndices = pBlock[4] | pBlock[5] << 8 | pBlock[6] << 16 | uint32_t(pBlock[7]) << 24;
    for (int i = 0; i < 16; ++i)
        pPixels[i] = aColors[(nIndices >> (2 * i)) & 3];
}

// DXT2/DXT3: sixteen 4-bit alphas.
void DecodeExplicitAlpha(const uint8_t* pBlock, uint32_t* pPixels)
{
    for (int i = 0; i < 16; ++i)
    {
        const uint32_t a4 = (pBlock[i / 2] >> ((i & 1) * 4)) & 15;
        pPixels[i] = (pPixels[i] & 0x00FFFFFFu) | ((a4 * 17) << 24);
    }
}

// DXT4/DXT5: two alphas and sixteen 3-bit indices into the ramp between them.
void DecodeInterpolatedAlpha(const uint8_t* pBlock, uint32_t* pPixels)
{
    const uint32_t a0 = pBlock[0], a1 = pBlock[1];
    uint32_t aAlphas[8] = {a0, a1};
    if (a0 > a1)
        for (uint32_t i = 1; i < 7; ++i)
            aAlphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    else
    {
        for (uint32_t i = 1; i < 5; ++i)
            aAlphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        aAlphas[6] = 0;
        aAlphas[7] = 255;
    }
    uint64_t nIndices = 0;
    for (int i = 0; i < 6; ++i)
        nIndices |= uint64_t(pBlock[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        pPixels[i] = (pPixels[i] & 0x00FFFFFFu) | (aAlphas[(nIndices >> (3 * i)) & 7] << 24);
}
} // namespace

void DecodeDxtBlock(D3DFORMAT format, const uint8_t* pBlock, uint32_t* pPixels)
{
    switch (format)
    {
    case D3DFMT_DXT1:
        DecodeColorBlock(pBlock, true, pPixels);
        break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
        DecodeColorBlock(pBlock + 8, false, pPixels);
        DecodeExplicitAlpha(pBlock, pPixels);
        break;
    default:
        DecodeColorBlock(pBlock + 8, false, pPixels);
        DecodeInterpolatedAlpha(pBlock, pPixels);
        break;
    }
}

bool DecodeDxtLevel(D3DFORMAT format, const uint8_t* pBlocks, size_t nBlockPitch, uint32_t nWidth,
                    uint32_t nHeight, uint32_t* pPixels)
{
    Platform::SFormatInfo info;
    if (!Platform::GetFormatInfo(format, &info) || info.m_nBlockBytes == 0)
        return false;
    uint32_t aBlock[16];
    for (uint32_t by = 0; by < (nHeight + 3) / 4; ++by)
    {
        const uint8_t* pRow = pBlocks + by * nBlockPitch;
        for (uint32_t bx = 0; bx < (nWidth + 3) / 4; ++bx)
        {
            DecodeDxtBlock(format, pRow + bx * info.m_nBlockBytes, aBlock);
            // Blocks at the right and bottom edges hang over a size that is not a multiple of 4.
            const uint32_t nRows = std::min<uint32_t>(4, nHeight - by * 4);
            const uint32_t nColumns = std::min<uint32_t>(4, nWidth - bx * 4);
            for (uint32_t y = 0; y < nRows; ++y)
                std::copy_n(aBlock + y * 4, nColumns, pPixels + size_t(by * 4 + y) * nWidth + bx * 4);
        }
    }
    return true;
}
