#pragma once

// The tool's descriptions are text trees. A value written without quotes is a word, and a word
// may hold blanks: in a one-line block "Inset = 0  Cell = 2" the value of Inset is "0  Cell" and
// Cell is lost, so the picture or sound comes out with a default instead of what was written. The
// tool refuses such a file, naming the line, rather than make data from the wrong values.

#include <string>
#include <string_view>

class CTextTree;

namespace DescriptionFile
{
// The first line (from 1) where a value without quotes runs on into the next key, with that
// value; 0 when there is none.
int FindRunOnValue(std::string_view text, std::string& sValue);

// Reads the text tree at sPath; false with the reason in sError when it cannot be read or a value
// runs on into the next key.
bool Load(CTextTree& tree, const std::string& sPath, std::string& sError);
} // namespace DescriptionFile
