// The sample Data folder made by the build loads through the game's own readers.

#include "SampleDataFolder.h"
#include "core/CBinaryFile.h"
#include "core/CParamFile.h"
#include "core/CResourcePack.h"
#include "core/CStringTable.h"
#include "core/CTextTree.h"
#include "core/CTgaImage.h"
#include "core/TextTreeDump.h"
#include "datatool/DataLister.h"
#include "datatool/DescriptionFile.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
std::string DataPath(const char* pRelative)
{
    return SampleDataFolder() + "/" + pRelative;
}
} // namespace

TEST(SampleData, TextTreeAndItsScrambledCopy)
{
    CTextTree plain(DataPath("Misc/Sample.dat").c_str(), CTextTree::ttREAD);
    ASSERT_TRUE(plain.IsOpen()) << plain.GetLastError();
    EXPECT_EQ(plain.GetCount("Unit"), 2);
    EXPECT_STREQ(plain.GetString("Unit/Weapon/Name", 0, ""), "Long sword");
    EXPECT_EQ(plain.GetInt("Unit/Cost", 1, 0), 20);
    EXPECT_NE(plain.GetChild("Unit/Hero"), nullptr);

    CTextTree scrambled(DataPath("Misc/SampleScrambled.dat").c_str(), CTextTree::ttREAD);
    ASSERT_TRUE(scrambled.IsOpen()) << scrambled.GetLastError();
    EXPECT_EQ(Dump(scrambled), Dump(plain));
}

TEST(SampleData, ParameterFile)
{
    CParamFile file;
    ASSERT_TRUE(file.Open(DataPath("Fires/Sample.fir").c_str(), "FIRE SETTINGS", false));
    int nBoundary = 0;
    bool bLight = false;
    uint32_t nColor = 0;
    CStr description;
    while (file.NextLine())
    {
        float f = 0.0f;
        if (file.GetFloat("Boundary", f))
            ++nBoundary;
        bLight = bLight || file.IsKey("[LIGHT]");
        file.GetColor("Color", nColor);
        file.GetString("Description", description);
    }
    EXPECT_EQ(nBoundary, 3);
    EXPECT_TRUE(bLight);
    EXPECT_EQ(nColor, 0xFFFF8000u);
    EXPECT_EQ(description, "Sample camp fire, small");
}

TEST(SampleData, HeightMapPicture)
{
    CBinaryFile file(DataPath("Misc/Sample-HM.tga").c_str(), CBinaryFile::OPEN_READ);
    CTgaImage image;
    ASSERT_EQ(image.Load(file), tgaLOADED);
    EXPECT_EQ(image.GetWidth(), 16);
    EXPECT_EQ(image.GetHeight(), 16);
    ASSERT_TRUE(image.ConvertToGray());
    EXPECT_EQ(image.GetPixels()[0], 0);    // west edge
    EXPECT_EQ(image.GetPixels()[15], 255); // east edge
}

TEST(SampleData, TexturePackHoldsTheDefaultTexture)
{
    CResourcePack pack;
    ASSERT_TRUE(pack.Open(DataPath("Textures.res").c_str(), nullptr, nullptr));
    const uint8_t* pData = nullptr;
    uint32_t nSize = 0;
    ASSERT_TRUE(pack.FindEntry("DEFAULT.TGA", pData, nSize));

    CTempFolder temp;
    temp.Write("default.tga", std::string(reinterpret_cast<const char*>(pData), nSize));
    CBinaryFile file((temp / "default.tga").c_str(), CBinaryFile::OPEN_READ);
    CTgaImage image;
    ASSERT_EQ(image.Load(file), tgaLOADED);
    EXPECT_EQ(image.GetWidth(), 8);
    EXPECT_EQ(image.GetBitsPerPixel(), 32);
    // Rows are stored bottom-up: the file's first pixel is the picture's lower left, black in a
    // checker board of 2-pixel squares that starts magenta at the top left.
    const uint8_t* pPixels = image.GetPixels();
    EXPECT_EQ(std::string(pPixels, pPixels + 4), std::string("\0\0\0\xFF", 4));
    const uint8_t* pTopLeft = pPixels + 7 * 8 * 4;
    EXPECT_EQ(std::string(pTopLeft, pTopLeft + 4), std::string("\xFF\0\xFF\xFF", 4));
}

// The blob the model templates lay under far units. The ground under it is multiplied by one minus
// its grey (at full strength, the default intensity saturates the factor), and where the blobs of a
// crowd overlap they multiply in turn: a knot of four far knights must still show the ground, and
// the picture's border, which the clamped addressing stretches over the rest of the shadow's patch,
// must darken nothing.
TEST(SampleData, FarShadowBlobsOfACrowdLeaveTheGroundVisible)
{
    CResourcePack pack;
    ASSERT_TRUE(pack.Open(DataPath("Textures.res").c_str(), nullptr, nullptr));
    const uint8_t* pData = nullptr;
    uint32_t nSize = 0;
    ASSERT_TRUE(pack.FindEntry("FASTSHADOW.TGA", pData, nSize));
    CTempFolder temp;
    temp.Write("FastShadow.tga", std::string(reinterpret_cast<const char*>(pData), nSize));
    CBinaryFile file((temp / "FastShadow.tga").c_str(), CBinaryFile::OPEN_READ);
    CTgaImage image;
    ASSERT_EQ(image.Load(file), tgaLOADED);
    ASSERT_EQ(image.GetBitsPerPixel(), 32);
    const int nWidth = image.GetWidth(), nHeight = image.GetHeight();
    const uint8_t* pPixels = image.GetPixels();

    // The darkest grey the alpha test keeps (alpha above 0), and the greys along the border.
    int nDarkest = 0, nBorder = 0;
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
        {
            const uint8_t* p = pPixels + (size_t(y) * nWidth + x) * 4;
            const int nGrey = p[3] > 0 ? std::max({p[0], p[1], p[2]}) : 0;
            nDarkest = std::max(nDarkest, nGrey);
            if (x == 0 || y == 0 || x == nWidth - 1 || y == nHeight - 1)
                nBorder = std::max(nBorder, nGrey);
        }
    EXPECT_GT(nDarkest, 0) << "a far unit casts a shadow";
    const double dKept = 1.0 - nDarkest / 255.0;
    EXPECT_GT(dKept * dKept * dKept * dKept, 1.0 / 6.0) << "darkest grey " << nDarkest;
    EXPECT_EQ(nBorder, 0);
}

TEST(SampleData, ListingNamesEveryFile)
{
    std::string listing, sError;
    ASSERT_TRUE(DataTool::ListDataFolder(SampleDataFolder(), listing, sError)) << sError;
    for (const char* pExpected :
         {"Misc/Sample.dat", "text tree (8-bit, scrambled)", "FIRE SETTINGS", "TGA 16 x 16", "Textures.res",
          "default.tga", "Logo_00329.tga  ", "TGA 256 x 128, 24 bits, run-length encoded"})
        EXPECT_NE(listing.find(pExpected), std::string::npos) << pExpected;
    EXPECT_EQ(listing.find("refused"), std::string::npos) << listing;
}

// The game's own tables are text trees too: a number written without quotes in a one-line block
// runs on into the next key and the key is lost (an upgrade that costs no iron and takes no time).
TEST(SampleData, TheGamesTablesHaveNoValueRunningOnIntoTheNextKey)
{
    for (const char* pszTable :
         {"Misc/UnitDescription.dat", "Misc/UpgradeDescription.dat", "Misc/AIDescription.dat",
          "Misc/Force.dat", "Misc/FilterDescription.dat", "Misc/Overhead.dat"})
    {
        std::ifstream in(DataPath(pszTable), std::ios::binary);
        ASSERT_TRUE(in.good()) << pszTable;
        const std::string sText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string sValue;
        EXPECT_EQ(DescriptionFile::FindRunOnValue(sText, sValue), 0) << pszTable << ": \"" << sValue << "\"";
    }
}

// The setup tool picks English or Russian: the sample texts carry every key in both.
TEST(SampleData, StringTablesHoldEveryTextInBothLanguages)
{
    const std::string first = DataPath("Misc/Strings.dat");
    const std::string second = DataPath("Misc/Strings_Unicode.dat");
    for (const char* pszLanguage : {"English", "Russian"})
    {
        CStringTable table;
        ASSERT_TRUE(table.Load(first.c_str(), second.c_str(), pszLanguage)) << pszLanguage;
        ASSERT_GT(table.GetEntryCount(), 0);
        for (int i = 0; i < table.GetEntryCount(); ++i)
        {
            const SStringEntry* pEntry = table.GetEntry(i);
            EXPECT_TRUE(pEntry->m_bHasEnglish) << pEntry->m_strId.GetString();
            EXPECT_TRUE(pEntry->m_bHasText && !pEntry->m_strText.empty())
                << pszLanguage << " " << pEntry->m_strId.GetString();
        }
    }
    CStringTable english;
    ASSERT_TRUE(english.Load(first.c_str(), second.c_str(), "English"));
    EXPECT_EQ(std::u16string(english.GetText("WindowCaption")), u"Castelon");
}

// The sample area's rock ridge: 24 grey steps (12 m) over the plain on three vertex columns, with a
// level pass of four vertex rows (three cells of 4 m: 12 m) and the plain on either side.
TEST(SampleData, TheSampleAreaHasARockRidgeWithAPass)
{
    CBinaryFile file(DataPath("Areas/CastelonTest/CastelonTest-HM.tga").c_str(), CBinaryFile::OPEN_READ);
    CTgaImage image;
    ASSERT_EQ(image.Load(file), tgaLOADED);
    ASSERT_EQ(image.GetWidth(), 257);
    ASSERT_TRUE(image.ConvertToGray());
    // Rows run from the bottom (grid row 0) in the file.
    auto grey = [&](int x, int y) { return int(image.GetPixels()[y * 257 + x]); };
    for (int y : {160, 180, 190, 195, 230})
    {
        for (int x : {189, 190, 191})
            EXPECT_EQ(grey(x, y), 128 + 24) << x << ", " << y;
        EXPECT_EQ(grey(188, y), 128) << y;
        EXPECT_EQ(grey(192, y), 128) << y;
    }
    for (int y = 191; y <= 194; ++y)
        EXPECT_EQ(grey(190, y), 128) << y;
    EXPECT_EQ(grey(190, 158), 128); // the ends round off one vertex beyond the segment
    EXPECT_EQ(grey(190, 232), 128);
}
