// The lightmap storage: reading the .light file (and refusing bad ones), stage choice and the
// cross-fade, the texture format fallback, texel rewrites across tile borders, the saved section.

#include "LightmapFixture.h"

#include "core/CBinaryFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace
{

// Drives one LightmapsStorage through the fixture's helpers. Most tests build a small file with
// MakeLightContent, load it, and check the stage getters or the texels that ReadTexel takes from
// the textures. Expected texels come from ComposeLightTile on the same content, so loading is
// checked against a separate composition. Where a test changes lighting or base colours, it
// flushes the stage before it reads the changed texels. Stage queries take the frame time in real
// seconds and the day time in game seconds, which is why hours are multiplied by this constant.
constexpr double HOUR = 3600.0;

TEST_F(LightmapTest, LoadsTheMinimalFileIntoStagesTexturesAndStores)
{
    // The minimal area: 16 cells, lightmap 32 lumels in one tile of 34 texels, stages at 6 h, 18 h.
    const SLightFileContent content = MakeLightContent(34, 1, {6.0, 18.0});
    ASSERT_TRUE(m_Storage.LoadFile(WriteLightFile(content).c_str()));
    ASSERT_EQ(m_Storage.GetStageCount(), 2);
    EXPECT_EQ(m_Storage.GetLightmapResolution(), 32);
    EXPECT_EQ(m_Storage.GetTextureFormat(), D3DFMT_A8R8G8B8);
    // The tile textures hold the file's streams: lighting times a base colour of 128.
    for (int s = 0; s < 2; ++s)
        for (auto [u, v] : {std::pair{0, 0}, {1, 1}, {17, 9}, {33, 33}})
        {
            // The composed tile has 4 bytes a texel and 34 texels a row: texel (17, 9) starts at
            // byte (9 * 34 + 17) * 4 = 1292. The four sample points are two opposite border
            // corners, the first inner texel and one in the middle.
            std::vector<uint8_t> aTexels;
            ComposeLightTile(content, s, 0, 0, aTexels);
            const std::array<int, 3> texel = ReadTexel(s, 0, 0, u, v);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(texel[c], aTexels[(size_t(v) * 34 + u) * 4 + c], 2) << s << " " << u << "," << v;
        }
    // The raster stores hold the lighting.
    uint8_t* pLight = nullptr;
    int32_t nPitch = 0;
    bool bOwned = false;
    // Rectangles are half-open, so this is the whole map of 32 x 32 lumels. Nothing has been
    // written since the load, so there is no written region to borrow from and the buffer is the
    // caller's to free.
    ASSERT_TRUE(m_Storage.GetStage(1)->GetRaster().ReadRect({0, 0, 32, 32}, &pLight, &nPitch, &bOwned));
    // One index runs over all rows, which fits only rows packed back to back, a pitch of 32 * 3 =
    // 96 bytes.
    for (size_t i = 0; i < 32 * 32 * 3; ++i)
        ASSERT_NEAR(pLight[i], content.m_aaLighting[1][i], 2) << i;
    std::free(pLight);
    ASSERT_NE(m_Storage.GetBaseImage(), nullptr);
    EXPECT_EQ(m_Storage.GetBaseImage()->GetPixels()[100], 128);
}

TEST_F(LightmapTest, ADeviceGivenAfterTheLoadGetsItsTexturesFromTheStores)
{
    const SLightFileContent content = MakeLightContent(18, 2, {6.0, 18.0});
    IDirect3DDevice9* pDevice = m_pDevice;
    m_Storage.SetDevice(nullptr);
    ASSERT_TRUE(m_Storage.LoadFile(WriteLightFile(content).c_str()));
    IDirect3DTexture9** apTextures = m_Storage.GetStage(0)->GetTextures();
    // Without a device the stage may have no texture array at all or one with empty entries; both
    // count as having no textures.
    ASSERT_TRUE(apTextures == nullptr || apTextures[0] == nullptr);
    m_Storage.SetDevice(pDevice);
    // Whether SetDevice or this flush creates the textures is left open: they only have to be
    // filled once the flush has returned.
    ASSERT_NE(m_Storage.FlushStageChanges(1), nullptr);
    std::vector<uint8_t> aTexels;
    ComposeLightTile(content, 1, 1, 0, aTexels);
    for (auto [u, v] : {std::pair{0, 0}, {9, 4}, {17, 17}})
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(ReadTexel(1, 1, 0, u, v)[c], aTexels[(size_t(v) * 18 + u) * 4 + c], 2);
}

TEST_F(LightmapTest, TransferMovesEverythingAndBack)
{
    const SLightFileContent content = MakeLightContent(18, 2, {6.0, 18.0});
    const std::string path = WriteLightFile(content);
    ASSERT_TRUE(m_Storage.LoadFile(path.c_str()));
    uint8_t* pBase = nullptr;
    int32_t nPitch = 0;
    // Nothing is written through pBase. The lock alone records the rectangle as changed, and that
    // pending record has to travel with both transfers below.
    ASSERT_TRUE(m_Storage.LockBaseImageRect({1, 1, 3, 3}, &pBase, &nPitch));
    const std::array<int, 3> texel = ReadTexel(1, 1, 1, 5, 6);
    LightmapsStorage parked;
    // A transfer empties its source: stages, base image and file name all leave it, which is what
    // lets the same call bring everything back later.
    m_Storage.TransferTo(parked);
    EXPECT_EQ(m_Storage.GetStageCount(), 0);
    EXPECT_EQ(m_Storage.GetBaseImage(), nullptr);
    EXPECT_TRUE(m_Storage.GetFileName().IsEmpty());
    ASSERT_EQ(parked.GetStageCount(), 2);
    EXPECT_FALSE(parked.GetChangedColorRects().IsEmpty());
    parked.TransferTo(m_Storage);
    ASSERT_EQ(m_Storage.GetStageCount(), 2);
    EXPECT_EQ(m_Storage.GetFileName(), CStr(path.c_str()));
    EXPECT_FALSE(m_Storage.GetChangedColorRects().IsEmpty());
    EXPECT_EQ(ReadTexel(1, 1, 1, 5, 6), texel);
    EXPECT_EQ(parked.GetStageCount(), 0);
}

TEST_F(LightmapTest, StageChoiceByDisplayTime)
{
    ASSERT_TRUE(m_Storage.LoadFile(WriteLightFile(MakeLightContent(34, 1, {6.0, 18.0})).c_str()));
    struct SCase
    {
        double m_dHour;
        // The shown stage is the first one whose hour lies after the given time, not the last one
        // reached. With stages at 6 h and 18 h, 10 h shows stage 1 and has stage 0 behind it. A
        // stage's own hour counts as passed, so 6.0 already shows stage 1. After 18 h the search
        // wraps over midnight to stage 0.
        int m_nShown, m_nPrevious;
    } const aCases[] = {{10.0, 1, 0}, {20.0, 0, 1}, {6.0, 1, 0}, {18.0, 0, 1}, {0.0, 0, 1}, {23.99, 0, 1}};
    for (const SCase& c : aCases)
    {
        int nShown = -1;
        int nPrevious = -1;
        m_Storage.FindStagesAroundTime(c.m_dHour, &nShown, &nPrevious);
        EXPECT_EQ(nShown, c.m_nShown) << c.m_dHour;
        EXPECT_EQ(nPrevious, c.m_nPrevious) << c.m_dHour;
    }
    // Next and previous run in a ring, so with two stages each is both the next and the previous
    // of the other.
    EXPECT_EQ(m_Storage.GetNextStage(0), 1);
    EXPECT_EQ(m_Storage.GetNextStage(1), 0);
    EXPECT_EQ(m_Storage.GetPreviousStage(0), 1);

    // The day time wraps over whole days.
    int nA = -1, nB = -1;
    // Starts away from 0, so that the check below proves the call wrote it.
    uint32_t nColor = 1;
    float fFactor = 1.0f;
    // 58 h is 10 h on the third day, which shows stage 1. It is the first query after the load, so
    // there is no earlier stage to fade from and the second index stays -1.
    m_Storage.GetStagesForTime(0.016, (48.0 + 10.0) * HOUR, &nA, &nB, &nColor, &fFactor);
    EXPECT_EQ(nA, 1);
    EXPECT_EQ(nB, -1);
    EXPECT_EQ(nColor, 0u);
}

TEST_F(LightmapTest, OneStageIsShownAtEveryHourWithoutAFade)
{
    ASSERT_TRUE(m_Storage.LoadFile(WriteLightFile(MakeLightContent(34, 1, {12.0})).c_str()));
    for (double dHour : {0.0, 11.0, 12.0, 13.0})
    {
        int nA = -1, nB = -1;
        uint32_t nColor = 1;
        float fFactor = 1.0f;
        // The hours lie before, at and after the stage's own hour, and all go to the same storage
        // in turn, so passing 12 h must not start a fade from the stage to itself.
        m_Storage.GetStagesForTime(1.0, dHour * HOUR, &nA, &nB, &nColor, &fFactor);
        EXPECT_EQ(nA, 0);
        EXPECT_EQ(nB, -1);
        EXPECT_EQ(fFactor, 0.0f);
    }
}

TEST_F(LightmapTest, TheFadeLastsTheBlendTimeInRealSecondsEvenPaused)
{
    ASSERT_TRUE(m_Storage.LoadFile(WriteLightFile(MakeLightContent(34, 1, {6.0, 18.0})).c_str()));
    m_Storage.SetBlendTime(30.0f);
    int nA = -1, nB = -1;
    uint32_t nColor = 0;
    float fFactor = 0.0f;
    // Settles the storage on stage 1 first; the jump to 20 h below then has a stage to fade away
    // from.
    m_Storage.GetStagesForTime(0.5, 10.0 * HOUR, &nA, &nB, &nColor, &fFactor);
    ASSERT_EQ(nA, 1);
    // The day clock jumps to 20 h and then stands still (the game is paused): the fade runs on
    // the real frame time alone, one second per frame.
    for (int nFrame = 1; nFrame < 30; ++nFrame)
    {
        m_Storage.GetStagesForTime(1.0, 20.0 * HOUR, &nA, &nB, &nColor, &fFactor);
        ASSERT_EQ(nA, 1) << nFrame;
        // During the fade the first index stays on the old stage and the second names the one
        // coming in.
        ASSERT_EQ(nB, 0) << nFrame;
        // The frame that starts the fade already counts: after frame 1 the factor is 1/30, not 0.
        const double f = 1.0 - (30.0 - nFrame) / 30.0;
        EXPECT_NEAR(fFactor, f, 1e-6) << nFrame;
        // The factor is rounded to a byte and repeated in all four channels. Frame 15 gives f =
        // 0.5, 127.5 + 0.5 = 128, so the colour is 0x80808080.
        const uint32_t nByte = uint32_t(std::floor(f * 255.0 + 0.5));
        EXPECT_EQ(nColor, nByte * 0x01010101u) << nFrame;
    }
    // The thirtieth second uses up the blend time: the incoming stage becomes the current one and
    // the target goes back to -1.
    m_Storage.GetStagesForTime(1.0, 20.0 * HOUR, &nA, &nB, &nColor, &fFactor);
    EXPECT_EQ(nA, 0);
    EXPECT_EQ(nB, -1);
    EXPECT_EQ(m_Storage.GetCurrentStage(), 0);
    EXPECT_EQ(m_Storage.GetBlendTarget(), -1);

    // A blend time of 0 changes at once.
    m_Storage.SetBlendTime(0.0f);
    m_Storage.GetStagesForTime(0.016, 10.0 * HOUR, &nA, &nB, &nColor, &fFactor);
    EXPECT_EQ(nA, 1);
    EXPECT_EQ(nB, -1);
}

struct SFormatCase
{
    const char* m_pszName;
    int32_t m_nFileFormat;
    // Formats the test device is created without; an empty list leaves them all supported.
    std::vector<D3DFORMAT> m_aMissing;
    int32_t m_nChosen;
    // The two flags differ because the 32-bit message belongs to A8R8G8B8 files only. An X8R8G8B8
    // file that drops to 16 bits gives just the second message, and a change to the 32-bit twin
    // gives neither.
    bool m_bNoThirtyTwoText;
    bool m_bCannotLoadText;
};

TEST_F(LightmapTest, FormatFallbackTable)
{
    const char* pszNoThirtyTwo =
        "INFO: device doesn't support 32-bit lightmap formats. Switching to 16-bit\n";
    const char* pszCannotLoad = "INFO: Can not load lightmaps in specified format; changing as necessary\n";
    const SFormatCase aCases[] = {
        {"A8R8G8B8 supported", D3DFMT_A8R8G8B8, {}, D3DFMT_A8R8G8B8, false, false},
        {"A8R8G8B8 to its twin", D3DFMT_A8R8G8B8, {D3DFMT_A8R8G8B8}, D3DFMT_X8R8G8B8, false, false},
        {"X8R8G8B8 to its twin", D3DFMT_X8R8G8B8, {D3DFMT_X8R8G8B8}, D3DFMT_A8R8G8B8, false, false},
        {"A8R8G8B8 to 16 bits",
         D3DFMT_A8R8G8B8,
         {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_DXT1},
         D3DFMT_R5G6B5,
         true,
         true},
        {"X8R8G8B8 to 16 bits",
         D3DFMT_X8R8G8B8,
         {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_DXT1},
         D3DFMT_R5G6B5,
         false,
         true},
        // DXT1 is never chosen for tiles that are rewritten piecewise, even where the device has it.
        {"A8R8G8B8 with DXT1 left",
         D3DFMT_A8R8G8B8,
         {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8},
         D3DFMT_R5G6B5,
         true,
         true},
        {"DXT1 file", D3DFMT_DXT1, {}, D3DFMT_R5G6B5, false, true},
        {"R5G6B5 file", D3DFMT_R5G6B5, {}, D3DFMT_R5G6B5, false, false},
    };
    for (const SFormatCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszName);
        CreateDevice(c.m_aMissing);
        const SLightFileContent content = MakeLightContent(34, 1, {6.0, 18.0}, c.m_nFileFormat);
        const std::string path = WriteLightFile(content);
        testing::internal::CaptureStderr();
        // The result is kept and asserted only after the capture has ended, since an ASSERT that
        // returned in between would leave stderr captured for later tests.
        const bool bLoaded = m_Storage.LoadFile(path.c_str());
        const std::string sText = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(bLoaded);
        EXPECT_EQ(m_Storage.GetTextureFormat(), c.m_nChosen);
        EXPECT_EQ(sText.find(pszNoThirtyTwo) != std::string::npos, c.m_bNoThirtyTwoText) << sText;
        EXPECT_EQ(sText.find(pszCannotLoad) != std::string::npos, c.m_bCannotLoadText) << sText;
        if (c.m_bNoThirtyTwoText)
        {
            EXPECT_LT(sText.find(pszNoThirtyTwo), sText.find(pszCannotLoad));
        }
        // 16-bit tiles hold the same picture, to the precision of 5 and 6 bits.
        std::vector<uint8_t> aTexels;
        ComposeLightTile(content, 1, 0, 0, aTexels);
        const std::array<int, 3> texel = ReadTexel(1, 0, 0, 20, 7);
        // A 5-bit channel moves in steps of about 8 levels (255 / 31), so 9 leaves room for a
        // truncated value. The 32-bit rows share this wider limit.
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(texel[ch], aTexels[(7 * 34 + 20) * 4 + size_t(ch)], 9);
    }
}

TEST_F(LightmapTest, BadFilesAreRefusedWithAMessage)
{
    SLightFileContent content = MakeLightContent(18, 2, {6.0, 18.0});
    content.m_nBlockWidth = 16;
    content.m_nBlockHeight = 8;
    std::vector<uint8_t> aGood;
    std::string sError;
    ASSERT_TRUE(EncodeLightFile(content, aGood, sError));
    // The undamaged file has to load first, so that each refusal below can only come from its one
    // change.
    ASSERT_TRUE(m_Storage.LoadFile(WriteLightFile(content).c_str()));
    EXPECT_EQ(m_Storage.GetLightmapResolution(), 32);

    // Byte offsets into the encoded file: two stage records of 16 bytes follow the first 31 bytes
    // and end at 63. The block width is then at 87 and the block height at 91. A change of the
    // file layout has to be followed here, or the cases damage other fields.
    const size_t nStageEnd = 31 + 2 * 16;
    const size_t nBlockSize = nStageEnd + 24;
    auto patched = [&](size_t nOffset, int32_t nValue)
    {
        std::vector<uint8_t> aBytes = aGood;
        // Copied bytewise because offsets such as 11 and 15 are not aligned for an int32_t. The
        // lambda works on its own copy, so aGood stays intact for the next case.
        std::memcpy(&aBytes[nOffset], &nValue, 4);
        return aBytes;
    };
    struct SCase
    {
        const char* m_pszName;
        std::vector<uint8_t> m_aBytes;
    };
    std::vector<uint8_t> aMagic = aGood;
    aMagic[3] = 'x';
    // A tile side of 2 is all border and leaves no inner lumels. With 1 << 20 tiles a side, the
    // tile count of 2^40 no longer fits 32 bits. A block width of 33 is one more than the map's
    // 32. The cut at 40 bytes falls inside the stage records, and the last case lacks a single
    // byte.
    const SCase aCases[] = {
        {"wrong magic", aMagic},
        {"flag 0x20 clear", patched(11, 0x40)},
        {"tile side 2", patched(15, 2)},
        {"no tiles", patched(19, 0)},
        {"huge tiles", patched(19, 1 << 20)},
        {"negative stage count", patched(27, -1)},
        {"stage count past the file", patched(27, 1000)},
        {"block width 0", patched(nBlockSize, 0)},
        {"block height negative", patched(nBlockSize + 4, -8)},
        {"block wider than the map", patched(nBlockSize, 33)},
        {"stream past the end", patched(nBlockSize + 8, 1 << 24)},
        {"cut in the header", std::vector<uint8_t>(aGood.begin(), aGood.begin() + 40)},
        {"cut in the table", std::vector<uint8_t>(aGood.begin(), aGood.begin() + long(nBlockSize) + 20)},
        {"cut in the streams", std::vector<uint8_t>(aGood.begin(), aGood.end() - 1)},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszName);
        const std::filesystem::path path = m_Folder / "Bad.light";
        WriteAllBytes(path, c.m_aBytes);
        // Each case starts from an empty storage, so the checks after the load show that a refused
        // file leaves no stages and the default resolution behind.
        m_Storage.Reset(true);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(m_Storage.LoadFile(path.c_str()));
        const std::string sText = testing::internal::GetCapturedStderr();
        EXPECT_NE(sText.find("refused"), std::string::npos) << sText;
        EXPECT_EQ(m_Storage.GetStageCount(), 0);
        EXPECT_EQ(m_Storage.GetLightmapResolution(), LightmapsStorage::DEFAULT_RESOLUTION);
    }
    // A missing file fails quietly: the area is drawn without lightmaps.
    EXPECT_FALSE(m_Storage.LoadForArea((m_Folder / "Missing.land").c_str()));
    EXPECT_EQ(m_Storage.GetStageCount(), 0);
}

TEST_F(LightmapTest, ARectangleOnATileBoundaryRewritesTheNeighboursBorder)
{
    // Two tiles a side of 16 inner lumels (side 18): lumel 16 is tile 1's first own column and
    // tile 0's right border column (texel 17).
    ASSERT_TRUE(m_Storage.LoadFile(WriteLightFile(MakeLightContent(18, 2, {6.0, 18.0})).c_str()));
    CLightmapStage& stage = *m_Storage.GetStage(0);
    auto write = [&](const SIntRect& r, uint8_t nValue)
    {
        SRasterRegion region;
        // A failed ASSERT leaves only this lambda, not the test.
        ASSERT_TRUE(stage.BeginWrite(r, true, region));
        // Rows are stepped by the region's pitch, because the pixels may be lent from a larger
        // region whose rows are longer than r.
        for (int y = 0; y < r.GetHeight(); ++y)
            std::memset(region.m_pPixels + y * region.m_nPitch, nValue, size_t(r.GetWidth()) * 3);
        ASSERT_TRUE(stage.EndWrite(region));
    };
    write({16, 4, 20, 8}, 200);  // starts on the boundary
    write({28, 20, 32, 24}, 90); // touches the map's right edge
    ASSERT_NE(m_Storage.FlushStageChanges(0), nullptr);
    // ModulateRGB of 200 with 128: 200; of 90: 90.
    // Tile (0, 0): its right border column (texel 17) shows lumel 16, rows 4..7 (texels 5..8).
    EXPECT_EQ(ReadTexel(0, 0, 0, 17, 5)[0], 200);
    EXPECT_EQ(ReadTexel(0, 0, 0, 17, 8)[1], 200);
    // Texel 16 is lumel 15, just left of the rectangle, and texel row 9 is lumel row 8, just below
    // it: the end coordinates are exclusive.
    EXPECT_NE(ReadTexel(0, 0, 0, 16, 5)[0], 200);
    EXPECT_NE(ReadTexel(0, 0, 0, 17, 9)[0], 200);
    // Tile (1, 0): lumels 16..19 are its texels 1..4.
    EXPECT_EQ(ReadTexel(0, 1, 0, 1, 5)[2], 200);
    EXPECT_EQ(ReadTexel(0, 1, 0, 4, 8)[0], 200);
    // Tile 1's left border column shows lumel 15, the last one of tile 0, which was not written.
    EXPECT_NE(ReadTexel(0, 1, 0, 0, 5)[0], 200);
    // The right edge: tile (1, 1)'s own texels 13..16 and its outer border texel 17 repeat lumel 31.
    EXPECT_EQ(ReadTexel(0, 1, 1, 13, 5)[0], 90);
    // Lumel 31 is 15 within tile 1, plus 1 for the border: texel 16. Lumel row 23 becomes texel
    // row 8 in the same way.
    EXPECT_EQ(ReadTexel(0, 1, 1, 16, 8)[0], 90);
    EXPECT_EQ(ReadTexel(0, 1, 1, 17, 8)[0], 90);
    // The other stage is untouched.
    EXPECT_NE(ReadTexel(1, 1, 0, 1, 5)[0], 200);

    // A base colour change shows in every stage.
    uint8_t* pBase = nullptr;
    int32_t nPitch = 0;
    ASSERT_TRUE(m_Storage.LockBaseImageRect({0, 0, 2, 2}, &pBase, &nPitch));
    // The lock points into the whole base image, so the pitch is that of a full 32-pixel row, not
    // of the 2 pixels locked. The second row therefore starts at pBase + nPitch.
    EXPECT_EQ(nPitch, 32 * 3);
    std::memset(pBase, 0, 6);
    std::memset(pBase + nPitch, 0, 6);
    // The base image is shared but each stage has its own textures, so each needs its own flush to
    // show the change.
    m_Storage.FlushStageChanges(0);
    m_Storage.FlushStageChanges(1);
    for (int s = 0; s < 2; ++s)
    {
        EXPECT_EQ(ReadTexel(s, 0, 0, 0, 0)[0], 0) << s; // the corner border repeats lumel (0, 0)
        // Texel (2, 2) is lumel (1, 1), the last one inside the locked rectangle; texel (3, 2) is
        // lumel (2, 1), the first outside.
        EXPECT_EQ(ReadTexel(s, 0, 0, 2, 2)[1], 0) << s;
        EXPECT_NE(ReadTexel(s, 0, 0, 3, 2)[1], 0) << s;
    }
    // A rectangle that reaches past the map (33 > 32) is refused as a whole, not clipped.
    EXPECT_FALSE(m_Storage.LockBaseImageRect({30, 30, 33, 32}, &pBase, &nPitch));
}

TEST_F(LightmapTest, SavedSectionRoundTripAndFailures)
{
    const std::string lightPath = WriteLightFile(MakeLightContent(18, 2, {6.0, 18.0}), "Area.light");
    const std::string landPath = (m_Folder / "Area.land").string();
    // Only Area.light was written: the area is named by its .land path, and the lightmap file is
    // found from that.
    ASSERT_TRUE(m_Storage.LoadForArea(landPath.c_str()));
    SRasterRegion region;
    ASSERT_TRUE(m_Storage.GetStage(1)->BeginWrite({0, 0, 16, 16}, true, region));
    for (int y = 0; y < 16; ++y)
        std::memset(region.m_pPixels + y * region.m_nPitch, 150, 48);
    ASSERT_TRUE(m_Storage.GetStage(1)->EndWrite(region));
    uint8_t* pBase = nullptr;
    int32_t nPitch = 0;
    ASSERT_TRUE(m_Storage.LockBaseImageRect({3, 3, 7, 5}, &pBase, &nPitch));
    // 12 bytes are the 4 pixels of the first locked row; the second row keeps its colours although
    // it was locked too.
    std::memset(pBase, 77, 12);
    const std::filesystem::path savePath = m_Folder / "save.bin";
    {
        CBinaryFile file(savePath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(m_Storage.SaveLoad(file, true, landPath.c_str()));
        // Closing is checked as part of saving, and the block ends before the same path is opened
        // for reading.
        ASSERT_TRUE(file.Close());
    }
    // A fresh load of the same area (another file mode) restores the changes.
    m_Storage.Reset(true);
    {
        CBinaryFile file(savePath.c_str(), CBinaryFile::OPEN_READ);
        // No LoadForArea comes before this: after the reset, SaveLoad has to load the area's
        // lightmaps from landPath itself before it can put the saved changes on top.
        ASSERT_TRUE(m_Storage.SaveLoad(file, false, landPath.c_str()));
    }
    ASSERT_NE(m_Storage.GetBaseImage(), nullptr);
    EXPECT_EQ(m_Storage.GetBaseImage()->GetPixels()[(3 * 32 + 3) * 3], 77);
    m_Storage.FlushStageChanges(1);
    // Texel (8, 8) is lumel (7, 7), well inside the 16 x 16 lumels set to 150 before the save.
    EXPECT_NEAR(ReadTexel(1, 0, 0, 8, 8)[0], 150, 3);
    // Loading it again over the same file gives the same texels.
    const std::array<int, 3> before = ReadTexel(1, 0, 0, 4, 4);
    {
        CBinaryFile file(savePath.c_str(), CBinaryFile::OPEN_READ);
        // No reset this time, so the storage still holds the restored changes, and a second load
        // must not pile them up.
        ASSERT_TRUE(m_Storage.SaveLoad(file, false, landPath.c_str()));
    }
    m_Storage.FlushStageChanges(1);
    EXPECT_EQ(ReadTexel(1, 0, 0, 4, 4), before);

    // Without the area's lightmap file the saved base pixels have no image to go into.
    std::filesystem::remove(lightPath);
    // Drops the base image of the earlier load, which could otherwise still take the saved pixels.
    m_Storage.Reset(true);
    {
        CBinaryFile file(savePath.c_str(), CBinaryFile::OPEN_READ);
        EXPECT_FALSE(m_Storage.SaveLoad(file, false, landPath.c_str()));
    }
    EXPECT_EQ(m_Storage.GetBaseImage(), nullptr);
}

} // namespace
