// Screenshot files: back-buffer pixels to 24-bit bottom-up rows for each format, the picture
// header, the first free number and the account name as a file-name part.

#include "app/Screenshot.h"
#include "platform/FileSystem.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

// Each case lays out a one-pixel-wide, two-row buffer, converts it and compares whole vectors, so
// row order, channel order and output length are checked together.
TEST(Screenshot, EachBackBufferFormatConvertsToBlueGreenRedFromTheBottomRowUp)
{
    // Two rows of one pixel: the top row's pixel must come last.
    const struct
    {
        uint32_t m_nFormat;
        // Bytes in memory order, low byte first for the 16-bit formats: 0xF81F is written 0x1F,
        // 0xF8.
        std::vector<uint8_t> m_aTop, m_aBottom;
        // Three bytes a pixel with no padding between rows. Narrow channels are shifted up with
        // zero low bits: 31 becomes 31 * 8 = 248, and green 63 becomes 63 * 4 = 252.
        std::vector<uint8_t> m_aExpected; // bottom pixel, then top pixel
    } aCases[] = {
        {SCREENSHOT_A8R8G8B8, {1, 2, 3, 4}, {5, 6, 7, 8}, {5, 6, 7, 1, 2, 3}},
        {SCREENSHOT_X8R8G8B8, {1, 2, 3, 0}, {9, 8, 7, 0}, {9, 8, 7, 1, 2, 3}},
        // 0xF81F: red 31, green 0, blue 31; 0x07E0: green 63.
        {SCREENSHOT_R5G6B5, {0x1F, 0xF8}, {0xE0, 0x07}, {0, 252, 0, 248, 0, 248}},
        // 0x7C1F: red 31, blue 31; 0x03E0: green 31.
        {SCREENSHOT_X1R5G5B5, {0x1F, 0x7C}, {0xE0, 0x03}, {0, 248, 0, 248, 0, 248}},
        {SCREENSHOT_A1R5G5B5, {0x1F, 0xFC}, {0xE0, 0x83}, {0, 248, 0, 248, 0, 248}},
    };
    for (const auto& c : aCases)
    {
        // Rows 8 bytes apart whatever the pixel size.
        std::vector<uint8_t> aBits(16, 0xEE);
        std::copy(c.m_aTop.begin(), c.m_aTop.end(), aBits.begin());
        // The second row starts at the pitch, 8, not at the pixel size; a converter that stepped
        // by pixel size would pick up the 0xEE filler.
        std::copy(c.m_aBottom.begin(), c.m_aBottom.end(), aBits.begin() + 8);
        std::vector<uint8_t> aPixels;
        ASSERT_TRUE(ConvertToBottomUpBgr(c.m_nFormat, 1, 2, 8, aBits.data(), aPixels)) << c.m_nFormat;
        EXPECT_EQ(aPixels, c.m_aExpected) << c.m_nFormat;
    }
    std::vector<uint8_t> aPixels;
    const uint8_t aBits[8] = {};
    // An unsupported format must return false and add nothing to the output.
    EXPECT_FALSE(ConvertToBottomUpBgr(20 /* R8G8B8 */, 1, 1, 8, aBits, aPixels));
    EXPECT_TRUE(aPixels.empty());
}

TEST(Screenshot, PictureHeaderIsUncompressedTrueColourOfTheScreenSize)
{
    uint8_t aHeader[18];
    MakeTgaHeader(800, 600, aHeader);
    // Sizes are little-endian: 800 is 0x0320, stored 0x20, 0x03, and 600 is 0x0258, stored 0x58,
    // 0x02. The final 0 puts the origin at the bottom left, matching the bottom-up rows.
    const uint8_t aExpected[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x03, 0x58, 0x02, 24, 0};
    EXPECT_EQ(std::vector<uint8_t>(aHeader, aHeader + 18), std::vector<uint8_t>(aExpected, aExpected + 18));

    CTempFolder folder;
    const std::string sPath = folder / "shot.tga";
    ASSERT_TRUE(WriteTgaFile(sPath, 2, 1, {1, 2, 3, 4, 5, 6}));
    std::ifstream in(sPath, std::ios::binary);
    const std::vector<uint8_t> aFile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 18 header bytes plus 2 * 1 * 3 pixel bytes; nothing follows the pixels.
    ASSERT_EQ(aFile.size(), 24u);
    EXPECT_EQ(aFile[12], 2);
    EXPECT_EQ(aFile[14], 1);
    EXPECT_EQ(aFile[23], 6);
}

TEST(Screenshot, NextFreeNumberFollowsTheTakenOnesAndVideosCountApart)
{
    CTempFolder folder;
    for (int i = 0; i < 5; ++i)
    {
        // Empty files are enough, as only the names count. One digit after "000" keeps the number
        // four digits wide.
        FILE* p = std::fopen((folder / ("ada000" + std::to_string(i) + ".tga")).c_str(), "wb");
        ASSERT_NE(p, nullptr);
        std::fclose(p);
    }
    EXPECT_EQ(FindFreeNumberedName(folder.Path(), "ada", "tga"), folder.Path() + "\\ada0005.tga");
    EXPECT_EQ(FindFreeNumberedName(folder.Path(), "ada", "avi"), folder.Path() + "\\ada0000.avi");
    EXPECT_EQ(FindFreeNumberedName(folder.Path(), "bob", "tga"), folder.Path() + "\\bob0000.tga");
}

TEST(Screenshot, AccountNameBecomesAPlainFileNamePart)
{
    EXPECT_EQ(MakeFileNamePart("ada"), "ada");
    // Separators become underscores while dots stay, so the result can't name another folder.
    EXPECT_EQ(MakeFileNamePart("../../etc/x"), ".._.._etc_x");
    EXPECT_EQ(MakeFileNamePart("a\\b:c\n"), "a_b_c_");
    EXPECT_EQ(MakeFileNamePart(""), "Player");
    // Long names are cut to 64 characters.
    EXPECT_EQ(MakeFileNamePart(std::string(300, 'z')).size(), 64u);
}
