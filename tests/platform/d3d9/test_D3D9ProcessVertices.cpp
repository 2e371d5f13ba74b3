// Software vertex processing on the processor, and adapters restricted to weaker devices.

#include "D3D9TestScene.h"

#include "platform/d3d9/D3D9.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace D3D9Test;

namespace
{

class D3D9ProcessVerticesTest : public testing::Test
{
protected:
    void Create(uint32_t dwBehavior)
    {
        m_pD3D = Platform::Direct3DCreate9Null(D3D_SDK_VERSION, Platform::MakeNullAdapterDescription());
        ASSERT_NE(m_pD3D, nullptr);
        m_Params = MakeSceneParameters(nullptr);
        ASSERT_EQ(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, dwBehavior, &m_Params, &m_pDevice),
                  D3D_OK);
        const D3DVIEWPORT9 viewport = {4, 8, 40, 20, 0.0f, 1.0f};
        ASSERT_EQ(m_pDevice->SetViewport(&viewport), D3D_OK);
        ASSERT_EQ(m_pDevice->CreateVertexBuffer(4 * 12, D3DUSAGE_SOFTWAREPROCESSING, D3DFVF_XYZ,
                                                D3DPOOL_SYSTEMMEM, &m_pSource),
                  D3D_OK);
        ASSERT_EQ(m_pDevice->CreateVertexBuffer(4 * 32, D3DUSAGE_SOFTWAREPROCESSING,
                                                D3DFVF_XYZRHW | D3DFVF_TEX2, D3DPOOL_DEFAULT, &m_pDest),
                  D3D_OK);
        // Points at depth w = 2 and 4 in front of a camera that looks along +z.
        const float afPositions[4][3] = {{0, 0, 2}, {2, 0, 2}, {0, -4, 4}, {1, 1, 1}};
        void* p = nullptr;
        ASSERT_EQ(m_pSource->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, afPositions, sizeof(afPositions));
        m_pSource->Unlock();
        // Texture coordinates that processing must leave alone.
        ASSERT_EQ(m_pDest->Lock(0, 0, &p, 0), D3D_OK);
        float* pf = static_cast<float*>(p);
        for (int i = 0; i < 4 * 8; ++i)
            pf[i] = 7.0f;
        m_pDest->Unlock();
        // A projection with w = z and z' = z - 1 (so depth = 1 - 1 / z).
        D3DMATRIX projection = {};
        projection.m[0][0] = projection.m[1][1] = 1.0f;
        projection.m[2][2] = 1.0f;
        projection.m[2][3] = 1.0f;
        projection.m[3][2] = -1.0f;
        m_pDevice->SetTransform(D3DTS_PROJECTION, &projection);
        m_pDevice->SetFVF(D3DFVF_XYZ);
        m_pDevice->SetStreamSource(0, m_pSource, 0, 12);
    }

    void TearDown() override
    {
        if (m_pSource)
            m_pSource->Release();
        if (m_pDest)
            m_pDest->Release();
        if (m_pDevice)
            m_pDevice->Release();
        if (m_pD3D)
            m_pD3D->Release();
    }

    void ReadDest(float (&af)[4][8])
    {
        void* p = nullptr;
        ASSERT_EQ(m_pDest->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
        std::memcpy(af, p, sizeof(af));
        m_pDest->Unlock();
    }

    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    IDirect3DVertexBuffer9* m_pSource = nullptr;
    IDirect3DVertexBuffer9* m_pDest = nullptr;
    D3DPRESENT_PARAMETERS m_Params = {};
};

TEST_F(D3D9ProcessVerticesTest, ProjectsIntoTheViewportAndKeepsTheCoordinates)
{
    Create(D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    ASSERT_EQ(m_pDevice->ProcessVertices(1, 0, 3, m_pDest, nullptr, D3DPV_DONOTCOPYDATA), D3D_OK);
    float af[4][8];
    ReadDest(af);
    // (2, 0, 2): x/w = 1 lands on the viewport's right edge; y/w = 0 on its middle row.
    EXPECT_FLOAT_EQ(af[0][0], 44.0f);
    EXPECT_FLOAT_EQ(af[0][1], 18.0f);
    EXPECT_FLOAT_EQ(af[0][2], 0.5f);
    EXPECT_FLOAT_EQ(af[0][3], 0.5f);
    // (0, -4, 4): y/w = -1 is the bottom row.
    EXPECT_FLOAT_EQ(af[1][0], 24.0f);
    EXPECT_FLOAT_EQ(af[1][1], 28.0f);
    EXPECT_FLOAT_EQ(af[1][2], 0.75f);
    EXPECT_FLOAT_EQ(af[1][3], 0.25f);
    for (int i = 0; i < 3; ++i)
        for (int j = 4; j < 8; ++j)
            EXPECT_EQ(af[i][j], 7.0f);
    // The vertex after the range is untouched.
    EXPECT_EQ(af[3][0], 7.0f);
}

TEST_F(D3D9ProcessVerticesTest, RefusesWhatItCannotDo)
{
    Create(D3DCREATE_HARDWARE_VERTEXPROCESSING);
    EXPECT_EQ(m_pDevice->ProcessVertices(0, 0, 1, m_pDest, nullptr, D3DPV_DONOTCOPYDATA), D3DERR_INVALIDCALL);
}

TEST_F(D3D9ProcessVerticesTest, RefusesRangesOutsideEitherBuffer)
{
    Create(D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    EXPECT_EQ(m_pDevice->ProcessVertices(2, 0, 3, m_pDest, nullptr, D3DPV_DONOTCOPYDATA), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_pDevice->ProcessVertices(0, 2, 3, m_pDest, nullptr, D3DPV_DONOTCOPYDATA), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_pDevice->ProcessVertices(0, 0, 1, nullptr, nullptr, D3DPV_DONOTCOPYDATA), D3DERR_INVALIDCALL);
    // Into a buffer that is not pre-transformed.
    EXPECT_EQ(m_pDevice->ProcessVertices(0, 0, 1, m_pSource, nullptr, D3DPV_DONOTCOPYDATA),
              D3DERR_INVALIDCALL);
    float af[4][8];
    ReadDest(af);
    EXPECT_EQ(af[0][0], 7.0f);
}

TEST(D3D9AdapterRestriction, TakesAwayUnitsAndDxt1)
{
    SAdapterDescription desc = Platform::MakeNullAdapterDescription();
    Platform::SAdapterRestriction restriction;
    restriction.m_nMaxTextureUnits = 2;
    restriction.m_bNoDxt1 = true;
    Platform::RestrictAdapterDescription(desc, restriction);
    IDirect3D9* pD3D = Platform::Direct3DCreate9Null(D3D_SDK_VERSION, desc);
    ASSERT_NE(pD3D, nullptr);
    D3DCAPS9 caps;
    ASSERT_EQ(pD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxSimultaneousTextures, 2u);
    EXPECT_EQ(caps.MaxTextureBlendStages, 2u);
    EXPECT_NE(pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
              D3D_OK);
    EXPECT_EQ(pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5),
              D3D_OK);
    pD3D->Release();
}

} // namespace
