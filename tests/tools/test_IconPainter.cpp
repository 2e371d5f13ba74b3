// The data tool's icon pattern: every icon draws a picture of its own, centred in its area, grey
// when faded, with a badge in the corner; and the panel's sheets draw pictures, not letters.

#include "core/CTextTree.h"
#include "datatool/DescriptionFile.h"
#include "datatool/IconPainter.h"
#include "datatool/TgaWriter.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
// The picture a description's text asks for.
bool Describe(const std::string& strText, DataTool::STgaPicture& picture, std::string& sError)
{
    // The description is loaded from a path, so the text is written to a file first. The && keeps
    // DescribePicture from running on a tree that failed to load, and sError then still holds the
    // load's own message.
    CTempFolder temp;
    temp.Write("p.txt", strText);
    CTextTree description;
    return DescriptionFile::Load(description, temp / "p.txt", sError) &&
           DataTool::DescribePicture(description, picture, sError);
}

// The picture of one icon layer filling a side x side picture (32 bits, clear ground).
bool Draw(const std::string& strLayer, int32_t nSide, DataTool::STgaPicture& picture, std::string& sError)
{
    // strLayer is pasted into the Layer block as it stands, so a caller can pass several settings
    // at once, such as an Icon and a Badge. A side of 24 gives the Area "0; 0; 24; 24". The
    // ground's zero alpha matters: Covered can then count the icon's pixels alone.
    const std::string strText = "Width = " + std::to_string(nSide) + "\nHeight = " + std::to_string(nSide) +
                                "\nBits = 32\nColors = \"0; 0; 0; 0\"\nLayer { Area = \"0; 0; " +
                                std::to_string(nSide) + "; " + std::to_string(nSide) +
                                "\"  Pattern = \"icon\"  " + strLayer + " }\n";
    return Describe(strText, picture, sError);
}

// Counts the pixels with an alpha above 128 in a rectangle whose right and bottom edges lie
// outside it. A pixel takes four bytes with alpha last: in a picture 32 wide, the alpha of (3, 2)
// is byte (2 * 32 + 3) * 4 + 3 = 271. The rectangle must lie within the picture, since the index
// is taken from it directly.
size_t Covered(const DataTool::STgaPicture& picture, int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1)
{
    size_t nCount = 0;
    for (int32_t y = nY0; y < nY1; ++y)
        for (int32_t x = nX0; x < nX1; ++x)
            nCount +=
                picture.m_aPixels[(static_cast<size_t>(y) * picture.m_nWidth + x) * 4 + 3] > 128 ? 1 : 0;
    return nCount;
}
} // namespace

TEST(IconPainter, EveryIconIsAPictureOfItsOwnInsideItsArea)
{
    const std::vector<std::string> names = DataTool::IconNames();
    // Without a lower bound, an empty or shortened list would let the loop below pass with little
    // or nothing checked.
    ASSERT_GE(names.size(), 50u);
    // Holds the whole pixel buffer of each icon drawn so far. Inserting a buffer equal to an
    // earlier one returns false in second, which is how two icons with the same picture are found.
    std::set<std::vector<uint8_t>> pictures;
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        DataTool::STgaPicture picture, again;
        std::string sError;
        ASSERT_TRUE(Draw("Icon = \"" + name + "\"", 32, picture, sError)) << sError;
        // Something to see, but not a filled square: at least a tenth and at most nine tenths.
        const size_t nCovered = Covered(picture, 0, 0, 32, 32);
        // Of the 1024 pixels a tenth is 102 and nine tenths 921 in whole numbers, so 103 to 920
        // covered pixels pass.
        EXPECT_GT(nCovered, 32u * 32u / 10u);
        EXPECT_LT(nCovered, 32u * 32u * 9u / 10u);
        EXPECT_TRUE(pictures.insert(picture.m_aPixels).second) << "drawn like another icon";
        // The same bytes every time.
        ASSERT_TRUE(Draw("Icon = \"" + name + "\"", 32, again, sError)) << sError;
        EXPECT_EQ(again.m_aPixels, picture.m_aPixels);
    }
}

TEST(IconPainter, FadedIconsAreGreyAndBadgesSitInTheLowerRightCorner)
{
    // All three are drawn at the same size, so plain serves as the baseline for the other two,
    // pixel by pixel for faded and by cover for badged.
    DataTool::STgaPicture plain, faded, badged;
    std::string sError;
    ASSERT_TRUE(Draw("Icon = \"sword\"", 24, plain, sError)) << sError;
    ASSERT_TRUE(Draw("Icon = \"sword\"  Faded = \"1\"", 24, faded, sError)) << sError;
    ASSERT_TRUE(Draw("Icon = \"sword\"  Badge = \"charge\"", 24, badged, sError)) << sError;
    // Shows that the plain sword has colour to lose. Had it been grey from the start, the grey
    // check on the faded one would prove nothing.
    bool bColoured = false;
    for (size_t i = 0; i < plain.m_aPixels.size(); i += 4)
    {
        const uint8_t* p = &faded.m_aPixels[i];
        // The colour bytes of a fully clear pixel are never seen, so they need not be equal.
        if (p[3] != 0)
        {
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "pixel " << i / 4 << " is not grey";
        }
        EXPECT_EQ(p[3], plain.m_aPixels[i + 3]) << "fading keeps the shape";
        // The first and third colour bytes are compared; one pixel where they differ is enough.
        bColoured = bColoured || plain.m_aPixels[i] != plain.m_aPixels[i + 2];
    }
    EXPECT_TRUE(bColoured);
    // The badge adds cover only in the lower right quarter.
    EXPECT_EQ(Covered(badged, 0, 0, 24, 12), Covered(plain, 0, 0, 24, 12));
    // The top half and the left half together leave out just the square from (12, 12) to (24, 24),
    // the one place where the next check expects more cover.
    EXPECT_EQ(Covered(badged, 0, 0, 12, 24), Covered(plain, 0, 0, 12, 24));
    EXPECT_GT(Covered(badged, 12, 12, 24, 24), Covered(plain, 12, 12, 24, 24));
}

TEST(IconPainter, AnIconIsCentredInTheSquareOfAWideArea)
{
    DataTool::STgaPicture picture;
    std::string sError;
    // The shorter side, 16, sets the icon's square. Centred in a width of 40 it starts at (40 -
    // 16) / 2 = 12 and ends before column 28.
    ASSERT_TRUE(Describe("Width = 40\nHeight = 16\nBits = 32\nColors = \"0; 0; 0; 0\"\n"
                         "Layer { Area = \"0; 0; 40; 16\"  Pattern = \"icon\"  Icon = \"stop\" }\n",
                         picture, sError))
        << sError;
    // The strips that must be empty stop one column short of the square on either side, so a soft
    // edge in column 11 or 28 does not fail the test.
    EXPECT_EQ(Covered(picture, 0, 0, 11, 16), 0u);
    EXPECT_EQ(Covered(picture, 29, 0, 40, 16), 0u);
    EXPECT_GT(Covered(picture, 12, 0, 28, 16), 100u);
}

TEST(IconPainter, UnknownNamesAndOtherDepthsAreRefused)
{
    struct SCase
    {
        const char* m_pszLayer;
        int32_t m_nBits;
        const char* m_pszError;
    };
    // A badge has names of its own: "sword" is a good Icon yet refused as a Badge. An empty Icon
    // is reported as an unknown name, not passed over.
    const SCase aCases[] = {
        {"Icon = \"catapult\"", 32, "unknown Icon \"catapult\""},
        {"Icon = \"\"", 32, "unknown Icon \"\""},
        {"Icon = \"sword\"  Badge = \"sword\"", 32, "Badge must be charge or ladder"},
        {"Icon = \"sword\"", 24, "needs Bits = 32"},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.m_pszLayer);
        CTextTree description;
        // Draw is of no use here because it fixes Bits at 32, and the last case needs 24.
        const std::string strText =
            "Width = 16\nHeight = 16\nBits = " + std::to_string(test.m_nBits) +
            "\nColors = \"0; 0; 0\"\nLayer { Area = \"0; 0; 16; 16\"  Pattern = \"icon\"  " +
            test.m_pszLayer + " }\n";
        DataTool::STgaPicture picture;
        std::string sError;
        EXPECT_FALSE(Describe(strText, picture, sError));
        EXPECT_NE(sError.find(test.m_pszError), std::string::npos) << sError;
    }
}

// The sheets the panel reads show pictures: no command, building, unit, upgrade or spell cell is
// set in letters any more (the camera buttons keep their numbers).
TEST(IconPainter, ThePanelsSheetsDrawPicturesNotLetters)
{
    const char* const apszSheets[] = {
        "Panel/Overhead800_aldor.txt",
        "Panel/Overhead_1280_tesmar.txt",
        "Panel/Overhead1600_aldor.txt",
        "Icon/Build800.txt",
        "Icon/Units1024.txt",
        "Icon/Upgrades1600.txt",
        "Panel/Spells.txt",
    };
    for (const char* pszSheet : apszSheets)
    {
        SCOPED_TRACE(pszSheet);
        CTextTree description;
        std::string sError;
        // The sheets come from the source tree, not from the built sample data, and are only
        // parsed; no picture is drawn.
        ASSERT_TRUE(DescriptionFile::Load(
            description, std::string(CASTELON_SOURCE_DIR) + "/data/Sources/Images/Overhead/" + pszSheet,
            sError))
            << sError;
        int nIcons = 0;
        for (int i = 0; i < description.GetCount("Layer"); ++i)
        {
            const CTextTreeNode& layer = *description.GetChild("Layer", i);
            // A layer without a Pattern reads as "fill" and so counts neither as an icon nor as
            // text.
            const std::string pattern = layer.GetString("Pattern", 0, "fill");
            nIcons += pattern == "icon" ? 1 : 0;
            if (pattern == "text")
            {
                // The layer's whole text must occur in "123*" as one piece: "2" and "*" pass, "A"
                // does not.
                EXPECT_NE(std::string("123*").find(layer.GetString("Text", 0, "")), std::string::npos)
                    << "layer " << i + 1 << " is set in letters";
            }
        }
        // A sheet with no icon layers would get through the loop without a complaint, so at least
        // one is required.
        EXPECT_GT(nIcons, 0);
    }
}
