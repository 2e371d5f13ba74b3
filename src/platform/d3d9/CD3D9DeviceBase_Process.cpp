#include "platform/d3d9/CD3D9DeviceBase.h"
#include "platform/d3d9/D3D9Formats.h"

#include <cmath>
#include <cstring>

namespace Platform
{

namespace
{
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
}

// Stays clear of a division by zero for a vertex in the camera's plane; the draw of pre-transformed
// vertices multiplies the position back by w, so any small w gives the same clipped picture.
constexpr float MIN_W = 1.0e-20f;
} // namespace

HRESULT CD3D9DeviceBase::ProcessVertices(uint32_t nSrcStartIndex, uint32_t nDestIndex, uint32_t nVertexCount,
                                         IDirect3DVertexBuffer9* pDestBuffer,
                                         IDirect3DVertexDeclaration9* pVertexDecl, uint32_t dwFlags)
{
    if (pDestBuffer == nullptr || pVertexDecl != nullptr || dwFlags != D3DPV_DONOTCOPYDATA ||
        m_pStream == nullptr)
        return D3DERR_INVALIDCALL;
    if (nVertexCount == 0)
        return D3D_OK;
    const std::vector<D3DVERTEXELEMENT9>* pElements = GetCurrentElements();
    const D3DVERTEXELEMENT9* pPosition = nullptr;
    if (pElements != nullptr)
        for (const D3DVERTEXELEMENT9& element : *pElements)
            if (element.Stream == 0 && element.Usage == D3DDECLUSAGE_POSITION && element.UsageIndex == 0 &&
                element.Type == D3DDECLTYPE_FLOAT3)
                pPosition = &element;
    if (pPosition == nullptr)
        return D3DERR_INVALIDCALL;

    D3DVERTEXBUFFER_DESC source;
    D3DVERTEXBUFFER_DESC dest;
    if (m_pStream->GetDesc(&source) != D3D_OK || pDestBuffer->GetDesc(&dest) != D3D_OK)
        return D3DERR_INVALIDCALL;
    if ((dest.FVF & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW)
        return D3DERR_INVALIDCALL;
    const uint64_t nSourceStride = m_nStreamStride;
    const uint64_t nDestStride = GetFVFStride(dest.FVF);
    const uint64_t nSourceBegin = m_nStreamOffset + nSrcStartIndex * nSourceStride + pPosition->Offset;
    const uint64_t nSourceEnd = nSourceBegin + (nVertexCount - 1) * nSourceStride + 3 * sizeof(float);
    const uint64_t nDestBegin = nDestIndex * nDestStride;
    const uint64_t nDestEnd = nDestBegin + nVertexCount * nDestStride;
    if (nSourceStride == 0 || nDestStride < 4 * sizeof(float) || nSourceEnd > source.Size ||
        nDestEnd > dest.Size)
        return D3DERR_INVALIDCALL;

    void* pSourceData = nullptr;
    if (m_pStream->Lock(0, 0, &pSourceData, D3DLOCK_READONLY) != D3D_OK || pSourceData == nullptr)
        return D3DERR_INVALIDCALL;
    void* pDestData = nullptr;
    if (pDestBuffer->Lock(static_cast<uint32_t>(nDestBegin), static_cast<uint32_t>(nDestEnd - nDestBegin),
                          &pDestData, 0) != D3D_OK ||
        pDestData == nullptr)
    {
        m_pStream->Unlock();
        return D3DERR_INVALIDCALL;
    }

    D3DMATRIX worldView;
    D3DMATRIX m;
    Multiply(m_World, m_View, worldView);
    Multiply(worldView, m_Projection, m);
    const float fHalfWidth = static_cast<float>(m_Viewport.Width) * 0.5f;
    const float fHalfHeight = static_cast<float>(m_Viewport.Height) * 0.5f;
    const float fLeft = static_cast<float>(m_Viewport.X);
    const float fTop = static_cast<float>(m_Viewport.Y);
    const float fDepth = m_Viewport.MaxZ - m_Viewport.MinZ;
    const uint8_t* pIn = static_cast<const uint8_t*>(pSourceData) + nSourceBegin;
    uint8_t* pOut = static_cast<uint8_t*>(pDestData);
    for (uint32_t i = 0; i < nVertexCount; ++i, pIn += nSourceStride, pOut += nDestStride)
    {
        float p[3];
        std::memcpy(p, pIn, sizeof(p));
        float c[4];
        for (int j = 0; j < 4; ++j)
            c[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + m.m[3][j];
        float w = c[3];
        if (std::fabs(w) < MIN_W)
            w = w < 0.0f ? -MIN_W : MIN_W;
        const float fRhw = 1.0f / w;
        const float afOut[4] = {fLeft + (1.0f + c[0] * fRhw) * fHalfWidth,
                                fTop + (1.0f - c[1] * fRhw) * fHalfHeight,
                                m_Viewport.MinZ + c[2] * fRhw * fDepth, fRhw};
        std::memcpy(pOut, afOut, sizeof(afOut));
    }
    pDestBuffer->Unlock();
    m_pStream->Unlock();
    return D3D_OK;
}

} // namespace Platform
