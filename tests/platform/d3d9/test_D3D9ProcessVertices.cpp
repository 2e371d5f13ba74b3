// ProcessVertices with D3DPV_DONOTCOPYDATA, as the terrain's software vertex path uses it: the
// positions of stream 0 go through world x view x projection and the viewport into the
// pre-transformed positions of another buffer, the rest of each destination vertex untouched, and
// a picture drawn from the processed vertices equals the one drawn through the transforms.

#include "D3D9TestScene.h"

#include "platform/Window.h"
#include "platform/d3d9/D3D9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace D3D9Test;

namespace
{

// Checks ProcessVertices in two ways: by numbers on the null device, and by pixels on the OpenGL
// device. PrepareProcessing gives both the same start: it fills a source and a destination buffer,
// sets the three transforms and binds the source to stream 0, since the call takes its input from
// the bound stream and FVF and not from a parameter. The fixture tests then read the destination
// back and compare it with values worked out by hand. The OpenGL test draws the source, processes
// it, draws the destination and counts the pixels that differ.
struct SSourceVertex
{
    float x, y, z;
    D3DCOLOR dwColor;
};

// Its 20 bytes must follow PROCESSED_FVF exactly, position with rhw first and colour after,
// because buffers are filled and read back by plain memory copies and sizeof serves as the stream
// stride.
struct SProcessedVertex
{
    float x, y, z, rhw;
    D3DCOLOR dwColor;
};

constexpr uint32_t SOURCE_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr uint32_t PROCESSED_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Three triangles in front of the camera, one of them leaning far back, and one reaching behind it
// (the near plane clips it).
const SSourceVertex g_aTriangles[] = {
    {-2.0f, -2.0f, 4.0f, 0xFFFF0000}, {2.0f, -2.0f, 4.0f, 0xFFFF0000},  {0.0f, 2.0f, 4.0f, 0xFFFF0000},
    {-3.0f, 1.0f, 3.0f, 0xFF00FF00},  {1.0f, 3.0f, 9.0f, 0xFF00FF00},   {-1.0f, 0.0f, 2.5f, 0xFF00FF00},
    {0.5f, -1.0f, 2.0f, 0xFF0000FF},  {3.0f, -3.0f, 20.0f, 0xFF0000FF}, {2.5f, 1.0f, 2.0f, 0xFF0000FF},
    {-1.0f, 2.0f, 3.0f, 0xFFFFFF00},  {1.0f, 2.5f, 3.0f, 0xFFFFFF00},   {0.0f, 3.0f, -4.0f, 0xFFFFFF00},
};
// Twelve vertices, four triangles. Both buffers are made exactly this long, which the range checks
// rely on when they step one past the end.
constexpr uint32_t VERTEX_COUNT = sizeof(g_aTriangles) / sizeof(g_aTriangles[0]);

// Direct3D multiplies row vectors from the left, so the offsets belong in the fourth row; in the
// fourth column they would alter w instead of moving the point.
D3DMATRIX Translation(float x, float y, float z)
{
    D3DMATRIX m = IdentityMatrix();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// The caller owns the returned reference and must release it. The checks are EXPECT because
// gtest's ASSERT cannot be used in a function that returns a value. D3DLOCK_DISCARD needs the
// buffer to be created with D3DUSAGE_DYNAMIC.
template <class T>
IDirect3DVertexBuffer9* MakeBuffer(IDirect3DDevice9* pDevice, const T* pVertices, uint32_t nCount,
                                   uint32_t dwFVF)
{
    IDirect3DVertexBuffer9* pBuffer = nullptr;
    EXPECT_EQ(
        pDevice->CreateVertexBuffer(nCount * sizeof(T), D3DUSAGE_DYNAMIC, dwFVF, D3DPOOL_DEFAULT, &pBuffer),
        D3D_OK);
    void* pData = nullptr;
    EXPECT_EQ(pBuffer->Lock(0, 0, &pData, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(pData, pVertices, nCount * sizeof(T));
    pBuffer->Unlock();
    return pBuffer;
}

// Copies the vertices out, so the result stays valid after Unlock. T must match the buffer's
// layout, and nCount must not exceed what it holds.
template <class T>
std::vector<T> ReadBuffer(IDirect3DVertexBuffer9* pBuffer, uint32_t nCount)
{
    std::vector<T> a(nCount);
    void* pData = nullptr;
    EXPECT_EQ(pBuffer->Lock(0, 0, &pData, D3DLOCK_READONLY), D3D_OK);
    std::memcpy(a.data(), pData, nCount * sizeof(T));
    pBuffer->Unlock();
    return a;
}

// Binds the source triangles and the transforms; the destination starts with the triangles'
// colours and a sentinel position.
void PrepareProcessing(IDirect3DDevice9* pDevice, IDirect3DVertexBuffer9*& pSource,
                       IDirect3DVertexBuffer9*& pDest)
{
    pSource = MakeBuffer(pDevice, g_aTriangles, VERTEX_COUNT, SOURCE_FVF);
    // The colours are put in here because processing with D3DPV_DONOTCOPYDATA writes positions
    // only; without them the second picture would have no colours to draw.
    std::vector<SProcessedVertex> aStart(VERTEX_COUNT);
    for (uint32_t i = 0; i < VERTEX_COUNT; ++i)
        aStart[i] = {-7.0f, -7.0f, -7.0f, -7.0f, g_aTriangles[i].dwColor};
    pDest = MakeBuffer(pDevice, aStart.data(), VERTEX_COUNT, PROCESSED_FVF);
    // Each axis gets a different offset, so a skipped world matrix or swapped axes would show in
    // the results.
    const D3DMATRIX world = Translation(0.25f, -0.5f, 1.0f);
    const D3DMATRIX view = IdentityMatrix();
    const D3DMATRIX projection = PerspectiveMatrix();
    pDevice->SetTransform(D3DTS_WORLD, &world);
    pDevice->SetTransform(D3DTS_VIEW, &view);
    pDevice->SetTransform(D3DTS_PROJECTION, &projection);
    pDevice->SetFVF(SOURCE_FVF);
    pDevice->SetStreamSource(0, pSource, 0, sizeof(SSourceVertex));
}

class D3D9ProcessVerticesTest : public testing::Test
{
protected:
    // A failed ASSERT here skips the test body but still runs TearDown, which is why the members
    // start as null and are checked before release.
    void SetUp() override
    {
        m_pD3D = Platform::Direct3DCreate9Null(D3D_SDK_VERSION, Platform::MakeNullAdapterDescription());
        ASSERT_NE(m_pD3D, nullptr);
        D3DPRESENT_PARAMETERS params = MakeSceneParameters(nullptr);
        ASSERT_EQ(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                       &params, &m_pDevice),
                  D3D_OK);
        PrepareProcessing(m_pDevice, m_pSource, m_pDest);
    }
    void TearDown() override
    {
        // Buffers go before the device and the device before the object that created it. The casts
        // give the list's elements one common type.
        for (IUnknown* p : {static_cast<IUnknown*>(m_pSource), static_cast<IUnknown*>(m_pDest),
                            static_cast<IUnknown*>(m_pDevice), static_cast<IUnknown*>(m_pD3D)})
            if (p != nullptr)
                p->Release();
    }

    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    IDirect3DVertexBuffer9* m_pSource = nullptr;
    IDirect3DVertexBuffer9* m_pDest = nullptr;
};

TEST_F(D3D9ProcessVerticesTest, PositionsGoToTheViewportAndTheRestStays)
{
    ASSERT_EQ(m_pDevice->ProcessVertices(0, 0, VERTEX_COUNT, m_pDest, nullptr, D3DPV_DONOTCOPYDATA), D3D_OK);
    const std::vector<SProcessedVertex> aOut = ReadBuffer<SProcessedVertex>(m_pDest, VERTEX_COUNT);
    const D3DMATRIX projection = PerspectiveMatrix();
    for (uint32_t i = 0; i < VERTEX_COUNT; ++i)
    {
        // World moves by (0.25, -0.5, 1); the projection's 90 degrees each way map x / z and y / z
        // to -1 ... 1 across the 64 x 64 viewport, y downward.
        const float x = g_aTriangles[i].x + 0.25f;
        const float y = g_aTriangles[i].y - 0.5f;
        const float z = g_aTriangles[i].z + 1.0f;
        const float w = z;
        // Vertex 0 becomes (-1.75, -2.5, 5) after the world matrix, giving x = 32 * (1 - 0.35) =
        // 20.8, y = 32 * (1 + 0.5) = 48 and rhw = 0.2. The last vertex lies behind the camera with
        // w = -3 and is expected unclipped, with rhw = -1/3.
        EXPECT_NEAR(aOut[i].x, 32.0f * (1.0f + x / w), 1e-4f) << i;
        EXPECT_NEAR(aOut[i].y, 32.0f * (1.0f - y / w), 1e-4f) << i;
        EXPECT_NEAR(aOut[i].z, (z * projection.m[2][2] + projection.m[3][2]) / w, 1e-5f) << i;
        EXPECT_NEAR(aOut[i].rhw, 1.0f / w, 1e-6f) << i;
        EXPECT_EQ(aOut[i].dwColor, g_aTriangles[i].dwColor) << i;
    }
}

TEST_F(D3D9ProcessVerticesTest, RangesAndRefusals)
{
    // Two vertices from source 4 into destination 1; the others keep their sentinel.
    ASSERT_EQ(m_pDevice->ProcessVertices(4, 1, 2, m_pDest, nullptr, D3DPV_DONOTCOPYDATA), D3D_OK);
    const std::vector<SProcessedVertex> aOut = ReadBuffer<SProcessedVertex>(m_pDest, VERTEX_COUNT);
    EXPECT_EQ(aOut[0].x, -7.0f);
    // Source 4 has z = 9, so rhw is 1/10; source 5 has z = 2.5, so rhw is 1/3.5.
    EXPECT_NEAR(aOut[1].rhw, 1.0f / (g_aTriangles[4].z + 1.0f), 1e-6f);
    EXPECT_NEAR(aOut[2].rhw, 1.0f / (g_aTriangles[5].z + 1.0f), 1e-6f);
    EXPECT_EQ(aOut[3].x, -7.0f);

    EXPECT_EQ(m_pDevice->ProcessVertices(0, 0, VERTEX_COUNT + 1, m_pDest, nullptr, D3DPV_DONOTCOPYDATA),
              D3DERR_INVALIDCALL);
    // The source range fits here, but destination vertices 1 to 12 run one past the end.
    EXPECT_EQ(m_pDevice->ProcessVertices(0, 1, VERTEX_COUNT, m_pDest, nullptr, D3DPV_DONOTCOPYDATA),
              D3DERR_INVALIDCALL);
    // Without D3DPV_DONOTCOPYDATA the call is refused, even though the buffers and range are
    // valid.
    EXPECT_EQ(m_pDevice->ProcessVertices(0, 0, 3, m_pDest, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_pDevice->ProcessVertices(0, 0, 3, nullptr, nullptr, D3DPV_DONOTCOPYDATA), D3DERR_INVALIDCALL);
    // The destination must hold pre-transformed positions.
    EXPECT_EQ(m_pDevice->ProcessVertices(0, 0, 3, m_pSource, nullptr, D3DPV_DONOTCOPYDATA),
              D3DERR_INVALIDCALL);
    // Nothing to do is done.
    EXPECT_EQ(m_pDevice->ProcessVertices(0, 0, 0, m_pDest, nullptr, D3DPV_DONOTCOPYDATA), D3D_OK);
    // Unbinding comes last, as the earlier checks need stream 0 to be bound.
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(m_pDevice->ProcessVertices(0, 0, 3, m_pDest, nullptr, D3DPV_DONOTCOPYDATA), D3DERR_INVALIDCALL);
}

// Drawn on the OpenGL device: the triangles through the transforms, then from their processed
// copies; the two pictures agree but for a few pixels on the triangles' edges.
TEST(D3D9ProcessVerticesGL, ProcessedVerticesDrawTheSamePicture)
{
    Platform::CWindow window;
    Platform::SWindowDesc desc;
    desc.m_sCaption = "process vertices";
    desc.m_nClientWidth = g_nSceneSize;
    desc.m_nClientHeight = g_nSceneSize;
    desc.m_bVisible = false;
    ASSERT_TRUE(window.Create(desc));
    IDirect3D9* pD3D = Platform::Direct3DCreate9GL(D3D_SDK_VERSION);
    ASSERT_NE(pD3D, nullptr) << "no OpenGL context could be made";
    D3DPRESENT_PARAMETERS params = MakeSceneParameters(window.GetNativeHandle());
    IDirect3DDevice9* pDevice = nullptr;
    ASSERT_EQ(pD3D->CreateDevice(0, D3DDEVTYPE_HAL, window.GetNativeHandle(),
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &pDevice),
              D3D_OK);
    IDirect3DVertexBuffer9* pSource = nullptr;
    IDirect3DVertexBuffer9* pDest = nullptr;
    PrepareProcessing(pDevice, pSource, pDest);
    pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    // The first triangle runs anticlockwise on screen, which the default cull mode would drop.
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);

    std::vector<D3DCOLOR> aPictures[2];
    for (int nPass = 0; nPass < 2; ++nPass)
    {
        ASSERT_EQ(pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0),
                  D3D_OK);
        ASSERT_EQ(pDevice->BeginScene(), D3D_OK);
        if (nPass == 0)
        {
            pDevice->SetFVF(SOURCE_FVF);
            pDevice->SetStreamSource(0, pSource, 0, sizeof(SSourceVertex));
        }
        else
        {
            // The source must be bound while processing runs; the destination replaces it only for
            // the draw, where the XYZRHW format bypasses the transforms.
            pDevice->SetFVF(SOURCE_FVF);
            pDevice->SetStreamSource(0, pSource, 0, sizeof(SSourceVertex));
            ASSERT_EQ(pDevice->ProcessVertices(0, 0, VERTEX_COUNT, pDest, nullptr, D3DPV_DONOTCOPYDATA),
                      D3D_OK);
            pDevice->SetFVF(PROCESSED_FVF);
            pDevice->SetStreamSource(0, pDest, 0, sizeof(SProcessedVertex));
        }
        ASSERT_EQ(pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, VERTEX_COUNT / 3), D3D_OK);
        ASSERT_EQ(pDevice->EndScene(), D3D_OK);
        // Read before Present, after which the back buffer's contents may no longer be defined.
        aPictures[nPass] = ReadBackBufferPicture(pDevice);
        ASSERT_EQ(aPictures[nPass].size(), size_t(g_nSceneSize) * g_nSceneSize);
        pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    }
    int nDiffering = 0;
    int nCovered = 0;
    for (size_t i = 0; i < aPictures[0].size(); ++i)
    {
        // Counting non-black pixels keeps two empty pictures from passing as equal.
        nCovered += (aPictures[0][i] & 0xFFFFFF) != 0 ? 1 : 0;
        nDiffering += ColorsNear(aPictures[0][i], aPictures[1][i], 8) ? 0 : 1;
    }
    EXPECT_GT(nCovered, 400);
    EXPECT_LE(nDiffering, 20);

    // The window goes last because the device was created on its handle.
    pSource->Release();
    pDest->Release();
    pDevice->Release();
    pD3D->Release();
    window.Destroy();
}

} // namespace
