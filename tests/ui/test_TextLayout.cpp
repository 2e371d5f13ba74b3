// Text blocks: breaking lines by width, words, punctuation and the tolerance of the language,
// alignment modes and their control codes, the justified paragraph, tabs, colour across lines, and
// the bounds that keep any text finite.

#include "support/GuiTestBed.h"

#include "core/CStringTable.h"
#include "core/CoreServices.h"
#include "ui/TextTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// One drawn line: where its first glyph sits, how many glyphs, and where the last one starts.
struct SLine
{
    int32_t m_nX, m_nY;
    size_t m_nGlyphs;
    int32_t m_nLastX;
    bool operator==(const SLine& o) const
    {
        return m_nX == o.m_nX && m_nY == o.m_nY && m_nGlyphs == o.m_nGlyphs && m_nLastX == o.m_nLastX;
    }
};

std::ostream& operator<<(std::ostream& os, const SLine& l)
{
    return os << "(" << l.m_nX << "," << l.m_nY << " n" << l.m_nGlyphs << " last " << l.m_nLastX << ")";
}

class TextLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Bed.LoadFixtureFont(m_Font)); }

    // The block drawn at the origin; each draw is one line (the fixture's lines fit one batch).
    std::vector<SLine> Lines(const std::u16string& strText, int32_t nWidth, int32_t nMode)
    {
        m_Bed.m_Recorder.Clear();
        m_Bed.Manager().DrawWrappedText({0, 0, nWidth, 1000}, strText, m_Font, 0xFFFFFFFF, nMode);
        std::vector<SLine> aLines;
        for (const CGuiDrawRecorder::SDraw& draw : m_Bed.m_Recorder.m_aDraws)
        {
            const std::vector<SGUIVertex>& v = draw.m_aVertices;
            // The top-left corner, back from the half-pixel offset and the half line distance.
            aLines.push_back({static_cast<int32_t>(v[3].m_fX + 0.5f),
                              static_cast<int32_t>(v[3].m_fY + 0.5f) - 2, v.size() / 4,
                              static_cast<int32_t>(v[v.size() - 1].m_fX + 0.5f)});
        }
        return aLines;
    }
    int32_t Height(const std::u16string& strText, int32_t nWidth, int32_t nMode)
    {
        int32_t nHeight = -1;
        m_Bed.m_Recorder.Clear();
        m_Bed.Manager().DrawWrappedText({0, 0, nWidth, 1000}, strText, m_Font, 0xFFFFFFFF, nMode, &nHeight);
        EXPECT_TRUE(m_Bed.m_Recorder.m_aDraws.empty()); // measuring draws nothing
        return nHeight;
    }

    CGuiTestBed m_Bed;
    CGUIFont m_Font; // glyphs 8 + 1 wide, lines 12 + 4 high, space 5
};
} // namespace

TEST_F(TextLayoutTest, LinesBreakByWidthWordsAndPunctuation)
{
    const std::u16string a19(19, u'a');
    struct SCase
    {
        const char* m_pszWhat;
        std::u16string m_strText;
        int32_t m_nWidth;
        int32_t m_nMode;
        std::vector<SLine> m_aLines;
        int32_t m_nHeight;
    };
    const SCase aCases[] = {
        {"a long word is split",
         u"aaaaaaaaaa",
         40,
         gtmLEFT,
         {{0, 0, 4, 27}, {0, 16, 4, 27}, {0, 32, 2, 9}},
         48},
        {"a short trailing word moves", a19 + u" bbb", 185, gtmLEFT, {{0, 0, 19, 162}, {0, 16, 3, 18}}, 32},
        // However much of the line it takes, a word that fits a line of its own is never cut.
        {"a long word moves whole", u"aa bbbbbbbbbb", 100, gtmLEFT, {{0, 0, 2, 9}, {0, 16, 10, 81}}, 32},
        {"a hyphen may end a line", u"aaaa-bbbb", 60, gtmLEFT, {{0, 0, 5, 36}, {0, 16, 4, 27}}, 32},
        // The second word would end just before a full stop that does not fit: it moves with it.
        {"a full stop never starts a line", u"aaa aaaa.", 70, gtmLEFT, {{0, 0, 3, 18}, {0, 16, 5, 36}}, 32},
        {"line breaks", u"ab\ncd", 200, gtmLEFT, {{0, 0, 2, 9}, {0, 16, 2, 9}}, 32},
        // An empty line adds the font's line height; empty lines in a row count once.
        {"an empty line", u"ab\n\ncd", 200, gtmLEFT, {{0, 0, 2, 9}, {0, 28, 2, 9}}, 44},
        {"right", u"ab", 100, gtmRIGHT, {{82, 0, 2, 91}}, 16},
        {"centred", u"ab", 100, gtmCENTER, {{41, 0, 2, 50}}, 16},
        {"codes switch the mode",
         u"\x0B"
         u"ab\n\x07"
         u"ab\n\x08"
         u"ab",
         100,
         gtmLEFT,
         {{82, 0, 2, 91}, {41, 16, 2, 50}, {0, 32, 2, 9}},
         48},
        {"a tab reaches the next stop", u"a\tb", 200, gtmLEFT, {{0, 0, 2, 79}}, 16},
        // The tab's room counts for wrapping: "bbbb" after it does not run past the edge.
        {"text after a tab wraps", u"a\tbbbb", 100, gtmLEFT, {{0, 0, 3, 88}, {0, 16, 2, 9}}, 32},
        // A glyph wider than the block goes on a line of its own instead of breaking for ever.
        {"narrower than a glyph", u"ab", 5, gtmLEFT, {{0, 0, 1, 0}, {0, 16, 1, 0}}, 32},
        {"empty", u"", 100, gtmLEFT, {}, 0},
    };
    for (const SCase& c : aCases)
    {
        EXPECT_EQ(Lines(c.m_strText, c.m_nWidth, c.m_nMode), c.m_aLines) << c.m_pszWhat;
        EXPECT_EQ(Height(c.m_strText, c.m_nWidth, c.m_nMode), c.m_nHeight) << c.m_pszWhat;
    }
}

TEST_F(TextLayoutTest, AJustifiedParagraphIsIndentedAndSpreadButItsLastLineIsNot)
{
    // A block that fits on one line is drawn left-aligned without indent.
    EXPECT_EQ(Lines(u"ab cd", 200, gtmJUSTIFY), (std::vector<SLine>{{0, 0, 4, 32}}));
    // Wrapped: the first line indented three spaces and justified to the rest of the width (its one
    // space takes the 8 spare pixels), the middle line spread to the width, the last one as it is.
    const std::vector<SLine> aExpected = {{15, 0, 8, 91}, {0, 16, 8, 91}, {0, 32, 8, 68}};
    EXPECT_EQ(Lines(u"aaaa bbbb cccc dddd aaaa bbbb", 100, gtmJUSTIFY), aExpected);
    const std::vector<CGuiDrawRecorder::SDraw>& draws = m_Bed.m_Recorder.m_aDraws;
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_FLOAT_EQ(draws[0].m_aVertices[4 * 4 + 3].m_fX, 64 - 0.5f); // "bbbb" after 15 + 36 + 5 + 8
    // A line break starts a new paragraph, indented again.
    const std::vector<SLine> aParagraphs = Lines(u"aaaa bbbb cccc\naaaa bbbb cccc", 100, gtmJUSTIFY);
    ASSERT_EQ(aParagraphs.size(), 4u);
    EXPECT_EQ(aParagraphs[2].m_nX, 15);
    // Code 12 turns justification on with its indent in the middle of a left-aligned block.
    const std::vector<SLine> aCoded = Lines(u"ab\n\x0C"
                                            u"aaaa bbbb cccc dddd",
                                            100, gtmLEFT);
    ASSERT_GE(aCoded.size(), 2u);
    EXPECT_EQ(aCoded[1].m_nX, 15);
}

TEST_F(TextLayoutTest, TheBreakToleranceFollowsTheLanguage)
{
    EXPECT_EQ(CGUIManager::GetBreakTolerance("Japanese"), 0.05f);
    EXPECT_EQ(CGUIManager::GetBreakTolerance("chinese"), 0.05f);
    EXPECT_EQ(CGUIManager::GetBreakTolerance("Russian"), 1.0f);
    EXPECT_EQ(CGUIManager::GetBreakTolerance(""), 1.0f);

    // "bbb" is 3 characters past the last space of a 21-character line: it moves in any language
    // written with spaces, but not within 0.05 of the line.
    const std::u16string strText = std::u16string(19, u'a') + u" bbb";
    const std::string sPath = m_Bed.m_Folder / "Strings.dat";
    FILE* f = std::fopen(sPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("Key { Japanese = \"x\" }\n", f);
    std::fclose(f);
    CStringTable table;
    ASSERT_TRUE(table.Load(sPath.c_str(), nullptr, "Japanese"));
    CStringTable* pSaved = g_pStringTable;
    g_pStringTable = &table;
    const std::vector<SLine> aLines = Lines(strText, 185, gtmLEFT);
    g_pStringTable = pSaved;
    EXPECT_EQ(aLines, (std::vector<SLine>{{0, 0, 20, 176}, {0, 16, 2, 9}}));
}

// The spans a layout reports are the lines it draws: each from where the last one was cut (a
// dropped space included) to its own cut.
TEST_F(TextLayoutTest, TheLinesSpansFollowTheCuts)
{
    std::vector<SGUITextSpan> aSpans;
    int32_t nHeight = 0;
    m_Bed.Manager().DrawWrappedText({0, 0, 100, 0}, u"aa bbbbbbbbbb\ncc", m_Font, 0, gtmLEFT, &nHeight, false,
                                    &aSpans);
    ASSERT_EQ(aSpans.size(), 3u);
    EXPECT_EQ(aSpans[0].m_nBegin, 0u);
    EXPECT_EQ(aSpans[0].m_nEnd, 2u);
    EXPECT_EQ(aSpans[1].m_nBegin, 2u);
    EXPECT_EQ(aSpans[1].m_nEnd, 13u);
    EXPECT_EQ(aSpans[2].m_nBegin, 14u);
    EXPECT_EQ(aSpans[2].m_nEnd, 16u);
}

TEST_F(TextLayoutTest, ColourCarriesAcrossLinesAndLongTextStaysBounded)
{
    m_Bed.m_Recorder.Clear();
    m_Bed.Manager().DrawWrappedText({0, 0, 40, 100},
                                    u"\x01"
                                    u"255,0,0\x01"
                                    u"aaaa aaaa",
                                    m_Font, 0xFFFFFFFF, gtmLEFT);
    ASSERT_EQ(m_Bed.m_Recorder.m_aDraws.size(), 2u);
    EXPECT_EQ(m_Bed.m_Recorder.m_aDraws[1].m_aVertices[0].m_dwColor, 0xFFFF0000u);
    // An unclosed colour block takes the rest of the text with it, and nothing is read past it.
    EXPECT_EQ(Height(u"ab\x01"
                     u"255,0",
                     100, gtmLEFT),
              16);

    // One line of 12,000 characters: the line buffer keeps 10,000, drawn in batches the ring holds.
    m_Bed.m_Recorder.Clear();
    m_Bed.Manager().DrawWrappedText({0, 0, 1000000, 100}, std::u16string(12000, u'a'), m_Font, 0xFFFFFFFF,
                                    gtmJUSTIFY);
    size_t nGlyphs = 0;
    for (const CGuiDrawRecorder::SDraw& draw : m_Bed.m_Recorder.m_aDraws)
        nGlyphs += draw.m_aVertices.size() / 4;
    EXPECT_EQ(nGlyphs, CGUIManager::MAX_WRAP_LINE);
    for (const CGuiDrawRecorder::SLock& lock : m_Bed.m_Recorder.m_aLocks)
        EXPECT_LE(lock.m_nCount, CGUIManager::MAX_VERTICES);
}

// A table of tab-split cells: laid out as it is, a cell wider than a tab stop pushes the rest of
// its row out of line; aligned for the font, every column's first glyph stands at the same x in
// every row, however wide the cells before it, and the cells themselves are unchanged.
TEST_F(TextLayoutTest, AlignedTabColumnsStartAtTheSameStopInEveryRow)
{
    const std::vector<std::vector<std::u16string>> aCells = {
        {u"Player", u"Result", u"Units"},
        {u"Bartholomew", u"won", u"12"},
        {u"Al", u"lostlostlost", u"3"},
        {u"Computer", u"lost", u"12345"},
    };
    std::u16string strTable;
    for (const std::vector<std::u16string>& aRow : aCells)
    {
        for (size_t c = 0; c < aRow.size(); ++c)
            strTable += (c > 0 ? u"\t" : u"") + aRow[c];
        strTable += u"\n";
    }
    // The x of each cell's first glyph, row by row (the cells hold no spaces, which draw nothing).
    const auto CellStarts = [&](const std::u16string& strText)
    {
        m_Bed.m_Recorder.Clear();
        m_Bed.Manager().DrawWrappedText({0, 0, 2000, 1000}, strText, m_Font, 0xFFFFFFFF, gtmLEFT);
        std::vector<std::vector<int32_t>> aStarts;
        const std::vector<CGuiDrawRecorder::SDraw>& draws = m_Bed.m_Recorder.m_aDraws;
        for (size_t r = 0; r < draws.size() && r < aCells.size(); ++r)
        {
            aStarts.emplace_back();
            size_t nGlyph = 0;
            for (const std::u16string& strCell : aCells[r])
            {
                aStarts.back().push_back(
                    static_cast<int32_t>(draws[r].m_aVertices[4 * nGlyph + 3].m_fX + 0.5f));
                nGlyph += strCell.size();
            }
        }
        return aStarts;
    };
    const std::vector<std::vector<int32_t>> aRaw = CellStarts(strTable);
    ASSERT_EQ(aRaw.size(), aCells.size());
    EXPECT_NE(aRaw[1][1], aRaw[0][1]) << "unaligned, the long name pushes its row";

    const std::u16string strAligned = AlignTabColumns(strTable, m_Font);
    std::u16string strWithoutTabs;
    for (const char16_t c : strAligned)
        if (c != u'\t')
            strWithoutTabs += c;
    std::u16string strRawWithoutTabs;
    for (const char16_t c : strTable)
        if (c != u'\t')
            strRawWithoutTabs += c;
    EXPECT_EQ(strWithoutTabs, strRawWithoutTabs) << "only tabs are added";
    const std::vector<std::vector<int32_t>> aStarts = CellStarts(strAligned);
    ASSERT_EQ(aStarts.size(), aCells.size());
    // A tab advances by whole spaces (5): a column stands at its stop (75 apart) and less than a
    // space past it in every row. Each column starts past the widest cell before it:
    // "Bartholomew" (99) and "lostlostlost" (108) take two stops.
    const std::vector<int32_t> aStops = {0, 2, 4};
    for (size_t r = 0; r < aStarts.size(); ++r)
        for (size_t c = 0; c < aStops.size(); ++c)
        {
            EXPECT_EQ(aStarts[r][c] / 75, aStops[c]) << "row " << r << ", column " << c;
            EXPECT_LT(aStarts[r][c] % 75, 5) << "row " << r << ", column " << c;
        }
}

// A cell cut to a column: whole while it fits, else the longest beginning that fits beside an
// ellipsis, without the spaces before it; the ellipsis alone when not even one letter fits.
TEST_F(TextLayoutTest, ACellWiderThanItsColumnIsCutWithAnEllipsis)
{
    const auto Width = [&](std::u16string_view str) { return m_Font.MeasureText(str).m_nWidth; };
    const struct
    {
        std::u16string_view m_strText;
        int32_t m_nWidth;
        std::u16string_view m_strCut;
    } aCases[] = {
        {u"Bartholomew", 1000, u"Bartholomew"},
        {u"Bartholomew", Width(u"Bartholomew"), u"Bartholomew"},
        {u"Bartholomew", Width(u"Bartholomew") - 1, u"Bartholom\u2026"},
        {u"Bartholomew", Width(u"Barth\u2026"), u"Barth\u2026"},
        {u"Bartholomew", Width(u"Bartho\u2026") - 1, u"Barth\u2026"},
        {u"Al Bundy", Width(u"Al \u2026"), u"Al\u2026"},
        {u"Bartholomew", Width(u"B\u2026") - 1, u"\u2026"},
        {u"Bartholomew", 0, u"\u2026"},
        {u"", 0, u""},
    };
    for (const auto& c : aCases)
    {
        const std::u16string strCut = CutToWidth(c.m_strText, m_Font, c.m_nWidth);
        EXPECT_EQ(strCut, c.m_strCut) << "width " << c.m_nWidth;
        if (strCut.size() > 1)
        {
            EXPECT_LE(Width(strCut), c.m_nWidth) << "width " << c.m_nWidth;
        }
    }
}
