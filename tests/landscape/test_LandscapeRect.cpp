// The vertex normals under a world rectangle: which vertices it takes, kept inside the map, and
// that each is the height field's own vertex normal.

#include "TerrainFixture.h"

#include "landscape/CLandscapeRect.h"

namespace
{
class LandscapeRect : public TerrainTest
{
};
} // namespace

TEST_F(LandscapeRect, TakesTheVerticesCoveringTheRectangleInsideTheMap)
{
    // 16 cells of 2 m.
    MakeTerrain(4, RandomHills(7, 400), 4, 2.0f);
    // Positions are in metres and the expected corners in vertices, at 0.5 cells per metre. In the
    // first case x runs from 3 to 9, which is 1.5 to 4.5 and becomes 1 to 5. The map ends at
    // vertex 16, or 32 m, so a rectangle wholly beyond it shrinks to that single corner vertex.
    struct SCase
    {
        CVector3 a, b;
        float x0, y0, x1, y1;
        const char* pszWhat;
    } const aCases[] = {
        {{3.0f, 5.0f, 0.0f}, {9.0f, 6.0f, 0.0f}, 1, 2, 5, 3, "floored and ceiled to whole vertices"},
        {{4.0f, 4.0f, 0.0f}, {8.0f, 8.0f, 0.0f}, 2, 2, 4, 4, "on vertices"},
        {{20.0f, 0.0f, 0.0f}, {40.0f, 32.0f, 0.0f}, 10, 0, 16, 16, "the maximum corner kept inside"},
        {{-6.0f, -1.0f, 0.0f}, {2.0f, 2.0f, 0.0f}, 0, 0, 1, 1, "the minimum corner kept inside too"},
        {{40.0f, 40.0f, 0.0f}, {50.0f, 50.0f, 0.0f}, 16, 16, 16, 16, "wholly past the map: its corner"},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        const CLandscapeRect rect(c.a, c.b);
        EXPECT_EQ(rect.m_fCellsPerMetre, 0.5f);
        EXPECT_EQ(rect.m_fX0, c.x0);
        EXPECT_EQ(rect.m_fY0, c.y0);
        EXPECT_EQ(rect.m_fX1, c.x1);
        EXPECT_EQ(rect.m_fY1, c.y1);
        // These are fatal checks because the loops below index the normals by the counts. Both
        // ends are included, so 1 to 5 gives five columns.
        ASSERT_EQ(rect.m_nCountX, int(c.x1 - c.x0) + 1);
        ASSERT_EQ(rect.m_nCountY, int(c.y1 - c.y0) + 1);
        for (int j = 0; j < rect.m_nCountY; ++j)
            for (int i = 0; i < rect.m_nCountX; ++i)
            {
                CVector3 n;
                // The rectangle counts its vertices from its own corner and the height field from
                // the map's, hence the added offset.
                g_HeightField.GetVertexNormal(n, int(c.x0) + i, int(c.y0) + j);
                EXPECT_EQ(rect.GetVertexNormal(i, j).x, n.x);
                EXPECT_EQ(rect.GetVertexNormal(i, j).y, n.y);
                EXPECT_EQ(rect.GetVertexNormal(i, j).z, n.z);
            }
        // The blend at a vertex is that vertex's normal; the far edge belongs to the last cell.
        const CVector3 vFar = rect.GetBlendedNormal(c.x1 * 2.0f, c.y1 * 2.0f);
        // Multiplying by 2 turns the corner vertex back into metres.
        const CVector3& vLast = rect.GetVertexNormal(rect.m_nCountX - 1, rect.m_nCountY - 1);
        EXPECT_NEAR(vFar.x, vLast.x, 1e-6f);
        EXPECT_NEAR(vFar.y, vLast.y, 1e-6f);
        EXPECT_NEAR(vFar.z, vLast.z, 1e-6f);
    }
}

TEST_F(LandscapeRect, OpposedNormalsBlendToTheZeroVector)
{
    MakeTerrain(4, [](int, int) { return 0; });
    CLandscapeRect rect(CVector3(0.0f, 0.0f, 0.0f), CVector3(1.0f, 1.0f, 0.0f));
    rect.m_pNormals[0] = CVector3(0.0f, 0.0f, 1.0f);
    rect.m_pNormals[1] = CVector3(0.0f, 0.0f, -1.0f);
    rect.m_pNormals[2] = CVector3(0.0f, 0.0f, 1.0f);
    rect.m_pNormals[3] = CVector3(0.0f, 0.0f, -1.0f);
    // Two normals up and two down cancel at the centre. Dividing that sum by its length of 0 would
    // give NaN, which fails the comparisons below.
    const CVector3 v = rect.GetBlendedNormal(0.5f, 0.5f);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    // On the left edge only normals 0 and 2 have weight, and both point up.
    const CVector3 vLeft = rect.GetBlendedNormal(0.0f, 0.5f);
    EXPECT_FLOAT_EQ(vLeft.z, 1.0f);
}
