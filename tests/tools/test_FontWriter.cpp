// The data tool's fonts: code lists, the rasterised atlas and the document block the game reads.

#include "core/CTextTree.h"
#include "datatool/FontWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Only the rasterising test needs this face, and it skips itself on machines where the file is not
// installed.
constexpr const char* FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
} // namespace

TEST(FontWriter, CodeListsAreParsedOnceEachAndCheckedWhole)
{
    struct SCase
    {
        std::vector<std::string> m_asRanges;
        bool m_bOk;
        std::u16string m_strCodes;
    };
    // The first case shows that codes keep the order in which they first appear: 97-99 gives
    // "abc", 98 is already there and is dropped, and 36 adds "$" at the end although it is the
    // smallest. Refused are zero, a range that runs backwards, a number too large for 16 bits,
    // trailing letters and an empty entry.
    const SCase aCases[] = {
        {{"97-99", "98", "36"}, true, u"abc$"},
        {{"1040-1041"}, true, u"\x0410\x0411"},
        {{"0"}, false, u""},
        {{"99-97"}, false, u""},
        {{"65536"}, false, u""},
        {{"12x"}, false, u""},
        {{""}, false, u""},
    };
    for (const SCase& c : aCases)
    {
        std::vector<char16_t> aCodes;
        std::string sError;
        // The first range labels a failure, so each case needs at least one entry in its list.
        EXPECT_EQ(DataTool::ParseFontCodes(c.m_asRanges, aCodes, sError), c.m_bOk) << c.m_asRanges[0];
        if (c.m_bOk)
        {
            EXPECT_EQ(std::u16string(aCodes.begin(), aCodes.end()), c.m_strCodes);
        }
        else
        {
            EXPECT_FALSE(sError.empty());
        }
    }
}

TEST(FontWriter, TheAtlasHoldsEveryGlyphApartWithTheQuestionMarkFirst)
{
    if (!std::filesystem::exists(FACE))
        GTEST_SKIP() << "no DejaVu face";
    std::vector<char16_t> aCodes;
    std::string sError;
    ASSERT_TRUE(DataTool::ParseFontCodes({"32-126", "1046"}, aCodes, sError)) << sError;
    DataTool::SFontAtlas atlas;
    ASSERT_TRUE(DataTool::RasteriseFont(FACE, 13, aCodes, atlas, sError)) << sError;
    EXPECT_EQ(atlas.m_nWidth, 256u);
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64.
    EXPECT_EQ(atlas.m_nHeight & (atlas.m_nHeight - 1), 0u); // a power of two
    // The space gets no glyph of its own, so its width has to be carried by the atlas.
    EXPECT_GT(atlas.m_nSpaceWidth, 0u);
    EXPECT_GE(atlas.m_nLineDistance, 2u);
    ASSERT_FALSE(atlas.m_aGlyphs.empty());
    // In code order "!" would come first, so the writer has to move the question mark to the
    // front.
    EXPECT_EQ(atlas.m_aGlyphs[0].m_Code, u'?');
    // 95 printable codes without the space and the double quote, and the Cyrillic letter.
    EXPECT_EQ(atlas.m_aGlyphs.size(), 94u);
    uint32_t nCoverage = 0;
    for (size_t i = 0; i < atlas.m_aGlyphs.size(); ++i)
    {
        const DataTool::SFontGlyph& g = atlas.m_aGlyphs[i];
        EXPECT_NE(g.m_Code, u' ');
        EXPECT_NE(g.m_Code, u'"');
        EXPECT_LT(g.m_nX1, g.m_nX2);
        EXPECT_LE(g.m_nX2, atlas.m_nWidth);
        EXPECT_LE(g.m_nY2, atlas.m_nHeight);
        // Only neighbours in the same row are compared; a glyph that opens a new row has another
        // top edge.
        if (i > 0 && atlas.m_aGlyphs[i - 1].m_nY1 == g.m_nY1)
        {
            EXPECT_EQ(g.m_nX1, atlas.m_aGlyphs[i - 1].m_nX2 + 1); // one empty pixel between glyphs
        }
    }
    // Each pixel takes four bytes. The colour is white throughout, and the glyph's shape lies in
    // the fourth byte alone.
    for (size_t p = 0; p < atlas.m_aPixels.size(); p += 4)
    {
        EXPECT_EQ(atlas.m_aPixels[p] & atlas.m_aPixels[p + 1] & atlas.m_aPixels[p + 2], 255) << p; // white
        nCoverage += atlas.m_aPixels[p + 3];
    }
    EXPECT_GT(nCoverage, 0u);
    // The gap columns stay empty.
    const DataTool::SFontGlyph& first = atlas.m_aGlyphs[0];
    // X2 is the column just past the glyph, so it is the gap itself, and its alpha must be 0 on
    // each of the glyph's lines.
    for (uint32_t y = first.m_nY1; y < first.m_nY2; ++y)
        EXPECT_EQ(atlas.m_aPixels[(y * atlas.m_nWidth + first.m_nX2) * 4 + 3], 0) << y;
}

TEST(FontWriter, TheBlockReadsBackAsTheGameReadsIt)
{
    // The atlas is filled by hand and has no pixels, so this test runs without any font file.
    DataTool::SFontAtlas atlas;
    atlas.m_nSpaceWidth = 4;
    atlas.m_nLineDistance = 2;
    atlas.m_aGlyphs = {
        {u'?', 0, 0, 7, 15}, {u'\\', 8, 0, 12, 15}, {u'#', 13, 0, 20, 15}, {u'\x0416', 21, 0, 30, 15}};
    std::u16string sText =
        u"\xFEFF" + DataTool::FormatFontBlock("UI", "Russian", "Fonts\\UI-Russian.tga", atlas);
    const std::string sPath = (std::filesystem::temp_directory_path() / "castelon-fontblock.dat").string();
    // Binary mode matters: a text mode that adds a byte at line ends would shift the two-byte
    // characters that follow.
    FILE* f = std::fopen(sPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(sText.data(), sizeof(char16_t), sText.size(), f);
    // Closing writes out what is still buffered, so it has to come before the load.
    std::fclose(f);
    CTextTree document;
    ASSERT_TRUE(document.Load(sPath.c_str(), CTextTree::ttREAD)) << document.GetLastError();
    std::filesystem::remove(sPath);
    const CTextTreeNode* pFont = document.GetChild("Font", 0);
    ASSERT_NE(pFont, nullptr);
    EXPECT_STREQ(pFont->GetString("Name", 0, ""), "UI");
    EXPECT_STREQ(pFont->GetString("Texture", 0, ""), "Fonts\\UI-Russian.tga");
    // The fallbacks, -1 here and 999 below, differ from the expected values, so a missing key
    // fails instead of passing by chance.
    EXPECT_EQ(pFont->GetInt("SpaceWidth", 0, -1), 4);
    EXPECT_EQ(pFont->GetInt("LineDistance", 0, -1), 2);
    ASSERT_EQ(pFont->GetCount("Char"), 4);
    for (int i = 0; i < 4; ++i)
    {
        const CTextTreeNode* pChar = pFont->GetChild("Char", i);
        EXPECT_EQ(pChar->GetStringW("Code", 0, u"")[0], atlas.m_aGlyphs[i].m_Code) << i;
        EXPECT_EQ(pChar->GetUInt("X1", 0, 999), atlas.m_aGlyphs[i].m_nX1) << i;
        EXPECT_EQ(pChar->GetUInt("X2", 0, 999), atlas.m_aGlyphs[i].m_nX2) << i;
        EXPECT_EQ(pChar->GetUInt("Y2", 0, 999), 15u) << i;
    }
}
