// The quadtree tessellation and the fan table: the fans of each mask, the split test's boundary,
// the camera cell clamp, the view test's extremes, the zoom check and the frames that cannot lock
// their buffers.

#include "TessellateFixture.h"

#include "landscape/CErrorMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{

struct SFanCase
{
    uint32_t m_nMask;
    bool m_bMidpoints;                 // all four midpoints exist
    std::vector<std::vector<int>> m_a; // expected fans; C = 100, corners 1 ... 4, midpoints 10 ... 13
};

TEST(FanTable, FansOfEachMask)
{
    const uint16_t awCorner[4] = {1, 2, 3, 4};
    const uint16_t awAll[4] = {10, 11, 12, 13};
    const uint16_t awNone[4] = {0, 0, 0, 0};
    const SFanCase aCases[] = {
        // No quadrant left out: the four corners and c0 again (4 triangles), with every midpoint
        // between them (8 triangles).
        {0, false, {{100, 1, 2, 3, 4, 1}}},
        {0, true, {{100, 1, 12, 2, 11, 3, 13, 4, 10, 1}}},
        // The two covered quadrants touch only at the centre: two fans of two triangles.
        {6, true, {{100, 10, 1, 12}, {100, 11, 3, 13}}},
        {9, true, {{100, 13, 4, 10}, {100, 12, 2, 11}}},
        // One quadrant covered: a fan from midpoint to midpoint.
        {7, true, {{100, 11, 3, 13}}},
        {11, true, {{100, 13, 4, 10}}},
        {13, true, {{100, 12, 2, 11}}},
        {14, true, {{100, 10, 1, 12}}},
        // Midpoints between covered quadrants only where they exist.
        {1, false, {{100, 2, 3, 4}}},
        {1, true, {{100, 12, 2, 11, 3, 13, 4, 10}}},
        {12, true, {{100, 10, 1, 12, 2, 11}}},
        {15, true, {}},
    };
    for (const SFanCase& c : aCases)
    {
        uint16_t awOut[10];
        int anLength[2];
        const int nFans =
            BuildNodeFans(c.m_nMask, 100, awCorner, c.m_bMidpoints ? awAll : awNone, awOut, anLength);
        ASSERT_EQ(nFans, static_cast<int>(c.m_a.size())) << "mask " << c.m_nMask;
        const uint16_t* p = awOut;
        for (int f = 0; f < nFans; ++f)
        {
            const std::vector<int> aFan(p, p + anLength[f]);
            EXPECT_EQ(aFan, c.m_a[f]) << "mask " << c.m_nMask << " fan " << f;
            p += anLength[f];
        }
    }
}

TEST(FanTable, AMissingOuterMidpointNeverBecomesVertexZero)
{
    // Mask 7 borders left-out quadrants at m1 and m3; without them no triangle is left.
    const uint16_t awCorner[4] = {1, 2, 3, 4};
    const uint16_t awMid[4] = {0, 0, 0, 0};
    uint16_t awOut[10];
    int anLength[2];
    EXPECT_EQ(BuildNodeFans(7, 100, awCorner, awMid, awOut, anLength), 0);
    const uint16_t awOne[4] = {0, 11, 0, 0};
    ASSERT_EQ(BuildNodeFans(7, 100, awCorner, awOne, awOut, anLength), 1);
    EXPECT_EQ(std::vector<int>(awOut, awOut + anLength[0]), (std::vector<int>{100, 11, 3}));
}

TEST(CameraCell, ClampKeepsTheSplitTestIn31Bits)
{
    EXPECT_EQ(GetCameraClampMargin(256), 2640);
    EXPECT_EQ(GetCameraClampMargin(2048), 848);
    EXPECT_EQ(GetCameraClampMargin(4096), 0);
    EXPECT_EQ(GetCameraClampMargin(32768), 0);
    struct SCase
    {
        float m_fCells;
        int32_t N, m_nExpected;
    } aCases[] = {
        {2.5f, 256, 3},      {2.49f, 256, 2},        {-3.7f, 256, -3},      {-0.6f, 256, 0},
        {1.0e9f, 256, 2896}, {-1.0e9f, 256, -2640},  {5000.0f, 4096, 4096}, {-5.0f, 4096, 0},
        {NAN, 256, 0},       {INFINITY, 2048, 2896},
    };
    for (const SCase& c : aCases)
    {
        EXPECT_EQ(ClampCameraCell(c.m_fCells, c.N, GetCameraClampMargin(c.N)), c.m_nExpected)
            << c.m_fCells << " on " << c.N;
    }
}

// A flat 16-cell map refined by distance from its root (P = n): every vertex has error code 0.
class SplitTestTest : public TessellateTest
{
protected:
    void SetUp() override
    {
        TessellateTest::SetUp();
        MakeMeshTerrain(4, 4, [](int, int) { return 0; });
    }
};

TEST_F(SplitTestTest, BoundaryOfTheSplitDistance)
{
    // Quadrant 0's centre is (4, 4); the camera stands one cell from it, every other tested vertex
    // is at least five cells away.
    SetOpenView(CVector3(5.0f, 4.0f, 10.0f));
    struct SCase
    {
        int32_t m_nTable;
        bool m_bSplit;
    } aCases[] = {{128, false}, {129, true}, {0, false}, {2147483647, true}};
    for (const SCase& c : aCases)
    {
        g_aSplitDistance[0] = c.m_nTable;
        m_Landscape.Tessellate();
        const STerrainNode& root = g_aTerrainNodes[ROOT_NODE];
        EXPECT_EQ(root.m_awChild[0] >= FIRST_NODE_RECORD, c.m_bSplit) << c.m_nTable;
        if (c.m_nTable != 2147483647)
            for (int k = 1; k < 4; ++k)
            {
                EXPECT_LT(root.m_awChild[k], CHILD_OUTSIDE) << c.m_nTable;
            }
    }
    // A table value of 2147483647 splits at any distance: the whole map down to single cells.
    g_aSplitDistance[0] = 2147483647;
    SetOpenView(CVector3(-1.0e6f, -1.0e6f, 10.0f));
    m_Landscape.Tessellate();
    EXPECT_EQ(g_nVertexCount, 17 * 17);
}

TEST_F(SplitTestTest, NothingSplitsForViewAloneWhenTheRootIsThePage)
{
    g_aSplitDistance[0] = 0;
    SetOpenView(CVector3(8.0f, 8.0f, 10.0f));
    m_Landscape.Tessellate();
    EXPECT_EQ(g_nNextNode, ROOT_NODE + 1);
    EXPECT_EQ(g_nVertexCount, 5);
    m_Landscape.EmitMesh();
    EXPECT_EQ(g_nFanCount, 1);
    EXPECT_EQ(g_nIndexCount, 6);
    EXPECT_EQ(g_nPageSwitchCount, 1);
    EXPECT_EQ(g_aPageSwitches[0].m_nFan, 0);
    EXPECT_EQ(g_aPageSwitches[1].m_nFan, 1);
}

TEST_F(SplitTestTest, CameraCellRoundsAndClamps)
{
    g_aSplitDistance[0] = 0;
    struct SCase
    {
        float x, y;
        int32_t cx, cy;
    } aCases[] = {{2.5f, -3.7f, 3, -3}, {1.0e7f, -1.0e7f, 16 + 2880, -2880}, {8.49f, 8.5f, 8, 9}};
    for (const SCase& c : aCases)
    {
        SetOpenView(CVector3(c.x, c.y, 3.0f));
        m_Landscape.Tessellate();
        EXPECT_EQ(g_nCameraCellX, c.cx);
        EXPECT_EQ(g_nCameraCellY, c.cy);
    }
}

TEST_F(SplitTestTest, SplitTableFollowsTheZoomBeyondATolerance)
{
    static float s_fZoom = 1.0f;
    g_LandscapeLinks.pfnGetCameraZoom = [] { return s_fZoom; };
    s_fZoom = 1.0f;
    m_Landscape.RecomputeParameters();
    SetOpenView(CVector3(8.0f, 8.0f, 10.0f));
    g_aSplitDistance[7] = 12345;
    s_fZoom = 1.0009f;
    m_Landscape.Tessellate();
    EXPECT_EQ(g_aSplitDistance[7], 12345);
    s_fZoom = 1.002f;
    m_Landscape.Tessellate();
    EXPECT_NE(g_aSplitDistance[7], 12345);
    EXPECT_FLOAT_EQ(m_Landscape.m_fCameraZoom, 1.002f);
}

TEST_F(TessellateTest, ARootWhollyOutsideTheViewKeepsOnlyTheFixedVertices)
{
    MakeMeshTerrain(6, 4, RandomHills(3), 2);
    // Every plane has the whole terrain on its outer side.
    g_TestView.m_bValid = true;
    g_TestView.m_vCamera = CVector3(32.0f, 32.0f, 100.0f);
    for (SPlane& plane : g_TestView.m_aPlanes)
    {
        plane.m_vNormal = CVector3(0.0f, 0.0f, 1.0f);
        plane.m_fDist = -1.0e6f;
    }
    RunFrame();
    EXPECT_EQ(g_nVertexCount, 5);
    EXPECT_EQ(g_nNextNode, ROOT_NODE + 1);
    for (uint16_t wCode : g_aTerrainNodes[ROOT_NODE].m_awChild)
    {
        EXPECT_EQ(wCode, CHILD_OUTSIDE);
    }
    EXPECT_EQ(g_nFanCount, 0);
    EXPECT_EQ(g_nIndexCount, 0);
}

TEST_F(TessellateTest, TheFixedVerticesOpenEveryFrame)
{
    MakeMeshTerrain(
        5, 3, [](int x, int y) { return x * 10 + y; }, 2);
    SetTestCamera(CVector3(3.0f, 4.0f, 20.0f), 0.7f, -0.5f);
    RunFrame();
    const std::vector<CVector3> aVertices = ReadVertices();
    ASSERT_GE(aVertices.size(), 5u);
    const float aExpected[5][3] = {{16, 16, 176}, {0, 0, 0}, {32, 0, 320}, {32, 32, 352}, {0, 32, 32}};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(aVertices[i].x, aExpected[i][0]) << i;
        EXPECT_EQ(aVertices[i].y, aExpected[i][1]) << i;
        EXPECT_EQ(aVertices[i].z, aExpected[i][2]) << i;
    }
    // Every vertex carries its grid height.
    for (const CVector3& v : aVertices)
    {
        EXPECT_EQ(v.z, v.x * 10 + v.y);
    }
    EXPECT_EQ(g_pVertexWrite, nullptr);
    EXPECT_EQ(m_Landscape.m_bPositionBufferLocked, 0);
}

TEST_F(TessellateTest, ACulledQuadrantStillGetsTheMidpointItsSiblingNeeds)
{
    // P = n: no view splits and no distance splits (table 0), so only culled steps make midpoints.
    MakeMeshTerrain(
        4, 4, [](int, int) { return 0; }, 1);
    for (int32_t& nValue : g_aSplitDistance)
        nValue = 0;
    // Only x < 8 is in view: quadrants 1 and 3 are outside, 0 and 2 inside.
    SetOpenView(CVector3(4.0f, 8.0f, 10.0f));
    g_TestView.m_aPlanes[0].m_vNormal = CVector3(1.0f, 0.0f, 0.0f);
    g_TestView.m_aPlanes[0].m_fDist = 7.5f;
    m_Landscape.Tessellate();
    const STerrainNode& root = g_aTerrainNodes[ROOT_NODE];
    EXPECT_EQ(root.m_awChild[1], CHILD_OUTSIDE);
    EXPECT_EQ(root.m_awChild[3], CHILD_OUTSIDE);
    // The min-y and max-y edges are shared by a culled and an in-view quadrant: midpoints; the
    // max-x edge lies between two culled quadrants: none.
    EXPECT_NE(root.m_awEdgeVertex[2], 0);
    EXPECT_NE(root.m_awEdgeVertex[3], 0);
    EXPECT_EQ(root.m_awEdgeVertex[1], 0);
    m_Landscape.EmitMesh();
    // Mask 10: C, m3, c3, [m0], c0, m2.
    ASSERT_EQ(g_nFanCount, 1);
    EXPECT_EQ(g_nIndexCount, 5);
}

TEST_F(TessellateTest, AFrameThatCannotLockItsBuffersDrawsNoTerrain)
{
    MakeMeshTerrain(5, 3, RandomHills(5), 2);
    SetOpenView(CVector3(16.0f, 16.0f, 10.0f));
    RunFrame();
    ASSERT_GT(g_nFanCount, 0);
    // Without a device the landscape has no buffers to lock.
    m_Landscape.SetDevice(nullptr, false);
    RunFrame();
    EXPECT_EQ(g_nVertexCount, 0);
    EXPECT_EQ(g_nFanCount, 0);
    EXPECT_EQ(g_nIndexCount, 0);
    EXPECT_EQ(g_aFanStart[0], 0);
    EXPECT_EQ(g_nPageSwitchCount, 0);
    EXPECT_EQ(g_aPageSwitches[0].m_nFan, 0);
    EXPECT_EQ(g_nTileSwitchCount, 0);
    for (uint16_t wCode : g_aTerrainNodes[ROOT_NODE].m_awChild)
    {
        EXPECT_EQ(wCode, CHILD_OUTSIDE);
    }
    EXPECT_EQ(g_pVertexWrite, nullptr);
    EXPECT_EQ(m_Landscape.m_bPositionBufferLocked, 0);
}

TEST_F(TessellateTest, NothingHappensWithoutATerrain)
{
    MakeMeshTerrain(5, 3, RandomHills(5), 2);
    SetOpenView(CVector3(16.0f, 16.0f, 10.0f));
    RunFrame();
    const int32_t nFans = g_nFanCount;
    const int32_t nVertices = g_nVertexCount;
    m_Landscape.m_bLoaded = 0;
    SetOpenView(CVector3(0.0f, 0.0f, 10.0f));
    RunFrame();
    EXPECT_EQ(g_nFanCount, nFans);
    EXPECT_EQ(g_nVertexCount, nVertices);
}

TEST_F(TessellateTest, TheSplitTestHoldsOnMapsWiderThanTheClampCovers)
{
    // On 4096 cells the camera is not kept near the map (K = 0), and 128 (dx^2 + dy^2) of a far
    // quadrant passes 2^31: the test must still see it as far, not wrap around to near.
    MakeMeshTerrain(
        12, 12, [](int, int) { return 0; }, 6);
    for (int32_t& nValue : g_aSplitDistance)
        nValue = 2147483646;
    SetOpenView(CVector3(0.0f, 0.0f, 10.0f));
    m_Landscape.Tessellate();
    const STerrainNode& root = g_aTerrainNodes[ROOT_NODE];
    // Quadrant 0's centre (1024, 1024) is near enough; quadrant 3's (3072, 3072) is not.
    EXPECT_GE(root.m_awChild[0], FIRST_NODE_RECORD);
    EXPECT_LT(root.m_awChild[3], CHILD_OUTSIDE);
}

} // namespace

TEST_F(TessellateTest, BuffersGrowToTheFramesMeshAndKeepTheirSize)
{
    // A flat 128-cell map split down to single cells: more vertices and indices than the buffers
    // start with.
    MakeMeshTerrain(7, 4, [](int, int) { return 0; });
    const uint32_t nFirstVertices = m_Landscape.m_nPositionCapacity;
    const uint32_t nFirstIndices = m_Landscape.m_nIndexCapacity;
    std::fill(std::begin(g_aSplitDistance), std::end(g_aSplitDistance), 2147483647);
    SetOpenView(CVector3(-1.0e6f, -1.0e6f, 10.0f));
    RunFrame();
    ASSERT_EQ(g_nVertexCount, 129 * 129);
    ASSERT_GT(static_cast<uint32_t>(g_nVertexCount), nFirstVertices);
    ASSERT_GT(static_cast<uint32_t>(g_nIndexCount), nFirstIndices);
    EXPECT_GE(m_Landscape.m_nPositionCapacity, static_cast<uint32_t>(g_nVertexCount));
    EXPECT_GE(m_Landscape.m_nIndexCapacity, static_cast<uint32_t>(g_nIndexCount));
    // What reached the buffers is the whole mesh: every cell covered by two triangles' area.
    int64_t nArea = 0;
    for (const SMeshTriangle& t : ReadTriangles())
        nArea += std::abs(TwiceArea(t));
    EXPECT_EQ(nArea, 2 * 128 * 128);

    // A small mesh afterwards goes into the same, larger buffers.
    const uint32_t nGrownVertices = m_Landscape.m_nPositionCapacity;
    std::fill(std::begin(g_aSplitDistance), std::end(g_aSplitDistance), 0);
    RunFrame();
    ASSERT_LT(static_cast<uint32_t>(g_nVertexCount), nFirstVertices);
    EXPECT_EQ(m_Landscape.m_nPositionCapacity, nGrownVertices);
    const std::vector<CVector3> aVertices = ReadVertices();
    ASSERT_FALSE(aVertices.empty());
    EXPECT_FLOAT_EQ(aVertices[0].x, 64.0f);
    EXPECT_FLOAT_EQ(aVertices[0].y, 64.0f);

    // A device reset makes them again at the grown size.
    m_Landscape.OnDeviceLost();
    m_Landscape.OnDeviceReset();
    D3DVERTEXBUFFER_DESC desc = {};
    ASSERT_NE(m_Landscape.m_pPositionBuffer, nullptr);
    m_Landscape.m_pPositionBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Size, nGrownVertices * sizeof(CVector3));
}
