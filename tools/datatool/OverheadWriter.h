#pragma once

// The in-game panel's layout document ("Misc/Overhead.dat") from a manifest step: one description
// of the 800 x 600 layout, written as the four size-class blocks "800", "1024", "1280" and "1600".
//
//     Overhead
//     {
//         Source = "Sources/Misc/Overhead.txt"
//         Target = "Misc/Overhead.dat"
//     }
//
// The description holds Scale and PictureScale (four factors each, one a class); a block Scaled
// whose numbers are multiplied by the class's Scale and rounded (places and sizes of windows, the
// cuts of the panel's background, drawn at each class's size); a block PictureScaled multiplied by
// PictureScale (cuts of the button picture, which two classes share); and a block Fixed whose
// values are written as they are (cuts of the pictures every class shares).

#include <string>

class CTextTreeNode;

namespace DataTool
{

// The document's text from the description; false with the reason when it is incomplete.
bool MakeOverheadLayout(const CTextTreeNode& description, std::string& sText, std::string& sError);

bool MakeOverheadFile(const std::string& sSource, std::string& sText, std::string& sError);

} // namespace DataTool
