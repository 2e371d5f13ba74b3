#pragma once

// An area's lightmaps computed by the game itself: the game is started in this process without a
// display, on the OpenGL device off screen, from the Data folder being made, and enters the area
// as a player would (its terrain, its sky and the scenery of its ".scen" file). Each stage's
// lighting is then what the landscape's full relight computes for that stage's hour, with the
// shadows of the terrain and of the scenery (its models rendered from the light), so that
// "CheckLightmap" in the running game finds the file matching. Where no OpenGL context can be had
// the game runs on the null device, which renders no model shadow: the file then holds the
// terrain's shadows only, and stderr says so. The stored pixels are fitted until each decodes
// within 1 of the computed one, the match "CheckLightmap" asks for (plain encoding at quality 100
// leaves coloured light further off); the file comes out the same from run to run.

#include <cstdint>
#include <string>
#include <vector>

struct SLightFileContent;

namespace DataTool
{

// The lumels a side and tiles a side of the lightmap of an N-cell area: two lumels a cell on
// small maps, one on larger ones; one tile per 256 cells.
void ChooseLightmapSize(int32_t nCells, SLightFileContent& content);

// Writes the area's lightmap file sTarget (inside sDataFolder/Areas/<area>/) with the stages of
// content (their times; sizes and lighting are filled here) and checks that the written file
// reads back as the game's own computation of each stage. sDataFolder must hold everything the
// game reads at start-up.
bool WriteGameLightmaps(const std::string& sDataFolder, const std::string& sArea, const std::string& sTarget,
                        SLightFileContent& content, std::vector<uint8_t>& file, std::string& sError);

} // namespace DataTool
