/*
 * Tests the parser, getters and writer of CTextTree, which holds a document as nested blocks and
 * attributes with lists of values. Most tests write text to a temporary folder, load it and
 * compare a one-line dump of the tree, so a single string shows structure, order and values
 * together. The same sample goes through 8-bit, UTF-16 and scrambled files, which must all give
 * one tree. Further tests cover merging a second file into a loaded tree, writing back on close,
 * damaged input and blocks with many names.
 */
#include "core/CTextTree.h"
#include "core/Scramble.h"
#include "core/TextTreeDump.h"
#include "platform/TempFolder.h"
#include "platform/TextCodePage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// A UTF-16 file of narrow text: the mark, then the 16-bit units as a little-endian machine holds them.
std::string Utf16(const std::string& narrow)
{
    const std::u16string wide = Platform::NarrowToWide(narrow);
    return "\xFF\xFE" +
           std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t));
}

// The "==" mark stays readable in front, and only the bytes behind it are scrambled. ScrambleData
// works in place, hence the copy.
std::string Scrambled(const std::string& text)
{
    std::string data = text;
    ScrambleData(data.data(), data.size());
    return "==" + data;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loads text written to a temp file; the dump, or "FAIL" when the load is refused.
std::string Parse(const std::string& text, int32_t nFlags = CTextTree::ttREAD)
{
    CTempFolder temp;
    temp.Write("t.dat", text);
    CTextTree tree;
    if (!tree.Load((temp / "t.dat").c_str(), nFlags))
        return "FAIL";
    return Dump(tree);
}

// An unquoted value runs to the end of its line, a comma, a brace or a comment, and loses trailing
// blanks. Semicolons do not split values, so "255; 128; 0" is one value, which the colour getter
// takes apart.
const std::string SAMPLE = "# units\n"
                           "Version = 3\n"
                           "Unit\n"
                           "{\n"
                           "    Name = Knight  # trailing blanks go\n"
                           "    Cost = 10, 20\n"
                           "    Weapon { Name = \"Long sword\"  Damage = 12, 7 }\n"
                           "    Cost = 30\n"
                           "    Color = 255; 128; 0\n"
                           "    Offset = 1.5; -2\n"
                           "    Hero\n"
                           "}\n"
                           "Unit { Name = Archer\n Speed = 5.5\n Bad = 12abc\n Neg = -4\n Text = abc }\n"
                           "Both { } Both = 1\n";
// Within a block the dump lists child blocks first and attributes after them, whatever their order
// in the file, so Version comes near the end. Values of one name are gathered across lines: "10,
// 20" and the later "30" give [10|20|30].
const std::string SAMPLE_DUMP =
    "Unit{Weapon{Name=[Long sword]Damage=[12|7]}Hero{}Name=[Knight]Cost=[10|20|30]"
    "Color=[255; 128; 0]Offset=[1.5; -2]}"
    "Unit{Name=[Archer]Speed=[5.5]Bad=[12abc]Neg=[-4]Text=[abc]}Both{}"
    "Version=[3]Both=[1]";
} // namespace

TEST(TextTree, GrammarAndTokens)
{
    struct SCase
    {
        std::string m_sText;
        int32_t m_nFlags;
        std::string m_sDump;
    };
    const int32_t R = CTextTree::ttREAD;
    // Escapes are optional: with this flag \n and \t in a value become control characters, without
    // it the backslash stays in the text.
    const int32_t E = CTextTree::ttREAD | CTextTree::ttESCAPES;
    // Stray separators are skipped, a bare name makes an empty block, and a '}' at the top level
    // ends the document, so B in "A = 1 } B = 2" is not read. An unclosed quote ends with its
    // line. A quote behind a backslash never ends the string, even without the escapes flag, but
    // then the backslash is kept. An unclosed block or a missing value refuses the whole text.
    const std::vector<SCase> cases = {
        {"Unit { Name = Knight  # comment\n}", R, "Unit{Name=[Knight]}"},
        {"Cost = 10, 20\nCost = 30", R, "Cost=[10|20|30]"},
        {"A { Flag }", R, "A{Flag{}}"},
        {"a, b, c", R, "a{}b{}c{}"},
        {"Name\nOther", R, "Name{}Other{}"},
        {"Name", R, "Name{}"},
        {"{ X = 1 }", R, "{X=[1]}"},
        {"= , X = 1 =", R, "X=[1]"},
        {"Name = Long Bow   \n", R, "Name=[Long Bow]"},
        {"\"My Block\" { \"A B\" = \"x, y = {z}\" }", R, "My Block{A B=[x, y = {z}]}"},
        {"S = \"a\\nb\"", E, "S=[a\nb]"},
        {"S = \"a\\nb\"", R, "S=[a\\nb]"},
        {"S = \"say \\\"hi\\\"\"", E, "S=[say \"hi\"]"},
        {"S = \"say \\\"hi\\\"\"", R, "S=[say \\\"hi\\\"]"},
        {"S = \"ab\\\r\n   \tcd\"", R, "S=[abcd]"},
        {"S = \"open\nT = 1", R, "S=[open]T=[1]"},
        {"S = a\\tb", E, "S=[a\tb]"},
        {"S = a\\tb", R, "S=[a\\tb]"},
        {"A = 1 } B = 2", R, "A=[1]"},
        {"", R, ""},
        {"  \r\n# only a comment", R, ""},
        {"Unit { A = 1", R, "FAIL"},
        {"A = ", R, "FAIL"},
        {"A = {", R, "FAIL"},
        {"A = 1, }", R, "FAIL"},
        {"a, }", R, "FAIL"},
        {"{ { }", R, "FAIL"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Parse(c.m_sText, c.m_nFlags), c.m_sDump) << c.m_sText;
}

TEST(TextTree, TokensAreCutAt10000Characters)
{
    // The 2000 characters beyond the limit are dropped, yet the parser moves past them: B is still
    // found behind the overlong A, and the quoted form has the same limit.
    const std::string longWord(12000, 'w');
    EXPECT_EQ(Parse("A = " + longWord + "\nB = \"" + longWord + "\""),
              "A=[" + longWord.substr(0, 10000) + "]B=[" + longWord.substr(0, 10000) + "]");
}

TEST(TextTree, PathsIndicesAndTypedGetters)
{
    CTempFolder temp;
    temp.Write("units.dat", SAMPLE);
    CTextTree tree((temp / "units.dat").c_str(), CTextTree::ttREAD);
    ASSERT_TRUE(tree.IsOpen());
    EXPECT_EQ(Dump(tree), SAMPLE_DUMP);

    EXPECT_EQ(tree.GetCount("Unit"), 2);
    EXPECT_EQ(tree.GetCount("unit"), 0); // names keep their case
    // A path goes through the first block of each name, so this counts the three values of the
    // first Unit.
    EXPECT_EQ(tree.GetCount("Unit/Cost"), 3);
    // A name used for both a block and an attribute has no single count, so it gives 0.
    EXPECT_EQ(tree.GetCount("Both"), 0); // a block and an attribute of one name
    EXPECT_EQ(tree.GetCount("Unit/Missing/Cost"), 0);

    // Index -1 is accepted as the first one; any other index outside the range finds nothing, as
    // the -2 below shows.
    EXPECT_EQ(tree.GetChild("Unit", -1), tree.GetChild("Unit", 0));
    ASSERT_NE(tree.GetChild("Unit", 1), nullptr);
    EXPECT_STREQ(tree.GetChild("Unit", 1)->GetString("Name", 0, ""), "Archer");
    EXPECT_EQ(tree.GetChild("Unit", 2), nullptr);
    EXPECT_EQ(tree.GetChild("Unit", -2), nullptr);
    EXPECT_NE(tree.GetChild("Unit/Hero"), nullptr);

    EXPECT_STREQ(tree.GetString("Unit/Weapon/Name", 0, ""), "Long sword");
    EXPECT_EQ(tree.GetInt("Unit/Weapon/Damage", 1, 0), 7);
    EXPECT_EQ(tree.GetInt("Unit/Cost", 2, 0), 30);
    EXPECT_EQ(tree.GetInt("Unit/Cost", -1, 0), 10);
    // There are three values, so index 3 is past the end and gives the default.
    EXPECT_EQ(tree.GetInt("Unit/Cost", 3, -5), -5);
    // The default comes back untouched, so null can be used to detect a missing value.
    EXPECT_EQ(tree.GetString("Unit/Nothing", 0, nullptr), nullptr);

    const CTextTreeNode& archer = *tree.GetChild("Unit", 1);
    EXPECT_EQ(archer.GetFloat("Speed", 0, 0.0f), 5.5f);
    // Digits at the start are enough: "12abc" reads as 12, while "abc" has none and gives the
    // default.
    EXPECT_EQ(archer.GetInt("Bad", 0, 0), 12);
    EXPECT_EQ(archer.GetInt("Neg", 0, 0), -4);
    // A negative text is no unsigned number and gives the default instead of wrapping to a huge
    // value.
    EXPECT_EQ(archer.GetUInt("Neg", 0, 99u), 99u);
    EXPECT_EQ(archer.GetInt("Text", 0, 8), 8);
    EXPECT_EQ(archer.GetFloat("Text", 0, 2.5f), 2.5f);
    EXPECT_TRUE(archer.GetBool("Text", 0, true));
    EXPECT_FALSE(archer.GetBool("Missing", 0, false));
    // "12abc" reads as 12, and a value other than zero is true.
    EXPECT_TRUE(archer.GetBool("Bad", 0, false));

    // Red goes to bits 16 to 23, green to 8 to 15 and blue to the lowest: 255, 128, 0 are FF, 80,
    // 00, with the top byte zero.
    EXPECT_EQ(tree.GetColor("Unit/Color", 0, 1u), 0x00FF8000u);
    // A text without semicolons is taken as the finished colour number.
    EXPECT_EQ(tree.GetColor("Unit/Cost", 0, 1u), 10u);
    EXPECT_EQ(tree.GetColor("Unit/None", 0, 1u), 1u);
    // The text has two parts only, and the missing third one becomes 0, not a part of the default.
    EXPECT_EQ(tree.GetVector("Unit/Offset", 0, CVector3()), CVector3(1.5f, -2.0f, 0.0f));
    EXPECT_EQ(tree.GetVector("Unit/None", 0, CVector3(1, 2, 3)), CVector3(1, 2, 3));
}

// The title literal is split after \xC4 because a hex escape swallows every hex digit that
// follows, and the first letter of "ata" is one.
TEST(TextTree, EightBitUtf16AndScrambledFormsReadToTheSameTree)
{
    // A Cyrillic letter (0xC4 in the code page) must survive every form.
    const std::string text = SAMPLE + "Title = \"\xC4"
                                      "ata\"\n";
    CTempFolder temp;
    temp.Write("plain.dat", text);
    temp.Write("wide.dat", Utf16(text));
    temp.Write("scrambled.dat", Scrambled(text));
    // Here the byte-order mark is scrambled too, so the reader can recognise UTF-16 only after
    // unscrambling.
    temp.Write("scrambled_wide.dat", Scrambled(Utf16(text)));
    const std::string expected = Dump(CTextTree((temp / "plain.dat").c_str(), CTextTree::ttREAD));
    for (const char* pName : {"wide.dat", "scrambled.dat", "scrambled_wide.dat"})
    {
        CTextTree tree((temp / pName).c_str(), CTextTree::ttREAD);
        ASSERT_TRUE(tree.IsOpen()) << pName;
        EXPECT_EQ(Dump(tree), expected) << pName;
        // Reading through the wide getter shows that 0xC4 was converted to U+0414 and not merely
        // widened.
        EXPECT_EQ(tree.GetStringW("Title", 0, u"")[0], u'\u0414') << pName;
    }
    EXPECT_TRUE(CTextTree((temp / "wide.dat").c_str(), CTextTree::ttREAD).IsWide());
    EXPECT_FALSE(CTextTree((temp / "scrambled.dat").c_str(), CTextTree::ttREAD).IsWide());

    // "==" alone is an empty document; so is an empty file.
    temp.Write("marker.dat", "==");
    temp.Write("empty.dat", "");
    for (const char* pName : {"marker.dat", "empty.dat"})
    {
        CTextTree tree;
        EXPECT_TRUE(tree.Load((temp / pName).c_str(), CTextTree::ttREAD)) << pName;
        EXPECT_EQ(Dump(tree), "") << pName;
    }
    CTextTree missing;
    // Reading demands that the file exists; UnreadDocumentOpensEmpty covers opening without
    // reading.
    EXPECT_FALSE(missing.Load((temp / "missing.dat").c_str(), CTextTree::ttREAD));
    EXPECT_FALSE(missing.IsOpen());
}

TEST(TextTree, WritesBackWhatItRead)
{
    CTempFolder temp;
    // Words run up to a line end, so each attribute list sits on a line of its own.
    temp.Write("units.dat", "B = 1\nUnit { Name = Knight\nCost = 10, 20\nWeapon { Damage = 12 } Hero }\n"
                            "Unit { Name = Archer }\nEnd { }\n");
    {
        // Nothing calls Close here: the end of this scope destroys the tree, and that writes the
        // file. The comparison must therefore stay outside the braces.
        CTextTree tree((temp / "units.dat").c_str(), CTextTree::ttREAD | CTextTree::ttWRITEBACK);
        ASSERT_TRUE(tree.IsOpen());
    }
    // Writing does not restore the original layout. Blocks come before attributes, so B moves from
    // the first line to the last, and each value gets a quoted line of its own, which reads back
    // as one list because equal names are gathered.
    EXPECT_EQ(ReadBytes(temp / "units.dat"),
              "Unit\r\n{\r\n"
              "    Weapon\r\n    {\r\n        Damage = \"12\"\r\n    }\r\n\r\n"
              "    Hero\r\n    {\r\n    }\r\n\r\n"
              "    Name = \"Knight\"\r\n    Cost = \"10\"\r\n    Cost = \"20\"\r\n"
              "}\r\n\r\n"
              "Unit\r\n{\r\n    Name = \"Archer\"\r\n}\r\n\r\n"
              "End\r\n{\r\n}\r\n\r\n"
              "B = \"1\"\r\n");

    // Every form comes back as the same tree, the wide one still wide, long values whole.
    const std::string text = SAMPLE +
                             "Title = \"\xC4"
                             "ata\"\nLong = \"" +
                             std::string(5000, 'L') + "\"\n";
    temp.Write("plain.dat", text);
    temp.Write("wide.dat", Utf16(text));
    temp.Write("scrambled.dat", Scrambled(text));
    // Taken before the loop, since the loop rewrites plain.dat as well.
    const std::string expected = Dump(CTextTree((temp / "plain.dat").c_str(), CTextTree::ttREAD));
    for (const char* pName : {"plain.dat", "wide.dat", "scrambled.dat"})
    {
        const std::string path = temp / pName;
        CTextTree tree(path.c_str(), CTextTree::ttREAD | CTextTree::ttWRITEBACK);
        ASSERT_TRUE(tree.IsOpen()) << pName;
        // Closing by hand reports whether the write succeeded, which a destructor cannot do.
        EXPECT_TRUE(tree.Close()) << pName;
        CTextTree reread(path.c_str(), CTextTree::ttREAD);
        EXPECT_EQ(Dump(reread), expected) << pName;
        // Only the UTF-16 source may come back wide; the scrambled one was narrow and has to stay
        // so.
        EXPECT_EQ(reread.IsWide(), std::string(pName) == "wide.dat") << pName;
    }
}

TEST(TextTree, MergeLoadKeepsEarlierValuesValid)
{
    CTempFolder temp;
    temp.Write("first.dat", "Name = First\nUnit { A = 1 }\n");
    // More text than one pool chunk, so the merge has to add chunks.
    std::string big;
    // The 400 values of 300 characters come to 120000 characters in total.
    for (int i = 0; i < 400; ++i)
        big += "Unit { A = \"" + std::string(300, 'a' + i % 26) + "\" }\n";
    temp.Write("second.dat", "Name = Second\n" + big);
    temp.Write("wide.dat", Utf16("Name = Wide\n"));
    // The fault shows only at the end of the text, after Name and A have been read, so a refused
    // merge has to undo or hold back what it already parsed.
    temp.Write("broken.dat", "Name = Broken\nUnit { A = 2\n");

    CTextTree tree((temp / "first.dat").c_str(), CTextTree::ttREAD);
    // This points to text held by the tree, and the checks below follow it through each merge:
    // adding text must not move or free what was handed out.
    const char* pFirst = tree.GetString("Name", 0, nullptr);
    ASSERT_STREQ(pFirst, "First");

    ASSERT_TRUE(tree.Load((temp / "second.dat").c_str(), CTextTree::ttREAD | CTextTree::ttKEEP));
    EXPECT_STREQ(pFirst, "First");
    EXPECT_EQ(tree.GetCount("Name"), 2);
    // One Unit from the first file and 400 from the second; blocks of one name add up and do not
    // replace each other.
    EXPECT_EQ(tree.GetCount("Unit"), 401);
    EXPECT_STREQ(tree.GetString("Name", 1, ""), "Second");

    // A failed merge adds nothing and keeps what was there.
    EXPECT_FALSE(tree.Load((temp / "broken.dat").c_str(), CTextTree::ttREAD | CTextTree::ttKEEP));
    EXPECT_FALSE(tree.GetLastError().empty());
    // Still two: the Name read from the broken file did not get in.
    EXPECT_EQ(tree.GetCount("Name"), 2);
    EXPECT_EQ(tree.GetCount("Unit"), 401);

    // A UTF-16 file turns the document wide; the narrow texts handed out stay readable.
    ASSERT_TRUE(tree.Load((temp / "wide.dat").c_str(), CTextTree::ttREAD | CTextTree::ttKEEP));
    EXPECT_TRUE(tree.IsWide());
    EXPECT_STREQ(pFirst, "First");
    EXPECT_STREQ(tree.GetString("Name", 0, ""), "First");
    // Values keep the order of loading, so the third file's Name has index 2.
    EXPECT_STREQ(tree.GetString("Name", 2, ""), "Wide");

    // Without the keep flag a failed load leaves the document empty.
    EXPECT_FALSE(tree.Load((temp / "broken.dat").c_str(), CTextTree::ttREAD));
    EXPECT_EQ(Dump(tree), "");
}

TEST(TextTree, UnreadDocumentOpensEmpty)
{
    CTempFolder temp;
    const std::string path = temp / "new.dat";
    CTextTree tree;
    // Without the read flag the file need not exist, and loading only opens an empty document tied
    // to the path.
    EXPECT_TRUE(tree.Load(path.c_str(), CTextTree::ttWRITEBACK));
    EXPECT_TRUE(tree.IsOpen());
    EXPECT_TRUE(tree.Close());
    EXPECT_FALSE(tree.IsOpen());
    EXPECT_EQ(ReadBytes(path), "");
}

TEST(TextTree, DamagedAndHostileTextIsRefusedWithoutHarm)
{
    CTempFolder temp;
    // Very deep nesting is parsed and freed without running off the stack.
    const std::string deepOpen(100000, '{');
    // The braces are never closed, so the parser must give up cleanly from a depth of 100000.
    EXPECT_EQ(Parse(deepOpen), "FAIL");
    temp.Write("deepest.dat", deepOpen + std::string(100000, '}'));
    EXPECT_TRUE(CTextTree((temp / "deepest.dat").c_str(), CTextTree::ttREAD).IsOpen());
    // Written back, a deep tree reads as the same tree.
    const std::string deep = std::string(500, '{') + "X = 1" + std::string(500, '}');
    temp.Write("deep.dat", deep);
    {
        CTextTree tree((temp / "deep.dat").c_str(), CTextTree::ttREAD | CTextTree::ttWRITEBACK);
        EXPECT_TRUE(tree.IsOpen());
    }
    // The file has been rewritten by now, so the expected tree comes from the text still in
    // memory.
    EXPECT_EQ(Dump(CTextTree((temp / "deep.dat").c_str(), CTextTree::ttREAD)), Parse(deep));

    // Every cut of a valid file: refused or read, never a crash or a read past the text.
    const std::string wide = Utf16(SAMPLE);
    // The step is odd, so the cuts fall on odd and even byte counts in turn and some split a
    // 16-bit unit in half. Half of n cuts the 8-bit text at about the same character.
    for (size_t n = 0; n <= wide.size(); n += 7)
    {
        // The results are not compared, because a cut may leave either a valid or a broken
        // document; what matters is that both calls return.
        Parse(SAMPLE.substr(0, n / 2));
        Parse(wide.substr(0, n), CTextTree::ttREAD | CTextTree::ttESCAPES);
    }
    // The bytes come from a fixed formula and not from a random source, so a failure can be
    // repeated.
    std::string noise;
    for (int i = 0; i < 4096; ++i)
        noise.push_back(static_cast<char>((i * 7919) >> 3));
    Parse(noise, CTextTree::ttREAD | CTextTree::ttESCAPES);
    Parse(Scrambled(noise));
    // Without escapes a backslash at the very end is kept as text; with them, as on the next line,
    // it has nothing to escape and is dropped.
    EXPECT_EQ(Parse("S = \"ends in a backslash\\"), "S=[ends in a backslash\\]");
    EXPECT_EQ(Parse("S = x\\", CTextTree::ttREAD | CTextTree::ttESCAPES), "S=[x]");

    CTextTree tree;
    temp.Write("unclosed.dat", "A = 1\nB { C = 2\n");
    EXPECT_FALSE(tree.Load((temp / "unclosed.dat").c_str(), CTextTree::ttREAD));
    EXPECT_EQ(tree.GetLastError(), "line 3: block not closed by '}'");
}

// A block with a few names searches them in place; one with hundreds looks them up through its
// index. Both keep first-appearance order, and a name appearing again adds to its entry.
TEST(TextTree, BlocksWithManyNamesFindEveryOneInFileOrder)
{
    for (int nNames : {3, 8, 9, 17, 600})
    {
        std::string text;
        // The second pass repeats every name, so each attribute gets two values and each block
        // name two blocks.
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < nNames; ++i)
            {
                const std::string n = std::to_string(i);
                text += "K" + n + " = v" + n + "_" + std::to_string(pass) + "\n";
                text += "B" + n + " { Id = " + n + " }\n";
            }
        CTempFolder temp;
        temp.Write("many.dat", text);
        CTextTree tree((temp / "many.dat").c_str(), CTextTree::ttREAD);
        ASSERT_TRUE(tree.IsOpen()) << nNames;
        // Counts distinct names, not values, so the repeats do not raise it. It is an ASSERT
        // because the loop below uses the number as its index range.
        ASSERT_EQ(tree.GetAttributeCount(), nNames);
        ASSERT_EQ(tree.GetGroupCount(), nNames);
        for (int i = 0; i < nNames; ++i)
        {
            const std::string n = std::to_string(i);
            EXPECT_EQ(tree.GetAttribute(i).m_strName, "K" + n);
            EXPECT_EQ(tree.GetGroup(i).m_strName, "B" + n);
            // Index 1 is the value from the second pass, such as v0_1 for K0.
            EXPECT_STREQ(tree.GetString(("K" + n).c_str(), 1, ""), ("v" + n + "_1").c_str());
            EXPECT_EQ(tree.GetCount(("B" + n).c_str()), 2);
            // The path takes the first of the two B blocks.
            EXPECT_EQ(tree.GetInt(("B" + n + "/Id").c_str(), 0, -1), i);
        }
        // "K" and "B" begin every name but are none themselves, so a lookup must compare whole
        // names.
        EXPECT_EQ(tree.GetCount("K"), 0);
        EXPECT_EQ(tree.GetChild("B", 0), nullptr);
        // The last name is K followed by nNames - 1, so this one is just past the end and gives
        // the default.
        EXPECT_STREQ(tree.GetString(("K" + std::to_string(nNames)).c_str(), 0, "none"), "none");
    }
}
