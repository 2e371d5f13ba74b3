#pragma once

// An area's water description (".water") from a manifest step: one lake filling the lowest part of
// the area's height picture.
//
//     Water
//     {
//         Source = "Sources/Images/CastelonTest-HM.txt"   # the height picture's description
//         Target = "Areas/CastelonTest/CastelonTest.water"
//         HScale = 4          # the area's metres per grid cell
//         VScale = 0.5        # the area's VScale
//         Fill = 24           # grey steps of water above the lowest ground
//     }
//
// The lake's rectangle is the box (in metres) around every grid vertex below its level; the
// ground above the level inside that box hides the water by depth.

#include <cstdint>
#include <string>
#include <vector>

class CTextTreeNode;

namespace DataTool
{

// The water level (metres) and the lake's box from the grey values (row 0 at the top); false when
// no vertex lies below the level.
bool FindLake(const std::vector<uint8_t>& aGrey, int nSide, float fHScale, float fVScale, int nFill,
              float& fLevel, int32_t aRect[4], std::string& sError);

bool MakeWaterFile(const CTextTreeNode& step, const std::string& sSourceFolder, std::string& sText,
                   std::string& sError);

} // namespace DataTool
