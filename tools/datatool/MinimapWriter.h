#pragma once

// The areas' minimap pictures: 256 x 256 pixels of 32 bits over the whole landscape, seen from
// above as the minimap shows it for the area's rotation. The colour picture blends the ground kinds
// of the height picture (grass, earth, rock, sand) and shades the slopes facing away from the
// light; the black-and-white picture is its grey. Every pixel's alpha is 0: the game reveals the
// picture as the player's units see the ground.
//
// A pack entry names its picture with "Minimap" ("Colour" or "Grey"), the height picture's
// description as its "Source" and the area's map rotation as "Rotation" (0, 90, 180 or 270).

#include <cstdint>
#include <string>
#include <vector>

class CTextTreeNode;

namespace DataTool
{

constexpr int MINIMAP_SIDE = 256;

// The picture's pixels, 0x00RRGGBB, row 0 at the top (minimap row 0), from grey heights of a square
// picture (nSide a side, row 0 at the top).
bool PaintMinimap(const std::vector<uint8_t>& aGrey, int nSide, int nRotation, bool bGrey,
                  std::vector<uint32_t>& aPixels, std::string& sError);

// The pack entry's TGA file.
bool MakeMinimapEntry(const CTextTreeNode& entry, const std::string& sSourceFolder, std::vector<uint8_t>& tga,
                      std::string& sError);

} // namespace DataTool
