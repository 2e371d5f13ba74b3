#include "WorldTestBed.h"
#include "core/ConsoleTestHost.h"
#include "landscape/CHeightField.h"
#include "landscape/LandFile.h"
#include "landscape/TerrainEdits.h"
#include "world/CWorldSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace
{
class WorldTerrain : public testing::Test, public CConsoleTestBase
{
protected:
    WorldTerrain() : m_pBed(std::make_unique<CWorldTestBed>(&Console()))
    {
        Console().Execute("Debug 1");
        m_pBed->LoadSampleArea();
    }

    // Raises or lowers a rectangle as a height morph does: recorded, pyramid updated, the error map
    // rewritten from a local variance.
    static void Edit(std::mt19937& random)
    {
        const int N = g_nHeightCells;
        const int x0 = static_cast<int>(random() % (N + 1)), y0 = static_cast<int>(random() % (N + 1));
        const int x1 = std::min(N + 1, x0 + 1 + static_cast<int>(random() % 20));
        const int y1 = std::min(N + 1, y0 + 1 + static_cast<int>(random() % 20));
        const int nBy = static_cast<int>(random() % 801) - 400;
        ASSERT_TRUE(EditHeights(
            SIntRect{x0, y0, x1, y1}, [nBy](int, int, int h) { return h + nBy; }, g_LandHeader.m_nPageLevel));
    }

    std::unique_ptr<CWorldTestBed> m_pBed;
};
} // namespace

TEST_F(WorldTerrain, TheSelfChecksPassAfterRandomEditsAndCatchAnUnrecordedOne)
{
    ASSERT_TRUE(m_pBed->m_World.IsLoaded());
    EXPECT_EQ(RunLine("CheckAABBs"), "Success.\n");
    EXPECT_EQ(RunLine("CheckVariance"), "Success.\n");
    // The sample area's lightmaps are loaded with it, computed by the game itself; the stage shown
    // first is the night's, when the sky gives no light, so the bed without a sky computes the same:
    // the ambient light alone.
    EXPECT_EQ(RunLine("CheckLightmap"), "Success.\n");
    std::mt19937 random(42);
    for (int i = 0; i < 30; ++i)
        Edit(random);
    EXPECT_EQ(RunLine("CheckAABBs"), "Success.\n");
    EXPECT_EQ(RunLine("CheckVariance"), "Success.\n");

    // A height changed behind the pyramid's and the error map's back is found by both.
    int16_t* p = nullptr;
    int32_t nStride = 0;
    GetHeightFieldPointer(37, 91, p, nStride);
    *p = static_cast<int16_t>(*p + 3000);
    EXPECT_EQ(RunLine("CheckAABBs"), "Failure.\n");
    EXPECT_EQ(RunLine("CheckVariance"), "Failure.\n");
}

TEST_F(WorldTerrain, TheSampleAreaHasHillsAValleyAndAPlainAndTheSnapshotKeepsThem)
{
    const CLandscape& landscape = *m_pBed->m_World.m_pLandscape;
    ASSERT_FLOAT_EQ(landscape.GetMapSize(), 1024.0f);
    const float fPlain = landscape.GetHeight(CVector3(900, 200, 0));
    EXPECT_NEAR(landscape.GetHeight(CVector3(950, 120, 0)), fPlain, 0.01f); // flat in the east
    EXPECT_GT(landscape.GetHeight(CVector3(568, 504, 0)), fPlain + 15.0f);  // the hill under the start
    EXPECT_LT(landscape.GetHeight(CVector3(400, 270, 0)), fPlain - 10.0f);  // the valley
    CVector3 n;
    landscape.GetNormal(n, CVector3(512, 512, 0));
    EXPECT_LT(n.z, 0.999f); // the start place is on a slope

    const float fHill = landscape.GetHeight(CVector3(568, 504, 0));
    auto pSnapshot = std::make_unique<CWorldSnapshot>();
    m_pBed->m_World.StoreSnapshot(pSnapshot.get());
    EXPECT_EQ(landscape.GetHeight(CVector3(568, 504, 0)), -1.0f);
    m_pBed->m_World.RestoreSnapshot(pSnapshot.get());
    EXPECT_EQ(landscape.GetHeight(CVector3(568, 504, 0)), fHill);
    EXPECT_EQ(RunLine("CheckAABBs"), "Success.\n");
}
