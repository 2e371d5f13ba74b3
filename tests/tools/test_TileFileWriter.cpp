// The data tool's tile files: the ground chosen by height and slope, and the writer's size checks.

#include "datatool/TileFileWriter.h"
#include "landscape/TileFileFormat.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace DataTool;

namespace
{

// The ground kind (grass 0, earth 1, rock 2, sand 3) of finest tile (x, y).
uint32_t Kind(const STileFileContent& content, uint32_t nX, uint32_t nY)
{
    const uint32_t nTiles = 1u << (content.m_nA - content.m_nB);
    return content.m_aIndices[nY * nTiles + nX] / 4;
}

TEST(TileFileWriterTest, GroundFollowsHeightAndSlope)
{
    // 65 x 65 vertices: a plain at 128 with a low west strip (x < 16), a high north strip
    // (grid y >= 48, picture rows at the top) and a steep ramp down the east edge.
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
    STileFileContent content;
    std::string sError;
    ASSERT_TRUE(DescribeAreaTiles(aGrey, nSide, content, sError)) << sError;
    EXPECT_EQ(content.m_nA, 6);
    EXPECT_EQ(Kind(content, 2, 10), 3u);  // sand in the low strip
    EXPECT_EQ(Kind(content, 14, 10), 0u); // grass on the plain
    EXPECT_EQ(Kind(content, 14, 28), 1u); // earth up north
    EXPECT_EQ(Kind(content, 30, 10), 2u); // rock on the ramp
    std::vector<uint8_t> file;
    ASSERT_TRUE(EncodeTileFile(content, file, sError)) << sError;
    EXPECT_EQ(std::memcmp(file.data(), TileFileFormat::MAGIC, sizeof(TileFileFormat::MAGIC)), 0);
    // Header, mark, F, 32 x 32 16-bit indices, 16 images of mips of 32, 16, 8 and 4 pixels.
    EXPECT_EQ(file.size(), 28u + 8u + 2048u + 16u * (512u + 128u + 32u + 8u));

    // Pictures that do not give a 2^n map are refused, as are contents that miss their sizes.
    EXPECT_FALSE(DescribeAreaTiles(std::vector<uint8_t>(64 * 64), 64, content, sError));
    content.m_aIndices.pop_back();
    EXPECT_FALSE(EncodeTileFile(content, file, sError));
}

} // namespace
