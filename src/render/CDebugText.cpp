#include "render/CDebugText.h"

#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "render/CSavedDeviceState.h"
#include "render/D3DWrapper.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* DEBUG_FONT = "Fonts\\DebugFont.tga";

D3DMATRIX MakeIdentity()
{
    D3DMATRIX m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

D3DMATRIX ToD3DMatrix(const CMatrix4& matrix)
{
    D3DMATRIX m;
    std::memcpy(m.m, matrix.m, sizeof(m.m));
    return m;
}

// Does a character add a glyph (and so a quad)?
bool IsDrawnCharacter(char c)
{
    return c != '\n' && c != ' ';
}
} // namespace

CDebugText::CDebugText(D3DWrapper* pWrapper)
    : m_bEnabled(false), m_nNesting(0), m_pFont(nullptr), m_pTextVB(nullptr), m_pTextIB(nullptr),
      m_nTextVertices(0), m_pLine2DVB(nullptr), m_nLine2DVertices(0), m_pLine3DVB(nullptr),
      m_nLine3DVertices(0), m_pTriangleVB(nullptr), m_pWrapper(pWrapper)
{
}

CDebugText::~CDebugText()
{
    ReleaseBuffers();
    if (m_pFont)
        m_pFont->Release();
}

void CDebugText::ReadSettings()
{
    m_bEnabled = g_pSettings != nullptr && g_pSettings->GetBool("Debug/DrawDebug", false);
}

IDirect3DDevice9* CDebugText::GetDevice() const
{
    return m_pWrapper->m_pDevice;
}

bool CDebugText::CanDraw() const
{
    return m_bEnabled && GetDevice() != nullptr && m_pWrapper->m_bInScene;
}

bool CDebugText::CreateVertexBuffer(uint32_t nBytes, uint32_t dwFVF, IDirect3DVertexBuffer9** ppBuffer)
{
    if (*ppBuffer)
        return true;
    if (FAILED(GetDevice()->CreateVertexBuffer(nBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, dwFVF,
                                               D3DPOOL_DEFAULT, ppBuffer)))
        return false;
    ++m_pWrapper->m_nDeviceBuffers;
    return true;
}

void CDebugText::CreateBuffers()
{
    if (!m_bEnabled || GetDevice() == nullptr)
        return;
    CreateVertexBuffer(TEXT_VERTICES * sizeof(SDebugTextVertex), TEXT_FVF, &m_pTextVB);
    if (m_pTextIB == nullptr &&
        SUCCEEDED(GetDevice()->CreateIndexBuffer(TEXT_INDICES * sizeof(uint16_t), D3DUSAGE_WRITEONLY,
                                                 D3DFMT_INDEX16, D3DPOOL_DEFAULT, &m_pTextIB)))
    {
        ++m_pWrapper->m_nDeviceBuffers;
        void* pData = nullptr;
        if (SUCCEEDED(m_pTextIB->Lock(0, 0, &pData, 0)))
        {
            // Quad q uses vertices 4q to 4q + 3 as the triangles (0, 1, 2) and (2, 3, 0).
            uint16_t* pIndices = static_cast<uint16_t*>(pData);
            static const uint16_t s_aPattern[6] = {0, 1, 2, 2, 3, 0};
            for (uint32_t i = 0; i < TEXT_INDICES; ++i)
                pIndices[i] = static_cast<uint16_t>((i / 6) * 4 + s_aPattern[i % 6]);
            m_pTextIB->Unlock();
        }
    }
    CreateVertexBuffer(LINE_VERTICES * sizeof(SDebugScreenVertex), SCREEN_FVF, &m_pLine2DVB);
    CreateVertexBuffer(LINE_VERTICES * sizeof(SDebugWorldVertex), WORLD_FVF, &m_pLine3DVB);
    CreateVertexBuffer(TRIANGLE_VERTICES * sizeof(SDebugWorldVertex), WORLD_FVF, &m_pTriangleVB);
}

void CDebugText::ReleaseBuffer(IUnknown** ppBuffer)
{
    if (*ppBuffer == nullptr)
        return;
    (*ppBuffer)->Release();
    *ppBuffer = nullptr;
    --m_pWrapper->m_nDeviceBuffers;
}

void CDebugText::ReleaseBuffers()
{
    IUnknown* apBuffers[5] = {m_pTextVB, m_pTextIB, m_pLine2DVB, m_pLine3DVB, m_pTriangleVB};
    for (IUnknown*& pBuffer : apBuffers)
        ReleaseBuffer(&pBuffer);
    m_pTextVB = nullptr;
    m_pTextIB = nullptr;
    m_pLine2DVB = nullptr;
    m_pLine3DVB = nullptr;
    m_pTriangleVB = nullptr;
    // What waited lay in the buffers that are gone.
    m_nTextVertices = 0;
    m_nLine2DVertices = 0;
    m_nLine3DVertices = 0;
}

void CDebugText::Print(int nX, int nY, D3DCOLOR color, const char* pszText, bool bSmall)
{
    if (!m_bEnabled || pszText == nullptr || *pszText == '\0')
        return;
    if (m_pTextVB == nullptr || m_pTextIB == nullptr)
    {
        CreateBuffers();
        if (m_pTextVB == nullptr || m_pTextIB == nullptr)
            return;
    }
    const int nCellWidth = bSmall ? DEBUG_SMALL_CELL_WIDTH : DEBUG_FONT_CELL_WIDTH;
    const int nCellHeight = bSmall ? DEBUG_SMALL_CELL_HEIGHT : DEBUG_FONT_CELL_HEIGHT;
    const float fU = 1.0f / DEBUG_FONT_WIDTH, fV = 1.0f / DEBUG_FONT_HEIGHT;
    int nPenX = nX, nPenY = nY;
    const char* p = pszText;
    while (*p)
    {
        if (m_nTextVertices >= TEXT_VERTICES)
            FlushText();
        // A run is as many glyphs as there are free quads.
        const uint32_t nFree = (TEXT_VERTICES - m_nTextVertices) / 4;
        uint32_t nRun = 0;
        for (const char* q = p; *q && nRun < nFree; ++q)
            nRun += IsDrawnCharacter(*q) ? 1 : 0;
        void* pLocked = nullptr;
        if (nRun > 0 && FAILED(m_pTextVB->Lock(m_nTextVertices * sizeof(SDebugTextVertex),
                                               nRun * 4 * sizeof(SDebugTextVertex), &pLocked,
                                               m_nTextVertices == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE)))
            return;
        SDebugTextVertex* pVertex = static_cast<SDebugTextVertex*>(pLocked);
        uint32_t nWritten = 0;
        for (; *p && (nWritten < nRun || !IsDrawnCharacter(*p)); ++p)
        {
            if (*p == '\n')
            {
                nPenX = nX;
                nPenY += nCellHeight;
                continue;
            }
            if (*p != ' ')
            {
                int nGlyphX, nGlyphY;
                GetDebugGlyphCell(static_cast<unsigned char>(*p), bSmall, nGlyphX, nGlyphY);
                const float fLeft = float(nPenX) - 0.5f, fRight = float(nPenX + nCellWidth) - 0.5f;
                const float fTop = float(nPenY) - 0.5f, fBottom = float(nPenY + nCellHeight) - 0.5f;
                const float fU0 = float(nGlyphX) * fU, fU1 = float(nGlyphX + nCellWidth) * fU;
                const float fV0 = float(nGlyphY) * fV, fV1 = float(nGlyphY + nCellHeight) * fV;
                pVertex[0] = {fLeft, fBottom, 0.0f, 1.0f, color, fU0, fV1};
                pVertex[1] = {fRight, fBottom, 0.0f, 1.0f, color, fU1, fV1};
                pVertex[2] = {fRight, fTop, 0.0f, 1.0f, color, fU1, fV0};
                pVertex[3] = {fLeft, fTop, 0.0f, 1.0f, color, fU0, fV0};
                pVertex += 4;
                ++nWritten;
            }
            nPenX += nCellWidth;
        }
        if (nRun > 0)
        {
            m_pTextVB->Unlock();
            m_nTextVertices += nWritten * 4;
        }
    }
}

void CDebugText::FlushText()
{
    if (m_nTextVertices > 0 && CanDraw() && m_pTextVB && m_pTextIB)
    {
        if (m_pFont == nullptr)
            m_pFont = m_pWrapper->LoadTexture(DEBUG_FONT);
        IDirect3DDevice9* pDevice = GetDevice();
        CSavedDeviceState saved(pDevice);
        saved.SetTexture(0, m_pFont);
        saved.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        saved.SetRenderState(D3DRS_ALPHAREF, 0);
        saved.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL);
        saved.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        saved.SetRenderState(D3DRS_ZWRITEENABLE, 0);
        saved.SetRenderState(D3DRS_FOGENABLE, 0);
        // Glyphs must show whatever the stages and culling were left at: the font's white modulated
        // by the vertex colour, its alpha cutting the cell out.
        saved.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        saved.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        saved.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        saved.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        saved.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        saved.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        saved.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        saved.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        saved.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        saved.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        saved.SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        saved.SetStreamSource(m_pTextVB, sizeof(SDebugTextVertex));
        saved.SetFixedFunctionFVF(TEXT_FVF);
        saved.SetIndices(m_pTextIB);
        saved.SetHardwareVertexProcessing();
        pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_nTextVertices, 0, m_nTextVertices / 2);
    }
    // Text given outside a scene is dropped.
    m_nTextVertices = 0;
}

template <class TVertex>
void CDebugText::AddLineVertices(IDirect3DVertexBuffer9*& pBuffer, uint32_t& nVertices, const TVertex& v0,
                                 const TVertex& v1, void (CDebugText::*pfnFlush)())
{
    if (!m_bEnabled)
        return;
    if (pBuffer == nullptr)
    {
        CreateBuffers();
        if (pBuffer == nullptr)
            return;
    }
    if (nVertices > LINE_VERTICES - 2)
        (this->*pfnFlush)();
    void* pLocked = nullptr;
    if (FAILED(pBuffer->Lock(nVertices * sizeof(TVertex), 2 * sizeof(TVertex), &pLocked,
                             nVertices == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE)))
        return;
    TVertex* pVertex = static_cast<TVertex*>(pLocked);
    pVertex[0] = v0;
    pVertex[1] = v1;
    pBuffer->Unlock();
    nVertices += 2;
}

void CDebugText::AddLine2D(float fX0, float fY0, float fX1, float fY1, D3DCOLOR color)
{
    AddLineVertices(m_pLine2DVB, m_nLine2DVertices, SDebugScreenVertex{fX0, fY0, 0.0f, 1.0f, color},
                    SDebugScreenVertex{fX1, fY1, 0.0f, 1.0f, color}, &CDebugText::FlushLines2D);
}

void CDebugText::AddLine3D(const CVector3& p0, const CVector3& p1, D3DCOLOR color0, D3DCOLOR color1)
{
    AddLineVertices(m_pLine3DVB, m_nLine3DVertices, SDebugWorldVertex{p0.x, p0.y, p0.z, color0},
                    SDebugWorldVertex{p1.x, p1.y, p1.z, color1}, &CDebugText::FlushLines3D);
}

void CDebugText::DrawLines(IDirect3DVertexBuffer9* pBuffer, uint32_t& nVertices, bool bWorld)
{
    if (nVertices >= 2 && CanDraw() && pBuffer)
    {
        IDirect3DDevice9* pDevice = GetDevice();
        CSavedDeviceState saved(pDevice);
        saved.SetRenderState(D3DRS_LIGHTING, 0);
        saved.SetTexture(0, nullptr);
        saved.SetRenderState(D3DRS_FOGENABLE, 0);
        saved.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        saved.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        saved.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        saved.SetStreamSource(pBuffer, bWorld ? sizeof(SDebugWorldVertex) : sizeof(SDebugScreenVertex));
        saved.SetFixedFunctionFVF(bWorld ? WORLD_FVF : SCREEN_FVF);
        if (bWorld)
        {
            // The drawing rule: the view stays the identity, the camera's view is the world.
            // The depth test is left as it is, so nearer geometry hides the lines.
            saved.SetTransform(D3DTS_VIEW, MakeIdentity());
            saved.SetTransform(D3DTS_WORLD, ToD3DMatrix(m_pWrapper->m_mView));
            saved.SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
        }
        pDevice->DrawPrimitive(D3DPT_LINELIST, 0, nVertices / 2);
    }
    nVertices = 0;
}

void CDebugText::FlushLines2D()
{
    DrawLines(m_pLine2DVB, m_nLine2DVertices, false);
}

void CDebugText::FlushLines3D()
{
    DrawLines(m_pLine3DVB, m_nLine3DVertices, true);
}

void CDebugText::DrawTriangles(uint32_t nPoints, const CVector3* pPoints, D3DCOLOR color)
{
    if (!CanDraw() || nPoints < 3 || nPoints > TRIANGLE_VERTICES || pPoints == nullptr)
        return;
    if (m_pTriangleVB == nullptr)
    {
        CreateBuffers();
        if (m_pTriangleVB == nullptr)
            return;
    }
    void* pLocked = nullptr;
    if (FAILED(m_pTriangleVB->Lock(0, nPoints * sizeof(SDebugWorldVertex), &pLocked, D3DLOCK_DISCARD)))
        return;
    SDebugWorldVertex* pVertex = static_cast<SDebugWorldVertex*>(pLocked);
    for (uint32_t i = 0; i < nPoints; ++i)
        pVertex[i] = SDebugWorldVertex{pPoints[i].x, pPoints[i].y, pPoints[i].z, color};
    m_pTriangleVB->Unlock();

    IDirect3DDevice9* pDevice = GetDevice();
    CSavedDeviceState saved(pDevice);
    saved.SetTransform(D3DTS_VIEW, MakeIdentity());
    saved.SetTransform(D3DTS_WORLD, ToD3DMatrix(m_pWrapper->m_mView));
    saved.SetRenderState(D3DRS_LIGHTING, 0);
    saved.SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    saved.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    saved.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    saved.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    saved.SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    saved.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    saved.SetTexture(0, nullptr);
    saved.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    saved.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    saved.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    saved.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    saved.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    saved.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    saved.SetStreamSource(m_pTriangleVB, sizeof(SDebugWorldVertex));
    saved.SetFixedFunctionFVF(WORLD_FVF);
    pDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, nPoints - 2);
}

void CDebugText::DrawScreenPolygon(uint32_t nPoints, const float (*pPoints)[2], D3DCOLOR color)
{
    if (nPoints > TRIANGLE_VERTICES || pPoints == nullptr || !CanDraw())
        return;
    CVector3 aWorld[TRIANGLE_VERTICES];
    // A plane just in front of the camera: twice the near distance along each pixel's ray.
    const float fDistance = 2.0f * m_pWrapper->m_fNearPlane;
    for (uint32_t i = 0; i < nPoints; ++i)
        aWorld[i] =
            m_pWrapper->m_vCameraPos + m_pWrapper->ScreenToWorldDir(pPoints[i][0], pPoints[i][1]) * fDistance;
    CSavedDeviceState saved(GetDevice());
    saved.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    saved.SetRenderState(D3DRS_FOGENABLE, 0);
    DrawTriangles(nPoints, aWorld, color);
}

void CDebugText::Begin()
{
    ++m_nNesting;
}

void CDebugText::End()
{
    // An End without its Begin still closes the outermost bracket.
    if (m_nNesting > 0)
        --m_nNesting;
    if (m_nNesting == 0)
    {
        FlushLines2D();
        FlushLines3D();
    }
}

void CDebugText::SetEnabled(bool bEnabled)
{
    if (m_bEnabled && !bEnabled)
        FlushText();
    m_bEnabled = bEnabled;
}
