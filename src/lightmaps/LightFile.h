#pragma once

// The area's lightmap file ("<area>.light"): the day stages' tile textures, the base colour image
// and the stages' lighting in blocks, all as abbreviated JPEG streams. Little-endian:
//   0   "ZizidaRiver" (11 bytes, no terminator)
//   11  flags: FLAG_REQUIRED must be set; FLAG_BLOCK_SIZE: an explicit block size follows the JPEG
//       parameters (else blocks are R x R)
//   15  tile side in texels, one-texel border on each side included
//   19  tiles per side T
//   23  texture format (21 A8R8G8B8, 22 X8R8G8B8, 23 R5G6B5, or DXT1)
//   27  stage count S
//   31  S x {display time, lighting time} (doubles, hours)
//   then subsampling and quality (int32 pairs) of the tile streams, the base colour stream and
//   the stage blocks; with FLAG_BLOCK_SIZE the block width BW and height BH
//   then the stream sizes: S x T x T tile streams (stage, tile row, tile column), 1 base colour
//   stream, S x BY x BX block streams (stage, block row, block column), BX = ceil(R / BW),
//   BY = ceil(R / BH); then the streams back to back in that order.
// R = (tile side - 2) x T is the lightmap's resolution in lumels.
//
// The file is outside input: ParseLightFile checks every size against the others and every
// stream against the file's length before anything is read from it. The data tool's writer and
// the game's reader share this description.

#include "core/CStr.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace LightFile
{
inline constexpr char MAGIC[] = "ZizidaRiver";
constexpr size_t MAGIC_LENGTH = 11;
constexpr uint32_t FLAG_REQUIRED = 0x20;
constexpr uint32_t FLAG_BLOCK_SIZE = 0x40;
constexpr size_t HEADER_BYTES = 31;
// Limits of what the game takes: beyond these a file is refused as damaged. 8192 lumels a side
// keep the base colour image under 200 MB.
constexpr int32_t MAX_RESOLUTION = 8192;
constexpr int32_t MAX_STAGES = 64;
} // namespace LightFile

struct SLightStream
{
    uint32_t m_nOffset;
    uint32_t m_nSize;
};

struct SLightStageTimes
{
    double m_dDisplayTime;
    double m_dLightingTime;
};

// What the file says, with every stream located inside it.
struct SLightFileLayout
{
    uint32_t m_nFlags = 0;
    int32_t m_nTileSide = 0;
    int32_t m_nTiles = 0;
    int32_t m_nFormat = 0;
    std::vector<SLightStageTimes> m_aStages;
    int32_t m_nTileSubsampling = 0, m_nTileQuality = 0;
    int32_t m_nBaseSubsampling = 0, m_nBaseQuality = 0;
    int32_t m_nBlockSubsampling = 0, m_nBlockQuality = 0;
    int32_t m_nBlockWidth = 0, m_nBlockHeight = 0;
    int32_t m_nResolution = 0; // R
    int32_t m_nBlocksX = 0, m_nBlocksY = 0;
    std::vector<SLightStream> m_aTileStreams; // stage, tile row, tile column
    SLightStream m_BaseStream = {};
    std::vector<SLightStream> m_aBlockStreams; // stage, block row, block column

    int GetStageCount() const { return static_cast<int>(m_aStages.size()); }
    const SLightStream& GetTileStream(int nStage, int tx, int ty) const
    {
        return m_aTileStreams[(size_t(nStage) * m_nTiles + size_t(ty)) * m_nTiles + size_t(tx)];
    }
    const SLightStream& GetBlockStream(int nStage, int bx, int by) const
    {
        return m_aBlockStreams[(size_t(nStage) * m_nBlocksY + size_t(by)) * m_nBlocksX + size_t(bx)];
    }
};

// False with a message in *pError (when given) for a file that is not a lightmap file or whose
// sizes do not fit together or into its length.
bool ParseLightFile(const uint8_t* pData, size_t nSize, SLightFileLayout& layout, CStr* pError);
