#pragma once

// Height-map pictures for the sample areas: "Pattern = terrain" in a picture description draws
// grey ground from a few shapes, all in grid coordinates (x to the right, y up: row 0 of the grid
// is the picture's bottom row, as the landscape reads it):
//
//     Width = 257
//     Height = 257
//     Bits = 8
//     Pattern = terrain
//     Plain = 128                      # grey of the flat ground
//     Hill = "136; 128; 36; 40"        # x; y; radius; rise in grey steps (a cosine bump)
//     Valley = "0; 60; 256; 90; 20; 30" # x0; y0; x1; y1; half width; depth along the segment
//     Ridge = "190; 160; 190; 230; 1; 24; 31; 34" # x0; y0; x1; y1; half width; height; pass from; to
//
// Hills add, valleys subtract; the result is rounded and clamped to 0 ... 255. Any number of each.
// A ridge raises every vertex within its half width of the segment by its full height, so its sides
// fall within one cell; the vertices whose place along the segment (measured from its start) lies
// between the pass's two values stay down.
//
// The manifest's HeightMap step writes such a picture to an area's "-HM.tga" and removes the
// area's ".land" file beside it, which the game would otherwise keep reading instead of the new
// picture (the game writes that file itself on the next load).

#include <cstdint>
#include <string>
#include <vector>

class CTextTreeNode;

namespace DataTool
{

struct STgaPicture;

// Fills an 8-, 24- or 32-bit picture (grey in every channel) from the description's shapes.
bool DrawTerrain(const CTextTreeNode& description, STgaPicture& picture, std::string& sError);

// The grey values of the square height picture a step's Source describes (row 0 at the top, as
// pictures are stored). pszStep names the step in the messages.
bool ReadHeightPicture(const CTextTreeNode& step, const std::string& sSourceFolder, const char* pszStep,
                       std::vector<uint8_t>& aGrey, int& nSide, std::string& sError);

// The step: the picture of the description at the target, and no stale ".land" beside it.
bool WriteHeightMap(const std::string& sDescriptionPath, const std::string& sTargetPath, std::string& sError);

} // namespace DataTool
