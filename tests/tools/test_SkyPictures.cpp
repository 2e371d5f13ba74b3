// The data tool's sky pictures: radial and vertical colour stops and the tiling cloud noise, read
// back from the TGA bytes the tool writes.

#include "datatool/TgaWriter.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// A 32-bit picture of a description, pixels as red, green, blue, alpha with the top row first.
struct SPicture
{
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<uint8_t> m_aTga;

    std::array<int, 4> At(int x, int y) const
    {
        // The file's rows run from the bottom up, each pixel blue, green, red, alpha.
        const size_t n = 18 + (static_cast<size_t>(m_nHeight - 1 - y) * m_nWidth + x) * 4;
        return {m_aTga[n + 2], m_aTga[n + 1], m_aTga[n], m_aTga[n + 3]};
    }
};

SPicture Make(const std::string& strDescription)
{
    CTempFolder temp;
    temp.Write("p.txt", strDescription);
    SPicture picture;
    std::string sError;
    EXPECT_TRUE(DataTool::MakeTga(temp / "p.txt", picture.m_aTga, sError)) << sError;
    if (picture.m_aTga.size() >= 18)
    {
        picture.m_nWidth = picture.m_aTga[12] | picture.m_aTga[13] << 8;
        picture.m_nHeight = picture.m_aTga[14] | picture.m_aTga[15] << 8;
    }
    return picture;
}
} // namespace

TEST(SkyPictures, RadialRunsFromTheCentreToTheEdge)
{
    const SPicture p = Make("Width = 32\nHeight = 32\nPattern = radial\n"
                            "Colors = \"255; 255; 255; 255\", \"0; 0; 255; 0\"\n");
    ASSERT_EQ(p.m_nWidth, 32);
    // Half a pixel off the centre: nearly the first colour; the corners lie beyond the radius.
    EXPECT_GE(p.At(16, 16)[0], 240);
    EXPECT_EQ(p.At(0, 0), (std::array<int, 4>{0, 0, 255, 0}));
    EXPECT_EQ(p.At(31, 31), (std::array<int, 4>{0, 0, 255, 0}));
    // Half way out: half way between the stops.
    EXPECT_NEAR(p.At(24, 16)[3], 128, 12);
}

TEST(SkyPictures, VerticalRunsThroughEveryStopFromTopToBottom)
{
    const SPicture p = Make("Width = 2\nHeight = 5\nPattern = vertical\n"
                            "Colors = \"255; 0; 0\", \"0; 255; 0\", \"0; 0; 255\"\n");
    EXPECT_EQ(p.At(0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(p.At(1, 2), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(p.At(0, 4), (std::array<int, 4>{0, 0, 255, 255}));
}

TEST(SkyPictures, NoiseTilesAndItsBandFadesAtTheEdges)
{
    const std::string strNoise = "Width = 64\nHeight = 32\nPattern = noise\nCell = 16\nSeed = 5\nBand = 1\n"
                                 "Colors = \"0; 0; 0; 255\", \"255; 255; 255; 255\"\n";
    const SPicture p = Make(strNoise);
    int nLow = 255, nHigh = 0;
    for (int y = 0; y < p.m_nHeight; ++y)
    {
        // The last column runs on into the first, so the picture repeats without a seam.
        EXPECT_LE(std::abs(p.At(0, y)[0] - p.At(p.m_nWidth - 1, y)[0]), 24) << y;
        for (int x = 0; x < p.m_nWidth; ++x)
        {
            nLow = std::min(nLow, p.At(x, y)[0]);
            nHigh = std::max(nHigh, p.At(x, y)[0]);
        }
    }
    EXPECT_GT(nHigh - nLow, 60); // patches, not a flat fill
    EXPECT_EQ(p.At(10, 0)[3], 0);
    EXPECT_EQ(p.At(10, p.m_nHeight - 1)[3], 0);
    EXPECT_GT(p.At(10, p.m_nHeight / 2)[3], 240);
    // The same description gives the same picture.
    EXPECT_EQ(Make(strNoise).m_aTga, p.m_aTga);
}

TEST(SkyPictures, SkyCubeFacesFollowTheDirectionThroughEachTexel)
{
    // Red at the zenith, green on the horizon, blue at the nadir.
    const auto face = [](const char* pszFace)
    {
        return Make(std::string("Width = 16\nHeight = 16\nPattern = skycube\nFace = ") + pszFace +
                    "\nColors = \"255; 0; 0\", \"0; 255; 0\", \"0; 0; 255\"\n");
    };
    const SPicture up = face("pos_z"), down = face("neg_z"), east = face("pos_x"), north = face("pos_y");
    // The middle of the up and down faces look straight up and down.
    EXPECT_GE(up.At(8, 8)[0], 240);
    EXPECT_GE(down.At(8, 8)[2], 240);
    // On a side face the zenith lies where the device's addressing puts +z: towards the left
    // (s = -1) of +x and the bottom (t = +1) of +y; the middle row or column is the horizon.
    EXPECT_GT(east.At(0, 8)[0], 100);
    EXPECT_GT(east.At(15, 8)[2], 100);
    EXPECT_GE(east.At(8, 0)[1], 200);
    EXPECT_GT(north.At(8, 15)[0], 100);
    EXPECT_GT(north.At(8, 0)[2], 100);
    // Edges shared by two faces show the same colour: +x's left column is +z's right column.
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(east.At(0, i)[c], up.At(15, i)[c], 12) << i;

    CTempFolder temp;
    temp.Write("p.txt",
               "Width = 4\nHeight = 4\nPattern = skycube\nFace = up\nColors = \"0; 0; 0\", \"1; 1; 1\"\n");
    std::vector<uint8_t> tga;
    std::string sError;
    EXPECT_FALSE(DataTool::MakeTga(temp / "p.txt", tga, sError));
    EXPECT_NE(sError.find("Face"), std::string::npos) << sError;
}
