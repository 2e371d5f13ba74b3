#include "datatool/MinimapWriter.h"

#include "core/CTextTree.h"
#include "datatool/GroundPainter.h"
#include "datatool/HeightMapWriter.h"
#include "datatool/TgaWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace DataTool
{
namespace
{
// The kinds' colours from above: red, green, blue.
const float KIND_COLOURS[GROUND_COUNT][3] = {
    {78.0f, 118.0f, 52.0f},   // grass
    {124.0f, 98.0f, 64.0f},   // earth
    {132.0f, 128.0f, 122.0f}, // rock
    {196.0f, 180.0f, 128.0f}, // sand
};
// Grey steps of the height picture per cell of the grid: how steep a slope looks.
constexpr float SHADE_PER_STEP = 0.035f;

// The grid point (x to the right, y up, in cells) that minimap pixel (nX, nY) shows; the inverse of
// the game's world-to-minimap table with the grid in place of the world.
void GridPointOf(int nX, int nY, int nRotation, float fCells, float& fGridX, float& fGridY)
{
    const float fU = (static_cast<float>(nX) + 0.5f) / MINIMAP_SIDE;
    const float fV = (static_cast<float>(nY) + 0.5f) / MINIMAP_SIDE;
    switch (nRotation)
    {
    case 0:
        fGridX = fCells * (1.0f - fV);
        fGridY = fCells * (1.0f - fU);
        break;
    case 90:
        fGridX = fCells * fU;
        fGridY = fCells * (1.0f - fV);
        break;
    case 180:
        fGridX = fCells * fV;
        fGridY = fCells * fU;
        break;
    default: // 270
        fGridX = fCells * (1.0f - fU);
        fGridY = fCells * fV;
        break;
    }
}
} // namespace

bool PaintMinimap(const std::vector<uint8_t>& aGrey, int nSide, int nRotation, bool bGrey,
                  std::vector<uint32_t>& aPixels, std::string& sError)
{
    if (nSide < 2 || aGrey.size() != size_t(nSide) * size_t(nSide))
    {
        sError = "the height picture is too small";
        return false;
    }
    if (nRotation != 0 && nRotation != 90 && nRotation != 180 && nRotation != 270)
    {
        sError = "Rotation must be 0, 90, 180 or 270";
        return false;
    }
    const CGroundWeights weights(aGrey, nSide);
    const int nLast = nSide - 1;
    // Height at grid vertex (x, y): grid row 0 is the picture's bottom row.
    auto Height = [&](int nX, int nY)
    {
        nX = std::clamp(nX, 0, nLast);
        nY = std::clamp(nY, 0, nLast);
        return static_cast<float>(aGrey[size_t(nLast - nY) * size_t(nSide) + size_t(nX)]);
    };
    aPixels.assign(size_t(MINIMAP_SIDE) * MINIMAP_SIDE, 0);
    for (int nY = 0; nY < MINIMAP_SIDE; ++nY)
        for (int nX = 0; nX < MINIMAP_SIDE; ++nX)
        {
            float fGridX = 0.0f, fGridY = 0.0f;
            GridPointOf(nX, nY, nRotation, static_cast<float>(nLast), fGridX, fGridY);
            const int nVX = std::clamp(static_cast<int>(fGridX + 0.5f), 0, nLast);
            const int nVY = std::clamp(static_cast<int>(fGridY + 0.5f), 0, nLast);
            float afColour[3] = {0.0f, 0.0f, 0.0f};
            for (int nKind = 0; nKind < GROUND_COUNT; ++nKind)
                for (int c = 0; c < 3; ++c)
                    afColour[c] += weights.Get(nVX, nVY, nKind) * KIND_COLOURS[nKind][c];
            // Light from the north-west: slopes facing it brighter, the others darker.
            const float fSlope =
                (Height(nVX - 1, nVY) - Height(nVX + 1, nVY)) + (Height(nVX, nVY + 1) - Height(nVX, nVY - 1));
            const float fShade = std::clamp(1.0f + fSlope * SHADE_PER_STEP, 0.55f, 1.35f);
            uint32_t adwChannel[3];
            for (int c = 0; c < 3; ++c)
                adwChannel[c] = static_cast<uint32_t>(std::clamp(afColour[c] * fShade, 0.0f, 255.0f));
            if (bGrey)
            {
                const uint32_t dwGrey = (adwChannel[0] * 77 + adwChannel[1] * 150 + adwChannel[2] * 29) >> 8;
                adwChannel[0] = adwChannel[1] = adwChannel[2] = dwGrey;
            }
            aPixels[size_t(nY) * MINIMAP_SIDE + size_t(nX)] =
                (adwChannel[0] << 16) | (adwChannel[1] << 8) | adwChannel[2];
        }
    return true;
}

bool MakeMinimapEntry(const CTextTreeNode& entry, const std::string& sSourceFolder, std::vector<uint8_t>& tga,
                      std::string& sError)
{
    const char* pszKind = entry.GetString("Minimap", 0, "");
    const bool bGrey = std::strcmp(pszKind, "Grey") == 0;
    if (!bGrey && std::strcmp(pszKind, "Colour") != 0)
    {
        sError = std::string("Minimap must be Colour or Grey: ") + pszKind;
        return false;
    }
    std::vector<uint8_t> aGrey;
    int nSide = 0;
    std::vector<uint32_t> aPixels;
    if (!ReadHeightPicture(entry, sSourceFolder, "Minimap", aGrey, nSide, sError) ||
        !PaintMinimap(aGrey, nSide, entry.GetInt("Rotation", 0, 0), bGrey, aPixels, sError))
        return false;
    STgaPicture picture;
    picture.m_nWidth = MINIMAP_SIDE;
    picture.m_nHeight = MINIMAP_SIDE;
    picture.m_nBits = 32;
    picture.m_aPixels.resize(aPixels.size() * 4);
    for (size_t i = 0; i < aPixels.size(); ++i)
    {
        // Blue, green, red, alpha 0.
        picture.m_aPixels[i * 4 + 0] = static_cast<uint8_t>(aPixels[i]);
        picture.m_aPixels[i * 4 + 1] = static_cast<uint8_t>(aPixels[i] >> 8);
        picture.m_aPixels[i * 4 + 2] = static_cast<uint8_t>(aPixels[i] >> 16);
        picture.m_aPixels[i * 4 + 3] = 0;
    }
    return EncodeTga(picture, tga, sError);
}

} // namespace DataTool
