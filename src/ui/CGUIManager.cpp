/*
 * Loads the interface's fonts and draws its sprites as textured quads through one dynamic vertex
 * buffer and one fixed index buffer. Init creates the buffers, sets up the windows and loads the
 * fonts for the current language. Drawing belongs between Begin2D, which sets the device states
 * and binds both buffers, and End2D, which sets the states for what follows. The sprite methods
 * compute corners and texture coordinates, then go through LockVertices, WriteQuad and
 * UnlockAndDraw. The vertex buffer is used as a ring whose position m_nVerticesUsed is shared by
 * all of them and stays on whole quads.
 */
#include "ui/CGUIManager.h"

#include "core/CSettings.h"
#include "core/CStringTable.h"
#include "core/CTextTree.h"
#include "core/CoreServices.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "render/VertexRing.h"
#include "ui/CSprite.h"

#include <algorithm>
#include <cmath>

// Indexed by font number: LoadFont and FindFont pair name i with m_aFonts[i], so the order has to
// be that of EFont.
const char* const CGUIManager::s_apszFontNames[FONT_COUNT] = {
    "UI", "UISmall", "UISmallNumbers", "MenuHighlighted", "Menu", "UIMediumNumbers"};

namespace
{
// The order the fonts are loaded in.
constexpr CGUIManager::EFont LOAD_ORDER[CGUIManager::FONT_COUNT] = {CGUIManager::gfUI,
                                                                    CGUIManager::gfUI_SMALL,
                                                                    CGUIManager::gfUI_SMALL_NUMBERS,
                                                                    CGUIManager::gfUI_MEDIUM_NUMBERS,
                                                                    CGUIManager::gfMENU_HIGHLIGHTED,
                                                                    CGUIManager::gfMENU};

// The letter case is ignored for A to Z only; bytes outside that range have to match exactly.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
}
} // namespace

CGUIManager::CGUIManager() {}

CGUIManager::~CGUIManager()
{
    ReleaseWindows();
    ReleaseBuffers();
}

void CGUIManager::Init()
{
    CreateBuffers();
    InitWindows();
    const std::string strLanguage = GetLanguage();
    // The second document is read only when the first lacks a font: the search order is the same.
    CTextTree fonts("Data\\Misc\\Fonts.dat", CTextTree::ttREAD);
    const CTextTreeNode* apFirst[1] = {&fonts};
    LoadFonts(apFirst, 1, strLanguage);
    bool bAll = true;
    // A font counts as found when it holds at least one glyph. A block that loaded but had all its
    // characters refused therefore also leads to the second document.
    for (const CGUIFont& font : m_aFonts)
        bAll = bAll && font.HasDefault();
    if (bAll)
        return;
    CTextTree unicode("Data\\Misc\\Fonts_Unicode.dat", CTextTree::ttREAD);
    const CTextTreeNode* apBoth[2] = {&fonts, &unicode};
    // Fonts that already have glyphs are left alone; the others search both documents again from
    // the start.
    for (EFont font : LOAD_ORDER)
        if (!m_aFonts[font].HasDefault())
            LoadFont(font, apBoth, 2, strLanguage);
}

void CGUIManager::LoadFonts(const CTextTreeNode* const* apDocuments, int32_t nDocuments,
                            std::string_view strLanguage)
{
    for (EFont font : LOAD_ORDER)
        LoadFont(font, apDocuments, nDocuments, strLanguage);
}

void CGUIManager::LoadFont(int32_t nFont, const CTextTreeNode* const* apDocuments, int32_t nDocuments,
                           std::string_view strLanguage)
{
    // A failed Load leaves the font as it was, so it is cleared here; otherwise glyphs of an
    // earlier language would stay in use.
    if (!m_aFonts[nFont].Load(s_apszFontNames[nFont], strLanguage, apDocuments, nDocuments))
        m_aFonts[nFont].Clear();
}

IDirect3DDevice9* CGUIManager::GetDevice() const
{
    return g_pD3DWrapper != nullptr ? g_pD3DWrapper->m_pDevice : nullptr;
}

// Creates only the buffers that do not exist, so it can be called again after ReleaseBuffers or
// when one creation failed. Each success is counted in m_nDeviceBuffers, which ReleaseBuffers
// counts down again.
void CGUIManager::CreateBuffers()
{
    IDirect3DDevice9* pDevice = GetDevice();
    if (pDevice == nullptr)
        return;
    m_nVerticesUsed = 0;
    if (m_pVertexBuffer == nullptr)
    {
        // Both buffers live in the default pool, which Direct3D 9 requires to be released before
        // the device is reset and created anew afterwards.
        if (FAILED(pDevice->CreateVertexBuffer(MAX_VERTICES * sizeof(SGUIVertex),
                                               D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, GUI_VERTEX_FVF,
                                               D3DPOOL_DEFAULT, &m_pVertexBuffer)))
            m_pVertexBuffer = nullptr;
        else
            ++g_pD3DWrapper->m_nDeviceBuffers;
    }
    if (m_pIndexBuffer == nullptr)
    {
        if (FAILED(pDevice->CreateIndexBuffer(MAX_QUADS * 6 * sizeof(uint16_t), D3DUSAGE_WRITEONLY,
                                              D3DFMT_INDEX16, D3DPOOL_DEFAULT, &m_pIndexBuffer)))
        {
            m_pIndexBuffer = nullptr;
            return;
        }
        ++g_pD3DWrapper->m_nDeviceBuffers;
        void* pData = nullptr;
        if (SUCCEEDED(m_pIndexBuffer->Lock(0, 0, &pData, 0)) && pData != nullptr)
        {
            uint16_t* p = static_cast<uint16_t*>(pData);
            // Quad k uses vertices 4k to 4k + 3 as the triangles (0, 1, 2) and (2, 3, 0); quad 1
            // gets 4, 5, 6, 6, 7, 4. The pattern never changes, so it is written once. The indices
            // have 16 bits, so MAX_QUADS may not exceed 16384.
            for (uint32_t k = 0; k < MAX_QUADS; ++k, p += 6)
            {
                const uint16_t n = static_cast<uint16_t>(4 * k);
                p[0] = n;
                p[1] = static_cast<uint16_t>(n + 1);
                p[2] = static_cast<uint16_t>(n + 2);
                p[3] = static_cast<uint16_t>(n + 2);
                p[4] = static_cast<uint16_t>(n + 3);
                p[5] = n;
            }
            m_pIndexBuffer->Unlock();
        }
    }
}

void CGUIManager::ReleaseBuffers()
{
    IDirect3DDevice9* pDevice = GetDevice();
    // The device holds bound buffers: let go of ours there too, or a reset finds them alive.
    if (pDevice != nullptr)
    {
        IDirect3DVertexBuffer9* pStream = nullptr;
        uint32_t nOffset = 0, nStride = 0;
        if (SUCCEEDED(pDevice->GetStreamSource(0, &pStream, &nOffset, &nStride)) && pStream != nullptr)
        {
            // Only our own buffer is unbound; another one bound by other drawing code stays in
            // place.
            if (pStream == m_pVertexBuffer)
                pDevice->SetStreamSource(0, nullptr, 0, 0);
            // GetStreamSource and GetIndices add a reference to what they return, so it has to be
            // released whether the buffer is ours or not.
            pStream->Release();
        }
        IDirect3DIndexBuffer9* pIndices = nullptr;
        if (SUCCEEDED(pDevice->GetIndices(&pIndices)) && pIndices != nullptr)
        {
            if (pIndices == m_pIndexBuffer)
                pDevice->SetIndices(nullptr);
            pIndices->Release();
        }
    }
    for (IUnknown** pp :
         {reinterpret_cast<IUnknown**>(&m_pVertexBuffer), reinterpret_cast<IUnknown**>(&m_pIndexBuffer)})
    {
        // Skipping null pointers keeps the counter right when a buffer was never created or this
        // runs twice, as it can before the destructor.
        if (*pp == nullptr)
            continue;
        (*pp)->Release();
        *pp = nullptr;
        if (g_pD3DWrapper != nullptr)
            --g_pD3DWrapper->m_nDeviceBuffers;
    }
    // The next buffer is written from its beginning.
    m_nVerticesUsed = 0;
}

void CGUIManager::Begin2D()
{
    IDirect3DDevice9* pDevice = GetDevice();
    if (pDevice != nullptr)
    {
        const bool bWireframe = g_pD3DWrapper->m_bWireframe;
        pDevice->SetRenderState(D3DRS_CLIPPING, 1);
        // In wireframe mode blending and the alpha test are off, so the lines show even where the
        // texture is transparent.
        pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, bWireframe ? 0 : 1);
        pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, bWireframe ? 0 : 1);
        pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        // With the test "greater than 0" fully transparent pixels are dropped before blending.
        pDevice->SetRenderState(D3DRS_ALPHAREF, 0);
        pDevice->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        pDevice->SetRenderState(D3DRS_ZENABLE, 0);
        pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        pDevice->SetRenderState(D3DRS_FOGENABLE, 0);
        // The texture's alpha is multiplied by that of the vertex colour, so a colour can fade a
        // sprite as a whole.
        pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        pDevice->SetVertexShader(nullptr);
        pDevice->SetFVF(GUI_VERTEX_FVF);
        // The draw calls do not bind the buffers again. Code that binds others before End2D has to
        // restore these, and buffers created after this call are not bound until the next Begin2D.
        pDevice->SetStreamSource(0, m_pVertexBuffer, 0, sizeof(SGUIVertex));
        pDevice->SetIndices(m_pIndexBuffer);
        // Point filtering is the resting state of 2D drawing; methods that switch to linear return
        // to it.
        pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    }
    m_b2DMode = true;
}

void CGUIManager::End2D()
{
    // Cleared before the device test, so the mode ends even without a device.
    m_b2DMode = false;
    IDirect3DDevice9* pDevice = GetDevice();
    if (pDevice == nullptr)
        return;
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    pDevice->SetRenderState(D3DRS_ZENABLE, 1);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    pDevice->SetRenderState(D3DRS_FOGENABLE, 0);
    pDevice->SetRenderState(D3DRS_CLIPPING, 1);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    // Takes the last sprite's texture off the stage, so the device no longer holds a reference to
    // it.
    pDevice->SetTexture(0, nullptr);
    pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
}

// Reserves nCount vertices in the ring and returns where to write them, or null when the lock
// fails. A successful lock has to be followed by UnlockAndDraw, even when nothing is drawn. Counts
// have to be multiples of 4, since the draw derives its index position from nFirst.
SGUIVertex* CGUIManager::LockVertices(uint32_t nCount, uint32_t* pnFirst)
{
    uint32_t nFirst = 0, dwFlags = 0;
    void* pData = LockVertexRing(m_pVertexBuffer, m_nVerticesUsed, MAX_VERTICES, nCount, sizeof(SGUIVertex),
                                 nFirst, dwFlags);
    if (pData == nullptr)
        return nullptr;
    if (m_pObserver != nullptr)
        m_pObserver->OnLock(nFirst, nCount, dwFlags);
    if (pnFirst != nullptr)
        *pnFirst = nFirst;
    return static_cast<SGUIVertex*>(pData);
}

void CGUIManager::UnlockAndDraw(IDirect3DTexture9* pTexture, SGUIVertex* pVertices, uint32_t nFirst,
                                uint32_t nLocked, uint32_t nQuads)
{
    // The observer is given the vertices themselves, so it has to be called while the buffer is
    // still locked.
    if (m_pObserver != nullptr && nQuads > 0)
        m_pObserver->OnDraw(pTexture, nFirst, pVertices, nQuads);
    m_pVertexBuffer->Unlock();
    // This lock is the ring's last: what it did not write is free again.
    if (m_nVerticesUsed == nFirst + nLocked)
        m_nVerticesUsed = nFirst + 4 * nQuads;
    IDirect3DDevice9* pDevice = GetDevice();
    // Nothing to draw still gets this far, because the buffer had to be unlocked and the reserved
    // space returned.
    if (nQuads == 0 || pDevice == nullptr)
        return;
    pDevice->SetTexture(0, pTexture);
    // The index buffer addresses the vertex buffer from its start, so the first index follows from
    // the first vertex: vertex 100 is quad 25 and starts at index 150. This holds only while
    // nFirst is a multiple of 4.
    pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, nFirst, 4 * nQuads, nFirst / 4 * 6, 2 * nQuads);
}

void CGUIManager::WriteQuad(SGUIVertex* p, float fX0, float fY0, float fX1, float fY1, float fU1, float fV1,
                            float fU2, float fV2, uint32_t dwColor)
{
    // The order is bottom left, bottom right, top right, top left. The index pattern of
    // CreateBuffers and the four colours of DrawSpritePart depend on it.
    p[0] = {fX0, fY1, 0.0f, 1.0f, dwColor, fU1, fV2};
    p[1] = {fX1, fY1, 0.0f, 1.0f, dwColor, fU2, fV2};
    p[2] = {fX1, fY0, 0.0f, 1.0f, dwColor, fU2, fV1};
    p[3] = {fX0, fY0, 0.0f, 1.0f, dwColor, fU1, fV1};
}

void CGUIManager::DrawQuad(IDirect3DTexture9* pTexture, float fX0, float fY0, float fX1, float fY1, float fU1,
                           float fV1, float fU2, float fV2, uint32_t dwColor)
{
    uint32_t nFirst = 0;
    // The lock precedes the texture and draw calls, so a failure here leaves the device untouched.
    SGUIVertex* p = LockVertices(4, &nFirst);
    if (p == nullptr)
        return;
    WriteQuad(p, fX0, fY0, fX1, fY1, fU1, fV1, fU2, fV2, dwColor);
    UnlockAndDraw(pTexture, p, nFirst, 4, 1);
}

void CGUIManager::SetFilter(uint32_t dwFilter)
{
    IDirect3DDevice9* pDevice = GetDevice();
    if (pDevice == nullptr)
        return;
    pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, dwFilter);
    pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, dwFilter);
}

void CGUIManager::DrawSprite(int32_t nX, int32_t nY, const CSprite& sprite, uint32_t dwColor,
                             const SRect* pClip, float fScale)
{
    SSpriteQuad quad;
    if (MakeSpriteQuad(nX, nY, sprite, pClip, fScale, quad))
        DrawQuad(sprite.m_pTexture, quad.m_fX0, quad.m_fY0, quad.m_fX1, quad.m_fY1, quad.m_fU1, quad.m_fV1,
                 quad.m_fU2, quad.m_fV2, dwColor);
}

// Draws many sprites with one call per run of equal textures. The array order is kept, so
// overlapping sprites stack as given: textures A, A, B, A take three calls. Sorting the array by
// texture would save calls but change what lies on top. Every entry needs a sprite.
void CGUIManager::DrawSprites(const SSpriteDraw* pDraws, size_t nCount, const SRect* pClip)
{
    size_t i = 0;
    while (i < nCount)
    {
        // The run: the sprites of one texture from here, as many as the vertex ring takes at once.
        IDirect3DTexture9* pTexture = pDraws[i].m_pSprite->m_pTexture;
        size_t nEnd = i + 1;
        while (nEnd < nCount && nEnd - i < MAX_QUADS && pDraws[nEnd].m_pSprite->m_pTexture == pTexture)
            ++nEnd;
        // Space is locked for the whole run, although clipping may drop some sprites;
        // UnlockAndDraw returns what stays unused.
        const uint32_t nLocked = static_cast<uint32_t>(4 * (nEnd - i));
        uint32_t nFirst = 0;
        SGUIVertex* pVertices = LockVertices(nLocked, &nFirst);
        // A failed lock gives up the rest of the array, not just this run.
        if (pVertices == nullptr)
            return;
        uint32_t nQuads = 0;
        for (; i < nEnd; ++i)
        {
            const SSpriteDraw& draw = pDraws[i];
            SSpriteQuad quad;
            // A dropped sprite does not advance nQuads, so the written quads stay adjacent and one
            // call can draw them.
            if (!MakeSpriteQuad(draw.m_nX, draw.m_nY, *draw.m_pSprite, pClip, draw.m_fScale, quad))
                continue;
            WriteQuad(pVertices + 4 * nQuads, quad.m_fX0, quad.m_fY0, quad.m_fX1, quad.m_fY1, quad.m_fU1,
                      quad.m_fV1, quad.m_fU2, quad.m_fV2, draw.m_dwColor);
            ++nQuads;
        }
        UnlockAndDraw(pTexture, pVertices, nFirst, nLocked, nQuads);
    }
}

bool CGUIManager::MakeSpriteQuad(int32_t nX, int32_t nY, const CSprite& sprite, const SRect* pClip,
                                 float fScale, SSpriteQuad& quad)
{
    const float fWidth = static_cast<float>(sprite.m_nWidth) * fScale;
    const float fHeight = static_cast<float>(sprite.m_nHeight) * fScale;
    // A size beyond the screen's reach (or not a number) draws nothing rather than overflowing.
    if (!(std::fabs(fWidth) < 1.0e6f) || !(std::fabs(fHeight) < 1.0e6f))
        return false;
    const int32_t nLeft = nX, nTop = nY;
    // The scaled size is cut to whole pixels: 15 at a scale of 0.5 becomes 7.
    const int32_t nRight = nX + static_cast<int32_t>(fWidth), nBottom = nY + static_cast<int32_t>(fHeight);
    float fU1 = sprite.m_fU1, fV1 = sprite.m_fV1, fU2 = sprite.m_fU2, fV2 = sprite.m_fV2;
    int32_t nX0 = nLeft, nY0 = nTop, nX1 = nRight, nY1 = nBottom;
    if (pClip != nullptr)
    {
        // The cut edges' texture coordinates move in proportion to the unclipped quad, which
        // must have a size to divide by; a quad that the cut leaves empty draws nothing.
        if (nRight <= nLeft || nBottom <= nTop)
            return false;
        const float fQuadWidth = static_cast<float>(nRight - nLeft);
        const float fQuadHeight = static_cast<float>(nBottom - nTop);
        if (nX0 < pClip->m_nLeft)
        {
            // Example: a sprite 64 wide at x 10 with U from 0 to 0.5, clipped at 26, loses 16
            // pixels, so U starts at 0.5 * 16 / 64 = 0.125.
            fU1 = sprite.m_fU1 +
                  (sprite.m_fU2 - sprite.m_fU1) * static_cast<float>(pClip->m_nLeft - nLeft) / fQuadWidth;
            nX0 = pClip->m_nLeft;
        }
        if (nX1 > pClip->m_nRight)
        {
            // Computed from the sprite's own coordinates and the unclipped left edge, not from a
            // U1 already moved, so cutting one side does not disturb the other. In the example
            // above a right limit of 42 gives 0.5 * 32 / 64 = 0.25.
            fU2 = sprite.m_fU1 +
                  (sprite.m_fU2 - sprite.m_fU1) * static_cast<float>(pClip->m_nRight - nLeft) / fQuadWidth;
            nX1 = pClip->m_nRight;
        }
        if (nY0 < pClip->m_nTop)
        {
            fV1 = sprite.m_fV1 +
                  (sprite.m_fV2 - sprite.m_fV1) * static_cast<float>(pClip->m_nTop - nTop) / fQuadHeight;
            nY0 = pClip->m_nTop;
        }
        if (nY1 > pClip->m_nBottom)
        {
            fV2 = sprite.m_fV1 +
                  (sprite.m_fV2 - sprite.m_fV1) * static_cast<float>(pClip->m_nBottom - nTop) / fQuadHeight;
            nY1 = pClip->m_nBottom;
        }
        if (nX1 <= nX0 || nY1 <= nY0)
            return false;
    }
    // Direct3D 9 puts pixel centres on whole coordinates but texel centres on halves; the shift by
    // half a pixel lines them up so that each texel lands on one pixel.
    quad = SSpriteQuad{static_cast<float>(nX0) - 0.5f,
                       static_cast<float>(nY0) - 0.5f,
                       static_cast<float>(nX1) - 0.5f,
                       static_cast<float>(nY1) - 0.5f,
                       fU1,
                       fV1,
                       fU2,
                       fV2};
    return true;
}

void CGUIManager::DrawSpriteSmooth(float fX, float fY, const CSprite& sprite, uint32_t dwColor)
{
    // The position may lie between pixels, and linear filtering blends neighbouring texels there,
    // so slow movement does not jump from pixel to pixel.
    SetFilter(D3DTEXF_LINEAR);
    DrawQuad(sprite.m_pTexture, fX - 0.5f, fY - 0.5f, fX + static_cast<float>(sprite.m_nWidth) - 0.5f,
             fY + static_cast<float>(sprite.m_nHeight) - 0.5f, sprite.m_fU1, sprite.m_fV1, sprite.m_fU2,
             sprite.m_fV2, dwColor);
    // Later sprites expect the point filtering set by Begin2D and do not set it themselves.
    SetFilter(D3DTEXF_POINT);
}

void CGUIManager::DrawSpriteStretched(const SRect& rcScreen, const CSprite& sprite, uint32_t dwColor)
{
    // The rectangle's size is independent of the sprite's, so texels no longer match pixels and
    // are interpolated. No clipping is applied.
    SetFilter(D3DTEXF_LINEAR);
    DrawQuad(sprite.m_pTexture, static_cast<float>(rcScreen.m_nLeft) - 0.5f,
             static_cast<float>(rcScreen.m_nTop) - 0.5f, static_cast<float>(rcScreen.m_nRight) - 0.5f,
             static_cast<float>(rcScreen.m_nBottom) - 0.5f, sprite.m_fU1, sprite.m_fV1, sprite.m_fU2,
             sprite.m_fV2, dwColor);
    SetFilter(D3DTEXF_POINT);
}

void CGUIManager::DrawSpritePart(float fX, float fY, float fX0, float fY0, float fX1, float fY1,
                                 const CSprite& sprite, const uint32_t adwColors[4])
{
    D3DSURFACE_DESC desc = {};
    // Pixel offsets become texture coordinates through the texture's size.
    if (sprite.m_pTexture == nullptr || FAILED(sprite.m_pTexture->GetLevelDesc(0, &desc)) ||
        desc.Width == 0 || desc.Height == 0)
        return;
    const float fWidth = static_cast<float>(desc.Width), fHeight = static_cast<float>(desc.Height);
    // The offsets are pixels from the sprite's top left corner. With a texture 256 wide, a sprite
    // starting at U 0.25 and offsets 8 to 24, U runs from 0.28125 to 0.34375. The offsets are not
    // limited to the sprite's own cut.
    const float fU1 = sprite.m_fU1 + fX0 / fWidth, fV1 = sprite.m_fV1 + fY0 / fHeight;
    const float fU2 = sprite.m_fU1 + fX1 / fWidth, fV2 = sprite.m_fV1 + fY1 / fHeight;
    uint32_t nFirst = 0;
    SetFilter(D3DTEXF_LINEAR);
    if (SGUIVertex* p = LockVertices(4, &nFirst))
    {
        const float fLeft = fX + fX0 - 0.5f, fTop = fY + fY0 - 0.5f;
        const float fRight = fX + fX1 - 0.5f, fBottom = fY + fY1 - 0.5f;
        WriteQuad(p, fLeft, fTop, fRight, fBottom, fU1, fV1, fU2, fV2, adwColors[0]);
        // WriteQuad gave all corners the first colour; the other three follow its order: bottom
        // right, top right, top left.
        for (int i = 1; i < 4; ++i)
            p[i].m_dwColor = adwColors[i];
        UnlockAndDraw(sprite.m_pTexture, p, nFirst, 4, 1);
    }
    SetFilter(D3DTEXF_POINT);
}

void CGUIManager::DrawSpriteRotated(float fX, float fY, float fAngle, const CSprite& sprite, uint32_t dwColor)
{
    const float s = std::sin(fAngle), c = std::cos(fAngle);
    const float fHalfW = static_cast<float>(sprite.m_nWidth) / 2.0f;
    const float fHalfH = static_cast<float>(sprite.m_nHeight) / 2.0f;
    uint32_t nFirst = 0;
    SGUIVertex* p = LockVertices(4, &nFirst);
    if (p == nullptr)
        return;
    // The quad is first written around the origin, so that the rotation below turns it about the
    // sprite's centre, which ends up at (fX, fY).
    WriteQuad(p, -fHalfW, -fHalfH, fHalfW, fHalfH, sprite.m_fU1, sprite.m_fV1, sprite.m_fU2, sprite.m_fV2,
              dwColor);
    for (int i = 0; i < 4; ++i)
    {
        // Both old coordinates are copied first, since each new one needs both. Screen y grows
        // downwards, so a positive angle turns the sprite clockwise: at a quarter turn the right
        // edge's middle comes to lie below the centre.
        const float x = p[i].m_fX, y = p[i].m_fY;
        p[i].m_fX = fX + x * c - y * s;
        p[i].m_fY = fY + x * s + y * c;
    }
    UnlockAndDraw(sprite.m_pTexture, p, nFirst, 4, 1);
}

void CGUIManager::GetDefaultSprite(CSprite& sprite)
{
    sprite.Load("Default.tga", 0, 0, 0, 0);
}

std::string CGUIManager::GetLanguage()
{
    // Without settings the language is the same one that is passed as the default when they exist.
    if (g_pSettings == nullptr)
        return "Russian";
    return g_pSettings->GetString("Language", "Russian").GetString();
}

float CGUIManager::GetBreakTolerance(std::string_view strLanguage)
{
    // The language is compared without regard to letter case, and any name other than these two
    // gets 1.0.
    return EqualNoCase(strLanguage, "Japanese") || EqualNoCase(strLanguage, "Chinese") ? 0.05f : 1.0f;
}

// The returned font belongs to the manager and must not be deleted. It may be empty when no
// document had it, so a result other than null does not mean there are glyphs; an unknown name
// gives null.
CGUIFont* CGUIManager::FindFont(std::string_view strName)
{
    for (int32_t i = 0; i < FONT_COUNT; ++i)
        if (EqualNoCase(strName, s_apszFontNames[i]))
            return &m_aFonts[i];
    return nullptr;
}
