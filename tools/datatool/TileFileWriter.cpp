#include "datatool/TileFileWriter.h"

#include "core/CTextTree.h"
#include "datatool/DxtEncoder.h"
#include "datatool/GroundPainter.h"
#include "datatool/HeightMapWriter.h"
#include "datatool/TgaWriter.h"
#include "datatool/ToolFiles.h"
#include "landscape/TileFileFormat.h"

#include <algorithm>
#include <cstring>

using namespace TileFileFormat;

namespace DataTool
{

namespace
{

void PutUInt(std::vector<uint8_t>& out, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

// The half-size image: each pixel the average of a 2 x 2 square.
std::vector<uint32_t> Halve(const std::vector<uint32_t>& aPixels, uint32_t nSide)
{
    const uint32_t nHalf = nSide / 2;
    std::vector<uint32_t> aOut(size_t(nHalf) * nHalf);
    for (uint32_t y = 0; y < nHalf; ++y)
        for (uint32_t x = 0; x < nHalf; ++x)
        {
            uint32_t c = 0xFF000000u;
            for (int nShift = 0; nShift < 24; nShift += 8)
            {
                uint32_t nSum = 2;
                for (uint32_t i = 0; i < 4; ++i)
                    nSum += (aPixels[(2 * y + i / 2) * nSide + 2 * x + i % 2] >> nShift) & 0xFF;
                c |= (nSum / 4) << nShift;
            }
            aOut[y * nHalf + x] = c;
        }
    return aOut;
}

void PutDxt1(std::vector<uint8_t>& out, const std::vector<uint32_t>& aPixels, uint32_t nSide)
{
    uint32_t aBlock[16];
    uint8_t aBytes[8];
    for (uint32_t by = 0; by < nSide / 4; ++by)
        for (uint32_t bx = 0; bx < nSide / 4; ++bx)
        {
            for (uint32_t i = 0; i < 16; ++i)
                aBlock[i] = aPixels[(by * 4 + i / 4) * nSide + bx * 4 + i % 4];
            EncodeDxt1Block(aBlock, aBytes);
            out.insert(out.end(), aBytes, aBytes + 8);
        }
}

std::vector<uint32_t> SolidImage(uint32_t nColor, uint32_t nSide)
{
    return std::vector<uint32_t>(size_t(nSide) * nSide, 0xFF000000u | nColor);
}

// A square of plain grass, as the areas' grass tiles look.
std::vector<uint32_t> GrassImage(int nPixels)
{
    const CGroundWeights weights(std::vector<uint8_t>(9, 128), 3);
    return CGroundPainter(weights).Paint(0, 0, nPixels);
}

void MakeFixture(const std::string& sKind, STileFileContent& content)
{
    content.m_nA = 6;
    content.m_nB = 2;
    content.m_nC = sKind == "minimal" ? 6 : 4;
    content.m_nFlags = sKind == "index12" ? FLAG_INDEX12 : FLAG_INDEX16;
    const uint32_t nImages = sKind == "minimal" ? 1 : sKind == "index12" ? 5 : 300;
    for (uint32_t k = 0; k < nImages; ++k)
        content.m_aaImages.push_back(sKind == "minimal"
                                         ? GrassImage(1 << content.m_nC)
                                         : SolidImage(MixBits(k + 1) & 0xF8FCF8, 1u << content.m_nC));
    const uint32_t nSide = 1u << (content.m_nA - content.m_nB);
    for (uint32_t y = 0; y < nSide; ++y)
        for (uint32_t x = 0; x < nSide; ++x)
            content.m_aIndices.push_back((x * 7 + y * 3) % nImages);
}

} // namespace

bool EncodeTileFile(const STileFileContent& content, std::vector<uint8_t>& out, std::string& sError)
{
    const int nA = content.m_nA, nB = content.m_nB, nC = content.m_nC;
    const uint32_t nSide = 1u << (nA - nB);
    if (nA > MAX_MAP_LOG || nB < 0 || nA - nB < 2 || nC < MIN_IMAGE_LOG || nC > MAX_IMAGE_LOG ||
        content.m_aIndices.size() != size_t(nSide) * nSide || content.m_aaImages.empty())
    {
        sError = "tile file: the sizes do not fit";
        return false;
    }
    out.assign(MAGIC, MAGIC + sizeof(MAGIC));
    PutUInt(out, content.m_nFlags);
    PutUInt(out, uint32_t(nA));
    PutUInt(out, uint32_t(nB));
    PutUInt(out, uint32_t(nC));
    size_t nWhole = 0;
    for (int nLevel = nA; nLevel >= nB + WHOLE_LEVEL_START; --nLevel)
        nWhole += size_t(1) << 2 * (nA - nLevel);
    if (content.m_aaWholeImages.size() != nWhole)
    {
        sError = "tile file: wrong number of whole-level images";
        return false;
    }
    for (const std::vector<uint32_t>& image : content.m_aaWholeImages)
        PutDxt1(out, image, 1u << WHOLE_IMAGE_LOG);
    PutUInt(out, LEVEL_MARK);
    PutUInt(out, uint32_t(content.m_aaImages.size()));
    std::vector<uint32_t> aTable(content.m_aIndices.size());
    for (uint32_t y = 0; y < nSide; ++y)
        for (uint32_t x = 0; x < nSide; ++x)
            aTable[IndexPosition(x, y, nSide)] = content.m_aIndices[size_t(y) * nSide + x];
    if ((content.m_nFlags & FLAG_INDEX16) != 0)
        for (uint32_t k : aTable)
        {
            out.push_back(static_cast<uint8_t>(k & 0xFF));
            out.push_back(static_cast<uint8_t>(k >> 8));
        }
    else
        for (size_t i = 0; i < aTable.size(); i += 2)
        {
            const uint32_t a = aTable[i] & 0xFFF, b = aTable[i + 1] & 0xFFF;
            out.push_back(static_cast<uint8_t>(a & 0xFF));
            out.push_back(static_cast<uint8_t>((a >> 8) | (b << 4)));
            out.push_back(static_cast<uint8_t>(b >> 4));
        }
    // Every mip of every image, then the mips written smallest (4 x 4) first.
    std::vector<std::vector<std::vector<uint32_t>>> aaaMips(content.m_aaImages.size());
    for (size_t k = 0; k < content.m_aaImages.size(); ++k)
    {
        aaaMips[k].push_back(content.m_aaImages[k]);
        for (int m = 1; m <= nC - 2; ++m)
            aaaMips[k].push_back(Halve(aaaMips[k].back(), 1u << (nC - m + 1)));
    }
    for (int m = nC - 2; m >= 0; --m)
        for (size_t k = 0; k < aaaMips.size(); ++k)
            PutDxt1(out, aaaMips[k][size_t(m)], 1u << (nC - m));
    return true;
}

bool DescribeAreaTiles(const std::vector<uint8_t>& aGrey, int nSide, STileFileContent& content,
                       std::string& sError)
{
    int nA = 0;
    while ((1 << nA) < nSide - 1)
        ++nA;
    if (nSide < 9 || (1 << nA) != nSide - 1 || aGrey.size() != size_t(nSide) * nSide)
    {
        sError = "tile file: the height picture must be 2^n + 1 pixels square";
        return false;
    }
    // Finest tiles of 2 cells, images of 64 pixels: 32 pixels a cell (8 a metre), so the finest
    // level the game draws near the camera is level 3.
    content.m_nA = nA;
    content.m_nB = 1;
    content.m_nC = 6;
    content.m_nFlags = FLAG_INDEX16;
    const int nTileCells = 1 << content.m_nB, nTilePixels = 1 << content.m_nC;
    static_assert(GROUND_PIXELS_PER_CELL == 32 && PATTERN_PIXELS % 64 == 0);
    const CGroundWeights weights(aGrey, nSide);
    const CGroundPainter painter(weights);
    // A tile of one kind is that kind's picture at the tile's place in its repeat, shared by
    // every such tile; a tile where kinds meet is painted for itself.
    const int nRepeat = PATTERN_PIXELS / nTilePixels;
    std::vector<int> aShared(size_t(GROUND_COUNT) * nRepeat * nRepeat, -1);
    const int nTiles = 1 << (nA - content.m_nB);
    for (int ty = 0; ty < nTiles; ++ty)
        for (int tx = 0; tx < nTiles; ++tx)
        {
            const int nKind = weights.SoleKind(tx * nTileCells, ty * nTileCells, (tx + 1) * nTileCells,
                                               (ty + 1) * nTileCells);
            int* pShared = nKind >= 0
                               ? &aShared[(size_t(nKind) * nRepeat + ty % nRepeat) * nRepeat + tx % nRepeat]
                               : nullptr;
            if (pShared == nullptr || *pShared < 0)
            {
                if (content.m_aaImages.size() >= 0xFFFF)
                {
                    sError = "tile file: more tile images than 16-bit indices can name";
                    return false;
                }
                if (pShared != nullptr)
                    *pShared = int(content.m_aaImages.size());
                content.m_aIndices.push_back(uint32_t(content.m_aaImages.size()));
                content.m_aaImages.push_back(painter.Paint(tx * nTilePixels, ty * nTilePixels, nTilePixels));
            }
            else
                content.m_aIndices.push_back(uint32_t(*pShared));
        }
    // The whole-level images: one pixel a cell, each finest tile's image shrunk to its 2 cells.
    std::vector<std::vector<uint32_t>> aaSmall;
    for (const std::vector<uint32_t>& image : content.m_aaImages)
    {
        std::vector<uint32_t> small = image;
        for (uint32_t s = 1u << content.m_nC; s > uint32_t(nTileCells); s /= 2)
            small = Halve(small, s);
        aaSmall.push_back(small);
    }
    const int nWholeSide = 1 << WHOLE_IMAGE_LOG;
    for (int nLevel = nA; nLevel >= content.m_nB + WHOLE_LEVEL_START; --nLevel)
    {
        const int nCellsPerPixel = 1 << (nLevel - WHOLE_IMAGE_LOG);
        if (nCellsPerPixel != 1)
        {
            sError = "tile file: whole-level images are made only for maps of 256 cells";
            return false;
        }
        std::vector<uint32_t> image(size_t(nWholeSide) * nWholeSide);
        for (int y = 0; y < nWholeSide; ++y)
            for (int x = 0; x < nWholeSide; ++x)
            {
                const uint32_t k =
                    content.m_aIndices[size_t(y / nTileCells) * nTiles + size_t(x / nTileCells)];
                image[size_t(y) * nWholeSide + x] =
                    aaSmall[k][size_t(y % nTileCells) * nTileCells + size_t(x % nTileCells)];
            }
        content.m_aaWholeImages.push_back(image);
    }
    return true;
}

bool MakeTileFile(const CTextTreeNode& step, const std::string& sSourceFolder, std::vector<uint8_t>& file,
                  std::string& sError)
{
    STileFileContent content;
    const std::string sFixture = step.GetString("Fixture", 0, "");
    if (!sFixture.empty())
    {
        if (sFixture != "minimal" && sFixture != "index12" && sFixture != "index16")
        {
            sError = "Tiles: Fixture is minimal, index12 or index16";
            return false;
        }
        MakeFixture(sFixture, content);
        return EncodeTileFile(content, file, sError);
    }
    std::vector<uint8_t> aGrey;
    int nSide = 0;
    if (!ReadHeightPicture(step, sSourceFolder, "Tiles", aGrey, nSide, sError))
        return false;
    return DescribeAreaTiles(aGrey, nSide, content, sError) && EncodeTileFile(content, file, sError);
}

} // namespace DataTool
