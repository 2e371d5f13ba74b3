#pragma once

// The interface's small pictures: commands, buildings, units, resources, upgrades and spells,
// drawn from a few filled shapes each (discs, strokes, boxes, arcs and polygons) on a 16 x 16
// grid scaled to the layer, every shape with a dark rim so that it reads on any button colour.
// A picture description asks for one as a pattern (32 bits only):
//
//     Layer { Area = "4; 4; 28; 28"  Pattern = "icon"  Icon = "sword" }
//
// Badge = "charge" or "ladder" adds that icon small in the lower right corner (a unit carrying
// it); Faded = 1 draws it grey and dim (an inactive button). The icon is centred in the largest
// square of the area; the rest stays clear. Sheets that name the same thing use the same icon, so
// the attack command and every attack button look alike.

#include <string>
#include <vector>

class CTextTreeNode;

namespace DataTool
{

struct STgaPicture;

// The pattern's drawing into a picture; false with sError for an unknown icon or badge.
bool DrawIcon(const CTextTreeNode& description, STgaPicture& picture, std::string& sError);

// Every icon's name, in the order of the table.
std::vector<std::string> IconNames();

} // namespace DataTool
