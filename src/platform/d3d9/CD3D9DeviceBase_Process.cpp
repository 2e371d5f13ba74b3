/*
 * Transforms vertex positions on the CPU and writes them as screen coordinates into another vertex
 * buffer of the same device. ProcessVertices reads the bound stream through the current vertex
 * format, checks both buffers, then takes each position through the combined world, view and
 * projection matrix and the viewport. It works only with software vertex processing on and no
 * vertex shader bound.
 */
#include "platform/d3d9/CD3D9BufferData.h"
#include "platform/d3d9/CD3D9DeviceBase.h"
#include "platform/d3d9/CD3D9Resource.h"
#include "platform/d3d9/D3D9Formats.h"

#include <cstring>

namespace Platform
{

namespace
{

// Returns a pointer into the given list, valid only while that list is unchanged, or null if no
// element has this usage and index.
const D3DVERTEXELEMENT9* FindElement(const std::vector<D3DVERTEXELEMENT9>& elements, uint8_t nUsage,
                                     uint8_t nUsageIndex)
{
    for (const D3DVERTEXELEMENT9& element : elements)
    {
        if (element.Stream == 0xFF)
        {
            break;
        }
        if (element.Usage == nUsage && element.UsageIndex == nUsageIndex)
        {
            return &element;
        }
    }
    return nullptr;
}

// Vectors are rows here, so the product applies a first and then b.
D3DMATRIX MultiplyMatrices(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r = {};
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
        }
    }
    return r;
}

} // namespace

HRESULT CD3D9DeviceBase::ProcessVertices(uint32_t nSrcStartIndex, uint32_t nDestIndex, uint32_t nVertexCount,
                                         IDirect3DVertexBuffer9* pDestBuffer, IDirect3DVertexDeclaration9*,
                                         uint32_t dwFlags)
{
    // Only the positions are written: the terrain's coordinate sets are already in place.
    if (!m_bSoftwareVP || !pDestBuffer || !m_pStream || m_pVertexShader || !(dwFlags & D3DPV_DONOTCOPYDATA))
    {
        return D3DERR_INVALIDCALL;
    }
    if (nVertexCount == 0)
    {
        return D3D_OK;
    }
    CD3D9ResourceCore* pDestCore = GetResourceCore(pDestBuffer);
    CD3D9ResourceCore* pSourceCore = GetResourceCore(m_pStream);
    if (!pDestCore || pDestCore->GetOwner() != this || !pDestCore->GetBufferData() || !pSourceCore ||
        pSourceCore == pDestCore)
    {
        return D3DERR_INVALIDCALL;
    }
    D3DVERTEXBUFFER_DESC destDesc = {};
    pDestBuffer->GetDesc(&destDesc);
    std::vector<D3DVERTEXELEMENT9> destElements;
    const std::vector<D3DVERTEXELEMENT9>* pSourceElements = GetCurrentElements();
    // Output needs a destination vertex that starts with x, y, z and rhw, because the loop writes
    // those 16 bytes at offset 0.
    if ((destDesc.FVF & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW ||
        !FVFToDeclaration(destDesc.FVF, &destElements) || !pSourceElements)
    {
        return D3DERR_INVALIDCALL;
    }
    const D3DVERTEXELEMENT9* pSourcePosition = FindElement(*pSourceElements, D3DDECLUSAGE_POSITION, 0);
    if (!pSourcePosition || pSourcePosition->Type != D3DDECLTYPE_FLOAT3)
    {
        return D3DERR_INVALIDCALL;
    }

    // Both ranges are checked whole before anything is written.
    CD3D9BufferData& source = *pSourceCore->GetBufferData();
    CD3D9BufferData& dest = *pDestCore->GetBufferData();
    const uint64_t nSourceStride = m_nStreamStride;
    const uint64_t nDestStride = GetFVFStride(destDesc.FVF);
    const uint64_t nSourceBegin = m_nStreamOffset + nSourceStride * nSrcStartIndex;
    // Only the three position floats, 12 bytes, are read from the last vertex. Stride 32, position
    // offset 0, start 2 and count 3 give 64 + 64 + 0 + 12 = 140. The count is at least 1 here, so
    // count - 1 does not wrap.
    const uint64_t nSourceEnd =
        nSourceBegin + nSourceStride * (nVertexCount - 1) + pSourcePosition->Offset + 12;
    const uint64_t nDestBegin = nDestStride * nDestIndex;
    const uint64_t nDestEnd = nDestBegin + nDestStride * nVertexCount;
    if (nSourceStride == 0 || nSourceEnd > source.GetLength() || nDestEnd > dest.GetLength() ||
        dest.IsLocked())
    {
        return D3DERR_INVALIDCALL;
    }

    // One combined matrix serves all the vertices, instead of three products for each.
    const D3DMATRIX transform = MultiplyMatrices(MultiplyMatrices(m_World, m_View), m_Projection);
    const float fHalfWidth = static_cast<float>(m_Viewport.Width) * 0.5f;
    const float fHalfHeight = static_cast<float>(m_Viewport.Height) * 0.5f;
    const float fDepthRange = m_Viewport.MaxZ - m_Viewport.MinZ;
    void* pLocked = nullptr;
    if (FAILED(dest.Lock(static_cast<uint32_t>(nDestBegin), static_cast<uint32_t>(nDestEnd - nDestBegin),
                         &pLocked, 0)))
    {
        return D3DERR_INVALIDCALL;
    }
    const uint8_t* pFrom = source.GetBytes() + nSourceBegin;
    uint8_t* pTo = static_cast<uint8_t*>(pLocked);
    for (uint32_t i = 0; i < nVertexCount; ++i, pFrom += nSourceStride, pTo += nDestStride)
    {
        float v[3];
        std::memcpy(v, pFrom + pSourcePosition->Offset, sizeof(v));
        float c[4];
        for (int j = 0; j < 4; ++j)
        {
            // The source has no w; it counts as 1, so row 3 is added as it is.
            c[j] = v[0] * transform.m[0][j] + v[1] * transform.m[1][j] + v[2] * transform.m[2][j] +
                   transform.m[3][j];
        }
        // A point on the camera plane has no projection; its rhw stays finite so that a triangle
        // through it is still clipped rather than thrown across the screen.
        const float fRhw = c[3] != 0.0f ? 1.0f / c[3] : 1.0e30f;
        // Maps -1..1 to the viewport and turns y over, since screen y grows downwards. In an 800
        // by 600 viewport at the origin, a projected (0.5, 0.5) lands at x = 1.5 * 400 = 600 and y
        // = 0.5 * 300 = 150.
        const float out[4] = {static_cast<float>(m_Viewport.X) + (1.0f + c[0] * fRhw) * fHalfWidth,
                              static_cast<float>(m_Viewport.Y) + (1.0f - c[1] * fRhw) * fHalfHeight,
                              m_Viewport.MinZ + c[2] * fRhw * fDepthRange, fRhw};
        // The rest of the destination vertex keeps its contents, as D3DPV_DONOTCOPYDATA asks.
        std::memcpy(pTo, out, sizeof(out));
    }
    return dest.UnlockAndNotify(*pDestCore);
}

} // namespace Platform
