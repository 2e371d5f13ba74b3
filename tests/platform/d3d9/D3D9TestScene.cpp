#include "D3D9TestScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace D3D9Test
{

namespace
{

constexpr D3DCOLOR g_dwTexel = 0xFF804020;   // texture of the MODULATE2X quad
constexpr D3DCOLOR g_dwDiffuse = 0xFF80FF40; // its vertex colour
constexpr D3DCOLOR g_dwFogColor = 0xFF0000FF;
constexpr D3DCOLOR g_dwLineColor = 0xFFFFFF00;
constexpr D3DCOLOR g_dwScreenColor = 0xFFFF0000;

uint32_t FloatBits(float f)
{
    uint32_t n;
    std::memcpy(&n, &f, sizeof(n));
    return n;
}

#define SCENE_CHECK(call)                                                                                    \
    do                                                                                                       \
    {                                                                                                        \
        if (FAILED(call))                                                                                    \
        {                                                                                                    \
            return false;                                                                                    \
        }                                                                                                    \
    } while (false)

bool MakeTexture(IDirect3DDevice9* pDevice, IDirect3DTexture9** ppTexture)
{
    SCENE_CHECK(pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, ppTexture));
    D3DLOCKED_RECT locked;
    SCENE_CHECK((*ppTexture)->LockRect(0, &locked, nullptr, 0));
    for (int y = 0; y < 4; ++y)
    {
        uint32_t* pRow = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < 4; ++x)
        {
            pRow[x] = g_dwTexel;
        }
    }
    return SUCCEEDED((*ppTexture)->UnlockRect(0));
}

// Quads are wound counter-clockwise on the screen: the scene culls clockwise faces, as the
// game does.
bool DrawTexturedQuad(IDirect3DDevice9* pDevice, IDirect3DTexture9* pTexture)
{
    const STexturedVertex aQuad[4] = {{-9, 1, 10, g_dwDiffuse, 0, 1},
                                      {-1, 1, 10, g_dwDiffuse, 1, 1},
                                      {-1, 9, 10, g_dwDiffuse, 1, 0},
                                      {-9, 9, 10, g_dwDiffuse, 0, 0}};
    SCENE_CHECK(pDevice->SetTexture(0, pTexture));
    SCENE_CHECK(pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X));
    SCENE_CHECK(pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE));
    SCENE_CHECK(pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE));
    SCENE_CHECK(pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    SCENE_CHECK(pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aQuad, sizeof(STexturedVertex)));
    return SUCCEEDED(pDevice->SetTexture(0, nullptr));
}

// A white quad at eye depth 10 in linear table fog from 0 to 20: half fog colour.
bool DrawFoggedQuad(IDirect3DDevice9* pDevice)
{
    IDirect3DVertexBuffer9* pVertices = nullptr;
    IDirect3DIndexBuffer9* pIndices = nullptr;
    SCENE_CHECK(pDevice->CreateVertexBuffer(4 * sizeof(SLitVertex), D3DUSAGE_WRITEONLY,
                                            D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &pVertices));
    bool bOk = SUCCEEDED(pDevice->CreateIndexBuffer(6 * sizeof(uint16_t), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                                    D3DPOOL_MANAGED, &pIndices));
    void* pData = nullptr;
    if (bOk && SUCCEEDED(pVertices->Lock(0, 0, &pData, 0)))
    {
        const SLitVertex aQuad[4] = {
            {1, 1, 10, 0xFFFFFFFF}, {9, 1, 10, 0xFFFFFFFF}, {9, 9, 10, 0xFFFFFFFF}, {1, 9, 10, 0xFFFFFFFF}};
        std::memcpy(pData, aQuad, sizeof(aQuad));
        bOk = SUCCEEDED(pVertices->Unlock());
    }
    if (bOk && SUCCEEDED(pIndices->Lock(0, 0, &pData, 0)))
    {
        const uint16_t anIndices[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(pData, anIndices, sizeof(anIndices));
        bOk = SUCCEEDED(pIndices->Unlock());
    }
    bOk = bOk && SUCCEEDED(pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1)) &&
          SUCCEEDED(pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE)) &&
          SUCCEEDED(pDevice->SetRenderState(D3DRS_FOGENABLE, 1)) &&
          SUCCEEDED(pDevice->SetRenderState(D3DRS_FOGCOLOR, g_dwFogColor)) &&
          SUCCEEDED(pDevice->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR)) &&
          SUCCEEDED(pDevice->SetRenderState(D3DRS_FOGSTART, FloatBits(0.0f))) &&
          SUCCEEDED(pDevice->SetRenderState(D3DRS_FOGEND, FloatBits(20.0f))) &&
          SUCCEEDED(pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE)) &&
          SUCCEEDED(pDevice->SetStreamSource(0, pVertices, 0, sizeof(SLitVertex))) &&
          SUCCEEDED(pDevice->SetIndices(pIndices)) &&
          SUCCEEDED(pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2)) &&
          SUCCEEDED(pDevice->SetRenderState(D3DRS_FOGENABLE, 0)) &&
          SUCCEEDED(pDevice->SetStreamSource(0, nullptr, 0, 0)) && SUCCEEDED(pDevice->SetIndices(nullptr));
    pIndices->Release();
    pVertices->Release();
    return bOk;
}

// Two yellow lines at eye height -5 (screen row 48) from a dynamic buffer.
bool DrawLines(IDirect3DDevice9* pDevice)
{
    IDirect3DVertexBuffer9* pVertices = nullptr;
    SCENE_CHECK(pDevice->CreateVertexBuffer(4 * sizeof(SLitVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                            D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &pVertices));
    void* pData = nullptr;
    bool bOk = SUCCEEDED(pVertices->Lock(0, 0, &pData, D3DLOCK_DISCARD));
    if (bOk)
    {
        const SLitVertex aLines[4] = {{-9, -5, 10, g_dwLineColor},
                                      {-1, -5, 10, g_dwLineColor},
                                      {-5, -2, 10, g_dwLineColor},
                                      {-5, -2.5f, 10, g_dwLineColor}};
        std::memcpy(pData, aLines, sizeof(aLines));
        bOk = SUCCEEDED(pVertices->Unlock());
    }
    bOk = bOk && SUCCEEDED(pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE)) &&
          SUCCEEDED(pDevice->SetStreamSource(0, pVertices, 0, sizeof(SLitVertex))) &&
          SUCCEEDED(pDevice->DrawPrimitive(D3DPT_LINELIST, 0, 2)) &&
          SUCCEEDED(pDevice->SetStreamSource(0, nullptr, 0, 0));
    pVertices->Release();
    return bOk;
}

bool DrawScreenQuad(IDirect3DDevice9* pDevice)
{
    SScreenTexturedVertex aTextured[4];
    MakeScreenQuad(40, 40, 56, 56, g_dwScreenColor, aTextured);
    SScreenVertex aQuad[4];
    for (int i = 0; i < 4; ++i)
    {
        aQuad[i] = SScreenVertex{aTextured[i].x, aTextured[i].y, aTextured[i].z, aTextured[i].rhw,
                                 aTextured[i].color};
    }
    SCENE_CHECK(pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE));
    SCENE_CHECK(pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE));
    SCENE_CHECK(pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aQuad, sizeof(SScreenVertex)));
    return SUCCEEDED(pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE));
}

} // namespace

const std::vector<SPixelCheck>& GetSceneChecks()
{
    // MODULATE2X: 2 x texel x diffuse = (2 x 0.502 x 0.502, 2 x 0.251 x 1.0, 2 x 0.125 x 0.251).
    static const std::vector<SPixelCheck> s_aChecks = {
        {"clear colour", 32, 2, g_dwSceneClear},
        {"textured quad", 16, 16, 0xFF808010},
        {"fogged quad", 48, 16, 0xFF8080FF},
        {"line", 16, 48, g_dwLineColor},
        {"beside the line", 16, 45, g_dwSceneClear},
        {"pre-transformed quad, first pixel", 40, 40, g_dwScreenColor},
        {"pre-transformed quad, last pixel", 55, 55, g_dwScreenColor},
        {"left of the pre-transformed quad", 39, 47, g_dwSceneClear},
        {"below the pre-transformed quad", 47, 56, g_dwSceneClear},
    };
    return s_aChecks;
}

bool DrawScene(IDirect3DDevice9* pDevice)
{
    IDirect3DTexture9* pTexture = nullptr;
    if (!MakeTexture(pDevice, &pTexture))
    {
        return false;
    }
    const D3DMATRIX identity = IdentityMatrix();
    const D3DMATRIX projection = PerspectiveMatrix();
    bool bOk =
        SUCCEEDED(pDevice->SetTransform(D3DTS_WORLD, &identity)) &&
        SUCCEEDED(pDevice->SetTransform(D3DTS_VIEW, &identity)) &&
        SUCCEEDED(pDevice->SetTransform(D3DTS_PROJECTION, &projection)) &&
        SUCCEEDED(pDevice->SetRenderState(D3DRS_LIGHTING, 0)) &&
        SUCCEEDED(pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW)) &&
        SUCCEEDED(pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, g_dwSceneClear, 1.0f, 0)) &&
        SUCCEEDED(pDevice->BeginScene()) && DrawTexturedQuad(pDevice, pTexture) && DrawFoggedQuad(pDevice) &&
        DrawLines(pDevice) && DrawScreenQuad(pDevice) && SUCCEEDED(pDevice->EndScene()) &&
        SUCCEEDED(pDevice->Present(nullptr, nullptr, nullptr, nullptr));
    pTexture->Release();
    return bOk;
}

bool ColorsNear(D3DCOLOR a, D3DCOLOR b, int nTolerance)
{
    for (int nShift = 0; nShift < 32; nShift += 8)
    {
        if (std::abs(static_cast<int>((a >> nShift) & 0xFF) - static_cast<int>((b >> nShift) & 0xFF)) >
            nTolerance)
        {
            return false;
        }
    }
    return true;
}

D3DMATRIX PerspectiveMatrix()
{
    const float fNear = 1.0f;
    const float fFar = 100.0f;
    D3DMATRIX m = {};
    m.m[0][0] = 1.0f;
    m.m[1][1] = 1.0f;
    m.m[2][2] = fFar / (fFar - fNear);
    m.m[2][3] = 1.0f;
    m.m[3][2] = -fNear * fFar / (fFar - fNear);
    return m;
}

D3DMATRIX IdentityMatrix()
{
    D3DMATRIX m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

void MakeScreenQuad(float x0, float y0, float x1, float y1, D3DCOLOR color, SScreenTexturedVertex* pOut)
{
    x0 -= 0.5f;
    y0 -= 0.5f;
    x1 -= 0.5f;
    y1 -= 0.5f;
    pOut[0] = SScreenTexturedVertex{x0, y1, 0.5f, 1.0f, color, 0.0f, 1.0f};
    pOut[1] = SScreenTexturedVertex{x1, y1, 0.5f, 1.0f, color, 1.0f, 1.0f};
    pOut[2] = SScreenTexturedVertex{x1, y0, 0.5f, 1.0f, color, 1.0f, 0.0f};
    pOut[3] = SScreenTexturedVertex{x0, y0, 0.5f, 1.0f, color, 0.0f, 0.0f};
}

void ExpectBackBufferLockTopDown(IDirect3DDevice9* pDevice)
{
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const RECT top = {0, 0, 64, 1};
    pDevice->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    IDirect3DSurface9* pBackBuffer = nullptr;
    ASSERT_EQ(pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(pBackBuffer->LockRect(&locked, nullptr, 0), D3D_OK);
    const uint32_t* pRow0 = static_cast<const uint32_t*>(locked.pBits);
    EXPECT_EQ(pRow0[10], 0xFFFFFFFFu);
    EXPECT_EQ(pRow0[locked.Pitch / 4 + 10], 0xFF000000u);
    // Written pixels reach the back buffer, in their rows.
    uint32_t* pRow5 = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + 5 * locked.Pitch);
    pRow5[7] = 0xFF00FF00;
    pRow5[8] = 0xFF0000FF;
    ASSERT_EQ(pBackBuffer->UnlockRect(), D3D_OK);
    EXPECT_EQ(ReadBackBufferPixel(pDevice, 7, 5), 0xFF00FF00u);
    EXPECT_EQ(ReadBackBufferPixel(pDevice, 8, 5), 0xFF0000FFu);
    EXPECT_EQ(ReadBackBufferPixel(pDevice, 7, 58), 0xFF000000u);
    EXPECT_EQ(ReadBackBufferPixel(pDevice, 7, 0), 0xFFFFFFFFu);
    pBackBuffer->Release();
}

} // namespace D3D9Test
