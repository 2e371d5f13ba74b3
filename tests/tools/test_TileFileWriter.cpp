// The data tool's tile files: the ground chosen by height and slope and blended where kinds meet,
// and the writer's size checks.

#include "datatool/GroundPainter.h"
#include "datatool/TileFileWriter.h"
#include "landscape/TileFileFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace DataTool;

namespace
{

// 65 x 65 vertices: a plain at 128 with a low west strip (x < 16), a high north strip (grid
// y >= 48, picture rows at the top) and a steep ramp up the east edge.
std::vector<uint8_t> StripsPicture()
{
    const int nSide = 65;
    std::vector<uint8_t> aGrey(size_t(nSide) * nSide);
    for (int nRow = 0; nRow < nSide; ++nRow)
        for (int x = 0; x < nSide; ++x)
        {
            const int y = nSide - 1 - nRow;
            int h = 128;
            if (x < 16)
                h = 100;
            else if (y >= 48)
                h = 170;
            if (x >= 56)
                h = 128 + (x - 56) * 10;
            aGrey[size_t(nRow) * nSide + x] = static_cast<uint8_t>(h);
        }
    return aGrey;
}

uint32_t Channel(uint32_t c, int nShift)
{
    return (c >> nShift) & 0xFF;
}

// Mean difference of the colour channels between column (or row) i of image a and column j of b.
double LineDifference(const std::vector<uint32_t>& a, int i, const std::vector<uint32_t>& b, int j, int nSide,
                      bool bColumns)
{
    double fSum = 0.0;
    for (int t = 0; t < nSide; ++t)
    {
        const uint32_t ca = bColumns ? a[size_t(t) * nSide + i] : a[size_t(i) * nSide + t];
        const uint32_t cb = bColumns ? b[size_t(t) * nSide + j] : b[size_t(j) * nSide + t];
        for (int nShift = 0; nShift < 24; nShift += 8)
            fSum += std::abs(int(Channel(ca, nShift)) - int(Channel(cb, nShift)));
    }
    return fSum / (3.0 * nSide);
}

TEST(TileFileWriterTest, GroundFollowsHeightAndSlope)
{
    const int nSide = 65;
    const std::vector<uint8_t> aGrey = StripsPicture();
    const CGroundWeights weights(aGrey, nSide);
    const struct
    {
        int x, y;
        int nKind;
    } aCases[] = {
        {4, 20, GROUND_SAND},   // in the low strip
        {30, 20, GROUND_GRASS}, // on the plain
        {30, 58, GROUND_EARTH}, // up north
        {60, 20, GROUND_ROCK},  // on the ramp
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(weights.Get(c.x, c.y, c.nKind), 1.0f);
        EXPECT_EQ(weights.SoleKind(c.x - 2, c.y - 2, c.x + 2, c.y + 2), c.nKind);
    }
    // Where two kinds meet no kind covers the cells alone.
    EXPECT_EQ(weights.SoleKind(14, 20, 18, 22), -1);

    STileFileContent content;
    std::string sError;
    ASSERT_TRUE(DescribeAreaTiles(aGrey, nSide, content, sError)) << sError;
    EXPECT_EQ(content.m_nA, 6);
    // 32 pixels a cell: the game draws the ground nearest the camera at level B - C + 8 = 3.
    EXPECT_EQ(content.m_nC - content.m_nB, 5);
    // Tiles of one kind share their images: far fewer images than the 32 x 32 tiles.
    const uint32_t nImages = uint32_t(content.m_aaImages.size());
    EXPECT_LT(nImages, 32u * 32u / 2u);
    std::vector<uint8_t> file;
    ASSERT_TRUE(EncodeTileFile(content, file, sError)) << sError;
    EXPECT_EQ(std::memcmp(file.data(), TileFileFormat::MAGIC, sizeof(TileFileFormat::MAGIC)), 0);
    // Header, mark, F, 32 x 32 16-bit indices, the images' mips of 64, 32, 16, 8 and 4 pixels.
    EXPECT_EQ(file.size(), 28u + 8u + 2048u + nImages * (2048u + 512u + 128u + 32u + 8u));

    // Pictures that do not give a 2^n map are refused, as are contents that miss their sizes.
    EXPECT_FALSE(DescribeAreaTiles(std::vector<uint8_t>(64 * 64), 64, content, sError));
    content.m_aIndices.pop_back();
    EXPECT_FALSE(EncodeTileFile(content, file, sError));
}

// Tiles meet without a seam, kinds included: the colour across a tile's edge changes no more
// than it does between two columns inside a tile. A border between kinds runs through the
// pixels of the tiles, not along their edges.
TEST(TileFileWriterTest, GroundBlendsAcrossTilesAndKinds)
{
    const int nSide = 65;
    STileFileContent content;
    std::string sError;
    ASSERT_TRUE(DescribeAreaTiles(StripsPicture(), nSide, content, sError)) << sError;
    const int nTiles = 32, nPixels = 1 << content.m_nC;
    const auto image = [&](int tx, int ty) -> const std::vector<uint32_t>&
    { return content.m_aaImages[content.m_aIndices[size_t(ty) * nTiles + tx]]; };
    double fWorstSeam = 0.0, fInside = 0.0;
    int nInside = 0;
    for (int ty = 0; ty < nTiles; ++ty)
        for (int tx = 0; tx < nTiles; ++tx)
        {
            if (tx + 1 < nTiles)
                fWorstSeam = std::max(fWorstSeam, LineDifference(image(tx, ty), nPixels - 1,
                                                                 image(tx + 1, ty), 0, nPixels, true));
            if (ty + 1 < nTiles)
                fWorstSeam = std::max(fWorstSeam, LineDifference(image(tx, ty), nPixels - 1,
                                                                 image(tx, ty + 1), 0, nPixels, false));
            fInside +=
                LineDifference(image(tx, ty), nPixels / 2 - 1, image(tx, ty), nPixels / 2, nPixels, true);
            ++nInside;
        }
    EXPECT_LT(fWorstSeam, 3.0 * fInside / nInside);

    // Across the sand-grass border (x = 16, the 8th tile's first column) every pixel row goes
    // from sand to grass, and where it turns winds over more than a cell.
    int nFirstTurn = 1 << 30, nLastTurn = -1;
    const int nGreen = 8, nRed = 16;
    for (int ty = 2; ty < 8; ++ty)
        for (int y = 0; y < nPixels; ++y)
        {
            int nTurn = -1;
            for (int tx = 5; tx < 11 && nTurn < 0; ++tx)
                for (int x = 0; x < nPixels; ++x)
                {
                    const uint32_t c = image(tx, ty)[size_t(y) * nPixels + x];
                    if (Channel(c, nGreen) > Channel(c, nRed))
                    {
                        nTurn = tx * nPixels + x;
                        break;
                    }
                }
            ASSERT_GE(nTurn, 0);
            nFirstTurn = std::min(nFirstTurn, nTurn);
            nLastTurn = std::max(nLastTurn, nTurn);
        }
    EXPECT_GT(nLastTurn - nFirstTurn, GROUND_PIXELS_PER_CELL);
    EXPECT_LT(nLastTurn - nFirstTurn, 4 * GROUND_PIXELS_PER_CELL);
}

} // namespace
