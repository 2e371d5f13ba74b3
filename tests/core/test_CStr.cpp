/*
 * Pins the behaviour of CStr, a string that counts its own length, and of the free functions for
 * hashing, caseless comparison and formatting. Fixed hash values are checked at compile time and
 * again at run time; then inputs paired with expected results go through construction, comparison,
 * number parsing, editing, path splitting and reading from memory. The tests share no objects, but
 * the locale test changes a process-wide setting and has to put it back. Recurring edge cases are
 * null and empty text, NULs inside a string, bytes above 0x7F and positions out of range.
 */
#include "core/CStr.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The hash is part of saved games: these values must never change.
static_assert(HashString("a") == 97);
// The values fit a running hash that is shifted left by two and XORed with the next character: 97
// << 2 is 388, and 388 ^ 98 is 486.
static_assert(HashString("ab") == 486);
// Long enough to pass 16 bits, so the fold of the upper half shows: 0x137910 ^ 0x13 is 0x137903,
// which is 1276163.
static_assert(HashString("SaveLoad") == 1276163);
// Stays below 65536, where folding in the upper half changes nothing.
static_assert(HashString("CApp1") == 21937);

TEST(HashString, KnownValues)
{
    struct SCase
    {
        const char* m_pText;
        uint32_t m_nHash;
    };
    const SCase aCases[] = {
        {"", 0},
        {"a", 97},
        {"ab", 486},
        {"SaveLoad", 1276163},
        {"CApp1", 21937},
        // A byte above 0x7F enters as a negative value: -64, then -64 ^ (-64 >> 16) = 63.
        {"\xC0", 63},
        // Long enough for the shifts to wrap many times, mixed with high bytes.
        {"Data\\Textures\\Grass_Summer_01.dds", 0x70D175C6u},
        {"\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0", 0x00CF7C9Cu},
    };
    for (const SCase& c : aCases)
    {
        // Both routes must agree for text without a NUL; the next test shows where they part.
        EXPECT_EQ(HashString(c.m_pText), c.m_nHash) << c.m_pText;
        EXPECT_EQ(CStr(c.m_pText).GetHash(), c.m_nHash) << c.m_pText;
    }
    EXPECT_EQ(HashString(nullptr), 0u);
}

TEST(HashString, GetHashCoversEmbeddedNul)
{
    // GetHash runs over the stored length, HashString stops at the NUL.
    CStr withNul(0x00006261u); // "a", "b", NUL, NUL
    // The 32-bit constructor stores four characters, lowest byte first, and keeps all of them, so
    // NULs count towards the length.
    EXPECT_EQ(withNul.GetLength(), 4);
    EXPECT_NE(withNul.GetHash(), HashString("ab"));
    EXPECT_EQ(withNul.GetHash(), HashBytes("ab\0\0", 4));
}

TEST(CStr, Construction)
{
    const CStr fromNull(static_cast<const char*>(nullptr));
    const CStr fromEmpty("");
    // Null and "" must lead to the same state, with GetString giving a terminated empty text and
    // not null.
    for (const CStr* p : {&fromNull, &fromEmpty})
    {
        EXPECT_EQ(p->GetLength(), 0);
        EXPECT_STREQ(p->GetString(), "");
        EXPECT_EQ(p->GetAt(0), '\0');
        EXPECT_EQ(p->GetInt(), 0);
        EXPECT_EQ(p->GetHash(), 0u);
    }
    EXPECT_EQ(CStr('x'), "x");
    // Lowest byte first: 0x47 is G, 0x4F is O, 0x54 is T and 0x20 is the blank.
    EXPECT_EQ(CStr(0x20544F47u), "GOT ");
    // A null format means plain decimal, unlike the empty format below, which yields no text.
    EXPECT_EQ(CStr(42, nullptr), "42");
    EXPECT_EQ(CStr(7, "%03d"), "007");
    // An empty result behaves as the empty string.
    EXPECT_TRUE(CStr(7, "").IsEmpty());
    EXPECT_EQ(CStr(7, ""), CStr());

    CStr original("Knight");
    CStr copy(original);
    CStr moved(std::move(original));
    EXPECT_EQ(copy, "Knight");
    EXPECT_EQ(moved, "Knight");
    EXPECT_NE(copy.GetString(), moved.GetString()); // copies own their blocks
}

TEST(CStr, Assignment)
{
    CStr s("abc");
    // Self-assignment must not release the block it is about to copy from.
    s = s;
    EXPECT_EQ(s, "abc");
    // Assigning a tail of its own text: the source must be copied before the old block goes.
    s = s.GetString() + 1;
    EXPECT_EQ(s, "bc");
    s = 'q';
    EXPECT_EQ(s, "q");
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    s = "x";
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CStr, Equality)
{
    const CStr empty;
    EXPECT_TRUE(empty == "");
    EXPECT_TRUE(empty == static_cast<const char*>(nullptr));
    EXPECT_TRUE(empty == CStr(""));
    // A prefix must not pass as a match, whichever side is the shorter one.
    EXPECT_FALSE(CStr("abc") == "ab");
    EXPECT_FALSE(CStr("ab") == "abc");
    EXPECT_FALSE(CStr("abc") == CStr("ab"));
    EXPECT_FALSE(CStr("a") == static_cast<const char*>(nullptr));
    EXPECT_FALSE(empty == "a");
    EXPECT_TRUE(CStr("abc") != CStr("abd"));
    // A string holding a NUL is not equal to the C string that stops there.
    EXPECT_FALSE(CStr(0x00006261u) == "ab");

    EXPECT_TRUE(CStr("Grass").EqualNoCase("GRASS"));
    EXPECT_FALSE(CStr("Gras").EqualNoCase("GRASS"));
    EXPECT_TRUE(CStr().EqualNoCase(CStr("")));
    // Only ASCII letters fold: Cyrillic capital and small A differ.
    EXPECT_FALSE(CStr("\xC0").EqualNoCase("\xE0"));
    // '[' is 0x5B and '{' is 0x7B, the same distance of 0x20 as between a capital and its small
    // letter, so folding by that bit alone would wrongly match them.
    EXPECT_FALSE(CStr("[").EqualNoCase("{"));

    // The same rule for plain texts; a shorter text is never equal to a longer one.
    EXPECT_TRUE(EqualNoCaseAscii("LeftUp", "leftup"));
    EXPECT_TRUE(EqualNoCaseAscii("", ""));
    EXPECT_FALSE(EqualNoCaseAscii("Left", "LeftUp"));
    EXPECT_FALSE(EqualNoCaseAscii("LeftUp", "Left"));
    EXPECT_FALSE(EqualNoCaseAscii("\xC0", "\xE0"));
}

TEST(CStr, AtAndSetAt)
{
    CStr s("abc");
    EXPECT_EQ(s.GetAt(2), 'c');
    // Positions at the length or below zero read as NUL, so GetAt alone cannot tell the end from a
    // NUL stored in the text.
    EXPECT_EQ(s.GetAt(3), '\0');
    EXPECT_EQ(s.GetAt(-1), '\0');
    s.SetAt(1, 'X');
    s.SetAt(3, 'Y'); // outside: ignored
    s.SetAt(-1, 'Y');
    EXPECT_EQ(s, "aXc");
}

// Leading white space and one sign are taken, then digits up to the first other character. No
// digits give 0, and a value beyond 32 bits stops at the nearest limit and does not wrap.
TEST(CStr, GetInt)
{
    const std::pair<const char*, int> aCases[] = {
        {"42", 42},
        {"  -12abc", -12},
        {"\t\n+7", 7},
        {"abc", 0},
        {"-", 0},
        {"12 34", 12},
        {"2147483647", 2147483647},
        {"99999999999999999999", INT32_MAX},
        {"-99999999999999999999", INT32_MIN},
    };
    for (const auto& [pText, nValue] : aCases)
        EXPECT_EQ(CStr(pText).GetInt(), nValue) << pText;
}

// Only plain decimal notation counts. The words inf and nan and the hexadecimal form, which strtod
// would accept, give 0 here; an exponent without digits is ignored, so "1e" is 1. The -0.0 row
// compares equal to 0.0 and therefore does not check the sign.
TEST(CStr, GetFloat)
{
    const std::pair<const char*, double> aCases[] = {
        {"", 0.0},       {"1.5", 1.5}, {"  -2.25", -2.25}, {"3.5e2x", 350.0},  {".5", 0.5},
        {"+4", 4.0},     {"abc", 0.0}, {"inf", 0.0},       {"nan", 0.0},       {"0x10", 0.0},
        {"1e-400", 0.0}, {"7.", 7.0},  {"1e", 1.0},        {"-0.000e0", -0.0}, {"12,5", 12.0},
    };
    for (const auto& [pText, dValue] : aCases)
        EXPECT_EQ(CStr(pText).GetFloat(), dValue) << pText;
    // Overflow gives infinity with the sign of the text, while the underflow in the table above
    // gives zero.
    EXPECT_EQ(CStr("1e400").GetFloat(), HUGE_VAL);
    EXPECT_EQ(CStr("-1e400").GetFloat(), -HUGE_VAL);
}

TEST(CStr, NumbersIgnoreTheLocale)
{
    const char* aLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "ru_RU.UTF-8", "ru_RU.utf8", "fr_FR.UTF-8"};
    // The name is copied because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    bool bSet = false;
    // The first locale that can be set stays in force, since the short circuit stops further
    // attempts.
    for (const char* pLocale : aLocales)
        bSet = bSet || std::setlocale(LC_NUMERIC, pLocale) != nullptr;
    if (!bSet)
        GTEST_SKIP() << "no comma-decimal locale installed";
    // A parser that follows the locale would expect a comma here, stop at the point and read 3.
    EXPECT_EQ(CStr("3.5e2x").GetFloat(), 350.0);
    EXPECT_EQ(CStr("  -12abc").GetInt(), -12);
    EXPECT_EQ(FormatWideString(u"%.2f", 1.5), u"1.50");
    // The locale belongs to the whole process, so later tests would inherit it. The checks above
    // are EXPECTs, which carry on after a failure and so still reach this line.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(CStr, Building)
{
    EXPECT_EQ(CStr("ab") + CStr("cd"), "abcd");
    EXPECT_TRUE((CStr() + CStr()).IsEmpty());
    EXPECT_EQ(CStr() + "x", "x");

    CStr s("ab");
    s += "cd";
    s += CStr();
    EXPECT_EQ(s, "abcd");

    const CStr text("Castle");
    // The second number is the end position, not a count, and is itself left out: positions 1, 2
    // and 3 of "Castle" are "ast". An end past the text is cut to the length.
    EXPECT_EQ(text.SubString(1, 4), "ast");
    EXPECT_EQ(text.SubString(3, 100), "tle");
    EXPECT_TRUE(text.SubString(6, 9).IsEmpty());
    EXPECT_TRUE(CStr().SubString(0, 3).IsEmpty());

    CStr inserted("Cale");
    // The new text goes before the given position: "Ca", "st", "le". A position equal to the
    // length appends, as the next insert does.
    inserted.Insert(2, "st");
    EXPECT_EQ(inserted, "Castle");
    inserted.Insert(6, 's');
    EXPECT_EQ(inserted, "Castles");
    inserted.Insert(0, static_cast<const char*>(nullptr));
    EXPECT_EQ(inserted, "Castles");
    CStr single;
    single.Insert(5, 'z'); // on an empty string, whatever the position
    EXPECT_EQ(single, "z");

    CStr deleted("ab");
    deleted.Delete(0);
    EXPECT_EQ(deleted, "b");
    deleted.Delete(1); // outside: nothing
    EXPECT_EQ(deleted, "b");
    deleted.Delete(0);
    EXPECT_TRUE(deleted.IsEmpty());

    CStr lower("MiXeD 12 \xC0");
    lower.MakeLower();
    // Only ASCII letters change; the byte 0xC0 stays even though it is a capital in the code page.
    EXPECT_EQ(lower, "mixed 12 \xC0");
    // Digits, signs, blanks and high bytes are dropped, and the remaining letters keep their case.
    EXPECT_EQ(CStr("a1-B2 c\xE0").GetLetters(), "aBc");
}

// Blanks and tabs go from both ends, but a line feed is not trimmed and shields the blanks behind
// it, so "\n x \n" stays whole.
TEST(CStr, Trim)
{
    const std::pair<const char*, const char*> aCases[] = {
        {"  \t", ""},       {" text ", "text"}, {"\ta b\t", "a b"},
        {"plain", "plain"}, {"", ""},           {"\n x \n", "\n x \n"},
    };
    for (const auto& [pIn, pOut] : aCases)
    {
        CStr s(pIn);
        s.Trim();
        EXPECT_EQ(s, pOut) << '"' << pIn << '"';
    }
    CStr blank("  ");
    blank.Trim();
    EXPECT_EQ(blank.GetLength(), 0);
    // NULs at the end go with the blanks.
    CStr withNul(0x00002061u); // "a", blank, NUL, NUL
    withNul.Trim();
    EXPECT_EQ(withNul, "a");
}

TEST(CStr, FormatCutsAt9999)
{
    const std::string long12000(12000, 'x');
    CStr s;
    // The full result would have 12001 characters, so the exclamation mark falls to the cut as
    // well.
    s.Format("%s!", long12000.c_str());
    EXPECT_EQ(s.GetLength(), 9999);
    EXPECT_EQ(FormatString("%s", long12000.c_str()).size(), 9999u);
    EXPECT_EQ(FormatString("%d-%s", 5, "a"), "5-a");
    // The results are C strings: a NUL from %c ends them.
    EXPECT_EQ(FormatString("a%cb", 0), "a");
    s.Format("a%cb", 0);
    EXPECT_EQ(s, "a");
    EXPECT_EQ(FormatWideString(u"a%cb", 0), u"a");

    const std::u16string wide12000(12000, u'y');
    EXPECT_EQ(FormatWideString(u"%ls", wide12000.c_str()).size(), 9999u);
    // In a wide format %s takes narrow code-page text and converts it (0xC4 0xE0 become U+0414
    // U+0430), while %ls takes UTF-16.
    EXPECT_EQ(FormatWideString(u"%d %s %ls", 3, "\xC4\xE0", u"\u00FC"), u"3 \u0414\u0430 \u00FC");
}

TEST(CStr, FormattingIsSafeFromSeveralThreads)
{
    // Each thread must always see its own result, never a neighbour's text.
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, so each thread can count in its own
    // element without a lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [t, &failures]
            {
                // Every thread has its own letter, so text from a neighbour's buffer shows up in
                // the comparison.
                const std::string expected(2000, static_cast<char>('a' + t));
                for (int i = 0; i < 300; ++i)
                {
                    CStr s;
                    s.Format("%s", expected.c_str());
                    if (FormatString("%s", expected.c_str()) != expected || s.GetView() != expected)
                        ++failures[t];
                }
            });
    }
    // All threads must be joined before failures is read, and before it goes out of scope, because
    // they hold a reference to it.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// Both slashes separate, and the directory keeps its last one, so directory plus file name gives
// the path again. The title ends at the first dot of the file name, but ChangeExtension replaces
// from the last dot of the whole path: "big.fire.fir" has the title "big" and changes to
// "big.fire.csc", and "old.d\Intro" changes to "old.csc".
TEST(CStr, PathHelpers)
{
    struct SCase
    {
        const char* m_pPath;
        const char* m_pFileName;
        const char* m_pFileTitle;
        const char* m_pDirectory;
        const char* m_pChangedToCsc;
    };
    const SCase aCases[] = {
        {"Data\\Scripts\\Intro.dsc", "Intro.dsc", "Intro", "Data\\Scripts\\", "Data\\Scripts\\Intro.csc"},
        {"Intro", "Intro", "Intro", "", "Intro.csc"},
        {"old.d\\Intro", "Intro", "Intro", "old.d\\", "old.csc"},
        {"Data\\Fires\\big.fire.fir", "big.fire.fir", "big", "Data\\Fires\\", "Data\\Fires\\big.fire.csc"},
        {"Intro.dsc", "Intro.dsc", "Intro", "", "Intro.csc"},
        {"Data/Mixed\\sep/x.tga", "x.tga", "x", "Data/Mixed\\sep/", "Data/Mixed\\sep/x.csc"},
        {"Saves\\", "", "", "Saves\\", "Saves\\.csc"},
        // A separator at the very start is a separator like any other.
        {"/tmp", "tmp", "tmp", "/", "/tmp.csc"},
        {"", "", "", "", ".csc"},
    };
    for (const SCase& c : aCases)
    {
        const CStr path(c.m_pPath);
        EXPECT_EQ(path.GetFileName(), c.m_pFileName) << c.m_pPath;
        EXPECT_EQ(path.GetFileTitle(), c.m_pFileTitle) << c.m_pPath;
        EXPECT_EQ(path.GetDirectory(), c.m_pDirectory) << c.m_pPath;
        EXPECT_EQ(path.ChangeExtension("csc"), c.m_pChangedToCsc) << c.m_pPath;
        EXPECT_EQ(path, c.m_pPath); // the source stays as it was
    }
}

TEST(CStr, LongPathsWork)
{
    // Far beyond the 260 and 1024 characters of fixed path buffers.
    std::string folder;
    // Seven characters 400 times make a folder of 2800 characters.
    for (int i = 0; i < 400; ++i)
        folder += "Folder\\";
    const CStr path((folder + "name.ext.tga").c_str());
    EXPECT_EQ(path.GetDirectory().GetView(), folder);
    EXPECT_EQ(path.GetFileTitle(), "name");
    EXPECT_EQ(path.GetFileName(), "name.ext.tga");
    EXPECT_EQ(path.ChangeExtension("dds").GetView(), folder + "name.ext.dds");
}

TEST(CStr, ReadFromMemory)
{
    // A stored string is a 32-bit length, low byte first, then that many characters without a
    // terminator. The 0xEE behind them belongs to whatever follows and must not be read.
    const uint8_t aStored[] = {3, 0, 0, 0, 'a', 'b', 'c', 0xEE, 0, 0, 0, 0};
    const uint8_t* pNext = nullptr;
    CStr s("previous");
    ASSERT_TRUE(s.ReadFromMemory(aStored, sizeof(aStored), pNext));
    EXPECT_EQ(s, "abc");
    // Four bytes of length and three characters, so reading goes on at offset 7.
    EXPECT_EQ(pNext, aStored + 7);

    const uint8_t aEmpty[] = {0, 0, 0, 0};
    ASSERT_TRUE(s.ReadFromMemory(aEmpty, sizeof(aEmpty), pNext));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(pNext, aEmpty + 4);

    struct SBad
    {
        std::vector<uint8_t> m_Bytes;
        const char* m_pWhy;
    };
    // The last row claims 2147483647 characters; adding the four length bytes to that in a signed
    // 32-bit number would overflow, so the bounds check must not do it.
    const SBad aBad[] = {
        {{3, 0, 0}, "shorter than the length"},
        {{4, 0, 0, 0, 'a', 'b', 'c'}, "length past the end"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 'a'}, "negative length"},
        {{0xFF, 0xFF, 0xFF, 0x7F, 'a'}, "huge length"},
    };
    for (const SBad& bad : aBad)
    {
        CStr out("previous");
        const uint8_t* pUntouched = nullptr;
        EXPECT_FALSE(out.ReadFromMemory(bad.m_Bytes.data(), bad.m_Bytes.size(), pUntouched)) << bad.m_pWhy;
        // Failure empties the string, dropping the old text, but leaves the caller's next pointer
        // alone.
        EXPECT_TRUE(out.IsEmpty()) << bad.m_pWhy;
        EXPECT_EQ(pUntouched, nullptr) << bad.m_pWhy;
    }
}

} // namespace
