// The OpenGL device draws what the device interface promises: pixels are read back and
// compared with the colours Direct3D 9's fixed-function rules give. Runs without a display on the
// off-screen video driver.

#include "CapturedRaster.h"
#include "D3D9TestScene.h"

#include "platform/Window.h"
#include "platform/d3d9/D3D9.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace D3D9Test;

namespace
{

// Draws small pictures through the OpenGL implementation of the Direct3D 9 interface and compares
// pixels read back with the colours expected. For each test the fixture makes a hidden 64 x 64
// window, a Direct3D object and a device, and takes them down in the reverse order, so device
// states do not carry over from one test to another. A typical test sets states, clears, draws
// between BeginScene and EndScene and then reads pixels. The vertex program test takes its
// expected colours from the draws the device captured instead of from a table. Tests that reset
// the device must release default-pool objects first and set their render states again afterwards.
uint32_t FloatBits(float f)
{
    uint32_t n;
    // SetRenderState takes a 32-bit integer, so a float state such as the depth bias is passed as
    // its bit pattern. memcpy keeps the bits; a numeric cast would turn 1.0 into 1, and a pointer
    // cast would break C++'s aliasing rules.
    std::memcpy(&n, &f, sizeof(n));
    return n;
}

class D3D9GLDeviceTest : public testing::Test
{
protected:
    // A failed ASSERT leaves SetUp early. GoogleTest then skips the test body but still calls
    // TearDown, so the pointers must be null until they are set.
    void SetUp() override
    {
        Platform::SWindowDesc desc;
        desc.m_sCaption = "d3d9 test";
        desc.m_nClientWidth = g_nSceneSize;
        desc.m_nClientHeight = g_nSceneSize;
        desc.m_bVisible = false;
        ASSERT_TRUE(m_Window.Create(desc));
        // Null when no context can be made, and the CreateDevice call below goes through this
        // pointer, hence the ASSERT.
        m_pD3D = Platform::Direct3DCreate9GL(D3D_SDK_VERSION);
        ASSERT_NE(m_pD3D, nullptr) << "no OpenGL context could be made";
        m_Params = MakeSceneParameters(m_Window.GetNativeHandle());
        ASSERT_EQ(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, m_Window.GetNativeHandle(),
                                       D3DCREATE_HARDWARE_VERTEXPROCESSING, &m_Params, &m_pDevice),
                  D3D_OK);
        // The helpers' quads are wound either way; the default would cull half of them.
        m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }

    // The device goes before the object that made it, and the window last, because the device
    // draws into it. Either pointer may still be null after a failed SetUp.
    void TearDown() override
    {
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

    // A 2D managed texture filled texel by texel from a table of rows (top row first).
    IDirect3DTexture9* MakeTexture(uint32_t nWidth, uint32_t nHeight, const D3DCOLOR* pTexels)
    {
        IDirect3DTexture9* pTexture = nullptr;
        // EXPECT and not ASSERT, as ASSERT returns without a value and cannot be used in a
        // function that returns a pointer. The managed pool lets the texture live through a device
        // reset.
        EXPECT_EQ(
            m_pDevice->CreateTexture(nWidth, nHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture),
            D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (uint32_t y = 0; y < nHeight; ++y)
        {
            // Copied row by row because the pitch of the locked level need not equal nWidth * 4.
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, pTexels + y * nWidth,
                        nWidth * 4);
        }
        EXPECT_EQ(pTexture->UnlockRect(0), D3D_OK);
        // The caller gets the only reference and has to release it before the fixture releases the
        // device.
        return pTexture;
    }

    // Draws a texture over the whole back buffer with stage 0 taking the texture as it is.
    void DrawTextureFullScreen(IDirect3DBaseTexture9* pTexture)
    {
        SScreenTexturedVertex aQuad[4];
        // The white vertex colour has no effect on the picture: both operations below select the
        // texture argument.
        MakeScreenQuad(0, 0, g_nSceneSize, g_nSceneSize, 0xFFFFFFFF, aQuad);
        ASSERT_EQ(m_pDevice->SetTexture(0, pTexture), D3D_OK);
        // Colour and alpha are both taken from the texture, so the alpha read back is the texel's
        // too. These states stay set after the call.
        m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        m_pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
        ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aQuad, sizeof(SScreenTexturedVertex)),
                  D3D_OK);
        ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
        // The device keeps a reference to a bound texture. Unbinding lets the caller's Release
        // free it, and lets a render target texture become the target again.
        m_pDevice->SetTexture(0, nullptr);
    }

    Platform::CWindow m_Window;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    // Kept for the tests that reset the device, which pass these or a changed copy.
    D3DPRESENT_PARAMETERS m_Params = {};
};

TEST_F(D3D9GLDeviceTest, AdapterDescribesTheDriver)
{
    D3DADAPTER_IDENTIFIER9 id;
    ASSERT_EQ(m_pD3D->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_NE(std::strstr(id.Driver, "OpenGL"), nullptr);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(m_pD3D->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_GT(mode.Width, 0u);
    // The format questions use the display mode's own format as the adapter format, so they do not
    // depend on the display the test runs on.
    EXPECT_EQ(m_pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
              D3D_OK);
    EXPECT_EQ(m_pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5),
              D3D_OK);
    EXPECT_EQ(m_pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL,
                                        D3DRTYPE_SURFACE, D3DFMT_D24S8),
              D3D_OK);
    // Vertex programs run as ARB programs with room for the model programs' 91 registers.
    D3DCAPS9 caps;
    ASSERT_EQ(m_pDevice->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
    // 96 constants are the least that vertex shader version 1.1 offers, which leaves a few
    // registers beyond the 91.
    EXPECT_GE(caps.MaxVertexShaderConst, 96u);
}

TEST_F(D3D9GLDeviceTest, CursorIsTheWindowSystemsColourCursorWhileShown)
{
    // The off-screen video driver makes no cursors; a display (Xvfb will do) runs this test.
    SDL_Surface* pProbe = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Cursor* pProbeCursor = pProbe != nullptr ? SDL_CreateColorCursor(pProbe, 0, 0) : nullptr;
    // Freed before the check below; SDL_FreeSurface accepts null, so a failed probe needs no
    // branch of its own.
    SDL_FreeSurface(pProbe);
    if (pProbeCursor == nullptr)
        GTEST_SKIP() << "the video driver " << SDL_GetCurrentVideoDriver() << " makes no cursors";
    SDL_FreeCursor(pProbeCursor);
    std::vector<D3DCOLOR> aTexels(32 * 32, 0xFFFF0000);
    IDirect3DTexture9* pPicture = MakeTexture(32, 32, aTexels.data());
    IDirect3DSurface9* pLevel = nullptr;
    ASSERT_EQ(pPicture->GetSurfaceLevel(0, &pLevel), D3D_OK);
    // Sets the picture with its hot spot at (3, 4) but leaves the pointer hidden until ShowCursor.
    ASSERT_EQ(m_pDevice->SetCursorProperties(3, 4, pLevel), D3D_OK);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "a picture alone shows nothing";
    m_pDevice->ShowCursor(true);
    SDL_Cursor* pFirst = SDL_GetCursor();
    ASSERT_NE(pFirst, nullptr);
    // Differs from SDL's default cursor, so the one being shown was made from the picture.
    EXPECT_NE(pFirst, SDL_GetDefaultCursor());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    // A new picture replaces the shown one at once.
    ASSERT_EQ(m_pDevice->SetCursorProperties(0, 0, pLevel), D3D_OK);
    // pFirst is only compared by address here; the cursor behind it has been replaced and must not
    // be used.
    EXPECT_NE(SDL_GetCursor(), pFirst);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    // The window hides the pointer when it is entered: asking to show it again shows it.
    SDL_ShowCursor(SDL_DISABLE);
    m_pDevice->ShowCursor(true);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    m_pDevice->ShowCursor(false);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

    // A reset takes the picture away: shown or not, nothing of it stays up.
    m_pDevice->ShowCursor(true);
    // Both references are dropped before the reset, so the test holds nothing of the picture any
    // more.
    pLevel->Release();
    pPicture->Release();
    // The parameters are unchanged: the cursor must go with any reset, not just with one that
    // changes the size.
    ASSERT_EQ(m_pDevice->Reset(&m_Params), D3D_OK);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST_F(D3D9GLDeviceTest, SceneReadsBackAsExpected)
{
    ASSERT_TRUE(DrawScene(m_pDevice));
    for (const SPixelCheck& check : GetSceneChecks())
    {
        // DrawScene has already presented by now, so this also depends on the back buffer keeping
        // its picture through Present.
        const D3DCOLOR color = ReadBackBufferPixel(m_pDevice, check.m_nX, check.m_nY);
        EXPECT_TRUE(ColorsNear(color, check.m_dwExpected, 3))
            << check.m_pszWhat << " at (" << check.m_nX << ", " << check.m_nY << "): 0x" << std::hex << color
            << " instead of 0x" << check.m_dwExpected;
    }
}

TEST_F(D3D9GLDeviceTest, CompressedTexturesSampleToTheirColour)
{
    // DXT1: colour 0 pure red in R5G6B5, every index 0.
    const uint8_t aDXT1[8] = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
    // DXT5: alpha 0 = 128 with every alpha index 0; colour 0 pure green.
    const uint8_t aDXT5[16] = {128, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x07, 0x00, 0x00, 0, 0, 0, 0};
    struct SCase
    {
        D3DFORMAT m_Format;
        const uint8_t* m_pBlock;
        uint32_t m_nBlockBytes;
        D3DCOLOR m_dwExpected;
    };
    // The first colour of a block is a little-endian 16-bit value: bytes 00 F8 are 0xF800, pure
    // red, and E0 07 are 0x07E0, pure green. In the DXT1 block colour 0 is larger than colour 1,
    // which selects the opaque mode, hence alpha 0xFF. The DXT5 alpha of 128 is the 0x80 expected.
    const SCase aCases[] = {{D3DFMT_DXT1, aDXT1, 8, 0xFFFF0000}, {D3DFMT_DXT5, aDXT5, 16, 0x8000FF00}};
    for (const SCase& test : aCases)
    {
        IDirect3DTexture9* pTexture = nullptr;
        ASSERT_EQ(m_pDevice->CreateTexture(4, 4, 1, 0, test.m_Format, D3DPOOL_MANAGED, &pTexture), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // The pitch of a compressed level is for a row of blocks. A 4 x 4 level is a single block,
        // so the pitch equals the block size and one memcpy fills the level.
        EXPECT_EQ(locked.Pitch, static_cast<int32_t>(test.m_nBlockBytes));
        std::memcpy(locked.pBits, test.m_pBlock, test.m_nBlockBytes);
        ASSERT_EQ(pTexture->UnlockRect(0), D3D_OK);
        // Cleared to zero in all four channels, so neither the colour nor the alpha expected can
        // be left from the case before.
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        DrawTextureFullScreen(pTexture);
        EXPECT_TRUE(ColorsNear(ReadBackBufferPixel(m_pDevice, 20, 30), test.m_dwExpected, 2))
            << std::hex << ReadBackBufferPixel(m_pDevice, 20, 30);
        pTexture->Release();
    }
}

TEST_F(D3D9GLDeviceTest, CullModesFollowScreenWinding)
{
    // Screen triangles: clockwise (top-left, top-right, bottom-left) and its mirror.
    const SScreenVertex aClockwise[3] = {
        {8, 8, 0.5f, 1, 0xFF00FF00}, {56, 8, 0.5f, 1, 0xFF00FF00}, {8, 56, 0.5f, 1, 0xFF00FF00}};
    // Swapping the last two corners reverses the winding and keeps the same area, so one pixel
    // position serves both triangles.
    const SScreenVertex aCounter[3] = {aClockwise[0], aClockwise[2], aClockwise[1]};
    struct SCase
    {
        D3DCULL m_Cull;
        bool m_bClockwise;
        bool m_bDrawn;
    };
    // The mode names the winding that is removed: D3DCULL_CW drops the clockwise triangle and
    // D3DCULL_CCW the other. An OpenGL device has to allow for its upside-down window coordinates
    // here, or the two modes would trade places.
    const SCase aCases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_NONE, false, true},
                            {D3DCULL_CW, true, false},  {D3DCULL_CW, false, true},
                            {D3DCULL_CCW, true, true},  {D3DCULL_CCW, false, false}};
    // The loop clears colour alone. With the depth test off, depth from an earlier case cannot
    // affect a later one.
    m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    for (const SCase& test : aCases)
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        m_pDevice->SetRenderState(D3DRS_CULLMODE, test.m_Cull);
        m_pDevice->BeginScene();
        m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, test.m_bClockwise ? aClockwise : aCounter,
                                   sizeof(SScreenVertex));
        m_pDevice->EndScene();
        // (16, 16) is well inside both triangles: their long edge runs along x + y = 64.
        EXPECT_EQ(ReadBackBufferPixel(m_pDevice, 16, 16), test.m_bDrawn ? 0xFF00FF00u : 0xFF000000u)
            << "cull " << test.m_Cull << (test.m_bClockwise ? " clockwise" : " counter-clockwise");
    }
}

TEST_F(D3D9GLDeviceTest, AlphaTestBlendAndStencil)
{
    SScreenVertex aQuad[4];
    {
        SScreenTexturedVertex aTextured[4];
        MakeScreenQuad(0, 0, g_nSceneSize, g_nSceneSize, 0x80FF0000, aTextured);
        for (int i = 0; i < 4; ++i)
        {
            // Takes just the corners from the textured quad, as the draws here use the shorter
            // vertex without coordinates. The vertex stride must match the FVF set below.
            aQuad[i] = {aTextured[i].x, aTextured[i].y, 0.5f, 1.0f, 0x80FF0000};
        }
    }
    m_pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // Every call starts from black and a stencil of 0, draws the quad once with whatever states
    // are set and returns the middle pixel. The states are the only thing that differs between
    // calls.
    auto draw = [this, &aQuad]()
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
        m_pDevice->BeginScene();
        m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aQuad, sizeof(SScreenVertex));
        m_pDevice->EndScene();
        return ReadBackBufferPixel(m_pDevice, 32, 32);
    };
    // Alpha 0x80 against references either side of it.
    m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    m_pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // With GREATER, 0x80 > 0x7F passes. Against 0x80 it is equal, not greater, so the pixel is
    // dropped and the clear colour stays.
    m_pDevice->SetRenderState(D3DRS_ALPHAREF, 0x7F);
    EXPECT_EQ(draw(), 0x80FF0000u);
    m_pDevice->SetRenderState(D3DRS_ALPHAREF, 0x80);
    EXPECT_EQ(draw(), 0xFF000000u);
    m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 0);

    // Half the colour over black.
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Red becomes 255 * 128 / 255 = 128, which is 0x80. Alpha is masked off because the same blend
    // factors are applied to it as well.
    EXPECT_TRUE(ColorsNear(draw() & 0x00FFFFFF, 0x00800000, 2));
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);

    // The stencil counts a first pass; an equal test then lets a second pass through.
    m_pDevice->SetRenderState(D3DRS_STENCILENABLE, 1);
    m_pDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    m_pDevice->SetRenderState(D3DRS_STENCILREF, 1);
    // draw() clears the stencil to 0, which is not equal to the reference 1, so nothing gets
    // through.
    EXPECT_EQ(draw(), 0xFF000000u);
    m_pDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    m_pDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
    // Written out instead of calling draw(), which would clear the stencil between the two passes.
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    m_pDevice->BeginScene();
    m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aQuad, sizeof(SScreenVertex));
    // The first pass has raised the stencil from 0 to 1, so the equal test against 1 now passes.
    // The states change between two draws of one scene, so each draw has to use the states of its
    // own moment.
    m_pDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    m_pDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    for (SScreenVertex& vertex : aQuad)
    {
        vertex.color = 0xFF0000FF;
    }
    m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aQuad, sizeof(SScreenVertex));
    m_pDevice->EndScene();
    // Blue shows that the second pass went through; a stencil still at 0 would have left the first
    // pass's red.
    EXPECT_EQ(ReadBackBufferPixel(m_pDevice, 32, 32), 0xFF0000FFu);
}

TEST_F(D3D9GLDeviceTest, BufferWritesReachTheDrawsIssuedAfterThem)
{
    // Four quads side by side (clip space, identity transforms) in one dynamic vertex buffer,
    // drawn a part at a time between writes, some through a dynamic index buffer. Every draw
    // must show the bytes as they were when it was issued: writes to ranges not yet drawn,
    // whole-buffer discards, draws from the middle of a written range and index rewrites.
    constexpr uint32_t QUADS = 4;
    constexpr uint32_t QUAD_VERTICES = 6;
    // 6 vertices of 16 bytes, so 96 bytes a quad and 384 for the buffer.
    constexpr uint32_t QUAD_BYTES = QUAD_VERTICES * sizeof(SLitVertex);
    IDirect3DVertexBuffer9* pVertices = nullptr;
    IDirect3DIndexBuffer9* pIndices = nullptr;
    // Direct3D 9 allows dynamic buffers in the default pool but not in the managed one, and a
    // discard lock needs a dynamic buffer.
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(QUADS * QUAD_BYTES, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                            D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &pVertices),
              D3D_OK);
    ASSERT_EQ(m_pDevice->CreateIndexBuffer(QUAD_VERTICES * sizeof(uint16_t),
                                           D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                           D3DPOOL_DEFAULT, &pIndices),
              D3D_OK);
    // Quads nFirst .. nFirst + nCount - 1 in one colour; a discard locks the whole buffer.
    auto writeQuads = [&](uint32_t nFirst, uint32_t nCount, D3DCOLOR color, uint32_t dwFlags)
    {
        const bool bWhole = (dwFlags & D3DLOCK_DISCARD) != 0;
        void* pData = nullptr;
        // Offset 0 with size 0 means the whole buffer. A partial lock returns a pointer to its own
        // start, so quad 1 locks bytes 96 to 191.
        ASSERT_EQ(pVertices->Lock(bWhole ? 0 : nFirst * QUAD_BYTES, bWhole ? 0 : nCount * QUAD_BYTES, &pData,
                                  dwFlags),
                  D3D_OK);
        // After a whole lock the pointer is at vertex 0 and has to be moved to the first quad;
        // after a partial lock it is already there.
        SLitVertex* pOut = static_cast<SLitVertex*>(pData) + (bWhole ? nFirst * QUAD_VERTICES : 0);
        for (uint32_t q = nFirst; q < nFirst + nCount; ++q)
        {
            // Each quad is a quarter of the clip-space width: quad 2 runs from 0 to 0.5, which is
            // pixels 32 to 47.
            const float x0 = -1.0f + 0.5f * static_cast<float>(q);
            const float x1 = x0 + 0.5f;
            const SLitVertex aQuad[QUAD_VERTICES] = {{x0, -1, 0.5f, color}, {x1, -1, 0.5f, color},
                                                     {x1, 1, 0.5f, color},  {x0, -1, 0.5f, color},
                                                     {x1, 1, 0.5f, color},  {x0, 1, 0.5f, color}};
            std::memcpy(pOut, aQuad, sizeof(aQuad));
            pOut += QUAD_VERTICES;
        }
        ASSERT_EQ(pVertices->Unlock(), D3D_OK);
    };
    // Starts at the quad's first vertex without touching the buffers, so it shows whatever was
    // written last.
    auto drawQuad = [&](uint32_t nQuad)
    { m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, nQuad * QUAD_VERTICES, 2); };
    // The index buffer names quad nQuad's vertices; drawn from base vertex 0.
    auto drawIndexedQuad = [&](uint32_t nQuad)
    {
        void* pData = nullptr;
        ASSERT_EQ(pIndices->Lock(0, 0, &pData, D3DLOCK_DISCARD), D3D_OK);
        for (uint32_t i = 0; i < QUAD_VERTICES; ++i)
        {
            // The indices count from the start of the vertex buffer: quad 3 writes 18 to 23.
            static_cast<uint16_t*>(pData)[i] = static_cast<uint16_t>(nQuad * QUAD_VERTICES + i);
        }
        ASSERT_EQ(pIndices->Unlock(), D3D_OK);
        // The vertex range named here starts at the quad's first vertex and covers its six,
        // matching the indices just written.
        m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, nQuad * QUAD_VERTICES, QUAD_VERTICES, 0, 2);
    };
    const D3DMATRIX identity = IdentityMatrix();
    m_pDevice->SetTransform(D3DTS_WORLD, &identity);
    m_pDevice->SetTransform(D3DTS_VIEW, &identity);
    m_pDevice->SetTransform(D3DTS_PROJECTION, &identity);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    // The quads do not overlap and only the colour is cleared below, so depth is kept out of the
    // test.
    m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    m_pDevice->SetStreamSource(0, pVertices, 0, sizeof(SLitVertex));
    m_pDevice->SetIndices(pIndices);
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_pDevice->BeginScene();
    writeQuads(0, QUADS, 0xFFFF0000, D3DLOCK_DISCARD);
    drawQuad(2); // from the middle of the written range: red
    writeQuads(0, QUADS, 0xFF00FF00, D3DLOCK_DISCARD);
    drawQuad(0); // green; quad 2 keeps the red it was drawn with
    // Locked without a discard, so the rest of the buffer must keep its green. Only quad 0 has
    // been drawn since the last discard, and quad 1 is the range rewritten.
    writeQuads(1, 1, 0xFF0000FF, 0);
    drawIndexedQuad(3); // green, past the blue quad 1 written after the last draw
    drawIndexedQuad(1); // blue, through rewritten indices
    m_pDevice->EndScene();
    // Quad 2 is the telling one: it was drawn red before the second discard, and a device that
    // drew late from the live buffer would show it green.
    const D3DCOLOR adwExpected[QUADS] = {0xFF00FF00, 0xFF0000FF, 0xFFFF0000, 0xFF00FF00};
    for (uint32_t q = 0; q < QUADS; ++q)
    {
        // 16 q + 8 is the middle column of quad q.
        EXPECT_EQ(ReadBackBufferPixel(m_pDevice, static_cast<int>(16 * q + 8), 32), adwExpected[q])
            << "quad " << q;
    }
    // The device's own references go first, so that the releases below free the buffers.
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    m_pDevice->SetIndices(nullptr);
    pIndices->Release();
    pVertices->Release();
}

TEST_F(D3D9GLDeviceTest, RenderTargetTextureKeepsRowsTopDown)
{
    IDirect3DTexture9* pTarget = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                       &pTarget),
              D3D_OK);
    IDirect3DSurface9* pTargetSurface = nullptr;
    IDirect3DSurface9* pBackBuffer = nullptr;
    ASSERT_EQ(pTarget->GetSurfaceLevel(0, &pTargetSurface), D3D_OK);
    // Adds a reference and saves the back buffer, which has to be set as the target again before
    // its pixels are read.
    ASSERT_EQ(m_pDevice->GetRenderTarget(0, &pBackBuffer), D3D_OK);

    // Blue target with a green band over its top eight rows.
    ASSERT_EQ(m_pDevice->SetRenderTarget(0, pTargetSurface), D3D_OK);
    D3DVIEWPORT9 viewport;
    m_pDevice->GetViewport(&viewport);
    // Setting a render target also resets the viewport to the whole of it, here from 64 to 32.
    EXPECT_EQ(viewport.Width, 32u);
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    // Right and bottom are exclusive, so the band is rows 0 to 7. OpenGL counts rows from the
    // bottom, and a missing flip would put it in rows 24 to 31.
    const RECT band = {0, 0, 32, 8};
    m_pDevice->Clear(1, &band, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);

    IDirect3DSurface9* pCopy = nullptr;
    // The render target is read through a copy in system memory, which has to match its size and
    // format.
    ASSERT_EQ(m_pDevice->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &pCopy),
              D3D_OK);
    ASSERT_EQ(m_pDevice->GetRenderTargetData(pTargetSurface, pCopy), D3D_OK);
    EXPECT_EQ(ReadSurfacePixel(pCopy, 5, 2), 0xFF00FF00u);
    EXPECT_EQ(ReadSurfacePixel(pCopy, 5, 20), 0xFF0000FFu);

    // Drawn as a texture, the band is at the top of the screen too.
    ASSERT_EQ(m_pDevice->SetRenderTarget(0, pBackBuffer), D3D_OK);
    DrawTextureFullScreen(pTarget);
    // The 32 rows are stretched over 64, so the band covers rows 0 to 15: row 4 is in it and row
    // 50 is not.
    EXPECT_EQ(ReadBackBufferPixel(m_pDevice, 10, 4), 0xFF00FF00u);
    EXPECT_EQ(ReadBackBufferPixel(m_pDevice, 10, 50), 0xFF0000FFu);

    pCopy->Release();
    pBackBuffer->Release();
    pTargetSurface->Release();
    pTarget->Release();
}

TEST_F(D3D9GLDeviceTest, CubeFacesAndTheirOrientation)
{
    IDirect3DCubeTexture9* pCube = nullptr;
    ASSERT_EQ(m_pDevice->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pCube), D3D_OK);
    // In the order of D3DCUBEMAP_FACES: +X, -X, +Y, -Y, +Z, -Z. The colours all differ, so swapped
    // faces are noticed.
    const D3DCOLOR adwMarks[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (uint32_t nFace = 0; nFace < 6; ++nFace)
    {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(pCube->LockRect(static_cast<D3DCUBEMAP_FACES>(nFace), 0, &locked, nullptr, 0), D3D_OK);
        // Only the top-left texel carries the face's mark.
        for (int y = 0; y < 2; ++y)
        {
            uint32_t* pRow =
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            // The other three texels are grey, so a face that is mirrored or turned shows grey
            // instead of its mark.
            pRow[0] = y == 0 ? adwMarks[nFace] : 0xFF808080;
            pRow[1] = 0xFF808080;
        }
        pCube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(nFace), 0);
    }
    // Directions that land on each face's top-left texel.
    const float aafDirections[6][3] = {{1, 0.5f, 0.5f},   {-1, 0.5f, -0.5f}, {-0.5f, 1, -0.5f},
                                       {-0.5f, -1, 0.5f}, {-0.5f, 0.5f, 1},  {0.5f, 0.5f, -1}};
    struct SCubeVertex
    {
        float x, y, z, rhw;
        float s, t, r;
    };
    // TEXCOORDSIZE3(0) gives coordinate set 0 three floats, so a vertex is 16 + 12 = 28 bytes, the
    // size of SCubeVertex.
    m_pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    m_pDevice->SetTexture(0, pCube);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    for (uint32_t nFace = 0; nFace < 6; ++nFace)
    {
        const float* d = aafDirections[nFace];
        // All four corners carry the same direction, so the whole picture shows one texel. The
        // quad covers the full back buffer, so no clear is needed between faces.
        const SCubeVertex aQuad[4] = {{-0.5f, 63.5f, 0.5f, 1, d[0], d[1], d[2]},
                                      {63.5f, 63.5f, 0.5f, 1, d[0], d[1], d[2]},
                                      {63.5f, -0.5f, 0.5f, 1, d[0], d[1], d[2]},
                                      {-0.5f, -0.5f, 0.5f, 1, d[0], d[1], d[2]}};
        m_pDevice->BeginScene();
        m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aQuad, sizeof(SCubeVertex));
        m_pDevice->EndScene();
        EXPECT_EQ(ReadBackBufferPixel(m_pDevice, 32, 32), adwMarks[nFace]) << "face " << nFace;
    }
    m_pDevice->SetTexture(0, nullptr);
    pCube->Release();
}

TEST_F(D3D9GLDeviceTest, TextureTransformsOfGeneratedAndVertexCoordinates)
{
    // Left texel red, right texel green, point sampled.
    const D3DCOLOR adwTexels[2] = {0xFFFF0000, 0xFF00FF00};
    // Level 0 is two texels wide, so any u below 0.5 gives red and any from 0.5 up to 1 gives
    // green.
    IDirect3DTexture9* pTexture = MakeTexture(2, 1, adwTexels);
    const D3DMATRIX identity = IdentityMatrix();
    const D3DMATRIX projection = PerspectiveMatrix();
    m_pDevice->SetTransform(D3DTS_WORLD, &identity);
    m_pDevice->SetTransform(D3DTS_VIEW, &identity);
    m_pDevice->SetTransform(D3DTS_PROJECTION, &projection);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pDevice->SetTexture(0, pTexture);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // At depth 10 a 90 degree view reaches from -10 to 10, so the quad fills the screen exactly.
    const STexturedVertex aQuad[4] = {{-10, -10, 10, 0xFFFFFFFF, 0, 0.5f},
                                      {10, -10, 10, 0xFFFFFFFF, 0.5f, 0.5f},
                                      {10, 10, 10, 0xFFFFFFFF, 0.5f, 0.5f},
                                      {-10, 10, 10, 0xFFFFFFFF, 0, 0.5f}};
    m_pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    auto draw = [this, &aQuad]()
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_pDevice->BeginScene();
        m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aQuad, sizeof(STexturedVertex));
        m_pDevice->EndScene();
    };

    // Camera-space position x in -10..10 mapped to u 0..1 (the third row translates nothing:
    // a generated position has three coordinates and the fourth row translates).
    D3DMATRIX toTexture = {};
    // u = 0.05 x + 0.5, so x = -10 gives 0 and x = 10 gives 1. v is 0.5 everywhere.
    toTexture.m[0][0] = 0.05f;
    toTexture.m[3][0] = 0.5f;
    toTexture.m[3][1] = 0.5f;
    m_pDevice->SetTransform(D3DTS_TEXTURE0, &toTexture);
    // The coordinates now come from the vertex position in camera space, and those in the vertex
    // are ignored.
    m_pDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    m_pDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    draw();
    // Pixel 8 is near x = -7.5, which gives u = 0.125 and the left texel; pixel 56 is near 7.5
    // with u = 0.875 and the right one.
    EXPECT_EQ(ReadBackBufferPixel(m_pDevice, 8, 32), 0xFFFF0000u);
    EXPECT_EQ(ReadBackBufferPixel(m_pDevice, 56, 32), 0xFF00FF00u);

    // Vertex coordinates u 0..0.5 moved by 0.5 through the third row, as two-coordinate
    // transforms do: the whole quad shows the right texel.
    D3DMATRIX shift = IdentityMatrix();
    // A two-coordinate input is extended to (u, v, 1), so the third row is the one that moves it.
    shift.m[2][0] = 0.5f;
    m_pDevice->SetTransform(D3DTS_TEXTURE0, &shift);
    // Index 0 without a generation flag goes back to the first coordinate set of the vertices.
    m_pDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    draw();
    // At pixel 8 the vertices give about u = 0.06, moved to 0.56; at pixel 30 about 0.23, moved to
    // 0.73. Both are in the right texel.
    EXPECT_EQ(ReadBackBufferPixel(m_pDevice, 8, 32), 0xFF00FF00u);
    EXPECT_EQ(ReadBackBufferPixel(m_pDevice, 30, 32), 0xFF00FF00u);

    // Without the transform the same coordinates show the left texel.
    m_pDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    draw();
    EXPECT_EQ(ReadBackBufferPixel(m_pDevice, 8, 32), 0xFFFF0000u);
    m_pDevice->SetTexture(0, nullptr);
    pTexture->Release();
}

TEST_F(D3D9GLDeviceTest, DirectionalLightAndDepthBias)
{
    const D3DMATRIX identity = IdentityMatrix();
    const D3DMATRIX projection = PerspectiveMatrix();
    m_pDevice->SetTransform(D3DTS_WORLD, &identity);
    m_pDevice->SetTransform(D3DTS_VIEW, &identity);
    m_pDevice->SetTransform(D3DTS_PROJECTION, &projection);
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    struct SNormalVertex
    {
        float x, y, z, nx, ny, nz;
    };
    // A quad facing the camera (its normal points back at the eye).
    const SNormalVertex aQuad[4] = {
        {-10, -10, 10, 0, 0, -1}, {10, -10, 10, 0, 0, -1}, {10, 10, 10, 0, 0, -1}, {-10, 10, 10, 0, 0, -1}};
    // Every part but the diffuse one is zero, so a surface turned away from the light comes out
    // black, without any ambient colour.
    D3DMATERIAL9 material = {};
    material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    m_pDevice->SetMaterial(&material);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.0f, 1.0f, 0.0f, 1.0f};
    m_pDevice->SetRenderState(D3DRS_LIGHTING, 1);
    m_pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    // Lights the quad along z and returns the middle pixel without its alpha. The light is set
    // again on every call, since changing the local structure does not reach the device.
    auto drawLit = [&](float fDirectionZ)
    {
        light.Direction = {0.0f, 0.0f, fDirectionZ};
        m_pDevice->SetLight(0, &light);
        m_pDevice->LightEnable(0, true);
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_pDevice->BeginScene();
        m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aQuad, sizeof(SNormalVertex));
        m_pDevice->EndScene();
        return ReadBackBufferPixel(m_pDevice, 32, 32) & 0x00FFFFFF;
    };
    // Light travelling away from the camera falls on the quad's front.
    EXPECT_TRUE(ColorsNear(drawLit(1.0f), 0x0000FF00, 2));
    EXPECT_TRUE(ColorsNear(drawLit(-1.0f), 0x00000000, 2));
    m_pDevice->SetRenderState(D3DRS_LIGHTING, 0);

    // The same plane twice with a strict depth test: only a depth bias lets the second through.
    const SLitVertex aRed[4] = {{-10, -10, 10, 0xFFFF0000},
                                {10, -10, 10, 0xFFFF0000},
                                {10, 10, 10, 0xFFFF0000},
                                {-10, 10, 10, 0xFFFF0000}};
    SLitVertex aGreen[4];
    for (int i = 0; i < 4; ++i)
    {
        aGreen[i] = aRed[i];
        aGreen[i].color = 0xFF00FF00;
    }
    m_pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // The default comparison also accepts equal depth and would let the second quad through
    // without any bias.
    m_pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    for (float fBias : {0.0f, 1.0f, 5.0f})
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_pDevice->BeginScene();
        // The bias of the last round is still set, so it has to go back to 0 before the red quad
        // lays down its depth.
        m_pDevice->SetRenderState(D3DRS_DEPTHBIAS, 0);
        m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aRed, sizeof(SLitVertex));
        m_pDevice->SetRenderState(D3DRS_DEPTHBIAS, FloatBits(fBias));
        m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aGreen, sizeof(SLitVertex));
        m_pDevice->EndScene();
        // With no bias the depths are equal, LESS fails and red stays. The test expects a positive
        // bias to bring the green quad nearer, so 1 and 5 both show green.
        EXPECT_EQ(ReadBackBufferPixel(m_pDevice, 32, 32), fBias == 0.0f ? 0xFFFF0000u : 0xFF00FF00u)
            << "bias " << fBias;
    }
    // An integer level works as well as a float one.
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    m_pDevice->BeginScene();
    m_pDevice->SetRenderState(D3DRS_DEPTHBIAS, 0);
    m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aRed, sizeof(SLitVertex));
    // Read as the bits of a float, 2 would be about 3e-45, too small to move any depth, so the
    // device has to tell an integer level from a float.
    m_pDevice->SetRenderState(D3DRS_DEPTHBIAS, 2);
    m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aGreen, sizeof(SLitVertex));
    m_pDevice->EndScene();
    EXPECT_EQ(ReadBackBufferPixel(m_pDevice, 32, 32), 0xFF00FF00u);
}

TEST_F(D3D9GLDeviceTest, ResetKeepsManagedTexturesAndChangesSize)
{
    const D3DCOLOR adwTexels[1] = {0xFF123456};
    IDirect3DTexture9* pTexture = MakeTexture(1, 1, adwTexels);
    IDirect3DVertexBuffer9* pDynamic = nullptr;
    // Present only to stand in the way of the reset; its contents are not used.
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &pDynamic), D3D_OK);
    D3DPRESENT_PARAMETERS params = m_Params;
    params.BackBufferWidth = 32;
    params.BackBufferHeight = 16;
    // A default-pool buffer still alive blocks the reset.
    EXPECT_EQ(m_pDevice->Reset(&params), D3DERR_INVALIDCALL);
    // The failed reset leaves the device waiting for another one, and it has to work once the
    // buffer is released.
    EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    pDynamic->Release();
    ASSERT_EQ(m_pDevice->Reset(&params), D3D_OK);
    EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3D_OK);
    uint32_t dwCull = 0;
    m_pDevice->GetRenderState(D3DRS_CULLMODE, &dwCull);
    EXPECT_EQ(dwCull, D3DCULL_CCW) << "a reset restores the default states";
    // The reset has undone what SetUp chose, so it is set again for the quad below.
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    IDirect3DSurface9* pBackBuffer = nullptr;
    ASSERT_EQ(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
    D3DSURFACE_DESC desc;
    pBackBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    // GetBackBuffer adds a reference, which has to be given back.
    pBackBuffer->Release();

    SScreenTexturedVertex aQuad[4];
    MakeScreenQuad(0, 0, 32, 16, 0xFFFFFFFF, aQuad);
    // The texture was filled before the reset and is not filled again, so its colour can come only
    // from the copy the managed pool keeps.
    m_pDevice->SetTexture(0, pTexture);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    m_pDevice->BeginScene();
    m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aQuad, sizeof(SScreenTexturedVertex));
    m_pDevice->EndScene();
    // The last pixel of the 32 x 16 buffer: it has the texel's colour only if the viewport took
    // the new size.
    EXPECT_EQ(ReadBackBufferPixel(m_pDevice, 31, 15), 0xFF123456u);
    m_pDevice->SetTexture(0, nullptr);
    pTexture->Release();
}

TEST_F(D3D9GLDeviceTest, BackBufferLockReadsAndWritesTopDown)
{
    ExpectBackBufferLockTopDown(m_pDevice);
}

TEST_F(D3D9GLDeviceTest, MultisampledBackBufferIsResolvedForReadBack)
{
    D3DPRESENT_PARAMETERS params = m_Params;
    params.Flags = 0; // a multisampled back buffer cannot be lockable
    params.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    // Works on a copy, so m_Params keeps the single-sampled settings.
    ASSERT_EQ(m_pDevice->Reset(&params), D3D_OK);
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    SScreenTexturedVertex aQuad[4];
    // Covers pixels 8 to 23 both ways. The edges fall on pixel borders, so all samples of a pixel
    // agree and the resolved colours are exact.
    MakeScreenQuad(8, 8, 24, 24, 0xFF00FF00, aQuad);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // No texture is used, but the vertices still carry coordinates, and the format has to describe
    // them for the stride to fit.
    m_pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    m_pDevice->BeginScene();
    m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aQuad, sizeof(SScreenTexturedVertex));
    m_pDevice->EndScene();
    ASSERT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    IDirect3DSurface9* pBackBuffer = nullptr;
    IDirect3DSurface9* pCopy = nullptr;
    ASSERT_EQ(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
    D3DLOCKED_RECT locked;
    // Without the lockable flag a direct lock is refused, even for reading.
    EXPECT_EQ(pBackBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_pDevice->CreateOffscreenPlainSurface(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &pCopy),
              D3D_OK);
    // The copy has one sample for each pixel, so the four samples have to be combined on the way.
    ASSERT_EQ(m_pDevice->GetRenderTargetData(pBackBuffer, pCopy), D3D_OK);
    EXPECT_EQ(ReadSurfacePixel(pCopy, 16, 16), 0xFF00FF00u);
    // Outside the quad, where the clear colour must be left.
    EXPECT_EQ(ReadSurfacePixel(pCopy, 30, 30), 0xFF000000u);
    pCopy->Release();
    pBackBuffer->Release();
}

// A program that moves each vertex by the offset register its blue index byte selects, projects
// it and passes its colour on, its alpha as the fog factor.
const char* const g_pszOffsetProgram = "!!ARBvp1.0\n"
                                       "ATTRIB pos = vertex.attrib[0];\n"
                                       "ATTRIB col = vertex.attrib[3];\n"
                                       "ATTRIB idx = vertex.attrib[6];\n"
                                       "PARAM c[] = { program.env[0..12] };\n"
                                       "ADDRESS a;\n"
                                       "TEMP t, p;\n"
                                       "MUL t, idx, c[0].x;\n"
                                       "ARL a.x, t.z;\n"
                                       "ADD p.xyz, pos, c[a.x + 8];\n"
                                       "MOV p.w, c[0].y;\n"
                                       "DP4 result.position.x, p, c[1];\n"
                                       "DP4 result.position.y, p, c[2];\n"
                                       "DP4 result.position.z, p, c[3];\n"
                                       "DP4 result.position.w, p, c[4];\n"
                                       "MOV result.color, col;\n"
                                       "MOV result.fogcoord.x, col.w;\n"
                                       "END\n";

// 20 bytes, with the position at 0, the colour at 12 and the indices at 16; the offsets in the
// test's vertex declaration depend on this layout.
struct SProgramVertex
{
    float x, y, z;
    D3DCOLOR color;
    D3DCOLOR indices;
};

// Draws three triangles through g_pszOffsetProgram and compares each covered pixel with what
// ShadeCapturedPixel works out from the captured draws. It then clears the shader and draws the
// common scene, to show that the fixed-function pipeline is usable again.
TEST_F(D3D9GLDeviceTest, VertexProgramsDrawWhatTheProcessorComputes)
{
    const D3DVERTEXELEMENT9 aElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* pDecl = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexDeclaration(aElements, &pDecl), D3D_OK);
    IDirect3DVertexShader9* pShader = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexShader(g_pszOffsetProgram, &pShader), D3D_OK);
    IDirect3DVertexShader9* pBad = nullptr;
    // SUB is outside the supported instructions, so the device must refuse the text just as the
    // interpreter does.
    EXPECT_EQ(m_pDevice->CreateVertexShader(
                  "!!ARBvp1.0\nSUB result.position, program.env[0], program.env[1];\nEND\n", &pBad),
              D3DERR_INVALIDCALL);

    // Blue selects offset register 8 + 3 x blue; green holds a decoy that would select a far one.
    // Colours vary per vertex and so do depths, so the interpolation must be perspective-correct.
    const SProgramVertex aTriangle[3] = {{-2.0f, -1.5f, 3.0f, 0xFFFF0000, 0x00000100},
                                         {-0.3f, -1.5f, 6.0f, 0x8000FF00, 0x00000100},
                                         {-1.2f, 1.5f, 4.5f, 0x200000FF, 0x00000100}};
    IDirect3DVertexBuffer9* pBuffer = nullptr;
    ASSERT_EQ(
        m_pDevice->CreateVertexBuffer(sizeof(aTriangle), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &pBuffer),
        D3D_OK);
    void* pData = nullptr;
    ASSERT_EQ(pBuffer->Lock(0, 0, &pData, 0), D3D_OK);
    std::memcpy(pData, aTriangle, sizeof(aTriangle));
    pBuffer->Unlock();
    const SProgramVertex aTop[3] = {{-2.0f, 2.0f, 3.0f, 0xFF00FFFF, 0x00000100},
                                    {2.0f, 2.0f, 3.0f, 0xFFFFFF00, 0x00000100},
                                    {0.0f, 3.5f, 4.0f, 0x80FF00FF, 0x00000100}};
    const uint16_t anIndices[3] = {0, 2, 1};

    // Thirteen registers, as many as the program's array env[0..12] names. Those not set below are
    // zero, including c[8], so the first triangle is drawn where its vertices are.
    float aafConstants[13][4] = {};
    aafConstants[0][0] = 255.01f;
    aafConstants[0][1] = 1.0f;
    const D3DMATRIX projection = PerspectiveMatrix();
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            // Direct3D multiplies a row vector by the matrix, so each result component is a dot
            // product with a column. The columns therefore go into registers 1 to 4, one for each
            // DP4.
            aafConstants[1 + i][j] = projection.m[j][i];
        }
    }
    aafConstants[11][0] = 100.0f; // the decoy's register
    const D3DCOLOR dwFogColor = 0xFF406080;

    m_pDevice->SetVertexDeclaration(pDecl);
    m_pDevice->SetVertexShader(pShader);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    m_pDevice->SetRenderState(D3DRS_FOGENABLE, 1);
    m_pDevice->SetRenderState(D3DRS_FOGCOLOR, dwFogColor);
    // Has to be on before the first draw, as the expected colours are worked out from the captured
    // draws.
    m_pDevice->CaptureDraws(true);
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    // The same triangle twice, the offset register changed in between; then from memory.
    ASSERT_EQ(m_pDevice->SetVertexShaderConstantF(0, aafConstants[0], 13), D3D_OK);
    ASSERT_EQ(m_pDevice->SetStreamSource(0, pBuffer, 0, sizeof(SProgramVertex)), D3D_OK);
    ASSERT_EQ(m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    const float afRight[4] = {2.2f, 0.0f, 0.0f, 0.0f};
    // Changes register 8 alone and moves the next draws 2.2 to the right. The first draw has been
    // issued already and must keep the old offset.
    ASSERT_EQ(m_pDevice->SetVertexShaderConstantF(8, afRight, 1), D3D_OK);
    ASSERT_EQ(m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // Uses the same offset, so its corner at x = 2 moves to 4.2 at depth 3, where the view ends at
    // 3, and the triangle is cut at the right edge. In Direct3D 9 a draw from memory also unsets
    // stream 0, so draws from pBuffer have to come before it.
    ASSERT_EQ(m_pDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, anIndices, D3DFMT_INDEX16, aTop,
                                                sizeof(SProgramVertex)),
              D3D_OK);
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    ASSERT_EQ(m_pDevice->GetCapturedDraws().size(), 3u);

    int nCompared = 0;
    for (int y = 0; y < static_cast<int>(g_nSceneSize); ++y)
    {
        for (int x = 0; x < static_cast<int>(g_nSceneSize); ++x)
        {
            // Given the captured draws, the picture size, the pixel and the fog colour, so the
            // expected value does not come from the OpenGL picture itself.
            const SExpectedPixel expected = ShadeCapturedPixel(m_pDevice->GetCapturedDraws(), g_nSceneSize,
                                                               g_nSceneSize, x, y, true, dwFogColor, 1.5f);
            if (!expected.m_bCovered)
            {
                // Pixels not reported as covered are left out of the comparison.
                continue;
            }
            ++nCompared;
            const D3DCOLOR dwRead = ReadBackBufferPixel(m_pDevice, x, y);
            EXPECT_TRUE(ColorsNear(dwRead, PackExpected(expected.m_afColor), 3))
                << "pixel (" << x << ", " << y << "): 0x" << std::hex << dwRead << " instead of 0x"
                << PackExpected(expected.m_afColor);
        }
    }
    // Without this count the test would pass when no pixel at all was covered and so none was
    // compared.
    EXPECT_GT(nCompared, 150) << "the triangles cover too little of the picture";
    m_pDevice->CaptureDraws(false);

    // Back to the fixed-function pipeline: the scene draws as it always does.
    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetRenderState(D3DRS_FOGENABLE, 0);
    ASSERT_TRUE(DrawScene(m_pDevice));
    for (const SPixelCheck& check : GetSceneChecks())
    {
        EXPECT_TRUE(ColorsNear(ReadBackBufferPixel(m_pDevice, check.m_nX, check.m_nY), check.m_dwExpected, 3))
            << check.m_pszWhat << " after a program draw";
    }
    pBuffer->Release();
    pShader->Release();
    pDecl->Release();
}

} // namespace
