// The data tool's panel layout: one description becomes the four size-class blocks, its places
// scaled per class, the shared button picture's cuts scaled only where the class has its own
// picture, and the sample Data folder's document holds every block.

#include "SampleDataFolder.h"
#include "core/CTextTree.h"
#include "datatool/OverheadWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
bool Parse(const std::string& sText, CTextTree& document)
{
    const std::string sPath = (std::filesystem::temp_directory_path() / "overhead-writer.txt").string();
    std::ofstream(sPath, std::ios::binary) << sText;
    return document.Load(sPath.c_str(), CTextTree::ttREAD);
}
} // namespace

TEST(OverheadWriter, EachClassScalesItsPlacesAndItsOwnPictureCuts)
{
    CTextTree description;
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
    const SCase aCases[] = {{"800", -146, 64}, {"1024", -187, 64}, {"1280", -234, 102}, {"1600", -292, 128}};
    for (const SCase& c : aCases)
    {
        const CTextTreeNode* pBlock = layout.GetChild(c.m_pszBlock);
        ASSERT_NE(pBlock, nullptr) << c.m_pszBlock;
        EXPECT_EQ(pBlock->GetInt("MapWindowLT", 0, 0), c.m_nMapX) << c.m_pszBlock;
        EXPECT_EQ(pBlock->GetInt("BuildNeutral", 2, 0), c.m_nCutX2) << c.m_pszBlock;
        EXPECT_EQ(pBlock->GetInt("GroupIconTex0", 3, 0), 18) << c.m_pszBlock;
    }
}

TEST(OverheadWriter, AnIncompleteDescriptionIsRefused)
{
    for (const char* pszText :
         {"Scale = 1, 1, 1\nPictureScale = 1, 1, 1, 1\nScaled { }\nPictureScaled { }\nFixed { }\n",
          "Scale = 1, 1, 1, 1\nPictureScale = 1, 1, 1, 1\nScaled { }\nFixed { }\n",
          "Scale = 1, 0, 1, 1\nPictureScale = 1, 1, 1, 1\nScaled { }\nPictureScaled { }\nFixed { }\n",
          "Scale = 1, 1, 1, 1\nPictureScale = 1, 1, 1, 1\nScaled { A = 1x }\nPictureScaled { }\nFixed { }\n"})
    {
        CTextTree description;
        ASSERT_TRUE(Parse(pszText, description));
        std::string sText, sError;
        EXPECT_FALSE(DataTool::MakeOverheadLayout(description, sText, sError)) << pszText;
        EXPECT_FALSE(sError.empty());
    }
}

TEST(OverheadWriter, TheSampleLayoutHoldsEveryClass)
{
    CTextTree layout;
    ASSERT_TRUE(layout.Load((SampleDataFolder() + "/Misc/Overhead.dat").c_str(), CTextTree::ttREAD));
    for (const char* pszBlock : {"800", "1024", "1280", "1600"})
    {
        const CTextTreeNode* pBlock = layout.GetChild(pszBlock);
        ASSERT_NE(pBlock, nullptr) << pszBlock;
        EXPECT_EQ(pBlock->GetCount("OverheadWindowRB"), 2) << pszBlock;
        EXPECT_EQ(pBlock->GetCount("ConsoleLB"), 2) << pszBlock;
    }
    EXPECT_EQ(layout.GetChild("1024")->GetInt("OverheadWindowRB", 0, 0), 1024);
}
