// Textures by name on the null device: sharing and release, the order of the readers, the default
// texture, the safe size checks, cube maps, the scratch pool, device resets, and the sample pack.

#include "TextureFixtures.h"

#include "core/CResourcePack.h"
#include "render/CDebugText.h"
#include "render/ImageDecoder.h"
#include "support/TestSettings.h"

#include <gtest/gtest.h>

using namespace TextureFixtures;

namespace
{
const uint32_t DEFAULT_COLOR = 0xFFFF00FFu;

// An application whose loose folder holds default.tga (2 x 2 magenta).
class TextureCache : public testing::Test
{
protected:
    void SetUp() override { m_App.Write("default.tga", MakeSolidTga(2, 2, 32, DEFAULT_COLOR)); }
    D3DWrapper* Start() { return m_pWrapper = m_App.Start(); }
    // Count and bytes of one format's counters (slot 0 X8R8G8B8, 1 A8R8G8B8, 2 DXT1, 3 DXT5).
    std::pair<uint32_t, uint32_t> Counter(int nSlot) const
    {
        return {m_pWrapper->m_anTextureCounters[nSlot * 2], m_pWrapper->m_anTextureCounters[nSlot * 2 + 1]};
    }

    CTextureApp m_App;
    D3DWrapper* m_pWrapper = nullptr;
};

SD3DDeviceStats Stats(D3DWrapper* w)
{
    SD3DDeviceStats stats = {};
    w->m_pDevice->GetStats(&stats);
    return stats;
}
} // namespace

TEST_F(TextureCache, SharedByNameWhateverTheCaseAndSlashes)
{
    m_App.Write("Trees/Oak.tga", MakeSolidTga(4, 4, 32, 0xFF00FF00u));
    Start();
    IDirect3DTexture9* pFirst = m_pWrapper->LoadTexture("Trees\\Oak.TGA");
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(RefCount(pFirst), 1u);
    for (const char* pszName : {"trees\\oak.tga", "TREES/OAK.tga", "Trees//Oak.tga"})
    {
        IDirect3DTexture9* pAgain = m_pWrapper->LoadTexture(pszName);
        EXPECT_EQ(pAgain, pFirst) << pszName;
        pAgain->Release();
    }
    EXPECT_EQ(m_pWrapper->m_TextureCache.GetSize(), 1);
    EXPECT_STREQ(m_pWrapper->m_TextureCache[0]->m_strName.GetString(), "trees\\oak.tga");
    IDirect3DTexture9* pSecond = m_pWrapper->LoadTexture("trees\\oak.tga");
    EXPECT_EQ(RefCount(pFirst), 2u) << "the second request adds a reference";
    EXPECT_EQ(Counter(1), std::make_pair(1u, 64u));

    // The record goes with the last reference, and the counters with it; the next request loads
    // the file again.
    pSecond->Release();
    pFirst->Release();
    EXPECT_EQ(m_pWrapper->m_TextureCache.GetSize(), 0);
    EXPECT_EQ(Counter(1), std::make_pair(0u, 0u));
    IDirect3DTexture9* pReloaded = m_pWrapper->LoadTexture("Trees\\Oak.tga");
    ASSERT_NE(pReloaded, nullptr);
    EXPECT_EQ(m_pWrapper->m_TextureCache.GetSize(), 1);
    EXPECT_EQ(Counter(1), std::make_pair(1u, 64u));
    pReloaded->Release();
}

TEST(TextureReaders, ReadersInTheirOrder)
{
    // a.dds (DXT5) and a.tga both exist; b.dds alone.
    struct SCase
    {
        bool m_bCompressed;
        const char* m_pszName;
        D3DFORMAT m_Format;
        uint32_t m_dwTexel; // level 0, (0, 0); 0 for a compressed level
    };
    const SCase aCases[] = {
        {true, "a.tga", D3DFMT_DXT5, 0},
        {false, "a.tga", D3DFMT_A8R8G8B8, 0xFFFF0000u},
        {true, "b.tga", D3DFMT_DXT5, 0},
        {false, "b.tga", D3DFMT_A8R8G8B8, 0x80FFFF00u}, // the DDS read and converted
    };
    for (const SCase& c : aCases)
    {
        CTextureApp app;
        app.Write("a.dds", MakeSolidDds(8, 8, 4, 4, true, {0xFF0000FFu}));
        app.Write("a.tga", MakeSolidTga(8, 8, 32, 0xFFFF0000u));
        app.Write("b.dds", MakeSolidDds(8, 8, 4, 4, true, {0x80FFFF00u}));
        app.Settings().SetBool("Graphics/CompressedTextures", c.m_bCompressed);
        D3DWrapper* w = app.Start();
        EXPECT_EQ(w->m_bUseDDS, c.m_bCompressed);
        IDirect3DTexture9* pTexture = w->LoadTexture(c.m_pszName, true);
        ASSERT_NE(pTexture, nullptr) << c.m_pszName;
        EXPECT_EQ(LevelDesc(pTexture).Format, c.m_Format) << c.m_pszName;
        EXPECT_EQ(pTexture->GetLevelCount(), 4u) << c.m_pszName;
        if (c.m_dwTexel)
        {
            EXPECT_EQ(ReadTexel(pTexture, 0, 0, 0), c.m_dwTexel) << c.m_pszName;
        }
        pTexture->Release();
    }
}

TEST_F(TextureCache, DdsLevelsAndTgaSizes)
{
    m_App.Write("four.dds", MakeSolidDds(4, 4, 3, 3, false, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}));
    m_App.Write("nomips.dds", MakeSolidDds(8, 8, 0, 1, false, {0xFFFF0000u}));
    m_App.Write("true32.tga", MakeSolidTga(100, 60, 32, 0xFF336699u));
    m_App.Write("true24.tga", MakeSolidTga(100, 60, 24, 0xFF336699u));
    Start();
    ASSERT_TRUE(m_pWrapper->m_bUseDDS);

    IDirect3DTexture9* pFour = m_pWrapper->LoadTexture("four.dds");
    ASSERT_NE(pFour, nullptr);
    ASSERT_EQ(pFour->GetLevelCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(GetSurfaceSize(LevelDesc(pFour, i)), 8u) << "level " << i;
    // The levels are copied as stored: level 1 is the file's green.
    D3DLOCKED_RECT locked;
    ASSERT_EQ(pFour->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint16_t nColor;
    std::memcpy(&nColor, locked.pBits, 2);
    pFour->UnlockRect(1);
    EXPECT_EQ(nColor, To565(0xFF00FF00u));
    EXPECT_EQ(Counter(2), std::make_pair(1u, 8u));

    IDirect3DTexture9* pNoMips = m_pWrapper->LoadTexture("nomips.dds");
    EXPECT_EQ(pNoMips->GetLevelCount(), 1u) << "a mip-map count of 0 is one level";

    IDirect3DTexture9* p32 = m_pWrapper->LoadTexture("true32.tga");
    EXPECT_EQ(LevelDesc(p32).Width, 100u);
    EXPECT_EQ(LevelDesc(p32).Height, 60u);
    EXPECT_EQ(LevelDesc(p32).Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(p32->GetLevelCount(), 7u);
    EXPECT_EQ(ReadTexel(p32, 3, 1, 1), 0xFF336699u) << "the mips are filtered from level 0";

    IDirect3DTexture9* p24 = m_pWrapper->LoadTexture("true24.tga");
    EXPECT_EQ(LevelDesc(p24).Width, 128u);
    EXPECT_EQ(LevelDesc(p24).Height, 64u);
    EXPECT_EQ(LevelDesc(p24).Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(ReadTexel(p24, 0, 127, 63) | 0xFF000000u, 0xFF336699u);
    EXPECT_EQ(Counter(0), std::make_pair(1u, 128u * 64u * 4u));
    for (IDirect3DTexture9* p : {pFour, pNoMips, p32, p24})
        p->Release();
}

TEST_F(TextureCache, TgaRowsAreTakenBottomUp)
{
    // Top row red, bottom row blue, stored bottom-up as the texture files are.
    m_App.Write("rows.tga", MakeTga(2, 2, 32, {0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu}));
    Start();
    IDirect3DTexture9* pTexture = m_pWrapper->LoadTexture("rows.tga");
    EXPECT_EQ(ReadTexel(pTexture, 0, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(ReadTexel(pTexture, 0, 1, 1), 0xFF0000FFu);
    pTexture->Release();
}

TEST_F(TextureCache, NoCacheLoadsAgainAndTheLastRecordWins)
{
    m_App.Write("menu.tga", MakeSolidTga(4, 4, 32, 0xFF00FF00u));
    Start();
    IDirect3DTexture9* pCached = m_pWrapper->LoadTexture("menu.tga");
    IDirect3DTexture9* pFresh = m_pWrapper->LoadTexture("menu.tga", false, true);
    ASSERT_NE(pFresh, nullptr);
    EXPECT_NE(pFresh, pCached);
    EXPECT_EQ(m_pWrapper->m_TextureCache.GetSize(), 2);
    IDirect3DTexture9* pLookup = m_pWrapper->LoadTexture("menu.tga");
    EXPECT_EQ(pLookup, pFresh);
    pLookup->Release();
    pFresh->Release();
    EXPECT_EQ(m_pWrapper->m_TextureCache.GetSize(), 1);
    IDirect3DTexture9* pOld = m_pWrapper->LoadTexture("menu.tga");
    EXPECT_EQ(pOld, pCached);
    pOld->Release();
    pCached->Release();
}

TEST_F(TextureCache, MissingNamesGetTheSharedDefault)
{
    Start();
    IDirect3DTexture9* pDefault = m_pWrapper->LoadTexture("default.tga");
    ASSERT_NE(pDefault, nullptr);
    IDirect3DTexture9* pMissing = m_pWrapper->LoadTexture("Units\\Nothing.tga");
    EXPECT_EQ(pMissing, pDefault);
    EXPECT_EQ(RefCount(pDefault), 2u);
    EXPECT_EQ(m_pWrapper->m_TextureCache.GetSize(), 1) << "the missing name gets no record of its own";
    EXPECT_EQ(m_pWrapper->LoadTexture("Units\\Nothing.tga", true), nullptr) << "bNoDefault";
    pMissing->Release();
    pDefault->Release();
}

TEST(TextureCacheDeathTest, MissingDefaultTextureIsFatal)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            CTextureApp app;
            D3DWrapper* w = app.Start();
            w->LoadTexture("Units\\Nothing.tga");
        },
        testing::ExitedWithCode(3), "Default texture not found");
}

TEST_F(TextureCache, DamagedFilesFallBackWithoutReadingPastTheirEnd)
{
    // A 32-bit header of 32768 x 32768 whose size test wraps to 18 bytes in 32 bits.
    std::vector<uint8_t> wrapping = MakeSolidTga(1, 1, 32, 0xFFFFFFFFu);
    wrapping[12] = wrapping[14] = 0x00;
    wrapping[13] = wrapping[15] = 0x80;
    m_App.Write("wrap.tga", wrapping);
    std::vector<uint8_t> shortTga = MakeSolidTga(8, 8, 32, 0xFFFFFFFFu);
    shortTga.pop_back();
    m_App.Write("short.tga", shortTga);
    std::vector<uint8_t> zero = MakeSolidTga(2, 2, 32, 0xFFFFFFFFu);
    zero[12] = 0;
    m_App.Write("zero.tga", zero);
    m_App.Write("header.tga", std::vector<uint8_t>(10, 0x20));
    m_App.Write("mapped.tga",
                []
                {
                    std::vector<uint8_t> t = MakeSolidTga(2, 2, 32, 0xFFFFFFFFu);
                    t[2] = 1;
                    return t;
                }());
    // DDS files whose levels are not all there, or that claim impossible sizes.
    std::vector<uint8_t> cut = MakeSolidDds(16, 16, 5, 5, false, {0xFF00FF00u});
    cut.resize(cut.size() - 8);
    m_App.Write("cut.dds", cut);
    m_App.Write("huge.dds", MakeDdsHeader(65535, 65535, 1, "DXT1"));
    m_App.Write("zero.dds", MakeDdsHeader(0, 16, 1, "DXT1"));
    m_App.Write("levels.dds", MakeSolidDds(4, 4, 0x7FFFFFFF, 3, false, {0xFF00FF00u}));
    m_App.Write("rgb.dds",
                []
                {
                    std::vector<uint8_t> d = MakeDdsHeader(2, 2, 1, "\0\0\0\0");
                    PutU32(d, 80, 0x41); // RGB with alpha
                    PutU32(d, 88, 32);
                    PutU32(d, 92, 0x00FF0000u);
                    PutU32(d, 96, 0x0000FF00u);
                    PutU32(d, 100, 0x000000FFu);
                    PutU32(d, 104, 0xFF000000u);
                    d.resize(d.size() + 16, 0x80);
                    return d;
                }());
    Start();
    const uint32_t nLiveBefore = Stats(m_pWrapper).m_nLiveResources;
    IDirect3DTexture9* pDefault = m_pWrapper->LoadTexture("default.tga");
    for (const char* pszName : {"wrap.tga", "short.tga", "zero.tga", "header.tga", "mapped.tga", "cut.dds",
                                "huge.dds", "zero.dds", "levels.dds"})
    {
        IDirect3DTexture9* pTexture = m_pWrapper->LoadTexture(pszName);
        EXPECT_EQ(pTexture, pDefault) << pszName;
        pTexture->Release();
    }
    // An uncompressed DDS is refused by the own reader but read by the converting one.
    m_pWrapper->m_bUseDDS = true;
    IDirect3DTexture9* pRgb = m_pWrapper->LoadTexture("rgb.tga");
    EXPECT_NE(pRgb, pDefault);
    EXPECT_EQ(LevelDesc(pRgb).Format, D3DFMT_A8R8G8B8);
    pRgb->Release();
    pDefault->Release();
    EXPECT_EQ(Stats(m_pWrapper).m_nLiveResources, nLiveBefore)
        << "no texture of a refused file is left behind";
}

TEST_F(TextureCache, CreateTextureFromPackReportsTheFile)
{
    m_App.Write("info.dds", MakeSolidDds(16, 8, 2, 2, true, {0xFF00FF00u}));
    Start();
    IDirect3DTexture9* pTexture = nullptr;
    SImageInfo info;
    ASSERT_EQ(m_pWrapper->CreateTextureFromPack("info.dds", &pTexture, &info, false), D3D_OK);
    EXPECT_EQ(info.m_nWidth, 16u);
    EXPECT_EQ(info.m_nHeight, 8u);
    EXPECT_EQ(info.m_nMipLevels, 2u);
    EXPECT_EQ(info.m_Format, D3DFMT_DXT5);
    pTexture->Release();
    EXPECT_EQ(m_pWrapper->CreateTextureFromPack("none.dds", &pTexture, &info, false), E_FAIL);
    EXPECT_EQ(pTexture, nullptr);
    EXPECT_EQ(m_pWrapper->m_TextureCache.GetSize(), 0) << "one attempt registers nothing";
}

TEST_F(TextureCache, CubeTexturesFromSixFaces)
{
    const uint32_t aColors[6] = {0xFFFF0000u, 0xFF800000u, 0xFF00FF00u,
                                 0xFF008000u, 0xFF0000FFu, 0xFF000080u};
    const char* const aSuffixes[6] = {"_pos_x", "_neg_x", "_pos_y", "_neg_y", "_pos_z", "_neg_z"};
    for (int i = 0; i < 6; ++i)
        m_App.Write(std::string("Env/Sky") + aSuffixes[i] + ".tga", MakeSolidTga(8, 8, 32, aColors[i]));
    Start();
    IDirect3DCubeTexture9* pCube = m_pWrapper->LoadCubeTexture("Env\\Sky");
    ASSERT_NE(pCube, nullptr);
    EXPECT_EQ(pCube->GetLevelCount(), 4u);
    D3DSURFACE_DESC desc;
    pCube->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    for (int i = 0; i < 6; ++i)
        for (uint32_t j : {0u, 3u})
        {
            D3DLOCKED_RECT locked;
            ASSERT_EQ(
                pCube->LockRect(static_cast<D3DCUBEMAP_FACES>(i), j, &locked, nullptr, D3DLOCK_READONLY),
                D3D_OK);
            uint32_t dwTexel;
            std::memcpy(&dwTexel, locked.pBits, 4);
            pCube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(i), j);
            EXPECT_EQ(dwTexel | 0xFF000000u, aColors[i]) << "face " << i << " level " << j;
        }
    EXPECT_EQ(m_pWrapper->m_TextureCache.GetSize(), 0) << "the face textures are released";
    IDirect3DCubeTexture9* pAgain = m_pWrapper->LoadCubeTexture("env\\sky");
    EXPECT_EQ(pAgain, pCube);
    pAgain->Release();
    pCube->Release();
    EXPECT_EQ(m_pWrapper->m_CubeTextureCache.GetSize(), 0);

    m_pWrapper->m_Caps.TextureCaps &= ~D3DPTEXTURECAPS_CUBEMAP;
    EXPECT_EQ(m_pWrapper->LoadCubeTexture("Env\\Sky"), nullptr) << "a device without cube maps";
}

TEST_F(TextureCache, ScratchPool)
{
    Start();
    IDirect3DTexture9* pTexture = nullptr;
    bool b16Bit = true;
    uint32_t nSide = 0;
    ASSERT_TRUE(m_pWrapper->TakePooledTexture(3, 5, &pTexture, &b16Bit, &nSide));
    EXPECT_EQ(nSide, 8u);
    EXPECT_FALSE(b16Bit);
    EXPECT_EQ(LevelDesc(pTexture).Width, 8u);
    EXPECT_EQ(LevelDesc(pTexture).Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(ReadTexel(pTexture, 0, 7, 7), 0u) << "a new scratch texture comes cleared";

    // The user writes everything; only the rectangle it gives back is cleared for the next user.
    D3DLOCKED_RECT locked;
    ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 8; ++y)
        std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, 0xAB, 32);
    pTexture->UnlockRect(0);
    m_pWrapper->ReturnPooledTexture(pTexture, RECT{1, 2, 4, 6});
    IDirect3DTexture9* pAgain = nullptr;
    ASSERT_TRUE(m_pWrapper->TakePooledTexture(7, 7, &pAgain, &b16Bit, &nSide));
    EXPECT_EQ(pAgain, pTexture);
    EXPECT_EQ(ReadTexel(pAgain, 0, 1, 2), 0u);
    EXPECT_EQ(ReadTexel(pAgain, 0, 3, 5), 0u);
    EXPECT_EQ(ReadTexel(pAgain, 0, 4, 5), 0xABABABABu) << "outside the rectangle";
    EXPECT_EQ(ReadTexel(pAgain, 0, 0, 0), 0xABABABABu);
    m_pWrapper->ReturnPooledTexture(pAgain, RECT{0, 0, 8, 8});

    struct SCase
    {
        uint32_t m_nWidth, m_nHeight, m_nSide;
        bool m_bTaken;
    };
    const SCase aCases[] = {
        {0, 0, 1, true}, {1, 1, 1, true}, {256, 3, 256, true}, {257, 1, 512, false}, {10, 100000, 0, false}};
    for (const SCase& c : aCases)
    {
        IDirect3DTexture9* p = reinterpret_cast<IDirect3DTexture9*>(1);
        const bool bTaken = m_pWrapper->TakePooledTexture(c.m_nWidth, c.m_nHeight, &p, &b16Bit, &nSide);
        EXPECT_EQ(bTaken, c.m_bTaken) << c.m_nWidth << " x " << c.m_nHeight;
        if (c.m_nSide)
        {
            EXPECT_EQ(nSide, c.m_nSide) << c.m_nWidth << " x " << c.m_nHeight;
        }
        if (!bTaken)
            EXPECT_EQ(p, nullptr) << "no scratch texture above 256";
        else
            m_pWrapper->ReturnPooledTexture(p, RECT{0, 0, 1, 1});
    }

    // 16-bit lightmaps make 16-bit scratch textures.
    m_pWrapper->m_LightmapFormat = D3DFMT_R5G6B5;
    ASSERT_TRUE(m_pWrapper->TakePooledTexture(16, 16, &pTexture, &b16Bit, &nSide));
    EXPECT_TRUE(b16Bit);
    EXPECT_EQ(LevelDesc(pTexture).Format, D3DFMT_A4R4G4B4);
    m_pWrapper->ReturnPooledTexture(pTexture, RECT{0, 0, 16, 16});

    // A texture of a side the pool never hands out is released, not kept.
    IDirect3DTexture9* pForeign = nullptr;
    ASSERT_EQ(
        m_pWrapper->m_pDevice->CreateTexture(512, 512, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pForeign),
        D3D_OK);
    const uint32_t nLive = Stats(m_pWrapper).m_nLiveResources;
    m_pWrapper->ReturnPooledTexture(pForeign, RECT{0, 0, 1, 1});
    EXPECT_EQ(Stats(m_pWrapper).m_nLiveResources, nLive - 1);
}

TEST_F(TextureCache, TexturesSurviveADeviceReset)
{
    m_App.Write("keep.tga", MakeSolidTga(4, 4, 32, 0xFF123456u));
    m_App.Settings().SetBool("Debug/DrawDebug", true);
    Start();
    IDirect3DTexture9* pTexture = m_pWrapper->LoadTexture("keep.tga");
    ASSERT_TRUE(m_pWrapper->m_pDebugText->HasBuffers());
    m_pWrapper->m_pDevice->SimulateDeviceLoss(1);
    EXPECT_FALSE(m_pWrapper->BeginFrame());
    EXPECT_FALSE(m_pWrapper->BeginFrame()) << "the reset frame draws nothing";
    ASSERT_EQ(m_pWrapper->m_pDevice->TestCooperativeLevel(), D3D_OK);
    EXPECT_TRUE(m_pWrapper->m_pDebugText->HasBuffers()) << "the debug buffers are made again";
    IDirect3DTexture9* pAgain = m_pWrapper->LoadTexture("keep.tga");
    EXPECT_EQ(pAgain, pTexture);
    EXPECT_EQ(ReadTexel(pAgain, 0, 3, 3), 0xFF123456u);
    pAgain->Release();
    pTexture->Release();
}

TEST_F(TextureCache, AHoldKeepsWhatItHandedOutUntilTheLastHoldEnds)
{
    m_App.Write("Menu.tga", MakeSolidTga(4, 4, 32, 0xFF00FF00u));
    m_App.Write("Early.tga", MakeSolidTga(4, 4, 32, 0xFF0000FFu));
    Start();
    // A texture loaded before the hold and handed out again during it is kept as well.
    IDirect3DTexture9* pEarly = m_pWrapper->LoadTexture("Early.tga");
    m_pWrapper->BeginTextureHold();
    m_pWrapper->BeginTextureHold();
    m_pWrapper->LoadTexture("Early.tga")->Release();
    pEarly->Release();
    IDirect3DTexture9* pMenu = m_pWrapper->LoadTexture("Menu.tga");
    pMenu->Release();
    IDirect3DTexture9* pAgain = m_pWrapper->LoadTexture("menu.tga"); // found, not read again
    EXPECT_EQ(pAgain, pMenu);
    pAgain->Release();
    EXPECT_EQ(m_pWrapper->GetHeldTextureCount(), 2) << "each texture once";
    EXPECT_EQ(m_pWrapper->m_TextureCache.GetSize(), 2);

    m_pWrapper->EndTextureHold(); // the inner hold: the outer one still keeps them
    EXPECT_EQ(m_pWrapper->m_TextureCache.GetSize(), 2);
    m_pWrapper->EndTextureHold();
    EXPECT_EQ(m_pWrapper->GetHeldTextureCount(), 0);
    EXPECT_EQ(m_pWrapper->m_TextureCache.GetSize(), 0) << "nobody else held them";
    m_pWrapper->EndTextureHold(); // without a hold: nothing
    m_pWrapper->LoadTexture("Menu.tga")->Release();
    EXPECT_EQ(m_pWrapper->m_TextureCache.GetSize(), 0);

    // The wrapper's own end lets every hold go with the textures.
    m_pWrapper->BeginTextureHold();
    m_pWrapper->LoadTexture("Menu.tga")->Release();
    m_pWrapper->ReleaseTextures();
    EXPECT_EQ(m_pWrapper->GetHeldTextureCount(), 0);
    EXPECT_EQ(m_pWrapper->m_TextureCache.GetSize(), 0);
}

TEST_F(TextureCache, ReleaseTexturesDestroysWhatUsersKept)
{
    m_App.Write("leaked.tga", MakeSolidTga(4, 4, 32, 0xFF00FF00u));
    for (const char* pszSuffix : {"_pos_x", "_neg_x", "_pos_y", "_neg_y", "_pos_z", "_neg_z"})
        m_App.Write(std::string("Cube") + pszSuffix + ".tga", MakeSolidTga(4, 4, 32, 0xFF00FF00u));
    Start();
    const uint32_t nBefore = Stats(m_pWrapper).m_nLiveResources;
    IDirect3DTexture9* pLeaked = m_pWrapper->LoadTexture("leaked.tga");
    m_pWrapper->LoadTexture("leaked.tga"); // a second reference nobody gives back
    m_pWrapper->LoadCubeTexture("Cube");
    IDirect3DTexture9* pScratch = nullptr;
    m_pWrapper->TakePooledTexture(4, 4, &pScratch, nullptr, nullptr);
    m_pWrapper->ReturnPooledTexture(pScratch, RECT{0, 0, 4, 4});
    // A record that somebody else still holds must not keep the loop going.
    IUnknown* pRecord = nullptr;
    uint32_t nSize = sizeof(pRecord);
    ASSERT_EQ(pLeaked->GetPrivateData(g_TextureCacheKey, &pRecord, &nSize), D3D_OK);
    EXPECT_GT(Stats(m_pWrapper).m_nLiveResources, nBefore);
    m_pWrapper->ReleaseTextures();
    EXPECT_EQ(Stats(m_pWrapper).m_nLiveResources, nBefore);
    EXPECT_EQ(m_pWrapper->m_TextureCache.GetSize(), 0);
    EXPECT_EQ(m_pWrapper->m_CubeTextureCache.GetSize(), 0);
    EXPECT_EQ(pRecord->Release(), 0u);
}

TEST(TextureSamples, SamplePackLoads)
{
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper();
    const std::string sData = GetTestDataFolder();
    w->OpenTexturePack((sData + "/Textures.res").c_str(), (sData + "/Textures").c_str());
    ASSERT_TRUE(w->m_pTexturePack->IsOpen());
    struct SCase
    {
        const char* m_pszName;
        uint32_t m_nWidth, m_nHeight, m_nLevels;
        D3DFORMAT m_Format;
    };
    const SCase aCases[] = {
        {"default.tga", 8, 8, 4, D3DFMT_A8R8G8B8},
        {"Fonts\\DebugFont.tga", 128, 256, 9, D3DFMT_A8R8G8B8},
        {"Samples\\Rgb24.tga", 128, 64, 8, D3DFMT_X8R8G8B8},
        {"Samples\\Rgba32.tga", 100, 60, 7, D3DFMT_A8R8G8B8},
        {"Samples\\Dxt1.dds", 64, 64, 7, D3DFMT_DXT1},
        {"Samples\\Dxt5.dds", 64, 64, 7, D3DFMT_DXT5},
        // Menu pictures of the pack (the background's rows run-length encoded), and a logo frame: a
        // loose, run-length encoded file.
        {"Overhead\\MainMenu\\Button.tga", 1024, 64, 11, D3DFMT_A8R8G8B8},
        {"Overhead\\MainMenu\\mmBackground.tga", 1024, 1024, 11, D3DFMT_X8R8G8B8},
        {"Overhead\\logoAni800\\Logo_00329.tga", 256, 128, 9, D3DFMT_X8R8G8B8},
    };
    for (const SCase& c : aCases)
    {
        IDirect3DTexture9* pTexture = w->LoadTexture(c.m_pszName, true);
        ASSERT_NE(pTexture, nullptr) << c.m_pszName;
        const D3DSURFACE_DESC desc = LevelDesc(pTexture);
        EXPECT_EQ(desc.Width, c.m_nWidth) << c.m_pszName;
        EXPECT_EQ(desc.Height, c.m_nHeight) << c.m_pszName;
        EXPECT_EQ(desc.Format, c.m_Format) << c.m_pszName;
        EXPECT_EQ(pTexture->GetLevelCount(), c.m_nLevels) << c.m_pszName;
        pTexture->Release();
    }
    // The 32-bit sample keeps its cut-out; the font has lit glyphs where the layout puts them.
    IDirect3DTexture9* pRgba = w->LoadTexture("Samples\\Rgba32.tga");
    EXPECT_EQ(ReadTexel(pRgba, 0, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(ReadTexel(pRgba, 0, 99, 59) >> 24, 0u);
    pRgba->Release();
    IDirect3DTexture9* pFont = w->LoadTexture("Fonts\\DebugFont.tga");
    int nX, nY;
    GetDebugGlyphCell('H', false, nX, nY);
    EXPECT_EQ(ReadTexel(pFont, 0, nX + 1, nY + 2), 0xFFFFFFFFu) << "the H's top-left stroke";
    EXPECT_EQ(ReadTexel(pFont, 0, nX + 3, nY + 2) >> 24, 0u) << "between its strokes";
    GetDebugGlyphCell(' ', false, nX, nY);
    for (int y = 0; y < DEBUG_FONT_CELL_HEIGHT; ++y)
        for (int x = 0; x < DEBUG_FONT_CELL_WIDTH; ++x)
            ASSERT_EQ(ReadTexel(pFont, 0, x, y) >> 24, 0u) << "the blank cell";
    pFont->Release();

    IDirect3DCubeTexture9* pSky = w->LoadCubeTexture("Samples\\Sky");
    ASSERT_NE(pSky, nullptr);
    D3DSURFACE_DESC desc;
    pSky->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 16u);
    pSky->Release();
}
