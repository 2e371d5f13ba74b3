#include "TerrainFixture.h"

#include <cmath>
#include <optional>
#include <random>
#include <utility>

namespace
{
// The first hit by brute force: every triangle of every cell, in double precision, with the same
// acceptance rule (strictly inside the segment, on or within the grid epsilon of the triangle).
struct SBruteHit
{
    double t;
    double nx, ny, nz; // upward, world units, unnormalised
};

std::optional<SBruteHit> BruteForce(const CVector3& a, const CVector3& b)
{
    const double gs = g_fGridScale, hs = g_fHeightScale, eps = g_fGridEpsilon;
    const double ox = a.x / gs, oy = a.y / gs, oz = a.z / hs;
    const double dx = (b.x - a.x) / gs, dy = (b.y - a.y) / gs, dz = (b.z - a.z) / hs;
    std::optional<SBruteHit> best;
    const auto test = [&](const int(&v)[3][2])
    {
        double p[3][3];
        for (int i = 0; i < 3; ++i)
            p[i][0] = v[i][0], p[i][1] = v[i][1], p[i][2] = HeightAt(v[i][0], v[i][1]);
        const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
        const double D = n[0] * dx + n[1] * dy + n[2] * dz;
        if (D == 0.0)
            return;
        const double t = (n[0] * (p[0][0] - ox) + n[1] * (p[0][1] - oy) + n[2] * (p[0][2] - oz)) / D;
        if (!(t > 0.0 && t < 1.0))
            return;
        // Barycentric coordinates of the hit in the xy projection.
        const double qx = ox + t * dx, qy = oy + t * dy;
        const double det = e1[0] * e2[1] - e1[1] * e2[0];
        const double l1 = ((qx - p[0][0]) * e2[1] - (qy - p[0][1]) * e2[0]) / det;
        const double l2 = (e1[0] * (qy - p[0][1]) - e1[1] * (qx - p[0][0])) / det;
        if (l1 < -eps || l2 < -eps || 1.0 - l1 - l2 < -eps)
            return;
        if (n[2] < 0.0)
            n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
        if (!best || t < best->t)
            best = SBruteHit{t, n[0] * hs * gs, n[1] * hs * gs, n[2] * gs * gs};
    };
    for (int y = 0; y < g_nGridCells; ++y)
        for (int x = 0; x < g_nGridCells; ++x)
        {
            const int aA[3][2] = {{x, y}, {x + 1, y}, {x + 1, y + 1}},
                      aB[3][2] = {{x, y}, {x, y + 1}, {x + 1, y + 1}};
            const int aC[3][2] = {{x, y}, {x + 1, y}, {x, y + 1}},
                      aD[3][2] = {{x + 1, y}, {x, y + 1}, {x + 1, y + 1}};
            if (((x + y) & 1) == 0)
                test(aA), test(aB);
            else
                test(aC), test(aD);
        }
    return best;
}

class IntersectRay : public TerrainTest
{
protected:
    // Random segments of about fLength metres over and around the map; the hits and misses must be
    // those of the brute force, with the same t and normal.
    void CompareWithBruteForce(uint32_t nSeed, int nSegments, float fLength)
    {
        std::mt19937 random(nSeed);
        const float fSize = m_Landscape.GetMapSize();
        std::uniform_real_distribution<float> place(-0.1f * fSize, 1.1f * fSize), unit(-1.0f, 1.0f);
        std::uniform_real_distribution<float> height(-8.0f, 8.0f);
        int nHits = 0, nDisagreements = 0;
        for (int i = 0; i < nSegments; ++i)
        {
            // Starting a few metres off the ground (or anywhere beside the map) gives hits and misses.
            CVector3 a(place(random), place(random), 0.0f);
            a.z = std::max(m_Landscape.GetHeight(a), -30.0f) + height(random);
            CVector3 d(unit(random), unit(random), unit(random) * 0.5f);
            if (i % 10 == 0)
                d = CVector3(0.0f, 0.0f, -1.0f); // straight down
            d.Normalize();
            const CVector3 b = a + d * fLength;
            float t = -5.0f;
            CVector3 n;
            const bool bHit = m_Landscape.IntersectRay(a, b, t, &n);
            const std::optional<SBruteHit> expected = BruteForce(a, b);
            if (bHit != expected.has_value())
            {
                ++nDisagreements; // only a grazing segment within float rounding of an edge may differ
                continue;
            }
            if (!bHit)
            {
                EXPECT_EQ(t, -5.0f); // untouched
                continue;
            }
            ++nHits;
            EXPECT_NEAR(t, expected->t, 2e-4) << i;
            const double fLength2 =
                expected->nx * expected->nx + expected->ny * expected->ny + expected->nz * expected->nz;
            const double fInv = 1.0 / std::sqrt(fLength2);
            EXPECT_NEAR(n.x, expected->nx * fInv, 1e-3) << i;
            EXPECT_NEAR(n.y, expected->ny * fInv, 1e-3) << i;
            EXPECT_NEAR(n.z, expected->nz * fInv, 1e-3) << i;
            // The hit lies on the surface the height query answers.
            const CVector3 p = a + (b - a) * t;
            EXPECT_NEAR(p.z, m_Landscape.GetHeight(p), 0.02f) << i;
        }
        EXPECT_GT(nHits, nSegments / 10);
        EXPECT_LE(nDisagreements, nSegments / 1000 + 1);
    }
};
} // namespace

TEST_F(IntersectRay, TheFirstHitIsTheBruteForceFirstHit)
{
    MakeTerrain(5, RandomHills(21, 2500), 2, 2.0f, 0.01f);
    CompareWithBruteForce(1, 3000, 60.0f);
    CompareWithBruteForce(2, 2000, 6.0f);
}

TEST_F(IntersectRay, SegmentsAlongTheBlocksCentreLinesFindTheHitsOnBothSides)
{
    // Short segments lying on, or within a few grid epsilons of, a centre line of the blocks of
    // each level: the search must not leave out the block across the line, whose triangles take
    // hits up to an epsilon beyond their edge.
    MakeTerrain(5, RandomHills(34, 2500), 2, 2.0f, 0.01f);
    const float fScale = g_fGridScale;
    const float afOffsets[] = {0.0f, 0.5f, 1.0f, 1.5f, 3.0f, -0.5f, -1.0f, -1.5f, -3.0f};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> along(0.0f, m_Landscape.GetMapSize()), unit(-1.0f, 1.0f);
    int nHits = 0, nDisagreements = 0;
    for (int nLevel = 2; nLevel <= 5; ++nLevel)
        for (int nLine = 1 << (nLevel - 1); nLine < g_nGridCells; nLine += 1 << nLevel)
            for (const float fOffset : afOffsets)
                for (int nAxis = 0; nAxis < 2; ++nAxis)
                {
                    const float fAcross = (static_cast<float>(nLine) + fOffset * g_fGridEpsilon) * fScale;
                    CVector3 a(fAcross, along(random), 0.0f);
                    if (nAxis == 1)
                        std::swap(a.x, a.y);
                    a.z = m_Landscape.GetHeight(a) + 2.0f;
                    // Mostly along the line, sometimes leaning across it by less than an epsilon.
                    CVector3 d = nAxis == 0 ? CVector3(unit(random) * 1e-4f, 1.0f, -0.3f)
                                            : CVector3(1.0f, unit(random) * 1e-4f, -0.3f);
                    if (unit(random) < 0.0f)
                        d = CVector3(-d.x, -d.y, d.z);
                    const CVector3 b = a + d * (8.0f * fScale);
                    float t = -5.0f;
                    const bool bHit = m_Landscape.IntersectRay(a, b, t, nullptr);
                    const std::optional<SBruteHit> expected = BruteForce(a, b);
                    if (bHit != expected.has_value())
                    {
                        ++nDisagreements; // only a graze within float rounding of an edge
                        continue;
                    }
                    if (!bHit)
                        continue;
                    ++nHits;
                    EXPECT_NEAR(t, expected->t, 2e-4) << nLevel << " " << nLine << " " << fOffset;
                }
    EXPECT_GT(nHits, 100);
    EXPECT_LE(nDisagreements, 1);
}

TEST_F(IntersectRay, AOneLevelPyramidWalksTheWholeMapWithTheSameAnswers)
{
    MakeTerrain(4, RandomHills(8, 2000), 4, 1.5f, 0.01f);
    ASSERT_EQ(g_HeightPyramid.GetBase(), g_HeightPyramid.GetTop());
    CompareWithBruteForce(3, 2000, 20.0f);
    MakeTerrain(4, RandomHills(8, 2000), 1, 1.5f, 0.01f);
    CompareWithBruteForce(3, 2000, 20.0f);
}

TEST_F(IntersectRay, EdgeCasesOfTheSegment)
{
    float t = 7.0f;
    CVector3 n(9.0f, 9.0f, 9.0f);
    // No terrain: false, nothing written.
    EXPECT_FALSE(m_Landscape.IntersectRay(CVector3(1, 1, 10), CVector3(1, 1, -10), t, &n));
    EXPECT_EQ(t, 7.0f);

    MakeTerrain(
        4, [](int x, int) { return 100 * x; }, 2); // 1 m up per metre eastwards
    // Entirely beside the map.
    EXPECT_FALSE(m_Landscape.IntersectRay(CVector3(-5, 3, 50), CVector3(-1, 3, -50), t, &n));
    EXPECT_FALSE(m_Landscape.IntersectRay(CVector3(3, 17, 50), CVector3(3, 30, -50), t, &n));
    // Down through the slope, and up through it from below: the same point, the normal facing up
    // and tilted away from the uphill side.
    ASSERT_TRUE(m_Landscape.IntersectRay(CVector3(5.5f, 7.25f, 15.5f), CVector3(5.5f, 7.25f, -4.5f), t, &n));
    EXPECT_NEAR(t, 0.5f, 1e-5f);
    const float r = std::sqrt(0.5f);
    EXPECT_NEAR(n.x, -r, 1e-5f);
    EXPECT_NEAR(n.z, r, 1e-5f);
    ASSERT_TRUE(m_Landscape.IntersectRay(CVector3(5.5f, 7.25f, -4.5f), CVector3(5.5f, 7.25f, 15.5f), t, &n));
    EXPECT_NEAR(t, 0.5f, 1e-5f);
    EXPECT_GT(n.z, 0.0f);
    // Ends exactly on the surface are not hits; a zero-length segment hits nothing.
    EXPECT_FALSE(m_Landscape.IntersectRay(CVector3(5.5f, 7.25f, 5.5f), CVector3(5.5f, 7.25f, 25.5f), t, &n));
    EXPECT_FALSE(m_Landscape.IntersectRay(CVector3(5.5f, 7.25f, -5.0f), CVector3(5.5f, 7.25f, 5.5f), t, &n));
    EXPECT_FALSE(m_Landscape.IntersectRay(CVector3(5.5f, 7.25f, 1.0f), CVector3(5.5f, 7.25f, 1.0f), t, &n));
    // A vertical segment on a block's centre line and exactly on a grid vertex.
    ASSERT_TRUE(
        m_Landscape.IntersectRay(CVector3(8.0f, 8.0f, 20.0f), CVector3(8.0f, 8.0f, 0.0f), t, nullptr));
    EXPECT_NEAR(t, 0.6f, 1e-5f);
    // Not-a-number corners are no segment, and neither is one whose length overflows.
    EXPECT_FALSE(m_Landscape.IntersectRay(CVector3(NAN, 1, 1), CVector3(1, 1, -1), t, &n));
    EXPECT_FALSE(m_Landscape.IntersectRay(CVector3(3e38f, 8, 1), CVector3(-3e38f, 8, -1), t, &n));

    // Flat ground: straight up.
    MakeTerrain(3, [](int, int) { return -300; });
    ASSERT_TRUE(m_Landscape.IntersectRay(CVector3(1.3f, 2.6f, 1.0f), CVector3(6.0f, 5.0f, -5.0f), t, &n));
    EXPECT_NEAR(n.x, 0.0f, 1e-6f);
    EXPECT_NEAR(n.y, 0.0f, 1e-6f);
    EXPECT_NEAR(n.z, 1.0f, 1e-6f);
    EXPECT_NEAR(t, 4.0f / 6.0f, 1e-5f);
}

TEST_F(IntersectRay, BothTrianglesHitAtOnceReportTheSecond)
{
    // Even cell (0, 0) folded along its diagonal (both off-diagonal corners raised): a segment through
    // the diagonal meets both triangles at the same t and takes the second one's normal. The first,
    // {00, 10, 11}, falls towards +y; the second, {00, 01, 11}, towards +x.
    MakeTerrain(
        2, [](int x, int y) { return (x == 1 && y == 0) || (x == 0 && y == 1) ? 100 : 0; }, 1);
    float t = 0.0f;
    CVector3 n;
    ASSERT_TRUE(m_Landscape.IntersectRay(CVector3(0.5f, 0.5f, 1.0f), CVector3(0.5f, 0.5f, -1.0f), t, &n));
    EXPECT_NEAR(t, 0.5f, 1e-6f);
    EXPECT_GT(n.x, 0.5f);
    EXPECT_LT(n.y, -0.5f);
}
