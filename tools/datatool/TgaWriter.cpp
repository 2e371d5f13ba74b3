#include "datatool/TgaWriter.h"

#include "core/CTextTree.h"
#include "core/TextValues.h"
#include "datatool/HeightMapWriter.h"
#include "datatool/ToolFiles.h"

#include <cmath>
#include <map>

namespace DataTool
{

namespace
{
constexpr size_t TGA_HEADER_BYTES = 18;

// Red, green, blue, alpha.
struct SColor
{
    float m_aChannels[4] = {0.0f, 0.0f, 0.0f, 255.0f};
};

uint8_t ToByte(float f)
{
    const float fRounded = std::floor(f + 0.5f);
    return static_cast<uint8_t>(fRounded < 0.0f ? 0.0f : fRounded > 255.0f ? 255.0f : fRounded);
}

bool ParseColor(const char* pText, SColor& color, std::string& sError)
{
    if (ParseFloatList(pText, color.m_aChannels, 4) == 0)
    {
        sError = std::string("not a colour: \"") + pText + "\"";
        return false;
    }
    return true;
}

// The pixel's bytes in file order.
void PutPixel(STgaPicture& picture, int32_t x, int32_t y, const SColor& color)
{
    const size_t nStride = static_cast<size_t>(picture.m_nBits / 8);
    uint8_t* p = picture.m_aPixels.data() + (static_cast<size_t>(y) * picture.m_nWidth + x) * nStride;
    const float* c = color.m_aChannels;
    if (nStride == 1)
    {
        p[0] = ToByte(c[0]);
        return;
    }
    p[0] = ToByte(c[2]);
    p[1] = ToByte(c[1]);
    p[2] = ToByte(c[0]);
    if (nStride == 4)
        p[3] = ToByte(c[3]);
}

bool GetColors(const CTextTreeNode& description, int nNeeded, std::vector<SColor>& colors,
               std::string& sError)
{
    const int nCount = description.GetCount("Colors");
    if (nCount < nNeeded)
    {
        sError = "the pattern needs " + std::to_string(nNeeded) + " Colors";
        return false;
    }
    colors.resize(static_cast<size_t>(nCount));
    for (int i = 0; i < nCount; ++i)
        if (!ParseColor(description.GetString("Colors", i, ""), colors[static_cast<size_t>(i)], sError))
            return false;
    return true;
}

bool DrawRows(const CTextTreeNode& description, STgaPicture& picture, std::string& sError)
{
    std::map<char, SColor> palette;
    const CTextTreeNode* pPalette = description.GetChild("Palette");
    for (int i = 0; pPalette != nullptr && i < pPalette->GetAttributeCount(); ++i)
    {
        const STextTreeAttribute& entry = pPalette->GetAttribute(i);
        if (entry.m_strName.GetLength() != 1)
        {
            sError =
                "palette names are single characters: \"" + std::string(entry.m_strName.GetString()) + "\"";
            return false;
        }
        if (!ParseColor(pPalette->GetString(entry.m_strName.GetString(), 0, ""),
                        palette[entry.m_strName.GetAt(0)], sError))
            return false;
    }
    if (description.GetCount("Row") != picture.m_nHeight)
    {
        sError = "Height is " + std::to_string(picture.m_nHeight) + " but there are " +
                 std::to_string(description.GetCount("Row")) + " Row values";
        return false;
    }
    for (int32_t y = 0; y < picture.m_nHeight; ++y)
    {
        const std::string row = description.GetString("Row", y, "");
        if (static_cast<int32_t>(row.size()) != picture.m_nWidth)
        {
            sError = "row " + std::to_string(y + 1) + " is not Width characters long";
            return false;
        }
        for (int32_t x = 0; x < picture.m_nWidth; ++x)
        {
            const auto it = palette.find(row[static_cast<size_t>(x)]);
            if (it == palette.end())
            {
                sError = std::string("row ") + std::to_string(y + 1) + ": '" + row[static_cast<size_t>(x)] +
                         "' is not in the Palette";
                return false;
            }
            PutPixel(picture, x, y, it->second);
        }
    }
    return true;
}

bool DrawPattern(const CTextTreeNode& description, const std::string& pattern, STgaPicture& picture,
                 std::string& sError)
{
    if (pattern == "rows")
        return DrawRows(description, picture, sError);
    if (pattern == "terrain")
        return DrawTerrain(description, picture, sError);
    std::vector<SColor> colors;
    if (pattern == "fill" || pattern == "checker" || pattern == "gradient")
    {
        if (!GetColors(description, pattern == "fill" ? 1 : 2, colors, sError))
            return false;
    }
    else
    {
        sError = "unknown Pattern \"" + pattern + "\" (fill, checker, gradient, rows or terrain)";
        return false;
    }
    const int32_t nCell = description.GetInt("Cell", 0, 1);
    if (nCell < 1)
    {
        sError = "Cell must be at least 1";
        return false;
    }
    for (int32_t y = 0; y < picture.m_nHeight; ++y)
        for (int32_t x = 0; x < picture.m_nWidth; ++x)
        {
            SColor color = colors[0];
            if (pattern == "checker" && (x / nCell + y / nCell) % 2 == 1)
                color = colors[1];
            else if (pattern == "gradient" && picture.m_nWidth > 1)
            {
                const float t = static_cast<float>(x) / static_cast<float>(picture.m_nWidth - 1);
                for (int c = 0; c < 4; ++c)
                    color.m_aChannels[c] += (colors[1].m_aChannels[c] - colors[0].m_aChannels[c]) * t;
            }
            PutPixel(picture, x, y, color);
        }
    return true;
}

void PutU16(uint8_t* p, int32_t nValue)
{
    p[0] = static_cast<uint8_t>(nValue & 0xFF);
    p[1] = static_cast<uint8_t>((nValue >> 8) & 0xFF);
}
} // namespace

bool EncodeTga(const STgaPicture& picture, std::vector<uint8_t>& tga, std::string& sError)
{
    const int32_t nBits = picture.m_nBits;
    if (nBits != 8 && nBits != 24 && nBits != 32)
    {
        sError = "Bits must be 8, 24 or 32";
        return false;
    }
    if (picture.m_nWidth < 1 || picture.m_nHeight < 1 || picture.m_nWidth > 0xFFFF ||
        picture.m_nHeight > 0xFFFF)
    {
        sError = "a TGA side must be 1 to 65535 pixels";
        return false;
    }
    const size_t nRowBytes = static_cast<size_t>(picture.m_nWidth) * static_cast<size_t>(nBits / 8);
    if (picture.m_aPixels.size() != nRowBytes * static_cast<size_t>(picture.m_nHeight))
    {
        sError = "the pixels do not match the size";
        return false;
    }
    tga.assign(TGA_HEADER_BYTES, 0);
    tga[2] = nBits == 8 ? 3 : 2; // grey or true colour, uncompressed
    PutU16(&tga[12], picture.m_nWidth);
    PutU16(&tga[14], picture.m_nHeight);
    tga[16] = static_cast<uint8_t>(nBits);
    tga[17] = nBits == 32 ? 8 : 0; // alpha bits; origin at the lower left
    for (int32_t y = picture.m_nHeight - 1; y >= 0; --y)
    {
        const auto itRow =
            picture.m_aPixels.begin() + static_cast<ptrdiff_t>(nRowBytes * static_cast<size_t>(y));
        tga.insert(tga.end(), itRow, itRow + static_cast<ptrdiff_t>(nRowBytes));
    }
    return true;
}

bool DescribePicture(const CTextTreeNode& description, STgaPicture& picture, std::string& sError)
{
    picture.m_nWidth = description.GetInt("Width", 0, 0);
    picture.m_nHeight = description.GetInt("Height", 0, 0);
    picture.m_nBits = description.GetInt("Bits", 0, 32);
    if (picture.m_nWidth < 1 || picture.m_nHeight < 1 || picture.m_nWidth > MAX_PICTURE_SIDE ||
        picture.m_nHeight > MAX_PICTURE_SIDE)
    {
        sError = "Width and Height must be 1 to " + std::to_string(MAX_PICTURE_SIDE);
        return false;
    }
    if (picture.m_nBits != 8 && picture.m_nBits != 24 && picture.m_nBits != 32)
    {
        sError = "Bits must be 8, 24 or 32";
        return false;
    }
    picture.m_aPixels.assign(static_cast<size_t>(picture.m_nWidth) * static_cast<size_t>(picture.m_nHeight) *
                                 static_cast<size_t>(picture.m_nBits / 8),
                             0);
    return DrawPattern(description, description.GetString("Pattern", 0, "fill"), picture, sError);
}

bool MakeTga(const std::string& sDescriptionPath, std::vector<uint8_t>& tga, std::string& sError)
{
    CTextTree description;
    STgaPicture picture;
    if (!description.Load(sDescriptionPath.c_str(), CTextTree::ttREAD))
    {
        sError = sDescriptionPath + ": " + description.GetLastError();
        return false;
    }
    if (!DescribePicture(description, picture, sError) || !EncodeTga(picture, tga, sError))
    {
        sError = sDescriptionPath + ": " + sError;
        return false;
    }
    return true;
}

bool WriteTgaFile(const std::string& sDescriptionPath, const std::string& sTgaPath, std::string& sError)
{
    std::vector<uint8_t> tga;
    return MakeTga(sDescriptionPath, tga, sError) && WriteWholeFile(sTgaPath, tga.data(), tga.size(), sError);
}

} // namespace DataTool
