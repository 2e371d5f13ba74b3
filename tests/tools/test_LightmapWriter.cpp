// The data tool's lightmap files: the sun-and-slope shading with terrain shadows, and the sample
// files as the game reads them.

#include "datatool/LightmapWriter.h"
#include "environment/CLightmapStage.h"
#include "environment/LightFileWriter.h"
#include "environment/LightmapsStorage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace DataTool;

namespace
{

// Channel 0 of lumel (x, y) of a stage.
int Lumel(const SLightFileContent& content, int nStage, int x, int y)
{
    const int32_t R = content.GetResolution();
    return content.m_aaLighting[size_t(nStage)][(size_t(y) * R + size_t(x)) * 3];
}

TEST(LightmapWriterTest, SlopesFacingTheSunAreLitAndHillsCastShadows)
{
    // 33 x 33 vertices: a plain at 100 with a wall (grey 250) along x = 20 .. 22.
    const int nSide = 33;
    std::vector<uint8_t> aGrey(size_t(nSide) * nSide, 100);
    for (int nRow = 0; nRow < nSide; ++nRow)
        for (int x = 20; x <= 22; ++x)
            aGrey[size_t(nRow) * nSide + size_t(x)] = 250;
    SLightFileContent content;
    std::string sError;
    ASSERT_TRUE(DescribeAreaLightmaps(aGrey, nSide, 1.0f, 0.5f, content, sError)) << sError;
    ASSERT_EQ(content.GetResolution(), 64);
    ASSERT_EQ(content.m_aStages.size(), 4u);
    // Night (stage 0) is the ambient light alone, the same everywhere.
    EXPECT_EQ(Lumel(content, 0, 5, 30), Lumel(content, 0, 60, 10));
    // Noon on the open plain is brighter than night.
    EXPECT_GT(Lumel(content, 2, 5, 30), Lumel(content, 0, 5, 30) + 50);
    // Morning sun from the east: the wall's east face is lit, its west face and the plain right
    // west of the wall lie in shadow; in the evening the other way round.
    const int nWestOfWall = 2 * 18; // lumels a cell: 2
    const int nEastOfWall = 2 * 25;
    EXPECT_LT(Lumel(content, 1, nWestOfWall, 30), Lumel(content, 1, nEastOfWall, 30));
    EXPECT_GT(Lumel(content, 3, nWestOfWall, 30), Lumel(content, 3, nEastOfWall, 30));
    EXPECT_EQ(Lumel(content, 1, nWestOfWall, 30), Lumel(content, 0, nWestOfWall, 30) - 15);

    EXPECT_FALSE(DescribeAreaLightmaps(std::vector<uint8_t>(30 * 30), 30, 1.0f, 0.5f, content, sError));
}

TEST(LightmapWriterTest, TheSampleFilesLoadInTheGame)
{
    struct SCase
    {
        const char* m_pszFile;
        int m_nStages;
        int32_t m_nResolution;
    } const aCases[] = {{"Misc/LightMinimal.light", 2, 32},
                        {"Areas/TestHills/TestHills.light", 4, 128},
                        {"Areas/CastelonTest/CastelonTest.light", 4, 256}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszFile);
        LightmapsStorage storage;
        ASSERT_TRUE(storage.LoadFile((std::string(CASTELON_TEST_DATA_DIR) + "/" + c.m_pszFile).c_str()));
        EXPECT_EQ(storage.GetStageCount(), c.m_nStages);
        EXPECT_EQ(storage.GetLightmapResolution(), c.m_nResolution);
        uint8_t* pLight = nullptr;
        int32_t nPitch = 0;
        bool bOwned = false;
        const int32_t R = c.m_nResolution;
        EXPECT_TRUE(
            storage.GetStage(c.m_nStages - 1)->GetRaster().ReadRect({0, 0, R, R}, &pLight, &nPitch, &bOwned));
        std::free(pLight);
    }
}

} // namespace
