// The menus' sample data: every picture holds the pixel regions the screens cut from it, drawn; the
// start-up logo has all its frames; the menus' texts and click sounds exist in both languages; and
// the mission areas have ground and scenery of their own.

#include "SampleDataFolder.h"
#include "core/CResourcePack.h"
#include "core/CStringTable.h"
#include "render/ImageDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
std::string DataPath(const std::string& relative)
{
    return SampleDataFolder() + "/" + relative;
}

// A file that cannot be opened gives an empty vector and no error, so it is the callers' checks
// for size or emptiness that find a missing file.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// With right and bottom outside, width is right minus left: {12, 11, 52, 53} is 40 by 42 pixels. A
// rectangle may therefore end exactly at the picture's own width and height.
struct SRect
{
    int m_nLeft, m_nTop, m_nRight, m_nBottom; // right and bottom outside
};

// The name is the entry's name in the resource pack, with backslashes, and the regions are in that
// picture's own pixels.
struct SPictureRegions
{
    const char* m_pName;
    std::vector<SRect> m_aRegions;
};
} // namespace

TEST(MenuData, EveryPictureHoldsTheRegionsTheScreensCut)
{
    const SRect screen = {0, 0, 800, 600};
    const SRect logo = {0, 0, 256, 128};
    // Shared by the Yes and No buttons, whose pictures must have the same layout. Together the
    // four regions need a picture of at least 123 by 53 pixels.
    const SRect roundButton[] = {{12, 11, 52, 53}, {1, 2, 41, 43}, {42, 2, 82, 43}, {83, 2, 123, 43}};
    // The regions also set the least size of each picture: those of Frames.tga reach to 1024
    // across and 1001 down, so a smaller picture fails. When a screen cuts a different rectangle,
    // its entry here has to follow.
    const std::vector<SPictureRegions> pictures = {
        {"Overhead\\MainMenu\\mmBackground.tga", {screen}},
        {"Overhead\\MainMenu\\optionsBack.tga", {screen}},
        {"Overhead\\MainMenu\\saveBack.tga", {screen}},
        {"Overhead\\MainMenu\\loadBack.tga", {screen}},
        {"Overhead\\MainMenu\\multiBack.tga", {screen}},
        {"Overhead\\MainMenu\\TopFramed.tga", {screen}},
        // Menu buttons are cut from the top-left corner at the column's width and the row's height.
        {"Overhead\\MainMenu\\Button.tga", {{0, 0, 1024, 64}, {0, 0, 150, 26}, {0, 0, 380, 20}}},
        {"Overhead\\MainMenu\\OK.tga", {{0, 0, 160, 64}}},
        {"Overhead\\MainMenu\\Frames.tga",
         {{678, 157, 1024, 189},                                                // slider track
          {806, 71, 810, 76},    {810, 71, 1018, 76},   {1018, 71, 1022, 76},   // drop-down pop-up
          {806, 76, 810, 102},   {810, 76, 1018, 102},  {1018, 76, 1022, 102},  //
          {806, 131, 810, 146},  {810, 131, 1018, 146}, {1018, 131, 1022, 146}, //
          {806, 0, 1023, 51},    {806, 0, 1022, 48},                            // drop-down button
          {450, 450, 472, 492},  {558, 61, 580, 94},                            // scroll bar and thumb
          {524, 20, 550, 46},    {556, 20, 582, 46},    {524, 109, 550, 135},   {556, 109, 582, 135},
          {0, 0, 512, 440},      {0, 463, 445, 823},    {560, 196, 1012, 707}, // key list, save list
          {12, 921, 406, 927},   {664, 762, 977, 1001}}},                      // separator, preview
        {"Overhead\\MainMenu\\Frames_01.tga", {{568, 157, 618, 189}}},
        {"Overhead\\MainMenu\\multiplayer_frames.tga", {{0, 0, 607, 600}, {0, 0, 607, 442}}},
        {"Overhead\\MainMenu\\PreviewMask.tga", {{0, 0, 64, 64}}},
        {"Overhead\\MainMenu\\BigPreviewMask.tga", {{0, 0, 320, 240}}},
        {"Overhead\\MainMenu\\English\\GameLogo.tga", {logo}},
        {"Overhead\\MainMenu\\Russian\\GameLogo.tga", {logo}},
        {"Overhead\\MainMenu\\English\\TarvelAndPublisherLogos.tga", {logo}},
        {"Overhead\\MainMenu\\Russian\\TarvelAndPublisherLogos.tga", {logo}},
        {"Overhead\\Button-Yes.tga", {std::begin(roundButton), std::end(roundButton)}},
        {"Overhead\\Button-No.tga", {std::begin(roundButton), std::end(roundButton)}},
        {"Overhead\\caret.tga", {{0, 0, 16, 16}}},
    };
    CResourcePack pack;
    ASSERT_TRUE(pack.Open(DataPath("Textures.res").c_str(), nullptr, nullptr));
    for (const SPictureRegions& picture : pictures)
    {
        const uint8_t* pData = nullptr;
        uint32_t nSize = 0;
        ASSERT_TRUE(pack.FindEntry(picture.m_pName, pData, nSize)) << picture.m_pName;
        std::unique_ptr<CImageRGBA> pImage = DecodeImage(pData, nSize, nullptr);
        ASSERT_TRUE(pImage) << picture.m_pName;
        for (const SRect& r : picture.m_aRegions)
        {
            // This has to come before the scan and has to be an ASSERT: the loops below index the
            // pixels by these bounds, and a region beyond the picture would read outside its
            // memory.
            ASSERT_TRUE(r.m_nRight <= pImage->GetWidth() && r.m_nBottom <= pImage->GetHeight())
                << picture.m_pName << " (" << r.m_nLeft << ", " << r.m_nTop << ")-(" << r.m_nRight << ", "
                << r.m_nBottom << ") in " << pImage->GetWidth() << " x " << pImage->GetHeight();
            // Something is drawn there.
            bool bDrawn = false;
            // The top byte of a pixel is its alpha. Both loops stop at the first pixel that is not
            // fully clear, so one drawn pixel is enough and only an entirely clear region is
            // scanned to its end.
            for (int y = r.m_nTop; y < r.m_nBottom && !bDrawn; ++y)
                for (int x = r.m_nLeft; x < r.m_nRight && !bDrawn; ++x)
                    bDrawn = pImage->GetPixels()[static_cast<size_t>(y) * pImage->GetWidth() + x] >> 24 != 0;
            EXPECT_TRUE(bDrawn) << picture.m_pName << " (" << r.m_nLeft << ", " << r.m_nTop << ") is clear";
        }
    }

    // The frame laid over the menus is open in the middle; the menu bar is solid at its left cap.
    const uint8_t* pData = nullptr;
    uint32_t nSize = 0;
    ASSERT_TRUE(pack.FindEntry("Overhead\\MainMenu\\TopFramed.tga", pData, nSize));
    std::unique_ptr<CImageRGBA> pFrame = DecodeImage(pData, nSize, nullptr);
    ASSERT_TRUE(pFrame);
    // Row 300, column 400 is the centre of the 800 by 600 frame. The index is worked out with a
    // fixed width of 800, so it has to change if the picture's width does.
    EXPECT_EQ(pFrame->GetPixels()[300 * 800 + 400] >> 24, 0u);
    EXPECT_EQ(pFrame->GetPixels()[0] >> 24, 255u);
    ASSERT_TRUE(pack.FindEntry("Overhead\\MainMenu\\Button.tga", pData, nSize));
    std::unique_ptr<CImageRGBA> pBar = DecodeImage(pData, nSize, nullptr);
    ASSERT_TRUE(pBar);
    // Column 1 of row 30 in a bar 1024 wide. Nearly solid is enough here, unlike the frame's
    // corner above, which must have the full 255.
    EXPECT_GT(pBar->GetPixels()[30 * 1024 + 1] >> 24, 200u);
}

TEST(MenuData, TheLogoHasItsFramesSmallAndRunLengthEncoded)
{
    size_t nTotal = 0;
    std::vector<uint32_t> first;
    // Becomes true once a frame differs from the first, so 330 copies of one still picture would
    // fail.
    bool bTurns = false;
    for (int i = 0; i < 330; ++i)
    {
        char szName[64];
        // The number is padded to five digits: frame 7 is Logo_00007.tga, and the last one is
        // Logo_00329.tga.
        std::snprintf(szName, sizeof(szName), "Textures/Overhead/logoAni800/Logo_%05d.tga", i);
        const std::vector<uint8_t> file = ReadFile(DataPath(szName));
        // A TGA header is 18 bytes long. The check ends the test on a missing file, which reads as
        // empty, and makes the look at byte 2 below valid.
        ASSERT_GT(file.size(), 18u) << szName;
        // Byte 2 of the header is the image type, and 10 stands for run-length encoded true
        // colour.
        EXPECT_EQ(file[2], 10) << szName << " is run-length encoded";
        SImageInfo info;
        std::unique_ptr<CImageRGBA> pImage = DecodeImage(file.data(), file.size(), &info);
        ASSERT_TRUE(pImage) << szName;
        EXPECT_EQ(info.m_nWidth, 256u);
        EXPECT_EQ(info.m_nHeight, 128u);
        // The pixels are copied because the decoded image goes away at the end of each pass, while
        // the first frame is needed for comparison in all later ones.
        const std::vector<uint32_t> pixels(pImage->GetPixels(), pImage->GetPixels() + 256 * 128);
        if (i == 0)
            first = pixels;
        bTurns = bTurns || pixels != first;
        nTotal += file.size();
    }
    EXPECT_TRUE(bTurns);
    // The number after the last must not exist; a longer series left in the folder would otherwise
    // go unnoticed.
    EXPECT_FALSE(std::filesystem::exists(DataPath("Textures/Overhead/logoAni800/Logo_00330.tga")));
    // The limit is 8388608 bytes, about 25000 a frame. Stored plainly at four bytes a pixel, one
    // frame would take 131072.
    EXPECT_LT(nTotal, size_t(8) << 20) << "the frames stay small";
}

TEST(MenuData, MenuTextsExistInBothLanguagesInGlyphsTheFontsCarry)
{
    std::vector<std::string> keys = {"Menu_Back",
                                     "Menu_Back_Hint",
                                     "Menu_Cancel",
                                     "Menu_Cancel_Hint",
                                     "Menu_OK",
                                     "Menu_OK_Hint",
                                     "DialogButton_OK",
                                     "DialogButton_Yes",
                                     "DialogButton_No",
                                     "DialogButton_Cancel",
                                     "DialogButton_Quit",
                                     "GUI_InvalidFileName",
                                     "GUI_InvalidEmptyString",
                                     "Menu_IncorrectVideoSettings",
                                     "Copyright_Text",
                                     "Credits_Text",
                                     "Menu_Multiplayer_Start",
                                     "Menu_Multiplayer_Start_Hint",
                                     "Menu_Multiplayer_Host_IP_LocalNetwork",
                                     "Menu_Multiplayer_HostEntry",
                                     "Menu_Multiplayer_HostEntry_Hint",
                                     "Menu_Multiplayer_NoHosts"};
    // Each button adds its label and its hint: "Load" gives Menu_Main_Load and
    // Menu_Main_Load_Hint. A new main menu button needs its name here for its texts to be checked.
    for (const char* pButton : {"Resume", "NewGame", "Skirmish", "Tutorial", "Load", "Save", "Multiplayer",
                                "Options", "Credits", "Exit"})
    {
        keys.push_back(std::string("Menu_Main_") + pButton);
        keys.push_back(std::string("Menu_Main_") + pButton + "_Hint");
    }
    // The Russian fonts' characters (data/Manifest.txt): printable ASCII, guillemets, ellipsis, dash,
    // numero sign and the Russian alphabet; and the line break of wrapped texts.
    const auto carried = [](char16_t c)
    {
        // 1025 and 1105 are the capital and small letter yo, which Unicode keeps apart from the
        // unbroken run 1040 to 1103 that holds the rest of the Russian alphabet. The English texts
        // are held to the same set.
        return c == u'\n' || (c >= 32 && c <= 126) || c == 171 || c == 187 || c == 8230 || c == 8212 ||
               c == 8470 || c == 1025 || (c >= 1040 && c <= 1103) || c == 1105;
    };
    for (const char* pLanguage : {"English", "Russian"})
    {
        CStringTable table;
        ASSERT_TRUE(table.Load(DataPath("Misc/Strings.dat").c_str(),
                               DataPath("Misc/Strings_Unicode.dat").c_str(), pLanguage));
        for (const std::string& key : keys)
        {
            const std::u16string text(table.GetText(key.c_str()));
            EXPECT_FALSE(text.empty()) << pLanguage << " " << key;
            // A text equal to its own key counts as missing, so a key shown in place of its text
            // cannot pass for a translation. Widening the key character by character works because
            // the keys are plain ASCII.
            EXPECT_NE(text, std::u16string(key.begin(), key.end()))
                << pLanguage << " " << key << " is missing";
            bool bCyrillic = false;
            for (char16_t c : text)
            {
                EXPECT_TRUE(carried(c)) << pLanguage << " " << key << ": no glyph for " << int(c);
                bCyrillic = bCyrillic || (c >= 1025 && c <= 1105);
            }
            // This works both ways: a Russian text needs at least one Cyrillic letter, and an
            // English one must have none. It catches a text left untranslated or put under the
            // wrong language, and it means that even the Russian OK label cannot be written in
            // Latin letters.
            EXPECT_EQ(bCyrillic, std::string(pLanguage) == "Russian") << pLanguage << " " << key;
        }
        // The credits run a few dozen lines.
        const std::u16string credits(table.GetText("Credits_Text"));
        // Line breaks are counted, so 24 of them mean at least 25 lines.
        EXPECT_GE(std::count(credits.begin(), credits.end(), u'\n'), 24) << pLanguage;
    }
}

// The main menu's single-player areas and the campaign's second one stand on ground of their own,
// not on a copy of a test area, and their scenery holds none of the test scenery's boxes.
TEST(MenuData, TheMissionAreasHaveGroundAndSceneryOfTheirOwn)
{
    for (const char* pArea : {"FirstEarth", "Stonereach", "Tutorial"})
    {
        // Folder and files share the area's name, as in Areas/Tutorial/Tutorial, and the suffix
        // completes the path.
        const std::string base = std::string("Areas/") + pArea + "/" + pArea;
        for (const char* pSuffix : {"-HM.tga", ".etl", ".light", ".land"})
        {
            // The emptiness check is needed beside the comparison: a missing file reads as empty,
            // would differ from the test area's file and so would look like one of the area's own.
            const std::vector<uint8_t> own = ReadFile(DataPath(base + pSuffix));
            EXPECT_FALSE(own.empty()) << base << pSuffix;
            for (const char* pTestArea : {"CastelonTest", "TestHills"})
                EXPECT_FALSE(
                    own == ReadFile(DataPath(std::string("Areas/") + pTestArea + "/" + pTestArea + pSuffix)))
                    << base << pSuffix << " is " << pTestArea << "'s";
        }
        const std::vector<uint8_t> scenery = ReadFile(DataPath(base + ".scen"));
        // Stops here on a missing file, because an empty text holds no "TestBox" either and would
        // pass the first search.
        ASSERT_FALSE(scenery.empty()) << base;
        // The file is searched as raw bytes for the names. Building the string from both iterators
        // keeps any zero bytes, so the search runs to the end of the file and not just to the
        // first zero.
        const std::string text(scenery.begin(), scenery.end());
        EXPECT_EQ(text.find("TestBox"), std::string::npos) << base;
        EXPECT_NE(text.find("Tree_Oak"), std::string::npos) << base << ": wood for the workers";
    }
}
