#include "TerrainFixture.h"
#include "landscape/CLandscapeData.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
class Heights : public TerrainTest
{
protected:
    // 4 x 4 cells of 1 m, 1 cm a unit: flat at 0 but for a peak of 400 at (1, 1), 300 at (4, 2) and
    // 500 at the far corner.
    void MakeSmallTerrain()
    {
        MakeTerrain(2,
                    [](int x, int y)
                    {
                        if (x == 1 && y == 1)
                            return 400;
                        if (x == 4 && y == 2)
                            return 300;
                        return x == 4 && y == 4 ? 500 : 0;
                    });
    }
};

void ExpectVector(const CVector3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}
} // namespace

TEST_F(Heights, GetHeightFollowsTheAlternatingDiagonalsAndTheMapEdges)
{
    MakeSmallTerrain();
    struct SCase
    {
        float x, y, fExpected;
        const char* pszWhat;
    };
    const SCase aCases[] = {
        {0.0f, 0.0f, 0.0f, "origin corner"},
        {1.0f, 1.0f, 4.0f, "a vertex"},
        {0.5f, 0.5f, 2.0f, "on the even cell's diagonal"},
        {0.5f, 0.25f, 1.0f, "even cell below its diagonal"},
        {0.25f, 0.5f, 1.0f, "even cell above its diagonal"},
        {1.5f, 0.25f, 1.0f, "odd cell (1, 0): its diagonal joins (2, 0) and (1, 1)"},
        {1.75f, 0.75f, 1.0f, "odd cell, far triangle"},
        {1.5f, 0.5f, 2.0f, "on the odd cell's diagonal"},
        {4.0f, 2.0f, 3.0f, "far edge: the last cell with a fraction of 1"},
        {4.0f, 3.0f, 0.0f, "far edge between vertices"},
        {4.0f, 4.0f, 5.0f, "far corner"},
        {4.0001f, 2.0f, -1.0f, "just beyond the far edge"},
        {2.0f, 4.0001f, -1.0f, "just beyond the top edge"},
        {-0.0001f, 2.0f, -1.0f, "just before the near edge"},
        {NAN, 1.0f, -1.0f, "not a number"},
    };
    for (const SCase& c : aCases)
        EXPECT_NEAR(m_Landscape.GetHeight(CVector3(c.x, c.y, 0.0f)), c.fExpected, 1e-5f) << c.pszWhat;
}

TEST_F(Heights, BothTrianglesAgreeOnTheDiagonalAndTheScalesApply)
{
    MakeTerrain(3, RandomHills(7), 4, 2.5f, 0.05f);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> along(0.0f, 1.0f);
    for (int i = 0; i < 200; ++i)
    {
        const int ix = static_cast<int>(random() % 8), iy = static_cast<int>(random() % 8);
        const float f = along(random);
        // Points on the cell's diagonal, approached from both sides.
        const bool bOdd = ((ix + iy) & 1) != 0;
        const float fx = static_cast<float>(ix) + f, fy = static_cast<float>(iy) + (bOdd ? 1.0f - f : f);
        const float fOn = m_Landscape.GetHeight(CVector3(fx * 2.5f, fy * 2.5f, 0.0f));
        const float fNear = m_Landscape.GetHeight(CVector3(fx * 2.5f, (fy + 1e-4f) * 2.5f, 0.0f));
        EXPECT_NEAR(fOn, fNear, 0.02f);
    }
    EXPECT_NEAR(m_Landscape.GetHeight(CVector3(5.0f, 7.5f, 0.0f)), HeightAt(2, 3) * 0.05f, 1e-3f);
    EXPECT_FLOAT_EQ(m_Landscape.GetMapSize(), 20.0f);
}

// The query in use against the rule stated one triangle at a time: the same bits everywhere,
// with heights over the whole 16-bit range (slopes and bases that need more than 16 bits), at
// vertices, on cell edges and diagonals, on the far edges and at random points.
// Every query against the one-triangle rule, bit for bit: a lattice through cell corners, edges and
// diagonals, random points and the far edges. Returns the number of points that differ.
int CountQueriesOffTheRule(const CLandscape& landscape, std::mt19937& random)
{
    const float fSize = landscape.GetMapSize(), fStep = fSize / 32.0f;
    std::vector<CVector3> aPoints;
    for (int y = 0; y <= 32; ++y)
        for (int x = 0; x <= 32; ++x)
            aPoints.emplace_back(x * fStep, y * fStep, 0.0f);
    std::uniform_real_distribution<float> place(0.0f, fSize);
    for (int i = 0; i < 20000; ++i)
        aPoints.emplace_back(place(random), place(random), 0.0f);
    for (int i = 0; i < 16; ++i)
        aPoints.emplace_back(fSize, place(random), 0.0f), aPoints.emplace_back(place(random), fSize, 0.0f);
    int nDifferent = 0;
    for (const CVector3& p : aPoints)
    {
        const float fQuery = landscape.GetHeight(p);
        const float fRule = SurfaceHeightAtScalar(p.x * g_fInvGridScale, p.y * g_fInvGridScale);
        if (std::memcmp(&fQuery, &fRule, sizeof fQuery) != 0 && ++nDifferent <= 5)
            ADD_FAILURE() << "at (" << p.x << ", " << p.y << "): " << fQuery << " against " << fRule;
    }
    return nDifferent;
}

TEST_F(Heights, TheQueryGivesTheSameBitsAsTheTriangleRule)
{
    std::mt19937 random(11);
    MakeTerrain(
        4, [&](int, int) { return static_cast<int>(static_cast<int16_t>(random())); }, 4, 1.5f, 0.05f);
    // From the query's cache, then from the grid alone.
    ASSERT_TRUE(TriangleCellsMatchGrid());
    EXPECT_EQ(CountQueriesOffTheRule(m_Landscape, random), 0);
    FreeTriangleCells();
    EXPECT_EQ(CountQueriesOffTheRule(m_Landscape, random), 0);
}

// The cache answers only where its corners are the grid's: a height written behind its back is
// still seen, refreshing the changed rectangle brings the cells back, and the cache follows the
// grid into a snapshot and out again.
TEST_F(Heights, TheQueryCacheNeverAnswersForChangedCells)
{
    std::mt19937 random(12);
    MakeTerrain(
        5, [&](int, int) { return static_cast<int>(random() % 4000) - 2000; }, 4, 2.0f, 0.01f);
    ASSERT_TRUE(TriangleCellsMatchGrid());

    for (int y = 10; y < 14; ++y)
        for (int x = 20; x < 23; ++x)
            g_pHeights[y * g_nHeightSide + x] = static_cast<int16_t>(3000 + x * y);
    g_pHeights[g_nHeightSide * g_nHeightSide - 1] = -32768; // the far corner
    EXPECT_FALSE(TriangleCellsMatchGrid());
    EXPECT_EQ(m_Landscape.GetHeight(CVector3(2.0f * 21.0f, 2.0f * 12.0f, 0.0f)),
              static_cast<float>(3000 + 21 * 12) * 0.01f);
    EXPECT_EQ(CountQueriesOffTheRule(m_Landscape, random), 0);

    UpdateHeightPyramid(20, 10, 23, 14);
    UpdateHeightPyramid(32, 32, 33, 33);
    EXPECT_TRUE(TriangleCellsMatchGrid());
    EXPECT_EQ(CountQueriesOffTheRule(m_Landscape, random), 0);

    CLandscapeData parked;
    g_HeightField.MoveToSnapshot(parked);
    EXPECT_EQ(g_pTriangleCells, nullptr);
    g_HeightField.MoveFromSnapshot(parked);
    EXPECT_TRUE(TriangleCellsMatchGrid());
    EXPECT_EQ(CountQueriesOffTheRule(m_Landscape, random), 0);
}

// Past MAX_TRIANGLE_CELLS a side the grid goes without the cache and the query answers from it.
TEST_F(Heights, LargeGridsGoWithoutTheQueryCache)
{
    std::mt19937 random(13);
    MakeTerrain(
        11, [&](int x, int y) { return (x * 7 + y * 13) % 3000 - 1500; }, 4, 1.0f, 0.01f);
    static_assert(MAX_TRIANGLE_CELLS < 2048);
    EXPECT_EQ(g_pTriangleCells, nullptr);
    EXPECT_FALSE(TriangleCellsMatchGrid());
    EXPECT_EQ(CountQueriesOffTheRule(m_Landscape, random), 0);
}

TEST_F(Heights, NormalsOfFlatGroundSlopesAndPeaks)
{
    CVector3 n;
    m_Landscape.GetNormal(n, CVector3(0.0f, 0.0f, 0.0f));
    ExpectVector(n, 0.0f, 0.0f, 1.0f); // no terrain loaded
    m_Landscape.GetSmoothNormal(n, CVector3(0.0f, 0.0f, 0.0f));
    ExpectVector(n, 0.0f, 0.0f, 1.0f);

    MakeTerrain(3, [](int, int) { return 77; });
    m_Landscape.GetNormal(n, CVector3(3.3f, 5.1f, 0.0f));
    ExpectVector(n, 0.0f, 0.0f, 1.0f);

    // 1 m up per cell along x: a 45-degree slope facing west, everywhere, edges included.
    MakeTerrain(3, [](int x, int) { return 100 * x; });
    const float r = std::sqrt(0.5f);
    for (const CVector3& p : {CVector3(0.2f, 0.7f, 0.0f), CVector3(1.7f, 0.2f, 0.0f),
                              CVector3(8.0f, 8.0f, 0.0f), CVector3(0.0f, 3.5f, 0.0f)})
    {
        m_Landscape.GetNormal(n, p);
        ExpectVector(n, -r, 0.0f, r);
        m_Landscape.GetSmoothNormal(n, p);
        ExpectVector(n, -r, 0.0f, r);
    }
    m_Landscape.GetNormal(n, CVector3(9.0f, 1.0f, 0.0f));
    ExpectVector(n, 0.0f, 0.0f, 1.0f); // outside

    // A lone peak: by symmetry straight up at an even vertex (8 triangles) and an odd one (4).
    MakeTerrain(3, [](int x, int y) { return (x == 2 && y == 2) || (x == 3 && y == 4) ? 500 : 0; });
    g_HeightField.GetVertexNormal(n, 2, 2);
    ExpectVector(n, 0.0f, 0.0f, 1.0f);
    g_HeightField.GetVertexNormal(n, 3, 4);
    ExpectVector(n, 0.0f, 0.0f, 1.0f);
    // Around the peak the triangles tilt away from it.
    m_Landscape.GetNormal(n, CVector3(2.6f, 2.2f, 0.0f));
    EXPECT_GT(n.x, 0.1f);
}

TEST_F(Heights, TheExactRangeIsTheRectanglesVerticesAndThePyramidRangeContainsIt)
{
    float fMin = 0.0f, fMax = 0.0f;
    m_Landscape.GetHeightRange(CVector3(0, 0, 0), CVector3(1, 1, 0), true, fMin, fMax);
    EXPECT_EQ(fMin, -1.0f); // no terrain
    EXPECT_EQ(fMax, -1.0f);

    MakeTerrain(6, RandomHills(11), 3, 2.0f, 0.01f);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-20.0f, 150.0f);
    for (int i = 0; i < 300; ++i)
    {
        CVector3 a(coordinate(random), coordinate(random), 0.0f),
            b(coordinate(random), coordinate(random), 0.0f);
        if (a.x > b.x)
            std::swap(a.x, b.x);
        if (a.y > b.y)
            std::swap(a.y, b.y);
        // The vertices the rectangle reaches: floor of the minimum to ceil of the maximum, clamped.
        const int x0 = std::max(0, static_cast<int>(std::floor(a.x / 2.0f)));
        const int y0 = std::max(0, static_cast<int>(std::floor(a.y / 2.0f)));
        const int x1 = std::min(64, static_cast<int>(std::ceil(b.x / 2.0f)));
        const int y1 = std::min(64, static_cast<int>(std::ceil(b.y / 2.0f)));
        float fExactMin = 0.0f, fExactMax = 0.0f, fPyramidMin = 0.0f, fPyramidMax = 0.0f;
        m_Landscape.GetHeightRange(a, b, true, fExactMin, fExactMax);
        m_Landscape.GetHeightRange(a, b, false, fPyramidMin, fPyramidMax);
        if (x1 < 0 || y1 < 0 || x0 > 64 || y0 > 64)
        {
            EXPECT_EQ(fExactMin, -1.0f);
            EXPECT_EQ(fPyramidMax, -1.0f);
            continue;
        }
        int nMin = 32767, nMax = -32768;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                nMin = std::min(nMin, HeightAt(x, y));
                nMax = std::max(nMax, HeightAt(x, y));
            }
        EXPECT_FLOAT_EQ(fExactMin, nMin * 0.01f) << i;
        EXPECT_FLOAT_EQ(fExactMax, nMax * 0.01f) << i;
        EXPECT_LE(fPyramidMin, fExactMin);
        EXPECT_GE(fPyramidMax, fExactMax);
    }
    // Entirely left of the map, and a one-cell rectangle answered by a whole base block.
    m_Landscape.GetHeightRange(CVector3(-50, 10, 0), CVector3(-2.5f, 20, 0), false, fMin, fMax);
    EXPECT_EQ(fMin, -1.0f);
    EXPECT_EQ(fMax, -1.0f);
    m_Landscape.GetHeightRange(CVector3(0, 0, 0), CVector3(0.5f, 0.5f, 0), false, fMin, fMax);
    const SHeightRange& block = g_HeightPyramid.Entry(3, 0, 0);
    EXPECT_FLOAT_EQ(fMin, block.m_nMin * 0.01f);
    EXPECT_FLOAT_EQ(fMax, block.m_nMax * 0.01f);
}

TEST_F(Heights, GetGridDepthCountsHalvingsToLeavesOfAboutTheSize)
{
    MakeTerrain(
        2, [](int, int) { return 0; }, 4, 250.0f); // a map 1000 m wide
    ASSERT_FLOAT_EQ(m_Landscape.GetMapSize(), 1000.0f);
    const std::pair<float, int> aCases[] = {
        {300.0f, 2},  // 3 leaves, the 100 m rest is more than 30 m: 4
        {333.0f, 2},  // the 1 m rest does not count
        {2000.0f, 0}, // no whole leaf: one
        {16.0f, 6},   // 62 leaves and a rest: 63
        {1000.0f, 0}, {0.0f, 0}, {-5.0f, 0},
    };
    for (const auto& [fSize, nDepth] : aCases)
        EXPECT_EQ(m_Landscape.GetGridDepth(fSize), nDepth) << fSize;
}

TEST_F(Heights, PicturesBecomeHeightsWithTheLastRowAndColumnRepeatedWhenSquare)
{
    const std::vector<uint8_t> tga = MakeTga(4, 4, 8, [](int x, int y) { return uint8_t(x + 10 * y); });
    CTgaImage picture;
    ASSERT_EQ(picture.LoadFromMemory(tga.data(), tga.size()), tgaLOADED);
    ASSERT_TRUE(g_HeightField.CreateFromPicture(2, picture, true));
    EXPECT_EQ(g_nHeightSide, 5);
    EXPECT_EQ(HeightAt(0, 0), -2550);
    EXPECT_EQ(HeightAt(3, 2), (3 + 20) * 20 - 2550);
    EXPECT_EQ(HeightAt(4, 2), HeightAt(3, 2));
    EXPECT_EQ(HeightAt(2, 4), HeightAt(2, 3));
    EXPECT_EQ(HeightAt(4, 4), HeightAt(3, 3));
    // Too small for the grid asked: nothing is made.
    EXPECT_FALSE(g_HeightField.CreateFromPicture(3, picture, false));
    EXPECT_EQ(g_pHeights, nullptr);
}
