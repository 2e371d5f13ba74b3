#include "datatool/FontWriter.h"

#include "core/CTextTreeNode.h"
#include "datatool/TgaWriter.h"
#include "datatool/ToolFiles.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <set>

namespace DataTool
{

namespace
{
constexpr const char* FACE_FOLDER = "/usr/share/fonts/truetype/dejavu";
constexpr uint32_t ATLAS_WIDTH = 256;
constexpr uint32_t GAP = 1; // empty pixels between glyphs, so filtering never bleeds

// FreeType's 26.6 fixed point to whole pixels, rounded up.
int32_t CeilPixels(long nValue)
{
    return static_cast<int32_t>((nValue + 63) >> 6);
}

std::u16string Widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

std::u16string Number(uint32_t n)
{
    return Widen(std::to_string(n));
}

// The code as the first character of a quoted value: a backslash keeps the character after it, so
// a backslash is written twice.
std::u16string QuoteCode(char16_t code)
{
    return code == u'\\' ? std::u16string(u"\"\\\\\"") : std::u16string(u"\"") + code + u"\"";
}

struct SFreeType
{
    FT_Library m_pLibrary = nullptr;
    FT_Face m_pFace = nullptr;
    ~SFreeType()
    {
        if (m_pFace != nullptr)
            FT_Done_Face(m_pFace);
        if (m_pLibrary != nullptr)
            FT_Done_FreeType(m_pLibrary);
    }
};
} // namespace

bool ParseFontCodes(const std::vector<std::string>& asRanges, std::vector<char16_t>& aCodes,
                    std::string& sError)
{
    std::set<char16_t> seen;
    for (const std::string& sRange : asRanges)
    {
        char* pEnd = nullptr;
        const long nFirst = std::strtol(sRange.c_str(), &pEnd, 10);
        long nLast = nFirst;
        if (*pEnd == '-')
            nLast = std::strtol(pEnd + 1, &pEnd, 10);
        if (pEnd == sRange.c_str() || *pEnd != '\0' || nFirst < 1 || nLast < nFirst || nLast > 65535)
        {
            sError = "Codes: \"" + sRange + "\" is not a code or a range of codes 1 to 65535";
            return false;
        }
        for (long n = nFirst; n <= nLast; ++n)
            if (seen.insert(static_cast<char16_t>(n)).second)
                aCodes.push_back(static_cast<char16_t>(n));
    }
    return true;
}

bool RasteriseFont(const std::string& sFacePath, uint32_t nPixelSize, const std::vector<char16_t>& aCodes,
                   SFontAtlas& atlas, std::string& sError)
{
    SFreeType ft;
    if (FT_Init_FreeType(&ft.m_pLibrary) != 0 ||
        FT_New_Face(ft.m_pLibrary, sFacePath.c_str(), 0, &ft.m_pFace) != 0 ||
        FT_Set_Pixel_Sizes(ft.m_pFace, 0, nPixelSize) != 0)
    {
        sError = "cannot open the face " + sFacePath + " at " + std::to_string(nPixelSize) + " pixels";
        return false;
    }
    const FT_Size_Metrics& metrics = ft.m_pFace->size->metrics;
    const int32_t nAscent = CeilPixels(metrics.ascender);
    const int32_t nCellHeight = std::max<int32_t>(1, nAscent + CeilPixels(-metrics.descender));
    atlas = SFontAtlas();
    // At least two pixels between lines: the cells already hold the whole ascent and descent.
    atlas.m_nLineDistance =
        static_cast<uint32_t>(std::max<int32_t>(2, CeilPixels(metrics.height) - nCellHeight));

    // '?' first, the space only measured, the double quote left out (see the header).
    std::vector<char16_t> aGlyphCodes = {u'?'};
    for (char16_t code : aCodes)
        if (code != u'?' && code != u' ' && code != u'"')
            aGlyphCodes.push_back(code);
    if (FT_Load_Char(ft.m_pFace, ' ', FT_LOAD_DEFAULT) == 0)
        atlas.m_nSpaceWidth = static_cast<uint32_t>(CeilPixels(ft.m_pFace->glyph->advance.x));

    struct SRendered
    {
        char16_t m_Code;
        int32_t m_nAdvance;
        int32_t m_nLeft, m_nTop;
        uint32_t m_nWidth, m_nRows;
        std::vector<uint8_t> m_aCoverage;
    };
    std::vector<SRendered> aRendered;
    for (char16_t code : aGlyphCodes)
    {
        if (FT_Get_Char_Index(ft.m_pFace, code) == 0 || FT_Load_Char(ft.m_pFace, code, FT_LOAD_RENDER) != 0)
            continue; // the face has no such glyph: the game draws '?' for it
        const FT_GlyphSlot slot = ft.m_pFace->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        SRendered glyph = {code,
                           std::max<int32_t>(1, CeilPixels(slot->advance.x)),
                           slot->bitmap_left,
                           slot->bitmap_top,
                           bitmap.width,
                           bitmap.rows,
                           {}};
        glyph.m_aCoverage.resize(static_cast<size_t>(bitmap.width) * bitmap.rows);
        for (uint32_t y = 0; y < bitmap.rows; ++y)
            for (uint32_t x = 0; x < bitmap.width; ++x)
                glyph.m_aCoverage[y * bitmap.width + x] =
                    bitmap.buffer[static_cast<long>(y) * bitmap.pitch + x];
        aRendered.push_back(std::move(glyph));
    }
    if (aRendered.empty() || aRendered[0].m_Code != u'?')
    {
        sError = "the face " + sFacePath + " has no '?'";
        return false;
    }

    // Shelf packing: each glyph cell is its advance wide and the line tall.
    uint32_t nX = 0, nY = 0;
    for (const SRendered& glyph : aRendered)
    {
        const uint32_t nCellWidth = static_cast<uint32_t>(glyph.m_nAdvance);
        if (nX + nCellWidth > ATLAS_WIDTH)
        {
            nX = 0;
            nY += static_cast<uint32_t>(nCellHeight) + GAP;
        }
        atlas.m_aGlyphs.push_back(
            {glyph.m_Code, nX, nY, nX + nCellWidth, nY + static_cast<uint32_t>(nCellHeight)});
        nX += nCellWidth + GAP;
    }
    const uint32_t nUsedHeight = nY + static_cast<uint32_t>(nCellHeight);
    atlas.m_nWidth = ATLAS_WIDTH;
    atlas.m_nHeight = 1;
    while (atlas.m_nHeight < nUsedHeight)
        atlas.m_nHeight *= 2;
    atlas.m_aPixels.assign(static_cast<size_t>(atlas.m_nWidth) * atlas.m_nHeight * 4, 0);
    for (size_t p = 0; p < atlas.m_aPixels.size(); p += 4)
        atlas.m_aPixels[p] = atlas.m_aPixels[p + 1] = atlas.m_aPixels[p + 2] = 255;
    for (size_t g = 0; g < aRendered.size(); ++g)
    {
        const SRendered& glyph = aRendered[g];
        const SFontGlyph& cell = atlas.m_aGlyphs[g];
        for (uint32_t y = 0; y < glyph.m_nRows; ++y)
            for (uint32_t x = 0; x < glyph.m_nWidth; ++x)
            {
                // The bitmap sits on the baseline; what reaches past the cell is cut.
                const int32_t nPixelX =
                    static_cast<int32_t>(cell.m_nX1) + glyph.m_nLeft + static_cast<int32_t>(x);
                const int32_t nPixelY =
                    static_cast<int32_t>(cell.m_nY1) + nAscent - glyph.m_nTop + static_cast<int32_t>(y);
                if (nPixelX < static_cast<int32_t>(cell.m_nX1) ||
                    nPixelX >= static_cast<int32_t>(cell.m_nX2) ||
                    nPixelY < static_cast<int32_t>(cell.m_nY1) || nPixelY >= static_cast<int32_t>(cell.m_nY2))
                    continue;
                const size_t nIndex = (static_cast<size_t>(nPixelY) * atlas.m_nWidth + nPixelX) * 4 + 3;
                atlas.m_aPixels[nIndex] =
                    std::max(atlas.m_aPixels[nIndex], glyph.m_aCoverage[y * glyph.m_nWidth + x]);
            }
    }
    return true;
}

bool RasteriseLine(const std::string& sFace, uint32_t nPixelSize, const std::string& sText,
                   std::vector<uint8_t>& aCoverage, uint32_t& nWidth, uint32_t& nHeight, std::string& sError)
{
    // The text's codes, decoded from UTF-8 (up to three bytes: the codes the fonts carry).
    std::vector<char16_t> aText;
    for (size_t i = 0; i < sText.size();)
    {
        const uint8_t c = static_cast<uint8_t>(sText[i]);
        const size_t nLength = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
        if (nLength == 0 || i + nLength > sText.size())
        {
            sError = "the text is not UTF-8 of up to three bytes a character";
            return false;
        }
        uint32_t nCode = nLength == 1 ? c : nLength == 2 ? (c & 0x1Fu) : (c & 0x0Fu);
        for (size_t k = 1; k < nLength; ++k)
        {
            const uint8_t b = static_cast<uint8_t>(sText[i + k]);
            if ((b & 0xC0) != 0x80)
            {
                sError = "the text is not UTF-8 of up to three bytes a character";
                return false;
            }
            nCode = nCode << 6 | (b & 0x3Fu);
        }
        aText.push_back(static_cast<char16_t>(nCode));
        i += nLength;
    }
    std::vector<char16_t> aCodes;
    for (char16_t code : aText)
        if (code != u' ' && std::find(aCodes.begin(), aCodes.end(), code) == aCodes.end())
            aCodes.push_back(code);
    SFontAtlas atlas;
    if (!RasteriseFont(JoinPath(FACE_FOLDER, sFace), nPixelSize, aCodes, atlas, sError))
        return false;
    // The cells side by side: each is its glyph's advance wide and the line tall.
    std::vector<const SFontGlyph*> aCells;
    nWidth = 0;
    nHeight = atlas.m_aGlyphs.empty() ? 1 : atlas.m_aGlyphs.front().m_nY2 - atlas.m_aGlyphs.front().m_nY1;
    for (char16_t code : aText)
    {
        const SFontGlyph* pCell = nullptr;
        for (const SFontGlyph& glyph : atlas.m_aGlyphs)
            if (glyph.m_Code == code || (pCell == nullptr && glyph.m_Code == u'?'))
                pCell = &glyph;
        aCells.push_back(code == u' ' ? nullptr : pCell);
        nWidth += code == u' ' || pCell == nullptr ? atlas.m_nSpaceWidth : pCell->m_nX2 - pCell->m_nX1;
        if (nWidth > MAX_LINE_WIDTH)
        {
            sError = "the line is wider than " + std::to_string(MAX_LINE_WIDTH) + " pixels";
            return false;
        }
    }
    nWidth = std::max<uint32_t>(nWidth, 1);
    aCoverage.assign(static_cast<size_t>(nWidth) * nHeight, 0);
    uint32_t nX = 0;
    for (const SFontGlyph* pCell : aCells)
    {
        if (pCell == nullptr)
        {
            nX += atlas.m_nSpaceWidth;
            continue;
        }
        for (uint32_t y = 0; y < nHeight; ++y)
            for (uint32_t x = pCell->m_nX1; x < pCell->m_nX2; ++x)
                aCoverage[static_cast<size_t>(y) * nWidth + nX + (x - pCell->m_nX1)] =
                    atlas.m_aPixels[((static_cast<size_t>(pCell->m_nY1) + y) * atlas.m_nWidth + x) * 4 + 3];
        nX += pCell->m_nX2 - pCell->m_nX1;
    }
    return true;
}

std::u16string FormatFontBlock(const std::string& sName, const std::string& sLanguage,
                               const std::string& sTexture, const SFontAtlas& atlas)
{
    std::u16string s = u"Font\r\n{\r\n";
    s += u"    Name = \"" + Widen(sName) + u"\"\r\n";
    s += u"    Language = \"" + Widen(sLanguage) + u"\"\r\n";
    s += u"    SpaceWidth = " + Number(atlas.m_nSpaceWidth) + u"\r\n";
    s += u"    Texture = \"" + Widen(sTexture) + u"\"\r\n";
    s += u"    LineDistance = " + Number(atlas.m_nLineDistance) + u"\r\n";
    s += u"    CharDistance = 0\r\n";
    for (const SFontGlyph& glyph : atlas.m_aGlyphs)
        // Quoted: an unquoted number would run on over the next attribute of the same line.
        s += u"    Char { Code = " + QuoteCode(glyph.m_Code) + u"  X1 = \"" + Number(glyph.m_nX1) +
             u"\"  Y1 = \"" + Number(glyph.m_nY1) + u"\"  X2 = \"" + Number(glyph.m_nX2) + u"\"  Y2 = \"" +
             Number(glyph.m_nY2) + u"\" }\r\n";
    s += u"}\r\n";
    return s;
}

bool MakeFonts(const CTextTreeNode& step, const std::string& sDataFolder, const std::string& sTarget,
               std::string& sError)
{
    const auto readCodes = [&](const CTextTreeNode& node, std::vector<char16_t>& aCodes)
    {
        std::vector<std::string> asRanges;
        for (int i = 0; i < node.GetCount("Codes"); ++i)
            asRanges.emplace_back(node.GetString("Codes", i, ""));
        return ParseFontCodes(asRanges, aCodes, sError);
    };
    const std::string sLanguage = step.GetString("Language", 0, "");
    std::vector<char16_t> aStepCodes;
    if (sLanguage.empty() || !IsSafeRelativePath(sLanguage))
    {
        sError = "Language is missing or not a plain name";
        return false;
    }
    if (!readCodes(step, aStepCodes))
        return false;
    std::u16string sDocument = u"\xFEFF";
    for (int f = 0; f < step.GetCount("Font"); ++f)
    {
        const CTextTreeNode& font = *step.GetChild("Font", f);
        const std::string sName = font.GetString("Name", 0, "");
        const std::string sFace = font.GetString("Face", 0, "");
        const uint32_t nSize = font.GetUInt("Size", 0, 0);
        if (!IsSafeRelativePath(sName) || !IsSafeRelativePath(sFace) || nSize == 0 || nSize > 256)
        {
            sError = "Font " + std::to_string(f) + ": Name, Face or Size (1 to 256) is missing or wrong";
            return false;
        }
        std::vector<char16_t> aCodes = aStepCodes;
        if (font.GetCount("Codes") > 0)
        {
            aCodes.clear();
            if (!readCodes(font, aCodes))
                return false;
        }
        SFontAtlas atlas;
        if (!RasteriseFont(JoinPath(FACE_FOLDER, sFace), nSize, aCodes, atlas, sError))
            return false;
        STgaPicture picture;
        picture.m_nWidth = static_cast<int32_t>(atlas.m_nWidth);
        picture.m_nHeight = static_cast<int32_t>(atlas.m_nHeight);
        picture.m_nBits = 32;
        picture.m_aPixels = atlas.m_aPixels;
        const std::string sTextureFile = "Fonts/" + sName + "-" + sLanguage + ".tga";
        std::vector<uint8_t> tga;
        if (!EncodeTga(picture, tga, sError) ||
            !WriteWholeFile(JoinPath(sDataFolder, "Textures/" + sTextureFile), tga.data(), tga.size(),
                            sError))
            return false;
        sDocument += FormatFontBlock(sName, sLanguage, "Fonts\\" + sName + "-" + sLanguage + ".tga", atlas);
    }
    return WriteWholeFile(sTarget, sDocument.data(), sDocument.size() * sizeof(char16_t), sError);
}

} // namespace DataTool
