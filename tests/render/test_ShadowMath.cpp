// The shadows' arithmetic: the level a shadow is drawn at, the grey level, the lightmaps' target
// level, the limits of the level count, the light's matrices (no NaN for a caster straight along
// the light), the blur's quads, rings and weights, and the order that packs the batches.

#include "render/ShadowMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace ShadowMath;

TEST(ShadowMath, LevelsByDistanceInRadii)
{
    // Defaults: three levels, fast from 30 radii; level = distance / 10, ties to even.
    const struct
    {
        float fDistance;
        int nLevel;
    } aCases[] = {{0.0f, 0},  {4.9f, 0},  {5.0f, 0},  {6.0f, 1},  {14.9f, 1},
                  {15.1f, 2}, {24.0f, 2}, {25.0f, 2}, {26.0f, 3}, {1000.0f, 3}};
    for (const auto& c : aCases)
        EXPECT_EQ(ChooseLevel(3, 30.0f, c.fDistance), c.nLevel) << c.fDistance;
    // No fast distance or an undefined distance: a blob, never an out-of-range level.
    EXPECT_EQ(ChooseLevel(3, 0.0f, 10.0f), 3);
    EXPECT_EQ(ChooseLevel(3, 30.0f, std::numeric_limits<float>::quiet_NaN()), 3);
}

TEST(ShadowMath, GreyLevelRoundsAndStopsAt255)
{
    EXPECT_EQ(GreyLevel(2.0f, 1.0f, 0.8f), 255u); // 408 clamped
    EXPECT_EQ(GreyLevel(1.0f, 0.5f, 1.0f), 128u); // 127.5 to even
    EXPECT_EQ(GreyLevel(1.0f, 0.25f, 1.0f), 64u); // 63.75
    EXPECT_EQ(GreyLevel(2.0f, 0.0f, 0.8f), 0u);
    EXPECT_EQ(GreyLevel(2.0f, -1.0f, 0.8f), 0u);
}

TEST(ShadowMath, TargetLevelIsTheSmallestTargetThatHoldsTheShadow)
{
    // Targets of 128, 64 and 32: levels 7, 6 and 5.
    const int anExpected[] = {5, 5, 5, 5, 5, 5, 6, 7, 7, 7};
    for (int nRequested = 0; nRequested < 10; ++nRequested)
        EXPECT_EQ(GetTargetLevel(128, 3, nRequested), anExpected[nRequested]) << nRequested;
    // One level: always the 128 target.
    EXPECT_EQ(GetTargetLevel(128, 1, 2), 7);
}

TEST(ShadowMath, LevelCountsFitTheTablesAndTheTexture)
{
    EXPECT_EQ(ClampLods(3, 128), 3);
    EXPECT_EQ(ClampLods(12, 1024), MAX_LODS);
    EXPECT_EQ(ClampLods(8, 128), 7); // 128 >> 7 is 1: too small
    EXPECT_EQ(ClampLods(8, 4), 2);
    EXPECT_EQ(ClampLods(0, 128), 0);
    EXPECT_EQ(ClampLods(-5, 128), 0);
    EXPECT_EQ(ClampLods(3, 0), 0);
    EXPECT_EQ(ClampLods(3, -128), 0);
}

TEST(ShadowMath, ShadowMatricesMapTheSphereOntoTheTexture)
{
    const CVector3 vCentre(10.0f, 20.0f, 5.0f);
    const CVector3 vLight(0.6f, 0.0f, -0.8f);
    CMatrix4 mView, mProjection, mTexture;
    GetShadowMatrices(vCentre, vLight, 2.0f, mView, mProjection, mTexture);
    const CVector3 vMiddle = mTexture.TransformPoint(vCentre);
    EXPECT_NEAR(vMiddle.x, 0.5f, 1e-4f);
    EXPECT_NEAR(vMiddle.y, 0.5f, 1e-4f);
    // Along the light the picture does not change; across it, 1.4 radii reach the edge.
    const CVector3 vAlong = mTexture.TransformPoint(vCentre + vLight * 3.0f);
    EXPECT_NEAR(vAlong.x, 0.5f, 1e-4f);
    EXPECT_NEAR(vAlong.y, 0.5f, 1e-4f);
    const CVector3 vSide = mTexture.TransformPoint(vCentre + CVector3(0.0f, 2.8f, 0.0f));
    EXPECT_NEAR(std::hypot(vSide.x - 0.5f, vSide.y - 0.5f), 0.5f, 1e-4f);
}

TEST(ShadowMath, ACasterAlongTheLightFromTheOriginGivesAFiniteView)
{
    // The up vector P x (P + D) is zero here, and at the origin too.
    for (const CVector3& vCentre : {CVector3(0.0f, 0.0f, 10.0f), CVector3(0.0f, 0.0f, 0.0f)})
    {
        CMatrix4 mView, mProjection, mTexture;
        GetShadowMatrices(vCentre, CVector3(0.0f, 0.0f, -1.0f), 1.0f, mView, mProjection, mTexture);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
            {
                EXPECT_TRUE(std::isfinite(mView.m[i][j]));
                EXPECT_TRUE(std::isfinite(mTexture.m[i][j]));
            }
        // Still a rotation: the axes are unit length.
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(mView.m[0][j] * mView.m[0][j] + mView.m[1][j] * mView.m[1][j] +
                            mView.m[2][j] * mView.m[2][j],
                        1.0f, 1e-5f);
    }
}

TEST(ShadowMath, FilterWeightsPerRing)
{
    int an[RINGS];
    ASSERT_TRUE(GetFilterWeights(0, an));
    EXPECT_EQ(an[RING_CENTRE], 255);
    ASSERT_TRUE(GetFilterWeights(1, an));
    EXPECT_EQ(an[RING_CENTRE] + 4 * an[RING_DISTANCE1] + 4 * an[RING_DIAGONAL], 252);
    EXPECT_EQ(an[RING_KNIGHT], 0);
    ASSERT_TRUE(GetFilterWeights(2, an));
    EXPECT_EQ(an[RING_CENTRE] + 4 * an[RING_DISTANCE1] + 4 * an[RING_DIAGONAL] + 4 * an[RING_DISTANCE2] +
                  8 * an[RING_KNIGHT],
              244);
    EXPECT_EQ(an[RING_CORNERS], 0);
    EXPECT_FALSE(GetFilterWeights(3, an));
}

TEST(ShadowMath, FilterRingsListTheirQuads)
{
    uint16_t an[FILTER_INDICES];
    BuildFilterIndices(an);
    auto quadAt = [&](int nIndex)
    {
        int a, c;
        GetQuadOffsets(an[nIndex] / 4, a, c);
        return std::make_pair(a, c);
    };
    EXPECT_EQ(quadAt(RING_FIRST_INDEX[RING_CENTRE]), std::make_pair(0, 0));
    // Each ring's quads lie at its distance: distance 1, the diagonals, distance 2, knight's moves.
    const int anDistance[RINGS] = {0, 1, 2, 4, 5, 8};
    for (int r = 0; r < RINGS; ++r)
        for (int t = 0; t < RING_TRIANGLES[r]; t += 2)
        {
            const auto q = quadAt(RING_FIRST_INDEX[r] + 3 * t);
            EXPECT_EQ(q.first * q.first + q.second * q.second, anDistance[r]) << r;
        }
    // Two triangles per quad, sharing its first and third vertex.
    EXPECT_EQ(an[0], an[3]);
    EXPECT_EQ(an[2], an[4]);
    EXPECT_EQ(RING_FIRST_INDEX[RING_CORNERS] + 3 * RING_TRIANGLES[RING_CORNERS], FILTER_INDICES);
}

TEST(ShadowMath, AFilterQuadShowsTheShiftedSource)
{
    SFilterVertex a[FILTER_VERTICES_PER_LEVEL];
    BuildFilterQuads(64, a);
    // Row offset 1, column offset -2: target pixel (x, y) shows source (x + 2, y - 1).
    const int q = 5 * (1 + 2) + (-2 + 2);
    const SFilterVertex* p = a + 4 * q;
    // Left bottom, right bottom, right top, left top.
    EXPECT_FLOAT_EQ(p[0].x, -0.5f);
    EXPECT_FLOAT_EQ(p[0].y, 63.5f);
    EXPECT_FLOAT_EQ(p[1].x, 61.5f);
    EXPECT_FLOAT_EQ(p[2].y, 0.5f);
    EXPECT_FLOAT_EQ(p[3].u, 2.0f / 64.0f);
    EXPECT_FLOAT_EQ(p[1].u, 1.0f);
    EXPECT_FLOAT_EQ(p[3].v, 0.0f);
    EXPECT_FLOAT_EQ(p[0].v, 1.0f - 1.0f / 64.0f);
    for (int i = 0; i < FILTER_VERTICES_PER_LEVEL; ++i)
    {
        EXPECT_EQ(a[i].z, 0.0f);
        EXPECT_EQ(a[i].rhw, 1.0f);
    }
}

TEST(ShadowMath, BatchOrderFillsEveryLevelsSlots)
{
    // Levels in queue order; the order expected batch by batch, queue order inside each.
    const struct
    {
        std::vector<int> anLevels;
        int nBatches;
        std::vector<int> anOrder;
    } aCases[] = {
        {{}, 0, {}},
        {{2}, 1, {0}},
        // Six of level 0, then six of level 1: two batches of five and five, then one and one.
        {{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}, 2, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 5, 11}},
        // Mixed: the level-1 shadows all fit the first batch.
        {{1, 0, 0, 1, 0, 0, 0, 0, 0}, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto& c : aCases)
    {
        std::vector<int> anOrder(c.anLevels.size(), -1);
        EXPECT_EQ(OrderForBatches(c.anLevels.data(), int(c.anLevels.size()), anOrder.data()), c.nBatches);
        EXPECT_EQ(anOrder, c.anOrder);
    }
}
