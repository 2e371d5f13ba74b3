// The lightmaps' JPEG streams: tables per (subsampling, quality), abbreviated streams, region
// reads, coefficient planes and the red/blue exchange.

#include "lightmaps/JpegCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{

// A smooth picture with some detail, 3 bytes per pixel (blue, green, red).
std::vector<uint8_t> MakePicture(int nWidth, int nHeight, int nSeed = 0)
{
    std::vector<uint8_t> aPixels(size_t(nWidth) * nHeight * 3);
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
        {
            uint8_t* p = &aPixels[(size_t(y) * nWidth + x) * 3];
            // The channels wrap at 256, which gives large pictures hard edges: with seed 0, blue
            // is 252 at x = 36 and 3 at x = 37. A picture of 32 × 24 with seed 0 stays below the
            // wrap in all three channels.
            p[0] = uint8_t((x * 7 + nSeed) & 255);
            p[1] = uint8_t((y * 5 + x * 2) & 255);
            p[2] = uint8_t(((x ^ y) * 3 + nSeed * 11) & 255);
        }
    return aPixels;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& aPixels, int nWidth, int nHeight, int nSubsampling,
                            int nQuality)
{
    // The capacity is more than the raw pixels need, with 1000 bytes extra for the headers of
    // small pictures. The vector is then cut to the written length, so its size is the stream's
    // size.
    std::vector<uint8_t> aStream(size_t(nWidth) * nHeight * 4 + 1000);
    size_t nWritten = 0;
    EXPECT_TRUE(JpegEncode(nWidth, nHeight, aPixels.data(), nWidth * 3, nullptr, aStream.data(),
                           aStream.size(), &nWritten, true, nSubsampling, nQuality));
    aStream.resize(nWritten);
    return aStream;
}

// Without pOk a failed decode fails the test. With it the result goes to the caller, who decides
// what was expected.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& aStream, int nWidth, int nHeight, int nSubsampling,
                            int nQuality, bool* pOk = nullptr)
{
    std::vector<uint8_t> aPixels(size_t(nWidth) * nHeight * 3, 0);
    const bool bOk = JpegDecode(nullptr, aStream.data(), aStream.size(), nWidth, nHeight, aPixels.data(),
                                nWidth * 3, JPEG_LAYOUT_3BYTE, true, false, nSubsampling, nQuality);
    if (pOk != nullptr)
        *pOk = bOk;
    else
        EXPECT_TRUE(bOk);
    return aPixels;
}

// Finds the byte 0xFF followed by the marker's code. In a JPEG's coded data 0xFF is followed by a
// stuffed 0 or a restart code, so picture data can't pass for a table marker.
bool HasMarker(const std::vector<uint8_t>& aStream, uint8_t nMarker)
{
    // Written as i + 1 < size because size - 1 would wrap around for an empty stream.
    for (size_t i = 0; i + 1 < aStream.size(); ++i)
        if (aStream[i] == 0xFF && aStream[i + 1] == nMarker)
            return true;
    return false;
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int nMax = 0;
    // Compares the common length only, so a difference in size doesn't show in the result.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        nMax = std::max(nMax, std::abs(int(a[i]) - int(b[i])));
    return nMax;
}

TEST(JpegCodec, OneTableSetPerPairAndStreamsWithoutTables)
{
    // The cache outlives a single test, so only growth is checked. The pairs (0, 61) and (1, 61)
    // must be new to it, which is why quality 61 appears in no other test here.
    const int nBefore = JpegGetTableCacheSize();
    const std::vector<uint8_t> aPicture = MakePicture(32, 24);
    const std::vector<uint8_t> aFirst = Encode(aPicture, 32, 24, 0, 61);
    const std::vector<uint8_t> aSecond = Encode(MakePicture(32, 24, 5), 32, 24, 0, 61);
    EXPECT_EQ(JpegGetTableCacheSize(), nBefore + 1);
    Decode(aFirst, 32, 24, 0, 61);
    Decode(aSecond, 32, 24, 0, 61);
    // Decoding uses the set that encoding made and adds none of its own.
    EXPECT_EQ(JpegGetTableCacheSize(), nBefore + 1);
    // An unknown code shares the tables of code 0: the encoder and the table maker agree.
    Encode(aPicture, 32, 24, 7, 61);
    EXPECT_EQ(JpegGetTableCacheSize(), nBefore + 1);
    Encode(aPicture, 32, 24, 1, 61);
    EXPECT_EQ(JpegGetTableCacheSize(), nBefore + 2);

    // Abbreviated: no quantisation or Huffman tables in the stream.
    EXPECT_FALSE(HasMarker(aFirst, 0xDB));
    // 0xC4 opens Huffman tables, as 0xDB above opens quantisation tables.
    EXPECT_FALSE(HasMarker(aFirst, 0xC4));
    // The loss allowed per channel. It can be this small because the picture has no wrapped edges
    // at this size.
    EXPECT_LE(MaxDifference(Decode(aFirst, 32, 24, 0, 61), aPicture), 40);

    // Another quality decodes without error but to other values.
    bool bOk = false;
    const std::vector<uint8_t> aWrong = Decode(aFirst, 32, 24, 0, 20, &bOk);
    // The stream carries no tables, so the decoder can't notice the wrong quality: the caller must
    // keep the pair that was used for encoding.
    EXPECT_TRUE(bOk);
    EXPECT_NE(aWrong, Decode(aFirst, 32, 24, 0, 61));
}

TEST(JpegCodec, McuSizes)
{
    struct SCase
    {
        // Code 1 halves the colour in both directions and code 2 only across, which doubles the
        // 8-pixel block on those sides. The codes 3 and -1 get the size of code 0.
        int m_nCode, m_nWidth, m_nHeight;
    } const aCases[] = {{0, 8, 8}, {1, 16, 16}, {2, 16, 8}, {3, 8, 8}, {-1, 8, 8}};
    for (const SCase& c : aCases)
    {
        // Starting from 0 makes a code that sets no size fail.
        int32_t nWidth = 0;
        int32_t nHeight = 0;
        JpegGetMcuSize(c.m_nCode, &nWidth, &nHeight);
        EXPECT_EQ(nWidth, c.m_nWidth) << "code " << c.m_nCode;
        EXPECT_EQ(nHeight, c.m_nHeight) << "code " << c.m_nCode;
    }
}

TEST(JpegCodec, RegionReadEqualsTheCropOfAWholeDecode)
{
    // 70 × 45 is no multiple of 8 or 16, so the last blocks on the right and at the bottom are
    // only partly used.
    const int W = 70;
    const int H = 45;
    for (int nCode : {0, 1, 2})
    {
        SCOPED_TRACE(nCode);
        const std::vector<uint8_t> aStream = Encode(MakePicture(W, H, nCode), W, H, nCode, 80);
        const std::vector<uint8_t> aWhole = Decode(aStream, W, H, nCode, 80);
        // One open stream serves all the rectangles. Each later one starts above the end of the
        // one before, so a read must be able to go back.
        CJpegStream stream;
        ASSERT_TRUE(stream.Open(nullptr, aStream.data(), aStream.size(), W, H, nCode, 80));
        const SIntRect aRects[] = {
            {0, 0, W, H}, {3, 5, 20, 17}, {17, 9, 70, 45}, {64, 40, 70, 45}, {8, 16, 9, 17}};
        for (const SIntRect& r : aRects)
        {
            const int w = r.x1 - r.x0;
            // Rows are 2 pixels longer than the rectangle is wide, so a read that ignored the
            // pitch would put the second row in the wrong place.
            std::vector<uint8_t> aRegion(size_t(w + 2) * (r.y1 - r.y0) * 3, 0xEE);
            ASSERT_TRUE(stream.ReadRect(r, aRegion.data(), (w + 2) * 3));
            for (int y = r.y0; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(aRegion[(size_t(y - r.y0) * (w + 2) + (x - r.x0)) * 3 + c],
                                  aWhole[(size_t(y) * W + x) * 3 + c])
                            << x << "," << y;
        }
        std::vector<uint8_t> aScratch(size_t(W) * H * 3);
        // Refused are one column past the right edge, a negative start and a rectangle of no
        // width. The scratch buffer holds a whole picture, so its size isn't the reason.
        EXPECT_FALSE(stream.ReadRect({60, 0, W + 1, 4}, aScratch.data(), W * 3));
        EXPECT_FALSE(stream.ReadRect({-1, 0, 4, 4}, aScratch.data(), W * 3));
        EXPECT_FALSE(stream.ReadRect({5, 5, 5, 9}, aScratch.data(), W * 3));
    }
}

// Reading the coefficients and writing them again skips the transform and its rounding, so nothing
// may change. Equal pixels are checked first, then equal coefficients, which is the stricter test.
TEST(JpegCodec, RawPlanesReencodeLosslessly)
{
    const int W = 32;
    const int H = 16;
    const std::vector<uint8_t> aStream = Encode(MakePicture(W, H, 3), W, H, 0, 75);
    std::vector<int16_t> aPlanes(size_t(W) * H * 3);
    // Three planes of W × H values lie one after another in one buffer. They are equally large
    // because code 0 keeps the colour at full size. The row step passed below is W, counted in
    // values and not in bytes.
    int16_t* apPlanes[3] = {&aPlanes[0], &aPlanes[size_t(W) * H], &aPlanes[size_t(W) * H * 2]};
    ASSERT_TRUE(JpegDecodeRaw(aStream.data(), aStream.size(), W, H, 75, apPlanes, W));

    std::vector<uint8_t> aAgain(8000);
    size_t nWritten = 0;
    ASSERT_TRUE(JpegEncodeRaw(W, H, apPlanes, W, 75, aAgain.data(), aAgain.size(), &nWritten));
    aAgain.resize(nWritten);
    EXPECT_FALSE(HasMarker(aAgain, 0xDB));
    EXPECT_EQ(Decode(aAgain, W, H, 0, 75), Decode(aStream, W, H, 0, 75));

    std::vector<int16_t> aPlanesAgain(aPlanes.size());
    int16_t* apAgain[3] = {&aPlanesAgain[0], &aPlanesAgain[size_t(W) * H], &aPlanesAgain[size_t(W) * H * 2]};
    ASSERT_TRUE(JpegDecodeRaw(aAgain.data(), aAgain.size(), W, H, 75, apAgain, W));
    EXPECT_EQ(aPlanesAgain, aPlanes);

    // A buffer too small for the stream fails rather than writing past it.
    std::vector<uint8_t> aTiny(40);
    EXPECT_FALSE(JpegEncodeRaw(W, H, apPlanes, W, 75, aTiny.data(), aTiny.size(), &nWritten));
}

TEST(JpegCodec, ExchangeSwapsRedAndBlueOfTheFourByteLayout)
{
    const int W = 24;
    const int H = 16;
    const std::vector<uint8_t> aStream = Encode(MakePicture(W, H, 9), W, H, 2, 90);
    const std::vector<uint8_t> aBgr = Decode(aStream, W, H, 2, 90);
    std::vector<uint8_t> aPlain(size_t(W) * H * 4);
    std::vector<uint8_t> aExchanged(size_t(W) * H * 4);
    ASSERT_TRUE(JpegDecode(nullptr, aStream.data(), aStream.size(), W, H, aPlain.data(), W * 4,
                           JPEG_LAYOUT_4BYTE, true, false, 2, 90));
    // Only the second flag differs from the call above, so any difference in the pixels comes from
    // the exchange. The fourth byte of a pixel isn't compared.
    ASSERT_TRUE(JpegDecode(nullptr, aStream.data(), aStream.size(), W, H, aExchanged.data(), W * 4,
                           JPEG_LAYOUT_4BYTE, true, true, 2, 90));
    for (size_t i = 0; i < size_t(W) * H; ++i)
    {
        // Plain: red, green, blue; exchanged: blue, green, red (the 3-byte order).
        ASSERT_EQ(aPlain[i * 4 + 0], aBgr[i * 3 + 2]);
        ASSERT_EQ(aPlain[i * 4 + 2], aBgr[i * 3 + 0]);
        ASSERT_EQ(aExchanged[i * 4 + 0], aPlain[i * 4 + 2]);
        ASSERT_EQ(aExchanged[i * 4 + 1], aPlain[i * 4 + 1]);
        ASSERT_EQ(aExchanged[i * 4 + 2], aPlain[i * 4 + 0]);
    }
}

TEST(JpegCodec, DamagedOrForeignStreamsFail)
{
    const std::vector<uint8_t> aStream = Encode(MakePicture(32, 32), 32, 32, 0, 50);
    // Large enough for the stream's real size, also in the call that claims 16 × 16 with rows of
    // 48 bytes.
    std::vector<uint8_t> aPixels(32 * 32 * 3);
    // Another size than the stream's own never writes past the caller's buffer.
    EXPECT_FALSE(JpegDecode(nullptr, aStream.data(), aStream.size(), 16, 16, aPixels.data(), 48,
                            JPEG_LAYOUT_3BYTE, true, false, 0, 50));
    // The first half still begins like a proper stream, so the decoder has to notice that the data
    // ends early.
    const std::vector<uint8_t> aCut(aStream.begin(), aStream.begin() + long(aStream.size() / 2));
    EXPECT_FALSE(JpegDecode(nullptr, aCut.data(), aCut.size(), 32, 32, aPixels.data(), 96, JPEG_LAYOUT_3BYTE,
                            true, false, 0, 50));
    // A JPEG stream starts with 0xFF 0xD8, which a run of 0x5A never contains.
    const std::vector<uint8_t> aJunk(200, 0x5A);
    EXPECT_FALSE(JpegDecode(nullptr, aJunk.data(), aJunk.size(), 32, 32, aPixels.data(), 96,
                            JPEG_LAYOUT_3BYTE, true, false, 0, 50));
}

} // namespace
