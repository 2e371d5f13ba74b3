/*
 * Builds a lightmap file in memory from raw lighting and a base colour image. EncodeLightFile
 * first checks the array sizes, then encodes the tile, base colour and block streams into one
 * list, and writes the header, size table and streams last. ComposeLightTile supplies the pixels
 * of each tile. The list's order is the file's order, and ParseLightFile relies on it to find the
 * streams, so the encoding steps cannot be rearranged.
 */
#include "lightmaps/LightFileWriter.h"

#include "core/Raster.h"
#include "lightmaps/JpegCodec.h"

#include <algorithm>
#include <cstring>

namespace
{

// Copies the value's bytes as they lie in memory, which gives the file's little-endian form on a
// little-endian machine.
void PutInt(std::vector<uint8_t>& file, int32_t nValue)
{
    const size_t n = file.size();
    file.resize(n + 4);
    std::memcpy(&file[n], &nValue, 4);
}

void PutDouble(std::vector<uint8_t>& file, double dValue)
{
    const size_t n = file.size();
    file.resize(n + 8);
    std::memcpy(&file[n], &dValue, 8);
}

int32_t Clamp(int32_t n, int32_t nLow, int32_t nHigh)
{
    return n < nLow ? nLow : (n > nHigh ? nHigh : n);
}

// Gives the encoder a generous buffer of 4 bytes per pixel plus 4096, then cuts it to what was
// written. A tile of 34 x 34 gets 4624 + 4096 = 8720 bytes.
bool Encode(int32_t nWidth, int32_t nHeight, const uint8_t* pPixels, int32_t nPitch, int32_t nSubsampling,
            int32_t nQuality, std::vector<uint8_t>& aStream, std::string& sError)
{
    aStream.resize(size_t(nWidth) * size_t(nHeight) * 4 + 4096);
    size_t nWritten = 0;
    if (!JpegEncode(nWidth, nHeight, pPixels, nPitch, nullptr, aStream.data(), aStream.size(), &nWritten,
                    true, nSubsampling, nQuality))
    {
        sError = "a lightmap stream cannot be encoded";
        return false;
    }
    aStream.resize(nWritten);
    return true;
}

} // namespace

void ComposeLightTile(const SLightFileContent& content, int nStage, int32_t tx, int32_t ty,
                      std::vector<uint8_t>& aTexels)
{
    const int32_t side = content.m_nTileSide;
    const int32_t I = side - 2;
    const int32_t R = content.GetResolution();
    const std::vector<uint8_t>& aLight = content.m_aaLighting[size_t(nStage)];
    // Sets the fourth byte of each texel to 255; the loop below is there for the three colours.
    aTexels.assign(size_t(side) * size_t(side) * 4, 255);
    for (int32_t v = 0; v < side; ++v)
    {
        // Minus 1 steps back onto the border. With a side of 34 and two tiles, tile 1 spans lumels
        // 31 to 64: 31 is the neighbour's last, and 64 is clamped to 63 at the map's edge.
        const int32_t ly = Clamp(ty * I - 1 + v, 0, R - 1);
        for (int32_t u = 0; u < side; ++u)
        {
            const int32_t lx = Clamp(tx * I - 1 + u, 0, R - 1);
            const size_t nLumel = (size_t(ly) * size_t(R) + size_t(lx)) * 3;
            ModulateRGB(1, 1, &aLight[nLumel], 3, &content.m_aBase[nLumel], 3,
                        &aTexels[(size_t(v) * size_t(side) + size_t(u)) * 4], 4);
        }
    }
}

bool EncodeLightFile(const SLightFileContent& content, std::vector<uint8_t>& file, std::string& sError)
{
    const int32_t R = content.GetResolution();
    const size_t nStages = content.m_aStages.size();
    // These checks come before the loops index the arrays by R without further tests.
    if (content.m_nTileSide <= 2 || content.m_nTiles <= 0 || R > LightFile::MAX_RESOLUTION ||
        content.m_aaLighting.size() != nStages || content.m_aBase.size() != size_t(R) * size_t(R) * 3)
    {
        sError = "the lightmap content does not fit its sizes";
        return false;
    }
    for (const std::vector<uint8_t>& aLight : content.m_aaLighting)
        if (aLight.size() != size_t(R) * size_t(R) * 3)
        {
            sError = "a stage's lighting is not R x R";
            return false;
        }
    // Both sizes must be positive. Otherwise a stage is one block of R x R, and neither the flag
    // nor the sizes go into the file.
    const bool bBlockSize = content.m_nBlockWidth > 0 && content.m_nBlockHeight > 0;
    const int32_t BW = bBlockSize ? content.m_nBlockWidth : R;
    const int32_t BH = bBlockSize ? content.m_nBlockHeight : R;
    const int32_t BX = (R + BW - 1) / BW;
    const int32_t BY = (R + BH - 1) / BH;

    // The size table precedes the streams in the file, so the streams are encoded and held here
    // before a header byte is written.
    std::vector<std::vector<uint8_t>> aaStreams;
    std::vector<uint8_t> aTexels;
    std::vector<uint8_t> aRgb;
    for (size_t s = 0; s < nStages; ++s)
        for (int32_t ty = 0; ty < content.m_nTiles; ++ty)
            for (int32_t tx = 0; tx < content.m_nTiles; ++tx)
            {
                ComposeLightTile(content, int(s), tx, ty, aTexels);
                aRgb.resize(aTexels.size() / 4 * 3);
                // Drops the fourth byte, since the encoder is given rows of 3 bytes per pixel.
                for (size_t i = 0; i < aTexels.size() / 4; ++i)
                    std::memcpy(&aRgb[i * 3], &aTexels[i * 4], 3);
                aaStreams.emplace_back();
                if (!Encode(content.m_nTileSide, content.m_nTileSide, aRgb.data(), content.m_nTileSide * 3,
                            content.m_nTileSubsampling, content.m_nTileQuality, aaStreams.back(), sError))
                    return false;
            }
    aaStreams.emplace_back();
    if (!Encode(R, R, content.m_aBase.data(), R * 3, content.m_nBaseSubsampling, content.m_nBaseQuality,
                aaStreams.back(), sError))
        return false;
    // Ready-made streams are copied in as they are. Their number per stage is checked, but not
    // their picture size, which the caller must get right.
    if (!content.m_aaBlockStreams.empty())
    {
        if (content.m_aaBlockStreams.size() != nStages)
        {
            sError = "block streams are given for some stages only";
            return false;
        }
        for (const std::vector<std::vector<uint8_t>>& aStageStreams : content.m_aaBlockStreams)
        {
            if (aStageStreams.size() != size_t(BX) * size_t(BY))
            {
                sError = "a stage's block streams do not fit its block count";
                return false;
            }
            aaStreams.insert(aaStreams.end(), aStageStreams.begin(), aStageStreams.end());
        }
    }
    else
        for (size_t s = 0; s < nStages; ++s)
            for (int32_t by = 0; by < BY; ++by)
                for (int32_t bx = 0; bx < BX; ++bx)
                {
                    // Blocks at the right and lower edge may be smaller: R = 128 and BW = 48 give
                    // the third block min(48, 128 - 96) = 32 lumels.
                    const int32_t w = std::min(BW, R - bx * BW);
                    const int32_t h = std::min(BH, R - by * BH);
                    // Points at the block's first lumel inside the stage's full image. The pitch
                    // of R * 3 passed below lets the encoder step from row to row without a copy
                    // of the block.
                    const uint8_t* pFirst = &content.m_aaLighting[s][(size_t(by) * size_t(BH) * size_t(R) +
                                                                      size_t(bx) * size_t(BW)) *
                                                                     3];
                    aaStreams.emplace_back();
                    if (!Encode(w, h, pFirst, R * 3, content.m_nBlockSubsampling, content.m_nBlockQuality,
                                aaStreams.back(), sError))
                        return false;
                }

    // The failure returns lie above this line, so a failed call leaves the caller's bytes as they
    // were.
    file.assign(LightFile::MAGIC, LightFile::MAGIC + LightFile::MAGIC_LENGTH);
    PutInt(file, int32_t(LightFile::FLAG_REQUIRED | (bBlockSize ? LightFile::FLAG_BLOCK_SIZE : 0)));
    PutInt(file, content.m_nTileSide);
    PutInt(file, content.m_nTiles);
    PutInt(file, content.m_nFormat);
    PutInt(file, int32_t(nStages));
    for (const SLightStageTimes& times : content.m_aStages)
    {
        PutDouble(file, times.m_dDisplayTime);
        PutDouble(file, times.m_dLightingTime);
    }
    PutInt(file, content.m_nTileSubsampling);
    PutInt(file, content.m_nTileQuality);
    PutInt(file, content.m_nBaseSubsampling);
    PutInt(file, content.m_nBaseQuality);
    PutInt(file, content.m_nBlockSubsampling);
    PutInt(file, content.m_nBlockQuality);
    // Must follow the same condition as FLAG_BLOCK_SIZE above, because the reader expects these
    // two values exactly when the flag is set.
    if (bBlockSize)
    {
        PutInt(file, BW);
        PutInt(file, BH);
    }
    // Sizes alone are stored; the reader adds them up to get offsets, so both loops must run in
    // the same order without gaps.
    for (const std::vector<uint8_t>& aStream : aaStreams)
        PutInt(file, int32_t(aStream.size()));
    for (const std::vector<uint8_t>& aStream : aaStreams)
        file.insert(file.end(), aStream.begin(), aStream.end());
    return true;
}
