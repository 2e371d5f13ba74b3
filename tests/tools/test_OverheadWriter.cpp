// The data tool's panel layout: one description becomes the four size-class blocks, its places
// scaled per class, the shared button picture's cuts scaled only where the class has its own
// picture, and the sample Data folder's document holds every block.

#include "SampleDataFolder.h"
#include "core/CResourcePack.h"
#include "core/CTextTree.h"
#include "datatool/OverheadWriter.h"
#include "render/ImageDecoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{
// Turns text into a tree by way of a file, because the tree is filled through Load, which takes a
// path. The result is Load's own, so callers assert it before they read the tree.
bool Parse(const std::string& sText, CTextTree& document)
{
    // The name is fixed, so each call replaces the text that the call before it left in the
    // system's temporary folder.
    const std::string sPath = (std::filesystem::temp_directory_path() / "overhead-writer.txt").string();
    // The stream is a temporary that ends with this statement, which flushes and closes the file
    // before Load opens it. A named stream could still hold the text in its buffer at that point.
    // Binary mode keeps the line ends as given.
    std::ofstream(sPath, std::ios::binary) << sText;
    return document.Load(sPath.c_str(), CTextTree::ttREAD);
}

// A picture of the sample data's texture pack, decoded; null when the pack or the picture is missing.
std::unique_ptr<CImageRGBA> DecodeSamplePicture(const char* pszName)
{
    // The pack is local to this call, so the entry has to be decoded before the function returns.
    // The caller gets a picture of its own and asserts it, as every failure here ends in null.
    CResourcePack pack;
    if (!pack.Open((SampleDataFolder() + "/Textures.res").c_str(), nullptr, nullptr))
        return nullptr;
    const uint8_t* pData = nullptr;
    uint32_t nSize = 0;
    if (!pack.FindEntry(pszName, pData, nSize))
        return nullptr;
    return DecodeImage(pData, nSize, nullptr);
}
} // namespace

// Runs a small description through the writer and parses the text that comes out, so the checks
// see the layout as a reader of the file would and do not depend on its spacing or order.
TEST(OverheadWriter, EachClassScalesItsPlacesAndItsOwnPictureCuts)
{
    CTextTree description;
    // The two factor lists differ at the second class: 1.28 for places but 1 for picture cuts.
    // That is the case which shows the two kinds of key are scaled by separate factors.
    ASSERT_TRUE(
        Parse("Scale = 1, 1.28, 1.6, 2\nPictureScale = 1, 1, 1.6, 2\n"
              "Scaled { MapWindowLT = -146, -142 }\nPictureScaled { BuildNeutral = 32, 232, 64, 264 }\n"
              "Fixed { GroupIconTex0 = 0, 0, 22, 18 }\n",
              description));
    std::string sText, sError;
    ASSERT_TRUE(DataTool::MakeOverheadLayout(description, sText, sError)) << sError;
    CTextTree layout;
    ASSERT_TRUE(Parse(sText, layout));
    struct SCase
    {
        const char* m_pszBlock;
        int m_nMapX;  // -146 scaled and rounded
        int m_nCutX2; // 64 scaled by the picture factor
    };
    // Places: -146 * 1.28 = -186.88 gives -187, and -146 * 1.6 = -233.6 gives -234, so rounding
    // goes to the nearest number and not towards zero. Cuts: 64 * 1.6 = 102.4 gives 102, while
    // 1024 keeps 64 because its picture factor is 1.
    const SCase aCases[] = {{"800", -146, 64}, {"1024", -187, 64}, {"1280", -234, 102}, {"1600", -292, 128}};
    for (const SCase& c : aCases)
    {
        const CTextTreeNode* pBlock = layout.GetChild(c.m_pszBlock);
        ASSERT_NE(pBlock, nullptr) << c.m_pszBlock;
        // The last argument is the value for a missing number. No expected value in this loop is
        // 0, so a key that was left out fails the check.
        EXPECT_EQ(pBlock->GetInt("MapWindowLT", 0, 0), c.m_nMapX) << c.m_pszBlock;
        EXPECT_EQ(pBlock->GetInt("BuildNeutral", 2, 0), c.m_nCutX2) << c.m_pszBlock;
        // A key under Fixed keeps its numbers in every class: 18 stays 18 even in 1600, where both
        // factors are 2.
        EXPECT_EQ(pBlock->GetInt("GroupIconTex0", 3, 0), 18) << c.m_pszBlock;
    }
}

// Each text breaks one rule: three factors instead of four, no PictureScaled block, a factor of
// zero, and a value that is not a number (1x).
TEST(OverheadWriter, AnIncompleteDescriptionIsRefused)
{
    for (const char* pszText :
         {"Scale = 1, 1, 1\nPictureScale = 1, 1, 1, 1\nScaled { }\nPictureScaled { }\nFixed { }\n",
          "Scale = 1, 1, 1, 1\nPictureScale = 1, 1, 1, 1\nScaled { }\nFixed { }\n",
          "Scale = 1, 0, 1, 1\nPictureScale = 1, 1, 1, 1\nScaled { }\nPictureScaled { }\nFixed { }\n",
          "Scale = 1, 1, 1, 1\nPictureScale = 1, 1, 1, 1\nScaled { A = 1x }\nPictureScaled { }\nFixed { }\n"})
    {
        CTextTree description;
        // The text has to load as a tree first, so that the refusal below comes from the layout
        // writer and not from the tree's reader.
        ASSERT_TRUE(Parse(pszText, description));
        std::string sText, sError;
        EXPECT_FALSE(DataTool::MakeOverheadLayout(description, sText, sError)) << pszText;
        // The error string is new in each round, so a message in it can only come from this call.
        EXPECT_FALSE(sError.empty());
    }
}

TEST(OverheadWriter, TheSampleLayoutHoldsEveryClass)
{
    CTextTree layout;
    ASSERT_TRUE(layout.Load((SampleDataFolder() + "/Misc/Overhead.dat").c_str(), CTextTree::ttREAD));
    // Asserting each block here also covers the lookup of 1024 after the loop, which uses the node
    // without a check of its own.
    for (const char* pszBlock : {"800", "1024", "1280", "1600"})
    {
        const CTextTreeNode* pBlock = layout.GetChild(pszBlock);
        ASSERT_NE(pBlock, nullptr) << pszBlock;
        EXPECT_EQ(pBlock->GetCount("OverheadWindowRB"), 2) << pszBlock;
        EXPECT_EQ(pBlock->GetCount("ConsoleLB"), 2) << pszBlock;
    }
    // The first number of the window's right-bottom pair equals the class's width, which ties the
    // block's name to the screen it is laid out for.
    EXPECT_EQ(layout.GetChild("1024")->GetInt("OverheadWindowRB", 0, 0), 1024);
}

// The tutorial frame and its topic buttons are cut from a picture of their own: in every class the
// cuts exist, lie inside the picture and are drawn, and the buttons sit inside the frame.
TEST(OverheadWriter, TheSampleTutorialFrameAndButtonsAreCutFromTheirPicture)
{
    const std::unique_ptr<CImageRGBA> pImage = DecodeSamplePicture("Overhead\\800\\Tutorial.tga");
    ASSERT_TRUE(pImage);
    // Looks for one pixel with a nonzero alpha, the top byte, and stops at the first. The right
    // and bottom edges are exclusive, as in the cuts. It indexes the pixels without a range check,
    // so the rectangle must already be known to lie inside the picture.
    const auto isDrawn = [&](int x1, int y1, int x2, int y2)
    {
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x)
                if (pImage->GetPixels()[static_cast<size_t>(y) * pImage->GetWidth() + x] >> 24 != 0)
                    return true;
        return false;
    };

    CTextTree layout;
    ASSERT_TRUE(layout.Load((SampleDataFolder() + "/Misc/Overhead.dat").c_str(), CTextTree::ttREAD));
    for (const char* pszBlock : {"800", "1024", "1280", "1600"})
    {
        const CTextTreeNode* pBlock = layout.GetChild(pszBlock);
        ASSERT_NE(pBlock, nullptr) << pszBlock;
        // Checks a cut and gives its size.
        const auto checkCut = [&](const std::string& sKey, int& nWidth, int& nHeight)
        {
            ASSERT_EQ(pBlock->GetCount(sKey.c_str()), 4) << pszBlock << " " << sKey;
            const int x1 = pBlock->GetInt(sKey.c_str(), 0, -1), y1 = pBlock->GetInt(sKey.c_str(), 1, -1);
            const int x2 = pBlock->GetInt(sKey.c_str(), 2, -1), y2 = pBlock->GetInt(sKey.c_str(), 3, -1);
            // Missing numbers read as -1 and fail here. This check has to stand before isDrawn,
            // which would otherwise read outside the pixels.
            ASSERT_TRUE(x1 >= 0 && y1 >= 0 && x1 < x2 && y1 < y2 && x2 <= pImage->GetWidth() &&
                        y2 <= pImage->GetHeight())
                << pszBlock << " " << sKey;
            EXPECT_TRUE(isDrawn(x1, y1, x2, y2)) << pszBlock << " " << sKey << " is clear";
            nWidth = x2 - x1;
            nHeight = y2 - y1;
        };
        int nFrameWidth = 0, nFrameHeight = 0;
        // The frame comes first, since its size is the limit for every button's place below.
        checkCut("TutorialFrameTex", nFrameWidth, nFrameHeight);
        EXPECT_EQ(pBlock->GetCount("TutorialHeaderLT"), 2) << pszBlock;
        for (const char* pszTopic : {"Camera", "Units", "Build", "Interface", "Town"})
        {
            const std::string sButton = std::string("Tutorial") + pszTopic + "Button";
            int nWidth = 0, nHeight = 0;
            // The four cuts share one pair of variables, so the size left after the loop is that
            // of the last cut, Tex3. The place check below uses that size.
            for (int i = 0; i < 4; ++i)
                checkCut(sButton + "Tex" + std::to_string(i), nWidth, nHeight);
            const std::string sPlace = sButton + "LT";
            ASSERT_EQ(pBlock->GetCount(sPlace.c_str()), 2) << pszBlock << " " << sPlace;
            const int x = pBlock->GetInt(sPlace.c_str(), 0, -1), y = pBlock->GetInt(sPlace.c_str(), 1, -1);
            // The place is compared with the frame's size and not with the screen's, so it counts
            // from the frame's own top left corner. A button may touch the right or bottom edge
            // but not cross it.
            EXPECT_TRUE(x >= 0 && y >= 0 && x + nWidth <= nFrameWidth && y + nHeight <= nFrameHeight)
                << pszBlock << " " << sPlace << " leaves the frame";
        }
    }
}

// The own building frame's rows: in every class each need has its place, its number's place on
// it and (for the resources) its picture; and the ring the frame lays over the building's portrait
// is clear inside, so the portrait shows through it.
TEST(OverheadWriter, TheSampleBuildingFrameHasEveryRowAndItsPortraitShowsThroughTheRing)
{
    CTextTree layout;
    ASSERT_TRUE(layout.Load((SampleDataFolder() + "/Misc/Overhead.dat").c_str(), CTextTree::ttREAD));
    for (const char* pszBlock : {"800", "1024", "1280", "1600"})
    {
        const CTextTreeNode* pBlock = layout.GetChild(pszBlock);
        ASSERT_NE(pBlock, nullptr) << pszBlock;
        // The base name is joined with two endings, for example FriendlyBuildingRequiredWoodIconLT
        // and FriendlyBuildingRequiredWoodTextLT. Workers and Output are checked for places only;
        // the list of picture cuts below names just wood, stone and iron.
        for (const char* pszNeed :
             {"RequiredWorkers", "RequiredWood", "RequiredStone", "RequiredIron", "Output"})
        {
            const std::string sBase = std::string("FriendlyBuilding") + pszNeed;
            EXPECT_EQ(pBlock->GetCount((sBase + "IconLT").c_str()), 2) << pszBlock << " " << sBase;
            EXPECT_EQ(pBlock->GetCount((sBase + "TextLT").c_str()), 2) << pszBlock << " " << sBase;
        }
        for (const char* pszKey :
             {"FriendlyBuildingRequiredWoodIconTex", "FriendlyBuildingRequiredStoneIconTex",
              "FriendlyBuildingRequiredIronIconTex", "FriendlyBuildingAcceptsWoodIconTex",
              "FriendlyBuildingAcceptsStoneIconTex", "FriendlyBuildingAcceptsIronIconTex"})
            EXPECT_EQ(pBlock->GetCount(pszKey), 4) << pszBlock << " " << pszKey;
        for (const char* pszKey : {"FriendlyBuildingAcceptsWoodIconLT", "FriendlyBuildingAcceptsStoneIconLT",
                                   "FriendlyBuildingAcceptsIronIconLT"})
            EXPECT_EQ(pBlock->GetCount(pszKey), 2) << pszBlock << " " << pszKey;
    }

    const std::unique_ptr<CImageRGBA> pRing = DecodeSamplePicture("Overhead\\Icon\\under_IkonAllRes.tga");
    ASSERT_TRUE(pRing);
    // Gives the top byte of a pixel, its alpha, without a range check.
    const auto Alpha = [&](int x, int y)
    { return pRing->GetPixels()[static_cast<size_t>(y) * pRing->GetWidth() + x] >> 24; };
    // Two points of the same row are enough: the one on the left edge must be covered and the one
    // 28 pixels in must be clear. A picture that is solid or empty throughout fails one of the
    // two.
    EXPECT_NE(Alpha(0, 28), 0u);
    EXPECT_EQ(Alpha(28, 28), 0u);
}

// The spell buttons' pictures: every spell's four cuts lie inside "800\Spells.tga" and are drawn.
TEST(OverheadWriter, TheSampleSpellButtonsAreCutFromTheirPicture)
{
    // One picture serves all four classes, so each block's cuts are measured against the same
    // width and height.
    const std::unique_ptr<CImageRGBA> pImage = DecodeSamplePicture("Overhead\\800\\Spells.tga");
    ASSERT_TRUE(pImage);
    CTextTree layout;
    ASSERT_TRUE(layout.Load((SampleDataFolder() + "/Misc/Overhead.dat").c_str(), CTextTree::ttREAD));
    for (const char* pszBlock : {"800", "1024", "1280", "1600"})
        for (const char* pszSpell : {"Fireball", "Heal", "Lightning"})
            for (int i = 0; i < 4; ++i)
            {
                const std::string sKey = std::string("Spell_") + pszSpell + "Tex" + std::to_string(i);
                const CTextTreeNode* pBlock = layout.GetChild(pszBlock);
                ASSERT_NE(pBlock, nullptr);
                ASSERT_EQ(pBlock->GetCount(sKey.c_str()), 4) << pszBlock << " " << sKey;
                const int x1 = pBlock->GetInt(sKey.c_str(), 0, -1), y1 = pBlock->GetInt(sKey.c_str(), 1, -1);
                const int x2 = pBlock->GetInt(sKey.c_str(), 2, -1), y2 = pBlock->GetInt(sKey.c_str(), 3, -1);
                ASSERT_TRUE(x1 >= 0 && y1 >= 0 && x1 < x2 && y1 < y2 && x2 <= pImage->GetWidth() &&
                            y2 <= pImage->GetHeight())
                    << pszBlock << " " << sKey;
                // The middle pixel itself must be covered, which asks more than one drawn pixel
                // somewhere in the cut. With x1 < x2 and y1 < y2 the halved sums stay inside the
                // cut, so the bounds asserted above cover this read as well.
                const uint32_t dwMiddle =
                    pImage->GetPixels()[static_cast<size_t>((y1 + y2) / 2) * pImage->GetWidth() +
                                        (x1 + x2) / 2];
                EXPECT_NE(dwMiddle >> 24, 0u) << pszBlock << " " << sKey << " is clear";
            }
}
