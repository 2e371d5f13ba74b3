// The data tool's picture layers, set text and run-length encoding: what the menus' pictures are
// drawn with, read back through the game's own texture decoder.

#include "datatool/LogoWriter.h"
#include "datatool/TgaWriter.h"
#include "platform/TempFolder.h"
#include "render/ImageDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The picture of a description as the game decodes it (0xAARRGGBB, top row first), or null with
// sError.
std::unique_ptr<CImageRGBA> Decode(const std::string& strDescription, std::string& sError)
{
    // The folder object lives until the function returns, so the description is still there when
    // MakeTga reads it by path.
    CTempFolder temp;
    temp.Write("p.txt", strDescription);
    std::vector<uint8_t> tga;
    // Only a refused description fills sError. The decoder is not given the string, so a null from
    // it comes without a reason.
    if (!DataTool::MakeTga(temp / "p.txt", tga, sError))
        return nullptr;
    return DecodeImage(tga.data(), tga.size(), nullptr);
}

// Pixels lie row after row from the top. Nothing checks the range, so x and y must be inside the
// picture.
uint32_t At(const CImageRGBA& image, int x, int y)
{
    return image.GetPixels()[static_cast<size_t>(y) * image.GetWidth() + x];
}

// The ground has alpha 0 everywhere, so any cover found later comes from a layer. The closing line
// break lets a test append its layers directly.
const char* const CLEAR_8X4 = "Width = 8\nHeight = 4\nBits = 32\nColors = \"0; 0; 0; 0\"\n";
} // namespace

// Areas are left, top, right, bottom with the last two exclusive: 1; 1; 4; 3 covers columns 1 to 3
// of rows 1 and 2. Layers are painted in the order written, so the blue and the hole act on red
// that is already there.
TEST(PictureLayers, LayersPaintTheirAreaOverWhatIsBelow)
{
    std::string sError;
    std::unique_ptr<CImageRGBA> pImage =
        Decode(std::string(CLEAR_8X4) +
                   "Layer { Area = \"1; 1; 4; 3\"  Colors = \"255; 0; 0; 255\" }\n"
                   // Half-transparent blue over the red's right column and the clear ground beside it.
                   "Layer { Area = \"3; 1; 5; 2\"  Colors = \"0; 0; 255; 128\" }\n"
                   // Blend = 0 cuts a clear hole into the red.
                   "Layer { Area = \"1; 2; 2; 3\"  Colors = \"0; 0; 0; 0\"  Blend = \"0\" }\n"
                   "Layer { Area = \"6; 0; 8; 4\"  Pattern = \"frame\"  Colors = \"9; 9; 9\", \"9; 9; 9\", "
                   "\"7; 7; 7\" }\n",
               sError);
    ASSERT_TRUE(pImage) << sError;
    EXPECT_EQ(At(*pImage, 0, 0), 0x00000000u);
    EXPECT_EQ(At(*pImage, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(At(*pImage, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(At(*pImage, 1, 2), 0x00000000u);
    // The cover is 128 of 255. Red keeps 255 * 127 / 255 = 127 (7F), blue adds 255 * 128 / 255 =
    // 128 (80), and the alpha stays full because the red below is opaque.
    EXPECT_EQ(At(*pImage, 3, 1), 0xFF7F0080u); // blue over red, half and half
    // Over clear ground the blue is mixed with that ground's black, so it is stored as 80 and not
    // FF, next to an alpha of 80.
    EXPECT_EQ(At(*pImage, 4, 1), 0x80000080u); // blue over clear: its own cover
    EXPECT_EQ(At(*pImage, 4, 2), 0x00000000u);
    // Colours given without a fourth number come out opaque. The area is two columns wide, so both
    // columns belong to the border and the third colour shows at neither point.
    EXPECT_EQ(At(*pImage, 6, 0), 0xFF090909u);
    EXPECT_EQ(At(*pImage, 7, 3), 0xFF090909u);

    // Each layer is paired with a piece of the message it must cause. The cases are an edge past
    // column 8, zero width, three numbers instead of four, a checker with one colour, a text size
    // that is too small, and a UTF-8 lead byte with no byte after it.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"Layer { Area = \"0; 0; 9; 4\"  Colors = \"0\" }", "leaves the picture"},
        {"Layer { Area = \"2; 0; 2; 4\"  Colors = \"0\" }", "empty"},
        {"Layer { Area = \"0; 0; 1\"  Colors = \"0\" }", "Area must be"},
        {"Layer { Area = \"0; 0; 1; 1\"  Pattern = \"checker\"  Colors = \"0\" }",
         "Layer 1: the pattern needs"},
        {"Layer { Area = \"0; 0; 8; 4\"  Pattern = \"text\"  Text = \"A\"  Size = \"2\"  Colors = \"0\" }",
         "Size"},
        {"Layer { Area = \"0; 0; 8; 4\"  Pattern = \"text\"  Text = \"\xC3\"  Size = \"8\"  Colors = \"0\" }",
         "UTF-8"},
    };
    for (const auto& [layer, reason] : refused)
    {
        // Emptied in each round, so that the message of the case before cannot satisfy the search.
        sError.clear();
        EXPECT_FALSE(Decode(std::string(CLEAR_8X4) + layer + "\n", sError)) << layer;
        EXPECT_NE(sError.find(reason), std::string::npos) << sError;
    }
}

TEST(PictureLayers, TextIsSetCentredInItsColourWithItsShadow)
{
    // Latin and Cyrillic words in a clear band: ink only in the middle, none at the band's ends.
    for (const char* pText : {"CASTELON", "\xD0\x9A\xD0\x90\xD0\xA1\xD0\xA2\xD0\x95\xD0\x9B\xD0\x9E\xD0\x9D"})
    {
        std::string sError;
        std::unique_ptr<CImageRGBA> pImage =
            Decode(std::string("Width = 256\nHeight = 64\nBits = 32\nColors = \"0; 0; 0; 0\"\n"
                               "Layer { Area = \"0; 0; 256; 64\"  Pattern = \"text\"  Text = \"") +
                       pText + "\"  Size = \"24\"  Colors = \"255; 200; 0; 255\", \"0; 0; 255; 255\" }\n",
                   sError);
        ASSERT_TRUE(pImage) << sError;
        // The edges start outside the picture on the wrong sides, so the first covered pixel sets
        // both.
        int nInk = 0, nShadow = 0, nLeft = 256, nRight = -1;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 256; ++x)
            {
                const uint32_t c = At(*pImage, x, y);
                // Counts pixels that have exactly the text colour at full cover. Softened letter
                // edges have other values and are left out, so the limits below are lower bounds
                // and not exact areas.
                nInk += c == 0xFFFFC800u;
                nShadow += c == 0xFF0000FFu;
                // Any cover counts here, soft edges and shadow included, so the edges enclose
                // everything that was drawn.
                if (c >> 24 != 0)
                {
                    nLeft = std::min(nLeft, x);
                    nRight = std::max(nRight, x);
                }
            }
        EXPECT_GT(nInk, 200) << pText;
        EXPECT_GT(nShadow, 20) << pText;
        EXPECT_GT(nLeft, 20) << pText;
        // Ink centred in columns 0 to 255 has edges that add up to 255, for example 60 and 195.
        // The tolerance of 12 on the sum lets the middle lie about 6 pixels off, which leaves room
        // for the shadow on one side.
        EXPECT_NEAR(nLeft + nRight, 256, 12) << pText << ": centred";
    }
}

TEST(PictureLayers, RunLengthFilesDecodeToThePicture)
{
    std::string sError;
    for (int nBits : {8, 24, 32})
    {
        DataTool::STgaPicture picture;
        // Each row has 150 equal pixels and then 50 changing ones. A TGA packet holds at most 128
        // pixels, so the run has to be split, for example into 128 and 22.
        picture.m_nWidth = 200; // runs longer than one packet, runs and single pixels mixed
        picture.m_nHeight = 3;
        picture.m_nBits = nBits;
        const size_t nStride = static_cast<size_t>(nBits / 8);
        picture.m_aPixels.assign(200 * 3 * nStride, 0);
        // The index counts bytes, so dividing by the stride gives the pixel and the remainder by
        // 200 its column. At 24 bits byte 450 belongs to pixel 150, the first one filled. The i /
        // 600 term varies the values further down the picture.
        for (size_t i = 0; i < picture.m_aPixels.size(); ++i)
            if (i / nStride % 200 >= 150)
                picture.m_aPixels[i] = static_cast<uint8_t>(i * 7 + i / 600);
        std::vector<uint8_t> plain, rle;
        ASSERT_TRUE(DataTool::EncodeTga(picture, plain, sError)) << sError;
        ASSERT_TRUE(DataTool::EncodeTga(picture, rle, sError, true)) << sError;
        // The third header byte of a TGA is its image type: 11 is run-length grey and 10 is
        // run-length true colour.
        EXPECT_EQ(rle[2], nBits == 8 ? 11 : 10);
        // At 24 bits a row can shrink from 600 bytes to 159: two runs of 4 bytes, then one count
        // byte and 50 pixels of 3 bytes.
        EXPECT_LT(rle.size(), plain.size() / 2) << nBits;
        std::unique_ptr<CImageRGBA> pPlain = DecodeImage(plain.data(), plain.size(), nullptr);
        std::unique_ptr<CImageRGBA> pRle = DecodeImage(rle.data(), rle.size(), nullptr);
        ASSERT_TRUE(pPlain && pRle) << nBits;
        // 600 is the whole picture, 200 * 3 pixels. Comparing two decoded files leaves the
        // decoder's handling of grey and alpha out of the result, so a difference points to the
        // packing.
        EXPECT_EQ(std::vector<uint32_t>(pRle->GetPixels(), pRle->GetPixels() + 600),
                  std::vector<uint32_t>(pPlain->GetPixels(), pPlain->GetPixels() + 600))
            << nBits;
    }
}

TEST(PictureLayers, DescriptionsAskForRunLengthIn24BitsOnly)
{
    CTempFolder temp;
    temp.Write("rle.txt", "Width = 300\nHeight = 2\nBits = 24\nRunLength = 1\nColors = \"1; 2; 3\"\n");
    temp.Write("rle32.txt", "Width = 300\nHeight = 2\nBits = 32\nRunLength = 1\nColors = \"1; 2; 3\"\n");
    std::vector<uint8_t> tga;
    std::string sError;
    ASSERT_TRUE(DataTool::MakeTga(temp / "rle.txt", tga, sError)) << sError;
    EXPECT_EQ(tga[2], 10);
    // 18 header bytes and 2 rows of 3 packets, each a count byte and 3 colour bytes, make 42.
    // Packets must end with their row: runs going on across rows would need only 5 packets for the
    // 600 pixels.
    EXPECT_EQ(tga.size(), 18u + 2u * 3u * 4u) << "two packets of 128 and one of 44 a row";
    std::unique_ptr<CImageRGBA> pImage = DecodeImage(tga.data(), tga.size(), nullptr);
    ASSERT_TRUE(pImage);
    // The last pixel of the last row is right only if all packets before it added up correctly.
    EXPECT_EQ(At(*pImage, 299, 1), 0xFF010203u);
    EXPECT_FALSE(DataTool::MakeTga(temp / "rle32.txt", tga, sError));
    EXPECT_NE(sError.find("RunLength needs Bits = 24"), std::string::npos) << sError;
}

TEST(PictureLayers, TheLogoTurnsOnceOverItsFrames)
{
    // Columns of the middle row away from the ground: the emblem's width as seen.
    const auto width = [](int nFrame)
    {
        DataTool::STgaPicture picture;
        // With 120 frames to a turn, one frame is 3 degrees: frame 15 is 45 degrees, 30 is 90 and
        // 60 is 180.
        DataTool::DrawLogoFrame(nFrame, 120, picture);
        // EXPECT and not ASSERT, because the lambda returns a number and ASSERT works only in
        // functions that return void.
        EXPECT_EQ(picture.m_nWidth, 256);
        EXPECT_EQ(picture.m_nHeight, 128);
        EXPECT_EQ(picture.m_nBits, 24);
        float afGround[3];
        DataTool::LogoGround(64, afGround);
        int nColumns = 0;
        for (int x = 0; x < picture.m_nWidth; ++x)
        {
            // Three bytes a pixel, stored blue, green, red, while the ground's colour is red,
            // green, blue. That is why p[2] is compared with element 0 below. The differences are
            // summed, and 60 or less still counts as ground.
            const uint8_t* p = &picture.m_aPixels[(64 * 256 + static_cast<size_t>(x)) * 3];
            nColumns +=
                std::abs(p[2] - afGround[0]) + std::abs(p[1] - afGround[1]) + std::abs(p[0] - afGround[2]) >
                60;
        }
        // The corners are the plain ground.
        float afTopGround[3];
        DataTool::LogoGround(0, afTopGround);
        EXPECT_EQ(picture.m_aPixels[0], static_cast<uint8_t>(afTopGround[2] + 0.5f));
        return nColumns;
    };
    EXPECT_GT(width(0), 100); // facing
    EXPECT_LT(width(30), 8);  // edge-on after a quarter turn, still showing
    EXPECT_GT(width(30), 0);
    EXPECT_GT(width(60), 100); // its back after half a turn
    // 45 and 135 degrees narrow the emblem equally, once from the front and once from the back, so
    // the widths may differ by rounding only.
    EXPECT_NEAR(width(15), width(45), 2);

    std::string sError;
    CTempFolder temp;
    // The two counts just outside the allowed range, one below its start and one above its end.
    EXPECT_FALSE(DataTool::MakeLogoFrames(0, temp.Path(), sError));
    EXPECT_FALSE(DataTool::MakeLogoFrames(DataTool::MAX_LOGO_FRAMES + 1, temp.Path(), sError));
}

TEST(PictureLayers, RoundedCornersClearTheAlphaOutsideTheCircles)
{
    std::string sError;
    std::unique_ptr<CImageRGBA> pImage = Decode(
        "Width = 20\nHeight = 10\nBits = 32\nColors = \"10; 20; 30; 255\"\nCornerRadius = 4\n", sError);
    ASSERT_TRUE(pImage) << sError;
    // With radius 4 the circles' centres lie 4 pixels in from the sides, at (4, 4) and, in this 20
    // x 10 picture, (16, 6) for the lower right. The middle of pixel (0, 0) is about 4.95 away
    // from the first, so it is clear; that of (3, 3) is about 0.7 away.
    const struct
    {
        int x, y;
        uint32_t dwAlpha;
    } aCases[] = {
        {0, 0, 0x00}, {19, 0, 0x00}, {0, 9, 0x00},  {19, 9, 0x00}, // the corners' own pixels
        {4, 0, 0xFF}, {0, 4, 0xFF},  {10, 5, 0xFF}, {15, 9, 0xFF}, // the edges between the circles
        {3, 3, 0xFF}, {16, 6, 0xFF},                               // inside the circles
    };
    for (const auto& c : aCases)
        EXPECT_EQ(At(*pImage, c.x, c.y) >> 24, c.dwAlpha) << c.x << ", " << c.y;
    // The soft edge: a pixel the circle cuts is partly covered; the colour stays.
    const uint32_t dwEdge = At(*pImage, 1, 1);
    EXPECT_GT(dwEdge >> 24, 0u);
    EXPECT_LT(dwEdge >> 24, 0xFFu);
    // The colour is still 10, 20, 30 and not darkened by the partial cover: only the alpha carries
    // the rounding.
    EXPECT_EQ(dwEdge & 0xFFFFFFu, 0x0A141Eu);

    // 24 bits have no alpha to clear, a radius of 6 is more than half the height of 10, and a
    // negative radius has no meaning.
    for (const char* pszBad :
         {"Bits = 24\nCornerRadius = 2\n", "Bits = 32\nCornerRadius = 6\n", "Bits = 32\nCornerRadius = -1\n"})
    {
        EXPECT_FALSE(
            Decode(std::string("Width = 20\nHeight = 10\nColors = \"1; 2; 3; 255\"\n") + pszBad, sError))
            << pszBad;
        EXPECT_NE(sError.find("CornerRadius"), std::string::npos) << sError;
    }
}
