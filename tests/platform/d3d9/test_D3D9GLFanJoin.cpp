// Consecutive triangle fans with nothing changed between them are drawn by the OpenGL device as
// one call. The picture must be the one the fans give drawn one by one (a state change between
// every two keeps them apart), bit for bit; under a vertex program it must also be what the
// processor computes from the draws the device captured, and the null device must capture the
// same draws.

#include "CapturedRaster.h"
#include "D3D9TestScene.h"

#include "platform/Window.h"
#include "platform/d3d9/D3D9.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace D3D9Test;

namespace
{

// A terrain-like grid of GRID x GRID vertices with varying heights and colours, then loose quads.
constexpr int GRID = 9;
constexpr int QUADS = 4;

struct SFanVertex // D3DFVF_XYZ | D3DFVF_DIFFUSE
{
    float x, y, z;
    D3DCOLOR color;
};

std::vector<SFanVertex> MakeVertices()
{
    std::vector<SFanVertex> aVertices;
    for (int j = 0; j < GRID; ++j)
    {
        for (int i = 0; i < GRID; ++i)
        {
            const float x = -3.0f + 6.0f * static_cast<float>(i) / (GRID - 1);
            const float y = -3.0f + 6.0f * static_cast<float>(j) / (GRID - 1);
            const float z = 5.0f + 0.4f * static_cast<float>((i * 7 + j * 3) % 5) + 0.2f * y;
            const D3DCOLOR color = 0xFF000000u | (static_cast<uint32_t>(i * 29) << 16) |
                                   (static_cast<uint32_t>(j * 31) << 8) | static_cast<uint32_t>((i + j) * 13);
            aVertices.push_back({x, y, z, color});
        }
    }
    // Overlapping quads nearer the eye, each a fan of two triangles, each overlapping the last
    // and a little nearer (the processor's picture cannot settle ties of depth).
    for (int q = 0; q < QUADS; ++q)
    {
        const float x0 = -2.0f + 0.9f * static_cast<float>(q), y0 = -1.5f + 0.5f * static_cast<float>(q);
        const float z = 4.0f - 0.2f * static_cast<float>(q);
        const D3DCOLOR color = 0xFF000000u | (0x40u * static_cast<uint32_t>(q + 1)) << 8 | 0xC0u;
        aVertices.push_back({x0, y0, z, color});
        aVertices.push_back({x0 + 1.6f, y0, z, color});
        aVertices.push_back({x0 + 1.6f, y0 + 1.4f, z, color ^ 0x00FF0000u});
        aVertices.push_back({x0, y0 + 1.4f, z, color});
    }
    return aVertices;
}

// Fans around the grid vertices with odd coordinates: the hub, then its eight neighbours around
// and the first again (ten indices, eight triangles); together they cover the grid.
std::vector<uint16_t> MakeFanIndices()
{
    std::vector<uint16_t> anIndices;
    const int aRing[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    for (int j = 1; j < GRID; j += 2)
    {
        for (int i = 1; i < GRID; i += 2)
        {
            anIndices.push_back(static_cast<uint16_t>(j * GRID + i));
            for (const auto& step : aRing)
            {
                anIndices.push_back(static_cast<uint16_t>((j + step[1]) * GRID + i + step[0]));
            }
        }
    }
    return anIndices;
}

constexpr int FAN_INDICES = 10;
constexpr int GRID_FANS = ((GRID - 1) / 2) * ((GRID - 1) / 2);

// The device, a window for it, and the grid in a vertex and an index buffer.
class CFanScene
{
public:
    explicit CFanScene(bool bNullDevice)
    {
        if (bNullDevice)
        {
            m_pD3D = Platform::Direct3DCreate9Null(D3D_SDK_VERSION, Platform::MakeNullAdapterDescription());
        }
        else
        {
            Platform::SWindowDesc desc;
            desc.m_sCaption = "fan test";
            desc.m_nClientWidth = g_nSceneSize;
            desc.m_nClientHeight = g_nSceneSize;
            desc.m_bVisible = false;
            if (!m_Window.Create(desc))
            {
                return;
            }
            m_pD3D = Platform::Direct3DCreate9GL(D3D_SDK_VERSION);
        }
        if (!m_pD3D)
        {
            return;
        }
        void* hWindow = bNullDevice ? nullptr : m_Window.GetNativeHandle();
        D3DPRESENT_PARAMETERS params = MakeSceneParameters(hWindow);
        if (FAILED(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, hWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                        &params, &m_pDevice)))
        {
            return;
        }
        const std::vector<SFanVertex> aVertices = MakeVertices();
        const std::vector<uint16_t> anIndices = MakeFanIndices();
        const uint32_t nVertexBytes = static_cast<uint32_t>(aVertices.size() * sizeof(SFanVertex));
        const uint32_t nIndexBytes = static_cast<uint32_t>(anIndices.size() * sizeof(uint16_t));
        void* pData = nullptr;
        if (FAILED(m_pDevice->CreateVertexBuffer(nVertexBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                                 &m_pVertices)) ||
            FAILED(m_pVertices->Lock(0, 0, &pData, 0)))
        {
            return;
        }
        std::memcpy(pData, aVertices.data(), nVertexBytes);
        m_pVertices->Unlock();
        if (FAILED(m_pDevice->CreateIndexBuffer(nIndexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                                D3DPOOL_MANAGED, &m_pIndices)) ||
            FAILED(m_pIndices->Lock(0, 0, &pData, 0)))
        {
            return;
        }
        std::memcpy(pData, anIndices.data(), nIndexBytes);
        m_pIndices->Unlock();
        m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_pDevice->SetRenderState(D3DRS_LIGHTING, 0);
        m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        m_bReady = true;
    }
    ~CFanScene()
    {
        if (m_pIndices)
        {
            m_pIndices->Release();
        }
        if (m_pVertices)
        {
            m_pVertices->Release();
        }
        if (m_pDevice)
        {
            m_pDevice->Release();
        }
        if (m_pD3D)
        {
            m_pD3D->Release();
        }
        m_Window.Destroy();
    }
    CFanScene(const CFanScene&) = delete;
    CFanScene& operator=(const CFanScene&) = delete;

    bool IsReady() const { return m_bReady; }
    IDirect3DDevice9* Device() const { return m_pDevice; }
    IDirect3DVertexBuffer9* VertexBuffer() const { return m_pVertices; }

    // Every fan of the grid (indexed, from one index buffer) and the quads (from the vertex
    // buffer), in one scene. With bApart, pBreak runs between every two draws.
    void Draw(bool bApart, void (*pfnBreak)(IDirect3DDevice9*, int))
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
        m_pDevice->BeginScene();
        m_pDevice->SetStreamSource(0, m_pVertices, 0, sizeof(SFanVertex));
        m_pDevice->SetIndices(m_pIndices);
        int nDraw = 0;
        auto apart = [&]
        {
            if (bApart)
            {
                pfnBreak(m_pDevice, nDraw);
            }
            ++nDraw;
        };
        for (int f = 0; f < GRID_FANS; ++f)
        {
            apart();
            EXPECT_EQ(m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLEFAN, 0, 0, GRID * GRID, f * FAN_INDICES,
                                                      FAN_INDICES - 2),
                      D3D_OK);
        }
        for (int q = 0; q < QUADS; ++q)
        {
            apart();
            EXPECT_EQ(m_pDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, GRID * GRID + 4 * q, 2), D3D_OK);
        }
        m_pDevice->EndScene();
    }

    // The whole back buffer, top row first.
    std::vector<D3DCOLOR> ReadPicture() const { return ReadBackBufferPicture(m_pDevice); }

private:
    Platform::CWindow m_Window;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    IDirect3DVertexBuffer9* m_pVertices = nullptr;
    IDirect3DIndexBuffer9* m_pIndices = nullptr;
    bool m_bReady = false;
};

// Pixels that differ between two pictures of the scene's size.
int CountDifferences(const std::vector<D3DCOLOR>& a, const std::vector<D3DCOLOR>& b)
{
    int nDifferent = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        nDifferent += a[i] != b[i] ? 1 : 0;
    }
    return nDifferent + static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

// Pixels of the picture that are not the clear colour.
int CountCovered(const std::vector<D3DCOLOR>& aPixels)
{
    int nCovered = 0;
    for (D3DCOLOR dw : aPixels)
    {
        nCovered += (dw & 0x00FFFFFF) != 0x102030 ? 1 : 0;
    }
    return nCovered;
}

void SetViewAndProjection(IDirect3DDevice9* pDevice)
{
    const D3DMATRIX identity = IdentityMatrix();
    const D3DMATRIX projection = PerspectiveMatrix();
    pDevice->SetTransform(D3DTS_WORLD, &identity);
    pDevice->SetTransform(D3DTS_VIEW, &identity);
    pDevice->SetTransform(D3DTS_PROJECTION, &projection);
}

// A projection program: position through c[0..3], the colour passed on.
const char* const g_pszProjectProgram = "!!ARBvp1.0\n"
                                        "ATTRIB pos = vertex.attrib[0];\n"
                                        "ATTRIB col = vertex.attrib[3];\n"
                                        "PARAM c[] = { program.env[0..3] };\n"
                                        "TEMP p;\n"
                                        "MOV p, pos;\n"
                                        "MOV p.w, 1.0;\n"
                                        "DP4 result.position.x, p, c[0];\n"
                                        "DP4 result.position.y, p, c[1];\n"
                                        "DP4 result.position.z, p, c[2];\n"
                                        "DP4 result.position.w, p, c[3];\n"
                                        "MOV result.color, col;\n"
                                        "END\n";

// Sets the program up on the device; the declaration and program stay with the device.
bool UseProjectProgram(IDirect3DDevice9* pDevice, IDirect3DVertexDeclaration9*& pDecl,
                       IDirect3DVertexShader9*& pShader)
{
    const D3DVERTEXELEMENT9 aElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END()};
    if (FAILED(pDevice->CreateVertexDeclaration(aElements, &pDecl)) ||
        FAILED(pDevice->CreateVertexShader(g_pszProjectProgram, &pShader)))
    {
        return false;
    }
    float aafConstants[4][4];
    const D3DMATRIX projection = PerspectiveMatrix();
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            aafConstants[i][j] = projection.m[j][i];
        }
    }
    pDevice->SetVertexDeclaration(pDecl);
    pDevice->SetVertexShader(pShader);
    return SUCCEEDED(pDevice->SetVertexShaderConstantF(0, aafConstants[0], 4));
}

// Captured fans as triangle lists, for the processor's picture.
std::vector<SD3DCapturedDraw> FansAsLists(const std::vector<SD3DCapturedDraw>& aFans)
{
    std::vector<SD3DCapturedDraw> aLists;
    for (const SD3DCapturedDraw& fan : aFans)
    {
        SD3DCapturedDraw list;
        list.m_Type = D3DPT_TRIANGLELIST;
        list.m_nPrimitives = fan.m_nPrimitives;
        for (uint32_t i = 0; i < fan.m_nPrimitives && i + 2 < fan.m_aVertices.size(); ++i)
        {
            list.m_aVertices.push_back(fan.m_aVertices[0]);
            list.m_aVertices.push_back(fan.m_aVertices[i + 1]);
            list.m_aVertices.push_back(fan.m_aVertices[i + 2]);
        }
        aLists.push_back(std::move(list));
    }
    return aLists;
}

} // namespace

TEST(D3D9GLFanJoin, FixedFunctionFansJoinedDrawWhatTheyDrawOneByOne)
{
    CFanScene scene(false);
    ASSERT_TRUE(scene.IsReady()) << "no OpenGL device could be made";
    IDirect3DDevice9* pDevice = scene.Device();
    SetViewAndProjection(pDevice);
    pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);

    SD3DDeviceStats before = {};
    pDevice->GetStats(&before);
    scene.Draw(false, nullptr);
    const std::vector<D3DCOLOR> aJoined = scene.ReadPicture();
    SD3DDeviceStats after = {};
    pDevice->GetStats(&after);
    // The ambient colour does nothing with lighting off, but it is a change of state.
    scene.Draw(true, [](IDirect3DDevice9* p, int nDraw)
               { p->SetRenderState(D3DRS_AMBIENT, (nDraw & 1) ? 0xFF101010 : 0xFF202020); });
    const std::vector<D3DCOLOR> aApart = scene.ReadPicture();

    ASSERT_EQ(aJoined.size(), static_cast<size_t>(g_nSceneSize * g_nSceneSize));
    EXPECT_GT(CountCovered(aJoined), static_cast<int>(g_nSceneSize * g_nSceneSize / 4));
    EXPECT_EQ(CountDifferences(aJoined, aApart), 0);
    // Calls are counted as they came.
    EXPECT_EQ(after.m_anDrawsByType[D3DPT_TRIANGLEFAN] - before.m_anDrawsByType[D3DPT_TRIANGLEFAN],
              static_cast<uint32_t>(GRID_FANS + QUADS));

    // New vertices written between two fans reach only the second: the first is drawn before
    // the buffer's new contents go over. Quad 0 keeps its green, quad 1 turns magenta.
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
    pDevice->BeginScene();
    EXPECT_EQ(pDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, GRID * GRID, 2), D3D_OK);
    SFanVertex* pVertices = nullptr;
    ASSERT_EQ(scene.VertexBuffer()->Lock(0, 0, reinterpret_cast<void**>(&pVertices), 0), D3D_OK);
    for (int v = 0; v < 8; ++v)
    {
        pVertices[GRID * GRID + v].color = 0xFFFF00FF;
    }
    scene.VertexBuffer()->Unlock();
    EXPECT_EQ(pDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, GRID * GRID + 4, 2), D3D_OK);
    pDevice->EndScene();
    const std::vector<D3DCOLOR> aWritten = scene.ReadPicture();
    ASSERT_EQ(aWritten.size(), aJoined.size());
    // (-1.8, -1.0) at depth 4 and (0.2, 0.2) at depth 3.8, seen through the 90-degree projection.
    const D3DCOLOR dwFirst = aWritten[40 * g_nSceneSize + 17];
    EXPECT_NEAR(static_cast<int>((dwFirst >> 8) & 0xFF), 0x40, 3) << std::hex << dwFirst;
    EXPECT_TRUE(ColorsNear(aWritten[30 * g_nSceneSize + 33], 0xFFFF00FF, 0))
        << std::hex << aWritten[30 * g_nSceneSize + 33];
}

TEST(D3D9GLFanJoin, ProgramFansJoinedMatchOneByOneTheProcessorAndTheNullDevice)
{
    CFanScene scene(false);
    ASSERT_TRUE(scene.IsReady()) << "no OpenGL device could be made";
    IDirect3DDevice9* pDevice = scene.Device();
    IDirect3DVertexDeclaration9* pDecl = nullptr;
    IDirect3DVertexShader9* pShader = nullptr;
    ASSERT_TRUE(UseProjectProgram(pDevice, pDecl, pShader));

    pDevice->CaptureDraws(true);
    scene.Draw(false, nullptr);
    const std::vector<D3DCOLOR> aJoined = scene.ReadPicture();
    const std::vector<SD3DCapturedDraw> aCaptured = pDevice->GetCapturedDraws();
    pDevice->CaptureDraws(false);
    // A register the program does not read, changed between every two draws.
    scene.Draw(true,
               [](IDirect3DDevice9* p, int nDraw)
               {
                   const float af[4] = {static_cast<float>(nDraw), 0.0f, 0.0f, 0.0f};
                   p->SetVertexShaderConstantF(20, af, 1);
               });
    const std::vector<D3DCOLOR> aApart = scene.ReadPicture();
    ASSERT_EQ(aJoined.size(), static_cast<size_t>(g_nSceneSize * g_nSceneSize));
    EXPECT_GT(CountCovered(aJoined), static_cast<int>(g_nSceneSize * g_nSceneSize / 4));
    EXPECT_EQ(CountDifferences(aJoined, aApart), 0);

    // The processor's picture of the captured fans.
    ASSERT_EQ(aCaptured.size(), static_cast<size_t>(GRID_FANS + QUADS));
    const std::vector<SD3DCapturedDraw> aLists = FansAsLists(aCaptured);
    int nCompared = 0;
    for (int y = 0; y < static_cast<int>(g_nSceneSize); ++y)
    {
        for (int x = 0; x < static_cast<int>(g_nSceneSize); ++x)
        {
            // Where the front triangle's edge passes near the centre, the shading skips it and
            // shows what lies behind: such pixels are left out (the two answers differ there).
            const SExpectedPixel expected =
                ShadeCapturedPixel(aLists, g_nSceneSize, g_nSceneSize, x, y, false, 0, 1.0f);
            const SExpectedPixel exact =
                ShadeCapturedPixel(aLists, g_nSceneSize, g_nSceneSize, x, y, false, 0, 0.0f);
            if (!expected.m_bCovered || !exact.m_bCovered ||
                PackExpected(expected.m_afColor) != PackExpected(exact.m_afColor))
            {
                continue;
            }
            ++nCompared;
            const D3DCOLOR dwRead = aJoined[static_cast<size_t>(y) * g_nSceneSize + x];
            EXPECT_TRUE(ColorsNear(dwRead, PackExpected(expected.m_afColor), 3))
                << "pixel (" << x << ", " << y << "): 0x" << std::hex << dwRead << " instead of 0x"
                << PackExpected(expected.m_afColor);
        }
    }
    EXPECT_GT(nCompared, 300);

    // The null device, given the same calls, captures the same draws.
    CFanScene null(true);
    ASSERT_TRUE(null.IsReady());
    IDirect3DVertexDeclaration9* pNullDecl = nullptr;
    IDirect3DVertexShader9* pNullShader = nullptr;
    ASSERT_TRUE(UseProjectProgram(null.Device(), pNullDecl, pNullShader));
    null.Device()->CaptureDraws(true);
    null.Draw(false, nullptr);
    const std::vector<SD3DCapturedDraw>& aNull = null.Device()->GetCapturedDraws();
    ASSERT_EQ(aNull.size(), aCaptured.size());
    for (size_t d = 0; d < aNull.size(); ++d)
    {
        EXPECT_EQ(aNull[d].m_Type, D3DPT_TRIANGLEFAN);
        ASSERT_EQ(aNull[d].m_aVertices.size(), aCaptured[d].m_aVertices.size()) << "draw " << d;
        for (size_t v = 0; v < aNull[d].m_aVertices.size(); ++v)
        {
            EXPECT_EQ(std::memcmp(aNull[d].m_aVertices[v].m_afPosition,
                                  aCaptured[d].m_aVertices[v].m_afPosition, sizeof(float) * 4),
                      0)
                << "draw " << d << " vertex " << v;
        }
    }
    null.Device()->CaptureDraws(false);
    pNullShader->Release();
    pNullDecl->Release();
    pShader->Release();
    pDecl->Release();
}
