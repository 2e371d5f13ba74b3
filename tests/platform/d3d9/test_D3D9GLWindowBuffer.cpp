// The OpenGL device draws straight into the window where the window's framebuffer matches the
// back buffer, and into an off-screen buffer otherwise: both must give the same picture, read
// back top row first, and an instanced draw must give what its draws one by one give.

#include "D3D9TestScene.h"

#include "platform/Window.h"
#include "platform/d3d9/D3D9.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using namespace D3D9Test;

namespace
{

// Offsets each vertex by register c8 (read by its number, so a per-instance register) and
// projects it with c1..c4.
const char* const g_pszInstanceProgram = "!!ARBvp1.0\n"
                                         "ATTRIB pos = vertex.attrib[0];\n"
                                         "ATTRIB col = vertex.attrib[3];\n"
                                         "PARAM c[] = { program.env[0..12] };\n"
                                         "TEMP p;\n"
                                         "ADD p.xyz, pos, c[8];\n"
                                         "MOV p.w, c[0].y;\n"
                                         "DP4 result.position.x, p, c[1];\n"
                                         "DP4 result.position.y, p, c[2];\n"
                                         "DP4 result.position.z, p, c[3];\n"
                                         "DP4 result.position.w, p, c[4];\n"
                                         "MUL result.color, col, c[9];\n"
                                         "END\n";

struct SInstanceVertex
{
    float x, y, z;
    D3DCOLOR color;
};

// A window of nWindowSize pixels square and a 64 x 64 X8R8G8B8 / D16 device on it: the window's
// own framebuffer has these bits, so the device draws into it when the sizes agree.
class CWindowDevice
{
public:
    explicit CWindowDevice(int nWindowSize)
    {
        Platform::SWindowDesc desc;
        desc.m_sCaption = "d3d9 window buffer test";
        desc.m_nClientWidth = nWindowSize;
        desc.m_nClientHeight = nWindowSize;
        desc.m_bVisible = false;
        if (!m_Window.Create(desc))
            return;
        m_pD3D = Platform::Direct3DCreate9GL(D3D_SDK_VERSION);
        if (!m_pD3D)
            return;
        D3DPRESENT_PARAMETERS params = MakeSceneParameters(m_Window.GetNativeHandle());
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.AutoDepthStencilFormat = D3DFMT_D16;
        if (m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, m_Window.GetNativeHandle(),
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &m_pDevice) != D3D_OK)
            m_pDevice = nullptr;
    }
    ~CWindowDevice()
    {
        if (m_pDevice)
            m_pDevice->Release();
        if (m_pD3D)
            m_pD3D->Release();
        m_Window.Destroy();
    }

    // The whole back buffer, top row first.
    std::vector<uint32_t> ReadPicture() { return ReadBackBufferPicture(m_pDevice); }

    Platform::CWindow m_Window;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};

// Clears that do not cover the target, a cull mode and a viewport that is not the whole target:
// everything whose rows the window turns over.
bool DrawRowSensitiveParts(IDirect3DDevice9* pDevice)
{
    const RECT aRects[2] = {{3, 2, 20, 9}, {40, 50, 61, 63}};
    if (FAILED(pDevice->Clear(2, aRects, D3DCLEAR_TARGET, 0xFFC03010, 1.0f, 0)))
        return false;
    const D3DVIEWPORT9 viewport = {8, 30, 40, 20, 0.0f, 1.0f};
    pDevice->SetViewport(&viewport);
    SScreenTexturedVertex aQuad[4];
    MakeScreenQuad(10, 32, 30, 45, 0xFF30A0F0, aQuad);
    pDevice->SetTexture(0, nullptr);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // The screen-clockwise triangle of the fan is kept, the other one culled.
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    const bool bOk = SUCCEEDED(pDevice->BeginScene()) &&
                     SUCCEEDED(pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aQuad, sizeof(aQuad[0]))) &&
                     SUCCEEDED(pDevice->EndScene());
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    return bOk;
}

// Five instances of a two-triangle quad in a program, each with its own offset and colour,
// drawn as one instanced draw or one by one.
class CInstanceScene
{
public:
    explicit CInstanceScene(IDirect3DDevice9* pDevice) : m_pDevice(pDevice)
    {
        const D3DVERTEXELEMENT9 aElements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            D3DDECL_END()};
        pDevice->CreateVertexDeclaration(aElements, &m_pDecl);
        pDevice->CreateVertexShader(g_pszInstanceProgram, &m_pShader);
        // Two copies of the quad, so that the draw starts at a base vertex.
        const SInstanceVertex aVertices[8] = {{0, 0, 0, 0},
                                              {0, 0, 0, 0},
                                              {0, 0, 0, 0},
                                              {0, 0, 0, 0},
                                              {-0.4f, -0.4f, 4.0f, 0xFFFFFFFF},
                                              {0.4f, -0.4f, 4.0f, 0xFF808080},
                                              {0.4f, 0.4f, 5.0f, 0xFFFFFFFF},
                                              {-0.4f, 0.4f, 5.0f, 0xFF404040}};
        const uint16_t anIndices[6] = {0, 1, 2, 0, 2, 3};
        pDevice->CreateVertexBuffer(sizeof(aVertices), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &m_pVertices);
        pDevice->CreateIndexBuffer(sizeof(anIndices), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                   &m_pIndices);
        void* pData = nullptr;
        if (m_pVertices && SUCCEEDED(m_pVertices->Lock(0, 0, &pData, 0)))
        {
            std::memcpy(pData, aVertices, sizeof(aVertices));
            m_pVertices->Unlock();
        }
        if (m_pIndices && SUCCEEDED(m_pIndices->Lock(0, 0, &pData, 0)))
        {
            std::memcpy(pData, anIndices, sizeof(anIndices));
            m_pIndices->Unlock();
        }
        for (int i = 0; i < INSTANCES; ++i)
        {
            // Overlapping, so that their order shows.
            m_aafInstances[i][0][0] = -1.6f + 0.7f * static_cast<float>(i);
            m_aafInstances[i][0][1] = (i % 2) ? 0.3f : -0.2f;
            m_aafInstances[i][0][2] = 0.0f;
            m_aafInstances[i][1][0] = 0.2f * static_cast<float>(i);
            m_aafInstances[i][1][1] = 1.0f - 0.15f * static_cast<float>(i);
            m_aafInstances[i][1][2] = 0.5f;
            m_aafInstances[i][1][3] = 1.0f;
        }
    }
    ~CInstanceScene()
    {
        for (IUnknown* p : {static_cast<IUnknown*>(m_pDecl), static_cast<IUnknown*>(m_pShader),
                            static_cast<IUnknown*>(m_pVertices), static_cast<IUnknown*>(m_pIndices)})
            if (p)
                p->Release();
    }

    // Instanced, each call of anCopies draws that many copies of the instances in a row.
    bool Draw(bool bInstanced, const std::vector<int>& anCopies = {1})
    {
        if (!m_pDecl || !m_pShader || !m_pVertices || !m_pIndices)
            return false;
        float aafShared[5][4] = {};
        aafShared[0][1] = 1.0f;
        const D3DMATRIX projection = PerspectiveMatrix();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                aafShared[1 + i][j] = projection.m[j][i];
        m_pDevice->SetVertexDeclaration(m_pDecl);
        m_pDevice->SetVertexShader(m_pShader);
        m_pDevice->SetStreamSource(0, m_pVertices, 0, sizeof(SInstanceVertex));
        m_pDevice->SetIndices(m_pIndices);
        m_pDevice->SetVertexShaderConstantF(0, aafShared[0], 5);
        m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        // The quad is wound anticlockwise on the screen: the default would cull it.
        m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        bool bOk = SUCCEEDED(m_pDevice->BeginScene());
        for (size_t nCall = 0; nCall < anCopies.size(); ++nCall)
        {
            // Each call and each copy in it places and colours its instances a little apart,
            // so that an instance read from the wrong place shows.
            std::vector<float> afInstances;
            for (int nCopy = 0; nCopy < anCopies[nCall]; ++nCopy)
                for (int i = 0; i < INSTANCES; ++i)
                {
                    float aafInstance[2][4];
                    std::memcpy(aafInstance, m_aafInstances[i], sizeof(aafInstance));
                    aafInstance[0][1] += 0.25f * static_cast<float>(nCall);
                    aafInstance[1][2] = 0.5f - 0.1f * static_cast<float>(nCopy % 4);
                    afInstances.insert(afInstances.end(), &aafInstance[0][0], &aafInstance[0][0] + 8);
                }
            const uint32_t nInstances = static_cast<uint32_t>(afInstances.size() / 8);
            if (bInstanced)
            {
                bOk = bOk && SUCCEEDED(m_pDevice->DrawIndexedPrimitiveInstanced(
                                 D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2, 8, 2, afInstances.data(), nInstances));
            }
            for (uint32_t i = 0; !bInstanced && i < nInstances; ++i)
            {
                bOk = bOk && SUCCEEDED(m_pDevice->SetVertexShaderConstantF(8, &afInstances[8 * i], 2)) &&
                      SUCCEEDED(m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2));
            }
        }
        bOk = bOk && SUCCEEDED(m_pDevice->EndScene());
        m_pDevice->SetVertexShader(nullptr);
        m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        return bOk;
    }

    static constexpr int INSTANCES = 5;
    IDirect3DDevice9* m_pDevice;
    IDirect3DVertexDeclaration9* m_pDecl = nullptr;
    IDirect3DVertexShader9* m_pShader = nullptr;
    IDirect3DVertexBuffer9* m_pVertices = nullptr;
    IDirect3DIndexBuffer9* m_pIndices = nullptr;
    float m_aafInstances[INSTANCES][2][4] = {};
};

std::vector<uint32_t> DrawEverything(CWindowDevice& device)
{
    IDirect3DDevice9* pDevice = device.m_pDevice;
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    EXPECT_TRUE(DrawScene(pDevice));
    for (const SPixelCheck& check : GetSceneChecks())
    {
        const D3DCOLOR color = ReadBackBufferPixel(pDevice, check.m_nX, check.m_nY);
        EXPECT_TRUE(ColorsNear(color | 0xFF000000u, check.m_dwExpected | 0xFF000000u, 3))
            << check.m_pszWhat << ": 0x" << std::hex << color;
    }
    EXPECT_TRUE(DrawRowSensitiveParts(pDevice));
    const D3DVIEWPORT9 whole = {0, 0, g_nSceneSize, g_nSceneSize, 0.0f, 1.0f};
    pDevice->SetViewport(&whole);
    CInstanceScene instances(pDevice);
    EXPECT_TRUE(instances.Draw(true));
    return device.ReadPicture();
}

int GetBoundDrawFramebuffer()
{
    GLint nFramebuffer = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &nFramebuffer);
    return nFramebuffer;
}

TEST(D3D9GLWindowBuffer, WindowAndOffScreenBackBuffersGiveTheSamePicture)
{
    std::vector<uint32_t> aWindow;
    std::vector<uint32_t> aOffScreen;
    {
        CWindowDevice device(static_cast<int>(g_nSceneSize));
        ASSERT_NE(device.m_pDevice, nullptr);
        aWindow = DrawEverything(device);
        EXPECT_EQ(GetBoundDrawFramebuffer(), 0) << "the back buffer is not the window's framebuffer";
        // The clears' rectangles count from the top.
        EXPECT_EQ(aWindow[2 * g_nSceneSize + 3], 0xFFC03010u);
        EXPECT_EQ(aWindow[62 * g_nSceneSize + 60], 0xFFC03010u);
    }
    {
        // A window of another size: drawn off screen and copied.
        CWindowDevice device(static_cast<int>(g_nSceneSize) + 16);
        ASSERT_NE(device.m_pDevice, nullptr);
        aOffScreen = DrawEverything(device);
        EXPECT_NE(GetBoundDrawFramebuffer(), 0);
    }
    ASSERT_EQ(aWindow.size(), static_cast<size_t>(g_nSceneSize) * g_nSceneSize);
    ASSERT_EQ(aOffScreen.size(), aWindow.size());
    int nDifferent = 0;
    for (size_t i = 0; i < aWindow.size(); ++i)
    {
        if (aWindow[i] != aOffScreen[i] && ++nDifferent <= 5)
        {
            ADD_FAILURE() << "pixel (" << i % g_nSceneSize << ", " << i / g_nSceneSize << "): 0x" << std::hex
                          << aWindow[i] << " in the window, 0x" << aOffScreen[i] << " off screen";
        }
    }
    EXPECT_EQ(nDifferent, 0);
}

TEST(D3D9GLWindowBuffer, LockedWindowBackBufferReadsAndWritesTopDown)
{
    CWindowDevice device(static_cast<int>(g_nSceneSize));
    ASSERT_NE(device.m_pDevice, nullptr);
    ExpectBackBufferLockTopDown(device.m_pDevice);
    EXPECT_EQ(GetBoundDrawFramebuffer(), 0) << "the back buffer is not the window's framebuffer";
}

TEST(D3D9GLWindowBuffer, InstancedDrawGivesThePictureOfItsDrawsOneByOne)
{
    std::vector<uint32_t> aPictures[2];
    for (int nInstanced = 0; nInstanced < 2; ++nInstanced)
    {
        CWindowDevice device(static_cast<int>(g_nSceneSize));
        ASSERT_NE(device.m_pDevice, nullptr);
        device.m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        CInstanceScene scene(device.m_pDevice);
        ASSERT_TRUE(scene.Draw(nInstanced != 0));
        SD3DDeviceStats stats;
        device.m_pDevice->GetStats(&stats);
        EXPECT_EQ(stats.m_nDraws, 5u);
        EXPECT_EQ(stats.m_nTriangles, 10u);
        // The registers hold the last instance's values either way.
        float aafLast[2][4];
        ASSERT_EQ(device.m_pDevice->GetVertexShaderConstantF(8, aafLast[0], 2), D3D_OK);
        EXPECT_EQ(std::memcmp(aafLast, scene.m_aafInstances[CInstanceScene::INSTANCES - 1], sizeof(aafLast)),
                  0);
        aPictures[nInstanced] = device.ReadPicture();
    }
    ASSERT_EQ(aPictures[0].size(), static_cast<size_t>(g_nSceneSize) * g_nSceneSize);
    EXPECT_TRUE(aPictures[0] == aPictures[1]);
    // Every instance shows: five colours besides the clear.
    std::vector<uint32_t> aColors;
    for (uint32_t c : aPictures[1])
        if (c != 0xFF000000u && std::find(aColors.begin(), aColors.end(), c) == aColors.end())
            aColors.push_back(c);
    EXPECT_GE(aColors.size(), 5u);
}

TEST(D3D9GLWindowBuffer, InstanceDataPastTheStreamStorageKeepsThePicture)
{
    // Many instances drawn at once give the picture of the same draws one by one. The calls
    // together pass the first storage of the device's instance stream (32 bytes an instance): the
    // third wraps to the stream's start, which the first call's draw read, and the last outgrows
    // it.
    std::vector<uint32_t> aPictures[2];
    for (int nInstanced = 0; nInstanced < 2; ++nInstanced)
    {
        CWindowDevice device(static_cast<int>(g_nSceneSize));
        ASSERT_NE(device.m_pDevice, nullptr);
        device.m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        CInstanceScene scene(device.m_pDevice);
        ASSERT_TRUE(scene.Draw(nInstanced != 0, {600, 600, 600, 2000}));
        aPictures[nInstanced] = device.ReadPicture();
    }
    ASSERT_EQ(aPictures[0].size(), static_cast<size_t>(g_nSceneSize) * g_nSceneSize);
    EXPECT_TRUE(aPictures[0] == aPictures[1]);
}

} // namespace
