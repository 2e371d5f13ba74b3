// Fonts: loading from font documents (and refusing what is wrong in them), the first glyph standing
// for every code without one, and measuring text with its control codes.

#include "support/GuiTestBed.h"

#include "core/CTextTree.h"
#include "ui/CGUIFont.h"

#include <gtest/gtest.h>

namespace
{
class GUIFontTest : public ::testing::Test
{
protected:
    CGuiTestBed m_Bed;
};
} // namespace

TEST_F(GUIFontTest, TheFirstGlyphDrawsEveryCodeWithoutItsOwn)
{
    CGUIFont font;
    ASSERT_TRUE(m_Bed.LoadFixtureFont(font));
    ASSERT_NE(font.GetTexture(), nullptr);
    EXPECT_TRUE(font.HasDefault());
    EXPECT_TRUE(font.HasGlyph(u'a'));
    EXPECT_TRUE(font.HasGlyph(u' ')); // the space has an advance, not a glyph
    for (char16_t code : {u'z', u'\x0416', char16_t(0xFFFF), char16_t(0)})
    {
        EXPECT_FALSE(font.HasGlyph(code)) << int(code);
        EXPECT_EQ(font.GetGlyphUV(code).m_fU1, font.GetGlyphUV(u'?').m_fU1) << int(code);
        EXPECT_EQ(font.GetGlyphSize(code).m_nWidth, 8) << int(code);
    }
    // Later glyphs keep their own place: 'b' is the third 8-pixel cell of the 64-pixel texture.
    EXPECT_FLOAT_EQ(font.GetGlyphUV(u'b').m_fU1, 16.0f / 64.0f);
    EXPECT_FLOAT_EQ(font.GetGlyphUV(u'b').m_fV2, 12.0f / 16.0f);
    EXPECT_EQ(font.GetMaxWidth(), 8);
    EXPECT_EQ(font.GetMaxHeight(), 12);
    EXPECT_EQ(font.GetSpaceWidth(), 5);
    EXPECT_EQ(font.GetLineDistance(), 4);
    EXPECT_EQ(font.GetCharDistance(), 1);
}

TEST_F(GUIFontTest, LoadFindsTheBlockByNameAndLanguage)
{
    const std::string sOther =
        "Font { Name = \"Menu\"  Language = \"English\"  SpaceWidth = \"9\"  Texture = \"" +
        std::string(CGuiTestBed::FIXTURE_TEXTURE) +
        "\"  Char { Code = \"a\"  X1 = \"0\"  Y1 = \"0\"  X2 = \"3\"  Y2 = \"3\" } }\n";
    CTextTree first, second;
    ASSERT_TRUE(m_Bed.OpenDocument(sOther, first));
    ASSERT_TRUE(m_Bed.OpenDocument(CGuiTestBed::FixtureFontDocument(), second));
    const CTextTreeNode* apDocuments[2] = {&first, &second};
    struct SCase
    {
        const char* m_pszName;
        const char* m_pszLanguage;
        bool m_bFound;
        int32_t m_nSpaceWidth;
    };
    const SCase aCases[] = {
        {"UI", "English", true, 5},    // found in the second document
        {"ui", "RUSSIAN", true, 5},    // names and languages in any case, the second language value
        {"Menu", "English", true, 9},  // the first document
        {"Menu", "Russian", false, 0}, // no block of that language
        {"UISmall", "English", false, 0},
    };
    for (const SCase& c : aCases)
    {
        CGUIFont font;
        EXPECT_EQ(font.Load(c.m_pszName, c.m_pszLanguage, apDocuments, 2), c.m_bFound) << c.m_pszName;
        EXPECT_EQ(font.GetSpaceWidth(), c.m_nSpaceWidth) << c.m_pszName;
        EXPECT_EQ(font.HasDefault(), c.m_bFound) << c.m_pszName;
    }
}

// A font document is outside data: bad glyph blocks are skipped, numbers past 65,535 refused.
TEST_F(GUIFontTest, BadBlocksOfAFontDocumentAreSkippedOrRefused)
{
    struct SCase
    {
        const char* m_pszExtra;
        bool m_bLoads;
        char16_t m_Code; // a code the extra text tries to set
        bool m_bHasGlyph;
    };
    const SCase aCases[] = {
        {"Char { Code = \"e\"  X1 = \"40\"  Y1 = \"0\"  X2 = \"48\"  Y2 = \"12\" }", true, u'e', true},
        {"Char { Code = \"e\"  X1 = \"40\"  Y1 = \"0\"  X2 = \"40\"  Y2 = \"12\" }", true, u'e',
         false}, // empty
        {"Char { Code = \"e\"  X1 = \"48\"  Y1 = \"0\"  X2 = \"40\"  Y2 = \"12\" }", true, u'e',
         false}, // reversed
        {"Char { Code = \"e\"  X1 = \"60\"  Y1 = \"0\"  X2 = \"68\"  Y2 = \"12\" }", true, u'e',
         false}, // past the texture
        {"Char { Code = \"e\"  X1 = \"-8\"  Y1 = \"0\"  X2 = \"8\"  Y2 = \"12\" }", true, u'e',
         false}, // negative
        {"Char { Code = \"e\"  X1 = \"0\"  Y1 = \"0\"  X2 = \"70000\"  Y2 = \"12\" }", true, u'e', false},
        {"Char { Code = \"e\"  X1 = \"0\"  Y1 = \"0\"  X2 = \"8\" }", true, u'e', false}, // a corner missing
        {"Char { Code = \"\"  X1 = \"0\"  Y1 = \"0\"  X2 = \"8\"  Y2 = \"12\" }", true, u'\0', false},
        {"Char { X1 = \"0\"  Y1 = \"0\"  X2 = \"8\"  Y2 = \"12\" }", true, u'\0', false},
        {"SpaceWidth = 65536", false, u'a', false},
        {"LineDistance = 4294967297", false, u'a', false},
        {"CharDistance = -1", false, u'a', false},
    };
    for (const SCase& c : aCases)
    {
        // Only an attribute's first value counts: a spoiled distance replaces the fixture's own.
        std::string sDocument = CGuiTestBed::FixtureFontDocument(std::string("    ") + c.m_pszExtra + "\n");
        if (std::string(c.m_pszExtra).rfind("Char {", 0) != 0)
        {
            const std::string sName =
                std::string(c.m_pszExtra).substr(0, std::string(c.m_pszExtra).find(' '));
            const size_t nAt = sDocument.find("    " + sName + " = ");
            if (nAt != std::string::npos)
                sDocument.erase(nAt, sDocument.find('\n', nAt) - nAt + 1);
        }
        CTextTree document;
        ASSERT_TRUE(m_Bed.OpenDocument(sDocument, document)) << c.m_pszExtra;
        const CTextTreeNode* apDocuments[1] = {&document};
        CGUIFont font;
        EXPECT_EQ(font.Load("UI", "English", apDocuments, 1), c.m_bLoads) << c.m_pszExtra;
        EXPECT_EQ(font.HasGlyph(c.m_Code) && c.m_Code != u'\0', c.m_bHasGlyph) << c.m_pszExtra;
        if (c.m_bLoads)
        {
            EXPECT_EQ(font.GetGlyphSize(u'z').m_nWidth, 8) << c.m_pszExtra; // the sound glyphs stand
        }
    }
}

TEST_F(GUIFontTest, MeasureTextFollowsTheControlCodes)
{
    CGUIFont font;
    ASSERT_TRUE(m_Bed.LoadFixtureFont(font));
    struct SCase
    {
        const char16_t* m_pszText;
        bool m_bNoTrailing;
        int32_t m_nWidth;
        int32_t m_nHeight;
    };
    const SCase aCases[] = {
        {u"ab\ncd", false, 18, 32}, // two lines of 8 + 1 per glyph, 12 + 4 each
        {u"ab\ncd", true, 18, 28},
        {u"", false, 0, 0},
        {u"a b", false, 23, 16},
        {u"    \tz", false, 84, 16}, // four spaces reach 20; the tab goes on to 75
        {u"\x07\x08\x0B\x0C\x0D"
         u"a",
         false, 9, 16}, // alignment and tooltip codes have no width
        {u"a\x01"
         u"255,0,0\x01"
         u"b",
         false, 18, 16}, // a colour block has no width
        {u"a\x01"
         u"255,0,0bbbb",
         false, 9, 16}, // an unclosed block ends the text
        {u"\n", false, 0, 4},
    };
    for (const SCase& c : aCases)
    {
        const SGUITextSize size = font.MeasureText(c.m_pszText, c.m_bNoTrailing);
        EXPECT_EQ(size.m_nWidth, c.m_nWidth) << std::u16string(c.m_pszText).size();
        EXPECT_EQ(size.m_nHeight, c.m_nHeight) << std::u16string(c.m_pszText).size();
    }
    EXPECT_EQ(font.GetTabAdvance(20), 55);
    EXPECT_EQ(font.GetTabAdvance(75), 75);
    // A space width of 0 gives a tab no advance rather than a division by zero.
    CGUIFont empty;
    empty.Init(static_cast<IDirect3DTexture9*>(nullptr), 0);
    EXPECT_EQ(empty.GetTabAdvance(20), 0);
    EXPECT_EQ(empty.MeasureText(u"\t\t").m_nWidth, 0);
}

// The sample data's six fonts in both languages: every one found, '?' first, the letters of its
// language present.
TEST(GUIFont, TheSampleFontsLoadInEitherLanguage)
{
    for (const char* pszLanguage : {"English", "Russian"})
    {
        CGuiTestBed bed;
        bed.Settings().SetString("Language", pszLanguage);
        CGUIManager& manager = bed.Manager();
        manager.Init();
        const bool bRussian = std::string(pszLanguage) == "Russian";
        for (int32_t i = 0; i < CGUIManager::FONT_COUNT; ++i)
        {
            const CGUIFont& font = manager.GetFont(i);
            const std::string sName = CGUIManager::s_apszFontNames[i];
            ASSERT_TRUE(font.HasDefault()) << pszLanguage << " " << sName;
            EXPECT_EQ(manager.FindFont(sName), &font);
            EXPECT_EQ(font.GetGlyphUV(u'?').m_fU1, 0.0f) << sName;
            EXPECT_TRUE(font.HasGlyph(u'7')) << sName;
            EXPECT_GT(font.GetSpaceWidth(), 0) << sName;
            const bool bNumbers = sName.find("Numbers") != std::string::npos;
            EXPECT_EQ(font.HasGlyph(u'A'), !bNumbers) << sName;
            EXPECT_EQ(font.HasGlyph(u'\x0416'), bRussian && !bNumbers) << sName;
            EXPECT_EQ(font.HasGlyph(u'%'), sName == "UISmallNumbers" || !bNumbers) << sName;
        }
    }
}
