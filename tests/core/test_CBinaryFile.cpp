#include "core/CBinaryFile.h"
#include "core/FileOpenLog.h"
#include "core/Scramble.h"

#include "platform/TempFolder.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

static_assert(SectionMarker("SaveLoad") == 0x97900C71u);
static_assert(SectionMarker("CApp1") == 0x978320C3u);
static_assert(SectionMarker(nullptr) == 0x97837572u);

Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One record holding every kind of field, saved and loaded by one symmetric operation.
struct SAllFields
{
    int32_t m_nInt = 0;
    uint32_t m_nUnsigned = 0;
    CStr m_strEmpty;
    CStr m_strName;
    CStr m_strScrambled;
    std::string m_sStd;
    float m_fValue = 0;
    double m_dValue = 0;
    uint8_t m_aRaw[3] = {};

    bool SaveLoad(CBinaryFile& file, bool bSave)
    {
        return file.SaveLoadMarker("SaveLoad", bSave) && file.SaveLoadInt(m_nInt, bSave) &&
               file.SaveLoadInt(m_nUnsigned, bSave) && file.SaveLoadString(m_strEmpty, bSave) &&
               file.SaveLoadString(m_strName, bSave) && file.SaveLoadScrambledString(m_strScrambled, bSave) &&
               file.SaveLoadStdString(m_sStd, bSave) && file.SaveLoadValue(m_fValue, bSave) &&
               file.SaveLoadValue(m_dValue, bSave) && file.SaveLoad(m_aRaw, sizeof(m_aRaw), bSave) &&
               file.SaveLoadMarker("CApp1", bSave) && file.SaveLoadMarker(nullptr, bSave);
    }
};

SAllFields MakeSample()
{
    SAllFields s;
    s.m_nInt = -2;
    s.m_nUnsigned = 0x01020304u;
    s.m_strName = "Ab";
    // 'A' meets the key letter 'A' at position 1: the stored byte is 0 and must not end the text.
    s.m_strScrambled = "xAy";
    s.m_sStd = "q";
    s.m_fValue = 1.0f;
    s.m_dValue = 0.5;
    s.m_aRaw[0] = 7;
    s.m_aRaw[1] = 8;
    s.m_aRaw[2] = 9;
    return s;
}

const uint8_t K0 = static_cast<uint8_t>(SCRAMBLE_KEY[0]);
const uint8_t K2 = static_cast<uint8_t>(SCRAMBLE_KEY[2]);

// The stored form, byte by byte.
const Bytes g_Expected = {
    0x71,
    0x0C,
    0x90,
    0x97, // marker "SaveLoad"
    0xFE,
    0xFF,
    0xFF,
    0xFF, // -2
    0x04,
    0x03,
    0x02,
    0x01, // 0x01020304
    0x00,
    0x00,
    0x00,
    0x00, // the empty string: its length only
    0x02,
    0x00,
    0x00,
    0x00,
    'A',
    'b', // "Ab"
    0x03,
    0x00,
    0x00,
    0x00,
    static_cast<uint8_t>('x' ^ K0),
    0x00,
    static_cast<uint8_t>('y' ^ K2),
    0x01,
    0x00,
    0x00,
    0x00,
    'q', // standard string
    0x00,
    0x00,
    0x80,
    0x3F, // 1.0f
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0xE0,
    0x3F, // 0.5
    7,
    8,
    9, // raw bytes
    0xC3,
    0x20,
    0x83,
    0x97, // marker "CApp1"
    0x72,
    0x75,
    0x83,
    0x97, // nameless marker
};

class BinaryFileTest : public ::testing::Test
{
protected:
    bool Load(const Bytes& bytes, SAllFields& out, int64_t* pStoppedAt = nullptr)
    {
        WriteBytes(m_sPath, bytes);
        CBinaryFile file;
        EXPECT_TRUE(file.Open(m_sPath.c_str(), CBinaryFile::OPEN_READ));
        const bool bOk = out.SaveLoad(file, false);
        if (pStoppedAt != nullptr)
            *pStoppedAt = file.Tell();
        return bOk;
    }

    CTempFolder m_Temp;
    std::string m_sPath = m_Temp / "stream.bin";
};

TEST_F(BinaryFileTest, EveryFieldKindRoundTripsByteForByte)
{
    SAllFields saved = MakeSample();
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(m_sPath.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(saved.SaveLoad(file, true));
        EXPECT_EQ(file.GetWritten(), static_cast<int32_t>(g_Expected.size()));
        // The last marker starts 4 bytes before the end.
        EXPECT_EQ(file.GetMarkerPos(), static_cast<int32_t>(g_Expected.size()) - 4);
        EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(ReadBytes(m_sPath), g_Expected);

    SAllFields loaded;
    loaded.m_strEmpty = "not empty before";
    ASSERT_TRUE(Load(g_Expected, loaded));
    EXPECT_EQ(loaded.m_nInt, saved.m_nInt);
    EXPECT_EQ(loaded.m_nUnsigned, saved.m_nUnsigned);
    EXPECT_TRUE(loaded.m_strEmpty.IsEmpty());
    EXPECT_EQ(loaded.m_strName, "Ab");
    EXPECT_EQ(loaded.m_strScrambled, "xAy");
    EXPECT_EQ(loaded.m_strScrambled.GetLength(), 3);
    EXPECT_EQ(loaded.m_sStd, "q");
    EXPECT_EQ(loaded.m_fValue, 1.0f);
    EXPECT_EQ(loaded.m_dValue, 0.5);
    EXPECT_EQ(Bytes(loaded.m_aRaw, loaded.m_aRaw + 3), (Bytes{7, 8, 9}));
}

TEST_F(BinaryFileTest, ScrambledStringsRestartTheKeyForEachString)
{
    {
        CBinaryFile file(m_sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(file.WriteScrambledString("same text"));
        ASSERT_TRUE(file.WriteScrambledString("same text"));
    }
    const Bytes stored = ReadBytes(m_sPath);
    ASSERT_EQ(stored.size(), 26u);
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 13, stored.begin() + 13));
    EXPECT_NE(std::string(stored.begin() + 4, stored.begin() + 13), "same text");
}

TEST_F(BinaryFileTest, TruncatedStreamIsRefusedAtEveryCut)
{
    for (size_t nCut = 0; nCut < g_Expected.size(); ++nCut)
    {
        SAllFields loaded;
        EXPECT_FALSE(Load(Bytes(g_Expected.begin(), g_Expected.begin() + static_cast<long>(nCut)), loaded))
            << "cut at " << nCut;
    }
}

TEST_F(BinaryFileTest, LoadStopsAtTheFirstWrongMarker)
{
    // The first marker holds "CApp2": nothing after it is read.
    Bytes wrongFirst = g_Expected;
    const uint32_t nOther = SectionMarker("CApp2");
    std::memcpy(wrongFirst.data(), &nOther, 4);
    SAllFields loaded;
    int64_t nStoppedAt = 0;
    EXPECT_FALSE(Load(wrongFirst, loaded, &nStoppedAt));
    EXPECT_EQ(nStoppedAt, 4);
    EXPECT_EQ(loaded.m_nInt, 0);

    // Every single changed byte of the closing markers fails the load.
    for (size_t i = g_Expected.size() - 8; i < g_Expected.size(); ++i)
    {
        Bytes corrupt = g_Expected;
        corrupt[i] ^= 0x01;
        SAllFields again;
        EXPECT_FALSE(Load(corrupt, again)) << "byte " << i;
    }
}

TEST_F(BinaryFileTest, CorruptStringLengthsFailWithoutAllocating)
{
    const size_t nNameLength = 16; // offset of the length of "Ab"
    const int32_t aLengths[] = {-1, INT32_MIN, 0x7FFFFFFF, MAX_STORED_STRING_LENGTH + 1,
                                // within the bound, yet beyond the bytes left in the file
                                50000};
    for (int32_t nLength : aLengths)
    {
        Bytes corrupt = g_Expected;
        std::memcpy(corrupt.data() + nNameLength, &nLength, 4);
        SAllFields loaded;
        loaded.m_strName = "kept";
        int64_t nStoppedAt = 0;
        EXPECT_FALSE(Load(corrupt, loaded, &nStoppedAt)) << nLength;
        // Refused on the length itself: no byte of the text was consumed.
        EXPECT_EQ(nStoppedAt, static_cast<int64_t>(nNameLength) + 4) << nLength;
        EXPECT_EQ(loaded.m_strName, "kept") << nLength; // a failed read leaves the string unchanged
    }
}

TEST_F(BinaryFileTest, StringLengthBounds)
{
    const std::string text100000(100000, 's');
    {
        CBinaryFile file(m_sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(file.WriteString(text100000.c_str()));
        // Longer strings could not be read back: they are refused when written.
        EXPECT_FALSE(file.WriteStdString(text100000 + "s"));
        EXPECT_FALSE(file.WriteString((text100000 + "s").c_str()));
        EXPECT_EQ(file.GetWritten(), 100004);
    }
    CBinaryFile file(m_sPath.c_str(), CBinaryFile::OPEN_READ);
    CStr loaded("previous");
    ASSERT_TRUE(loaded.Load(file));
    EXPECT_EQ(loaded.GetLength(), 100000);

    // CStr::Load empties the string on every failure, also on a short read.
    const int32_t aBad[] = {100001, -1, 10};
    for (int32_t nLength : aBad)
    {
        Bytes stored(4);
        std::memcpy(stored.data(), &nLength, 4);
        stored.push_back('x');
        WriteBytes(m_sPath, stored);
        CBinaryFile bad(m_sPath.c_str(), CBinaryFile::OPEN_READ);
        CStr s("previous");
        EXPECT_FALSE(s.Load(bad)) << nLength;
        EXPECT_TRUE(s.IsEmpty()) << nLength;
    }
}

TEST_F(BinaryFileTest, OpenFlags)
{
    m_Temp.Write("exists.bin", "abc");
    const std::string existing = m_Temp / "exists.bin";
    const std::string inMissingFolder = m_Temp.Path() + "/Saves\\New\\a.sav";

    CBinaryFile file;
    EXPECT_FALSE(file.Open(inMissingFolder.c_str(), CBinaryFile::OPEN_WRITE));
    EXPECT_FALSE(std::filesystem::exists(m_Temp / "Saves"));
    for (int nFlags : {0, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, -1})
    {
        EXPECT_FALSE(file.Open(existing.c_str(), nFlags)) << nFlags;
        EXPECT_FALSE(file.IsOpen()) << nFlags;
    }
    EXPECT_FALSE(file.Open((m_Temp / "missing.bin").c_str(), CBinaryFile::OPEN_READ));
    EXPECT_FALSE(file.Open(m_Temp.Path().c_str(), CBinaryFile::OPEN_READ)); // a folder is no file

    ASSERT_TRUE(file.Open(inMissingFolder.c_str(), CBinaryFile::OPEN_WRITE_FOLDERS));
    EXPECT_TRUE(file.WriteInt(1));
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(std::filesystem::is_regular_file(m_Temp / "Saves/New/a.sav"));

    ASSERT_TRUE(file.Open(existing.c_str(), CBinaryFile::OPEN_APPEND));
    EXPECT_EQ(file.GetWritten(), 0);
    EXPECT_TRUE(file.Write("de", 2));
    file.Close();
    EXPECT_EQ(ReadBytes(existing), (Bytes{'a', 'b', 'c', 'd', 'e'}));

    const std::string appendDeep = m_Temp.Path() + "/Logs//Deep/x.log";
    ASSERT_TRUE(file.Open(appendDeep.c_str(), CBinaryFile::OPEN_APPEND_FOLDERS));
    EXPECT_TRUE(file.Write("z", 1));
    file.Close();
    EXPECT_EQ(ReadBytes(m_Temp / "Logs/Deep/x.log"), Bytes{'z'});

    // A file where a folder should be: the folders cannot be made and the open fails.
    EXPECT_FALSE(file.Open((existing + "/inner.bin").c_str(), CBinaryFile::OPEN_WRITE_FOLDERS));
}

TEST_F(BinaryFileTest, EveryOpenIsReported)
{
    static std::vector<std::pair<std::string, int>> s_Reports;
    s_Reports.clear();
    SetFileOpenObserver([](const char* pPath, int nKind) { s_Reports.emplace_back(pPath, nKind); });
    CBinaryFile file;
    file.Open(m_sPath.c_str(), CBinaryFile::OPEN_WRITE);
    file.Open((m_Temp / "missing.bin").c_str(), CBinaryFile::OPEN_READ);
    EXPECT_EQ(GetFileLength(m_sPath.c_str()), 0);
    SetFileOpenObserver(nullptr);
    file.Open(m_sPath.c_str(), CBinaryFile::OPEN_READ);

    const std::vector<std::pair<std::string, int>> expected = {
        {m_sPath, FILE_OPEN_STREAM}, {m_Temp / "missing.bin", FILE_OPEN_STREAM}, {m_sPath, FILE_OPEN_STREAM}};
    EXPECT_EQ(s_Reports, expected);
}

TEST_F(BinaryFileTest, GetFileLength)
{
    m_Temp.Write("empty.bin", "");
    m_Temp.Write("five.bin", "12345");
    EXPECT_EQ(GetFileLength((m_Temp / "missing.bin").c_str()), -1);
    EXPECT_EQ(GetFileLength((m_Temp / "empty.bin").c_str()), 0);
    EXPECT_EQ(GetFileLength((m_Temp / "five.bin").c_str()), 5);
    EXPECT_EQ(GetFileLength(m_Temp.Path().c_str()), -1);
}

TEST_F(BinaryFileTest, ReadLine)
{
    const std::string long12000(12000, 'L');
    using namespace std::string_literals;
    m_Temp.Write("lines.txt", "a\r\nb\n\nwith\0nul\n"s + long12000 + "\nlast\r");
    CBinaryFile file((m_Temp / "lines.txt").c_str(), CBinaryFile::OPEN_READ);
    std::vector<std::string> lines;
    CStr line;
    while (file.ReadLine(line) && lines.size() < 20)
        lines.emplace_back(line.GetView());
    const std::vector<std::string> expected = {
        "a", "b", "", "with\0nul"s, long12000.substr(0, 9999), long12000.substr(9999), "last"};
    EXPECT_TRUE(lines == expected); // (the long lines make a printed difference unreadable)
    EXPECT_TRUE(file.IsEof());
}

TEST_F(BinaryFileTest, PrintfIsCutAndNotCounted)
{
    const std::string long1500(1500, 'p');
    {
        CBinaryFile file(m_sPath.c_str(), CBinaryFile::OPEN_WRITE);
        EXPECT_TRUE(file.Printf("%s = %d\n", "Key", 5));
        EXPECT_TRUE(file.Printf("%s", long1500.c_str()));
        EXPECT_EQ(file.GetWritten(), 0);
        EXPECT_TRUE(file.WriteMarker("X"));
        EXPECT_EQ(file.GetMarkerPos(), 0);
    }
    const Bytes stored = ReadBytes(m_sPath);
    ASSERT_EQ(stored.size(), 8u + 999u + 4u);
    EXPECT_EQ(std::string(stored.begin(), stored.begin() + 8), "Key = 5\n");
}

TEST_F(BinaryFileTest, TellSeekAndEof)
{
    m_Temp.Write("data.bin", std::string("\x01\x00\x00\x00\x02\x00\x00\x00", 8));
    CBinaryFile file((m_Temp / "data.bin").c_str(), CBinaryFile::OPEN_READ);
    int32_t nValue = 0;
    ASSERT_TRUE(file.Seek(4));
    EXPECT_EQ(file.Tell(), 4);
    EXPECT_EQ(file.GetRemaining(), 4);
    ASSERT_TRUE(file.ReadInt(nValue));
    EXPECT_EQ(nValue, 2);
    EXPECT_FALSE(file.IsEof());
    EXPECT_FALSE(file.ReadInt(nValue));
    EXPECT_EQ(nValue, 2); // unchanged by the short read
    EXPECT_TRUE(file.IsEof());
    ASSERT_TRUE(file.Seek(0));
    EXPECT_FALSE(file.IsEof());
    ASSERT_TRUE(file.ReadInt(nValue));
    EXPECT_EQ(nValue, 1);
}

TEST_F(BinaryFileTest, ClosedStreamRefusesEverything)
{
    CBinaryFile file;
    CStr s;
    int32_t n = 0;
    EXPECT_FALSE(file.Read(&n, 4));
    EXPECT_FALSE(file.ReadString(s));
    EXPECT_FALSE(file.WriteInt(1));
    EXPECT_FALSE(file.CheckMarker("X"));
    EXPECT_FALSE(file.Printf("x"));
    EXPECT_FALSE(file.ReadLine(s));
    EXPECT_TRUE(file.Close());
}

TEST_F(BinaryFileTest, SixtyByteRecordsAreStoredRawAndRefusedWhenCut)
{
    uint8_t aRecord[CBinaryFile::RECORD60_BYTES + 1];
    for (size_t i = 0; i < sizeof(aRecord); ++i)
        aRecord[i] = static_cast<uint8_t>(i + 1);
    {
        CBinaryFile file(m_sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(file.SaveLoadRecord60(aRecord, true));
        EXPECT_EQ(file.GetWritten(), 60); // exactly 60 bytes, not a byte more of the buffer
    }
    const Bytes stored = ReadBytes(m_sPath);
    EXPECT_EQ(stored, Bytes(aRecord, aRecord + 60));

    uint8_t aLoaded[CBinaryFile::RECORD60_BYTES] = {};
    {
        CBinaryFile file(m_sPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(file.SaveLoadRecord60(aLoaded, false));
    }
    EXPECT_EQ(Bytes(aLoaded, aLoaded + 60), stored);

    WriteBytes(m_sPath, Bytes(stored.begin(), stored.begin() + 59));
    CBinaryFile cut(m_sPath.c_str(), CBinaryFile::OPEN_READ);
    EXPECT_FALSE(cut.SaveLoadRecord60(aLoaded, false));
}

// More than one buffer's worth, so positions are checked across refills and flushes.
TEST_F(BinaryFileTest, PositionsFollowTheCallerAcrossTheBuffer)
{
    constexpr int32_t COUNT = 40000; // 160,000 bytes
    {
        CBinaryFile file(m_sPath.c_str(), CBinaryFile::OPEN_WRITE);
        for (int32_t i = 0; i < COUNT; ++i)
        {
            ASSERT_EQ(file.Tell(), int64_t{4} * i);
            ASSERT_TRUE(file.WriteInt(i));
        }
        // Overwrite one value far behind the buffer and one still in it, then go on at the end.
        ASSERT_TRUE(file.Seek(4 * 10));
        ASSERT_TRUE(file.WriteInt(-10));
        EXPECT_EQ(file.Tell(), 44);
        ASSERT_TRUE(file.Seek(int64_t{4} * COUNT));
        ASSERT_TRUE(file.WriteInt(COUNT));
        EXPECT_EQ(file.GetWritten(), 4 * (COUNT + 2));
        ASSERT_TRUE(file.Close());
    }
    EXPECT_EQ(ReadBytes(m_sPath).size(), size_t{4} * (COUNT + 1));

    CBinaryFile file(m_sPath.c_str(), CBinaryFile::OPEN_READ);
    int32_t nValue = 0;
    ASSERT_TRUE(file.ReadInt(nValue));
    EXPECT_EQ(file.Tell(), 4);
    EXPECT_EQ(file.GetRemaining(), int64_t{4} * COUNT);
    // A block larger than the buffer, starting inside it.
    std::vector<int32_t> aBlock(COUNT - 2);
    ASSERT_TRUE(file.Read(aBlock.data(), aBlock.size() * 4));
    EXPECT_EQ(aBlock[9], -10);
    EXPECT_EQ(aBlock[COUNT - 3], COUNT - 2);
    EXPECT_EQ(file.Tell(), int64_t{4} * (COUNT - 1));
    ASSERT_TRUE(file.Seek(4 * 20000));
    ASSERT_TRUE(file.ReadInt(nValue));
    EXPECT_EQ(nValue, 20000);
    EXPECT_EQ(file.Tell(), 4 * 20001);
    EXPECT_EQ(file.GetRemaining(), 4 * (COUNT - 20000));
    ASSERT_TRUE(file.Seek(int64_t{4} * (COUNT + 1) - 2));
    EXPECT_FALSE(file.ReadInt(nValue)); // two bytes short
    EXPECT_TRUE(file.IsEof());
    EXPECT_EQ(file.GetRemaining(), 0);
    ASSERT_TRUE(file.Seek(int64_t{4} * COUNT));
    EXPECT_FALSE(file.IsEof());
    ASSERT_TRUE(file.ReadInt(nValue));
    EXPECT_EQ(nValue, COUNT);
    EXPECT_FALSE(file.IsEof()); // the read took the last bytes but did not go past them
}

TEST_F(BinaryFileTest, LinesAndBinaryFieldsShareOneReadPosition)
{
    const std::string filler(70000, 'f'); // the second line ends past the first buffer
    m_Temp.Write("mixed.bin", "head\n" + filler + "\n" + std::string("\x05\x00\x00\x00", 4) + "tail\n");
    CBinaryFile file((m_Temp / "mixed.bin").c_str(), CBinaryFile::OPEN_READ);
    CStr line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line.GetView(), "head");
    EXPECT_EQ(file.Tell(), 5);
    std::string joined;
    while (joined.size() < filler.size() && file.ReadLine(line))
        joined += line.GetView();
    EXPECT_EQ(joined, filler);
    EXPECT_EQ(file.Tell(), int64_t{6} + int64_t(filler.size()));
    int32_t nValue = 0;
    ASSERT_TRUE(file.ReadInt(nValue));
    EXPECT_EQ(nValue, 5);
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line.GetView(), "tail");
    EXPECT_FALSE(file.ReadLine(line));
    EXPECT_TRUE(file.IsEof());
}

TEST_F(BinaryFileTest, EachStreamOnlyGoesTheWayItWasOpened)
{
    {
        CBinaryFile file(m_sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(file.WriteInt(7));
        ASSERT_TRUE(file.Close());
    }
    {
        CBinaryFile file((m_Temp / "other.bin").c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(file.WriteInt(9));
        int32_t nValue = 0;
        EXPECT_FALSE(file.ReadInt(nValue)); // never the bytes still waiting to be written
        EXPECT_EQ(nValue, 0);
    }
    CBinaryFile file(m_sPath.c_str(), CBinaryFile::OPEN_READ);
    int32_t nValue = 0;
    ASSERT_TRUE(file.ReadInt(nValue));
    EXPECT_EQ(nValue, 7);
    EXPECT_FALSE(file.WriteInt(8));
    EXPECT_FALSE(file.Printf("x"));
}

TEST(BinaryFile, CloseReportsDataThatCouldNotBeWritten)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CBinaryFile file;
    ASSERT_TRUE(file.Open("/dev/full", CBinaryFile::OPEN_WRITE));
    file.Write("buffered", 8); // may only fail when the buffer is flushed
    EXPECT_FALSE(file.Close());
}

} // namespace
