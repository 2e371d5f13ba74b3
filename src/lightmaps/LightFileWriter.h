#pragma once

// Writes lightmap files (layout in LightFile.h) from the stages' lighting and the base colour
// image. The game only reads these files; the data tool and the tests make them with this writer,
// so that writer and reader share one description of the form and one JPEG table rule.

#include "lightmaps/LightFile.h"

#include <cstdint>
#include <string>
#include <vector>

struct SLightFileContent
{
    int32_t m_nTileSide = 34;
    int32_t m_nTiles = 1;
    int32_t m_nFormat = 21; // A8R8G8B8
    std::vector<SLightStageTimes> m_aStages;
    // Per stage R x R lumels of 3 bytes (blue, green, red), row by row.
    std::vector<std::vector<uint8_t>> m_aaLighting;
    // R x R pixels of 3 bytes: 128 leaves the lighting unchanged.
    std::vector<uint8_t> m_aBase;
    int32_t m_nTileSubsampling = 0, m_nTileQuality = 100;
    int32_t m_nBaseSubsampling = 0, m_nBaseQuality = 100;
    int32_t m_nBlockSubsampling = 0, m_nBlockQuality = 100;
    // 0: no block size in the file (one block of R x R per stage).
    int32_t m_nBlockWidth = 0, m_nBlockHeight = 0;
    // Per stage, its block streams (block row by block row) made by the caller at the block
    // subsampling and quality; when empty the blocks are encoded from the lighting.
    std::vector<std::vector<std::vector<uint8_t>>> m_aaBlockStreams;

    int32_t GetResolution() const { return (m_nTileSide - 2) * m_nTiles; }
};

// The texels of tile (tx, ty): side x side pixels of 4 bytes (blue, green, red, 255), the
// lighting times the base colour, borders from the neighbours or repeated at the map's edge.
void ComposeLightTile(const SLightFileContent& content, int nStage, int32_t tx, int32_t ty,
                      std::vector<uint8_t>& aTexels);

// The file's bytes; false with sError when the content does not fit its own sizes.
bool EncodeLightFile(const SLightFileContent& content, std::vector<uint8_t>& file, std::string& sError);
