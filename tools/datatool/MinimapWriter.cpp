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
// Water at its shore and at the depth of WATER_DEPTH_STEPS grey steps and more.
const float SHALLOW_WATER[3] = {70.0f, 130.0f, 190.0f};
const float DEEP_WATER[3] = {24.0f, 58.0f, 120.0f};
constexpr float WATER_DEPTH_STEPS = 16.0f;
// The seen picture: the share of the colour kept, and how far it moves towards its grey.
constexpr float SEEN_BRIGHTNESS = 0.6f;
constexpr float SEEN_PALING = 0.45f;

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

bool PaintMinimap(const std::vector<uint8_t>& aGrey, int nSide, int nRotation, EMinimapKind eKind,
                  int nWaterFill, std::vector<uint32_t>& aPixels, std::string& sError)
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
    const int nWaterLevel = nWaterFill > 0 ? *std::min_element(aGrey.begin(), aGrey.end()) + nWaterFill : 0;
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
            float fShade = std::clamp(1.0f + fSlope * SHADE_PER_STEP, 0.55f, 1.35f);
            const float fHeight = Height(nVX, nVY);
            if (fHeight < static_cast<float>(nWaterLevel))
            {
                // The water's surface is flat: its colour tells the depth, not the slope below.
                const float t =
                    std::min(1.0f, (static_cast<float>(nWaterLevel) - fHeight) / WATER_DEPTH_STEPS);
                for (int c = 0; c < 3; ++c)
                    afColour[c] = SHALLOW_WATER[c] + (DEEP_WATER[c] - SHALLOW_WATER[c]) * t;
                fShade = 1.0f;
            }
            uint32_t adwChannel[3];
            for (int c = 0; c < 3; ++c)
                adwChannel[c] = static_cast<uint32_t>(std::clamp(afColour[c] * fShade, 0.0f, 255.0f));
            if (eKind == mkSEEN)
            {
                const float fGrey =
                    (static_cast<float>(adwChannel[0]) * 77.0f + static_cast<float>(adwChannel[1]) * 150.0f +
                     static_cast<float>(adwChannel[2]) * 29.0f) /
                    256.0f;
                for (uint32_t& dwChannel : adwChannel)
                    dwChannel =
                        static_cast<uint32_t>((static_cast<float>(dwChannel) +
                                               (fGrey - static_cast<float>(dwChannel)) * SEEN_PALING) *
                                              SEEN_BRIGHTNESS);
            }
            if (eKind == mkGREY)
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
    const EMinimapKind eKind = std::strcmp(pszKind, "Grey") == 0   ? mkGREY
                               : std::strcmp(pszKind, "Seen") == 0 ? mkSEEN
                                                                   : mkCOLOUR;
    if (eKind == mkCOLOUR && std::strcmp(pszKind, "Colour") != 0)
    {
        sError = std::string("Minimap must be Colour, Seen or Grey: ") + pszKind;
        return false;
    }
    const int nWaterFill = entry.GetInt("Fill", 0, 0);
    if (nWaterFill < 0 || nWaterFill > 255)
    {
        sError = "Fill must be 0 to 255";
        return false;
    }
    std::vector<uint8_t> aGrey;
    int nSide = 0;
    std::vector<uint32_t> aPixels;
    if (!ReadHeightPicture(entry, sSourceFolder, "Minimap", aGrey, nSide, sError) ||
        !PaintMinimap(aGrey, nSide, entry.GetInt("Rotation", 0, 0), eKind, nWaterFill, aPixels, sError))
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
