// One known frame drawn through the wrapper's textures and debug overlay: a clear, a texture from
// the sample pack through MODULATE2X, a quad in linear fog, a world debug line and debug text.
// On the OpenGL device (no display: the off-screen video driver) the pixels are read back and
// compared with the colours the device rules give; the null device runs the same frame and counts.

#include "TextureFixtures.h"

#include "platform/Window.h"
#include "render/CDebugText.h"
#include "support/BackBuffer.h"
#include "support/TestSettings.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace TextureFixtures;

namespace
{
constexpr int SCENE_SIZE = 64;
constexpr uint32_t CLEAR_COLOR = 0xFF204060u;
constexpr uint32_t LINE_COLOR = 0xFFFF8000u;
constexpr uint32_t TEXT_COLOR = 0xFFFFFF00u;
constexpr uint32_t FOG_COLOR = 0xFF0000FFu;

uint32_t FloatBits(float f)
{
    uint32_t n;
    std::memcpy(&n, &f, 4);
    return n;
}

D3DMATRIX Identity()
{
    D3DMATRIX m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

// 90 degrees both ways, near 1, far 100: a view point (x, y, z) lands on pixel
// (32 + 32 x / z, 32 - 32 y / z).
D3DMATRIX Perspective()
{
    D3DMATRIX m = {};
    m.m[0][0] = m.m[1][1] = 1.0f;
    m.m[2][2] = 100.0f / 99.0f;
    m.m[2][3] = 1.0f;
    m.m[3][2] = -100.0f / 99.0f;
    return m;
}

bool Near(uint32_t a, uint32_t b, int nTolerance)
{
    for (int nShift = 0; nShift < 24; nShift += 8)
        if (std::abs(int((a >> nShift) & 0xFF) - int((b >> nShift) & 0xFF)) > nTolerance)
            return false;
    return true;
}

struct SScreenVertex
{
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
struct SWorldVertex
{
    float x, y, z;
    uint32_t color;
};

class CSceneApp
{
public:
    explicit CSceneApp(bool bNullDevice) : m_App(bNullDevice)
    {
        if (!bNullDevice)
        {
            Platform::SWindowDesc desc;
            desc.m_sCaption = "debug scene";
            desc.m_nClientWidth = SCENE_SIZE;
            desc.m_nClientHeight = SCENE_SIZE;
            desc.m_bVisible = false;
            m_pWindow = new Platform::CWindow;
            if (!m_pWindow->Create(desc))
                return;
            m_App.m_pApp->m_pWindow = m_pWindow;
        }
        m_App.Settings().SetInt("Graphics/ScreenWidth", SCENE_SIZE);
        m_App.Settings().SetInt("Graphics/ScreenHeight", SCENE_SIZE);
        m_App.Settings().SetBool("Debug/DrawDebug", true);
        m_pWrapper = m_App.CreateWrapper();
        const std::string sData = GetTestDataFolder();
        m_pWrapper->OpenTexturePack((sData + "/Textures.res").c_str(), (sData + "/Textures").c_str());
    }
    ~CSceneApp()
    {
        // The device goes before its window.
        delete m_App.m_pApp->m_pD3DWrapper;
        m_App.m_pApp->m_pD3DWrapper = nullptr;
    }

    // The frame, with the debug text drawn but not yet presented; false at the first failure.
    bool DrawFrame()
    {
        D3DWrapper* w = m_pWrapper;
        IDirect3DDevice9* pDevice = w->m_pDevice;
        if (!w->BeginFrame())
            return false;
        const D3DMATRIX identity = Identity(), projection = Perspective();
        w->m_mView = CMatrix4(); // world space is view space
        pDevice->SetTransform(D3DTS_WORLD, &identity);
        pDevice->SetTransform(D3DTS_VIEW, &identity);
        pDevice->SetTransform(D3DTS_PROJECTION, &projection);
        pDevice->SetRenderState(D3DRS_LIGHTING, 0);
        pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, CLEAR_COLOR, 1.0f, 0);

        // Top left: a green sample texture times a 0x60 grey, doubled.
        IDirect3DTexture9* pTexture = w->LoadTexture("Samples\\Sky_pos_y.tga");
        const SScreenVertex aQuad[4] = {{-0.5f, 31.5f, 0, 1, 0xFF606060u, 0, 1},
                                        {31.5f, 31.5f, 0, 1, 0xFF606060u, 1, 1},
                                        {31.5f, -0.5f, 0, 1, 0xFF606060u, 1, 0},
                                        {-0.5f, -0.5f, 0, 1, 0xFF606060u, 0, 0}};
        pDevice->SetTexture(0, pTexture);
        pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
        pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        bool bOk = SUCCEEDED(pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aQuad, sizeof(SScreenVertex)));
        pDevice->SetTexture(0, nullptr);
        pTexture->Release();

        // Top right: a red quad at depth 50 in linear fog from 0 to 100, half fog colour. The fog
        // stays on: the debug line below must switch it off for itself.
        const SWorldVertex aFogged[4] = {{5, 5, 50, 0xFFFF0000u},
                                         {45, 5, 50, 0xFFFF0000u},
                                         {45, 45, 50, 0xFFFF0000u},
                                         {5, 45, 50, 0xFFFF0000u}};
        pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        pDevice->SetRenderState(D3DRS_FOGENABLE, 1);
        pDevice->SetRenderState(D3DRS_FOGCOLOR, FOG_COLOR);
        pDevice->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
        pDevice->SetRenderState(D3DRS_FOGSTART, FloatBits(0.0f));
        pDevice->SetRenderState(D3DRS_FOGEND, FloatBits(100.0f));
        pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        bOk = bOk && SUCCEEDED(pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aFogged, sizeof(SWorldVertex)));

        // Bottom left: a world debug line at view height -25, depth 50: screen row 48.
        w->BeginDebugDraw();
        w->DrawDebugLine(CVector3(-45, -25, 50), CVector3(-5, -25, 50), LINE_COLOR);
        w->EndDebugDraw();

        // Bottom right: an 'H' of the debug font at (40, 36).
        w->DrawDebugText(40, 36, TEXT_COLOR, "H");
        w->m_pDebugText->FlushText();
        pDevice->SetRenderState(D3DRS_FOGENABLE, 0);
        return bOk;
    }

    uint32_t ReadPixel(int x, int y) { return Support::ReadBackBufferPixel(m_pWrapper->m_pDevice, x, y); }

    CTextureApp m_App;
    Platform::CWindow* m_pWindow = nullptr;
    D3DWrapper* m_pWrapper = nullptr;
};
} // namespace

TEST(DebugScene, PixelsThroughOpenGL)
{
    CSceneApp scene(false);
    ASSERT_NE(scene.m_pWrapper, nullptr);
    ASSERT_TRUE(scene.DrawFrame());
    struct SCheck
    {
        const char* m_pszWhat;
        int m_nX, m_nY;
        uint32_t m_dwExpected;
    };
    const SCheck aChecks[] = {
        {"clear colour", 60, 60, CLEAR_COLOR},        {"texture times diffuse, doubled", 16, 16, 0xFF00C000u},
        {"half fogged red", 48, 16, 0xFF800080u},     {"left of the fogged quad", 34, 16, CLEAR_COLOR},
        {"under the text cell", 50, 40, CLEAR_COLOR}, {"the H's left stroke", 41, 39, TEXT_COLOR},
        {"between its strokes", 43, 39, CLEAR_COLOR}, {"its bar", 43, 41, TEXT_COLOR},
        {"its right stroke", 45, 44, TEXT_COLOR},
    };
    for (const SCheck& c : aChecks)
    {
        const uint32_t dwPixel = scene.ReadPixel(c.m_nX, c.m_nY);
        EXPECT_TRUE(Near(dwPixel, c.m_dwExpected, 6))
            << c.m_pszWhat << ": 0x" << std::hex << dwPixel << " instead of 0x" << c.m_dwExpected;
    }
    // The line covers one row about 48, unfogged, from x 4 to 28.
    int nLineRows = 0;
    for (int y = 46; y <= 50; ++y)
        nLineRows += Near(scene.ReadPixel(16, y), LINE_COLOR, 6) ? 1 : 0;
    EXPECT_EQ(nLineRows, 1) << "one row of line colour near y 48";
    EXPECT_TRUE(Near(scene.ReadPixel(16, 40), CLEAR_COLOR, 6));
    scene.m_pWrapper->EndFrame(false);
}

TEST(DebugScene, SameFrameOnTheNullDevice)
{
    CSceneApp scene(true);
    ASSERT_TRUE(scene.DrawFrame());
    SD3DDeviceStats stats = {};
    scene.m_pWrapper->m_pDevice->GetStats(&stats);
    EXPECT_EQ(stats.m_anDrawsByType[D3DPT_TRIANGLEFAN], 2u);
    EXPECT_EQ(stats.m_anDrawsByType[D3DPT_LINELIST], 1u);
    EXPECT_EQ(stats.m_anDrawsByType[D3DPT_TRIANGLELIST], 1u);
    EXPECT_EQ(stats.m_nLastDrawPrimitives, 2u) << "the text's one quad";
    EXPECT_EQ(stats.m_dwLastDrawFVF, CDebugText::TEXT_FVF);
    ASSERT_NE(scene.m_pWrapper->m_pDebugText->m_pFont, nullptr);
    EXPECT_EQ(LevelDesc(scene.m_pWrapper->m_pDebugText->m_pFont).Width, 128u) << "the font of the pack";
    scene.m_pWrapper->EndFrame(false);
}
