/*
 * Tests the landscape file in both directions: terrain is built from generated pictures, written,
 * read back and compared. SComposer builds file images from the global terrain without going
 * through the writer, so the writer and the reader are held against a second account of the
 * format. The LandFile fixture joins the pieces: FromPicture fills the globals, Compose or Written
 * turns them into bytes, and Read puts bytes through the reader. Since the composer takes its data
 * from those globals, a terrain must be loaded before Compose runs, and a refused read leaves
 * none.
 */
#include "TerrainFixture.h"

#include "core/CBinaryFile.h"

#include <cstring>

namespace
{
constexpr uint8_t MARKER[4] = {0x72, 0x75, 0x83, 0x97};

// A landscape file composed byte by byte from the current terrain, independently of the program's
// writer, in any of the format's variants; the fields a test wants wrong can be overridden.
struct SComposer
{
    uint32_t nFlags = LAND_FLAGS_CURRENT;
    int nBase = -1, nSecond = 1, nPage = -1; // -1: the terrain's own
    int nCells = -1, nSide = -1, nLevels = -1, nPyramidBase = -1, nPyramidTop = -1, nErrorCells = -1,
        nErrorSide = -1;
    // Replaces the error codes with 0xEE. It goes with the old error encoding, where the reader
    // must recompute the codes: had it kept the stored ones, writing the terrain again would show
    // them.
    bool bGarbageCodes = false;

    std::vector<uint8_t> bytes;
    void U16(int n)
    {
        // Low byte first: 256 becomes 00 01. Negative heights arrive here as their 16-bit pattern,
        // so -2550 is 0xF60A and is stored as 0A F6.
        bytes.push_back(static_cast<uint8_t>(n & 0xFF));
        bytes.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
    }
    void U32(uint32_t n)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
    }
    void Marker() { bytes.insert(bytes.end(), MARKER, MARKER + 4); }
    // Negative means not overridden, which keeps 0 usable as a deliberately wrong value, as the
    // tests for no cells, page level 0 and base level 0 need.
    static int Or(int nValue, int nDefault) { return nValue >= 0 ? nValue : nDefault; }

    // Sections come out strictly in file order, since the format has no offsets to jump by. An
    // override changes the stored number alone: the loops below still run over the real terrain,
    // so a wrong field leaves the amount of data as it was.
    std::vector<uint8_t> Compose()
    {
        // Lets one composer be used again without appending to its earlier result.
        bytes.clear();
        const int N = g_nHeightCells, n = g_nHeightLevels;
        const int b = g_HeightPyramid.GetBase(), t = g_HeightPyramid.GetTop();
        const bool bSixteen = (nFlags & LAND_SIXTEEN_BIT) != 0;
        const char* pszMagic = "DeroreRizi";
        bytes.insert(bytes.end(), pszMagic, pszMagic + 10);
        // The flags decide which optional fields follow. Some announce a field by being set
        // (LAND_PAGE_LEVEL, LAND_LEGACY_BLOCK), the LAND_NO_ ones by being clear, so a flags value
        // of 0 still adds several sections.
        U32(nFlags);
        bytes.insert(bytes.end(), 8, 0);
        U16(Or(nBase, b));
        U16(nSecond);
        if (nFlags & LAND_PAGE_LEVEL)
            U16(Or(nPage, g_LandHeader.m_nPageLevel));
        if (!(nFlags & LAND_NO_LEGACY_VALUE))
            U32(0x12345678);
        if (nFlags & LAND_LEGACY_BLOCK)
            bytes.insert(bytes.end(), 516, 0xAB);
        U16(Or(nCells, N));
        if (!(nFlags & LAND_NO_CELL_EXTRA))
            U32(0xDEADBEEF);
        Marker();
        // The cell count is stored a second time after the marker. One override changes both
        // copies, so a refusal comes from the value itself and not from the copies differing.
        U16(Or(nCells, N));
        U16(Or(nSide, N + 1));
        U16(Or(nLevels, n));
        // One height per vertex, and there is one more vertex than cells along a side. The 8-bit
        // form is exact for terrain made from a grey picture: grey 7 gives height -2410, and
        // (-2410 + 2550) / 20 is 7 again.
        for (int i = 0; i < (N + 1) * (N + 1); ++i)
        {
            if (bSixteen)
                U16(static_cast<uint16_t>(g_pHeights[i]));
            else
                bytes.push_back(static_cast<uint8_t>((g_pHeights[i] + 2550) / 20));
        }
        Marker();
        Marker();
        U16(Or(nPyramidBase, b));
        U16(Or(nPyramidTop, t));
        // From the single entry at the top down to the base level, with the side doubling each
        // step: 1 x 1 at level t, 2 x 2 at t - 1, 4 x 4 at t - 2. Every entry is a minimum
        // followed by a maximum.
        for (int nLevel = t; nLevel >= b; --nLevel)
            for (int r = 0; r < 1 << (t - nLevel); ++r)
                for (int c = 0; c < 1 << (t - nLevel); ++c)
                {
                    const SHeightRange& e = g_HeightPyramid.Entry(nLevel, c, r);
                    if (bSixteen)
                        U16(static_cast<uint16_t>(e.m_nMin)), U16(static_cast<uint16_t>(e.m_nMax));
                    else
                        bytes.push_back(static_cast<uint8_t>((e.m_nMin + 2550) / 20)),
                            bytes.push_back(static_cast<uint8_t>((e.m_nMax + 2550) / 20));
                }
        Marker();
        if (!(nFlags & LAND_NO_OBSOLETE))
        {
            // This section has its own pair of markers, and repeats the pyramid's shape with 4
            // bytes per entry. The filler value lets a reader that fails to skip it all run into
            // nonsense instead of a marker.
            Marker();
            U16(b);
            U16(t);
            for (int nLevel = t; nLevel >= b; --nLevel)
                for (int i = 0; i < 1 << (2 * (t - nLevel)); ++i)
                    U32(0x55555555);
            Marker();
        }
        Marker();
        U16(Or(nErrorCells, N));
        U16(Or(nErrorSide, N + 1));
        // These two floats belong to the old error encoding, so clearing the flag moves the codes
        // 8 bytes further on.
        if (!(nFlags & LAND_CURRENT_ERRORS))
            U32(0x3F800000), U32(0x40000000); // 1.0f, 2.0f
        for (int i = 0; i < (N + 1) * (N + 1); ++i)
            bytes.push_back(bGarbageCodes ? 0xEE : g_ErrorMap.GetCodes()[i]);
        Marker();
        return bytes;
    }
};

class LandFile : public TerrainTest
{
protected:
    // A terrain rebuilt from a picture, as an area load makes it.
    void FromPicture(int nWidth, int nHeight, const std::function<uint8_t(int, int)>& grey)
    {
        WriteBytes(m_Folder / "hm.tga", MakeTga(nWidth, nHeight, 8, grey));
        CBinaryFile file((m_Folder / "hm.tga").c_str(), CBinaryFile::OPEN_READ);
        SLandHeader header;
        const char* pszReason = nullptr;
        // The header is filled separately and reaches g_LandHeader only on success. The composer
        // takes its default page level from there, so it has to belong to the terrain now in
        // memory.
        m_bRebuilt = m_Landscape.RebuildFromPicture(file, header, pszReason);
        if (m_bRebuilt)
            g_LandHeader = header;
    }
    // The remainder keeps values within 0 to 250, and neighbouring columns differ, which makes a
    // copied edge distinguishable from a real one: Grey(255, 1) is 41 and Grey(256, 1) is 48.
    static uint8_t Grey(int x, int y) { return static_cast<uint8_t>((x * 7 + y * 13) % 251); }

    bool Read(const std::vector<uint8_t>& bytes, std::string* pReason = nullptr)
    {
        WriteBytes(m_Folder / "in.land", bytes);
        CBinaryFile file((m_Folder / "in.land").c_str(), CBinaryFile::OPEN_READ);
        const char* pszReason = "";
        const bool bRead = ReadLandFile(file, pszReason);
        if (pReason != nullptr)
            *pReason = pszReason;
        // A refused file has left no terrain to derive parameters from, so this runs for an
        // accepted one alone.
        if (bRead)
            m_Landscape.RecomputeParameters();
        return bRead;
    }
    std::vector<uint8_t> Written()
    {
        const std::filesystem::path path = m_Folder / "out.land";
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(WriteLandFile(path.c_str()));
        return ReadBytes(path);
    }
    // The heights, the pyramid, the error map and the grid size have to be empty together; a
    // refusal that cleared some of them would leave a half-built terrain.
    static bool NothingLoaded()
    {
        return g_pHeights == nullptr && !g_HeightPyramid.IsBuilt() && !g_ErrorMap.IsBuilt() &&
               g_nGridCells == 0;
    }

    CScratchFolder m_Folder;
    bool m_bRebuilt = false;
};
} // namespace

TEST_F(LandFile, PictureSizesChooseTheGrid)
{
    struct SCase
    {
        int nWidth, nHeight, nCells;
        bool bCopied;
    };
    // The smaller side decides: N is the largest power of two not above it, and a side below 3 is
    // refused. With exactly N pixels the last row and column are missing and get copied; 600 x 600
    // has at least 513, so it is cropped to 512 cells. The refused sizes follow accepted ones, so
    // they must also clear an existing terrain.
    const SCase aCases[] = {
        {257, 257, 256, false}, {256, 256, 256, true},  {513, 513, 512, false}, {512, 512, 512, true},
        {600, 600, 512, false}, {256, 1000, 256, true}, {3, 3, 2, false},       {65, 90, 64, false},
        {1, 1, 0, false},       {2, 2, 0, false},       {1, 300, 0, false},
    };
    for (const SCase& c : aCases)
    {
        FromPicture(c.nWidth, c.nHeight, Grey);
        ASSERT_EQ(m_bRebuilt, c.nCells > 0) << c.nWidth << " x " << c.nHeight;
        if (!m_bRebuilt)
        {
            EXPECT_TRUE(NothingLoaded());
            continue;
        }
        const int N = c.nCells;
        EXPECT_EQ(g_nGridCells, N);
        EXPECT_FLOAT_EQ(m_Landscape.GetMapSize(), static_cast<float>(N));
        // The remainders keep the sampled positions inside the smallest grid: for N = 2 they give
        // 5 % 2 = 1 and 3 % 2 = 1.
        EXPECT_EQ(HeightAt(N - 1, 5 % N), Grey(N - 1, 5 % N) * 20 - 2550);
        if (c.bCopied)
        {
            EXPECT_EQ(HeightAt(N, 1), HeightAt(N - 1, 1));
            EXPECT_EQ(HeightAt(3 % N, N), HeightAt(3 % N, N - 1));
        }
        else
        {
            EXPECT_EQ(HeightAt(N, 1), Grey(N, 1) * 20 - 2550);
            EXPECT_EQ(HeightAt(3 % N, N), Grey(3 % N, N) * 20 - 2550);
        }
        EXPECT_TRUE(g_HeightPyramid.CheckConsistency());
        EXPECT_TRUE(g_ErrorMap.Check(g_LandHeader.m_nPageLevel));
        // A small grid has fewer levels than the default page level 8, which must come down with
        // it: 64 cells have 6 levels.
        EXPECT_LE(g_LandHeader.m_nPageLevel, GridLevelsOf(N));
    }
    // Not a picture at all.
    WriteBytes(m_Folder / "hm.tga", {1, 2, 3});
    CBinaryFile file((m_Folder / "hm.tga").c_str(), CBinaryFile::OPEN_READ);
    SLandHeader header;
    const char* pszReason = nullptr;
    EXPECT_FALSE(m_Landscape.RebuildFromPicture(file, header, pszReason));
    EXPECT_NE(pszReason, nullptr);
}

TEST_F(LandFile, AWrittenFileStartsWithTheHeaderAndCellCount)
{
    // The page level equals log2 of the cell count in both cases, 8 and 6. The count 256 is stored
    // as 00 01 and 64 as 40 00, so both bytes of the field are exercised.
    for (const auto& [nSide, nCount, nPage] : {std::tuple{257, 256, 8}, std::tuple{65, 64, 6}})
    {
        FromPicture(nSide, nSide, Grey);
        ASSERT_TRUE(m_bRebuilt);
        const std::vector<uint8_t> bytes = Written();
        std::vector<uint8_t> expected = {'D', 'e', 'r', 'o', 'r', 'e', 'R', 'i', 'z', 'i', 0x7D, 0, 0, 0};
        expected.insert(expected.end(), 8, 0);
        expected.insert(expected.end(),
                        {4, 0, 1, 0, static_cast<uint8_t>(nPage), 0, static_cast<uint8_t>(nCount & 0xFF),
                         static_cast<uint8_t>(nCount >> 8), 0x72, 0x75, 0x83, 0x97});
        // Stops the test before the range below could reach past the end of a short file.
        ASSERT_GE(bytes.size(), expected.size());
        EXPECT_EQ(
            std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(expected.size())),
            expected)
            << nCount;
        // The composer, written independently, agrees with the program's writer byte for byte.
        EXPECT_EQ(SComposer().Compose(), bytes);
    }
}

TEST_F(LandFile, WrittenThenReadGivesTheSameTerrainAndTheSameFile)
{
    FromPicture(65, 65, Grey);
    // Copies, not pointers, since FreeData releases the arrays before the comparison. Freeing
    // first also means that matching heights can only have come from the file.
    const std::vector<uint8_t> aHeights(reinterpret_cast<uint8_t*>(g_pHeights),
                                        reinterpret_cast<uint8_t*>(g_pHeights + 65 * 65));
    const std::vector<uint8_t> aCodes(g_ErrorMap.GetCodes(), g_ErrorMap.GetCodes() + 65 * 65);
    const std::vector<uint8_t> bytes = Written();
    m_Landscape.FreeData();
    ASSERT_TRUE(Read(bytes));
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(g_pHeights),
                                   reinterpret_cast<uint8_t*>(g_pHeights + 65 * 65)),
              aHeights);
    EXPECT_EQ(std::vector<uint8_t>(g_ErrorMap.GetCodes(), g_ErrorMap.GetCodes() + 65 * 65), aCodes);
    EXPECT_TRUE(g_HeightPyramid.CheckConsistency());
    EXPECT_FLOAT_EQ(m_Landscape.GetMapSize(), 64.0f);
    EXPECT_EQ(Written(), bytes);
}

TEST_F(LandFile, OlderVariantsConvertToTheCurrentTerrain)
{
    FromPicture(33, 33, Grey);
    const std::vector<uint8_t> current = Written();
    struct SCase
    {
        uint32_t nFlags;
        bool bGarbageCodes;
        const char* pszWhat;
    };
    // Each case differs from the current flags in the named variant, and clearing a LAND_NO_ flag
    // adds a section. Garbage codes are paired with the old error encoding only, because with the
    // current one the stored codes are used.
    const SCase aCases[] = {
        {LAND_FLAGS_CURRENT & ~LAND_CURRENT_ERRORS, true, "old error encoding: recomputed"},
        {LAND_FLAGS_CURRENT & ~LAND_SIXTEEN_BIT, false, "8-bit heights and pyramid"},
        {LAND_FLAGS_CURRENT & ~(LAND_SIXTEEN_BIT | LAND_CURRENT_ERRORS), true, "8-bit and old errors"},
        {LAND_FLAGS_CURRENT & ~LAND_NO_OBSOLETE, false, "an obsolete section"},
        {LAND_FLAGS_CURRENT & ~LAND_NO_CELL_EXTRA, false, "4 bytes after the cell count"},
        {LAND_FLAGS_CURRENT & ~LAND_NO_LEGACY_VALUE, false, "a legacy value in the header"},
        {0x00, true, "every old variant at once"},
    };
    for (const SCase& c : aCases)
    {
        SComposer composer;
        composer.nFlags = c.nFlags;
        composer.bGarbageCodes = c.bGarbageCodes;
        // From the second case on, the terrain composed here is the one the previous case read, so
        // the comparison with the first written file also catches loss that builds up over several
        // conversions.
        const std::vector<uint8_t> old = composer.Compose();
        ASSERT_TRUE(Read(old)) << c.pszWhat;
        EXPECT_NE(g_LandHeader.m_nFlags & LAND_CURRENT_ERRORS, 0u) << c.pszWhat;
        // Written again it is the current file (without the page level the default 8 is clamped to n).
        if (c.nFlags & LAND_PAGE_LEVEL)
            EXPECT_EQ(Written(), current) << c.pszWhat;
        else
            EXPECT_EQ(g_LandHeader.m_nPageLevel, 5) << c.pszWhat;
    }
    // The 8-bit codes mean 20 b - 2550.
    SComposer eightBit;
    eightBit.nFlags = LAND_FLAGS_CURRENT & ~LAND_SIXTEEN_BIT;
    std::vector<uint8_t> bytes = eightBit.Compose();
    // The header takes 28 bytes (magic 10, flags 4, zeros 8, three 16-bit fields 6), then come the
    // cell count, the marker and the three sizes, so the heights begin at byte 40. This holds for
    // these flags only, as other variants insert fields before them.
    const size_t nFirstHeight = 28 + 2 + 4 + 6;
    bytes[nFirstHeight] = 0;
    bytes[nFirstHeight + 1] = 255;
    ASSERT_TRUE(Read(bytes));
    EXPECT_EQ(HeightAt(0, 0), -2550);
    EXPECT_EQ(HeightAt(1, 0), 2550);
    // A legacy block is read to the end and refused.
    SComposer legacy;
    legacy.nFlags = LAND_FLAGS_CURRENT | LAND_LEGACY_BLOCK;
    std::string strReason;
    EXPECT_FALSE(Read(legacy.Compose(), &strReason));
    EXPECT_TRUE(NothingLoaded());
    EXPECT_NE(strReason.find("legacy"), std::string::npos);
}

// Without flag 0x01 the file has no page level: the one in memory stays, brought into the new
// terrain's levels; with the flag the file's own wins.
TEST_F(LandFile, APageLevelMissingFromTheFileStaysAsItWasInMemory)
{
    FromPicture(33, 33, Grey); // 32 cells: levels 1 to 5
    struct SCase
    {
        bool bField;
        int nInFile, nInMemory, nRead;
    };
    // The grid has levels 1 to 5, so a remembered 8 comes down to 5 and a remembered 0 goes up to
    // 1, while 3 is kept. With the field present, the file's 2 wins over a remembered 8.
    const SCase aCases[] = {
        {false, 0, 3, 3}, {false, 0, 5, 5}, {false, 0, 1, 1}, {false, 0, 8, 5},
        {false, 0, 0, 1}, {true, 4, 3, 4},  {true, 2, 8, 2},
    };
    for (const SCase& c : aCases)
    {
        SComposer composer;
        if (!c.bField)
            composer.nFlags &= ~LAND_PAGE_LEVEL;
        composer.nPage = c.nInFile;
        const std::vector<uint8_t> bytes = composer.Compose();
        // Set anew before every read, because the read before it has left its own page level here.
        g_LandHeader.m_nPageLevel = static_cast<uint16_t>(c.nInMemory);
        ASSERT_TRUE(Read(bytes)) << c.bField << " " << c.nInMemory;
        EXPECT_EQ(g_LandHeader.m_nPageLevel, c.nRead) << c.bField << " " << c.nInFile << " " << c.nInMemory;
        EXPECT_TRUE(g_ErrorMap.Check(g_LandHeader.m_nPageLevel));
    }
}

TEST_F(LandFile, OutOfRangeFieldsAreRefusedWithAReason)
{
    FromPicture(17, 17, Grey);
    struct SCase
    {
        std::function<void(SComposer&)> change;
        const char* pszWhat;
    };
    // The true values for this picture are N = 16, side 17 and n = 4 with the pyramid top at 4, so
    // most cases are off by very little: side 16, top 5 or page level 5.
    const SCase aCases[] = {
        {[](SComposer& c) { c.nCells = 12; }, "a cell count that is no power of two"},
        {[](SComposer& c) { c.nCells = 1; }, "one cell"},
        {[](SComposer& c) { c.nCells = 0; }, "no cells"},
        {[](SComposer& c) { c.nSide = 16; }, "a side other than N + 1"},
        {[](SComposer& c) { c.nLevels = 3; }, "n other than log2 N"},
        {[](SComposer& c) { c.nPyramidBase = 0; }, "pyramid base level 0"},
        {[](SComposer& c) { c.nPyramidBase = 5; }, "pyramid base above the top"},
        {[](SComposer& c) { c.nPyramidTop = 5; }, "pyramid top other than n"},
        {[](SComposer& c) { c.nPyramidBase = 40, c.nPyramidTop = 40; }, "levels beyond the level table"},
        {[](SComposer& c) { c.nBase = 0; }, "header base level 0"},
        {[](SComposer& c) { c.nBase = 9; }, "header base level above n"},
        {[](SComposer& c) { c.nPage = 0; }, "page level 0"},
        {[](SComposer& c) { c.nPage = 5; }, "page level above n"},
        {[](SComposer& c) { c.nErrorCells = 8; }, "an error map of another size"},
        {[](SComposer& c) { c.nErrorSide = 16; }, "an error map side other than M + 1"},
    };
    // Composed first: a refused file leaves no terrain to compose from.
    std::vector<std::vector<uint8_t>> aFiles;
    for (const SCase& c : aCases)
    {
        SComposer composer;
        c.change(composer);
        aFiles.push_back(composer.Compose());
    }
    const std::vector<uint8_t> good = SComposer().Compose();
    for (size_t i = 0; i < aFiles.size(); ++i)
    {
        std::string strReason;
        EXPECT_FALSE(Read(aFiles[i], &strReason)) << aCases[i].pszWhat;
        EXPECT_TRUE(NothingLoaded()) << aCases[i].pszWhat;
        EXPECT_FALSE(strReason.empty()) << aCases[i].pszWhat;
    }
    // The refusals before it must leave nothing behind that keeps a correct file from loading.
    EXPECT_TRUE(Read(good));
}

TEST_F(LandFile, TruncatedFilesAndWrongMarkersAreRefused)
{
    FromPicture(9, 9, Grey);
    const std::vector<uint8_t> bytes = SComposer().Compose();
    // Tries every shorter length, from the empty file to one byte missing, so even the closing
    // marker is required. Each length is a file written and read, hence the small picture.
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        ASSERT_FALSE(Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n))))
            << n;
        ASSERT_TRUE(NothingLoaded());
    }
    size_t nMarkers = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], MARKER, 4) == 0)
        {
            std::vector<uint8_t> damaged = bytes;
            // Flips one bit in the third byte, 0x83 to 0xC3, and leaves the length and all the
            // other data right.
            damaged[i + 2] ^= 0x40;
            EXPECT_FALSE(Read(damaged)) << "marker at " << i;
            ++nMarkers;
        }
    // With the current flags Compose writes six markers: one after the cell count, two after the
    // heights, one after the pyramid, one before the error sizes and one at the end.
    EXPECT_GE(nMarkers, 6u);
    std::vector<uint8_t> magic = bytes;
    magic[3] = 'X';
    std::string strReason;
    EXPECT_FALSE(Read(magic, &strReason));
    EXPECT_NE(strReason.find("not a landscape file"), std::string::npos);
    EXPECT_TRUE(Read(bytes));
}

TEST_F(LandFile, AFailedWriteLeavesNoFileBehind)
{
    FromPicture(9, 9, Grey);
    // The target is a folder: the temporary cannot be renamed over it and is removed again.
    std::filesystem::create_directories(m_Folder / "Area.land");
    EXPECT_FALSE(WriteLandFile((m_Folder / "Area.land").c_str()));
    // Here the parent folder does not exist, so the write fails without a target to rename over.
    EXPECT_FALSE(WriteLandFile((m_Folder / "Missing" / "Area.land").c_str()));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder.Path()))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order. The two names expected are the folder made above
    // and the picture that FromPicture left.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Area.land", "hm.tga"})) << "no temporary left";
    // A good write replaces an existing file whole.
    WriteBytes(m_Folder / "Other.land", {1, 2, 3});
    EXPECT_TRUE(WriteLandFile((m_Folder / "Other.land").c_str()));
    EXPECT_TRUE(Read(ReadBytes(m_Folder / "Other.land")));
}
