#pragma once

// The layout of an area's ".etl" tile file, shared by the game's reader (CTileFile) and the data
// tool's writer so that the two cannot drift. Little-endian throughout:
//
//   magic (12 bytes, no terminator), flags, A, B, C (4 bytes each)
//   whole-level images: for each level L from A down to B + 7, 4^(A - L) DXT1 images of 256 x 256
//     pixels, tiles row by row (x inner)
//   LEVEL_MARK, F (4 bytes each)
//   index table: one index per finest tile, (2^(A - B))^2 of them, in 4 x 4 blocks of tiles, the
//     blocks row-major and the indices row-major inside a block; 12-bit packing keeps two indices
//     in 3 bytes, 16-bit packing one in 2
//   the F unique images, mip C - 2 (4 x 4 pixels) first down to mip 0 (2^C pixels a side), DXT1
//
// A is log2 of the map side in cells, B log2 of a finest tile's side in cells, C log2 of a unique
// image's side in pixels. Image row 0 lies at the tile's smallest y.

#include <cstdint>

namespace TileFileFormat
{

constexpr char MAGIC[12] = {'D', 'a', 'r', 'e', 'v', 'i', 'Z', 'I', 'r', 'o', 'z', 'i'};
constexpr uint32_t FLAG_INDEX12 = 1;
constexpr uint32_t FLAG_INDEX16 = 2;
constexpr uint32_t HEADER_SIZE = 28;
constexpr uint32_t LEVEL_MARK = 1234;
// Whole-level images: 256 x 256 pixels of DXT1, for levels B + WHOLE_LEVEL_START and up.
constexpr int WHOLE_IMAGE_LOG = 8;
constexpr uint32_t WHOLE_IMAGE_BYTES = 32768;
constexpr int WHOLE_LEVEL_START = 7;
// Tiles of the index table are grouped in blocks of this many a side.
constexpr int BLOCK_TILES = 4;
// The ranges a reader accepts: the map at most 2^15 cells a side, images 4 to 256 pixels.
constexpr int MAX_MAP_LOG = 15;
constexpr int MIN_IMAGE_LOG = 2;
constexpr int MAX_IMAGE_LOG = 8;

// Bytes of one DXT1 image 2^nLog pixels a side (nLog >= 2).
constexpr uint32_t Dxt1ImageBytes(int nLog)
{
    return 1u << (2 * nLog - 1);
}

// Position of finest tile (x, y) in the index table, for a map of nTilesPerSide finest tiles.
constexpr uint32_t IndexPosition(uint32_t nX, uint32_t nY, uint32_t nTilesPerSide)
{
    const uint32_t nBlock = (nY / BLOCK_TILES) * (nTilesPerSide / BLOCK_TILES) + nX / BLOCK_TILES;
    return nBlock * BLOCK_TILES * BLOCK_TILES + (nY % BLOCK_TILES) * BLOCK_TILES + nX % BLOCK_TILES;
}

} // namespace TileFileFormat
