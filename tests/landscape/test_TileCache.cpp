// The terrain's texture tile cache over the null device: level set-up, the tile file's checks,
// filling tiles from 12- and 16-bit index tables in DXT1 and in R5G6B5, recycling and the
// cache's life across reloads, pool releases and moves.

#include "TerrainFixture.h"
#include "TileFileFixture.h"

#include "landscape/CLandscape.h"
#include "landscape/CTileCache.h"
#include "landscape/TerrainParameters.h"
#include "platform/d3d9/D3D9.h"
#include "support/NullDevice.h"
#include "support/TestSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <set>

namespace
{

class TileCacheTest : public testing::Test
{
protected:
    void SetUp() override { CreateDevice(true); }

    void TearDown() override
    {
        m_Cache.Reset(true);
        ReleaseDevice();
    }

    void CreateDevice(bool bDxt1)
    {
        ReleaseDevice();
        SAdapterDescription desc = Platform::MakeNullAdapterDescription();
        if (!bDxt1)
            std::erase(desc.m_aTextureFormats, D3DFMT_DXT1);
        ASSERT_TRUE(Support::CreateNullDevice(800, 600, &m_pD3D, &m_pDevice,
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING, desc));
        m_Cache.SetDevice(m_pDevice);
    }

    void ReleaseDevice()
    {
        m_Cache.Reset(true);
        Support::ReleaseDevice(m_pD3D, m_pDevice);
    }

    std::string WriteFile(const STileFileSpec& spec, const std::string& name = "Area.etl")
    {
        const std::filesystem::path path = m_Folder / name;
        WriteBytes(path, MakeTileFile(spec));
        return path.string();
    }

    // The 16-bit value at pixel (x, y) of an R5G6B5 texture, or the first colour of the DXT1
    // block holding it.
    static uint16_t ReadTexel(IDirect3DTexture9* pTexture, uint32_t nX, uint32_t nY)
    {
        D3DSURFACE_DESC desc = {};
        pTexture->GetLevelDesc(0, &desc);
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(pTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const uint8_t* pBits = static_cast<const uint8_t*>(locked.pBits);
        const uint8_t* p = desc.Format == D3DFMT_DXT1 ? pBits + (nY / 4) * locked.Pitch + (nX / 4) * 8
                                                      : pBits + nY * locked.Pitch + nX * 2;
        const uint16_t nValue = static_cast<uint16_t>(p[0] | p[1] << 8);
        pTexture->UnlockRect(0);
        return nValue;
    }

    CScratchFolder m_Folder;
    CTileCache m_Cache;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};

struct SLevelCase
{
    int m_nA, m_nB, m_nC;
    bool m_bDxt1;
    bool m_bDisableLevels;
    int m_nFirst, m_nTop;
    // Level, radius, capacity, whole, for a few used levels (the top one last).
    struct SExpect
    {
        int m_nLevel, m_nRadius, m_nCapacity;
        bool m_bWhole;
    } m_aExpect[3];
};

TEST_F(TileCacheTest, LevelSetupFollowsTheFileAndTheDevice)
{
    const SLevelCase aCases[] = {
        // The minimal file: no whole levels, levels 4 to 6; level 5's wider ring is cut to its 4 tiles.
        {6, 2, 6, true, false, 4, 6, {{4, 1, 16, false}, {5, 2, 4, false}, {6, 30000, 1, false}}},
        // Without DXT1 the textures grow to 256 pixels: the same levels.
        {6, 2, 6, false, false, 4, 6, {{4, 1, 16, false}, {5, 2, 4, false}, {6, 30000, 1, false}}},
        // The sample area's shape: level 8 is one whole-level image.
        {8, 1, 5, true, false, 4, 8, {{5, 2, 50, false}, {7, 1, 4, false}, {8, 30000, 1, true}}},
        {8, 1, 5, true, true, 4, 8, {{5, 1, 18, false}, {6, 1, 16, false}, {8, 30000, 1, true}}},
        {8, 1, 5, false, false, 4, 8, {{4, 1, 18, false}, {6, 2, 16, false}, {8, 30000, 1, false}}},
        // Small images on a large map without DXT1: the textures hold 16 x 16 finest tiles.
        {10, 4, 4, false, false, 8, 10, {{8, 1, 16, false}, {9, 1, 4, false}, {10, 30000, 1, false}}},
        {10, 2, 4, false, false, 6, 10, {{6, 2, 50, false}, {7, 1, 18, false}, {10, 30000, 1, false}}},
    };
    g_fGridScale = 2.0f;
    for (const SLevelCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << "A " << c.m_nA << " B " << c.m_nB << " C " << c.m_nC << " DXT1 "
                                        << c.m_bDxt1 << " disabled " << c.m_bDisableLevels);
        CreateDevice(c.m_bDxt1);
        m_Cache.SetDisableLevels(c.m_bDisableLevels);
        STileFileSpec spec;
        spec.m_nA = c.m_nA;
        spec.m_nB = c.m_nB;
        spec.m_nC = c.m_nC;
        ASSERT_TRUE(m_Cache.Load(WriteFile(spec).c_str()));
        EXPECT_EQ(m_Cache.m_PoolFormat, c.m_bDxt1 ? D3DFMT_DXT1 : D3DFMT_R5G6B5);
        EXPECT_EQ(m_Cache.m_nTopLevel, c.m_nTop);
        for (int nLevel = 0; nLevel < CTileCache::LEVEL_COUNT; ++nLevel)
            EXPECT_EQ(m_Cache.m_aLevels[nLevel].m_bUsed, nLevel >= c.m_nFirst && nLevel <= c.m_nTop)
                << nLevel;
        for (const SLevelCase::SExpect& e : c.m_aExpect)
        {
            const CTileLevel& level = m_Cache.m_aLevels[e.m_nLevel];
            EXPECT_EQ(level.m_nRadius, e.m_nRadius) << e.m_nLevel;
            EXPECT_EQ(level.m_nCapacity, e.m_nCapacity) << e.m_nLevel;
            EXPECT_EQ(static_cast<int>(level.m_aTiles.size()), e.m_nCapacity) << e.m_nLevel;
            EXPECT_EQ(level.m_bWhole, e.m_bWhole) << e.m_nLevel;
        }
        // Each level switches twice as far away as the one below it; the top never switches.
        EXPECT_EQ(m_Cache.m_aLevels[c.m_nTop].m_fSwitchDistance, FLT_MAX);
        for (int nLevel = c.m_nFirst; nLevel + 1 < c.m_nTop; ++nLevel)
            EXPECT_FLOAT_EQ(m_Cache.m_aLevels[nLevel + 1].m_fSwitchDistance,
                            2.0f * m_Cache.m_aLevels[nLevel].m_fSwitchDistance);
        // 600 pixels high, 90 degrees: 300 pixels per unit of distance; a texel of the first level
        // covers 2^L x 2 m / 2^a of ground.
        const int a = c.m_bDxt1 ? 8 : std::min(c.m_nC + c.m_nA - c.m_nB, 8);
        EXPECT_NEAR(m_Cache.m_aLevels[c.m_nFirst].m_fSwitchDistance,
                    std::ldexp(2.0f, c.m_nFirst - a) * 300.0f * 1.5f, 0.01f);
        m_Cache.SetDisableLevels(false);
    }
    g_fGridScale = 1.0f;
}

TEST_F(TileCacheTest, TexelsAreTheImagesTheIndexTableNames)
{
    struct SCase
    {
        uint32_t m_nFlags;
        uint32_t m_nImages;
        bool m_bDxt1;
    };
    const SCase aCases[] = {{TileFileFormat::FLAG_INDEX12, 4095, true},
                            {TileFileFormat::FLAG_INDEX16, 5000, true},
                            {TileFileFormat::FLAG_INDEX12, 7, false},
                            {TileFileFormat::FLAG_INDEX16, 300, false}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.m_nFlags << " DXT1 " << c.m_bDxt1);
        CreateDevice(c.m_bDxt1);
        STileFileSpec spec;
        spec.m_nFlags = c.m_nFlags;
        spec.m_nImages = c.m_nImages;
        const uint32_t nImages = c.m_nImages;
        spec.m_Index = [nImages](uint32_t x, uint32_t y) { return (x * 977 + y * 131 + x * y) % nImages; };
        ASSERT_TRUE(m_Cache.Load(WriteFile(spec).c_str()));
        // 16 x 16 finest tiles of 4 cells; the textures are 256 pixels a side in both formats.
        for (int nLevel = 4; nLevel <= 6; ++nLevel)
        {
            const uint32_t nSpan = 1u << (nLevel - 2), nPixels = 256 / nSpan;
            for (int32_t ty = 0; ty < (1 << (6 - nLevel)); ++ty)
                for (int32_t tx = 0; tx < (1 << (6 - nLevel)); ++tx)
                {
                    IDirect3DTexture9* pTexture = m_Cache.GetTexture(nLevel, tx, ty);
                    ASSERT_NE(pTexture, nullptr);
                    D3DSURFACE_DESC desc = {};
                    pTexture->GetLevelDesc(0, &desc);
                    EXPECT_EQ(desc.Format, c.m_bDxt1 ? D3DFMT_DXT1 : D3DFMT_R5G6B5);
                    EXPECT_EQ(desc.Width, 256u);
                    for (uint32_t j = 0; j < nSpan; ++j)
                        for (uint32_t i = 0; i < nSpan; ++i)
                        {
                            const uint32_t k = spec.m_Index(tx * nSpan + i, ty * nSpan + j);
                            // Both corners of the finest tile's image.
                            EXPECT_EQ(ReadTexel(pTexture, i * nPixels, j * nPixels), TileImageColor(k));
                            EXPECT_EQ(
                                ReadTexel(pTexture, i * nPixels + nPixels - 1, j * nPixels + nPixels - 1),
                                TileImageColor(k))
                                << "level " << nLevel << " tile " << tx << "," << ty << " image " << i << ","
                                << j;
                        }
                }
        }
        m_Cache.Reset(true);
    }
}

TEST_F(TileCacheTest, WithoutDxt1TheSmallestMipsAreFilteredAtLoad)
{
    CreateDevice(false);
    // 4 x 4 pixel images, 256 finest tiles a side: the top level's texture takes one pixel of each
    // (the 1 x 1 mip no file stores), level 9 two (the 2 x 2 mip).
    STileFileSpec spec;
    spec.m_nA = 10;
    spec.m_nB = 2;
    spec.m_nC = 2;
    spec.m_nImages = 40;
    spec.m_Index = [](uint32_t x, uint32_t y) { return (x + 3 * y) % 40; };
    ASSERT_TRUE(m_Cache.Load(WriteFile(spec).c_str()));
    IDirect3DTexture9* pTop = m_Cache.GetTexture(10, 0, 0);
    ASSERT_NE(pTop, nullptr);
    for (uint32_t y : {0u, 17u, 255u})
        for (uint32_t x : {0u, 100u, 255u})
            EXPECT_EQ(ReadTexel(pTop, x, y), TileImageColor(spec.m_Index(x, y))) << x << "," << y;
    IDirect3DTexture9* pNine = m_Cache.GetTexture(9, 1, 1);
    ASSERT_NE(pNine, nullptr);
    EXPECT_EQ(ReadTexel(pNine, 1, 1), TileImageColor(spec.m_Index(128, 128)));
    EXPECT_EQ(ReadTexel(pNine, 2, 1), TileImageColor(spec.m_Index(129, 128)));
}

TEST_F(TileCacheTest, WholeLevelsArePreloadedFromTheirImages)
{
    STileFileSpec spec;
    spec.m_nA = 10;
    spec.m_nB = 2;
    spec.m_nC = 6;
    ASSERT_TRUE(m_Cache.Load(WriteFile(spec).c_str()));
    // Levels 10 (one image) and 9 (four) are whole; level 9's images follow level 10's.
    EXPECT_TRUE(m_Cache.m_aLevels[9].m_bWhole);
    EXPECT_EQ(m_Cache.m_aLevels[9].m_nHandedOut, 4);
    EXPECT_EQ(m_Cache.m_apPool.size(), 5u);
    EXPECT_EQ(ReadTexel(m_Cache.GetTexture(10, 0, 0), 10, 10), WholeImageColor(0));
    EXPECT_EQ(ReadTexel(m_Cache.GetTexture(9, 1, 0), 10, 10), WholeImageColor(2));
    EXPECT_EQ(ReadTexel(m_Cache.GetTexture(9, 0, 1), 255, 255), WholeImageColor(3));
    EXPECT_EQ(m_Cache.m_apPool.size(), 5u);
}

TEST_F(TileCacheTest, LoadingTheSameFileAgainKeepsTheTextures)
{
    const std::string path = WriteFile(STileFileSpec());
    ASSERT_TRUE(m_Cache.Load(path.c_str()));
    IDirect3DTexture9* pTexture = m_Cache.GetTexture(4, 1, 2);
    ASSERT_NE(pTexture, nullptr);
    m_Cache.Reset(false);
    EXPECT_FALSE(m_Cache.IsLoaded());
    // The file may even be gone: the name alone decides.
    std::filesystem::remove(path);
    ASSERT_TRUE(m_Cache.Load(path.c_str()));
    EXPECT_TRUE(m_Cache.IsLoaded());
    EXPECT_EQ(m_Cache.m_apPool.size(), 1u);
    EXPECT_EQ(m_Cache.GetTexture(4, 1, 2), pTexture);
    // Another name is a new load, and a missing file leaves the cache empty.
    EXPECT_FALSE(m_Cache.Load((m_Folder / "Other.etl").c_str()));
    EXPECT_FALSE(m_Cache.IsLoaded());
    EXPECT_TRUE(m_Cache.m_apPool.empty());
    EXPECT_EQ(m_Cache.GetTexture(4, 1, 2), nullptr);
}

TEST(TileLevelTest, AFullLevelRecyclesItsLeastRecentlyUsedTile)
{
    CTileLevel level;
    level.AllocateTiles(4);
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(level.Take(x, 0), x);
    // Tile 0 was used again: tile 1 is now the oldest.
    level.Touch(level.Find(0, 0));
    const int32_t nRecord = level.Take(16, 0); // the same hash bucket as (0, 0)
    EXPECT_EQ(nRecord, 1);
    EXPECT_EQ(level.Find(1, 0), -1);
    EXPECT_EQ(level.Find(16, 0), 1);
    EXPECT_EQ(level.Find(0, 0), 0);
    // Then 2, 3, 0, 1 in turn.
    const int32_t aExpected[] = {2, 3, 0, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(level.Take(100 + i, 7), aExpected[i]) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(level.Find(100 + i, 7), aExpected[i]);
    EXPECT_EQ(level.Find(0, 0), -1);
    EXPECT_EQ(level.Find(16, 0), -1);
}

TEST_F(TileCacheTest, AFullCacheLevelHandsTheOldestTextureToTheNewTile)
{
    STileFileSpec spec;
    spec.m_nA = 8;
    spec.m_nB = 1;
    spec.m_nC = 5;
    spec.m_nImages = 3;
    spec.m_Index = [](uint32_t x, uint32_t y) { return (x + y) % 3; };
    ASSERT_TRUE(m_Cache.Load(WriteFile(spec).c_str()));
    const CTileLevel& level = m_Cache.m_aLevels[4];
    ASSERT_EQ(level.m_nCapacity, 18);
    std::vector<IDirect3DTexture9*> apTextures;
    for (int32_t x = 0; x < 18; ++x)
        apTextures.push_back(m_Cache.GetTexture(4, x % 16, x / 16));
    EXPECT_EQ(std::set<IDirect3DTexture9*>(apTextures.begin(), apTextures.end()).size(), 18u);
    // The whole level 8 holds the other pooled texture.
    EXPECT_EQ(m_Cache.m_apPool.size(), 19u);
    // Asking for the first again keeps it; the second is now the oldest and gives way.
    EXPECT_EQ(m_Cache.GetTexture(4, 0, 0), apTextures[0]);
    EXPECT_EQ(m_Cache.GetTexture(4, 5, 5), apTextures[1]);
    EXPECT_EQ(level.Find(1, 0), -1);
    EXPECT_EQ(m_Cache.m_apPool.size(), 19u);
    // Refilled with the new tile's images: its first finest tile (40, 40) names image 80 % 3.
    EXPECT_EQ(ReadTexel(apTextures[1], 0, 0), TileImageColor(80 % 3));
    EXPECT_EQ(ReadTexel(apTextures[1], 32, 0), TileImageColor(81 % 3));
}

TEST_F(TileCacheTest, ReleasePoolDropsTheTexturesAndRefillsOnDemand)
{
    STileFileSpec spec;
    spec.m_nA = 10;
    spec.m_nB = 2;
    spec.m_nC = 6;
    ASSERT_TRUE(m_Cache.Load(WriteFile(spec).c_str()));
    ASSERT_NE(m_Cache.GetTexture(5, 3, 3), nullptr);
    m_Cache.ReleasePool();
    EXPECT_TRUE(m_Cache.m_apPool.empty());
    EXPECT_TRUE(m_Cache.IsLoaded());
    // Whole levels come back from their images too.
    EXPECT_EQ(ReadTexel(m_Cache.GetTexture(9, 1, 1), 0, 0), WholeImageColor(4));
    EXPECT_EQ(ReadTexel(m_Cache.GetTexture(5, 3, 3), 0, 0), TileImageColor(0));
    EXPECT_EQ(m_Cache.m_apPool.size(), 2u);
}

TEST_F(TileCacheTest, MoveToHandsOverEverything)
{
    const std::string path = WriteFile(STileFileSpec());
    ASSERT_TRUE(m_Cache.Load(path.c_str()));
    IDirect3DTexture9* pTexture = m_Cache.GetTexture(4, 2, 3);
    CTileCache other;
    other.SetDevice(m_pDevice);
    m_Cache.MoveTo(other);
    EXPECT_FALSE(m_Cache.IsLoaded());
    EXPECT_TRUE(m_Cache.m_apPool.empty());
    EXPECT_EQ(m_Cache.GetTexture(4, 2, 3), nullptr);
    EXPECT_TRUE(other.IsLoaded());
    EXPECT_EQ(other.GetTexture(4, 2, 3), pTexture);
    // And back, as a snapshot restore does; the same name then only marks it loaded.
    other.MoveTo(m_Cache);
    EXPECT_EQ(m_Cache.GetTexture(4, 2, 3), pTexture);
    ASSERT_TRUE(m_Cache.Load(path.c_str()));
    EXPECT_EQ(m_Cache.GetTexture(4, 2, 3), pTexture);
}

TEST_F(TileCacheTest, TheSampleTileFilesLoadAndShowTheirIndexedImages)
{
    const std::filesystem::path data = GetTestDataFolder();
    const char* apszFiles[] = {"Misc/TilesMinimal.etl", "Misc/Tiles12.etl", "Misc/Tiles16.etl",
                               "Areas/CastelonTest/CastelonTest.etl", "Areas/TestHills/TestHills.etl"};
    for (const char* pszFile : apszFiles)
    {
        SCOPED_TRACE(pszFile);
        const std::filesystem::path path = data / pszFile;
        ASSERT_TRUE(m_Cache.Load(path.c_str()));
        const std::vector<uint8_t> bytes = ReadBytes(path);
        CTileFile file;
        const char* pszReason = "";
        ASSERT_TRUE(file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()), true, pszReason));
        // The finest used level: each finest tile's image is its mip 0, so a texture's first
        // block of every image is the image's first block.
        const int nLevel = file.m_nB - file.m_nC + 8;
        const uint32_t nSpan = 1u << (nLevel - file.m_nB), nPixels = 1u << file.m_nC;
        std::set<uint32_t> used;
        for (int32_t ty = 0; ty < (1 << (file.m_nA - nLevel)); ++ty)
            for (int32_t tx = 0; tx < (1 << (file.m_nA - nLevel)); ++tx)
            {
                IDirect3DTexture9* pTexture = m_Cache.GetTexture(nLevel, tx, ty);
                ASSERT_NE(pTexture, nullptr);
                for (uint32_t j = 0; j < nSpan; ++j)
                    for (uint32_t i = 0; i < nSpan; ++i)
                    {
                        const uint32_t k = file.GetIndex(tx * nSpan + i, ty * nSpan + j);
                        used.insert(k);
                        const uint8_t* pImage = file.GetImage(0, k);
                        EXPECT_EQ(ReadTexel(pTexture, i * nPixels, j * nPixels), pImage[0] | pImage[1] << 8);
                    }
            }
        // The areas' ground is more than one kind of ground.
        if (std::string(pszFile).starts_with("Areas/"))
        {
            EXPECT_GE(used.size(), 8u);
        }
        m_Cache.Reset(true);
    }
}

TEST_F(TileCacheTest, MalformedFilesAreRefused)
{
    struct SCase
    {
        const char* m_pszName;
        std::function<void(STileFileSpec&)> m_Spec;
        std::function<void(std::vector<uint8_t>&)> m_Bytes;
    };
    const auto none = [](std::vector<uint8_t>&) {};
    const SCase aCases[] = {
        {"bad magic", [](STileFileSpec&) {}, [](std::vector<uint8_t>& b) { b[0] = 'd'; }},
        {"no 1234", [](STileFileSpec& s) { s.m_nMark = 1235; }, none},
        {"no index flag", [](STileFileSpec& s) { s.m_nFlags = 4; }, none},
        {"A - B < 2", [](STileFileSpec& s) { s.m_nB = 5; }, none},
        {"B > A", [](STileFileSpec&) {}, [](std::vector<uint8_t>& b) { b[20] = 7; }},
        {"map too large", [](STileFileSpec&) {}, [](std::vector<uint8_t>& b) { b[16] = 40; }},
        {"images too large", [](STileFileSpec& s) { s.m_nC = 9; }, none},
        {"images too small", [](STileFileSpec& s) { s.m_nC = 1; }, none},
        {"no images", [](STileFileSpec& s) { s.m_nImages = 0; }, none},
        {"16-bit index past F",
         [](STileFileSpec& s)
         {
             s.m_nImages = 2;
             s.m_Index = [](uint32_t x, uint32_t) { return x == 15 ? 2u : 0u; };
         },
         none},
        {"12-bit index past F",
         [](STileFileSpec& s)
         {
             s.m_nFlags = 1;
             s.m_nImages = 9;
             s.m_Index = [](uint32_t x, uint32_t y) { return x == 3 && y == 9 ? 9u : 1u; };
         },
         none},
        {"cut in the header", [](STileFileSpec&) {}, [](std::vector<uint8_t>& b) { b.resize(20); }},
        {"cut in the images", [](STileFileSpec&) {}, [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"cut in the index table", [](STileFileSpec&) {},
         [](std::vector<uint8_t>& b) { b.resize(28 + 8 + 300); }},
        {"empty", [](STileFileSpec&) {}, [](std::vector<uint8_t>& b) { b.clear(); }},
    };
    // The minimal file itself loads: 3,276 bytes.
    const std::vector<uint8_t> minimal = MakeTileFile(STileFileSpec());
    EXPECT_EQ(minimal.size(), 3276u);
    CTileFile reader;
    const char* pszReason = "";
    EXPECT_TRUE(reader.Read(minimal.data(), static_cast<uint32_t>(minimal.size()), true, pszReason));
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszName);
        STileFileSpec spec;
        c.m_Spec(spec);
        std::vector<uint8_t> bytes = MakeTileFile(spec);
        c.m_Bytes(bytes);
        EXPECT_FALSE(reader.Read(bytes.data(), static_cast<uint32_t>(bytes.size()), true, pszReason));
        EXPECT_EQ(reader.m_nImages, 0u);
        const std::filesystem::path path = m_Folder / "Bad.etl";
        WriteBytes(path, bytes);
        EXPECT_FALSE(m_Cache.Load(path.c_str()));
        EXPECT_FALSE(m_Cache.IsLoaded());
        EXPECT_TRUE(m_Cache.m_apPool.empty());
        EXPECT_EQ(m_Cache.GetTexture(4, 0, 0), nullptr);
    }
}

TEST_F(TileCacheTest, SelectLevelsFollowsTheCameraHeight)
{
    g_fGridScale = 1.0f;
    g_fInvGridScale = 1.0f;
    STileFileSpec spec;
    spec.m_nA = 8;
    spec.m_nB = 1;
    spec.m_nC = 5;
    ASSERT_TRUE(m_Cache.Load(WriteFile(spec).c_str()));
    CLandscape landscape;
    // Level 4 switches at 2^4 / 2^8 x 300 x 1.5 = 28.125 m.
    struct SCase
    {
        float m_fHeight;
        int m_nFinest;
    };
    const SCase aCases[] = {{1.0f, 4},   {20.0f, 4},  {40.0f, 5},    {100.0f, 6},
                            {200.0f, 7}, {300.0f, 8}, {100000.0f, 8}};
    for (const SCase& c : aCases)
    {
        m_Cache.SelectLevels(CVector3(100.5f, 37.0f, c.m_fHeight), landscape);
        EXPECT_EQ(m_Cache.m_nFinestLevel, c.m_nFinest) << c.m_fHeight;
    }
    m_Cache.SelectLevels(CVector3(100.5f, 37.0f, 1.0f), landscape);
    // Camera cell (100, 37): level 4's tile (6, 2), radius 1 at zoom 1 (k = 1, r = 1), one more.
    const STileRect& fine = m_Cache.m_aNeeded[4];
    EXPECT_EQ(fine.x0, 4);
    EXPECT_EQ(fine.x1, 8);
    EXPECT_EQ(fine.y0, 0);
    EXPECT_EQ(fine.y1, 4);
    // Level 5 has radius 2, so r = 3: tile (3, 1) +- 4.
    EXPECT_EQ(m_Cache.m_aNeeded[5].x0, -1);
    EXPECT_EQ(m_Cache.m_aNeeded[5].x1, 7);
    // Level 5's finer rectangles: level 4's needed tiles, halved inward and outward.
    EXPECT_EQ(m_Cache.m_aFinerNeeded[5].x0, 2);
    EXPECT_EQ(m_Cache.m_aFinerNeeded[5].x1, 4);
    EXPECT_EQ(m_Cache.m_aFinerCovered[5].x0, 1);
    EXPECT_EQ(m_Cache.m_aFinerCovered[5].x1, 4);
    EXPECT_EQ(m_Cache.m_aFinerCovered[5].y0, -1);
    EXPECT_TRUE(m_Cache.m_aFinerCovered[4].IsEmpty());
    EXPECT_TRUE(m_Cache.m_aNeeded[3].IsEmpty());
    // A camera west of the map sits in cell -1.
    m_Cache.SelectLevels(CVector3(-0.5f, 0.0f, 1.0f), landscape);
    EXPECT_EQ(m_Cache.m_aNeeded[4].x0, -1 - 2);
    // A camera any distance away (one followed a unit thrown 1e36 m; its cell did not fit an int)
    // needs no tile of the map.
    for (const CVector3& vFar :
         {CVector3(1.6e36f, 37.0f, 1.0f), CVector3(-3e9f, -1.6e36f, 1.0f), CVector3(INFINITY, 37.0f, 1.0f)})
    {
        m_Cache.SelectLevels(vFar, landscape);
        for (int nLevel = 4; nLevel <= 8; ++nLevel)
        {
            const STileRect& r = m_Cache.m_aNeeded[nLevel];
            EXPECT_TRUE(r.x0 > (256 >> nLevel) || r.x1 < 0 || r.y0 > (256 >> nLevel) || r.y1 < 0)
                << vFar.x << ", " << vFar.y << " level " << nLevel;
        }
    }
}

} // namespace
