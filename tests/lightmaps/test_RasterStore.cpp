// The compressed raster store against a plain reference raster: reads across written regions,
// override blocks and tiles, commits into override images, the saved form and its checks.

#include "EnvironmentFixture.h"

#include "core/CBinaryFile.h"
#include "lightmaps/CRasterStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{

// A store over tiles of a picture, and the plain raster it should show: the decoded tiles, with
// every write applied on top.
class RasterStoreTest : public testing::Test
{
protected:
    void Build(int nWidth, int nHeight, int nTile, int nSubsampling = 0, int nQuality = 90)
    {
        W = nWidth;
        H = nHeight;
        const std::vector<uint8_t> aPicture = MakeSmoothPicture(W, H, 3);
        m_aReference.assign(size_t(W) * H * 3, 0);
        m_aStreams.clear();
        std::vector<SRasterTile> aTiles;
        for (int ty = 0; ty * nTile < H; ++ty)
            for (int tx = 0; tx * nTile < W; ++tx)
            {
                const int tw = std::min(nTile, W - tx * nTile);
                const int th = std::min(nTile, H - ty * nTile);
                const uint8_t* pFirst = &aPicture[(size_t(ty) * nTile * W + size_t(tx) * nTile) * 3];
                m_aStreams.push_back(EncodeAbbreviated(pFirst, tw, th, W * 3, nSubsampling, nQuality));
                uint8_t* pRef = &m_aReference[(size_t(ty) * nTile * W + size_t(tx) * nTile) * 3];
                ASSERT_TRUE(JpegDecode(nullptr, m_aStreams.back().data(), m_aStreams.back().size(), tw, th,
                                       pRef, W * 3, JPEG_LAYOUT_3BYTE, true, false, nSubsampling, nQuality));
            }
        for (const std::vector<uint8_t>& stream : m_aStreams)
            aTiles.push_back({stream.data(), int32_t(stream.size())});
        ASSERT_TRUE(m_Store.Init(W, H, nSubsampling, nQuality, nTile, nTile, aTiles.data()));
    }

    // Writes a patterned rectangle to the store and the reference.
    void Write(const SIntRect& r, int nSeed)
    {
        // Smooth (a triangle wave), so that re-encoded blocks stay close to what was written.
        const int w = r.GetWidth();
        std::vector<uint8_t> aPixels(size_t(w) * r.GetHeight() * 3);
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                for (int c = 0; c < 3; ++c)
                {
                    const int t = (x * 2 + y + nSeed * 20 + c * 40) % 256;
                    aPixels[(size_t(y - r.y0) * w + size_t(x - r.x0)) * 3 + size_t(c)] =
                        uint8_t(64 + (t < 128 ? t : 255 - t));
                }
        ASSERT_TRUE(m_Store.WriteRect(r, aPixels.data(), w * 3, false));
        for (int y = r.y0; y < r.y1; ++y)
            std::memcpy(&m_aReference[(size_t(y) * W + r.x0) * 3], &aPixels[size_t(y - r.y0) * w * 3],
                        size_t(w) * 3);
    }

    // The largest channel difference between a store read and the reference over r.
    int Compare(const SIntRect& r)
    {
        uint8_t* pPixels = nullptr;
        int32_t nPitch = 0;
        bool bOwned = false;
        EXPECT_TRUE(m_Store.ReadRect(r, &pPixels, &nPitch, &bOwned));
        if (pPixels == nullptr)
            return 1000;
        int nMax = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                for (int c = 0; c < 3; ++c)
                    nMax = std::max(
                        nMax, std::abs(int(pPixels[size_t(y - r.y0) * nPitch + size_t(x - r.x0) * 3 + c]) -
                                       int(m_aReference[(size_t(y) * W + x) * 3 + c])));
        if (bOwned)
            std::free(pPixels);
        return nMax;
    }

    std::vector<int32_t> SaveWords()
    {
        const std::filesystem::path path = m_Folder / "store.bin";
        {
            CBinaryFile file(path.c_str(), CBinaryFile::OPEN_WRITE);
            EXPECT_TRUE(m_Store.SaveLoad(file, true));
            EXPECT_TRUE(file.Close());
        }
        const std::vector<uint8_t> aBytes = ReadAllBytes(path);
        std::vector<int32_t> aWords(aBytes.size() / 4);
        std::memcpy(aWords.data(), aBytes.data(), aWords.size() * 4);
        return aWords;
    }

    bool LoadBytes(const std::vector<uint8_t>& aBytes)
    {
        const std::filesystem::path path = m_Folder / "load.bin";
        WriteAllBytes(path, aBytes);
        CBinaryFile file(path.c_str(), CBinaryFile::OPEN_READ);
        m_Store.DiscardChanges();
        return m_Store.SaveLoad(file, false);
    }

    int W = 0;
    int H = 0;
    CEnvironmentScratch m_Folder;
    std::vector<std::vector<uint8_t>> m_aStreams;
    std::vector<uint8_t> m_aReference;
    CRasterStore m_Store;
};

TEST_F(RasterStoreTest, ReadsAcrossRegionsBlocksAndTilesMatchThePlainRaster)
{
    Build(100, 70, 32);
    // Unchanged: tiles only, whole and in part.
    EXPECT_EQ(Compare({0, 0, 100, 70}), 0);
    EXPECT_EQ(Compare({31, 5, 33, 69}), 0);
    EXPECT_EQ(Compare({64, 64, 100, 70}), 0);

    Write({10, 10, 40, 30}, 1);
    Write({35, 20, 70, 50}, 2); // cuts the first region
    Write({90, 60, 100, 70}, 3);
    EXPECT_EQ(m_Store.GetWrittenRegionCount(), 4);
    EXPECT_EQ(Compare({0, 0, 100, 70}), 0);
    EXPECT_EQ(Compare({30, 15, 50, 40}), 0);
    EXPECT_EQ(Compare({5, 25, 95, 65}), 0);

    // A read inside one region borrows its pixels.
    uint8_t* pPixels = nullptr;
    int32_t nPitch = 0;
    bool bOwned = true;
    ASSERT_TRUE(m_Store.ReadRect({40, 25, 60, 45}, &pPixels, &nPitch, &bOwned));
    EXPECT_FALSE(bOwned);
    EXPECT_EQ(nPitch, 35 * 3);

    // A rectangle outside the raster is refused.
    EXPECT_FALSE(m_Store.ReadRect({90, 60, 101, 70}, &pPixels, &nPitch, &bOwned));
    EXPECT_EQ(pPixels, nullptr);
}

TEST_F(RasterStoreTest, WholeBlocksBecomeOverridesOnCommit)
{
    Build(100, 70, 32, 0, 95);
    Write({16, 16, 48, 48}, 4);  // four whole blocks
    Write({50, 5, 60, 12}, 5);   // part of one block
    Write({96, 64, 100, 70}, 6); // the corner block, cut at the edge: whole
    ASSERT_TRUE(m_Store.Commit());
    EXPECT_EQ(m_Store.GetOverrideCount(), 5);
    EXPECT_EQ(m_Store.GetWrittenRegionCount(), 1);
    EXPECT_EQ(m_Store.GetImageCount(), 1);
    EXPECT_EQ(m_Store.GetUsedSlots(), 5);
    // Re-encoded blocks come back close to what was written; the rest exactly.
    EXPECT_LE(Compare({16, 16, 48, 48}), 12);
    EXPECT_LE(Compare({96, 64, 100, 70}), 12);
    EXPECT_EQ(Compare({50, 5, 60, 12}), 0);
    EXPECT_EQ(Compare({0, 50, 90, 70}), 0);
    EXPECT_LE(Compare({0, 0, 100, 70}), 12);

    // Writing a committed block again reuses its slot; its neighbours keep their exact values.
    uint8_t* pBefore = nullptr;
    int32_t nPitch = 0;
    bool bOwned = false;
    ASSERT_TRUE(m_Store.ReadRect({16, 16, 32, 48}, &pBefore, &nPitch, &bOwned));
    std::vector<uint8_t> aBefore(pBefore, pBefore + 16 * 32 * 3);
    std::free(pBefore);
    Write({32, 32, 48, 48}, 7);
    ASSERT_TRUE(m_Store.Commit());
    SaveWords();
    EXPECT_EQ(m_Store.GetOverrideCount(), 5);
    EXPECT_EQ(m_Store.GetUsedSlots(), 5);
    uint8_t* pAfter = nullptr;
    ASSERT_TRUE(m_Store.ReadRect({16, 16, 32, 48}, &pAfter, &nPitch, &bOwned));
    EXPECT_EQ(std::vector<uint8_t>(pAfter, pAfter + 16 * 32 * 3), aBefore);
    std::free(pAfter);

    // The saved form loads back into a store over the same tiles.
    const std::filesystem::path path = m_Folder / "store.bin";
    const std::vector<uint8_t> aSaved = ReadAllBytes(path);
    uint8_t* pWhole = nullptr;
    ASSERT_TRUE(m_Store.ReadRect({0, 0, 100, 70}, &pWhole, &nPitch, &bOwned));
    std::vector<uint8_t> aWhole(pWhole, pWhole + 100 * 70 * 3);
    std::free(pWhole);
    ASSERT_TRUE(LoadBytes(aSaved));
    EXPECT_EQ(m_Store.GetOverrideCount(), 5);
    EXPECT_EQ(m_Store.GetWrittenRegionCount(), 1);
    ASSERT_TRUE(m_Store.ReadRect({0, 0, 100, 70}, &pWhole, &nPitch, &bOwned));
    EXPECT_EQ(std::vector<uint8_t>(pWhole, pWhole + 100 * 70 * 3), aWhole);
    std::free(pWhole);
}

TEST_F(RasterStoreTest, The257thBlockStartsASecondImage)
{
    Build(256, 272, 64, 0, 80);
    Write({0, 0, 256, 256}, 8);
    ASSERT_TRUE(m_Store.Commit());
    EXPECT_EQ(m_Store.GetImageCount(), 1);
    EXPECT_EQ(m_Store.GetUsedSlots(), 256);
    Write({0, 256, 16, 272}, 9);
    ASSERT_TRUE(m_Store.Commit());
    EXPECT_EQ(m_Store.GetImageCount(), 2);
    EXPECT_EQ(m_Store.GetUsedSlots(), 1);
    EXPECT_EQ(m_Store.GetOverrideCount(), 257);
    EXPECT_LE(Compare({0, 240, 40, 272}), 16);
}

// A save writes the store as it stands and changes nothing in it: a game saved midway goes on
// with the same lighting, and saves the same bytes at the end, as the game never saved.
TEST_F(RasterStoreTest, SavingMidwayChangesNothing)
{
    Build(100, 70, 32, 0, 95);
    Write({16, 16, 48, 48}, 4); // whole blocks, which a commit would re-encode
    Write({50, 5, 60, 12}, 5);
    const std::vector<int32_t> aMidway = SaveWords();
    EXPECT_EQ(m_Store.GetWrittenRegionCount(), 2);
    EXPECT_EQ(m_Store.GetOverrideCount(), 0);
    EXPECT_EQ(Compare({0, 0, 100, 70}), 0);
    EXPECT_EQ(SaveWords(), aMidway);
    Write({64, 32, 96, 64}, 6);
    const std::vector<int32_t> aSavedMidway = SaveWords();

    Build(100, 70, 32, 0, 95);
    Write({16, 16, 48, 48}, 4);
    Write({50, 5, 60, 12}, 5);
    Write({64, 32, 96, 64}, 6);
    EXPECT_EQ(SaveWords(), aSavedMidway);

    // The saved regions load back exactly.
    const std::vector<uint8_t> aSaved = ReadAllBytes(m_Folder / "store.bin");
    ASSERT_TRUE(LoadBytes(aSaved));
    EXPECT_EQ(m_Store.GetWrittenRegionCount(), 3);
    EXPECT_EQ(Compare({0, 0, 100, 70}), 0);
    EXPECT_EQ(SaveWords(), aSavedMidway);
}

TEST_F(RasterStoreTest, UnchangedStoreSavesItsHeaderAndEmptyLists)
{
    Build(40, 24, 16, 1, 70);
    const std::vector<int32_t> aExpected = {40, 24, 1, 70, 16, 16, 144, 10201, 0, 256};
    EXPECT_EQ(SaveWords(), aExpected);
}

TEST_F(RasterStoreTest, DamagedSavedFormsFailAndLeaveTheFileState)
{
    Build(64, 48, 32);
    const std::vector<uint8_t> aFileState = m_aReference;
    Write({0, 0, 16, 16}, 1);
    Write({20, 20, 24, 30}, 2);    // 120 bytes of pixels: the words stay aligned
    ASSERT_TRUE(m_Store.Commit()); // the whole block becomes an override entry
    const std::vector<int32_t> aGood = SaveWords();
    m_aReference = aFileState;
    auto bytesOf = [](const std::vector<int32_t>& aWords)
    {
        std::vector<uint8_t> aBytes(aWords.size() * 4);
        std::memcpy(aBytes.data(), aWords.data(), aBytes.size());
        return aBytes;
    };
    ASSERT_TRUE(LoadBytes(bytesOf(aGood)));

    // Words 6.. : tag 2002, rectangle, presence word, pixels, marker; then 144, the override entry,
    // 10201, the image count.
    const int nRegionEnd = int(std::find(aGood.begin(), aGood.end(), 144) - aGood.begin());
    ASSERT_LT(nRegionEnd, int(aGood.size()));
    const int nEntry = nRegionEnd + 1;
    ASSERT_EQ(aGood[size_t(nEntry)], 20102);
    struct SCase
    {
        const char* m_pszName;
        int m_nWord;
        int32_t m_nValue;
    } const aCases[] = {
        {"unknown region tag", 6, 2003},
        {"region outside the raster", 9, 65},
        {"inside-out region", 7, 30},
        {"unknown entry tag", nEntry, 7},
        {"entry not on a block", nEntry + 1, 3},
        {"image index past the images", nEntry + 5, 1},
        {"negative image index", nEntry + 5, -1},
        {"slot past 255", nEntry + 6, 256},
        {"image count beyond the bytes", nEntry + 8, 100000},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszName);
        std::vector<int32_t> aWords = aGood;
        aWords[size_t(c.m_nWord)] = c.m_nValue;
        EXPECT_FALSE(LoadBytes(bytesOf(aWords)));
        EXPECT_EQ(m_Store.GetWrittenRegionCount(), 0);
        EXPECT_EQ(m_Store.GetOverrideCount(), 0);
        EXPECT_EQ(m_Store.GetImageCount(), 0);
        EXPECT_EQ(Compare({0, 0, 64, 48}), 0);
    }
    // Used slots past 256.
    std::vector<int32_t> aWords = aGood;
    aWords.back() = 257;
    EXPECT_FALSE(LoadBytes(bytesOf(aWords)));
    // Cut short anywhere.
    for (size_t n = 0; n < aGood.size() * 4; n += 7)
    {
        std::vector<uint8_t> aBytes = bytesOf(aGood);
        aBytes.resize(n);
        EXPECT_FALSE(LoadBytes(aBytes)) << n;
    }
}

TEST_F(RasterStoreTest, AFailedDecodeFailsTheReadAndHandsOutNoBuffer)
{
    Build(64, 32, 32);
    // Damage the second tile's entropy-coded data.
    std::vector<uint8_t>& stream = m_aStreams[1];
    for (size_t i = stream.size() / 2; i < stream.size(); ++i)
        stream[i] = 0xFF;
    uint8_t* pPixels = reinterpret_cast<uint8_t*>(1);
    int32_t nPitch = 0;
    bool bOwned = false;
    EXPECT_FALSE(m_Store.ReadRect({0, 0, 64, 32}, &pPixels, &nPitch, &bOwned));
    EXPECT_EQ(pPixels, nullptr);
    EXPECT_FALSE(m_Store.ReadRect({40, 3, 50, 9}, &pPixels, &nPitch, &bOwned));
    EXPECT_TRUE(m_Store.ReadRect({0, 0, 32, 32}, &pPixels, &nPitch, &bOwned));
    std::free(pPixels);
}

TEST_F(RasterStoreTest, GetAndPutRectForWriting)
{
    Build(64, 48, 32);
    Write({0, 0, 32, 32}, 1);
    SRasterRegion region;
    // Inside a written region: borrowed, changed in place.
    ASSERT_TRUE(m_Store.GetRect({4, 4, 8, 8}, true, region));
    EXPECT_EQ(region.m_bBorrowed, 1);
    std::memset(region.m_pPixels, 77, 12);
    ASSERT_TRUE(m_Store.PutRect(region));
    std::memset(&m_aReference[(4 * size_t(W) + 4) * 3], 77, 12);
    // Across the region's edge: a buffer of its own, adopted on return.
    ASSERT_TRUE(m_Store.GetRect({28, 28, 40, 40}, true, region));
    EXPECT_EQ(region.m_bBorrowed, 0);
    for (int y = 0; y < 12; ++y)
        std::memset(region.m_pPixels + y * region.m_nPitch, 33 + y, 36);
    ASSERT_TRUE(m_Store.PutRect(region));
    EXPECT_EQ(region.m_pPixels, nullptr);
    for (int y = 28; y < 40; ++y)
        std::memset(&m_aReference[(size_t(y) * W + 28) * 3], 33 + y - 28, 36);
    EXPECT_EQ(Compare({0, 0, 64, 48}), 0);
}

} // namespace

// The game never commits (a commit re-encodes lossily, see SavingMidwayChangesNothing): every
// relit piece stays a written region. A write takes over what it covers, so a stretch of ground
// relit over and over (shadows of buildings that come and go, fades that end) keeps the store as
// large as that ground, however often it is relit.
TEST_F(RasterStoreTest, RelightingTheSameGroundOverAndOverKeepsTheStoreBounded)
{
    Build(128, 128, 32);
    const SIntRect ground = {32, 32, 96, 96};
    uint32_t nState = 12345;
    auto next = [&nState](int nRange)
    {
        nState = nState * 1103515245u + 12345u;
        return int((nState >> 16) % uint32_t(nRange));
    };
    size_t nFirstWords = 0;
    for (int i = 1; i <= 20000; ++i)
    {
        // Pieces up to 16 rows by 40 lumels anywhere on the ground, not on the 16 x 16 blocks.
        const int x0 = ground.x0 + next(ground.GetWidth() - 4), y0 = ground.y0 + next(ground.GetHeight() - 4);
        const int w = 1 + next(std::min(40, ground.x1 - x0)), h = 1 + next(std::min(16, ground.y1 - y0));
        Write({x0, y0, x0 + w, y0 + h}, i % 7);
        if (i % 2000 != 0)
            continue;
        SCOPED_TRACE(i);
        const size_t nWords = SaveWords().size();
        if (nFirstWords == 0)
            nFirstWords = nWords;
        EXPECT_LE(nWords, nFirstWords * 3 / 2);
        EXPECT_LT(nWords * 4, size_t(ground.GetWidth()) * ground.GetHeight() * 3 * 2);
    }
    EXPECT_EQ(m_Store.GetOverrideCount(), 0);
    EXPECT_EQ(Compare({0, 0, 128, 128}), 0);
}
