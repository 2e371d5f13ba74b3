#pragma once

// A table written as text: a line a row, its cells split by tabs. Laid out in a text block, each
// tab reaches the next tab stop of the font, so a cell wider than a stop pushes the rest of its row
// out of line with the others. AlignTabColumns gives each cell as many tabs as bring the next
// column to the same stop in every row, whatever the cells' widths; the block draws it unchanged.

#include <string>
#include <string_view>

class CGUIFont;

// The table with its tabs counted for the font; a font without a space width leaves it as it is.
std::u16string AlignTabColumns(std::u16string_view strTable, const CGUIFont& font);
