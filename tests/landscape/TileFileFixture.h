#pragma once

// Tile files for the tile cache's tests, built byte by byte: every unique image is one solid
// colour exact in 5:6:5 (so DXT1 decodes it exactly), and the index table names them by a formula
// the tests know.

#include "landscape/TileFileFormat.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

struct STileFileSpec
{
    uint32_t m_nFlags = TileFileFormat::FLAG_INDEX16;
    int m_nA = 6;
    int m_nB = 2;
    int m_nC = 6;
    uint32_t m_nImages = 1;
    // The image of finest tile (x, y).
    std::function<uint32_t(uint32_t, uint32_t)> m_Index = [](uint32_t, uint32_t) { return 0u; };
    uint32_t m_nMark = TileFileFormat::LEVEL_MARK;
};

// The 5:6:5 colour of unique image k, never the same for two images below 65536.
inline uint16_t TileImageColor(uint32_t k)
{
    return static_cast<uint16_t>((k * 40503u + 0x1234u) & 0xFFFF);
}
// The colour of whole-level image n.
inline uint16_t WholeImageColor(uint32_t n)
{
    return static_cast<uint16_t>(0xF800u | n);
}

inline void PutUInt(std::vector<uint8_t>& out, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

// nBlocks DXT1 blocks of one colour (both end points equal, every pixel the first).
inline void PutSolidBlocks(std::vector<uint8_t>& out, uint16_t nColor, uint64_t nBlocks)
{
    for (uint64_t i = 0; i < nBlocks; ++i)
    {
        const uint8_t aBlock[8] = {uint8_t(nColor & 0xFF),
                                   uint8_t(nColor >> 8),
                                   uint8_t(nColor & 0xFF),
                                   uint8_t(nColor >> 8),
                                   0,
                                   0,
                                   0,
                                   0};
        out.insert(out.end(), aBlock, aBlock + 8);
    }
}

inline std::vector<uint8_t> MakeTileFile(const STileFileSpec& spec)
{
    using namespace TileFileFormat;
    std::vector<uint8_t> out(MAGIC, MAGIC + sizeof(MAGIC));
    PutUInt(out, spec.m_nFlags);
    PutUInt(out, static_cast<uint32_t>(spec.m_nA));
    PutUInt(out, static_cast<uint32_t>(spec.m_nB));
    PutUInt(out, static_cast<uint32_t>(spec.m_nC));
    uint32_t nWhole = 0;
    for (int nLevel = spec.m_nA; nLevel >= spec.m_nB + WHOLE_LEVEL_START; --nLevel)
        for (uint32_t i = 0; i < (1u << 2 * (spec.m_nA - nLevel)); ++i)
            PutSolidBlocks(out, WholeImageColor(nWhole++), WHOLE_IMAGE_BYTES / 8);
    PutUInt(out, spec.m_nMark);
    PutUInt(out, spec.m_nImages);
    const uint32_t nSide = 1u << (spec.m_nA - spec.m_nB);
    std::vector<uint32_t> aIndices(size_t(nSide) * nSide);
    for (uint32_t y = 0; y < nSide; ++y)
        for (uint32_t x = 0; x < nSide; ++x)
            // A map too small for 4 x 4 blocks (a file the reader refuses) keeps plain rows.
            aIndices[nSide >= 4 ? IndexPosition(x, y, nSide) : y * nSide + x] = spec.m_Index(x, y);
    if ((spec.m_nFlags & FLAG_INDEX16) != 0)
        for (uint32_t k : aIndices)
        {
            out.push_back(static_cast<uint8_t>(k & 0xFF));
            out.push_back(static_cast<uint8_t>(k >> 8));
        }
    else if ((spec.m_nFlags & FLAG_INDEX12) != 0)
        for (size_t i = 0; i + 1 < aIndices.size(); i += 2)
        {
            const uint32_t a = aIndices[i] & 0xFFF, b = aIndices[i + 1] & 0xFFF;
            out.push_back(static_cast<uint8_t>(a & 0xFF));
            out.push_back(static_cast<uint8_t>((a >> 8) | (b << 4)));
            out.push_back(static_cast<uint8_t>(b >> 4));
        }
    for (int m = spec.m_nC - 2; m >= 0; --m)
        for (uint32_t k = 0; k < spec.m_nImages; ++k)
            PutSolidBlocks(out, TileImageColor(k), Dxt1ImageBytes(spec.m_nC - m) / 8);
    return out;
}
