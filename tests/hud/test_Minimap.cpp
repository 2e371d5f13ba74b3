// The minimap's arithmetic: the transforms for the four rotations, the pixel of a point, the soft
// reveal and the window's place in its box.

#include "hud/Minimap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A 256 x 256 picture of 32-bit pixels with its mask.
struct SPicture
{
    // Zeroed pixels, alpha included, so any alpha a test finds above 0 was put there by Reveal.
    std::vector<uint8_t> m_aBits = std::vector<uint8_t>(Minimap::SIZE * Minimap::SIZE * 4, 0);
    uint8_t m_abyMask[Minimap::MASK_BYTES] = {};

    // The view holds a row length in bytes and a bare pointer into m_aBits, so it is good only
    // while the picture lives and the vector keeps its storage.
    Minimap::SPixels Pixels() { return {Minimap::SIZE * 4, m_aBits.data()}; }
    uint8_t Alpha(int nX, int nY) const
    {
        // Alpha is the last of a pixel's four bytes: pixel (100, 106) has its alpha at (106 * 256
        // + 100) * 4 + 3.
        return m_aBits[static_cast<size_t>((nY * Minimap::SIZE + nX) * 4 + 3)];
    }
    // Counts from the mask, not from alpha, so the tests can check the two records of a reveal
    // against each other.
    int Revealed() const
    {
        int nCount = 0;
        for (int nY = 0; nY < Minimap::SIZE; ++nY)
            for (int nX = 0; nX < Minimap::SIZE; ++nX)
                nCount += Minimap::IsBitSet(m_abyMask, nX, nY) ? 1 : 0;
        return nCount;
    }
};

const float NaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST(Minimap, WorldPointsMapToTheMinimapAndBackInEveryRotation)
{
    const Minimap::SExtent square{1024.0f, 1024.0f, 0};
    float fX = 0.0f, fY = 0.0f;
    ASSERT_TRUE(Minimap::WorldToMinimap(square, 0.0f, 0.0f, fX, fY));
    EXPECT_FLOAT_EQ(fX, 256.0f);
    EXPECT_FLOAT_EQ(fY, 256.0f);
    ASSERT_TRUE(Minimap::WorldToMinimap(square, 1024.0f, 1024.0f, fX, fY));
    EXPECT_FLOAT_EQ(fX, 0.0f);
    EXPECT_FLOAT_EQ(fY, 0.0f);
    ASSERT_TRUE(Minimap::MinimapToWorld(square, 256.0f, 256.0f, fX, fY));
    EXPECT_FLOAT_EQ(fX, 0.0f);
    EXPECT_FLOAT_EQ(fY, 0.0f);

    // Two opposite corners of the 2048 x 1024 extent and two points inside it, one with fractions.
    const float afPoints[][2] = {{0.0f, 0.0f}, {2048.0f, 1024.0f}, {300.0f, 900.0f}, {1777.5f, 12.25f}};
    for (int nRotation : {0, 90, 180, 270})
    {
        // The sides differ so that a quarter turn that divides a coordinate by the wrong side
        // shows up; a square extent would hide it.
        const Minimap::SExtent wide{2048.0f, 1024.0f, nRotation};
        for (const auto& afPoint : afPoints)
        {
            // The way back starts at -1, which no point uses, so a transform that returned true
            // without writing would fail even for the point (0, 0).
            float fMapX = 0.0f, fMapY = 0.0f, fBackX = -1.0f, fBackY = -1.0f;
            ASSERT_TRUE(Minimap::WorldToMinimap(wide, afPoint[0], afPoint[1], fMapX, fMapY)) << nRotation;
            EXPECT_GE(fMapX, 0.0f);
            EXPECT_LE(fMapY, 256.0f);
            ASSERT_TRUE(Minimap::MinimapToWorld(wide, fMapX, fMapY, fBackX, fBackY));
            EXPECT_NEAR(fBackX, afPoint[0], 0.001f) << nRotation;
            EXPECT_NEAR(fBackY, afPoint[1], 0.001f) << nRotation;
        }
    }
    // Another rotation, an empty extent or a point that is not a number show nothing.
    struct SCase
    {
        Minimap::SExtent m_Extent;
        float m_fX, m_fY;
    };
    // Each case has one thing wrong, so each refusal is tested alone.
    const SCase aOff[] = {
        {{1024.0f, 1024.0f, 45}, 10.0f, 10.0f},
        {{0.0f, 1024.0f, 0}, 10.0f, 10.0f},
        {{1024.0f, 1024.0f, 0}, NaN, 10.0f},
        {{1024.0f, 1024.0f, 0}, 10.0f, std::numeric_limits<float>::infinity()},
    };
    for (const SCase& c : aOff)
    {
        // The 7 stands for stale output: a refused WorldToMinimap must overwrite it with zeros.
        fX = fY = 7.0f;
        EXPECT_FALSE(Minimap::WorldToMinimap(c.m_Extent, c.m_fX, c.m_fY, fX, fY));
        EXPECT_EQ(fX, 0.0f);
        EXPECT_EQ(fY, 0.0f);
    }
    // The inverse has a different rule: on refusal it leaves the caller's value as it was, so the
    // 7 must survive.
    fX = fY = 7.0f;
    EXPECT_FALSE(Minimap::MinimapToWorld({1024.0f, 1024.0f, 45}, 10.0f, 10.0f, fX, fY));
    EXPECT_EQ(fX, 7.0f);
}

TEST(Minimap, APointsPixelIsItsRoundedPlaceInsideTheMap)
{
    struct SCase
    {
        float m_fX, m_fY;
        bool m_bInside;
        int m_nX, m_nY;
    };
    // Rounding decides the border: 255.4 becomes 255, but 255.5 becomes 256 and is outside. On the
    // low side, -0.9 is expected on pixel 0, which fits adding a half and cutting toward zero
    // (-0.4 gives 0), while -1.6 gives -1 and is outside. 1e30 is beyond int32_t and has to be
    // refused, not converted.
    const SCase aCases[] = {
        {0.0f, 0.0f, true, 0, 0},    {255.4f, 12.6f, true, 255, 13}, {255.5f, 10.0f, false, 0, 0},
        {10.0f, -1.6f, false, 0, 0}, {-0.9f, 3.0f, true, 0, 3},      {NaN, 3.0f, false, 0, 0},
        {1e30f, 3.0f, false, 0, 0},
    };
    for (const SCase& c : aCases)
    {
        int32_t nX = 0, nY = 0;
        ASSERT_EQ(Minimap::PixelOf(c.m_fX, c.m_fY, nX, nY), c.m_bInside) << c.m_fX << ", " << c.m_fY;
        // For a point outside, the table's zeros are only fillers, and the outputs are not
        // checked.
        if (c.m_bInside)
        {
            EXPECT_EQ(nX, c.m_nX);
            EXPECT_EQ(nY, c.m_nY);
        }
    }
}

// Reveal takes a world position and radius and draws the same circle into two pictures, the black
// and white pair of arguments coming first. Its effect adds up from call to call, so each block
// starts with fresh pictures, and the order of calls inside a block matters.
TEST(Minimap, TheRevealIsASoftCircleThatNeverTakesBack)
{
    // 1024 world units across: 2 world units a radius pixel.
    const Minimap::SExtent extent{1024.0f, 1024.0f, 90};
    {
        // A tiny radius still reveals its centre pixel, at full alpha, and nothing else.
        SPicture colour, bw;
        Minimap::Reveal(extent, 400.0f, 600.0f, 0.01f, bw.Pixels(), bw.m_abyMask, colour.Pixels(),
                        colour.m_abyMask);
        EXPECT_EQ(colour.Revealed(), 1);
        EXPECT_EQ(bw.Revealed(), 1);
        // At 90 degrees x runs along the map and y against it: 400 / 4 = 100 and 256 - 600 / 4 =
        // 106.
        EXPECT_EQ(colour.Alpha(100, 106), 255);
    }
    {
        SPicture colour, bw;
        // The centre falls on pixel (128, 128), and 20 world units make a radius of 10 pixels.
        Minimap::Reveal(extent, 512.0f, 512.0f, 20.0f, bw.Pixels(), bw.m_abyMask, colour.Pixels(),
                        colour.m_abyMask);
        const std::vector<uint8_t> aOnce = colour.m_aBits;
        const int nOnce = colour.Revealed();
        EXPECT_EQ(colour.Alpha(128, 128), 255);
        // Nine pixels out is still within the soft edge, so its alpha is partial; ten pixels out
        // is the rim, where alpha has reached 0.
        EXPECT_GT(colour.Alpha(128 + 9, 128), 0);
        EXPECT_LT(colour.Alpha(128 + 9, 128), 255);
        EXPECT_EQ(colour.Alpha(128 + 10, 128), 0);
        // The same circle again changes nothing; a larger one raises the first one's soft edge.
        Minimap::Reveal(extent, 512.0f, 512.0f, 20.0f, bw.Pixels(), bw.m_abyMask, colour.Pixels(),
                        colour.m_abyMask);
        EXPECT_EQ(colour.m_aBits, aOnce);
        EXPECT_EQ(colour.Revealed(), nOnce);
        const uint8_t byEdge = colour.Alpha(128 + 9, 128);
        // Now the radius is 20 pixels, so the pixel at 9 lies deeper inside and must gain alpha.
        Minimap::Reveal(extent, 512.0f, 512.0f, 40.0f, bw.Pixels(), bw.m_abyMask, colour.Pixels(),
                        colour.m_abyMask);
        EXPECT_GT(colour.Alpha(128 + 9, 128), byEdge);
        // A smaller one after it lowers nothing.
        const std::vector<uint8_t> aLarge = colour.m_aBits;
        // A radius of 4 pixels: the pixel at 9 is outside this circle and the nearer ones are in
        // its soft edge, yet all must keep their higher alpha.
        Minimap::Reveal(extent, 512.0f, 512.0f, 8.0f, bw.Pixels(), bw.m_abyMask, colour.Pixels(),
                        colour.m_abyMask);
        EXPECT_EQ(colour.m_aBits, aLarge);
    }
    {
        // A circle on the corner reveals only the map's pixels; a radius past the diagonal reveals
        // the whole map and no more; nothing for a radius that is not a number.
        SPicture colour, bw;
        // World (0, 1024) is pixel (0, 0) at this rotation, so three quarters of the circle hang
        // off the map.
        Minimap::Reveal(extent, 0.0f, 1024.0f, 20.0f, bw.Pixels(), bw.m_abyMask, colour.Pixels(),
                        colour.m_abyMask);
        EXPECT_EQ(colour.Alpha(0, 0), 255);
        // A quarter of a 10-pixel circle covers about 3.14 * 100 / 4 = 78 pixels. Pixels wrapped
        // round to other rows would push the count past 100.
        EXPECT_GT(colour.Revealed(), 50);
        EXPECT_LT(colour.Revealed(), 100);
        Minimap::Reveal(extent, 0.0f, 1024.0f, 1e30f, bw.Pixels(), bw.m_abyMask, colour.Pixels(),
                        colour.m_abyMask);
        EXPECT_EQ(colour.Revealed(), 256 * 256);
        SPicture other, otherBW;
        // Both refused calls, the NaN radius and then the empty extent, go to the same pictures,
        // so the one count after them covers both.
        Minimap::Reveal(extent, 0.0f, 1024.0f, NaN, otherBW.Pixels(), otherBW.m_abyMask, other.Pixels(),
                        other.m_abyMask);
        Minimap::Reveal({0.0f, 0.0f, 0}, 0.0f, 0.0f, 10.0f, otherBW.Pixels(), otherBW.m_abyMask,
                        other.Pixels(), other.m_abyMask);
        EXPECT_EQ(other.Revealed(), 0);
    }
}

// The map is scaled by the smaller of the two box-to-map ratios and the space left over is split
// evenly on both sides.
TEST(Minimap, TheWindowFillsItsBoxKeepingTheMapsProportions)
{
    struct SCase
    {
        const char* m_pszWhat;
        int32_t m_anLT[2], m_anRB[2];
        int32_t m_nMapWidth, m_nMapHeight;
        // Left, top, right and bottom, in the same coordinates as the box.
        int32_t m_anRect[4];
    };
    // Traced for the wide map: the ratios are 100 / 200 and 200 / 100, so the scale is 0.5 and the
    // window 100 x 50; the 150 left over puts its top at 75 and its bottom at 125. The first box
    // has negative coordinates and no space to spare.
    const SCase aCases[] = {
        {"square in square", {-146, -142}, {-4, 0}, 256, 256, {-146, -142, -4, 0}},
        {"square in a tall box", {0, 0}, {100, 200}, 256, 256, {0, 50, 100, 150}},
        {"square in a wide box", {0, 0}, {200, 100}, 256, 256, {50, 0, 150, 100}},
        {"wide map in a tall box", {0, 0}, {100, 200}, 200, 100, {0, 75, 100, 125}},
        {"tall map in a wide box", {0, 0}, {300, 100}, 100, 200, {125, 0, 175, 100}},
    };
    for (const SCase& c : aCases)
    {
        int32_t anRect[4] = {};
        ASSERT_TRUE(Minimap::PlaceWindow(c.m_anLT, c.m_anRB, c.m_nMapWidth, c.m_nMapHeight, anRect))
            << c.m_pszWhat;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(anRect[i], c.m_anRect[i]) << c.m_pszWhat << " " << i;
    }
    const int32_t anLT[2] = {0, 0}, anRB[2] = {100, 100};
    int32_t anRect[4] = {};
    // A map without width has no proportions to keep, so the call must refuse it.
    EXPECT_FALSE(Minimap::PlaceWindow(anLT, anRB, 0, 256, anRect));
}
