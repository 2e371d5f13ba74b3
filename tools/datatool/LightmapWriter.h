#pragma once

// The areas' ".light" lightmap files (layout in environment/LightFile.h, written by
// environment/LightFileWriter.h). The manifest's step:
//
//     Light
//     {
//         Source = "Sources/Images/TestHills-HM.txt"   # the area's height-map description
//         Target = "Areas/TestHills/TestHills.light"
//         HScale = 2                                    # the area's metres per cell
//         VScale = 0.5                                  # the area's metres per grey step
//     }
//
// or, instead of Source, Fixture = "minimal": a 16-cell area's lightmap of 32 lumels in one tile
// of 34 texels, two stages at 6 h and 18 h, uniform lighting.
//
// The areas' lighting is a plain sun-and-slope shading computed here: ambient light, the sun's
// light by the ground's slope toward it, and the shadows of the terrain itself (a march over the
// heights toward the sun). Four stages: night, morning, noon and evening.

#include <cstdint>
#include <string>
#include <vector>

class CTextTreeNode;
struct SLightFileContent;

namespace DataTool
{

// The content for a square height picture of nSide grey vertices (row 0 at the top, as pictures
// are stored); fHScale metres per cell, fVScale metres per grey step.
bool DescribeAreaLightmaps(const std::vector<uint8_t>& aGrey, int nSide, float fHScale, float fVScale,
                           SLightFileContent& content, std::string& sError);

// The minimal fixture.
void DescribeMinimalLightmaps(SLightFileContent& content);

// The step.
bool MakeLightFile(const CTextTreeNode& step, const std::string& sSourceFolder, std::vector<uint8_t>& file,
                   std::string& sError);

} // namespace DataTool
