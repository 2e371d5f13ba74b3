#include "core/CBinaryFile.h"
#include "core/Raster.h"

#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// A raster of 4-byte pixels with a padded pitch, every byte (padding included) set to nFill.
struct SImage
{
    int m_nWidth, m_nRows, m_nBytes, m_nPitch;
    Bytes m_aData;

    SImage(int nWidth, int nRows, int nBytesPerPixel = 4, uint8_t nFill = 0, int nPadding = 5)
        : m_nWidth(nWidth), m_nRows(nRows), m_nBytes(nBytesPerPixel),
          m_nPitch(nWidth * nBytesPerPixel + nPadding), m_aData(static_cast<size_t>(m_nPitch) * nRows, nFill)
    {
    }
    uint8_t* At(int x, int y) { return m_aData.data() + y * m_nPitch + x * m_nBytes; }
    void Set(int x, int y, std::initializer_list<uint8_t> aBytes)
    {
        std::copy(aBytes.begin(), aBytes.end(), At(x, y));
    }
    Bytes Pixel(int x, int y) { return Bytes(At(x, y), At(x, y) + m_nBytes); }
};
} // namespace

TEST(Raster, CopyAndExpandKeepThePaddingOfBothRasters)
{
    SImage src(3, 2, 3, 0, 2), dest(3, 2, 4, 0xEE, 3), copy(3, 2, 3, 0xEE, 4);
    for (int i = 0; i < 6; ++i)
        src.Set(i % 3, i / 3, {uint8_t(i), uint8_t(10 + i), uint8_t(20 + i)});
    ExpandRGB24(3, 2, dest.m_aData.data(), dest.m_nPitch, src.m_aData.data(), src.m_nPitch);
    CopyPixelRect(3, 2, copy.m_aData.data(), copy.m_nPitch, src.m_aData.data(), src.m_nPitch, 3);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(dest.Pixel(i % 3, i / 3), (Bytes{uint8_t(i), uint8_t(10 + i), uint8_t(20 + i), 0}));
        EXPECT_EQ(copy.Pixel(i % 3, i / 3), src.Pixel(i % 3, i / 3));
    }
    EXPECT_EQ(dest.m_aData[12], 0xEE) << "padding after row 0";
    EXPECT_EQ(copy.m_aData[9], 0xEE) << "padding after row 0";
}

TEST(Raster, ModulationDoublesTheProductAndClampsAt255)
{
    struct SCase
    {
        uint8_t a, b, m_nExpected;
    };
    const SCase aCases[] = {{128, 128, 128}, {255, 255, 255}, {0, 255, 0},    {0, 0, 0},      {1, 1, 1},
                            {100, 50, 40},   {200, 200, 255}, {64, 255, 128}, {255, 128, 255}};
    for (const SCase& c : aCases)
    {
        SImage a3(1, 1, 3), b3(1, 1, 3), a4(1, 1, 4), b4(1, 1, 4), d3(1, 1, 4, 0x77), d4(1, 1, 4, 0x77);
        a3.Set(0, 0, {c.a, c.a, c.a});
        b3.Set(0, 0, {c.b, 0, c.b});
        a4.Set(0, 0, {c.a, c.a, c.a, 0x42});
        b4.Set(0, 0, {c.b, 0, c.b, 0x99});
        ModulateRGB(1, 1, a3.At(0, 0), a3.m_nPitch, b3.At(0, 0), b3.m_nPitch, d3.At(0, 0), d3.m_nPitch);
        ModulateRGBA(1, 1, a4.At(0, 0), a4.m_nPitch, b4.At(0, 0), b4.m_nPitch, d4.At(0, 0), d4.m_nPitch);
        EXPECT_EQ(d3.Pixel(0, 0), (Bytes{c.m_nExpected, 0, c.m_nExpected, 0x77}))
            << int(c.a) << " x " << int(c.b);
        EXPECT_EQ(d4.Pixel(0, 0), (Bytes{c.m_nExpected, 0, c.m_nExpected, 0x42}))
            << int(c.a) << " x " << int(c.b);
    }
}

TEST(Raster, AlphaBlendScalesTheSourceAlphaByTheOpacity)
{
    struct SCase
    {
        const char* m_pName;
        double m_dOpacity;
        uint8_t m_nAlpha, m_nExpected;
    };
    // Source colour 200 over destination 10.
    const SCase aCases[] = {
        {"opaque source, full opacity", 1.0, 255, 200},
        {"just below 1 counts as full", 0.99999995, 255, 200},
        {"half alpha", 1.0, 128, 105},
        {"opacity 0.5: k = 127, alpha 127", 0.5, 255, 105},
        {"opacity 0.003: k = 0 draws nothing", 0.003, 255, 10},
        {"alpha 0 is never drawn", 1.0, 0, 10},
        {"alpha 1 at low opacity still draws", 0.1, 1, 11},
    };
    for (const SCase& c : aCases)
    {
        SImage src(2, 1), dest4(2, 1, 4, 10), dest3(2, 1, 3, 10);
        src.Set(0, 0, {200, 0, 255, c.m_nAlpha});
        src.Set(1, 0, {200, 200, 200, 0}); // alpha 0: never written, even at full opacity
        dest4.Set(0, 0, {10, 10, 10, 0x33});
        AlphaBlendRGBA(2, 1, src.At(0, 0), src.m_nPitch, dest4.At(0, 0), dest4.m_nPitch, c.m_dOpacity);
        AlphaBlendRGB(2, 1, src.At(0, 0), src.m_nPitch, dest3.At(0, 0), dest3.m_nPitch, c.m_dOpacity);
        EXPECT_EQ(dest4.Pixel(0, 0)[0], c.m_nExpected) << c.m_pName;
        EXPECT_EQ(dest4.Pixel(0, 0)[3], 0x33) << c.m_pName;
        EXPECT_EQ(dest3.Pixel(0, 0)[0], c.m_nExpected) << c.m_pName;
        EXPECT_EQ(dest4.Pixel(1, 0), (Bytes{10, 10, 10, 10})) << c.m_pName;
        EXPECT_EQ(dest3.Pixel(1, 0), (Bytes{10, 10, 10})) << c.m_pName;
    }
    // At alpha 255 the result is the source exactly, for every pair of values.
    for (int s = 0; s < 256; s += 15)
        for (int d = 0; d < 256; d += 17)
        {
            SImage src(1, 1), dest(1, 1, 4, uint8_t(d));
            src.Set(0, 0, {uint8_t(s), uint8_t(s), uint8_t(s), 255});
            AlphaBlendRGBA(1, 1, src.At(0, 0), src.m_nPitch, dest.At(0, 0), dest.m_nPitch, 1.0);
            ASSERT_EQ(dest.Pixel(0, 0)[0], s) << "source " << s << " over " << d;
        }
}

TEST(Raster, RasterCombineModes)
{
    struct SCase
    {
        int m_nMode;
        int32_t m_nA, m_nB, m_nValue;
        int32_t m_nExpectedA, m_nExpectedB;
    };
    const SCase aCases[] = {
        {0, 30000, 10000, 0, -25536, 10000}, // wraps
        {0, 5, 0x10003, 0, 8, 0x10003},      // only the low 16 bits of B
        {1, -30000, 10000, 0, 25536, 10000}, // wraps
        {2, -7, 12345678, 0, -7, -7},        // B = A, sign-extended
        {3, 100000, -5, 0, 100005, -5},      // 32-bit A minus 16-bit B
        {4, 99, 300, 1000, 700, 300},        // A = value - B
        {4, 99, -300, 1000, 1300, -300},
        {5, 30000, 10000, 0, 32767, 10000}, // saturates
        {5, -30000, -10000, 0, -32768, -10000},
        {5, 100, -40, 0, 60, -40},
        {6, -30000, 10000, 0, -32768, 10000},
        {6, 30000, -100000, 0, 32767, -100000},
        {6, 0, 5, 0, -5, 5},
        {7, 1, 2, 0, 1, 2}, // unknown modes do nothing
        {-1, 1, 2, 0, 1, 2},
    };
    for (const SCase& c : aCases)
    {
        // A 2 × 2 raster of each, padded rows, every element holding the case's value.
        bool bWideA = c.m_nMode == 3 || c.m_nMode == 4;
        const int nPitchA = 12, nPitchB = 20;
        std::vector<uint8_t> aA(nPitchA * 2, 0xAB), aB(nPitchB * 2, 0xAB);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
            {
                if (bWideA)
                {
                    int32_t a = c.m_nA;
                    int16_t b = static_cast<int16_t>(c.m_nB);
                    std::memcpy(&aA[y * nPitchA + x * 4], &a, 4);
                    std::memcpy(&aB[y * nPitchB + x * 2], &b, 2);
                }
                else
                {
                    int16_t a = static_cast<int16_t>(c.m_nA);
                    int32_t b = c.m_nB;
                    std::memcpy(&aA[y * nPitchA + x * 2], &a, 2);
                    std::memcpy(&aB[y * nPitchB + x * 4], &b, 4);
                }
            }
        const int32_t aSize[2] = {2, 2};
        RasterCombine(c.m_nMode, aSize, aA.data(), nPitchA, aB.data(), nPitchB, &c.m_nValue);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
            {
                int32_t a, b;
                if (bWideA)
                {
                    int16_t b16;
                    std::memcpy(&a, &aA[y * nPitchA + x * 4], 4);
                    std::memcpy(&b16, &aB[y * nPitchB + x * 2], 2);
                    b = b16;
                }
                else
                {
                    int16_t a16;
                    std::memcpy(&a16, &aA[y * nPitchA + x * 2], 2);
                    std::memcpy(&b, &aB[y * nPitchB + x * 4], 4);
                    a = a16;
                }
                EXPECT_EQ(a, c.m_nExpectedA) << "mode " << c.m_nMode << " A " << c.m_nA << " B " << c.m_nB;
                EXPECT_EQ(b, c.m_nExpectedB) << "mode " << c.m_nMode << " A " << c.m_nA << " B " << c.m_nB;
            }
        EXPECT_EQ(aA[nPitchA - 1], 0xAB) << "padding of A, mode " << c.m_nMode;
        EXPECT_EQ(aB[nPitchB - 1], 0xAB) << "padding of B, mode " << c.m_nMode;
    }
}

TEST(Raster, FadeBorderAlphaRampsByChebyshevDistance)
{
    struct SCase
    {
        SIntRect m_Outer, m_Inner;
        int n;
        std::vector<uint8_t> m_aRamp; // alpha at distance 1, 2, ...
    };
    const SCase aCases[] = {
        {{0, 0, 10, 9}, {4, 4, 6, 5}, 4, {191, 127, 63, 0}},
        {{10, 20, 15, 23}, {12, 21, 14, 23}, 2, {127, 0}}, // bands 2, 1, 1 and 0 wide, off the origin
        {{0, 0, 3, 3}, {0, 0, 3, 3}, 2, {}},               // no band: nothing written
    };
    for (const SCase& c : aCases)
    {
        const int w = c.m_Outer.GetWidth(), h = c.m_Outer.GetHeight();
        SImage img(w, h, 4, 0x55);
        FadeBorderAlpha(c.m_Outer, c.m_Inner, c.n, img.At(0, 0), img.m_nPitch);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                int gx = x + c.m_Outer.x0, gy = y + c.m_Outer.y0;
                int dx = std::max({c.m_Inner.x0 - gx, gx - (c.m_Inner.x1 - 1), 0});
                int dy = std::max({c.m_Inner.y0 - gy, gy - (c.m_Inner.y1 - 1), 0});
                int d = std::max(dx, dy);
                uint8_t nExpected = d == 0 ? 0x55 : c.m_aRamp.at(d - 1);
                EXPECT_EQ(img.Pixel(x, y), (Bytes{0x55, 0x55, 0x55, nExpected}))
                    << "pixel " << gx << "," << gy;
            }
    }
}

TEST(Raster, ResampleAffineSamplesBilinearlyAndLeavesOutsideElementsAlone)
{
    SImage src(4, 3);
    std::mt19937 rng(7);
    for (uint8_t& b : src.m_aData)
        b = static_cast<uint8_t>(rng());
    const float aIdentity[4] = {1, 0, 0, 1}, aZero[2] = {0, 0};

    // Identity: an exact copy; the destination is larger, its extra elements stay as they were.
    SImage dest(6, 5, 4, 0xCD);
    ResampleAffine(src.At(0, 0), 4, 3, src.m_nPitch, dest.At(0, 0), 6, 5, dest.m_nPitch, nullptr, 0,
                   aIdentity, aZero, 0, nullptr);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(dest.Pixel(x, y), x < 4 && y < 3 ? src.Pixel(x, y) : Bytes(4, 0xCD)) << x << "," << y;

    // Half a pixel to the right: the first column samples the clamped column -1 and column 0, the
    // others the mean of two neighbours, rounded down.
    SImage half(4, 1, 4, 0xCD);
    const float aHalf[2] = {0.5f, 0};
    SImage row(4, 1);
    for (int x = 0; x < 4; ++x)
        row.Set(x, 0, {uint8_t(10 * x), uint8_t(255 - x), 7, uint8_t(x)});
    ResampleAffine(row.At(0, 0), 4, 1, row.m_nPitch, half.At(0, 0), 4, 1, half.m_nPitch, nullptr, 0,
                   aIdentity, aHalf, 0, nullptr);
    EXPECT_EQ(half.Pixel(0, 0), (Bytes{0, 255, 7, 0}));
    EXPECT_EQ(half.Pixel(1, 0), (Bytes{5, 254, 7, 0}));
    EXPECT_EQ(half.Pixel(3, 0), (Bytes{25, 252, 7, 2}));

    // A singular matrix writes nothing.
    SImage none(3, 3, 4, 0xCD);
    const float aSingular[4] = {1, 2, 2, 4};
    ResampleAffine(src.At(0, 0), 4, 3, src.m_nPitch, none.At(0, 0), 3, 3, none.m_nPitch, nullptr, 0,
                   aSingular, aZero, 0, nullptr);
    EXPECT_EQ(none.m_aData, Bytes(none.m_aData.size(), 0xCD));
}

TEST(Raster, ResampleAffineValueModeScalesByAlphaAndRoundsDown)
{
    struct SCase
    {
        uint8_t m_nValue, m_nAlpha;
        float m_fBias, m_fScale;
        int32_t m_nBase, m_nExpected;
    };
    const SCase aCases[] = {
        {100, 255, 20, 2, 1000, 1160}, // (100 - 20) × 2 + 1000 at full alpha
        {100, 0, 20, 2, 1000, 0},
        {100, 128, 20, 2, 1000, 582}, // 1160 × 128 / 255 = 582.27
        {0, 128, 10, 1, 0, -6},       // -5.02 rounds down, not toward zero
    };
    for (const SCase& c : aCases)
    {
        SImage src(1, 1);
        src.Set(0, 0, {c.m_nValue, 0, 0, c.m_nAlpha});
        int32_t aBase[2] = {c.m_nBase, 0}, aDest[2] = {-99, -99};
        const float aIdentity[4] = {1, 0, 0, 1}, aZero[2] = {0, 0}, aBiasScale[2] = {c.m_fBias, c.m_fScale};
        ResampleAffine(src.At(0, 0), 1, 1, src.m_nPitch, aDest, 2, 1, 8, aBase, 8, aIdentity, aZero, 1,
                       aBiasScale);
        EXPECT_EQ(aDest[0], c.m_nExpected) << int(c.m_nValue) << " at alpha " << int(c.m_nAlpha);
        EXPECT_EQ(aDest[1], -99) << "outside the source";
    }
}

TEST(Raster, GaussianBlurRadiusZeroWidensAndRadiusOneUsesAThreeByThreeKernel)
{
    const int W = 7, H = 7, SRC_PITCH = W * 2 + 6, DEST_PITCH = W * 4 + 4;
    std::vector<uint8_t> aSrc(SRC_PITCH * H), aDest(DEST_PITCH * H);
    auto src = [&](int x, int y) -> int16_t&
    { return *reinterpret_cast<int16_t*>(&aSrc[y * SRC_PITCH + x * 2]); };
    auto dest = [&](int x, int y) -> int32_t&
    { return *reinterpret_cast<int32_t*>(&aDest[y * DEST_PITCH + x * 4]); };
    auto blur = [&](float fRadius)
    { GaussianBlur16To32(W, H, &src(0, 0), SRC_PITCH, &dest(0, 0), DEST_PITCH, fRadius); };

    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            src(x, y) = static_cast<int16_t>((x - 3) * 10000 + y);
    blur(0.0f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(dest(x, y), (x - 3) * 10000 + y);

    // An impulse shows the kernel: 3 × 3 weights exp(-(i² + j²) / σ²), σ = 2/3, summing to 1.
    std::fill(aSrc.begin(), aSrc.end(), 0);
    src(3, 3) = 10000;
    blur(1.0f);
    const double s2 = (2.0 / 3) * (2.0 / 3);
    const double aWeight[2] = {1.0, std::exp(-1 / s2)};
    const double fTotal = 1 + 4 * aWeight[1] + 4 * aWeight[1] * aWeight[1];
    int64_t nSum = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            int dx = std::abs(x - 3), dy = std::abs(y - 3);
            double fExpected = dx > 1 || dy > 1 ? 0.0 : 10000 * aWeight[dx] * aWeight[dy] / fTotal;
            EXPECT_NEAR(dest(x, y), fExpected, 1.0) << x << "," << y;
            nSum += dest(x, y);
        }
    EXPECT_NEAR(nSum, 10000, 4);

    // A constant raster stays constant, also where the kernel is cut by the edges.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            src(x, y) = -1234;
    for (float fRadius : {1.0f, 2.5f, 30.0f})
    {
        blur(fRadius);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(dest(x, y), -1234) << x << "," << y << " radius " << fRadius;
    }
}

TEST(Raster, SmoothRasterEdgesFollowsContrast)
{
    // A uniform raster comes back unchanged, and the destination's byte 3 is left alone.
    SImage flat(4, 4, 4, 90), out(4, 4, 4, 0x11);
    SmoothRasterEdges(4, 4, flat.At(0, 0), flat.m_nPitch, out.At(0, 0), out.m_nPitch, true, true, true, true,
                      5.0f, 1.0f);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(out.Pixel(x, y), (Bytes{90, 90, 90, 0x11}));

    // A bright pixel on a dark field. At very strong contrast weight the result is the 3 × 3 mean.
    SImage spot(5, 5);
    spot.Set(2, 2, {255, 255, 255, 255});
    SImage box(5, 5, 3, 0xEE);
    SmoothRasterEdgesRGB(5, 5, spot.At(0, 0), spot.m_nPitch, box.At(0, 0), box.m_nPitch, true, true, true,
                         true, 1000.0f, 1.0f);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
        {
            uint8_t n = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1 ? 28 : 0; // 255 / 9
            EXPECT_EQ(box.Pixel(x, y), (Bytes{n, n, n})) << x << "," << y;
        }

    // Weaker: the weight w = s × 255 / (scale × 9) with s the strength-weighted difference sum
    // (corners at 0.7), and the pixel becomes (C + w × neighbours) / (1 + 8w).
    const float fScale = 6.8f * 255 / (9 * 0.25f); // w = 0.25 at the bright pixel
    SImage soft(5, 5, 4, 0);
    SmoothRasterEdges(5, 5, spot.At(0, 0), spot.m_nPitch, soft.At(0, 0), soft.m_nPitch, true, true, true,
                      true, 1.0f, fScale);
    auto expected = [&](double s, double centre, double neighbours)
    {
        double w = s * 255 / (fScale * 9.0);
        return (centre + w * neighbours) / (1 + 8 * w);
    };
    EXPECT_NEAR(soft.Pixel(2, 2)[0], expected(6.8, 255, 0), 1.0);
    EXPECT_NEAR(soft.Pixel(2, 1)[0], expected(1.0, 0, 255), 1.0);
    EXPECT_NEAR(soft.Pixel(1, 1)[0], expected(0.7, 0, 255), 1.0);
    EXPECT_EQ(soft.Pixel(0, 0)[0], 0);

    // Neighbours outside the rectangle come from the buffer unless the clamp flags say otherwise: the
    // one dark pixel in the middle of a bright buffer.
    SImage ring(3, 3, 4, 255);
    ring.Set(1, 1, {0, 0, 0, 0});
    SImage clamped(1, 1, 4, 0x11), open(1, 1, 4, 0x11);
    SmoothRasterEdges(1, 1, ring.At(1, 1), ring.m_nPitch, clamped.At(0, 0), clamped.m_nPitch, true, true,
                      true, true, 1000.0f, 1.0f);
    SmoothRasterEdges(1, 1, ring.At(1, 1), ring.m_nPitch, open.At(0, 0), open.m_nPitch, false, false, false,
                      false, 1000.0f, 1.0f);
    EXPECT_EQ(clamped.Pixel(0, 0), (Bytes{0, 0, 0, 0x11}));
    EXPECT_EQ(open.Pixel(0, 0), (Bytes{226, 226, 226, 0x11})); // 8 × 255 / 9
}

class SaveLoadBitmapFile : public ::testing::Test
{
protected:
    Bytes ReadBytes()
    {
        std::ifstream in(m_sPath, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteBytes(const Bytes& bytes)
    {
        std::ofstream out(m_sPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static void PutInt(Bytes& bytes, uint32_t n)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
    }
    bool Save(void* pPixels, int nPitch, int nWidth = 3, int nRows = 2)
    {
        CBinaryFile file(m_sPath.c_str(), CBinaryFile::OPEN_WRITE);
        return SaveLoadBitmap(file, true, nWidth, nRows, 2, &pPixels, &nPitch) && file.Close();
    }
    bool Load(void*& pPixels, int& nPitch, int nWidth = 3, int nRows = 2)
    {
        CBinaryFile file(m_sPath.c_str(), CBinaryFile::OPEN_READ);
        return SaveLoadBitmap(file, false, nWidth, nRows, 2, &pPixels, &nPitch);
    }

    CTempFolder m_Temp;
    std::string m_sPath = m_Temp / "bitmap.bin";
};

TEST_F(SaveLoadBitmapFile, RowsAreStoredWithoutTheirPaddingAndReadAtTheCallersPitch)
{
    // 3 × 2 elements of 2 bytes at a pitch of 10: 4 bytes of padding per row.
    Bytes aPixels = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_TRUE(Save(aPixels.data(), 10));
    Bytes expected;
    PutInt(expected, 1);
    for (uint8_t b : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
        expected.push_back(b);
    PutInt(expected, SectionMarker("SaveLoadBitmap"));
    Bytes stored = ReadBytes();
    ASSERT_EQ(stored.size(), expected.size());
    EXPECT_NE(stored[0] | stored[1] | stored[2] | stored[3], 0);
    EXPECT_TRUE(std::equal(stored.begin() + 4, stored.end(), expected.begin() + 4));

    // Into a new block: the pitch becomes the row length.
    void* pNew = nullptr;
    int nPitch = 77;
    ASSERT_TRUE(Load(pNew, nPitch));
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(nPitch, 6);
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(pNew), static_cast<uint8_t*>(pNew) + 12),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    std::free(pNew);

    // Into the caller's block at its own pitch: the padding stays.
    Bytes aTarget(20, 0x33);
    void* pTarget = aTarget.data();
    nPitch = 10;
    ASSERT_TRUE(Load(pTarget, nPitch));
    EXPECT_EQ(pTarget, aTarget.data());
    EXPECT_EQ(aTarget,
              (Bytes{1, 2, 3, 4, 5, 6, 0x33, 0x33, 0x33, 0x33, 7, 8, 9, 10, 11, 12, 0x33, 0x33, 0x33, 0x33}));
}

TEST_F(SaveLoadBitmapFile, ABlockSavedWithoutPixelsLeavesTheCallersPointerAndPitch)
{
    ASSERT_TRUE(Save(nullptr, 0));
    EXPECT_EQ(ReadBytes().size(), 8u);
    Bytes aTarget(12, 0x33);
    void* pTarget = aTarget.data();
    int nPitch = 6;
    ASSERT_TRUE(Load(pTarget, nPitch));
    EXPECT_EQ(pTarget, aTarget.data());
    EXPECT_EQ(nPitch, 6);
    EXPECT_EQ(aTarget, Bytes(12, 0x33));
    void* pNull = nullptr;
    ASSERT_TRUE(Load(pNull, nPitch));
    EXPECT_EQ(pNull, nullptr);
}

TEST_F(SaveLoadBitmapFile, BadStreamsFailWithoutKeepingABlock)
{
    Bytes good;
    PutInt(good, 1);
    for (int i = 0; i < 12; ++i)
        good.push_back(static_cast<uint8_t>(i));
    PutInt(good, SectionMarker("SaveLoadBitmap"));
    struct SCase
    {
        const char* m_pName;
        Bytes m_aBytes;
        int m_nWidth, m_nRows;
    };
    Bytes wrongMarker = good;
    wrongMarker.back() ^= 1;
    const SCase aCases[] = {
        {"empty", {}, 3, 2},
        {"presence word only", Bytes(good.begin(), good.begin() + 4), 3, 2},
        {"rows cut short", Bytes(good.begin(), good.begin() + 10), 3, 2},
        {"no marker", Bytes(good.begin(), good.end() - 4), 3, 2},
        {"wrong marker", wrongMarker, 3, 2},
        {"larger than the stream", good, 1000, 1000},
        {"negative size", good, -3, 2},
    };
    for (const SCase& c : aCases)
    {
        WriteBytes(c.m_aBytes);
        void* pPixels = nullptr;
        int nPitch = 5;
        EXPECT_FALSE(Load(pPixels, nPitch, c.m_nWidth, c.m_nRows)) << c.m_pName;
        EXPECT_EQ(pPixels, nullptr) << c.m_pName;
        EXPECT_EQ(nPitch, 5) << c.m_pName;
    }
}
