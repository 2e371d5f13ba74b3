// Patches redraw the frame's own fans under a rectangle: a rectangle over the whole map draws every
// fan once, one off the map draws the border strip, and every patch leaves the stages as it found
// them. Runs on the null device, which counts what is drawn.

#include "TerrainDrawFixture.h"

namespace
{

class TerrainPatchTest : public TerrainDrawTest
{
protected:
    void StartFrame(bool bSoftware)
    {
        Start({false, 3, bSoftware});
        if (HasFatalFailure())
            return;
        DrawFrame();
        ASSERT_GT(g_nFanCount, 0);
        m_pDevice->BeginScene();
    }

    int32_t AllTriangles() const { return g_aFanStart[g_nFanCount] - 2 * g_nFanCount; }

    // Draws, triangles of one patch.
    std::pair<uint32_t, uint32_t> Patch(const CVector3& a, const CVector3& b, bool bUseTiles,
                                        const CMatrix4* p0, const CMatrix4* p1)
    {
        const SD3DDeviceStats before = Stats();
        m_Landscape.BeginPatchDrawing();
        m_Landscape.DrawPatch(&a, &b, bUseTiles, p0, false, p1, false);
        m_Landscape.EndPatchDrawing();
        const SD3DDeviceStats after = Stats();
        return {after.m_nDraws - before.m_nDraws, after.m_nTriangles - before.m_nTriangles};
    }

    void ExpectStagesPlain()
    {
        for (uint32_t nStage = 0; nStage <= 1; ++nStage)
        {
            uint32_t dwValue = 99;
            m_pDevice->GetTextureStageState(nStage, D3DTSS_TEXCOORDINDEX, &dwValue);
            EXPECT_EQ(dwValue, nStage);
            m_pDevice->GetTextureStageState(nStage, D3DTSS_TEXTURETRANSFORMFLAGS, &dwValue);
            EXPECT_EQ(dwValue, uint32_t(D3DTTFF_DISABLE));
        }
    }
};

TEST_F(TerrainPatchTest, AWholeMapPatchDrawsEveryFanOnce)
{
    for (bool bSoftware : {false, true})
        for (bool bUseTiles : {false, true})
        {
            SCOPED_TRACE(bSoftware);
            SCOPED_TRACE(bUseTiles);
            StartFrame(bSoftware);
            const float fSize = m_Landscape.GetMapSize();
            const auto drawn = Patch(CVector3(-5.0f, -5.0f, 0.0f), CVector3(fSize + 5.0f, fSize + 5.0f, 0.0f),
                                     bUseTiles, nullptr, nullptr);
            EXPECT_EQ(drawn.first, static_cast<uint32_t>(g_nFanCount));
            EXPECT_EQ(drawn.second, static_cast<uint32_t>(AllTriangles()));
            m_pDevice->EndScene();
        }
}

TEST_F(TerrainPatchTest, APatchOffTheMapDrawsTheBorderStrip)
{
    StartFrame(false);
    const float fSize = m_Landscape.GetMapSize();
    // Wholly beyond the min corner: the cell at (0, 0) is drawn through the fans over it.
    const auto corner =
        Patch(CVector3(-50.0f, -50.0f, 0.0f), CVector3(-20.0f, -20.0f, 0.0f), false, nullptr, nullptr);
    EXPECT_GT(corner.first, 0u);
    EXPECT_LT(corner.first, static_cast<uint32_t>(g_nFanCount));
    // Beyond the max x side along the whole map: the column of border cells.
    const auto strip = Patch(CVector3(fSize + 10.0f, -10.0f, 0.0f),
                             CVector3(fSize + 40.0f, fSize + 10.0f, 0.0f), false, nullptr, nullptr);
    EXPECT_GT(strip.first, corner.first);
    EXPECT_LT(strip.first, static_cast<uint32_t>(g_nFanCount));
    // A small patch inside draws fewer fans than the whole map, more than none.
    const auto inside =
        Patch(CVector3(fSize * 0.5f, fSize * 0.5f, 0.0f),
              CVector3(fSize * 0.5f + 3.0f, fSize * 0.5f + 3.0f, 0.0f), false, nullptr, nullptr);
    EXPECT_GT(inside.first, 0u);
    EXPECT_LT(inside.first, static_cast<uint32_t>(g_nFanCount));
    m_pDevice->EndScene();
}

TEST_F(TerrainPatchTest, EveryPatchPutsTheStagesBack)
{
    CMatrix4 m;
    m.m[0][0] = m.m[1][1] = 0.1f;
    const CVector3 a(10.0f, 10.0f, 0.0f), b(30.0f, 30.0f, 0.0f);
    for (bool bSoftware : {false, true})
    {
        SCOPED_TRACE(bSoftware);
        StartFrame(bSoftware);
        const float fSize = m_Landscape.GetMapSize();
        const int nViews = m_Host.m_nPlainViews;
        Patch(a, b, true, nullptr, &m);
        ExpectStagesPlain();
        Patch(a, b, false, &m, nullptr);
        ExpectStagesPlain();
        Patch(a, b, false, &m, &m);
        ExpectStagesPlain();
        Patch(CVector3(0.0f, 0.0f, 0.0f), CVector3(fSize, fSize, 0.0f), true, &m, &m);
        ExpectStagesPlain();
        IDirect3DBaseTexture9* pTexture = reinterpret_cast<IDirect3DBaseTexture9*>(1);
        m_pDevice->GetTexture(0, &pTexture);
        EXPECT_EQ(pTexture, nullptr);
        // Each bracket ends with the plain view as world transform.
        EXPECT_EQ(m_Host.m_nPlainViews, nViews + 4);
        m_pDevice->EndScene();
    }
}

TEST_F(TerrainPatchTest, NothingIsDrawnWhileTheLandscapeIsNotDrawn)
{
    StartFrame(false);
    m_Host.m_bDrawn = false;
    CMatrix4 m;
    const float fSize = m_Landscape.GetMapSize();
    const auto drawn = Patch(CVector3(0.0f, 0.0f, 0.0f), CVector3(fSize, fSize, 0.0f), true, &m, &m);
    EXPECT_EQ(drawn.first, 0u);
    uint32_t dwValue = 99;
    m_pDevice->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, &dwValue);
    EXPECT_EQ(dwValue, 1u);
    m_pDevice->EndScene();
}

TEST_F(TerrainPatchTest, SoftwarePatchesWriteTheirCoordinateSet)
{
    StartFrame(true);
    // A stage-1 matrix in metres: set 2 becomes u = x metres / 10, v = y metres / 10 of each vertex.
    CMatrix4 m;
    m.m[0][0] = m.m[1][1] = 0.1f;
    m.m[2][2] = 0.0f;
    const CVector3 a(0.0f, 0.0f, 0.0f), b(20.0f, 20.0f, 0.0f);
    std::vector<float> setOne;
    {
        void* p = nullptr;
        ASSERT_EQ(m_Landscape.m_pTransformedBuffer->Lock(0, g_nVertexCount * 32, &p, D3DLOCK_READONLY),
                  D3D_OK);
        const float* pf = static_cast<const float*>(p);
        for (int32_t i = 0; i < g_nVertexCount; ++i)
            setOne.push_back(pf[i * 8 + 4]);
        m_Landscape.m_pTransformedBuffer->Unlock();
    }
    Patch(a, b, true, nullptr, &m);
    void* pPositions = nullptr;
    void* pVertices = nullptr;
    ASSERT_EQ(m_Landscape.m_pPositionBuffer->Lock(0, g_nVertexCount * 12, &pPositions, D3DLOCK_READONLY),
              D3D_OK);
    ASSERT_EQ(m_Landscape.m_pTransformedBuffer->Lock(0, g_nVertexCount * 32, &pVertices, D3DLOCK_READONLY),
              D3D_OK);
    const float* pPosition = static_cast<const float*>(pPositions);
    const float* pVertex = static_cast<const float*>(pVertices);
    for (int32_t i = 0; i < g_nVertexCount; i += 7)
    {
        EXPECT_NEAR(pVertex[i * 8 + 6], pPosition[i * 3] * g_fGridScale * 0.1f, 1e-3f);
        EXPECT_NEAR(pVertex[i * 8 + 7], pPosition[i * 3 + 1] * g_fGridScale * 0.1f, 1e-3f);
        // Set 1 still holds the emission's tile coordinates.
        EXPECT_EQ(pVertex[i * 8 + 4], setOne[i]);
    }
    m_Landscape.m_pTransformedBuffer->Unlock();
    m_Landscape.m_pPositionBuffer->Unlock();
    m_pDevice->EndScene();
}

} // namespace
