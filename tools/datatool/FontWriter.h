#pragma once

// The interface fonts: each face rasterised at a pixel size into an atlas (white, alpha = the
// glyph's coverage, one empty pixel between glyphs), written as a loose texture under
// "Textures/Fonts/", and its "Font" block in the font document the game reads.
//
//     Font
//     {
//         Target = "Misc/Fonts.dat"           # the document: UTF-16 text, every block of the step
//         Language = "English"                # the blocks' language
//         Codes = "32-126", "171", "187"      # characters (decimal codes and ranges) of every font
//         Font { Name = "UI"  Face = "DejaVuSans.ttf"  Size = 13 }
//         Font { Name = "UISmallNumbers"  Face = "DejaVuSans.ttf"  Size = 10  Codes = "48-57", "43" }
//     }
//
// A font's own Codes replace the step's. "?" is always the first glyph (it stands for every code
// without a glyph of its own); the space has no glyph, only its advance as SpaceWidth; the double
// quote is left out, as the document's syntax cannot hold it as a value's first character. Faces
// are read from the system's DejaVu folder (package fonts-dejavu-core).

#include <cstdint>
#include <string>
#include <vector>

class CTextTreeNode;

namespace DataTool
{

// One glyph's place in the atlas (right and bottom outside).
struct SFontGlyph
{
    char16_t m_Code;
    uint32_t m_nX1, m_nY1, m_nX2, m_nY2;
};

// One rasterised font: its atlas (32-bit, top row first, bytes blue, green, red, alpha) and glyphs.
struct SFontAtlas
{
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    std::vector<uint8_t> m_aPixels;
    std::vector<SFontGlyph> m_aGlyphs;
    uint32_t m_nSpaceWidth = 0;
    uint32_t m_nLineDistance = 0;
};

// The codes of a list such as "32-126", "171": in the order given, each once; false for a value that
// is not a code or a range of codes 1 to 65535.
bool ParseFontCodes(const std::vector<std::string>& asRanges, std::vector<char16_t>& aCodes,
                    std::string& sError);

// Rasterises the face file at nPixelSize for the codes ('?' first, the space as advance only).
bool RasteriseFont(const std::string& sFacePath, uint32_t nPixelSize, const std::vector<char16_t>& aCodes,
                   SFontAtlas& atlas, std::string& sError);

// One line of text (UTF-8) set in a face of the DejaVu folder at nPixelSize, as coverage (0 to 255,
// top row first) nWidth by nHeight; characters the face lacks show as '?'. False for a face that
// cannot be opened, text that is not UTF-8 or a line wider than MAX_LINE_WIDTH pixels.
constexpr uint32_t MAX_LINE_WIDTH = 4096;
bool RasteriseLine(const std::string& sFace, uint32_t nPixelSize, const std::string& sText,
                   std::vector<uint8_t>& aCoverage, uint32_t& nWidth, uint32_t& nHeight, std::string& sError);

// The "Font" block of an atlas, as document text.
std::u16string FormatFontBlock(const std::string& sName, const std::string& sLanguage,
                               const std::string& sTexture, const SFontAtlas& atlas);

// The step: every font's texture below sDataFolder and the document at sTarget.
bool MakeFonts(const CTextTreeNode& step, const std::string& sDataFolder, const std::string& sTarget,
               std::string& sError);

} // namespace DataTool
