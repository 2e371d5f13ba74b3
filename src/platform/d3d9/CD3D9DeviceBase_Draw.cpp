/*
 * Turns each draw call into an SDrawCall, checks it and hands it to the OnDraw hook. The public
 * methods fill in the call from the bound stream and indices or from the caller's memory,
 * PrepareVertices checks the vertex format, stride and range, and SubmitDraw counts the draw,
 * captures it if asked and passes it on. An instanced draw is first offered whole to
 * OnDrawInstanced and otherwise runs as a loop of single draws. Captured draws have their vertices
 * worked out on the CPU, by the bound vertex program or the fixed-function matrices.
 */
#include "platform/d3d9/CD3D9BufferData.h"
#include "platform/d3d9/CD3D9DeviceBase.h"
#include "platform/d3d9/CD3D9IndexBuffer.h"
#include "platform/d3d9/CD3D9Resource.h"
#include "platform/d3d9/CD3D9VertexShader.h"
#include "platform/d3d9/CVertexProgram.h"
#include "platform/d3d9/D3D9Formats.h"
#include "platform/d3d9/IndexRanges.h"

#include <algorithm>

namespace Platform
{

namespace
{

// Bytes one vertex of the elements takes: the end of the furthest element.
uint32_t ElementsExtent(const std::vector<D3DVERTEXELEMENT9>& elements, bool* pbPretransformed)
{
    // A three-float position at offset 0 and a four-byte colour at offset 12 give max(12, 16) =
    // 16. Taking the maximum means that the elements need not be sorted by offset.
    uint32_t nExtent = 0;
    *pbPretransformed = false;
    for (const D3DVERTEXELEMENT9& element : elements)
    {
        // Stream 0xFF marks the end of a Direct3D element list; that entry describes no data.
        if (element.Stream == 0xFF)
        {
            break;
        }
        nExtent = std::max<uint32_t>(nExtent, element.Offset + GetDeclTypeSize(element.Type));
        *pbPretransformed = *pbPretransformed || element.Usage == D3DDECLUSAGE_POSITIONT;
    }
    return nExtent;
}

} // namespace

// Expects the stride and the vertex source to be filled in already. nFirstVertex counts from
// m_nVertexOffset, so the caller must not have moved the origin to the first vertex yet. Also sets
// m_bPretransformed, which SubmitDraw reads later.
bool CD3D9DeviceBase::PrepareVertices(SDrawCall& draw, int64_t nFirstVertex, uint32_t nCount)
{
    draw.m_pElements = GetCurrentElements();
    if (!draw.m_pElements || nCount == 0)
    {
        return false;
    }
    // The elements change only with the vertex format: their extent is worked out once for it.
    if (!m_bElementsExtentKnown || m_nElementsExtentSerial != m_nVertexFormatSerial)
    {
        m_nElementsExtent = ElementsExtent(*draw.m_pElements, &m_bElementsPretransformed);
        m_nElementsExtentSerial = m_nVertexFormatSerial;
        m_bElementsExtentKnown = true;
    }
    draw.m_bPretransformed = m_bElementsPretransformed;
    const uint32_t nExtent = m_nElementsExtent;
    // A stride shorter than the extent would make the elements of one vertex run into the next,
    // and for the last vertex past the checked range.
    if (nExtent == 0 || draw.m_nStride < nExtent)
    {
        return false;
    }
    // Vertices in the caller's own memory come without a length, so only the pointer can be
    // checked.
    if (!draw.m_pVertexBuffer)
    {
        return draw.m_pVertices != nullptr;
    }
    // Vertex 0 of the draw sits at m_nVertexOffset; the vertices read are
    // [nFirstVertex, nFirstVertex + nCount) counted from it.
    const int64_t nLength = draw.m_pVertexBuffer->GetBufferData()->GetLength();
    // Worked out in 64 bits so that a large index times the stride does not wrap round into the
    // buffer.
    const int64_t nBegin = static_cast<int64_t>(draw.m_nVertexOffset) + nFirstVertex * draw.m_nStride;
    // The last vertex needs only its extent, not a whole stride. With offset 64, first vertex 2,
    // stride 16, three vertices and extent 12, the range is 96 to 96 + 32 + 12 = 140.
    const int64_t nEnd = nBegin + static_cast<int64_t>(nCount - 1) * draw.m_nStride + nExtent;
    return nFirstVertex >= 0 && nBegin >= 0 && nEnd <= nLength;
}

// Leaves the lowest and highest index in the draw for PrepareVertices. nLimit is exclusive: a
// highest index equal to it is refused.
bool CD3D9DeviceBase::ScanIndices(SDrawCall& draw, uint32_t nLimit)
{
    ScanIndexRange(draw.m_pIndices, draw.m_nIndexSize, draw.m_nElementCount, &draw.m_nMinIndex,
                   &draw.m_nMaxIndex);
    return draw.m_nMaxIndex < nLimit;
}

HRESULT CD3D9DeviceBase::SubmitDraw(SDrawCall& draw)
{
    // A lost device reports success but leaves no trace of the draw: no statistics, no capture and
    // no call of the hook.
    if (m_LossState != elsOk)
    {
        return D3D_OK;
    }
    CountDraws(draw, 1);
    // Pretransformed vertices are already in screen space, while CaptureDraw would send them
    // through the shader or the matrices.
    if (m_bCaptureDraws && !draw.m_bPretransformed)
    {
        CaptureDraw(draw);
    }
    OnDraw(draw);
    return D3D_OK;
}

// Counts nDraws equal draws at once: 10 instances of a 12-triangle mesh add 10 draws and 120
// triangles. m_nLastDrawPrimitives still takes the 12 of a single draw, so that the figures match
// those of the one-by-one loop.
void CD3D9DeviceBase::CountDraws(const SDrawCall& draw, uint32_t nDraws)
{
    m_Stats.m_nDraws += nDraws;
    m_Stats.m_nPrimitives += draw.m_nPrimitives * nDraws;
    if (draw.m_Type == D3DPT_TRIANGLELIST || draw.m_Type == D3DPT_TRIANGLESTRIP ||
        draw.m_Type == D3DPT_TRIANGLEFAN)
    {
        m_Stats.m_nTriangles += draw.m_nPrimitives * nDraws;
    }
    m_Stats.m_anDrawsByType[draw.m_Type] += nDraws;
    m_Stats.m_LastDrawType = draw.m_Type;
    m_Stats.m_nLastDrawPrimitives = draw.m_nPrimitives;
    // This is 0 while a vertex declaration is bound, because SetVertexDeclaration clears m_dwFVF.
    m_Stats.m_dwLastDrawFVF = m_dwFVF;
}

// Answering false sends DrawIndexedPrimitiveInstanced to its loop. An override that answers true
// must have drawn all the instances, for the caller then counts them and submits nothing more.
bool CD3D9DeviceBase::OnDrawInstanced(const SDrawCall&, uint32_t, uint32_t, const float*, uint32_t)
{
    return false;
}

// The list is emptied when capturing is switched off as well as on, so the draws must be read
// before the switch.
void CD3D9DeviceBase::CaptureDraws(bool bOn)
{
    m_bCaptureDraws = bOn;
    m_aCapturedDraws.clear();
}

// Gives the live list, not a copy: the next captured draw may move its entries, and CaptureDraws
// empties it.
const std::vector<SD3DCapturedDraw>& CD3D9DeviceBase::GetCapturedDraws()
{
    return m_aCapturedDraws;
}

void CD3D9DeviceBase::CaptureDraw(const SDrawCall& draw)
{
    const CD3D9VertexShader* pShader = m_pVertexShader ? GetBoundProgram() : nullptr;
    // One vertex element matched to the program attribute it feeds. The matching is done once for
    // the draw, ahead of the loop over its vertices; elements with a usage that maps to no
    // attribute are left out.
    struct SInput
    {
        int m_nAttribute;
        uint8_t m_nType;
        uint16_t m_nOffset;
    };
    std::vector<SInput> aInputs;
    for (const D3DVERTEXELEMENT9& element : *draw.m_pElements)
    {
        if (element.Stream == 0xFF)
        {
            break;
        }
        const int nAttribute = CVertexProgram::AttributeForUsage(element.Usage, element.UsageIndex);
        if (nAttribute >= 0)
        {
            aInputs.push_back({nAttribute, element.Type, element.Offset});
        }
    }
    try
    {
        // Filled in apart from the list and moved in as the last step, so that running out of
        // memory leaves no half-finished record.
        SD3DCapturedDraw captured;
        captured.m_Type = draw.m_Type;
        captured.m_nPrimitives = draw.m_nPrimitives;
        // One entry for each index, not for each distinct vertex: a quad drawn as two triangles
        // over 4 vertices gives 6 entries.
        captured.m_aVertices.resize(draw.m_nElementCount);
        for (uint32_t i = 0; i < draw.m_nElementCount; ++i)
        {
            const uint32_t nVertex = draw.m_bIndexed ? ReadIndex(draw.m_pIndices, draw.m_nIndexSize, i) : i;
            // An attribute the vertex lacks reads (0, 0, 0, 1), as the OpenGL device gives it.
            float aafAttributes[CVertexProgram::MAX_ATTRIBUTES][4];
            for (auto& afAttribute : aafAttributes)
            {
                afAttribute[0] = afAttribute[1] = afAttribute[2] = 0.0f;
                afAttribute[3] = 1.0f;
            }
            // m_pVertices already includes the stream offset and the base or start vertex, so the
            // index is applied to it directly.
            const uint8_t* pVertex = draw.m_pVertices + static_cast<size_t>(nVertex) * draw.m_nStride;
            for (const SInput& input : aInputs)
            {
                CVertexProgram::LoadElement(input.m_nType, pVertex + input.m_nOffset,
                                            aafAttributes[input.m_nAttribute]);
            }
            if (pShader)
            {
                // The constants are read as they stand now, so the registers of an instance must
                // be set before its draw is submitted.
                pShader->GetProgram().Run(aafAttributes, m_afVSConstants, GetConstantCount(),
                                          captured.m_aVertices[i]);
            }
            else
            {
                // Without a program only the position is worked out, from attribute 0.
                TransformFixedFunctionPosition(aafAttributes[0], captured.m_aVertices[i].m_afPosition);
            }
        }
        m_aCapturedDraws.push_back(std::move(captured));
    }
    catch (...)
    {
        // Out of memory: the draw is not kept.
    }
}

// A row vector through world, view and projection, as the fixed-function pipeline places a
// vertex (no vertex blending: nothing draws with it on).
void CD3D9DeviceBase::TransformFixedFunctionPosition(const float afIn[4], float afOut[4]) const
{
    float afWorld[4], afView[4];
    const auto multiply = [](const float* pfIn, const D3DMATRIX& matrix, float* pfOut)
    {
        for (int c = 0; c < 4; ++c)
        {
            // Each output reads all four inputs, so pfOut must not be pfIn; hence the separate
            // afWorld and afView. Translation sits in row 3: x = 1 with w = 1 and m[3][0] = 10
            // gives 11 under an otherwise identity matrix.
            pfOut[c] = pfIn[0] * matrix.m[0][c] + pfIn[1] * matrix.m[1][c] + pfIn[2] * matrix.m[2][c] +
                       pfIn[3] * matrix.m[3][c];
        }
    };
    multiply(afIn, m_World, afWorld);
    multiply(afWorld, m_View, afView);
    multiply(afView, m_Projection, afOut);
}

HRESULT CD3D9DeviceBase::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t nStartVertex, uint32_t nPrimitiveCount)
{
    const uint32_t nVertices = GetPrimitiveVertexCount(type, nPrimitiveCount);
    if (!m_bInScene || nVertices == 0 || !m_pStream)
    {
        return D3DERR_INVALIDCALL;
    }
    CD3D9ResourceCore* pStream = m_pStreamCore;
    SDrawCall draw = {};
    draw.m_Type = type;
    draw.m_nPrimitives = nPrimitiveCount;
    draw.m_nElementCount = nVertices;
    draw.m_pVertexBuffer = pStream;
    draw.m_nStride = m_nStreamStride;
    draw.m_nVertexOffset = m_nStreamOffset;
    // The offset was not checked when the stream was bound. Clamping it to the length keeps the
    // pointer within the buffer until PrepareVertices has judged the real range.
    draw.m_pVertices = pStream->GetBufferData()->GetBytes() +
                       std::min(m_nStreamOffset, pStream->GetBufferData()->GetLength());
    if (!PrepareVertices(draw, nStartVertex, nVertices))
    {
        return D3DERR_INVALIDCALL;
    }
    // From here on vertex 0 of the draw is the start vertex.
    draw.m_nStreamOffset = m_nStreamOffset;
    draw.m_nFirstVertex = static_cast<int32_t>(nStartVertex);
    // Must follow PrepareVertices, which adds the start vertex itself. With stream offset 32,
    // start vertex 4 and stride 16 the origin becomes 96. The 32-bit product cannot wrap, since
    // the check has placed this vertex inside the buffer.
    draw.m_nVertexOffset += nStartVertex * m_nStreamStride;
    draw.m_pVertices += static_cast<size_t>(nStartVertex) * m_nStreamStride;
    return SubmitDraw(draw);
}

// The two unnamed parameters are the caller's vertex range hints; PrepareIndexedDraw finds the
// range from the indices instead.
HRESULT CD3D9DeviceBase::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t nBaseVertexIndex, uint32_t,
                                              uint32_t, uint32_t nStartIndex, uint32_t nPrimitiveCount)
{
    SDrawCall draw = {};
    const HRESULT hr = PrepareIndexedDraw(draw, type, nBaseVertexIndex, nStartIndex, nPrimitiveCount);
    return FAILED(hr) ? hr : SubmitDraw(draw);
}

// Each instance owns nRegisters four-float constants, packed one after another in
// pInstanceConstants and loaded from nStartRegister on. With 3 registers an instance takes 12
// floats, and instance 2 starts at float 24.
HRESULT CD3D9DeviceBase::DrawIndexedPrimitiveInstanced(D3DPRIMITIVETYPE type, int32_t nBaseVertexIndex,
                                                       uint32_t, uint32_t, uint32_t nStartIndex,
                                                       uint32_t nPrimitiveCount, uint32_t nStartRegister,
                                                       uint32_t nRegisters, const float* pInstanceConstants,
                                                       uint32_t nInstances)
{
    const uint32_t nLimit = GetConstantCount();
    // The count is compared with the room left, as nStartRegister + nRegisters could wrap. The
    // test before it keeps the subtraction from going below zero.
    if (!pInstanceConstants || nRegisters == 0 || nStartRegister >= nLimit ||
        nRegisters > nLimit - nStartRegister)
    {
        return D3DERR_INVALIDCALL;
    }
    const size_t nFloats = static_cast<size_t>(nRegisters) * 4;
    // Captured draws keep one record per instance, and a lost device draws nothing: one by one.
    if (nInstances > 1 && m_pShaderCore && !m_bCaptureDraws && m_LossState == elsOk)
    {
        // A failure here is not reported: control falls through to the loop below, whose own
        // PrepareIndexedDraw returns the error.
        SDrawCall draw = {};
        if (SUCCEEDED(PrepareIndexedDraw(draw, type, nBaseVertexIndex, nStartIndex, nPrimitiveCount)) &&
            !draw.m_bPretransformed &&
            OnDrawInstanced(draw, nStartRegister, nRegisters, pInstanceConstants, nInstances))
        {
            CountDraws(draw, nInstances);
            // The registers hold the last instance's values, as after the calls one by one.
            SetVertexShaderConstantF(nStartRegister, pInstanceConstants + nFloats * (nInstances - 1),
                                     nRegisters);
            return D3D_OK;
        }
    }
    // No instances is a success that leaves the registers alone and does not look at the buffers.
    if (nInstances == 0)
    {
        return D3D_OK;
    }
    // The instances share their buffers and indices: those are checked once, and only the
    // registers change from one instance to the next.
    SetVertexShaderConstantF(nStartRegister, pInstanceConstants, nRegisters);
    SDrawCall prepared = {};
    const HRESULT hr = PrepareIndexedDraw(prepared, type, nBaseVertexIndex, nStartIndex, nPrimitiveCount);
    // By now the registers of the first instance are set, and they stay set when the draw is
    // refused.
    if (FAILED(hr))
    {
        return hr;
    }
    for (uint32_t i = 0; i < nInstances; ++i)
    {
        if (i > 0)
        {
            SetVertexShaderConstantF(nStartRegister, pInstanceConstants + nFloats * i, nRegisters);
        }
        // SubmitDraw takes a non-const reference, so each instance gets its own copy and the
        // prepared call stays as it was checked.
        SDrawCall draw = prepared;
        const HRESULT hrDraw = SubmitDraw(draw);
        if (FAILED(hrDraw))
        {
            return hrDraw;
        }
    }
    return D3D_OK;
}

// Fills a zeroed SDrawCall from the bound stream and index buffer. After a failure the call may be
// half filled and must not be submitted.
HRESULT CD3D9DeviceBase::PrepareIndexedDraw(SDrawCall& draw, D3DPRIMITIVETYPE type, int32_t nBaseVertexIndex,
                                            uint32_t nStartIndex, uint32_t nPrimitiveCount)
{
    const uint32_t nIndices = GetPrimitiveVertexCount(type, nPrimitiveCount);
    if (!m_bInScene || nIndices == 0 || !m_pStream || !m_pIndices)
    {
        return D3DERR_INVALIDCALL;
    }
    CD3D9ResourceCore* pStream = m_pStreamCore;
    CD3D9IndexBuffer* pIndexBuffer = m_pIndicesCore;
    draw.m_Type = type;
    draw.m_nPrimitives = nPrimitiveCount;
    draw.m_nElementCount = nIndices;
    draw.m_bIndexed = true;
    draw.m_nIndexSize = pIndexBuffer->GetIndexSize();
    // The index range must lie inside the index buffer.
    const uint64_t nIndexBegin = static_cast<uint64_t>(nStartIndex) * draw.m_nIndexSize;
    const uint64_t nIndexEnd = nIndexBegin + static_cast<uint64_t>(nIndices) * draw.m_nIndexSize;
    if (nIndexEnd > pIndexBuffer->m_Data.GetLength())
    {
        return D3DERR_INVALIDCALL;
    }
    draw.m_pIndexBuffer = pIndexBuffer;
    draw.m_nIndexOffset = static_cast<uint32_t>(nIndexBegin);
    draw.m_pIndices = pIndexBuffer->m_Data.GetBytes() + nIndexBegin;
    // The min/max hints of the caller are not trusted: the indices themselves are checked,
    // so that no draw reads a vertex outside the stream.
    pIndexBuffer->FindIndexRange(static_cast<uint32_t>(nIndexBegin), nIndices, &draw.m_nMinIndex,
                                 &draw.m_nMaxIndex);
    // The base vertex may be negative, so the origin is signed: offset 1000, base -10 and stride
    // 32 give 680. An origin right at the end of the buffer passes here, but PrepareVertices
    // refuses it, as any vertex would end beyond.
    const int64_t nOrigin =
        static_cast<int64_t>(m_nStreamOffset) + static_cast<int64_t>(nBaseVertexIndex) * m_nStreamStride;
    if (nOrigin < 0 || nOrigin > pStream->GetBufferData()->GetLength())
    {
        return D3DERR_INVALIDCALL;
    }
    draw.m_pVertexBuffer = pStream;
    draw.m_nStride = m_nStreamStride;
    draw.m_nVertexOffset = static_cast<uint32_t>(nOrigin);
    draw.m_nStreamOffset = m_nStreamOffset;
    draw.m_nFirstVertex = nBaseVertexIndex;
    draw.m_pVertices = pStream->GetBufferData()->GetBytes() + nOrigin;
    // Indices 5 to 20 ask for 16 vertices from vertex 5 on. If the indices span the whole 32-bit
    // range, the count wraps to 0, which PrepareVertices refuses.
    if (!PrepareVertices(draw, draw.m_nMinIndex, draw.m_nMaxIndex - draw.m_nMinIndex + 1))
    {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t nPrimitiveCount,
                                         const void* pVertexData, uint32_t nVertexStride)
{
    const uint32_t nVertices = GetPrimitiveVertexCount(type, nPrimitiveCount);
    if (!m_bInScene || nVertices == 0 || !pVertexData)
    {
        return D3DERR_INVALIDCALL;
    }
    SDrawCall draw = {};
    draw.m_Type = type;
    draw.m_nPrimitives = nPrimitiveCount;
    draw.m_nElementCount = nVertices;
    draw.m_nStride = nVertexStride;
    draw.m_pVertices = static_cast<const uint8_t*>(pVertexData);
    if (!PrepareVertices(draw, 0, nVertices))
    {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = SubmitDraw(draw);
    // Direct3D leaves stream 0 unbound after a draw from user memory, so a later buffer draw needs
    // SetStreamSource again. A call refused above keeps its bindings.
    Bind<IDirect3DVertexBuffer9>(m_pStream, nullptr);
    m_pStreamCore = nullptr;
    m_nStreamOffset = m_nStreamStride = 0;
    return hr;
}

HRESULT CD3D9DeviceBase::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t nMinVertexIndex,
                                                uint32_t nNumVertices, uint32_t nPrimitiveCount,
                                                const void* pIndexData, D3DFORMAT indexFormat,
                                                const void* pVertexData, uint32_t nVertexStride)
{
    const uint32_t nIndices = GetPrimitiveVertexCount(type, nPrimitiveCount);
    if (!m_bInScene || nIndices == 0 || !pIndexData || !pVertexData || nNumVertices == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
    {
        return D3DERR_INVALIDCALL;
    }
    SDrawCall draw = {};
    draw.m_Type = type;
    draw.m_nPrimitives = nPrimitiveCount;
    draw.m_nElementCount = nIndices;
    draw.m_bIndexed = true;
    draw.m_nIndexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    draw.m_pIndices = static_cast<const uint8_t*>(pIndexData);
    draw.m_nStride = nVertexStride;
    draw.m_pVertices = static_cast<const uint8_t*>(pVertexData);
    // The caller's memory holds vertices up to nMinVertexIndex + nNumVertices: an index past
    // them would read outside it.
    const uint64_t nLimit = static_cast<uint64_t>(nMinVertexIndex) + nNumVertices;
    // The order matters: ScanIndices writes the lowest and highest index that the arguments of
    // PrepareVertices read, and || runs it first. With nMinVertexIndex 10 and 20 vertices the
    // limit is 30, so 29 is the highest index accepted. The clamp stops a larger sum from wrapping
    // to a small limit.
    if (!ScanIndices(draw, static_cast<uint32_t>(std::min<uint64_t>(nLimit, 0xFFFFFFFFu))) ||
        !PrepareVertices(draw, draw.m_nMinIndex, draw.m_nMaxIndex - draw.m_nMinIndex + 1))
    {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = SubmitDraw(draw);
    Bind<IDirect3DVertexBuffer9>(m_pStream, nullptr);
    Bind<IDirect3DIndexBuffer9>(m_pIndices, nullptr);
    // The core pointers shadow the interface pointers and must be cleared with them, or they would
    // outlive the binding.
    m_pStreamCore = nullptr;
    m_pIndicesCore = nullptr;
    m_nStreamOffset = m_nStreamStride = 0;
    return hr;
}

} // namespace Platform
