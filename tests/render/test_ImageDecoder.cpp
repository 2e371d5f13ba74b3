// The texture readers' own decoders and filters, without a device: DXT blocks, DDS headers and
// their size checks, TGA, PNG and JPEG files, resampling, mip halving and the colour key.

#include "TextureFixtures.h"

#include "core/DxtDecoder.h"
#include "render/DdsReader.h"
#include "render/ImageDecoder.h"
#include "render/ImageFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>

using namespace TextureFixtures;

namespace
{
bool Near(uint32_t a, uint32_t b, int nTolerance)
{
    for (int nShift = 0; nShift < 32; nShift += 8)
        if (std::abs(int((a >> nShift) & 0xFF) - int((b >> nShift) & 0xFF)) > nTolerance)
            return false;
    return true;
}

uint32_t Pixel(const CImageRGBA& image, int x, int y)
{
    return image.GetPixels()[size_t(y) * image.GetWidth() + x];
}

// Quadrants of 100 x 60: red, green over blue, white.
std::vector<uint32_t> Quadrants(uint32_t nWidth, uint32_t nHeight)
{
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < nHeight; ++y)
        for (uint32_t x = 0; x < nWidth; ++x)
        {
            const bool bRight = x >= nWidth / 2, bBottom = y >= nHeight / 2;
            pixels.push_back(!bBottom ? (bRight ? 0xFF00FF00u : 0xFFFF0000u)
                                      : (bRight ? 0xFFFFFFFFu : 0xFF0000FFu));
        }
    return pixels;
}

std::unique_ptr<CImageRGBA> ImageOf(uint32_t nWidth, uint32_t nHeight, const std::vector<uint32_t>& pixels)
{
    std::unique_ptr<CImageRGBA> pImage = MakeImage(nWidth, nHeight);
    std::memcpy(pImage->GetPixels(), pixels.data(), pixels.size() * 4);
    return pImage;
}
} // namespace

TEST(DxtDecoder, BlocksOfEveryFormat)
{
    uint32_t aPixels[16];
    // DXT1, four colours (c0 > c1): red and blue with the two thirds between them.
    const uint8_t aFour[8] = {0x00, 0xF8, 0x1F, 0x00, 0b11100100, 0, 0, 0};
    DecodeDxtBlock(D3DFMT_DXT1, aFour, aPixels);
    EXPECT_EQ(aPixels[0], 0xFFFF0000u);
    EXPECT_EQ(aPixels[1], 0xFF0000FFu);
    EXPECT_EQ(aPixels[2], 0xFFAA0055u);
    EXPECT_EQ(aPixels[3], 0xFF5500AAu);
    // DXT1, three colours (c0 <= c1): the midpoint and transparent black.
    const uint8_t aThree[8] = {0x1F, 0x00, 0x00, 0xF8, 0b11100100, 0, 0, 0};
    DecodeDxtBlock(D3DFMT_DXT1, aThree, aPixels);
    EXPECT_EQ(aPixels[2], 0xFF7F007Fu);
    EXPECT_EQ(aPixels[3], 0x00000000u);
    // DXT3: explicit 4-bit alphas (0 and 15 alternating), white colour.
    uint8_t aDxt3[16] = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    DecodeDxtBlock(D3DFMT_DXT3, aDxt3, aPixels);
    EXPECT_EQ(aPixels[0], 0x00FFFFFFu);
    EXPECT_EQ(aPixels[1], 0xFFFFFFFFu);
    // DXT5: the eight-step ramp between 255 and 0 (indices 0, 1, 2 in the first pixels), and the
    // six-step ramp with its fixed 0 and 255 when a0 <= a1.
    uint8_t aDxt5[16] = {255, 0, 0b10001000, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    DecodeDxtBlock(D3DFMT_DXT5, aDxt5, aPixels);
    EXPECT_EQ(aPixels[0] >> 24, 255u);
    EXPECT_EQ(aPixels[1] >> 24, 0u);
    EXPECT_EQ(aPixels[2] >> 24, (6u * 255 + 0) / 7);
    aDxt5[0] = 0;
    aDxt5[1] = 200;
    aDxt5[2] = 0b00111110; // pixel 0 index 6 (0), pixel 1 index 7 (255)
    DecodeDxtBlock(D3DFMT_DXT5, aDxt5, aPixels);
    EXPECT_EQ(aPixels[0] >> 24, 0u);
    EXPECT_EQ(aPixels[1] >> 24, 255u);
}

TEST(DxtDecoder, LevelsSmallerThanABlockAndEdgeBlocks)
{
    // 6 x 5: two by two blocks, the edge ones cut; every pixel gets its block's colour.
    std::vector<uint8_t> blocks;
    const uint32_t aColors[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (uint32_t c : aColors)
        AppendSolidBlock(blocks, c, false);
    std::vector<uint32_t> pixels(6 * 5, 0x12345678u);
    ASSERT_TRUE(DecodeDxtLevel(D3DFMT_DXT1, blocks.data(), 16, 6, 5, pixels.data()));
    EXPECT_EQ(pixels[0], aColors[0]);
    EXPECT_EQ(pixels[5], aColors[1]);
    EXPECT_EQ(pixels[4 * 6], aColors[2]);
    EXPECT_EQ(pixels[4 * 6 + 5], aColors[3]);
    std::vector<uint32_t> one(1);
    ASSERT_TRUE(DecodeDxtLevel(D3DFMT_DXT1, blocks.data(), 8, 1, 1, one.data()));
    EXPECT_EQ(one[0], aColors[0]);
    EXPECT_FALSE(DecodeDxtLevel(D3DFMT_A8R8G8B8, blocks.data(), 8, 1, 1, one.data()));
}

TEST(DdsReader, HeaderAndLevelChecks)
{
    // 4 x 4 DXT1 with three levels: 8 + 8 + 8 bytes after the header.
    std::vector<uint8_t> dds = MakeSolidDds(4, 4, 3, 3, false, {0xFFFF0000u});
    ASSERT_EQ(dds.size(), 128u + 24u);
    SDdsHeader header;
    ASSERT_TRUE(ReadDdsHeader(dds.data(), dds.size(), header));
    EXPECT_EQ(header.m_nWidth, 4u);
    EXPECT_EQ(header.m_nLevels, 3u);
    EXPECT_EQ(GetDdsBlockFormat(header.m_dwFourCC), D3DFMT_DXT1);
    EXPECT_EQ(GetDdsLevelChainBytes(D3DFMT_DXT1, 4, 4, 3), 24u);
    EXPECT_TRUE(IsDdsBlockChainComplete(header, D3DFMT_DXT1, dds.size()));
    EXPECT_FALSE(IsDdsBlockChainComplete(header, D3DFMT_DXT1, dds.size() - 1)) << "one byte short";

    struct SCase
    {
        const char* m_pszWhat;
        uint32_t m_nWidth, m_nHeight, m_nMipCount;
        bool m_bAccepted;
    };
    const SCase aCases[] = {
        {"mip count 0 is one level", 8, 8, 0, true},
        {"zero width", 0, 8, 1, false},
        {"zero height", 8, 0, 1, false},
        {"more levels than the chain", 8, 8, 5, false},
        {"a count that would run for ever", 8, 8, 0xFFFFFFFFu, false},
        {"a size whose levels are not there", 65535, 65535, 1, false},
    };
    for (const SCase& c : aCases)
    {
        std::vector<uint8_t> file = MakeDdsHeader(c.m_nWidth, c.m_nHeight, c.m_nMipCount, "DXT5");
        file.resize(128 + 64 * 16); // room for 8 x 8 and its chain, nothing more
        ASSERT_TRUE(ReadDdsHeader(file.data(), file.size(), header)) << c.m_pszWhat;
        EXPECT_EQ(IsDdsBlockChainComplete(header, D3DFMT_DXT5, file.size()), c.m_bAccepted) << c.m_pszWhat;
    }
    EXPECT_EQ(GetDdsBlockFormat(MakeFourCC('A', 'T', 'I', '2')), D3DFMT_UNKNOWN);
    dds[0] = 'X';
    EXPECT_FALSE(ReadDdsHeader(dds.data(), dds.size(), header));
    EXPECT_FALSE(ReadDdsHeader(dds.data(), 127, header));
}

TEST(ImageDecoder, TgaRowOrderDepthsAndDamage)
{
    const std::vector<uint32_t> pixels = Quadrants(10, 6);
    for (bool bTopDown : {false, true})
        for (uint32_t nBits : {24u, 32u})
        {
            SImageInfo info;
            const std::vector<uint8_t> tga = MakeTga(10, 6, nBits, pixels, bTopDown);
            std::unique_ptr<CImageRGBA> pImage = DecodeImage(tga.data(), tga.size(), &info);
            ASSERT_TRUE(pImage) << nBits << (bTopDown ? " top-down" : " bottom-up");
            EXPECT_EQ(info.m_nWidth, 10u);
            EXPECT_EQ(info.m_FileFormat, iffTGA);
            EXPECT_EQ(info.m_Format, nBits == 24 ? D3DFMT_R8G8B8 : D3DFMT_A8R8G8B8);
            EXPECT_EQ(Pixel(*pImage, 0, 0), 0xFFFF0000u) << "top left is red";
            EXPECT_EQ(Pixel(*pImage, 9, 5), 0xFFFFFFFFu);
            EXPECT_EQ(Pixel(*pImage, 0, 5), 0xFF0000FFu);
        }
    // A 32-bit file without alpha bits is opaque whatever its fourth bytes hold.
    std::vector<uint8_t> tga = MakeSolidTga(2, 2, 32, 0x00123456u);
    tga[17] = 0;
    std::unique_ptr<CImageRGBA> pImage = DecodeImage(tga.data(), tga.size(), nullptr);
    ASSERT_TRUE(pImage);
    EXPECT_EQ(Pixel(*pImage, 1, 1), 0xFF123456u);

    const std::vector<uint8_t> whole = MakeSolidTga(4, 4, 32, 0xFF00FF00u);
    for (size_t nSize : {size_t(0), size_t(17), whole.size() - 1})
        EXPECT_FALSE(DecodeImage(whole.data(), nSize, nullptr)) << "cut to " << nSize;
}

namespace
{
// The run-length form of an uncompressed TGA: every pixel equal to the next starts a run packet,
// any other is a raw packet of one, so both kinds of packet occur.
std::vector<uint8_t> RunLengthForm(const std::vector<uint8_t>& tga)
{
    const size_t nStride = tga[16] / 8u;
    std::vector<uint8_t> rle(tga.begin(), tga.begin() + 18);
    rle[2] = tga[2] == 3 ? 11 : 10;
    for (size_t at = 18; at < tga.size();)
    {
        size_t nRun = 1;
        while (at + (nRun + 1) * nStride <= tga.size() && nRun < 128 &&
               std::equal(tga.begin() + at, tga.begin() + at + nStride, tga.begin() + at + nRun * nStride))
            ++nRun;
        rle.push_back(static_cast<uint8_t>(nRun > 1 ? 0x80 | (nRun - 1) : 0));
        rle.insert(rle.end(), tga.begin() + at, tga.begin() + at + nStride);
        at += nRun * nStride;
    }
    return rle;
}
} // namespace

TEST(ImageDecoder, RunLengthTgaReadsAsItsPlainForm)
{
    const std::vector<uint32_t> pixels = Quadrants(10, 6);
    for (bool bTopDown : {false, true})
        for (uint32_t nBits : {24u, 32u})
        {
            const std::vector<uint8_t> plain = MakeTga(10, 6, nBits, pixels, bTopDown);
            const std::vector<uint8_t> rle = RunLengthForm(plain);
            ASSERT_LT(rle.size(), plain.size());
            SImageInfo info;
            std::unique_ptr<CImageRGBA> pImage = DecodeImage(rle.data(), rle.size(), &info);
            std::unique_ptr<CImageRGBA> pPlain = DecodeImage(plain.data(), plain.size(), nullptr);
            ASSERT_TRUE(pImage && pPlain) << nBits << (bTopDown ? " top-down" : " bottom-up");
            EXPECT_EQ(info.m_nWidth, 10u);
            EXPECT_EQ(info.m_Format, nBits == 24 ? D3DFMT_R8G8B8 : D3DFMT_A8R8G8B8);
            EXPECT_EQ(std::memcmp(pImage->GetPixels(), pPlain->GetPixels(), 10 * 6 * 4), 0);
        }
    // One run may go on from one row to the next: a solid 4 x 4 picture is a single packet.
    const std::vector<uint8_t> solid = RunLengthForm(MakeSolidTga(4, 4, 32, 0xFF00FF00u));
    ASSERT_EQ(solid.size(), 18u + 1u + 4u);
    std::unique_ptr<CImageRGBA> pSolid = DecodeImage(solid.data(), solid.size(), nullptr);
    ASSERT_TRUE(pSolid);
    EXPECT_EQ(Pixel(*pSolid, 3, 3), 0xFF00FF00u);

    // Damage: packets that end early, a packet that overruns the picture, a colour-mapped run-length
    // file, a grey one with colour depth, and a huge picture from a few bytes.
    for (size_t nSize : {size_t(18), solid.size() - 1})
        EXPECT_FALSE(DecodeImage(solid.data(), nSize, nullptr)) << "cut to " << nSize;
    std::vector<uint8_t> bad = solid;
    bad[18] = 0x80 | 16;
    EXPECT_FALSE(DecodeImage(bad.data(), bad.size(), nullptr)) << "17 pixels into 16";
    bad = solid;
    bad[2] = 9;
    EXPECT_FALSE(DecodeImage(bad.data(), bad.size(), nullptr)) << "colour-mapped";
    bad = solid;
    bad[2] = 11;
    EXPECT_FALSE(DecodeImage(bad.data(), bad.size(), nullptr)) << "grey of 32 bits";
    bad = solid;
    bad[12] = bad[13] = bad[14] = bad[15] = 0x3F;
    EXPECT_FALSE(DecodeImage(bad.data(), bad.size(), nullptr)) << "16k x 16k from 23 bytes";
}

TEST(ImageDecoder, DdsTopLevelOfBlockAndMaskedFiles)
{
    SImageInfo info;
    const std::vector<uint8_t> dxt5 = MakeSolidDds(8, 4, 2, 2, true, {0x80FF0000u, 0xFF00FF00u});
    std::unique_ptr<CImageRGBA> pImage = DecodeImage(dxt5.data(), dxt5.size(), &info);
    ASSERT_TRUE(pImage);
    EXPECT_EQ(info.m_FileFormat, iffDDS);
    EXPECT_EQ(info.m_Format, D3DFMT_DXT5);
    EXPECT_EQ(info.m_nMipLevels, 2u);
    EXPECT_EQ(pImage->GetWidth(), 8);
    EXPECT_EQ(Pixel(*pImage, 7, 3), 0x80FF0000u);
    EXPECT_FALSE(DecodeImage(dxt5.data(), 128 + 15, nullptr)) << "the top level cut short";

    // Uncompressed 16-bit 5:6:5 by masks.
    std::vector<uint8_t> rgb = MakeDdsHeader(2, 1, 1, "\0\0\0\0");
    PutU32(rgb, 80, DDPF_RGB);
    PutU32(rgb, 88, 16);
    PutU32(rgb, 92, 0xF800);
    PutU32(rgb, 96, 0x07E0);
    PutU32(rgb, 100, 0x001F);
    rgb.insert(rgb.end(), {0x00, 0xF8, 0x1F, 0x00});
    pImage = DecodeImage(rgb.data(), rgb.size(), &info);
    ASSERT_TRUE(pImage);
    EXPECT_EQ(Pixel(*pImage, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(*pImage, 1, 0), 0xFF0000FFu);
    rgb.resize(rgb.size() - 1);
    EXPECT_FALSE(DecodeImage(rgb.data(), rgb.size(), nullptr)) << "pixels cut short";
}

TEST(ImageDecoder, PngAndJpegThroughTheirLibraries)
{
    const std::vector<uint32_t> pixels = Quadrants(16, 8);
    // PNG with alpha, written by the library itself.
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = 16;
    image.height = 8;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> png = pixels;
    png[0] = 0x40FF0000u;
    png_alloc_size_t nPngSize = 0;
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &nPngSize, 0, png.data(), 0, nullptr));
    std::vector<uint8_t> pngFile(nPngSize);
    ASSERT_TRUE(png_image_write_to_memory(&image, pngFile.data(), &nPngSize, 0, png.data(), 0, nullptr));
    SImageInfo info;
    std::unique_ptr<CImageRGBA> pImage = DecodeImage(pngFile.data(), pngFile.size(), &info);
    ASSERT_TRUE(pImage);
    EXPECT_EQ(info.m_FileFormat, iffPNG);
    EXPECT_EQ(Pixel(*pImage, 0, 0), 0x40FF0000u);
    EXPECT_EQ(Pixel(*pImage, 15, 7), 0xFFFFFFFFu);
    EXPECT_FALSE(DecodeImage(pngFile.data(), pngFile.size() / 2, nullptr)) << "a cut PNG";

    // JPEG at the highest quality: colours come back within a few steps away from the edges.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* pJpeg = nullptr;
    unsigned long nJpegSize = 0;
    jpeg_mem_dest(&cinfo, &pJpeg, &nJpegSize);
    cinfo.image_width = 16;
    cinfo.image_height = 8;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW pRow =
            reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(pixels.data()) + cinfo.next_scanline * 16);
        jpeg_write_scanlines(&cinfo, &pRow, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> jpegFile(pJpeg, pJpeg + nJpegSize);
    std::free(pJpeg);
    pImage = DecodeImage(jpegFile.data(), jpegFile.size(), &info);
    ASSERT_TRUE(pImage);
    EXPECT_EQ(info.m_FileFormat, iffJPG);
    EXPECT_EQ(info.m_nWidth, 16u);
    EXPECT_TRUE(Near(Pixel(*pImage, 1, 1), 0xFFFF0000u, 24)) << std::hex << Pixel(*pImage, 1, 1);
    EXPECT_TRUE(Near(Pixel(*pImage, 14, 6), 0xFFFFFFFFu, 24)) << std::hex << Pixel(*pImage, 14, 6);
    // Damaged JPEG data stops the library, which must come back as a refusal.
    for (size_t nCut : {size_t(3), jpegFile.size() / 3})
        EXPECT_FALSE(DecodeImage(jpegFile.data(), nCut, nullptr)) << "cut to " << nCut;
    // A header that claims far more blocks than its few bytes can code is refused.
    std::vector<uint8_t> claimsMore = jpegFile;
    for (size_t i = 0; i + 8 < claimsMore.size(); ++i)
        if (claimsMore[i] == 0xFF && claimsMore[i + 1] == 0xC0) // frame header: height, then width
        {
            claimsMore[i + 5] = 0x20, claimsMore[i + 6] = 0x00, claimsMore[i + 7] = 0x20,
                           claimsMore[i + 8] = 0x00;
            break;
        }
    EXPECT_FALSE(DecodeImage(claimsMore.data(), claimsMore.size(), nullptr))
        << "8192 x 8192 from a few bytes";
    jpegFile[3] ^= 0xFF;
    EXPECT_FALSE(DecodeImage(jpegFile.data(), jpegFile.size(), nullptr)) << "a broken marker";
}

TEST(ImageFilter, ResizeHalveAndColorKey)
{
    // 100 x 60 to 128 x 64 (the power-of-two rounding): the quadrants stay where they were.
    std::unique_ptr<CImageRGBA> pSource = ImageOf(100, 60, Quadrants(100, 60));
    std::unique_ptr<CImageRGBA> pUp = ResizeImage(*pSource, 128, 64);
    ASSERT_TRUE(pUp);
    EXPECT_EQ(Pixel(*pUp, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(*pUp, 127, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(*pUp, 0, 63), 0xFF0000FFu);
    EXPECT_EQ(Pixel(*pUp, 127, 63), 0xFFFFFFFFu);
    // Reducing averages: a 1-texel checker of black and white becomes grey.
    std::vector<uint32_t> checker;
    for (int i = 0; i < 64 * 64; ++i)
        checker.push_back(((i % 64 + i / 64) & 1) ? 0xFFFFFFFFu : 0xFF000000u);
    std::unique_ptr<CImageRGBA> pChecker = ImageOf(64, 64, checker);
    std::unique_ptr<CImageRGBA> pDown = ResizeImage(*pChecker, 5, 3);
    ASSERT_TRUE(pDown);
    EXPECT_TRUE(Near(Pixel(*pDown, 2, 1), 0xFF808080u, 8)) << std::hex << Pixel(*pDown, 2, 1);
    EXPECT_FALSE(ResizeImage(*pChecker, 0, 4));

    // Halving: 2x2 averages, a side of 1 stays 1, an odd last column is dropped.
    std::unique_ptr<CImageRGBA> pHalf = HalveImage(*pChecker);
    ASSERT_TRUE(pHalf);
    EXPECT_EQ(pHalf->GetWidth(), 32);
    EXPECT_EQ(Pixel(*pHalf, 5, 7), 0xFF808080u);
    std::unique_ptr<CImageRGBA> pColumn = ImageOf(1, 4, {0xFF000000u, 0xFF0000FFu, 0xFF000000u, 0xFF0000FFu});
    pHalf = HalveImage(*pColumn);
    ASSERT_EQ(pHalf->GetWidth(), 1);
    ASSERT_EQ(pHalf->GetHeight(), 2);
    EXPECT_EQ(Pixel(*pHalf, 0, 1), 0xFF000080u);
    std::unique_ptr<CImageRGBA> pOdd = ImageOf(3, 1, {0xFF000000u, 0xFF000000u, 0xFFFFFFFFu});
    EXPECT_EQ(Pixel(*HalveImage(*pOdd), 0, 0), 0xFF000000u);

    // The colour key matches the whole ARGB value; 0 means none.
    std::unique_ptr<CImageRGBA> pKeyed = ImageOf(3, 1, {0xFFFF00FFu, 0x00FF00FFu, 0xFF00FF00u});
    ApplyColorKey(*pKeyed, 0);
    EXPECT_EQ(Pixel(*pKeyed, 0, 0), 0xFFFF00FFu);
    ApplyColorKey(*pKeyed, 0xFFFF00FFu);
    EXPECT_EQ(Pixel(*pKeyed, 0, 0), 0u);
    EXPECT_EQ(Pixel(*pKeyed, 1, 0), 0x00FF00FFu);
    EXPECT_EQ(Pixel(*pKeyed, 2, 0), 0xFF00FF00u);
    EXPECT_EQ(RoundUpToPowerOfTwo(100), 128u);
    EXPECT_EQ(RoundUpToPowerOfTwo(64), 64u);
    EXPECT_EQ(RoundUpToPowerOfTwo(1), 1u);
}
