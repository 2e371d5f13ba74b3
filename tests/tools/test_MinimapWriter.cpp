// The areas' minimap pictures: where the ground lies on them for each rotation, the water, the
// grey and seen forms, the refused inputs, and the sample areas' pictures against their ground.

#include "SampleDataFolder.h"
#include "core/CBinaryFile.h"
#include "core/CResourcePack.h"
#include "core/CTgaImage.h"
#include "datatool/MinimapWriter.h"
#include "platform/TempFolder.h"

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

// Water blue, bright or dimmed: blue well above red and above green; no ground kind is (rock, the
// bluest, is grey).
bool IsWater(uint8_t byRed, uint8_t byGreen, uint8_t byBlue)
{
    return byBlue * 10 > byRed * 13 && byBlue * 10 > byGreen * 11;
}
bool IsWater(uint32_t dwPixel)
{
    return IsWater(uint8_t(dwPixel >> 16), uint8_t(dwPixel >> 8), uint8_t(dwPixel));
}

// A plain at grey 100 with a round basin down to grey 60 in the middle of the grid.
std::vector<uint8_t> HeightsWithBasin(int nSide)
{
    std::vector<uint8_t> aGrey(size_t(nSide) * size_t(nSide), 100);
    for (int nY = 0; nY < nSide; ++nY)
        for (int nX = 0; nX < nSide; ++nX)
        {
            const int nDX = nX - nSide / 2, nDY = nY - nSide / 2;
            const int nDepth = 40 - 4 * (nDX * nDX + nDY * nDY) / nSide;
            if (nDepth > 0)
                aGrey[size_t(nY) * size_t(nSide) + size_t(nX)] = uint8_t(100 - nDepth);
        }
    return aGrey;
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
        ASSERT_TRUE(
            DataTool::PaintMinimap(aGrey, nSide, c.m_nRotation, DataTool::mkCOLOUR, 0, aPixels, sError))
            << sError;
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
    ASSERT_TRUE(DataTool::PaintMinimap(aGrey, nSide, 90, DataTool::mkCOLOUR, 0, aColour, sError));
    ASSERT_TRUE(DataTool::PaintMinimap(aGrey, nSide, 90, DataTool::mkGREY, 0, aGreyPixels, sError));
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
    EXPECT_FALSE(DataTool::PaintMinimap(HeightsWithBlock(9), 9, 45, DataTool::mkCOLOUR, 0, aPixels, sError));
    EXPECT_NE(sError.find("Rotation"), std::string::npos);
    EXPECT_FALSE(
        DataTool::PaintMinimap(std::vector<uint8_t>(1, 0), 1, 0, DataTool::mkCOLOUR, 0, aPixels, sError));
    EXPECT_FALSE(
        DataTool::PaintMinimap(std::vector<uint8_t>(10, 0), 9, 0, DataTool::mkCOLOUR, 0, aPixels, sError));
}

TEST(MinimapWriter, WaterFillsTheBasinUpToTheLakesLevelAndTheSeenPictureIsTheColoursDimmed)
{
    const int nSide = 65;
    const std::vector<uint8_t> aGrey = HeightsWithBasin(nSide);
    std::vector<uint32_t> aDry, aWet, aSeen;
    std::string sError;
    ASSERT_TRUE(DataTool::PaintMinimap(aGrey, nSide, 0, DataTool::mkCOLOUR, 0, aDry, sError)) << sError;
    ASSERT_TRUE(DataTool::PaintMinimap(aGrey, nSide, 0, DataTool::mkCOLOUR, 20, aWet, sError)) << sError;
    ASSERT_TRUE(DataTool::PaintMinimap(aGrey, nSide, 0, DataTool::mkSEEN, 20, aSeen, sError)) << sError;
    // The middle of the basin is water, its rim and the plain are not; without Fill nothing is.
    const size_t nMiddle = size_t(128) * 256 + 128, nCorner = size_t(5) * 256 + 5;
    EXPECT_TRUE(IsWater(aWet[nMiddle]));
    EXPECT_FALSE(IsWater(aWet[nCorner]));
    EXPECT_FALSE(IsWater(aDry[nMiddle]));
    size_t nWater = 0;
    for (size_t i = 0; i < aWet.size(); ++i)
    {
        nWater += IsWater(aWet[i]) ? 1 : 0;
        ASSERT_FALSE(IsWater(aDry[i])) << i;
        // Dimmed and paler, but still the same ground: every channel lower, water still bluest.
        for (int nShift = 0; nShift < 24; nShift += 8)
            ASSERT_LE((aSeen[i] >> nShift) & 0xFF, (aWet[i] >> nShift) & 0xFF) << i;
        ASSERT_LT(Brightness(aSeen[i]), Brightness(aWet[i])) << i;
        const uint32_t dwSeen = aSeen[i];
        ASSERT_EQ(uint8_t(dwSeen) > uint8_t(dwSeen >> 16), uint8_t(aWet[i]) > uint8_t(aWet[i] >> 16)) << i;
    }
    // Water below grey 80: within 18 of the grid's 64 cells of the middle, a disc of 72 of the
    // picture's 256 pixels (about 16,300 pixels).
    EXPECT_GT(nWater, size_t(14000));
    EXPECT_LT(nWater, size_t(18500));
}

// The sample areas' pictures against their ground: the areas with a lake or a river show water,
// the dry skirmish plain none; the seen picture is never grey.
TEST(MinimapWriter, TheSampleAreasPicturesShowTheirWater)
{
    CResourcePack pack;
    ASSERT_TRUE(pack.Open((SampleDataFolder() + "/Textures.res").c_str(), nullptr, nullptr));
    struct SCase
    {
        const char* m_pszEntry;
        bool m_bWater;
    };
    const SCase aCases[] = {
        {"MINIMAP\\FIRSTEARTH.TGA", true},          {"MINIMAP\\FIRSTEARTHBW.TGA", true},
        {"MINIMAP\\CASTELONTEST.TGA", true},        {"MINIMAP\\CASTELONSKIRMISH.TGA", false},
        {"MINIMAP\\CASTELONSKIRMISHBW.TGA", false},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.m_pszEntry);
        const uint8_t* pData = nullptr;
        uint32_t nSize = 0;
        ASSERT_TRUE(pack.FindEntry(test.m_pszEntry, pData, nSize));
        CTempFolder temp;
        temp.Write("map.tga", std::string(reinterpret_cast<const char*>(pData), nSize));
        CBinaryFile file((temp / "map.tga").c_str(), CBinaryFile::OPEN_READ);
        CTgaImage image;
        ASSERT_EQ(image.Load(file), tgaLOADED);
        ASSERT_EQ(image.GetWidth(), 256);
        ASSERT_EQ(image.GetBitsPerPixel(), 32);
        size_t nWater = 0, nColoured = 0;
        for (size_t i = 0; i < size_t(256 * 256); ++i)
        {
            const uint8_t* p = image.GetPixels() + i * 4; // blue, green, red, alpha
            nWater += IsWater(p[2], p[1], p[0]) ? 1 : 0;
            nColoured += p[0] != p[1] || p[1] != p[2] ? 1 : 0;
        }
        EXPECT_EQ(nWater > 200, test.m_bWater) << nWater << " water pixels";
        EXPECT_GT(nColoured, size_t(256 * 256 * 9 / 10));
    }
}
