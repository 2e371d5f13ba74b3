#include "core/CParamFile.h"
#include "core/CVector3.h"
#include "core/Scramble.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
const char* const FIRE_HEADER = "FIRE SETTINGS";

// One fixture for the line rules; the expected pairs below follow it line by line.
const char* const FIRE_TEXT = "FIRE SETTINGS\r\n"
                              "# a comment line\n"
                              "\n"
                              "Description = \"a#b, c\"  # a comment after a quoted value\n"
                              "Start = 1, 2\n"
                              "Color = 255; 128; 0\n"
                              "Red = 255\n"
                              "Trunc = 2.7\n"
                              "TruncNeg = -2.7\n"
                              "[SCENERY]\n"
                              "Offset = 1; 2\n"
                              "\tWord =  plain text value \t\n"
                              " = 5\n"
                              "Names = \"x\", \"y\"\n"
                              "A, B = 3\n"
                              "Last = 9"; // no line end at the end of the file

const std::vector<std::pair<std::string, std::string>> FIRE_PAIRS = {
    {"Description", "a#b, c"},
    {"Start", "1"},
    {"Start", "2"},
    {"Color", "255; 128; 0"},
    {"Red", "255"},
    {"Trunc", "2.7"},
    {"TruncNeg", "-2.7"},
    {"[SCENERY]", "-2.7"},
    {"Offset", "1; 2"},
    {"Word", "plain text value"},
    {"Names", "x"},
    {"Names", "y"},
    {"A", "y"},
    {"B", "3"},
    {"Last", "9"},
};

std::string Scrambled(const std::string& text)
{
    std::string data = text;
    ScrambleData(data.data(), data.size());
    return "==" + data;
}

std::vector<std::pair<std::string, std::string>> ReadPairs(CParamFile& file)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    while (file.NextLine())
        pairs.emplace_back(file.GetKey(), file.GetValue());
    return pairs;
}

// Advances to the first pair with that key.
bool SeekKey(CParamFile& file, const char* pKey)
{
    while (file.NextLine())
        if (file.IsKey(pKey))
            return true;
    return false;
}
} // namespace

TEST(ParamFile, HeaderMustMatchExactly)
{
    CTempFolder temp;
    temp.Write("blank.fir", "FIRE SETTINGS \nA = 1\n");
    temp.Write("other.fir", "AREA PARAMETERS\nA = 1\n");
    temp.Write("empty.fir", "");
    temp.Write("crlf.fir", "FIRE SETTINGS\r\nA = 1\r\n");
    temp.Write("badscramble.fir", Scrambled("AREA PARAMETERS\nA = 1\n"));
    const std::vector<std::pair<std::string, bool>> cases = {
        {"blank.fir", false}, {"other.fir", false},       {"empty.fir", false},
        {"crlf.fir", true},   {"badscramble.fir", false}, {"missing.fir", false},
    };
    for (const auto& [name, bOpens] : cases)
    {
        CParamFile file;
        EXPECT_EQ(file.Open((temp / name).c_str(), FIRE_HEADER, false), bOpens) << name;
        EXPECT_EQ(file.IsOpen(), bOpens) << name;
    }
}

TEST(ParamFile, TruncatedHeaderIsRefusedPlainAndScrambled)
{
    CTempFolder temp;
    const std::string header = FIRE_HEADER;
    for (size_t nCut = 0; nCut < header.size(); ++nCut)
    {
        const std::string cut = header.substr(0, nCut);
        temp.Write("cut.fir", cut);
        temp.Write("cut_scrambled.fir", Scrambled(cut));
        for (const char* pName : {"cut.fir", "cut_scrambled.fir"})
        {
            CParamFile file;
            EXPECT_FALSE(file.Open((temp / pName).c_str(), FIRE_HEADER, false))
                << pName << " cut at " << nCut;
            EXPECT_FALSE(file.NextLine());
        }
    }
    // The whole header without a line end is enough.
    temp.Write("bare.fir", header);
    CParamFile file;
    EXPECT_TRUE(file.Open((temp / "bare.fir").c_str(), FIRE_HEADER, false));
    EXPECT_FALSE(file.NextLine());
}

TEST(ParamFile, OneObjectReadsSeveralScrambledFilesInTurn)
{
    // The scrambling key restarts at the byte after "==" of each file, whatever the object read
    // before: a reused reader must not carry the key position of the previous file along.
    CTempFolder temp;
    temp.Write("a.fir", Scrambled("FIRE SETTINGS\nFirst = 1\n"));
    temp.Write("b.fir", Scrambled("FIRE SETTINGS\r\nSecond = \"two\"\r\n"));
    temp.Write("c.fir", "FIRE SETTINGS\nThird = 3\n");
    CParamFile file;
    const std::vector<std::pair<const char*, std::pair<std::string, std::string>>> reads = {
        {"a.fir", {"First", "1"}},
        {"b.fir", {"Second", "two"}},
        {"c.fir", {"Third", "3"}},
        {"a.fir", {"First", "1"}},
    };
    for (const auto& [pName, pair] : reads)
    {
        ASSERT_TRUE(file.Open((temp / pName).c_str(), FIRE_HEADER, false)) << pName;
        EXPECT_EQ(ReadPairs(file), (std::vector<std::pair<std::string, std::string>>{pair})) << pName;
    }
}

TEST(ParamFile, LinesSplitIntoPairs)
{
    CTempFolder temp;
    temp.Write("fire.fir", FIRE_TEXT);
    CParamFile file;
    ASSERT_TRUE(file.Open((temp / "fire.fir").c_str(), FIRE_HEADER, false));
    EXPECT_EQ(ReadPairs(file), FIRE_PAIRS);
    EXPECT_FALSE(file.NextLine());
}

TEST(ParamFile, ScrambledFileReadsLikeItsPlainForm)
{
    CTempFolder temp;
    temp.Write("fire.fir", Scrambled(FIRE_TEXT));
    CParamFile file;
    ASSERT_TRUE(file.Open((temp / "fire.fir").c_str(), FIRE_HEADER, false));
    EXPECT_EQ(ReadPairs(file), FIRE_PAIRS);
}

TEST(ParamFile, GettersTakeOnlyTheirKey)
{
    CTempFolder temp;
    temp.Write("fire.fir", FIRE_TEXT);
    CParamFile file;
    ASSERT_TRUE(file.Open((temp / "fire.fir").c_str(), FIRE_HEADER, false));

    ASSERT_TRUE(SeekKey(file, "start"));
    float fStart = -1.0f;
    EXPECT_TRUE(file.GetFloat("start", fStart));
    EXPECT_EQ(fStart, 1.0f);
    ASSERT_TRUE(file.NextLine());
    EXPECT_TRUE(file.GetFloat("START", fStart));
    EXPECT_EQ(fStart, 2.0f);
    int32_t nUntouched = 77;
    EXPECT_FALSE(file.GetInt("Color", nUntouched));
    EXPECT_EQ(nUntouched, 77);

    uint32_t nColor = 0;
    ASSERT_TRUE(SeekKey(file, "Color"));
    EXPECT_TRUE(file.GetColor("Color", nColor));
    EXPECT_EQ(nColor, 0xFFFF8000u);
    ASSERT_TRUE(SeekKey(file, "Red"));
    EXPECT_TRUE(file.GetColor("Red", nColor));
    EXPECT_EQ(nColor, 0xFF0000FFu);
    bool bRed = false;
    EXPECT_TRUE(file.GetBool("Red", bRed));
    EXPECT_TRUE(bRed);

    int32_t nTrunc = 0;
    ASSERT_TRUE(SeekKey(file, "Trunc"));
    EXPECT_TRUE(file.GetInt("Trunc", nTrunc));
    EXPECT_EQ(nTrunc, 2);
    ASSERT_TRUE(SeekKey(file, "TruncNeg"));
    EXPECT_TRUE(file.GetInt("TruncNeg", nTrunc));
    EXPECT_EQ(nTrunc, -2);

    ASSERT_TRUE(SeekKey(file, "[SCENERY]"));
    EXPECT_TRUE(file.IsKey("[scenery]"));

    ASSERT_TRUE(SeekKey(file, "Offset"));
    CVector3 v(9.0f, 9.0f, 9.0f);
    EXPECT_TRUE(file.GetVector("Offset", v));
    EXPECT_EQ(v, CVector3(1.0f, 2.0f, 0.0f));
    float fX = 0.0f, fY = 0.0f;
    EXPECT_TRUE(file.GetVector2("Offset", fX, fY));
    EXPECT_EQ(fX, 1.0f);
    EXPECT_EQ(fY, 2.0f);

    ASSERT_TRUE(SeekKey(file, "Word"));
    CStr str;
    EXPECT_TRUE(file.GetString("Word", str));
    EXPECT_EQ(str, "plain text value");
    char szShort[6];
    EXPECT_TRUE(file.GetText("Word", szShort, sizeof(szShort)));
    EXPECT_STREQ(szShort, "plain");
}

TEST(ParamFile, WrittenFileHasTheFixedLayoutAndReadsBack)
{
    CTempFolder temp;
    const std::string path = temp / "out.fir";
    const std::string longText(3000, 'x'); // longer than one formatted line
    {
        CParamFile file;
        ASSERT_TRUE(file.Open(path.c_str(), FIRE_HEADER, true));
        EXPECT_TRUE(file.WriteLine("[LIGHT]"));
        EXPECT_TRUE(file.WriteInt("Count", -3));
        EXPECT_TRUE(file.WriteBool("Loop", true));
        EXPECT_TRUE(file.WriteFloat("Scale", 0.25f));
        EXPECT_TRUE(file.WriteText("Texture", "smoke puff.tga"));
        EXPECT_TRUE(file.WriteString("Empty", CStr()));
        EXPECT_TRUE(file.WriteColor("Color", 0xFFFF8000u));
        EXPECT_TRUE(file.WriteVector("Offset", CVector3(1.0f, 0.5f, 2.0f)));
        EXPECT_TRUE(file.WriteVector2("Size", 10.0f, 20.0f));
        EXPECT_TRUE(file.WriteNewLine());
        EXPECT_TRUE(file.WriteText("Long", longText.c_str()));
    }
    std::vector<uint8_t> bytes;
    {
        FILE* pFile = std::fopen(path.c_str(), "rb");
        ASSERT_NE(pFile, nullptr);
        int c;
        while ((c = std::fgetc(pFile)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(pFile);
    }
    const std::string expected = "FIRE SETTINGS\n[LIGHT]\nCount = -3\nLoop = 1\nScale = 0.25\n"
                                 "Texture = \"smoke puff.tga\"\nEmpty = \"\"\nColor = 255; 128; 0\n"
                                 "Offset = 1; 0.5; 2\nSize = 10; 20\n\nLong = \"" +
                                 longText + "\"\n";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

    CParamFile file;
    ASSERT_TRUE(file.Open(path.c_str(), FIRE_HEADER, false));
    ASSERT_TRUE(SeekKey(file, "Texture"));
    EXPECT_STREQ(file.GetValue(), "smoke puff.tga");
    uint32_t nColor = 0;
    ASSERT_TRUE(SeekKey(file, "Color"));
    EXPECT_TRUE(file.GetColor("Color", nColor));
    EXPECT_EQ(nColor, 0xFFFF8000u);
    ASSERT_TRUE(SeekKey(file, "Long"));
    EXPECT_EQ(std::string(file.GetValue()), longText);
}

TEST(ParamFile, TextThatCannotBeReadBackIsNotWritten)
{
    // A value whose quote never closes is read raw, quote and comma included. Written back in
    // quotes it would split into other pairs, so the writer refuses it and writes nothing.
    CTempFolder temp;
    temp.Write("open.fir", "FIRE SETTINGS\nSystem = \"Sparks, Other = 3\n");
    CParamFile in;
    ASSERT_TRUE(in.Open((temp / "open.fir").c_str(), FIRE_HEADER, false));
    ASSERT_TRUE(SeekKey(in, "System"));
    const std::string value = in.GetValue();
    EXPECT_EQ(value, "\"Sparks, Other = 3");

    const std::string path = temp / "out.fir";
    {
        CParamFile out;
        ASSERT_TRUE(out.Open(path.c_str(), FIRE_HEADER, true));
        for (const char* pText : {value.c_str(), "two\nlines", "carriage\rreturn"})
            EXPECT_FALSE(out.WriteText("System", pText)) << pText;
        EXPECT_TRUE(out.WriteText("Kept", "a, b # c"));
    }
    CParamFile back;
    ASSERT_TRUE(back.Open(path.c_str(), FIRE_HEADER, false));
    ASSERT_TRUE(SeekKey(back, "Kept"));
    EXPECT_STREQ(back.GetValue(), "a, b # c");
    EXPECT_FALSE(back.NextLine());
}

TEST(ParamFile, OverlongAndDamagedLinesAreReadSafely)
{
    CTempFolder temp;
    // A line past the limit comes in pieces; stray quotes, commas and bytes of every value must
    // neither crash nor read outside the buffers.
    std::string text = "FIRE SETTINGS\nHuge = " + std::string(25000, 'z') + "\n";
    text += "\"\"\"=,,,#\n= , = ,\nQ = \"open\n";
    for (int i = 1; i < 256; ++i)
        text.push_back(static_cast<char>(i));
    temp.Write("damaged.fir", text);
    temp.Write("damaged_scrambled.fir", Scrambled(text));
    for (const char* pName : {"damaged.fir", "damaged_scrambled.fir"})
    {
        CParamFile file;
        ASSERT_TRUE(file.Open((temp / pName).c_str(), FIRE_HEADER, false)) << pName;
        ASSERT_TRUE(file.NextLine());
        EXPECT_STREQ(file.GetKey(), "Huge");
        EXPECT_EQ(std::string(file.GetValue()).size(), CParamFile::MAX_LINE_LENGTH - 7);
        int nPairs = 1;
        while (file.NextLine())
            ++nPairs;
        EXPECT_GT(nPairs, 3) << pName;
    }
}
