// Terrain changes: the pictures' checks, the action times, the prepared ground under a height
// picture, and an effect without actions.

#include "effects/CTerramorphFX.h"

#include "core/CFileCache.h"
#include "effects/GroundComponentBed.h"
#include "effects/TerramorphImage.h"
#include "morphs/CHeightMorph.h"
#include "morphs/CMorphSequence.h"
#include "morphs/MorphScheduler.h"
#include "support/TestHeightField.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The map is 16 by 16 cells of 1 m, so it has 17 by 17 height vertices, and the effect's place at
// (8, 8) is its centre.
constexpr int CELLS = 16;

// A 32-bit TGA of w x h pixels: value in blue, green and red, alpha 255.
std::string MakeTga(int w, int h, const std::function<uint8_t(int, int)>& value)
{
    // The 18 header bytes start as zero, which means no ID text and no colour map, so the pixels
    // follow at byte 18.
    std::string s(18, '\0');
    // Type 2 is uncompressed true colour in the TGA format.
    s[2] = 2;
    // Sizes are stored low byte first: a width of 300 would give 44 and then 1.
    s[12] = static_cast<char>(w & 0xFF);
    s[13] = static_cast<char>(w >> 8);
    s[14] = static_cast<char>(h & 0xFF);
    s[15] = static_cast<char>(h >> 8);
    s[16] = 32;
    // Byte 17 stays 0, which in TGA puts the first row at the bottom. The pictures made here look
    // the same upside down, so the row order does not affect the tests.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // The cast keeps the bits of values above 127, and the braces below would refuse the
            // narrowing from uint8_t to char without it.
            const char v = static_cast<char>(value(x, y));
            s += {v, v, v, static_cast<char>(255)};
        }
    return s;
}

// Heights in metres, row by row: vertex (8, 8) is at index 8 * 17 + 8 = 144 and gets 4 + 2 = 6 m.
// The slope makes a levelled ground distinguishable from one that is merely added to.
std::vector<float> SlopedMetres()
{
    std::vector<float> a((CELLS + 1) * (CELLS + 1));
    for (int y = 0; y <= CELLS; ++y)
        for (int x = 0; x <= CELLS; ++x)
            a[static_cast<size_t>(y * (CELLS + 1) + x)] =
                0.5f * static_cast<float>(x) + 0.25f * static_cast<float>(y);
    return a;
}

// Fixture whose definition holds four components that tests pick by index: 0 has two timed
// actions, 1 has a flat picture and leaves BlurRadius unset, 2 has no action, and 3 has four
// actions whose pictures must all be refused.
class TerramorphFX : public CGroundComponentBed
{
protected:
    // The old stage count and clock are taken in the initialiser list, before the body replaces
    // them; the destructor needs those values.
    TerramorphFX()
        : CGroundComponentBed(
              {{"Test/Morph.fir", "FIRE SETTINGS\n"
                                  "Terramorph = \"two\"\nBlurRadius = 0\nRandomDirection = 0\nDelay = 0.5\n"
                                  "Action\nHeightmap = \"Bump.tga\"\nWait = 2\nDuration = 1.5\nXYScale = 1\n"
                                  "Action\nHeightmap = \"Bump.tga\"\nWait = 5\nDuration = 2\nXYScale = 1\n"
                                  "Terramorph = \"level\"\nRandomDirection = 0\n"
                                  "Action\nHeightmap = \"Flat.tga\"\nXYScale = 1\n"
                                  "Terramorph = \"none\"\n"
                                  "Terramorph = \"bad\"\n"
                                  "Action\nHeightmap = \"Broken.tga\"\n"
                                  "Action\nHeightmap = \"..\\Bump.tga\"\n"
                                  "Action\nHeightmap = \"Terramorph\\Bump.tga\"\n"
                                  "Action\nColormap = \"Missing.tga\"\n"}}),
          m_Heights(CELLS, 1.0f, SlopedMetres()), m_pOldStages(g_pfnMorphStageCount),
          m_pOldClock(g_pfnMorphClock)
    {
        g_pfnMorphStageCount = [] { return 1; };
        // The clock reads s_dNow at each call, so a test moves time by changing that variable.
        g_pfnMorphClock = [] { return s_dNow; };
        g_pApp->m_pFileCache = new CFileCache;
        // An 8 x 8 picture of 128 with a raised centre, one of 128 alone, one cut short.
        m_Folder.WriteFire(
            "Terramorph/Bump.tga",
            MakeTga(8, 8, [](int x, int y) { return x >= 3 && x <= 4 && y >= 3 && y <= 4 ? 138 : 128; }));
        m_Folder.WriteFire("Terramorph/Flat.tga", MakeTga(8, 8, [](int, int) { return 128; }));
        // A whole 8 x 8 picture takes 18 + 8 * 8 * 4 = 274 bytes. The first 100 keep a valid
        // header that promises more pixels than follow.
        m_Folder.WriteFire("Terramorph/Broken.tga",
                           MakeTga(8, 8, [](int, int) { return 200; }).substr(0, 100));
        // This readable picture lies one folder above the others, so the action naming
        // "..\Bump.tga" has to be dropped for its path and not for want of a file.
        m_Folder.WriteFire("Bump.tga", MakeTga(8, 8, [](int, int) { return 255; }));
    }
    ~TerramorphFX() override
    {
        // The hooks are globals; left in place, they would give later tests in the same process
        // the fixture's clock and stage count.
        g_pfnMorphStageCount = m_pOldStages;
        g_pfnMorphClock = m_pOldClock;
    }

    // Binds the torch at the centre of the map before the component is made on it, then starts the
    // component with the fixture's own scheduler. Tests delete the returned component themselves,
    // except after an Update that returned false, when they leave the pointer alone.
    CTerramorphFX* Start(CTorch& torch, int nComponent)
    {
        Bind(torch, "Test\\Morph.fir", CVector3(8.0f, 8.0f, 0.0f));
        auto* pMorph = new CTerramorphFX(&torch);
        pMorph->StartOn(nComponent, &m_Scheduler);
        return pMorph;
    }
    // Takes frame i of the sequence queued last. The queue must not be empty, as a count of 0
    // would ask for index -1.
    const CHeightFrame& HeightFrame(int i) const
    {
        return *m_Scheduler.GetQueued(m_Scheduler.GetQueueCount() - 1)
                    ->m_aHeightFrames[static_cast<size_t>(i)];
    }
    // x and y count from the corner of the frame's grid, not of the map. The pitch is in bytes and
    // a delta has four, hence the division to get the row length in deltas.
    static int32_t Delta(const CHeightFrame& frame, int x, int y)
    {
        return frame.m_pDeltas[static_cast<size_t>(y) * (frame.m_nPitch / 4) + x];
    }

    // Declared before the scheduler, so the ground is destroyed after it.
    CTestHeightField m_Heights;
    MorphScheduler m_Scheduler;

private:
    int (*m_pOldStages)();
    double (*m_pOldClock)();
};

TEST_F(TerramorphFX, ActionsStartAtTheirWaitAfterTheFirstOne)
{
    CTorch torch;
    CTerramorphFX* pMorph = Start(torch, 0);
    EXPECT_EQ(torch.GetRuntimes(CTorch::rlTERRAMORPH), pMorph);
    ASSERT_EQ(m_Scheduler.GetQueueCount(), 1);
    const CMorphSequence& sequence = *m_Scheduler.GetQueued(0);
    ASSERT_EQ(sequence.m_aHeightFrames.size(), 2u);
    // Starts count from the first action's Wait: 2 becomes 0 and 5 becomes 3. Adding the durations
    // 1.5 and 2 gives the ends 1.5 and 5.
    EXPECT_DOUBLE_EQ(sequence.m_aHeightFrames[0]->m_dStart, 0.0);
    EXPECT_DOUBLE_EQ(sequence.m_aHeightFrames[0]->m_dEnd, 1.5);
    EXPECT_DOUBLE_EQ(sequence.m_aHeightFrames[1]->m_dStart, 3.0);
    EXPECT_DOUBLE_EQ(sequence.m_aHeightFrames[1]->m_dEnd, 5.0);
    EXPECT_EQ(sequence.m_bAutoStart, 1) << "the scheduler plays it by itself";
    EXPECT_FLOAT_EQ(pMorph->m_fEndTime, static_cast<float>(s_dNow) + 2.0f + 0.5f)
        << "the first Wait and the Delay";

    torch.Stop();
    // This lands a quarter of a second before the linger runs out; the next step of 0.5 s goes a
    // quarter past it.
    s_dNow += 2.5 + CTerramorphFX::LINGER_TIME - 0.25;
    EXPECT_TRUE(pMorph->Update()) << "Stop does not end it; it lingers 30 s after its end time";
    s_dNow += 0.5;
    EXPECT_FALSE(pMorph->Update());
    // The torch must no longer list the component once Update has returned false.
    EXPECT_EQ(torch.GetRuntimes(CTorch::rlTERRAMORPH), nullptr);
}

TEST_F(TerramorphFX, BlurRadiusZeroAddsThePictureToTheGroundAsItIs)
{
    CTorch torch;
    CTerramorphFX* pMorph = Start(torch, 0);
    const CHeightFrame& frame = HeightFrame(0);
    EXPECT_EQ(frame.m_rcGrid.GetWidth(), 8) << "8 pixels of 1 m, one vertex a metre";
    // The 8 m picture is centred on x = 8, so its grid begins at 8 - 8 / 2 = 4.
    EXPECT_EQ(frame.m_rcGrid.x0, 4);
    EXPECT_EQ(frame.m_rcGrid.y0, 4);
    // The extremes start at the opposite ends of the range, so the first delta replaces both.
    int32_t nMin = INT32_MAX, nMax = INT32_MIN;
    for (int y = 0; y < frame.m_rcGrid.GetHeight(); ++y)
        for (int x = 0; x < frame.m_rcGrid.GetWidth(); ++x)
        {
            nMin = std::min(nMin, Delta(frame, x, y));
            nMax = std::max(nMax, Delta(frame, x, y));
        }
    // (138 - 128) x ZScale 1 in units of 1/20 m; the sloped ground underneath adds nothing.
    EXPECT_EQ(nMin, 0);
    // An untouched peak would be 10 * 20 = 200. The raised part is just 2 by 2 pixels and
    // resampling may lower it, so a peak above half the height is accepted.
    EXPECT_GT(nMax, 100);
    EXPECT_LE(nMax, 200);
    delete pMorph;
}

TEST_F(TerramorphFX, ANegativeBlurRadiusLevelsTheGroundToItsMeanFirst)
{
    CTorch torch;
    CTerramorphFX* pMorph = Start(torch, 1);
    const CHeightFrame& frame = HeightFrame(0);
    const SIntRect& rc = frame.m_rcGrid;
    ASSERT_FALSE(rc.IsEmpty());
    // The picture holds 128 throughout and adds nothing itself, so the deltas come from the
    // levelling alone. The sum uses map coordinates, while the frame's deltas start at its own
    // corner.
    int64_t nSum = 0;
    for (int y = rc.y0; y < rc.y1; ++y)
        for (int x = rc.x0; x < rc.x1; ++x)
            nSum += g_pHeights[y * g_nHeightSide + x];
    // Over vertices 4 to 11 both ways the mean is 5.625 m, or 112.5 units, cut to 112. The corner
    // (4, 4) lies at 3 m, or 60 units, and so needs a delta of about 52.
    const int32_t nMean = static_cast<int32_t>(nSum / (rc.GetWidth() * rc.GetHeight()));
    for (int y = 0; y < rc.GetHeight(); ++y)
        for (int x = 0; x < rc.GetWidth(); ++x)
            // The resampler's rounding may take one unit.
            EXPECT_NEAR(g_pHeights[(rc.y0 + y) * g_nHeightSide + rc.x0 + x] + Delta(frame, x, y), nMean, 1)
                << x << "," << y;
    delete pMorph;
}

TEST_F(TerramorphFX, WithoutActionsItEndsAtOnceAndUnreadablePicturesAddNothing)
{
    {
        CTorch torch;
        CTerramorphFX* pMorph = Start(torch, 2);
        EXPECT_EQ(m_Scheduler.GetQueueCount(), 0);
        EXPECT_FALSE(pMorph->Update()) << "no action: nothing to wait for";
    }
    {
        CTorch torch;
        CTerramorphFX* pMorph = Start(torch, 3);
        EXPECT_EQ(m_Scheduler.GetQueueCount(), 0)
            << "a cut file, folder names and a missing file add no morph";
        EXPECT_TRUE(pMorph->Update()) << "the component still keeps its timing";
        delete pMorph;
    }
}

TEST_F(TerramorphFX, SaveLoadSaveGivesTheSameBytes)
{
    CTorch torch;
    CTerramorphFX* pMorph = Start(torch, 0);
    const std::string sFirst = SaveBytes([&](CBinaryFile& file) { return pMorph->SaveLoad(file, true); });
    CTerramorphFX copy(&torch);
    {
        // The component is read into a second one that was not started, so what it holds after
        // this comes from the record.
        WriteBytes(sFirst);
        CBinaryFile file("Component.bin", CBinaryFile::OPEN_READ);
        ASSERT_TRUE(copy.SaveLoad(file, false));
    }
    EXPECT_EQ(SaveBytes([&](CBinaryFile& file) { return copy.SaveLoad(file, true); }), sFirst);
    // Compared separately, because a field left out of the record would still give two equal
    // saves.
    EXPECT_FLOAT_EQ(copy.m_fEndTime, pMorph->m_fEndTime);
    delete pMorph;
}

TEST(TerramorphImage, OnlyWholeUncompressed32BitPicturesAreTaken)
{
    const std::string sGood = MakeTga(3, 2, [](int, int) { return 1; });
    struct SCase
    {
        size_t nAt; // byte changed, or npos for none
        uint8_t nValue;
        size_t nLength;
        bool bTaken;
        const char* pWhat;
    };
    const size_t npos = std::string::npos;
    // The good picture has 18 + 3 * 2 * 4 = 42 bytes. Setting byte 13 to 0xFF makes the width
    // 0xFF03 = 65283, which would need 522264 bytes of pixels.
    const SCase aCases[] = {
        {npos, 0, sGood.size(), true, "a whole picture"},
        {npos, 0, sGood.size() + 5, true, "bytes after the pixels"},
        {npos, 0, sGood.size() - 1, false, "one byte short"},
        {npos, 0, 17, false, "no whole header"},
        {2, 10, sGood.size(), false, "compressed"},
        {2, 3, sGood.size(), false, "grey"},
        {16, 24, sGood.size(), false, "24 bits"},
        {12, 0, sGood.size(), false, "no width"},
        {14, 0, sGood.size(), false, "no height"},
        {13, 0xFF, sGood.size(), false, "a width far beyond the file"},
    };
    for (const SCase& c : aCases)
    {
        std::string s = sGood;
        // Shortens the picture or pads it with zeros, depending on the case.
        s.resize(c.nLength, '\0');
        if (c.nAt != npos)
            s[c.nAt] = static_cast<char>(c.nValue);
        // The -1 shows that Parse itself wrote the sizes; they are checked just for pictures that
        // are taken.
        int32_t w = -1, h = -1;
        EXPECT_EQ(STerramorphImage::Parse(reinterpret_cast<const uint8_t*>(s.data()), s.size(), w, h),
                  c.bTaken)
            << c.pWhat;
        if (c.bTaken)
        {
            EXPECT_EQ(w, 3);
            EXPECT_EQ(h, 2);
        }
    }
}
} // namespace
