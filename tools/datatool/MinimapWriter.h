#pragma once

// The areas' minimap pictures: 256 x 256 pixels of 32 bits over the whole landscape, seen from
// above as the minimap shows it for the area's rotation. The colour picture blends the ground kinds
// of the height picture (grass, earth, rock, sand), paints the area's water blue (deeper, darker)
// and shades the slopes facing away from the light; the grey picture is its grey, and the seen
// picture the same colours dimmed and paled, which the game shows where the player's units once
// looked and no longer do. Every pixel's alpha is 0: the game reveals the picture as the player's
// units see the ground.
//
// A pack entry names its picture with "Minimap" ("Colour", "Seen" or "Grey"), the height picture's
// description as its "Source", the area's map rotation as "Rotation" (0, 90, 180 or 270) and, for
// an area with water, the water step's "Fill" (grey steps of water above the lowest ground).

#include <cstdint>
#include <string>
#include <vector>

class CTextTreeNode;

namespace DataTool
{

constexpr int MINIMAP_SIDE = 256;

enum EMinimapKind
{
    mkCOLOUR,
    mkSEEN,
    mkGREY,
};

// The picture's pixels, 0x00RRGGBB, row 0 at the top (minimap row 0), from grey heights of a square
// picture (nSide a side, row 0 at the top); the grid vertices below the lowest grey plus nWaterFill
// are water, as the area's water step finds its lake (none when nWaterFill is 0).
bool PaintMinimap(const std::vector<uint8_t>& aGrey, int nSide, int nRotation, EMinimapKind eKind,
                  int nWaterFill, std::vector<uint32_t>& aPixels, std::string& sError);

// The pack entry's TGA file.
bool MakeMinimapEntry(const CTextTreeNode& entry, const std::string& sSourceFolder, std::vector<uint8_t>& tga,
                      std::string& sError);

} // namespace DataTool
