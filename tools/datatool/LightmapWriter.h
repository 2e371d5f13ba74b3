#pragma once

// The areas' ".light" lightmap files (layout in lightmaps/LightFile.h, written by
// lightmaps/LightFileWriter.h). The manifest's step:
//
//     Light
//     {
//         Area = "TestHills"                          # the area under Data/Areas
//         Target = "Areas/TestHills/TestHills.light"
//     }
//
// computes the area's lighting with the game's own computation (see GameLightmaps.h), so the step
// must come after every step that makes what the game reads. Four stages: night, morning, noon and
// evening. Or, instead of Area, Fixture = "minimal": a 16-cell area's lightmap of 32 lumels in one
// tile of 34 texels, two stages at 6 h and 18 h, uniform lighting.

#include <cstdint>
#include <string>
#include <vector>

class CTextTreeNode;
struct SLightFileContent;

namespace DataTool
{

// The sample day's stages (display and lighting times), without sizes or lighting.
void DescribeSampleStages(SLightFileContent& content);

// The minimal fixture.
void DescribeMinimalLightmaps(SLightFileContent& content);

// The step; sTarget is the file's path inside sDataFolder.
bool MakeLightFile(const CTextTreeNode& step, const std::string& sDataFolder, const std::string& sTarget,
                   std::vector<uint8_t>& file, std::string& sError);

} // namespace DataTool
