#pragma once

// The areas' ".etl" tile files (layout in landscape/TileFileFormat.h): the ground of the area's
// height picture painted by datatool/GroundPainter.h (grass, earth, rock and sand by height and
// slope, blended where they meet), a shared image for each place in the kinds' repeat and one of
// its own for every tile where kinds meet, the index table, and the whole-map image. Also the
// small fixtures the readers are tried on. The manifest's step:
//
//     Tiles
//     {
//         Source = "Sources/Images/CastelonTest-HM.txt"   # the area's height-map description
//         Target = "Areas/CastelonTest/CastelonTest.etl"
//     }
//
// or, instead of Source, Fixture = "minimal" (64 cells, one image, 3,276 bytes), "index12" or
// "index16" (solid-colour images named by packed 12-bit or 16-bit indices).

#include <cstdint>
#include <string>
#include <vector>

class CTextTreeNode;

namespace DataTool
{

struct STileFileContent
{
    uint32_t m_nFlags = 2;
    int m_nA = 6;
    int m_nB = 2;
    int m_nC = 6;
    // The unique images, 2^C pixels a side, 0xAARRGGBB, row 0 at the smallest y.
    std::vector<std::vector<uint32_t>> m_aaImages;
    // One per finest tile, row-major (y * 2^(A - B) + x).
    std::vector<uint32_t> m_aIndices;
    // The whole-level images in file order (coarsest level first, tiles row by row), 256 a side.
    std::vector<std::vector<uint32_t>> m_aaWholeImages;
};

// The file's bytes; false with sError when the content does not fit its own sizes.
bool EncodeTileFile(const STileFileContent& content, std::vector<uint8_t>& file, std::string& sError);

// The content for a square height picture of 2^A + 1 grey vertices a side (row 0 at the top, as
// pictures are stored; grid row 0 is the bottom row).
bool DescribeAreaTiles(const std::vector<uint8_t>& aGrey, int nSide, STileFileContent& content,
                       std::string& sError);

// The step.
bool MakeTileFile(const CTextTreeNode& step, const std::string& sSourceFolder, std::vector<uint8_t>& file,
                  std::string& sError);

} // namespace DataTool
