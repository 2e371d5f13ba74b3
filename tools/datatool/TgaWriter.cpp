#include "datatool/TgaWriter.h"

#include "core/CTextTree.h"
#include "core/TextValues.h"
#include "datatool/DescriptionFile.h"
#include "datatool/FontWriter.h"
#include "datatool/HeightMapWriter.h"
#include "datatool/IconPainter.h"
#include "datatool/ToolFiles.h"

#include <algorithm>
#include <cmath>
#include <iterator>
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

// The colour at t (0 to 1) along evenly spaced stops.
SColor ColorAlong(const std::vector<SColor>& stops, float t)
{
    const float fPos = std::clamp(t, 0.0f, 1.0f) * static_cast<float>(stops.size() - 1);
    const size_t i = std::min(static_cast<size_t>(fPos), stops.size() - 2);
    const float f = fPos - static_cast<float>(i);
    SColor color;
    for (int c = 0; c < 4; ++c)
        color.m_aChannels[c] =
            stops[i].m_aChannels[c] + (stops[i + 1].m_aChannels[c] - stops[i].m_aChannels[c]) * f;
    return color;
}

// A lattice value of 0 to 1 from its coordinates, octave and seed.
float LatticeValue(int32_t x, int32_t y, int32_t nOctave, int32_t nSeed)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(nOctave) * 2246822519u + static_cast<uint32_t>(nSeed) * 3266489917u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// Smooth value noise of four octaves, 0 to 1, repeating across the picture's sides so that the
// picture tiles without seams.
float TiledNoise(int32_t x, int32_t y, const STgaPicture& picture, int32_t nCell, int32_t nSeed)
{
    float fSum = 0.0f, fWeight = 0.0f, fAmplitude = 1.0f;
    for (int32_t nOctave = 0; nOctave < 4 && nCell >= 1; ++nOctave, nCell /= 2, fAmplitude *= 0.5f)
    {
        const int32_t nCellsX = std::max(1, picture.m_nWidth / nCell);
        const int32_t nCellsY = std::max(1, picture.m_nHeight / nCell);
        const float fX =
            static_cast<float>(x) * static_cast<float>(nCellsX) / static_cast<float>(picture.m_nWidth);
        const float fY =
            static_cast<float>(y) * static_cast<float>(nCellsY) / static_cast<float>(picture.m_nHeight);
        const int32_t x0 = static_cast<int32_t>(fX), y0 = static_cast<int32_t>(fY);
        const float tx = fX - static_cast<float>(x0), ty = fY - static_cast<float>(y0);
        const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
        const int32_t x1 = (x0 + 1) % nCellsX, y1 = (y0 + 1) % nCellsY;
        const float a = LatticeValue(x0, y0, nOctave, nSeed), b = LatticeValue(x1, y0, nOctave, nSeed);
        const float c = LatticeValue(x0, y1, nOctave, nSeed), d = LatticeValue(x1, y1, nOctave, nSeed);
        fSum += fAmplitude * ((a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy);
        fWeight += fAmplitude;
    }
    return fWeight > 0.0f ? fSum / fWeight : 0.0f;
}

// The sky's pictures: radial (the stops from the centre to the middle of the nearer edge),
// vertical (from the top row to the bottom row) and noise (tiling cloud noise through the stops;
// "Band = 1" fades the alpha towards the top and bottom rows).
bool DrawSkyPattern(const CTextTreeNode& description, const std::string& pattern, STgaPicture& picture,
                    std::string& sError)
{
    std::vector<SColor> stops;
    if (!GetColors(description, 2, stops, sError))
        return false;
    const int32_t nCell = description.GetInt("Cell", 0, 16);
    const int32_t nSeed = description.GetInt("Seed", 0, 1);
    const bool bBand = description.GetInt("Band", 0, 0) != 0;
    if (nCell < 1)
    {
        sError = "Cell must be at least 1";
        return false;
    }
    // Radial: "Tiles = n" draws n x n copies, each a little smaller than the one before (an
    // animation sheet of a shrinking blob, read left to right and top to bottom).
    const int32_t nTiles = description.GetInt("Tiles", 0, 1);
    if (nTiles < 1 || nTiles > picture.m_nWidth || nTiles > picture.m_nHeight)
    {
        sError = "Tiles must be at least 1 and at most the picture's side";
        return false;
    }
    const int32_t nTileWidth = picture.m_nWidth / nTiles;
    const int32_t nTileHeight = picture.m_nHeight / nTiles;
    const float fHalf = 0.5f * static_cast<float>(std::min(nTileWidth, nTileHeight));
    const float fLastRow = static_cast<float>(std::max(1, picture.m_nHeight - 1));
    for (int32_t y = 0; y < picture.m_nHeight; ++y)
        for (int32_t x = 0; x < picture.m_nWidth; ++x)
        {
            float t = 0.0f;
            if (pattern == "radial")
            {
                const int32_t nTile =
                    std::min(y / nTileHeight, nTiles - 1) * nTiles + std::min(x / nTileWidth, nTiles - 1);
                const float dx =
                    static_cast<float>(x % nTileWidth) + 0.5f - 0.5f * static_cast<float>(nTileWidth);
                const float dy =
                    static_cast<float>(y % nTileHeight) + 0.5f - 0.5f * static_cast<float>(nTileHeight);
                const float fShrink =
                    1.0f - 0.5f * static_cast<float>(nTile) / static_cast<float>(nTiles * nTiles);
                t = std::sqrt(dx * dx + dy * dy) / (fHalf * fShrink);
            }
            else if (pattern == "vertical")
                t = static_cast<float>(y) / fLastRow;
            else
                t = TiledNoise(x, y, picture, nCell, nSeed);
            SColor color = ColorAlong(stops, t);
            if (bBand)
                color.m_aChannels[3] *= std::sin(3.14159265f * static_cast<float>(y) / fLastRow);
            PutPixel(picture, x, y, color);
        }
    return true;
}

// One face of a sky cube map: every texel takes the colour of the direction through it, along the
// stops from the zenith (+z) over the horizon to the nadir. The face's directions follow the cube
// map addressing the device uses: s and t from -1 at the left and top texel edges to +1.
bool DrawSkyCube(const CTextTreeNode& description, STgaPicture& picture, std::string& sError)
{
    std::vector<SColor> stops;
    if (!GetColors(description, 2, stops, sError))
        return false;
    static const char* const s_aFaces[6] = {"pos_x", "neg_x", "pos_y", "neg_y", "pos_z", "neg_z"};
    const std::string face = description.GetString("Face", 0, "");
    const int nFace =
        static_cast<int>(std::find(std::begin(s_aFaces), std::end(s_aFaces), face) - std::begin(s_aFaces));
    if (nFace == 6)
    {
        sError = "Face must be pos_x, neg_x, pos_y, neg_y, pos_z or neg_z";
        return false;
    }
    for (int32_t y = 0; y < picture.m_nHeight; ++y)
        for (int32_t x = 0; x < picture.m_nWidth; ++x)
        {
            const float s =
                2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(picture.m_nWidth) - 1.0f;
            const float t =
                2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(picture.m_nHeight) - 1.0f;
            const float aafDirections[6][3] = {{1.0f, -t, -s}, {-1.0f, -t, s}, {s, 1.0f, t},
                                               {s, -1.0f, -t}, {s, -t, 1.0f},  {-s, -t, -1.0f}};
            const float* d = aafDirections[nFace];
            const float fZ = d[2] / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // 0 at the zenith, 0.5 on the horizon, 1 at the nadir.
            PutPixel(picture, x, y, ColorAlong(stops, std::acos(std::clamp(fZ, -1.0f, 1.0f)) / 3.14159265f));
        }
    return true;
}

// One line of text centred in the picture on a clear ground: the first colour, scaled by the
// glyphs' coverage; a second colour, when given, is a shadow 2 pixels down and right.
bool DrawText(const CTextTreeNode& description, STgaPicture& picture, std::string& sError)
{
    std::vector<SColor> colors;
    if (!GetColors(description, 1, colors, sError))
        return false;
    if (picture.m_nBits != 32)
    {
        sError = "the text pattern needs Bits = 32";
        return false;
    }
    const uint32_t nSize = description.GetUInt("Size", 0, 0);
    if (nSize < 4 || nSize > 256)
    {
        sError = "Size must be 4 to 256";
        return false;
    }
    std::vector<uint8_t> aCoverage;
    uint32_t nWidth = 0, nHeight = 0;
    if (!RasteriseLine(description.GetString("Face", 0, "DejaVuSans-Bold.ttf"), nSize,
                       description.GetString("Text", 0, ""), aCoverage, nWidth, nHeight, sError))
        return false;
    const int32_t nLeft = (picture.m_nWidth - static_cast<int32_t>(nWidth)) / 2;
    const int32_t nTop = (picture.m_nHeight - static_cast<int32_t>(nHeight)) / 2;
    for (size_t nPass = colors.size() > 1 ? 0 : 1; nPass < 2; ++nPass)
    {
        const int32_t nShift = nPass == 0 ? 2 : 0;
        const SColor& ink = colors[nPass == 0 ? 1 : 0];
        for (uint32_t y = 0; y < nHeight; ++y)
            for (uint32_t x = 0; x < nWidth; ++x)
            {
                const int32_t nX = nLeft + static_cast<int32_t>(x) + nShift;
                const int32_t nY = nTop + static_cast<int32_t>(y) + nShift;
                const uint8_t nCoverage = aCoverage[static_cast<size_t>(y) * nWidth + x];
                if (nX < 0 || nY < 0 || nX >= picture.m_nWidth || nY >= picture.m_nHeight || nCoverage == 0)
                    continue;
                SColor color = ink;
                color.m_aChannels[3] *= static_cast<float>(nCoverage) / 255.0f;
                // The text over its own shadow.
                uint8_t* p = picture.m_aPixels.data() + (static_cast<size_t>(nY) * picture.m_nWidth + nX) * 4;
                if (color.m_aChannels[3] < static_cast<float>(p[3]))
                    continue;
                PutPixel(picture, nX, nY, color);
            }
    }
    return true;
}

bool DrawPattern(const CTextTreeNode& description, const std::string& pattern, STgaPicture& picture,
                 std::string& sError)
{
    if (pattern == "text")
        return DrawText(description, picture, sError);
    if (pattern == "skycube")
        return DrawSkyCube(description, picture, sError);
    if (pattern == "icon")
        return DrawIcon(description, picture, sError);
    if (pattern == "rows")
        return DrawRows(description, picture, sError);
    if (pattern == "terrain")
        return DrawTerrain(description, picture, sError);
    if (pattern == "radial" || pattern == "vertical" || pattern == "noise")
        return DrawSkyPattern(description, pattern, picture, sError);
    std::vector<SColor> colors;
    if (pattern == "fill" || pattern == "checker" || pattern == "gradient" || pattern == "frame")
    {
        if (!GetColors(description, pattern == "fill" ? 1 : pattern == "frame" ? 3 : 2, colors, sError))
            return false;
    }
    else
    {
        sError = "unknown Pattern \"" + pattern +
                 "\" (fill, checker, gradient, frame, radial, vertical, noise, skycube, rows, text, icon or "
                 "terrain)";
        return false;
    }
    const int32_t nCell = description.GetInt("Cell", 0, 1);
    if (nCell < 1)
    {
        sError = "Cell must be at least 1";
        return false;
    }
    const int32_t nInset = std::max(0, description.GetInt("Inset", 0, 0));
    for (int32_t y = 0; y < picture.m_nHeight; ++y)
        for (int32_t x = 0; x < picture.m_nWidth; ++x)
        {
            SColor color = colors[0];
            if (pattern == "frame")
            {
                // The distance inwards from the nearest edge picks margin, border or inside.
                const int32_t nEdge =
                    std::min(std::min(x, picture.m_nWidth - 1 - x), std::min(y, picture.m_nHeight - 1 - y));
                color = colors[nEdge < nInset ? 0 : nEdge < nInset + nCell ? 1 : 2];
            }
            else if (pattern == "checker" && (x / nCell + y / nCell) % 2 == 1)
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

// The description's Layer blocks drawn over the picture in order, each its own pattern in its Area
// ("left; top; right; bottom", right and bottom outside), laid over what is below by its alpha
// (Blend = 0 replaces the pixels instead, alpha included).
bool DrawLayers(const CTextTreeNode& description, STgaPicture& picture, std::string& sError)
{
    for (int i = 0; i < description.GetCount("Layer"); ++i)
    {
        const CTextTreeNode& layer = *description.GetChild("Layer", i);
        float afArea[4] = {};
        if (ParseFloatList(layer.GetString("Area", 0, ""), afArea, 4) != 4)
        {
            sError = "Layer " + std::to_string(i + 1) + ": Area must be \"left; top; right; bottom\"";
            return false;
        }
        const int32_t nLeft = static_cast<int32_t>(afArea[0]), nTop = static_cast<int32_t>(afArea[1]);
        const int32_t nRight = static_cast<int32_t>(afArea[2]), nBottom = static_cast<int32_t>(afArea[3]);
        if (nLeft < 0 || nTop < 0 || nRight > picture.m_nWidth || nBottom > picture.m_nHeight ||
            nRight <= nLeft || nBottom <= nTop)
        {
            sError = "Layer " + std::to_string(i + 1) + ": the Area is empty or leaves the picture";
            return false;
        }
        STgaPicture part;
        part.m_nWidth = nRight - nLeft;
        part.m_nHeight = nBottom - nTop;
        part.m_nBits = picture.m_nBits;
        part.m_aPixels.assign(static_cast<size_t>(part.m_nWidth) * static_cast<size_t>(part.m_nHeight) *
                                  static_cast<size_t>(part.m_nBits / 8),
                              0);
        if (!DrawPattern(layer, layer.GetString("Pattern", 0, "fill"), part, sError))
        {
            sError = "Layer " + std::to_string(i + 1) + ": " + sError;
            return false;
        }
        const bool bBlend = picture.m_nBits == 32 && layer.GetInt("Blend", 0, 1) != 0;
        const size_t nStride = static_cast<size_t>(picture.m_nBits / 8);
        for (int32_t y = 0; y < part.m_nHeight; ++y)
            for (int32_t x = 0; x < part.m_nWidth; ++x)
            {
                const uint8_t* pSource =
                    part.m_aPixels.data() + (static_cast<size_t>(y) * part.m_nWidth + x) * nStride;
                uint8_t* pTarget =
                    picture.m_aPixels.data() +
                    (static_cast<size_t>(y + nTop) * picture.m_nWidth + static_cast<size_t>(x + nLeft)) *
                        nStride;
                if (!bBlend)
                {
                    std::copy(pSource, pSource + nStride, pTarget);
                    continue;
                }
                // Source over target, the target's alpha kept as cover.
                const float fAlpha = pSource[3] / 255.0f;
                for (int c = 0; c < 3; ++c)
                    pTarget[c] = ToByte(pSource[c] * fAlpha + pTarget[c] * (1.0f - fAlpha));
                pTarget[3] = ToByte(pSource[3] + pTarget[3] * (1.0f - fAlpha));
            }
    }
    return true;
}

void PutU16(uint8_t* p, int32_t nValue)
{
    p[0] = static_cast<uint8_t>(nValue & 0xFF);
    p[1] = static_cast<uint8_t>((nValue >> 8) & 0xFF);
}
// CornerRadius = r clears the alpha outside a rectangle with corners rounded to r pixels, a pixel's
// alpha scaled by how much of it lies inside (a soft edge one pixel wide).
bool RoundCorners(const CTextTreeNode& description, STgaPicture& picture, std::string& sError)
{
    const int32_t nRadius = description.GetInt("CornerRadius", 0, 0);
    if (nRadius == 0)
        return true;
    if (picture.m_nBits != 32 || nRadius < 0 || 2 * nRadius > std::min(picture.m_nWidth, picture.m_nHeight))
    {
        sError = "CornerRadius needs Bits = 32 and at most half the shorter side";
        return false;
    }
    const float fRadius = static_cast<float>(nRadius);
    for (int32_t y = 0; y < picture.m_nHeight; ++y)
        for (int32_t x = 0; x < picture.m_nWidth; ++x)
        {
            // The pixel's centre against the centre of its corner's circle; pixels between the
            // circles keep their alpha.
            const float fX = static_cast<float>(x) + 0.5f, fY = static_cast<float>(y) + 0.5f;
            const float fRight = static_cast<float>(picture.m_nWidth) - fRadius;
            const float fBottom = static_cast<float>(picture.m_nHeight) - fRadius;
            const float fDX = fX < fRadius ? fRadius - fX : fX > fRight ? fX - fRight : 0.0f;
            const float fDY = fY < fRadius ? fRadius - fY : fY > fBottom ? fY - fBottom : 0.0f;
            if (fDX == 0.0f || fDY == 0.0f)
                continue;
            const float fCover = std::clamp(fRadius - std::sqrt(fDX * fDX + fDY * fDY) + 0.5f, 0.0f, 1.0f);
            uint8_t& nAlpha = picture.m_aPixels[(static_cast<size_t>(y) * picture.m_nWidth + x) * 4 + 3];
            nAlpha = static_cast<uint8_t>(static_cast<float>(nAlpha) * fCover + 0.5f);
        }
    return true;
}

} // namespace

bool EncodeTga(const STgaPicture& picture, std::vector<uint8_t>& tga, std::string& sError, bool bRunLength)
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
    tga[2] = static_cast<uint8_t>((nBits == 8 ? 3 : 2) + (bRunLength ? 8 : 0)); // grey or true colour
    PutU16(&tga[12], picture.m_nWidth);
    PutU16(&tga[14], picture.m_nHeight);
    tga[16] = static_cast<uint8_t>(nBits);
    tga[17] = nBits == 32 ? 8 : 0; // alpha bits; origin at the lower left
    const size_t nStride = static_cast<size_t>(nBits / 8);
    for (int32_t y = picture.m_nHeight - 1; y >= 0; --y)
    {
        const uint8_t* pRow = picture.m_aPixels.data() + nRowBytes * static_cast<size_t>(y);
        if (!bRunLength)
        {
            tga.insert(tga.end(), pRow, pRow + nRowBytes);
            continue;
        }
        // Packets of up to 128 pixels that stay within the row: a run of one repeated pixel, or
        // the pixels as they are up to the next run of three.
        const size_t nWidth = static_cast<size_t>(picture.m_nWidth);
        const auto same = [&](size_t a, size_t b)
        { return std::equal(pRow + a * nStride, pRow + (a + 1) * nStride, pRow + b * nStride); };
        for (size_t x = 0; x < nWidth;)
        {
            size_t nRun = 1;
            while (x + nRun < nWidth && nRun < 128 && same(x, x + nRun))
                ++nRun;
            if (nRun >= 2)
            {
                tga.push_back(static_cast<uint8_t>(0x80 | (nRun - 1)));
                tga.insert(tga.end(), pRow + x * nStride, pRow + (x + 1) * nStride);
                x += nRun;
                continue;
            }
            size_t nRaw = 1;
            while (x + nRaw < nWidth && nRaw < 128 &&
                   !(x + nRaw + 2 < nWidth && same(x + nRaw, x + nRaw + 1) && same(x + nRaw, x + nRaw + 2)))
                ++nRaw;
            tga.push_back(static_cast<uint8_t>(nRaw - 1));
            tga.insert(tga.end(), pRow + x * nStride, pRow + (x + nRaw) * nStride);
            x += nRaw;
        }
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
    return DrawPattern(description, description.GetString("Pattern", 0, "fill"), picture, sError) &&
           DrawLayers(description, picture, sError) && RoundCorners(description, picture, sError);
}

bool MakeTga(const std::string& sDescriptionPath, std::vector<uint8_t>& tga, std::string& sError)
{
    CTextTree description;
    STgaPicture picture;
    if (!DescriptionFile::Load(description, sDescriptionPath, sError))
        return false;
    // RunLength = 1 packs the rows; the texture code reads such files in 24 bits only.
    const bool bRunLength = description.GetInt("RunLength", 0, 0) != 0;
    if (bRunLength && description.GetInt("Bits", 0, 32) != 24)
    {
        sError = sDescriptionPath + ": RunLength needs Bits = 24";
        return false;
    }
    if (!DescribePicture(description, picture, sError) || !EncodeTga(picture, tga, sError, bRunLength))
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
