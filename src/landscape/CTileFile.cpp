/*
 * Parses a mapped tile file and locates its images by pointer arithmetic. Read walks the bytes
 * once in file order (header, whole-level images, mark, image count, index table, mips) and checks
 * that each part fits before keeping a pointer to it. GetIndex and GetWholeImage make no bounds
 * checks of their own: they rely on Read having succeeded and on coordinates inside the map. With
 * DXT1 the mip pointers lead into the mapping; otherwise DecompressMips redirects them to memory
 * the reader owns.
 */
#include "landscape/CTileFile.h"

#include "core/DxtDecoder.h"
#include "landscape/TileFileFormat.h"

#include <cstring>
#include <utility>

using namespace TileFileFormat;

namespace
{

// A cursor over the mapping that never reads past its end.
struct SCursor
{
    const uint8_t* m_pData;
    uint64_t m_nSize;
    uint64_t m_nPos = 0;

    // Written as a subtraction so that a huge nBytes cannot overflow a sum; m_nPos stays at or
    // below m_nSize, so the difference cannot wrap.
    bool Has(uint64_t nBytes) const { return nBytes <= m_nSize - m_nPos; }
    bool ReadUInt(uint32_t& nValue)
    {
        if (!Has(4))
            return false;
        const uint8_t* p = m_pData + m_nPos;
        // Assembled byte by byte as little-endian, so the position need not be aligned.
        nValue = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        m_nPos += 4;
        return true;
    }
    // Returns null without moving when too few bytes remain. A request for 0 bytes succeeds on
    // real data, which Read needs when the map is too small to have whole levels.
    const uint8_t* Take(uint64_t nBytes)
    {
        if (!Has(nBytes))
            return nullptr;
        const uint8_t* p = m_pData + m_nPos;
        m_nPos += nBytes;
        return p;
    }
};

uint16_t To565(uint32_t c)
{
    return static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}

// Repeats each channel's top bits in its low ones so that full scale stays full: 31 becomes 248 |
// 7 = 255. To565 turns the result back into the same value.
uint32_t From565(uint16_t c)
{
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

} // namespace

void CTileFile::Reset()
{
    m_nA = m_nB = m_nC = 0;
    m_Format = D3DFMT_DXT1;
    m_nImages = 0;
    m_nIndexMode = 0;
    m_pIndexTable = nullptr;
    m_pWholeImages = nullptr;
    for (int m = 0; m < MAX_MIPS; ++m)
    {
        m_apMips[m] = nullptr;
        m_anImageLog[m] = 0;
        m_aaDecoded[m].clear();
        m_aaDecoded[m].shrink_to_fit();
    }
    m_nLevelSpan = 0;
    m_bDxt1 = true;
}

void CTileFile::Swap(CTileFile& other)
{
    std::swap(m_nA, other.m_nA);
    std::swap(m_nB, other.m_nB);
    std::swap(m_nC, other.m_nC);
    std::swap(m_Format, other.m_Format);
    std::swap(m_nImages, other.m_nImages);
    std::swap(m_nIndexMode, other.m_nIndexMode);
    std::swap(m_pIndexTable, other.m_pIndexTable);
    std::swap(m_pWholeImages, other.m_pWholeImages);
    std::swap(m_apMips, other.m_apMips);
    std::swap(m_anImageLog, other.m_anImageLog);
    std::swap(m_nLevelSpan, other.m_nLevelSpan);
    std::swap(m_bDxt1, other.m_bDxt1);
    // Swapping vectors exchanges their buffers without moving the pixels, so the m_apMips pointers
    // swapped above still point at the right images.
    for (int m = 0; m < MAX_MIPS; ++m)
        m_aaDecoded[m].swap(other.m_aaDecoded[m]);
}

bool CTileFile::Read(const uint8_t* pData, uint32_t nSize, bool bDxt1, const char*& pszReason)
{
    Reset();
    SCursor in{pData, pData != nullptr ? nSize : 0};
    const uint8_t* pMagic = in.Take(sizeof(MAGIC));
    if (pMagic == nullptr || std::memcmp(pMagic, MAGIC, sizeof(MAGIC)) != 0)
    {
        pszReason = "not a tile file (wrong magic)";
        return false;
    }
    uint32_t nFlags = 0, nA = 0, nB = 0, nC = 0;
    if (!in.ReadUInt(nFlags) || !in.ReadUInt(nA) || !in.ReadUInt(nB) || !in.ReadUInt(nC))
    {
        pszReason = "the header is cut short";
        return false;
    }
    // nB > nA is tested before the unsigned difference, which would otherwise wrap to a large
    // number and pass.
    if (nA > MAX_MAP_LOG || nB > nA || nA - nB < 2)
    {
        pszReason = "bad level range (the map must hold at least 4 x 4 finest tiles)";
        return false;
    }
    if (nC < MIN_IMAGE_LOG || nC > MAX_IMAGE_LOG)
    {
        pszReason = "bad image size";
        return false;
    }
    if ((nFlags & (FLAG_INDEX12 | FLAG_INDEX16)) == 0)
    {
        pszReason = "the file has no index table";
        return false;
    }
    m_nA = static_cast<int>(nA);
    m_nB = static_cast<int>(nB);
    m_nC = static_cast<int>(nC);
    m_nLevelSpan = m_nA - m_nB;
    m_bDxt1 = bDxt1;
    m_Format = bDxt1 ? D3DFMT_DXT1 : D3DFMT_R5G6B5;
    // DXT1 takes half a byte a pixel and R5G6B5 two bytes, so a 64-pixel side gives 11 (2048
    // bytes) or 13 (8192 bytes). With DXT1 the last two entries go unused, as no mip below 4 x 4
    // is kept.
    for (int m = 0; m <= m_nC; ++m)
        m_anImageLog[m] = bDxt1 ? 2 * (m_nC - m) - 1 : 2 * (m_nC - m) + 1;

    uint64_t nWholeBytes = 0;
    // Level A has one image, the next finer level four, then sixteen, so three whole levels take
    // 21 images.
    for (int nLevel = m_nA; nLevel >= m_nB + WHOLE_LEVEL_START; --nLevel)
        nWholeBytes += (uint64_t(1) << 2 * (m_nA - nLevel)) * WHOLE_IMAGE_BYTES;
    m_pWholeImages = in.Take(nWholeBytes);
    uint32_t nMark = 0, nImages = 0;
    if (m_pWholeImages == nullptr || !in.ReadUInt(nMark) || nMark != LEVEL_MARK)
    {
        pszReason = "the level mark 1234 is missing";
        Reset();
        return false;
    }
    if (!in.ReadUInt(nImages) || nImages == 0)
    {
        pszReason = "the file has no tile images";
        Reset();
        return false;
    }
    m_nImages = nImages;
    // The 16-bit table wins when both flags are set.
    m_nIndexMode = (nFlags & FLAG_INDEX16) != 0 ? 2 : 1;
    const uint64_t nTiles = uint64_t(1) << 2 * m_nLevelSpan;
    // Two 12-bit entries share three bytes: the smallest table, 16 tiles, takes 24 bytes, or 32
    // with 16-bit entries. The tile count is a power of four, so the halving is exact.
    m_pIndexTable = in.Take(m_nIndexMode == 2 ? nTiles * 2 : nTiles * 3 / 2);
    if (m_pIndexTable == nullptr)
    {
        pszReason = "the index table is cut short";
        Reset();
        return false;
    }
    // Checked once here so that an index from the table can go to GetImage untested. It needs the
    // table, its mode and the image count set above.
    if (!CheckIndices(pszReason))
    {
        Reset();
        return false;
    }
    // Mips are stored smallest first, from 4 x 4 pixels (m = C - 2) up to the full-size mip 0.
    for (int m = m_nC - 2; m >= 0; --m)
    {
        m_apMips[m] = in.Take(uint64_t(m_nImages) * Dxt1ImageBytes(m_nC - m));
        if (m_apMips[m] == nullptr)
        {
            pszReason = "the tile images are cut short";
            Reset();
            return false;
        }
    }
    if (!bDxt1)
        DecompressMips(m_nC - 1);
    return true;
}

uint32_t CTileFile::GetIndex(uint32_t nX, uint32_t nY) const
{
    const uint32_t nPos = IndexPosition(nX, nY, 1u << m_nLevelSpan);
    if (m_nIndexMode == 2)
        return uint32_t(m_pIndexTable[2 * nPos]) | uint32_t(m_pIndexTable[2 * nPos + 1]) << 8;
    // Positions 2n and 2n + 1 share three bytes: BC FA DE holds 0xABC for the even one and 0xDEF
    // for the odd one.
    const uint8_t* p = m_pIndexTable + size_t(nPos / 2) * 3;
    if ((nPos & 1) == 0)
        return (uint32_t(p[0]) | uint32_t(p[1]) << 8) & 0xFFF;
    return (uint32_t(p[1]) | uint32_t(p[2]) << 8) >> 4;
}

bool CTileFile::CheckIndices(const char*& pszReason) const
{
    const uint32_t nSide = 1u << m_nLevelSpan;
    for (uint32_t y = 0; y < nSide; ++y)
        for (uint32_t x = 0; x < nSide; ++x)
            if (GetIndex(x, y) >= m_nImages)
            {
                pszReason = "a tile index names an image the file does not hold";
                return false;
            }
    return true;
}

const uint8_t* CTileFile::GetWholeImage(int nLevel, uint32_t nX, uint32_t nY) const
{
    // Coarser levels come first: skip every image of the levels above this one.
    uint64_t nBefore = 0;
    for (int nAbove = m_nA; nAbove > nLevel; --nAbove)
        nBefore += uint64_t(1) << 2 * (m_nA - nAbove);
    // Tiles run row by row within a level: for tile (1, 2) of level A - 2, 1 + 4 images come
    // before the level and 2 * 4 + 1 within it, giving image 14.
    const uint64_t nImage = nBefore + (uint64_t(nY) << (m_nA - nLevel)) + nX;
    return m_pWholeImages + nImage * WHOLE_IMAGE_BYTES;
}

void CTileFile::DecompressMips(int nStored)
{
    std::vector<uint32_t> aPixels;
    for (int m = 0; m < nStored; ++m)
    {
        const uint32_t nSide = 1u << (m_nC - m);
        const uint32_t nPixels = nSide * nSide;
        m_aaDecoded[m].resize(size_t(m_nImages) * nPixels * 2);
        aPixels.resize(nPixels);
        for (uint32_t k = 0; k < m_nImages; ++k)
        {
            const uint8_t* pBlocks = m_apMips[m] + size_t(k) * Dxt1ImageBytes(m_nC - m);
            DecodeDxtLevel(D3DFMT_DXT1, pBlocks, (nSide / 4) * 8, nSide, nSide, aPixels.data());
            uint8_t* pOut = m_aaDecoded[m].data() + size_t(k) * nPixels * 2;
            for (uint32_t i = 0; i < nPixels; ++i)
            {
                const uint16_t c = To565(aPixels[i]);
                pOut[2 * i] = static_cast<uint8_t>(c & 0xFF);
                pOut[2 * i + 1] = static_cast<uint8_t>(c >> 8);
            }
        }
    }
    // Must come before the filtering below, which reads mip m - 1 through m_apMips and expects
    // R5G6B5 pixels there, not DXT1 blocks.
    for (int m = 0; m < nStored; ++m)
        m_apMips[m] = m_aaDecoded[m].data();
    // The 2 x 2 and 1 x 1 mips, each the 2 x 2 box average of the one before.
    for (int m = nStored; m <= m_nC; ++m)
    {
        const uint32_t nSide = 1u << (m_nC - m), nPrevSide = nSide * 2;
        m_aaDecoded[m].resize(size_t(m_nImages) * nSide * nSide * 2);
        for (uint32_t k = 0; k < m_nImages; ++k)
        {
            const uint8_t* pPrev = m_apMips[m - 1] + size_t(k) * nPrevSide * nPrevSide * 2;
            uint8_t* pOut = m_aaDecoded[m].data() + size_t(k) * nSide * nSide * 2;
            for (uint32_t y = 0; y < nSide; ++y)
                for (uint32_t x = 0; x < nSide; ++x)
                {
                    uint32_t aSum[3] = {};
                    for (uint32_t i = 0; i < 4; ++i)
                    {
                        // i / 2 picks the source row and i % 2 the column: x = 1, y = 0, i = 3
                        // with a previous side of 4 gives (4 + 2 + 1) * 2 = byte 14.
                        const size_t nAt = ((2 * y + i / 2) * nPrevSide + 2 * x + i % 2) * 2;
                        const uint32_t c = From565(static_cast<uint16_t>(pPrev[nAt] | pPrev[nAt + 1] << 8));
                        for (int ch = 0; ch < 3; ++ch)
                            aSum[ch] += (c >> (8 * ch)) & 0xFF;
                    }
                    uint32_t c = 0xFF000000u;
                    for (int ch = 0; ch < 3; ++ch)
                        c |= ((aSum[ch] + 2) / 4) << (8 * ch);
                    const uint16_t c565 = To565(c);
                    pOut[(y * nSide + x) * 2] = static_cast<uint8_t>(c565 & 0xFF);
                    pOut[(y * nSide + x) * 2 + 1] = static_cast<uint8_t>(c565 >> 8);
                }
        }
        m_apMips[m] = m_aaDecoded[m].data();
    }
}
