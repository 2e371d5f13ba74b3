// The areas' minimap pictures: where the ground lies on them for each rotation, the grey form and
// the refused inputs.

#include "datatool/MinimapWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A flat square height picture with one high block in its top-left quarter (the grid's north-west).
std::vector<uint8_t> HeightsWithBlock(int nSide)
{
    std::vector<uint8_t> aGrey(size_t(nSide) * size_t(nSide), 100);
    for (int nY = 0; nY < nSide / 4; ++nY)
        for (int nX = 0; nX < nSide / 4; ++nX)
            aGrey[size_t(nY) * size_t(nSide) + size_t(nX)] = 250;
    return aGrey;
}

int Brightness(uint32_t dwPixel)
{
    return int((dwPixel >> 16) & 0xFF) + int((dwPixel >> 8) & 0xFF) + int(dwPixel & 0xFF);
}
} // namespace

TEST(MinimapWriter, TheGroundLiesWhereTheMinimapShowsItForEachRotation)
{
    const int nSide = 65;
    const std::vector<uint8_t> aGrey = HeightsWithBlock(nSide);
    // The block is the grid's north-west corner (small x, large y). Where it shows, per rotation,
    // and the opposite corner, which is flat ground.
    struct SCase
    {
        int m_nRotation;
        int m_nBlockX, m_nBlockY;
    };
    const SCase aCases[] = {{0, 10, 245}, {90, 10, 10}, {180, 245, 10}, {270, 245, 245}};
    for (const SCase& c : aCases)
    {
        std::vector<uint32_t> aPixels;
        std::string sError;
        ASSERT_TRUE(DataTool::PaintMinimap(aGrey, nSide, c.m_nRotation, false, aPixels, sError)) << sError;
        ASSERT_EQ(aPixels.size(), size_t(256 * 256));
        const uint32_t dwBlock = aPixels[size_t(c.m_nBlockY) * 256 + size_t(c.m_nBlockX)];
        const uint32_t dwFlat = aPixels[size_t(255 - c.m_nBlockY) * 256 + size_t(255 - c.m_nBlockX)];
        // High ground is rock, flat middle ground grass: they differ, and every alpha is 0.
        EXPECT_NE(dwBlock, dwFlat) << c.m_nRotation;
        for (uint32_t dwPixel : aPixels)
            ASSERT_EQ(dwPixel >> 24, 0u);
    }

    // The grey picture is the colour one's brightness, grey in every channel.
    std::vector<uint32_t> aColour, aGreyPixels;
    std::string sError;
    ASSERT_TRUE(DataTool::PaintMinimap(aGrey, nSide, 90, false, aColour, sError));
    ASSERT_TRUE(DataTool::PaintMinimap(aGrey, nSide, 90, true, aGreyPixels, sError));
    for (size_t i = 0; i < aGreyPixels.size(); i += 997)
    {
        const uint32_t dwGrey = aGreyPixels[i] & 0xFF;
        EXPECT_EQ(aGreyPixels[i], (dwGrey << 16) | (dwGrey << 8) | dwGrey);
        EXPECT_NEAR(int(dwGrey) * 3, Brightness(aColour[i]), 60);
    }
}

TEST(MinimapWriter, AnUnknownRotationOrATooSmallPictureIsRefused)
{
    std::vector<uint32_t> aPixels;
    std::string sError;
    EXPECT_FALSE(DataTool::PaintMinimap(HeightsWithBlock(9), 9, 45, false, aPixels, sError));
    EXPECT_NE(sError.find("Rotation"), std::string::npos);
    EXPECT_FALSE(DataTool::PaintMinimap(std::vector<uint8_t>(1, 0), 1, 0, false, aPixels, sError));
    EXPECT_FALSE(DataTool::PaintMinimap(std::vector<uint8_t>(10, 0), 9, 0, false, aPixels, sError));
}
