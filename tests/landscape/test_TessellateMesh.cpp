// The frame's mesh as a whole over random camera poses: watertight and crack-free, every fan in its
// texture tile and lightmap page, the switch lists and the node-to-fan table consistent, the
// software path's output vertices equal to the hardware path's mesh, and the capacities kept.

#include "TessellateFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{

using SEdge = std::pair<SGridPoint, SGridPoint>;

SEdge MakeEdge(SGridPoint a, SGridPoint b)
{
    return a < b ? SEdge{a, b} : SEdge{b, a};
}

int32_t Gcd(int32_t a, int32_t b)
{
    a = std::abs(a);
    b = std::abs(b);
    while (b != 0)
    {
        const int32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Checks the triangles of a frame: each turns anticlockwise seen from above and has an area, no
// edge is used by more than two triangles nor twice in the same direction, and no vertex of the
// mesh lies inside an edge (a T-junction, where the ground would crack). With bWholeMap every
// edge inside the map is used exactly twice and the triangles cover the map exactly.
void CheckMesh(const std::vector<SMeshTriangle>& aTriangles, int32_t N, bool bWholeMap,
               const std::string& what)
{
    std::map<SEdge, int> edges;
    std::set<std::pair<SGridPoint, SGridPoint>> directed;
    std::set<SGridPoint> points;
    int64_t nArea = 0;
    for (const SMeshTriangle& t : aTriangles)
    {
        const int64_t nTwice = TwiceArea(t);
        ASSERT_GT(nTwice, 0) << what << ": fan " << t.nFan << " has a triangle turning the wrong way or flat";
        nArea += nTwice;
        const SGridPoint p[3] = {t.a, t.b, t.c};
        for (int i = 0; i < 3; ++i)
        {
            ++edges[MakeEdge(p[i], p[(i + 1) % 3])];
            ASSERT_TRUE(directed.insert({p[i], p[(i + 1) % 3]}).second) << what << ": overlapping triangles";
            points.insert(p[i]);
        }
    }
    for (const auto& [edge, nCount] : edges)
    {
        ASSERT_LE(nCount, 2) << what;
        const bool bBorder = (edge.first.x == edge.second.x && (edge.first.x == 0 || edge.first.x == N)) ||
                             (edge.first.y == edge.second.y && (edge.first.y == 0 || edge.first.y == N));
        if (bWholeMap)
        {
            ASSERT_EQ(nCount, bBorder ? 1 : 2) << what << ": edge (" << edge.first.x << ", " << edge.first.y
                                               << ")-(" << edge.second.x << ", " << edge.second.y << ")";
        }
        // No used vertex strictly inside the edge.
        const int32_t dx = edge.second.x - edge.first.x;
        const int32_t dy = edge.second.y - edge.first.y;
        const int32_t g = Gcd(dx, dy);
        for (int32_t i = 1; i < g; ++i)
        {
            const SGridPoint inner{edge.first.x + dx / g * i, edge.first.y + dy / g * i};
            ASSERT_EQ(points.count(inner), 0u)
                << what << ": T-junction at (" << inner.x << ", " << inner.y << ")";
        }
    }
    if (bWholeMap)
    {
        EXPECT_EQ(nArea, 2 * static_cast<int64_t>(N) * N) << what;
    }
}

// Every midpoint is shared by the same-level neighbour across its edge, links are mutual, and no
// edge of a drawn quadrant faces a coarser neighbour through a vertex that neighbour lacks.
void CheckTree(const std::string& what)
{
    for (int32_t i = FIRST_NODE_RECORD; i < g_nNextNode; ++i)
    {
        const STerrainNode& a = g_aTerrainNodes[i];
        for (int e = 0; e < 4; ++e)
        {
            const uint16_t wOther = a.m_awNeighbour[e];
            if (wOther == 0)
                continue;
            ASSERT_GE(wOther, FIRST_NODE_RECORD) << what;
            ASSERT_LT(wOther, g_nNextNode) << what;
            const STerrainNode& m = g_aTerrainNodes[wOther];
            if (m.m_awNeighbour[e ^ 1] == i)
            {
                EXPECT_EQ(m.m_awEdgeVertex[e ^ 1], a.m_awEdgeVertex[e])
                    << what << ": node " << i << " edge " << e;
            }
            else
                // A coarser neighbour: the edge has no midpoint (one would have split it).
                EXPECT_EQ(a.m_awEdgeVertex[e], 0) << what << ": node " << i << " edge " << e;
        }
        for (uint16_t wCode : a.m_awChild)
            if (wCode >= FIRST_NODE_RECORD)
            {
                ASSERT_LT(wCode, g_nNextNode) << what;
            }
    }
}

// The draw lists: fans follow each other in the index buffer; each switch list increases strictly
// and closes with the fan count; every fan belongs to exactly one node's entry.
void CheckLists(const std::string& what)
{
    EXPECT_EQ(g_aFanStart[0], 0) << what;
    for (int32_t f = 0; f < g_nFanCount; ++f)
    {
        ASSERT_GE(g_aFanStart[f + 1] - g_aFanStart[f], 3) << what;
    }
    EXPECT_EQ(g_aFanStart[g_nFanCount], g_nIndexCount) << what;
    for (int32_t i = 0; i < g_nPageSwitchCount; ++i)
    {
        ASSERT_LT(g_aPageSwitches[i].m_nFan, g_aPageSwitches[i + 1].m_nFan) << what << " page record " << i;
    }
    EXPECT_EQ(g_aPageSwitches[g_nPageSwitchCount].m_nFan, g_nFanCount) << what;
    for (int32_t i = 0; i < g_nTileSwitchCount; ++i)
    {
        ASSERT_LT(g_aTileSwitches[i].m_wFan, g_aTileSwitches[i + 1].m_wFan) << what << " tile record " << i;
    }
    EXPECT_EQ(g_aTileSwitches[g_nTileSwitchCount].m_wFan, g_nFanCount) << what;
    // Above the page level every quadrant in view is split, so the first fan comes with a page,
    // unless the node budget stopped those splits.
    if (g_nFanCount > 0 && g_nPageSwitchCount > 0 && (g_dwMeshLimits & MESH_LIMIT_NODES) == 0)
    {
        EXPECT_EQ(g_aPageSwitches[0].m_nFan, 0) << what;
    }

    std::vector<int> aOwners(static_cast<size_t>(g_nFanCount), 0);
    for (int32_t i = FIRST_NODE_RECORD; i < g_nNextNode; ++i)
    {
        const STerrainNode& a = g_aTerrainNodes[i];
        if (std::none_of(a.m_awChild, a.m_awChild + 4, [](uint16_t c) { return c < CHILD_OUTSIDE; }))
            continue;
        const int32_t nFirst = GetNodeFirstFan(static_cast<uint16_t>(i));
        for (int32_t f = nFirst; f < nFirst + GetNodeFanCount(static_cast<uint16_t>(i)); ++f)
        {
            ASSERT_LT(f, g_nFanCount) << what;
            ++aOwners[static_cast<size_t>(f)];
        }
    }
    for (int32_t f = 0; f < g_nFanCount; ++f)
    {
        ASSERT_EQ(aOwners[static_cast<size_t>(f)], 1) << what << ": fan " << f;
    }
}

// Every fan lies inside the tile and the page in effect for it (fans before the first tile record,
// over ground no tile level covers, have no tile).
void CheckSwitchAreas(const std::vector<SMeshTriangle>& aTriangles, const std::string& what)
{
    std::vector<std::array<int32_t, 4>> aPageOf(static_cast<size_t>(g_nFanCount));
    std::vector<std::array<int32_t, 4>> aTileOf(static_cast<size_t>(g_nFanCount), {0, 0, 1 << 30, 1 << 30});
    const int32_t nPage = 1 << g_wPageLevel;
    for (int32_t i = 0; i < g_nPageSwitchCount; ++i)
        for (int32_t f = g_aPageSwitches[i].m_nFan; f < g_aPageSwitches[i + 1].m_nFan; ++f)
            aPageOf[static_cast<size_t>(f)] = {
                g_aPageSwitches[i].m_nX * nPage, g_aPageSwitches[i].m_nY * nPage,
                (g_aPageSwitches[i].m_nX + 1) * nPage, (g_aPageSwitches[i].m_nY + 1) * nPage};
    for (int32_t i = 0; i < g_nTileSwitchCount; ++i)
    {
        const STileSwitch& s = g_aTileSwitches[i];
        const int32_t nSide = 1 << s.m_wLevel;
        for (int32_t f = s.m_wFan; f < g_aTileSwitches[i + 1].m_wFan; ++f)
            aTileOf[static_cast<size_t>(f)] = {s.m_wX * nSide, s.m_wY * nSide, (s.m_wX + 1) * nSide,
                                               (s.m_wY + 1) * nSide};
    }
    auto inside = [](const std::array<int32_t, 4>& r, SGridPoint p)
    { return r[0] <= p.x && p.x <= r[2] && r[1] <= p.y && p.y <= r[3]; };
    for (const SMeshTriangle& t : aTriangles)
        for (SGridPoint p : {t.a, t.b, t.c})
        {
            ASSERT_TRUE(inside(aPageOf[static_cast<size_t>(t.nFan)], p))
                << what << ": fan " << t.nFan << " page";
            if (g_nTileSwitchCount > 0 && t.nFan >= g_aTileSwitches[0].m_wFan)
            {
                ASSERT_TRUE(inside(aTileOf[static_cast<size_t>(t.nFan)], p))
                    << what << ": fan " << t.nFan << " tile";
            }
        }
}

struct SPose
{
    CVector3 m_vEye;
    float m_fYaw;
    float m_fPitch;
};

SPose RandomPose(std::mt19937& random, float fSize)
{
    std::uniform_real_distribution<float> place(-0.3f * fSize, 1.3f * fSize);
    std::uniform_real_distribution<float> height(2.0f, 0.8f * fSize);
    std::uniform_real_distribution<float> yaw(-3.14159f, 3.14159f);
    std::uniform_real_distribution<float> pitch(-1.5f, 0.3f);
    return {CVector3(place(random), place(random), height(random)), yaw(random), pitch(random)};
}

class TessellateMeshTest : public TessellateTest
{
protected:
    // Frames over random poses on a 64-cell map with texture tiles: the mesh, the tree and the lists
    // checked for each; bWholeMap sees the whole map from each pose.
    void RunPoses(bool bSoftware, bool bWholeMap, int nPageLevel, uint32_t nSeed, int nPoses)
    {
        CreateDevice(bSoftware);
        MakeMeshTerrain(6, nPageLevel, RandomHills(nSeed), 2);
        LoadTiles();
        std::mt19937 random(nSeed);
        for (int i = 0; i < nPoses; ++i)
        {
            const SPose pose = RandomPose(random, 64.0f);
            if (bWholeMap)
                SetOpenView(pose.m_vEye);
            else
                SetTestCamera(pose.m_vEye, pose.m_fYaw, pose.m_fPitch);
            RunFrame();
            const std::string what = "pose " + std::to_string(i);
            ASSERT_EQ(g_dwMeshLimits, 0u) << what;
            const std::vector<SMeshTriangle> aTriangles = ReadTriangles();
            ASSERT_NO_FATAL_FAILURE(CheckMesh(aTriangles, 64, bWholeMap, what));
            ASSERT_NO_FATAL_FAILURE(CheckTree(what));
            ASSERT_NO_FATAL_FAILURE(CheckLists(what));
            ASSERT_NO_FATAL_FAILURE(CheckSwitchAreas(aTriangles, what));
            if (bSoftware)
            {
                ASSERT_NO_FATAL_FAILURE(CheckOutputVertices(what));
            }
        }
    }

    // Software processing: every output vertex carries the coordinates of the tile and page of the
    // fans that use it, and the remap records are all 0xFF again.
    void CheckOutputVertices(const std::string& what)
    {
        const std::vector<CVector3> aPositions = ReadVertices();
        const std::vector<STransformedVertex> aTransformed = ReadTransformed();
        const std::vector<uint16_t> aIndices = ReadIndices();
        const float fPage = static_cast<float>(1 << g_wPageLevel);
        int32_t nPage = 0;
        int32_t nTile = 0;
        for (int32_t f = 0; f < g_nFanCount; ++f)
        {
            while (g_aPageSwitches[nPage + 1].m_nFan <= f)
                ++nPage;
            while (g_nTileSwitchCount > 0 && g_aTileSwitches[nTile + 1].m_wFan <= f)
                ++nTile;
            const STileSwitch& tile = g_aTileSwitches[nTile];
            const float fTile = static_cast<float>(1 << tile.m_wLevel);
            for (int32_t i = g_aFanStart[f]; i < g_aFanStart[f + 1]; ++i)
            {
                const uint16_t w = aIndices[static_cast<size_t>(i)];
                ASSERT_LT(w, aPositions.size()) << what;
                const CVector3& p = aPositions[w];
                const STransformedVertex& t = aTransformed[w];
                if (g_nTileSwitchCount > 0 && f >= g_aTileSwitches[0].m_wFan)
                {
                    ASSERT_FLOAT_EQ(t.m_fU1, (p.x - tile.m_wX * fTile) / fTile) << what;
                    ASSERT_FLOAT_EQ(t.m_fV1, (p.y - tile.m_wY * fTile) / fTile) << what;
                }
                const float fMargin = 1.0f / fPage;
                const float fScale = (fPage - 2.0f) / (fPage * fPage);
                ASSERT_NEAR(t.m_fU2, fMargin + (p.x - g_aPageSwitches[nPage].m_nX * fPage) * fScale, 1e-6f)
                    << what;
                ASSERT_NEAR(t.m_fV2, fMargin + (p.y - g_aPageSwitches[nPage].m_nY * fPage) * fScale, 1e-6f)
                    << what;
            }
        }
        for (int32_t i = 0; i < g_nTessellationVertexCount; ++i)
        {
            const SVertexRemap& r = g_pVertexRemap[i];
            ASSERT_TRUE(r.m_dwPageStamp == 0xFFFFFFFFu && r.m_dwTileStamp == 0xFFFFFFFFu &&
                        r.m_wTileLevel == 0xFFFF && r.m_wOutputVertex == 0xFFFF)
                << what << ": remap " << i;
        }
    }
};

TEST_F(TessellateMeshTest, WholeMapIsWatertightFromAnyCamera)
{
    RunPoses(false, true, 4, 11, 40);
}

TEST_F(TessellateMeshTest, ViewsAreCrackFreeAndListsConsistent)
{
    RunPoses(false, false, 4, 12, 60);
}

TEST_F(TessellateMeshTest, RootAsThePageAndSmallPages)
{
    RunPoses(false, false, 6, 13, 20);
    RunPoses(false, false, 2, 14, 20);
}

TEST_F(TessellateMeshTest, SoftwareProcessingCopiesVerticesPerTileAndPage)
{
    RunPoses(true, false, 4, 15, 30);
    RunPoses(true, true, 3, 16, 10);
}

TEST_F(TessellateMeshTest, SoftwareAndHardwareProcessingDrawTheSameMesh)
{
    MakeMeshTerrain(6, 4, RandomHills(21), 2);
    LoadTiles();
    std::mt19937 random(21);
    for (int i = 0; i < 10; ++i)
    {
        const SPose pose = RandomPose(random, 64.0f);
        SetTestCamera(pose.m_vEye, pose.m_fYaw, pose.m_fPitch);
        CreateDevice(false);
        RunFrame();
        std::vector<SMeshTriangle> aHardware = ReadTriangles();
        const int32_t nHardwareFans = g_nFanCount;
        CreateDevice(true);
        RunFrame();
        std::vector<SMeshTriangle> aSoftware = ReadTriangles();
        EXPECT_EQ(g_nFanCount, nHardwareFans);
        ASSERT_EQ(aSoftware.size(), aHardware.size());
        for (size_t t = 0; t < aSoftware.size(); ++t)
        {
            ASSERT_TRUE(aSoftware[t].a == aHardware[t].a && aSoftware[t].b == aHardware[t].b &&
                        aSoftware[t].c == aHardware[t].c)
                << "pose " << i << " triangle " << t;
        }
    }
}

TEST_F(TessellateMeshTest, TheNodeBudgetStopsRefiningAndTheMeshStaysWhole)
{
    // Split everything: a 256-cell map at full detail would need about 22,000 nodes.
    MakeMeshTerrain(8, 5, RandomHills(31), 3);
    for (int32_t& nValue : g_aSplitDistance)
        nValue = 2147483647;
    struct SCase
    {
        int32_t m_nBudget;
        bool m_bLimited;
    } aCases[] = {{TERRAIN_NODE_BUDGET, true}, {600, true}, {200, true}};
    for (const SCase& c : aCases)
    {
        g_nTerrainNodeBudget = c.m_nBudget;
        SetOpenView(CVector3(100.0f, 60.0f, 20.0f));
        RunFrame();
        const std::string what = "budget " + std::to_string(c.m_nBudget);
        EXPECT_EQ((g_dwMeshLimits & MESH_LIMIT_NODES) != 0, c.m_bLimited) << what;
        EXPECT_EQ(g_dwMeshLimits & MESH_LIMIT_EMISSION, 0u) << what;
        EXPECT_LE(g_nNextNode - ROOT_NODE, c.m_nBudget) << what;
        ASSERT_NO_FATAL_FAILURE(CheckMesh(ReadTriangles(), 256, true, what));
        ASSERT_NO_FATAL_FAILURE(CheckTree(what));
        ASSERT_NO_FATAL_FAILURE(CheckLists(what));
    }
}

TEST_F(TessellateMeshTest, TooManyPagesStopTheEmissionCleanly)
{
    // Pages of two cells on a 256-cell map: far more than 511 page records.
    MakeMeshTerrain(8, 1, RandomHills(41), 3);
    SetOpenView(CVector3(128.0f, 128.0f, 20.0f));
    RunFrame();
    EXPECT_NE(g_dwMeshLimits & MESH_LIMIT_EMISSION, 0u);
    EXPECT_LE(g_nPageSwitchCount, TERRAIN_SWITCH_CAPACITY);
    ASSERT_NO_FATAL_FAILURE(CheckLists("pages of two cells"));
    const std::vector<SMeshTriangle> aTriangles = ReadTriangles();
    ASSERT_NO_FATAL_FAILURE(CheckMesh(aTriangles, 256, false, "pages of two cells"));
    ASSERT_NO_FATAL_FAILURE(CheckSwitchAreas(aTriangles, "pages of two cells"));
}

} // namespace
