#pragma once

// A table written as text: a line a row, its cells split by tabs. Laid out in a text block, each
// tab reaches the next tab stop of the font, so a cell wider than a stop pushes the rest of its row
// out of line with the others. AlignTabColumns gives each cell as many tabs as bring the next
// column to the same stop in every row, whatever the cells' widths; the block draws it unchanged.

#include <cstdint>
#include <string>
#include <string_view>

class CGUIFont;

// The table with its tabs counted for the font; a font without a space width leaves it as it is.
std::u16string AlignTabColumns(std::u16string_view strTable, const CGUIFont& font);

// A cell kept within a column's width in the font: the text itself when it fits, else its longest
// beginning that fits with an ellipsis after it (trailing spaces dropped before the ellipsis), or
// the ellipsis alone when no letter fits beside it. A cell of free text, such as a player's name,
// would otherwise push its row past the box the table is shown in.
std::u16string CutToWidth(std::u16string_view strText, const CGUIFont& font, int32_t nWidth);
