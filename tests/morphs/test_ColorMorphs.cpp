// Colour and light morphs: fading in, application into the base colour and the shown stage,
// folding of later morphs, stale overlays, the day's wait, colour frames of sequences with their
// restore, delta links and saved records.

#include "core/CBinaryFile.h"
#include "core/CImageRGB.h"
#include "core/Raster.h"
#include "landscape/TerrainFixture.h"
#include "lightmaps/CDirtyTree.h"
#include "lightmaps/CLightmapProcessor.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/LightingLinks.h"
#include "lightmaps/LightmapFixture.h"
#include "lightmaps/LightmapsStorage.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/CBitmapMorph.h"
#include "morphs/CHeightMorph.h"
#include "morphs/CMorphSequence.h"
#include "morphs/MorphManager.h"
#include "morphs/MorphSample.h"
#include "morphs/MorphScheduler.h"
#include "render/D3DWrapper.h"
#include "support/DoorScope.h"
#include "support/RenderTestApp.h"
#include "support/WorldLinksRelay.h"
#include "things/WorldLinks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace
{
double s_dNow = 0.0;

using Pixel = std::array<int, 3>;

std::vector<uint8_t> Solid(const SIntRect& rc, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    std::vector<uint8_t> aPixels(static_cast<size_t>(rc.GetWidth()) * rc.GetHeight() * 4);
    for (size_t i = 0; i < aPixels.size(); i += 4)
    {
        aPixels[i] = b;
        aPixels[i + 1] = g;
        aPixels[i + 2] = r;
        aPixels[i + 3] = a;
    }
    return aPixels;
}

uint8_t* Copy(const std::vector<uint8_t>& aPixels)
{
    uint8_t* p = static_cast<uint8_t*>(std::malloc(aPixels.size()));
    std::memcpy(p, aPixels.data(), aPixels.size());
    return p;
}

class ColorMorphTest : public TerrainTest
{
protected:
    void SetUp() override
    {
        s_dNow = 100.0;
        g_pfnMorphClock = [] { return s_dNow; };
        g_pfnMorphStageCount = [] { return g_LightmapsStorage.GetStageCount(); };
        MakeTerrain(6, RandomHills(11, 800));
        SLightFileContent content = MakeLightContent(66, 2, {6.0, 18.0});
        // A base colour with the extremes in it, so that restores must hand values on.
        const int32_t R = content.GetResolution();
        for (int32_t y = 0; y < R; ++y)
            for (int32_t x = 0; x < R; ++x)
                for (int c = 0; c < 3; ++c)
                    content.m_aBase[(static_cast<size_t>(y) * R + x) * 3 + c] =
                        static_cast<uint8_t>((x / 8 + y / 8 + c) % 3 == 0 ? 250 : 40 + 3 * ((x + y) % 30));
        std::vector<uint8_t> aBytes;
        std::string sError;
        ASSERT_TRUE(EncodeLightFile(content, aBytes, sError)) << sError;
        WriteAllBytes(m_Folder / "Area.light", aBytes);
        ASSERT_TRUE(g_LightmapsStorage.LoadFile((m_Folder / "Area.light").c_str()));
        ASSERT_EQ(GetLightmapResolution(), 128);
        m_Landscape.m_pMorphManager = new MorphManager;
        m_Landscape.m_pBitmapMorphManager = new BitmapMorphManager(&m_Landscape);
        m_Landscape.m_pMorphScheduler = new MorphScheduler(&m_Landscape);
        m_Landscape.m_nStageA = 0;
        m_Landscape.m_nStageB = -1;
    }
    void TearDown() override
    {
        m_Landscape.m_pBitmapMorphManager->Reset();
        TerrainTest::TearDown();
        g_LightmapsStorage.Reset(true);
    }

    BitmapMorphManager& Bitmaps() { return *m_Landscape.m_pBitmapMorphManager; }
    MorphScheduler& Scheduler() { return *m_Landscape.m_pMorphScheduler; }

    static Pixel Base(int32_t x, int32_t y)
    {
        const uint8_t* p =
            g_LightmapsStorage.GetBaseImage()->GetPixels() + (static_cast<size_t>(y) * 128 + x) * 3;
        return {p[0], p[1], p[2]};
    }
    static std::vector<uint8_t> BaseCopy()
    {
        const uint8_t* p = g_LightmapsStorage.GetBaseImage()->GetPixels();
        return std::vector<uint8_t>(p, p + 128 * 128 * 3);
    }
    static Pixel Light(int nStage, int32_t x, int32_t y)
    {
        uint8_t* p = nullptr;
        int32_t nPitch = 0;
        bool bOwned = false;
        EXPECT_TRUE(g_LightmapsStorage.GetStage(nStage)->GetRaster().ReadRect({x, y, x + 1, y + 1}, &p,
                                                                              &nPitch, &bOwned));
        const Pixel out = {p[0], p[1], p[2]};
        if (bOwned)
            std::free(p);
        return out;
    }
    CBitmapMorph* Add(const SIntRect& rc, bool bColor, double dEnd, const std::vector<uint8_t>& aPixels)
    {
        return Bitmaps().AddMorph(rc, bColor, dEnd, const_cast<uint8_t*>(aPixels.data()), rc.GetWidth() * 4,
                                  true, true, nullptr, 0);
    }
    // The world update's order of the morph steps, one frame.
    void Frame()
    {
        Scheduler().Update();
        m_Landscape.m_pMorphManager->Update();
        Bitmaps().Update();
        Scheduler().UpdateSequences();
    }
    void RunUntil(double dEnd, double dStep = 0.5)
    {
        for (; s_dNow <= dEnd; s_dNow += dStep)
            Frame();
    }

    CEnvironmentScratch m_Folder;
};

TEST_F(ColorMorphTest, AColourMorphFadesInAndIsWrittenAtItsEnd)
{
    const SIntRect rc = {10, 10, 20, 20};
    const Pixel before = Base(12, 12);
    ASSERT_NE(Add(rc, true, 110.0, Solid(rc, 200, 50, 10, 255)), nullptr);
    EXPECT_TRUE(Bitmaps().HasColorMorph());
    EXPECT_FALSE(Bitmaps().HasLightMorph());
    s_dNow = 105.0;
    Bitmaps().Update();
    EXPECT_EQ(Base(12, 12), before);
    // Half way the visible colour is a copy with the morph half in.
    uint8_t* pVisible = nullptr;
    int32_t nPitch = 0;
    bool bOwned = false;
    ASSERT_TRUE(Bitmaps().GetVisibleColor({0, 0, 30, 30}, &pVisible, &nPitch, &bOwned));
    ASSERT_TRUE(bOwned);
    EXPECT_EQ(nPitch, 90);
    const uint8_t* pHalf = pVisible + 12 * nPitch + 12 * 3;
    EXPECT_NEAR(pHalf[0], (200 + before[0]) / 2, 2);
    EXPECT_NEAR(pHalf[2], (10 + before[2]) / 2, 2);
    const Pixel outside = Base(5, 5);
    EXPECT_EQ(Pixel({pVisible[5 * nPitch + 15], pVisible[5 * nPitch + 16], pVisible[5 * nPitch + 17]}),
              outside);
    std::free(pVisible);
    // At the end it is written into the base colour and leaves.
    s_dNow = 110.0;
    Bitmaps().Update();
    EXPECT_EQ(Base(12, 12), Pixel({200, 50, 10}));
    EXPECT_EQ(Base(20, 20), Base(20, 20));
    EXPECT_EQ(Bitmaps().GetCount(), 0);
    // Without morphs the visible colour is the base image itself.
    ASSERT_TRUE(Bitmaps().GetVisibleColor({4, 5, 30, 30}, &pVisible, &nPitch, &bOwned));
    EXPECT_FALSE(bOwned);
    EXPECT_EQ(nPitch, 128 * 3);
    EXPECT_EQ(pVisible, g_LightmapsStorage.GetBaseImage()->GetPixels() + (5 * 128 + 4) * 3);
}

TEST_F(ColorMorphTest, ALightMorphEndingAtOnceChangesTheShownStageOnly)
{
    const SIntRect rc = {30, 40, 50, 60};
    const Pixel other = Light(1, 35, 45);
    CBitmapMorph* pMorph = Add(rc, false, s_dNow, Solid(rc, 90, 100, 110, 255));
    ASSERT_NE(pMorph, nullptr);
    EXPECT_EQ(pMorph->GetProgress(s_dNow), 1.0); // end = start: at full strength at once
    EXPECT_TRUE(Bitmaps().HasLightMorph());
    EXPECT_EQ(Bitmaps().GetLastLightMorphEndTime(), s_dNow);
    Bitmaps().Update();
    EXPECT_EQ(Bitmaps().GetCount(), 0);
    EXPECT_EQ(Light(0, 35, 45), Pixel({90, 100, 110}));
    EXPECT_EQ(Light(1, 35, 45), other);
    EXPECT_EQ(Bitmaps().GetLastLightMorphEndTime(), -1e10);
}

TEST_F(ColorMorphTest, AnOlderMorphEndingLaterIsFoldedIntoTheNewerOnesFinalPixels)
{
    const SIntRect rcOld = {10, 10, 20, 20}, rcNew = {15, 15, 25, 25};
    CBitmapMorph* pOld = Add(rcOld, true, 120.0, Solid(rcOld, 0, 0, 200, 255));
    s_dNow = 110.0;
    CBitmapMorph* pNew = Add(rcNew, true, 115.0, Solid(rcNew, 100, 100, 100, 255));
    // A light morph is of the other kind: it is not folded in.
    Add(rcNew, false, 130.0, Solid(rcNew, 1, 2, 3, 255));
    ASSERT_NE(pNew->m_pFinalData, nullptr);
    EXPECT_EQ(pOld->m_pFinalData, nullptr);
    // The older one will be (115 - 100) / (120 - 100) of the way in when the newer completes.
    std::vector<uint8_t> expected = Solid({0, 0, 1, 1}, 100, 100, 100, 255);
    AlphaBlendRGBA(1, 1, pOld->GetDataAt(16, 16), 4, expected.data(), 4, 0.75);
    EXPECT_EQ(0, std::memcmp(pNew->GetFinalPixel(16, 16), expected.data(), 4));
    EXPECT_EQ(0, std::memcmp(pNew->GetFinalPixel(24, 24), pNew->GetDataAt(24, 24), 4));
    EXPECT_NE(0, std::memcmp(pNew->GetFinalPixel(16, 16), pNew->GetDataAt(16, 16), 4));
    // Creation order is kept, the end-time order too.
    EXPECT_EQ(Bitmaps().GetFirstCreated(), pOld);
    EXPECT_EQ(Bitmaps().GetFirstByEnd(), pNew);
}

TEST_F(ColorMorphTest, AColourMorphAppliedOverAnOlderLightMorphMakesItsOverlaysStale)
{
    const SIntRect rcLight = {10, 10, 30, 30}, rcColor = {20, 20, 40, 40};
    CBitmapMorph* pOlder = Add(rcLight, false, 130.0, Solid(rcLight, 50, 50, 50, 255));
    Add(rcColor, true, 105.0, Solid(rcColor, 10, 20, 30, 255));
    CBitmapMorph* pNewer = Add(rcColor, false, 130.0, Solid(rcColor, 50, 50, 50, 255));
    ASSERT_EQ(pOlder->m_aStageTextures.size(), 2u);
    for (CBitmapMorph* p : {pOlder, pNewer})
        for (SMorphStageTexture* pRecord : p->m_aStageTextures)
        {
            EXPECT_EQ(pRecord->m_rcDirty, p->m_rcLumels); // new records are wholly dirty
            pRecord->m_rcDirty = {1, 1, 0, 0};
        }
    s_dNow = 105.0;
    Bitmaps().Update();
    EXPECT_EQ(Bitmaps().GetCount(), 2);
    for (SMorphStageTexture* pRecord : pOlder->m_aStageTextures)
        EXPECT_EQ(pRecord->m_rcDirty, SIntRect({20, 20, 30, 30}));
    for (SMorphStageTexture* pRecord : pNewer->m_aStageTextures)
        EXPECT_TRUE(pRecord->m_rcDirty.IsEmpty());
}

TEST_F(ColorMorphTest, CrossingAStageWaitsForLightMorphsButNotForColourMorphs)
{
    int nMorning = -1, nEvening = -1;
    g_LightmapsStorage.FindStagesAroundTime(7.0, &nMorning, nullptr);
    g_LightmapsStorage.FindStagesAroundTime(19.0, &nEvening, nullptr);
    ASSERT_NE(nMorning, nEvening);
    m_Landscape.m_nStageA = nMorning;
    const SIntRect rc = {0, 0, 8, 8};
    struct SCase
    {
        bool bColor;
        bool bLight;
        bool bReadyAcross;
    } const aCases[] = {{false, false, true}, {true, false, true}, {false, true, false}, {true, true, false}};
    for (const SCase& c : aCases)
    {
        Bitmaps().Reset();
        if (c.bColor)
            Add(rc, true, 200.0, Solid(rc, 1, 2, 3, 255));
        if (c.bLight)
            Add(rc, false, 200.0, Solid(rc, 1, 2, 3, 255));
        EXPECT_TRUE(Bitmaps().IsReady(7.5 * 3600.0)) << c.bColor << c.bLight; // the same stage
        EXPECT_EQ(Bitmaps().IsReady(19.5 * 3600.0), c.bReadyAcross) << c.bColor << c.bLight;
    }
    // During a cross-fade the stage compared with is the second one.
    m_Landscape.m_nStageB = nEvening;
    EXPECT_TRUE(Bitmaps().IsReady(19.5 * 3600.0));
    // Without stages the day never waits and the lightmap is 128 lumels a side.
    g_LightmapsStorage.Reset(true);
    EXPECT_TRUE(Bitmaps().IsReady(19.5 * 3600.0));
    EXPECT_EQ(GetLightmapResolution(), 128);
    Bitmaps().Reset();
}

TEST_F(ColorMorphTest, RectanglesOutsideTheLightmapAreRefused)
{
    const std::vector<uint8_t> aPixels = Solid({0, 0, 200, 200}, 1, 2, 3, 255);
    for (const SIntRect& rc : {SIntRect{-1, 0, 10, 10}, SIntRect{120, 0, 129, 10}, SIntRect{5, 5, 5, 9}})
        EXPECT_EQ(Bitmaps().AddMorph(rc, true, 110.0, const_cast<uint8_t*>(aPixels.data()), 800, true, true,
                                     nullptr, 0),
                  nullptr);
    EXPECT_EQ(Bitmaps().GetCount(), 0);
}

// Overlays on the null device through the wrapper's scratch textures.
class MorphOverlayTest : public ColorMorphTest
{
protected:
    void SetUp() override
    {
        ColorMorphTest::SetUp();
        m_pWrapper = m_App.CreateWrapper();
        ASSERT_NE(m_pWrapper, nullptr);
        ASSERT_NE(m_pWrapper->m_pDevice, nullptr);
    }
    void TearDown() override
    {
        m_Landscape.m_pBitmapMorphManager->Reset(); // the textures go back while the wrapper lives
        ColorMorphTest::TearDown();
    }

    static std::vector<uint32_t> ReadTexels(IDirect3DTexture9* pTexture, uint32_t nSide)
    {
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(pTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> aTexels(static_cast<size_t>(nSide) * nSide);
        for (uint32_t y = 0; y < nSide; ++y)
            std::memcpy(&aTexels[y * nSide], static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch,
                        nSide * 4);
        pTexture->UnlockRect(0);
        return aTexels;
    }
    static void FillTexels(IDirect3DTexture9* pTexture, uint32_t nSide, uint32_t dwValue)
    {
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (uint32_t y = 0; y < nSide; ++y)
            for (uint32_t x = 0; x < nSide; ++x)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &dwValue, 4);
        pTexture->UnlockRect(0);
    }

    CRenderTestApp m_App;
    D3DWrapper* m_pWrapper = nullptr;
};

TEST_F(MorphOverlayTest, OnlyTheStaleRectangleIsRebuilt)
{
    const SIntRect rc = {10, 10, 20, 20};
    CBitmapMorph* pMorph = Add(rc, false, 130.0, Solid(rc, 128, 64, 255, 200));
    uint32_t nSide = 0;
    IDirect3DTexture9* pTexture = pMorph->GetStageTexture(0, nSide);
    ASSERT_NE(pTexture, nullptr);
    EXPECT_EQ(nSide, 16u);
    // A light morph's overlay: its pixels modulated with the base colour, with its alpha, at texel (1, 1).
    std::vector<uint32_t> aTexels = ReadTexels(pTexture, nSide);
    const Pixel base = Base(10, 10);
    const uint8_t* pTexel = reinterpret_cast<const uint8_t*>(&aTexels[1 * nSide + 1]);
    const int aOwn[3] = {128, 64, 255};
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(pTexel[c], std::min(255, (aOwn[c] * base[c] * 2 + 255) >> 8)) << c;
    EXPECT_EQ(pTexel[3], 200);
    EXPECT_TRUE(pMorph->m_aStageTextures[0]->m_rcDirty.IsEmpty());
    // Scribble over the texture; only the invalidated lumels are written again.
    FillTexels(pTexture, nSide, 0x12345678u);
    pMorph->InvalidateRect({12, 13, 14, 15});
    EXPECT_EQ(pMorph->GetStageTexture(0, nSide), pTexture);
    aTexels = ReadTexels(pTexture, nSide);
    for (uint32_t y = 0; y < nSide; ++y)
        for (uint32_t x = 0; x < nSide; ++x)
        {
            const bool bStale = x >= 3 && x < 5 && y >= 4 && y < 6;
            EXPECT_EQ(aTexels[y * nSide + x] != 0x12345678u, bStale) << x << ", " << y;
        }
    // The second stage's texture is only made when asked for.
    EXPECT_EQ(pMorph->m_aStageTextures[1]->m_pTexture, nullptr);
}

TEST_F(MorphOverlayTest, TheOverlayAtFullProgressIsTheTexelTheMorphLeaves)
{
    const SIntRect rc = {40, 40, 52, 52};
    std::vector<uint8_t> aPixels = Solid(rc, 30, 140, 220, 255);
    for (size_t i = 3; i < aPixels.size(); i += 16)
        aPixels[i] = 90; // some lumels only partly covered
    CBitmapMorph* pMorph = Add(rc, true, 110.0, aPixels);
    uint32_t nSide = 0;
    IDirect3DTexture9* pTexture = pMorph->GetStageTexture(0, nSide);
    ASSERT_NE(pTexture, nullptr);
    const std::vector<uint32_t> aOverlay = ReadTexels(pTexture, nSide);
    s_dNow = 110.0;
    Bitmaps().Update();
    // The drawn result at progress 1 is overlay over the old texel by the overlay's alpha.
    for (int32_t y = rc.y0; y < rc.y1; ++y)
        for (int32_t x = rc.x0; x < rc.x1; ++x)
        {
            const uint8_t* o =
                reinterpret_cast<const uint8_t*>(&aOverlay[(y - rc.y0 + 1) * nSide + (x - rc.x0 + 1)]);
            const Pixel light = Light(0, x, y), colour = Base(x, y);
            for (int c = 0; c < 3; ++c)
            {
                const int nTexel = std::min(255, (light[c] * colour[c] * 2 + 255) >> 8);
                if (o[3] == 255)
                {
                    EXPECT_NEAR(o[c], nTexel, 1) << x << ", " << y << " channel " << c;
                }
            }
        }
}

TEST_F(MorphOverlayTest, AMorphWiderThanTheScratchPoolGetsAnOverlayOfItsOwnSize)
{
    // Three tiles of 130: 384 lumels a side, room for a morph of 300 x 270.
    std::vector<uint8_t> aBytes;
    std::string sError;
    ASSERT_TRUE(EncodeLightFile(MakeLightContent(130, 3, {6.0, 18.0}), aBytes, sError)) << sError;
    WriteAllBytes(m_Folder / "Large.light", aBytes);
    ASSERT_TRUE(g_LightmapsStorage.LoadFile((m_Folder / "Large.light").c_str()));
    ASSERT_EQ(GetLightmapResolution(), 384);
    const SIntRect rc = {10, 20, 310, 290};
    // The base colour is 128 throughout, so the overlay shows the morph's own colour.
    struct SCase
    {
        D3DFORMAT lightmapFormat;
        int32_t nBytes;
        uint32_t dwTexel;
    } const aCases[] = {{D3DFMT_A8R8G8B8, 4, 0xC8FF4080u}, {D3DFMT_R5G6B5, 2, 0xCF48u}};
    for (const SCase& c : aCases)
    {
        m_pWrapper->m_LightmapFormat = c.lightmapFormat;
        CBitmapMorph* pMorph = Add(rc, false, 130.0, Solid(rc, 128, 64, 255, 200));
        uint32_t nSide = 0;
        IDirect3DTexture9* pTexture = pMorph->GetStageTexture(0, nSide);
        ASSERT_NE(pTexture, nullptr) << c.nBytes;
        EXPECT_EQ(nSide, 512u);
        EXPECT_EQ(pMorph->m_aStageTextures[0]->m_bConvert, c.nBytes == 2 ? 1 : 0);
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const auto texel = [&](int32_t x, int32_t y)
        {
            uint32_t dw = 0;
            std::memcpy(&dw, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * c.nBytes,
                        c.nBytes);
            return dw;
        };
        // The lumels at texels (1, 1) to (w, h), a cleared border around them.
        for (const auto& [x, y] : {std::pair{1, 1}, {300, 1}, {1, 270}, {300, 270}, {150, 135}})
            EXPECT_EQ(texel(x, y), c.dwTexel) << x << ", " << y;
        for (const auto& [x, y] : {std::pair{0, 0}, {301, 1}, {1, 271}, {301, 271}, {511, 511}})
            EXPECT_EQ(texel(x, y), 0u) << x << ", " << y;
        pTexture->UnlockRect(0);
        Bitmaps().Reset(); // released, not pooled: the pool has no list of its side
    }
}

// Sequences with colour frames.
TEST_F(ColorMorphTest, ALifetimeColourSequenceRestoresTheColoursWithinOne)
{
    const std::vector<uint8_t> before = BaseCopy();
    Scheduler().BeginSequence();
    const SIntRect rcA = {10, 10, 30, 30}, rcB = {20, 20, 44, 40};
    Scheduler().AddColorFrame(0.0, 4.0, -1.0, -1.0, rcA, Copy(Solid(rcA, 20, 30, 40, 200)),
                              rcA.GetWidth() * 4, false, true);
    // A copied picture stays the caller's.
    std::vector<uint8_t> aWhite = Solid(rcB, 255, 250, 5, 255);
    Scheduler().AddColorFrame(2.0, 6.0, -1.0, -1.0, rcB, aWhite.data(), rcB.GetWidth() * 4, true, true);
    EXPECT_EQ(Scheduler().EndSequence(1, 20.0), nullptr);
    RunUntil(103.0);
    EXPECT_EQ(Bitmaps().GetCount(), 2);
    RunUntil(110.0);
    EXPECT_EQ(Bitmaps().GetCount(), 0);
    EXPECT_EQ(Base(25, 25), Pixel({255, 250, 5}));
    EXPECT_EQ(Scheduler().GetPendingCount(), 1);
    {
        // A game saved once the sequence has played loads: the frames wait with their deltas.
        const std::string sPath = (m_Folder / "scheduler.sav").string();
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
            ASSERT_TRUE(Scheduler().SaveLoad(file, true));
        }
        MorphScheduler loaded(&m_Landscape);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(loaded.SaveLoad(file, false));
        ASSERT_EQ(loaded.GetPendingCount(), 1);
        ASSERT_EQ(loaded.GetPending(0)->m_aColorFrames.size(), 2u);
        EXPECT_NE(loaded.GetPending(0)->m_aColorFrames[0]->m_pDeltas, nullptr);
        EXPECT_EQ(loaded.GetPending(0)->m_dLifetime, Scheduler().GetPending(0)->m_dLifetime);
    }
    // While the restore's colour morphs run, no other colour sequence starts.
    RunUntil(121.0);
    ASSERT_TRUE(Bitmaps().HasRestoreColorMorph());
    Scheduler().BeginSequence();
    Scheduler().AddColorFrame(0.0, 1.0, -1.0, -1.0, rcA, Copy(Solid(rcA, 1, 1, 1, 255)), rcA.GetWidth() * 4,
                              false, true);
    CMorphSequence* pWaiting = Scheduler().EndSequence(0, -1.0);
    ASSERT_NE(pWaiting, nullptr);
    EXPECT_FALSE(Scheduler().CanStart(pWaiting));
    Scheduler().RemoveSequence(pWaiting);
    RunUntil(140.0);
    EXPECT_EQ(Bitmaps().GetCount(), 0);
    EXPECT_EQ(Scheduler().GetPendingCount(), 0);
    const std::vector<uint8_t> after = BaseCopy();
    int nWorst = 0;
    for (size_t i = 0; i < before.size(); ++i)
        nWorst = std::max(nWorst, std::abs(after[i] - before[i]));
    EXPECT_LE(nWorst, 1);
}

TEST(ColorFrameExcess, LaterFramesTakeWhatDoesNotFit)
{
    // Excess a at a lumel whose clamped channel is v, offered to frames with recorded deltas e.
    struct SCase
    {
        int32_t a;
        int32_t v;
        std::vector<int16_t> e;
        int32_t nLeft;
        std::vector<int16_t> eAfter;
    } const aCases[] = {
        {-10, 0, {-30}, 0, {-20}},       // the next frame takes it all
        {-10, 0, {5, -30}, 0, {5, -20}}, // a frame of the other sign is passed over
        {-50, 0, {-30}, -20, {0}},       // more than the frame holds goes on
        {10, 250, {0, 40}, 0, {-5, 35}}, // zero counts as positive; what fits goes, the rest on
        {10, 255, {0}, 10, {0}},         // a frame that cannot take any leaves it all
    };
    for (const SCase& c : aCases)
    {
        CMorphSequence s;
        for (int16_t e : c.e)
        {
            auto f = std::make_unique<CColorFrame>();
            f->m_rcLumels = {3, 3, 4, 4};
            f->m_pDeltas = static_cast<int16_t*>(std::calloc(3, 2));
            f->m_pDeltas[1] = e;
            s.m_aColorFrames.push_back(std::move(f));
        }
        EXPECT_EQ(s.TakeColorExcess(c.a, 3, 3, 1, &c.v, 0), c.nLeft) << c.a;
        for (size_t i = 0; i < c.e.size(); ++i)
            EXPECT_EQ(s.m_aColorFrames[i]->m_pDeltas[1], c.eAfter[i]) << c.a << " frame " << i;
    }
}

TEST_F(ColorMorphTest, DeltaLinksNameColourFramesOfThePlayingAndPendingSequences)
{
    // Two sequences played and waiting to be restored, a third still playing.
    for (int nFrames : {2, 3})
    {
        Scheduler().BeginSequence();
        for (int i = 0; i < nFrames; ++i)
            Scheduler().AddColorFrame(0.0, 1.0, -1.0, -1.0, {i, 0, i + 4, 4},
                                      Copy(Solid({0, 0, 4, 4}, 1, 2, 3, 255)), 16, false, true);
        Scheduler().EndSequence(1, 500.0 * nFrames);
        RunUntil(s_dNow + 2.0);
    }
    Scheduler().BeginSequence();
    for (int i = 0; i < 2; ++i)
        Scheduler().AddColorFrame(50.0, 51.0, -1.0, -1.0, {0, i, 4, i + 4},
                                  Copy(Solid({0, 0, 4, 4}, 1, 2, 3, 255)), 16, false, true);
    Scheduler().EndSequence(1, 10.0);
    Frame();
    ASSERT_NE(Scheduler().GetPlaying(), nullptr);
    ASSERT_EQ(Scheduler().GetPendingCount(), 2);
    auto address = [](const CMorphSequence* p, size_t i)
    { return &const_cast<CMorphSequence*>(p)->m_aColorFrames[i]->m_pDeltas; };
    struct SCase
    {
        int16_t** pp;
        uint32_t dwLink;
    } const aCases[] = {
        {address(Scheduler().GetPlaying(), 0), 0xC0000000u},
        {address(Scheduler().GetPlaying(), 1), 0xC0000001u},
        {address(Scheduler().GetPending(0), 1), 0x80000001u},
        {address(Scheduler().GetPending(1), 2), 0x80010002u},
    };
    for (const SCase& c : aCases)
    {
        EXPECT_EQ(Scheduler().EncodeDeltaLink(c.pp), c.dwLink);
        EXPECT_EQ(Scheduler().DecodeDeltaLink(c.dwLink), c.pp) << std::hex << c.dwLink;
    }
    int16_t* pElsewhere = nullptr;
    EXPECT_EQ(Scheduler().EncodeDeltaLink(&pElsewhere), 0u);
    EXPECT_EQ(Scheduler().EncodeDeltaLink(nullptr), 0u);
    for (uint32_t dwBad : {0u, 0x40000000u, 0xC0000002u, 0x80000002u, 0x80020000u, 0x80010003u, 0xFFFFFFFFu})
        EXPECT_EQ(Scheduler().DecodeDeltaLink(dwBad), nullptr) << std::hex << dwBad;
}

TEST_F(ColorMorphTest, TheSampleBurnsAPatchAndTakesItBack)
{
    const std::vector<uint8_t> before = BaseCopy();
    ASSERT_TRUE(StartSampleMorphSequence(&m_Landscape));
    RunUntil(101.0);
    EXPECT_TRUE(Bitmaps().HasColorMorph());
    // The hill's quick relighting plays as a light morph while it rises.
    EXPECT_TRUE(Bitmaps().HasLightMorph());
    RunUntil(115.0);
    const Pixel middle = Base(64, 64);
    EXPECT_LT(middle[0] + middle[1] + middle[2], 3 * 70); // scorched
    RunUntil(170.0);
    EXPECT_EQ(Bitmaps().GetCount(), 0);
    const std::vector<uint8_t> after = BaseCopy();
    int nWorst = 0;
    for (size_t i = 0; i < before.size(); ++i)
        nWorst = std::max(nWorst, std::abs(after[i] - before[i]));
    EXPECT_LE(nWorst, 1);
}

TEST_F(ColorMorphTest, AHeightGroupLargerThanAPieceGetsSeveralQuickRelightings)
{
    // 64 cells on 128 lumels: two lumels a cell, so 40 cells make a group over 80 lumels. A piece
    // of at most 246 lumels holds it: one relighting, grown by 4 wherever the map goes on.
    Scheduler().BeginSequence();
    std::vector<int32_t> aDeltas(41 * 41, 100);
    int32_t* pDeltas = static_cast<int32_t*>(std::malloc(aDeltas.size() * 4));
    std::memcpy(pDeltas, aDeltas.data(), aDeltas.size() * 4);
    Scheduler().AddHeightFrame(0.0, 3.0, -1.0, -1.0, 0, {0, 10, 41, 51}, pDeltas, 41 * 4);
    Scheduler().EndSequence(1, -1.0);
    Scheduler().UpdateSequences();
    ASSERT_NE(Scheduler().GetPlaying(), nullptr);
    const auto& aFast = Scheduler().GetPlaying()->m_aHeightFrames[0]->m_aFastLightmaps;
    ASSERT_EQ(aFast.size(), 1u);
    const SIntRect& r = aFast[0]->m_rcLumels;
    EXPECT_EQ(r.x0, 0); // the map's edge: not grown
    EXPECT_EQ(r.y0, 10 * 2 - 2 - 4);
    EXPECT_EQ(aFast[0]->m_dTime, 3.0);
    // The alpha ramps down over the grown border.
    const uint8_t* p = aFast[0]->m_pPixels;
    const int32_t w = r.GetWidth();
    EXPECT_EQ(p[(5 * w + 10) * 4 + 3], 255);
    EXPECT_EQ(p[(0 * w + 10) * 4 + 3], 0);
    // Released as a light morph with the height frame.
    Scheduler().Update();
    EXPECT_TRUE(Bitmaps().HasLightMorph());
    EXPECT_EQ(Bitmaps().GetLastLightMorphEndTime(), 103.0);
}

// The light spots hear of colour morphs: when one is applied, and every frame one is drawn while
// the game runs.
TEST_F(ColorMorphTest, ColourMorphsReleaseTheLightSpotsOverThem)
{
    struct SSpots final : IBitmapMorphHost
    {
        void InvalidateSpots(const CVector3& a, const CVector3& b) override
        {
            aRects.push_back({a.x, a.y, b.x, b.y});
        }
        double GetGameSpeed() override { return dSpeed; }
        std::vector<std::array<float, 4>> aRects;
        double dSpeed = 1.0;
    } spots;
    const CDoorScope scope(g_pBitmapMorphHost, &spots);
    const SIntRect rc = {10, 12, 20, 30};
    const float S = GetLumelSize();
    const std::array<float, 4> expected = {9.5f * S, 11.5f * S, 20.5f * S, 30.5f * S};
    CBitmapMorph* pColor = Add(rc, true, 110.0, Solid(rc, 1, 2, 3, 255));
    CBitmapMorph* pLight = Add(rc, false, 110.0, Solid(rc, 1, 2, 3, 255));
    EXPECT_TRUE(spots.aRects.empty());
    // Drawing (no device here: the spots are told before the overlay is looked for).
    struct SCase
    {
        CBitmapMorph* pMorph;
        double dSpeed;
        size_t nCalls;
    } const aCases[] = {{pColor, 1.0, 1}, {pColor, 0.0, 0}, {pLight, 1.0, 0}, {pColor, 0.25, 1}};
    for (const SCase& c : aCases)
    {
        spots.aRects.clear();
        spots.dSpeed = c.dSpeed;
        c.pMorph->Draw(0, -1);
        ASSERT_EQ(spots.aRects.size(), c.nCalls) << c.pMorph->IsColor() << " at speed " << c.dSpeed;
        if (c.nCalls > 0)
        {
            EXPECT_EQ(spots.aRects[0], expected);
        }
    }
    // Applying: the colour morph tells once, the light morph not at all.
    spots.aRects.clear();
    s_dNow = 110.0;
    Bitmaps().Update();
    EXPECT_EQ(Bitmaps().GetCount(), 0);
    ASSERT_EQ(spots.aRects.size(), 1u);
    EXPECT_EQ(spots.aRects[0], expected);
}

// The lightmap processor's pieces of the stage on screen fade in as light morphs, and the quick
// relighting of a height sequence hands its rectangles to the processor. The lighting is flat
// ground under one sun; a switch puts every lumel in shadow.
class RelightMorphTest : public ColorMorphTest
{
protected:
    void SetUp() override
    {
        ColorMorphTest::SetUp();
        if (HasFatalFailure())
            return;
        s_pLandscape = &m_Landscape;
        s_bShadow = false;
        m_OldLighting = g_LightingLinks;
        g_LightingLinks = SLightingLinks();
        g_LightingLinks.pfnGetExtent = [](float& w, float& h)
        { w = h = static_cast<float>(g_nGridCells) * g_fGridScale; };
        g_LightingLinks.pfnGetHeight = [](float, float) { return 0.0f; };
        g_LightingLinks.pfnGetNormal = [](float, float, CVector3& n) { n = CVector3(0.0f, 0.0f, 1.0f); };
        g_LightingLinks.pfnCastShadowRay = [](const CVector3&, const CVector3&, uint32_t, float& t)
        {
            t = 0.5f;
            return s_bShadow;
        };
        g_LightingLinks.pfnGetBodyLight = [](int nBody, double, CVector3& d, uint32_t& c)
        {
            d = CVector3(0.6f, 0.0f, 0.8f);
            c = nBody == 0 ? 0xC8C8C8u : 0u;
            return true;
        };
        m_OldProcessorLinks = g_LightmapProcessorLinks;
        g_LightmapProcessorLinks = SLightmapProcessorLinks(); // no budget: a step does all the work
        g_LightmapProcessorLinks.pfnGetGameTime = [] { return s_dNow; };
        // As the game holds it: not while heights move or are about to.
        g_LightmapProcessorLinks.pfnIsHeld = []
        {
            return s_pLandscape->m_pMorphManager->GetFirst() != nullptr ||
                   s_pLandscape->m_pMorphScheduler->IsBusy(s_dNow);
        };
        g_LightmapProcessorLinks.pfnAddLightMorph =
            [](int nStage, const SIntRect& r, double dEnd, const uint32_t* p, int32_t nPitch)
        { return s_pLandscape->m_pBitmapMorphManager->AddRelitPiece(nStage, r, dEnd, p, nPitch); };
        g_LightmapsStorage.SetDefaultAreaParameters();
        g_LightmapsStorage.SetShadowQuality(0);
        g_LightmapsStorage.Init(nullptr);
        m_pProcessor = g_LightmapsStorage.GetProcessor();
        ASSERT_NE(m_pProcessor, nullptr);
        // The evening stage on screen.
        int nB = -1;
        uint32_t dwBlend = 0;
        float fBlend = 0.0f;
        g_LightmapsStorage.SetBlendTime(0.0f);
        g_LightmapsStorage.GetStagesForTime(0.016, 20.0 * 3600.0, &m_nStage, &nB, &dwBlend, &fBlend);
        ASSERT_GE(m_nStage, 0);
        ASSERT_EQ(nB, -1);
        m_Landscape.m_nStageA = m_nStage;
    }
    void TearDown() override
    {
        g_LightingLinks = m_OldLighting;
        g_LightmapProcessorLinks = m_OldProcessorLinks;
        ColorMorphTest::TearDown();
    }

    // The computation of one lumel of the stage on screen as blue, green, red.
    Pixel Computed(int32_t x, int32_t y)
    {
        uint32_t dw = 0;
        int32_t nNext = 0;
        g_LightmapsStorage.ComputeLumels(g_LightmapsStorage.GetStage(m_nStage)->GetLightingTime(),
                                         {x, y, x + 1, y + 1}, &dw, 4, 0, 1, &nNext, true);
        return {int(dw & 255), int(dw >> 8 & 255), int(dw >> 16 & 255)};
    }
    // The lumels of r that the stage's dirty tree holds.
    int32_t DirtyIn(const SIntRect& r)
    {
        int32_t n = 0;
        g_LightmapsStorage.GetStage(m_nStage)->GetDirtyTree().ForEachSlot(
            [&](const SIntRect& sq, bool bAll)
            {
                const SIntRect o = sq.Intersect(r);
                if (bAll && !o.IsEmpty())
                    n += o.GetWidth() * o.GetHeight();
            });
        return n;
    }

    static inline CLandscape* s_pLandscape = nullptr;
    static inline bool s_bShadow = false;
    SLightingLinks m_OldLighting;
    SLightmapProcessorLinks m_OldProcessorLinks;
    CLightmapProcessor* m_pProcessor = nullptr;
    int m_nStage = -1;
};

TEST_F(RelightMorphTest, ARelitPieceFadesInOverHalfASecondAndEndsAsComputed)
{
    const Pixel before = Light(m_nStage, 20, 20), fresh = Computed(20, 20);
    ASSERT_NE(before, fresh);
    const Pixel outside = Light(m_nStage, 40, 40);
    m_pProcessor->InvalidateRect(m_nStage, {16, 16, 32, 32});
    EXPECT_GT(m_pProcessor->Step(), 0);
    EXPECT_FALSE(m_pProcessor->HasWork());
    ASSERT_EQ(Bitmaps().GetCount(), 1);
    const CBitmapMorph* pMorph = Bitmaps().GetFirstCreated();
    EXPECT_FALSE(pMorph->IsColor());
    EXPECT_EQ(pMorph->m_rcLumels, (SIntRect{14, 14, 34, 34}));
    EXPECT_DOUBLE_EQ(pMorph->m_dEndTime, 100.5);
    // Half way it shows half; the stage itself waits for the end.
    EXPECT_DOUBLE_EQ(pMorph->GetProgress(100.25), 0.5);
    s_dNow = 100.25;
    Frame();
    EXPECT_EQ(Bitmaps().GetCount(), 1);
    EXPECT_EQ(Light(m_nStage, 20, 20), before);
    s_dNow = 100.5;
    Frame();
    EXPECT_EQ(Bitmaps().GetCount(), 0);
    for (int32_t y = 16; y < 32; ++y)
        for (int32_t x = 16; x < 32; ++x)
            EXPECT_EQ(Light(m_nStage, x, y), fresh) << x << ", " << y;
    EXPECT_EQ(Light(m_nStage, 40, 40), outside);

    // A landscape that shows another stage cannot take the fade: the piece goes straight in.
    m_Landscape.m_nStageA = 1 - m_nStage;
    m_pProcessor->InvalidateRect(m_nStage, {40, 40, 56, 56});
    m_pProcessor->Step();
    EXPECT_EQ(Bitmaps().GetCount(), 0);
    EXPECT_EQ(Light(m_nStage, 48, 48), fresh);
}

TEST_F(RelightMorphTest, AReleasedQuickRelightingIsRelitProperlyOnceTheHeightsSettle)
{
    s_bShadow = true; // the proper relighting sees shadows, the quick one never does
    const Pixel shadowed = Computed(40, 40);
    s_bShadow = false;
    ASSERT_NE(shadowed, Computed(40, 40));
    s_bShadow = true;
    Scheduler().BeginSequence();
    const SIntRect rcGrid = {16, 16, 26, 26};
    int32_t* pDeltas = static_cast<int32_t*>(std::malloc(10 * 10 * 4));
    for (int i = 0; i < 100; ++i)
        pDeltas[i] = 300;
    Scheduler().AddHeightFrame(0.0, 2.0, -1.0, -1.0, 0, rcGrid, pDeltas, 10 * 4);
    Scheduler().EndSequence(1, -1.0);
    Scheduler().UpdateSequences(); // starts it: the quick relighting is made
    ASSERT_NE(Scheduler().GetPlaying(), nullptr);
    const auto& aFast = Scheduler().GetPlaying()->m_aHeightFrames[0]->m_aFastLightmaps;
    ASSERT_EQ(aFast.size(), 1u);
    const SIntRect rcFast = aFast[0]->m_rcLumels;
    EXPECT_EQ(DirtyIn(rcFast), 0);
    // Released: the light morph plays it and the stage on screen is dirty under all of it.
    Scheduler().Update();
    EXPECT_TRUE(Bitmaps().HasLightMorph());
    EXPECT_EQ(DirtyIn(rcFast), rcFast.GetWidth() * rcFast.GetHeight());
    EXPECT_TRUE(m_pProcessor->HasWork());
    // While the heights move nothing is computed; afterwards the processor relights it all.
    for (int nFrame = 0; nFrame < 40 && (Bitmaps().GetCount() > 0 || m_pProcessor->HasWork()); ++nFrame)
    {
        const bool bMoving = m_Landscape.m_pMorphManager->GetFirst() != nullptr;
        const int32_t nPixels = m_pProcessor->Step();
        if (bMoving)
        {
            EXPECT_EQ(nPixels, 0);
        }
        s_dNow += 0.25;
        Frame();
    }
    EXPECT_EQ(Bitmaps().GetCount(), 0);
    EXPECT_FALSE(m_pProcessor->HasWork());
    for (int32_t y = rcFast.y0; y < rcFast.y1; ++y)
        for (int32_t x = rcFast.x0; x < rcFast.x1; ++x)
            EXPECT_EQ(Light(m_nStage, x, y), shadowed) << x << ", " << y;
}

// Saved records: the manager's list in the landscape's section, each morph's own record.
class MorphSaveTest : public ColorMorphTest
{
protected:
    void SetUp() override
    {
        ColorMorphTest::SetUp();
        m_Refs.emplace();
    }
    void TearDown() override
    {
        ClearObjects();
        m_Refs.reset();
        ColorMorphTest::TearDown();
    }
    void ClearObjects()
    {
        for (CRefCounted* p : m_App.m_pApp->m_SaveObjects)
            p->Release();
        m_App.m_pApp->m_SaveObjects.RemoveAll();
        m_App.m_pApp->m_SaveIndex.clear();
    }
    // Writes the manager's part and each morph's record into one file each.
    void Save()
    {
        CApp& app = *m_App.m_pApp;
        ClearObjects();
        for (CBitmapMorph* p = Bitmaps().GetFirstCreated(); p != nullptr; p = p->m_pNextCreated)
        {
            p->AddRef();
            app.m_SaveObjects.Add(p);
        }
        app.IndexSaveObjects();
        {
            CBinaryFile file((m_Folder / "manager.sav").c_str(), CBinaryFile::OPEN_WRITE);
            ASSERT_TRUE(Bitmaps().SaveLoad(file, true));
        }
        for (int i = 0; i < app.m_SaveObjects.GetSize(); ++i)
        {
            CBinaryFile file((m_Folder / ("morph" + std::to_string(i) + ".sav")).c_str(),
                             CBinaryFile::OPEN_WRITE);
            ASSERT_TRUE(app.m_SaveObjects[i]->SaveLoad(file, true));
        }
        // Where the rectangle starts in a morph's record: after the thing's part.
        const std::string sThing = (m_Folder / "thing.sav").string();
        {
            CBinaryFile file(sThing.c_str(), CBinaryFile::OPEN_WRITE);
            ASSERT_TRUE(Bitmaps().GetFirstCreated()->CThing::SaveLoad(file, true));
        }
        m_nThingBytes = ReadAllBytes(sThing).size();
        m_aClasses.clear();
        for (CRefCounted* p : app.m_SaveObjects)
            m_aClasses.push_back(static_cast<CBitmapMorph*>(p)->IsColor());
        ClearObjects();
    }
    // Loads into a fresh manager and fresh morphs; true when everything was accepted.
    bool Load()
    {
        CApp& app = *m_App.m_pApp;
        ClearObjects();
        Bitmaps().Reset();
        for (bool bColor : m_aClasses)
        {
            CBitmapMorph* p = bColor ? static_cast<CBitmapMorph*>(new CColorMorph) : new CLightMorph;
            p->AddRef();
            app.m_SaveObjects.Add(p);
        }
        CBinaryFile manager((m_Folder / "manager.sav").c_str(), CBinaryFile::OPEN_READ);
        if (!Bitmaps().SaveLoad(manager, false))
            return false;
        for (int i = 0; i < app.m_SaveObjects.GetSize(); ++i)
        {
            CBinaryFile file((m_Folder / ("morph" + std::to_string(i) + ".sav")).c_str(),
                             CBinaryFile::OPEN_READ);
            if (!app.m_SaveObjects[i]->SaveLoad(file, false))
                return false;
        }
        return true;
    }

    CRenderTestApp m_App;
    // References through the application's saved-object list.
    struct SAppRefs : CWorldLinksRelay
    {
        bool SaveLoadRef(CRefCounted*& p, CBinaryFile& file, bool bSave) override
        {
            return g_pApp->SaveLoadThingRef(p, file, bSave);
        }
    };
    std::optional<SAppRefs> m_Refs;
    size_t m_nThingBytes = 0;
    std::vector<bool> m_aClasses;
};

TEST_F(MorphSaveTest, MorphsSurviveASaveAndDamagedRecordsAreRefused)
{
    const SIntRect rcA = {10, 10, 20, 30}, rcB = {15, 12, 40, 22};
    Add(rcA, true, 120.0, Solid(rcA, 0, 0, 200, 255));
    s_dNow = 104.0;
    Add(rcB, false, 110.0, Solid(rcB, 70, 80, 90, 128));
    Add(rcB, true, 112.0, Solid(rcB, 1, 2, 3, 255)); // folds the first in: it has final pixels
    Save();
    ASSERT_TRUE(Load());
    ASSERT_EQ(Bitmaps().GetCount(), 3);
    const CBitmapMorph* p = Bitmaps().GetFirstCreated();
    EXPECT_EQ(p->m_rcLumels, rcA);
    EXPECT_EQ(p->m_dEndTime, 120.0);
    EXPECT_EQ(p->m_dStartTime, 100.0);
    EXPECT_EQ(p->m_aStageTextures.size(), 2u);
    EXPECT_EQ(0, std::memcmp(p->GetDataAt(12, 12), Solid({0, 0, 1, 1}, 0, 0, 200, 255).data(), 4));
    const CBitmapMorph* pLast = p->m_pNextCreated->m_pNextCreated;
    EXPECT_TRUE(pLast->IsColor());
    EXPECT_NE(pLast->m_pFinalData, nullptr);
    EXPECT_EQ(Bitmaps().GetFirstByEnd()->m_dEndTime, 110.0);
    // The loaded morphs run on: all applied by 120.
    s_dNow = 120.0;
    Bitmaps().Update();
    EXPECT_EQ(Bitmaps().GetCount(), 0);
    EXPECT_EQ(Base(12, 25), Pixel({0, 0, 200}));

    // Damaged copies: the manager's list and the first morph's record.
    const std::vector<uint8_t> manager = ReadAllBytes(m_Folder / "manager.sav");
    const std::vector<uint8_t> morph = ReadAllBytes(m_Folder / "morph0.sav");
    const size_t r = m_nThingBytes; // the record's rectangle
    auto patch = [](std::vector<uint8_t> bytes, size_t nOffset, std::vector<uint8_t> with)
    {
        std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(nOffset));
        return bytes;
    };
    const double dNaN = std::nan("");
    std::vector<uint8_t> nan(8);
    std::memcpy(nan.data(), &dNaN, 8);
    // A manager entry: tag, reference, end, start, number (28 bytes).
    struct SCase
    {
        const char* pszWhat;
        std::vector<uint8_t> manager;
        std::vector<uint8_t> morph;
    } const aCases[] = {
        {"unknown tag", patch(manager, 0, {124}), morph},
        {"reference past the list", patch(manager, 4, {9}), morph},
        {"a morph listed twice", patch(manager, 28 + 4, {0}), morph},
        {"end time not a number", patch(manager, 8, nan), morph},
        {"numbers out of order", patch(manager, 28 + 24, {0}), morph},
        {"next number not past the last", patch(manager, manager.size() - 4, {1, 0, 0, 0}), morph},
        {"list cut short", std::vector<uint8_t>(manager.begin(), manager.end() - 6), morph},
        {"rectangle past the lightmap", manager, patch(morph, r + 8, {0, 2})},
        {"empty rectangle", manager, patch(morph, r + 8, {10})},
        {"end time not the listed one", manager, patch(morph, r + 16, {1})},
        {"no pixels", manager, patch(morph, r + 36, {0, 0, 0, 0})},
        {"wrong marker", manager, patch(morph, morph.size() - 3, {'X'})},
        {"delta link to no frame", manager, patch(morph, morph.size() - 8, {0, 0, 0, 0x80})},
        {"record cut short", manager, std::vector<uint8_t>(morph.begin(), morph.end() - 30)},
    };
    for (const SCase& c : aCases)
    {
        WriteAllBytes(m_Folder / "manager.sav", c.manager);
        WriteAllBytes(m_Folder / "morph0.sav", c.morph);
        EXPECT_FALSE(Load()) << c.pszWhat;
    }
    WriteAllBytes(m_Folder / "manager.sav", manager);
    WriteAllBytes(m_Folder / "morph0.sav", morph);
    EXPECT_TRUE(Load());
}
} // namespace
