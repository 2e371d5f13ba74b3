/*
 * Turns Direct3D 9 draw calls into OpenGL ones: pending buffer bytes are uploaded, state and
 * program are applied, vertex arrays are set up, and the draw is issued or held. Vertex programs
 * read generic attributes and other draws use the fixed-function client arrays; both setups share
 * m_ArrayKey, m_bArraysKnown and m_dwEnabledAttributes, so an unchanged setup can be skipped.
 * Triangle fans with equal state are gathered as indices and drawn together later. Held fans rely
 * on the state they were held under, so they must be flushed before anything they read changes.
 */
#include "platform/d3d9/CD3D9Resource.h"
#include "platform/d3d9/CD3D9VertexShader.h"
#include "platform/d3d9/CGLBufferObject.h"
#include "platform/d3d9/CGLDevice9.h"
#include "platform/d3d9/CVertexProgram.h"
#include "platform/d3d9/D3D9Formats.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

namespace Platform
{

namespace
{

GLenum PrimitiveMode(D3DPRIMITIVETYPE type)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        break;
    }
    // Triangle lists arrive here, together with values the switch does not name.
    return GL_TRIANGLES;
}

// Components of a float element type; 0 for the other types.
GLint FloatComponents(uint8_t type)
{
    // The float types are numbered in a row from FLOAT1, so FLOAT3 gives 2 - 0 + 1 = 3, while
    // D3DCOLOR, the next value, already gives 0.
    return type <= D3DDECLTYPE_FLOAT4 ? static_cast<GLint>(type - D3DDECLTYPE_FLOAT1 + 1) : 0;
}

void EnableArray(GLenum nArray, bool bOn)
{
    if (bOn)
    {
        glEnableClientState(nArray);
    }
    else
    {
        glDisableClientState(nArray);
    }
}

} // namespace

// Reduces a vertex declaration to what state setup has to know. Its type tests match those of
// SetupArrays, so that the applied state does not count on a normal or diffuse colour for which no
// array is set.
CGLDevice9::SVertexLayout CGLDevice9::GetLayout(const std::vector<D3DVERTEXELEMENT9>& elements)
{
    SVertexLayout layout;
    for (const D3DVERTEXELEMENT9& element : elements)
    {
        // Stream 0xFF is the end mark of a Direct3D declaration; whatever follows it is not read.
        if (element.Stream == 0xFF)
        {
            break;
        }
        switch (element.Usage)
        {
        case D3DDECLUSAGE_POSITIONT:
            layout.m_bPretransformed = true;
            break;
        case D3DDECLUSAGE_NORMAL:
            layout.m_bNormal = element.Type == D3DDECLTYPE_FLOAT3;
            break;
        case D3DDECLUSAGE_COLOR:
            (element.UsageIndex == 0 ? layout.m_bDiffuse : layout.m_bSpecular) =
                element.Type == D3DDECLTYPE_D3DCOLOR || element.Type == D3DDECLTYPE_FLOAT4;
            break;
        case D3DDECLUSAGE_TEXCOORD:
            // The bound keeps a high usage index from writing past the array. A set whose type is
            // not float is stored as 0 components.
            if (element.UsageIndex < layout.m_anTexCoords.size())
            {
                layout.m_anTexCoords[element.UsageIndex] =
                    static_cast<uint8_t>(FloatComponents(element.Type));
            }
            break;
        default:
            break;
        }
    }
    return layout;
}

// Sends only the bytes this draw can read, with an exclusive end. With stride 32, vertex offset 0
// and indices from 4 to 9, the range is 4 * 32 = 128 up to (9 + 1) * 32 = 320. A draw without
// indices must have at least one element, since its last vertex is the count minus one.
void CGLDevice9::UploadDrawRanges(const SDrawCall& draw)
{
    // Pre-transformed vertices are converted from memory, whatever holds them.
    if (draw.m_pVertexBuffer && !draw.m_bPretransformed)
    {
        const uint64_t nFirst = draw.m_bIndexed ? draw.m_nMinIndex : 0;
        const uint64_t nLast = draw.m_bIndexed ? draw.m_nMaxIndex : draw.m_nElementCount - 1;
        UploadPending(draw.m_pVertexBuffer, draw.m_nVertexOffset + nFirst * draw.m_nStride,
                      draw.m_nVertexOffset + (nLast + 1) * draw.m_nStride);
    }
    if (draw.m_bIndexed && draw.m_pIndexBuffer)
    {
        // The count is widened before the multiplication, so a large index range cannot wrap at 32
        // bits.
        UploadPending(draw.m_pIndexBuffer, draw.m_nIndexOffset,
                      draw.m_nIndexOffset + static_cast<uint64_t>(draw.m_nElementCount) * draw.m_nIndexSize);
    }
}

void CGLDevice9::ConvertPretransformed(const SDrawCall& draw, const D3DVERTEXELEMENT9& position)
{
    // Position (x, y, z, rhw) becomes (x w, y w, z w, w) with w = 1 / rhw, so that OpenGL's
    // division restores the pixel position and interpolates perspective-correctly; w is also
    // the fog coordinate (eye depth). A negative rhw (a vertex that ProcessVertices projected from
    // behind the camera) gives back its clip coordinates, so the triangle is clipped at the near
    // plane as the transformed draw would be.
    const uint32_t nFirst = draw.m_bIndexed ? draw.m_nMinIndex : 0;
    const uint32_t nLast = draw.m_bIndexed ? draw.m_nMaxIndex : draw.m_nElementCount - 1;
    // Only the vertices from nFirst to nLast are converted, five floats each. Resizing may move
    // the storage, so pointers taken from an earlier draw are no longer valid.
    m_afConverted.resize(static_cast<size_t>(nLast - nFirst + 1) * 5);
    float* pOut = m_afConverted.data();
    for (uint32_t i = nFirst; i <= nLast; ++i, pOut += 5)
    {
        float afIn[4];
        // Copied rather than read through a float pointer, because the stride and offset need not
        // leave the data aligned for floats.
        std::memcpy(afIn, draw.m_pVertices + static_cast<size_t>(i) * draw.m_nStride + position.Offset,
                    sizeof(afIn));
        // With x = 100 and rhw = 0.5, w is 2 and 200 is stored, which the division by w turns back
        // into 100. A zero rhw has no inverse, so w = 1 passes the position through unchanged.
        const float fW = afIn[3] != 0.0f ? 1.0f / afIn[3] : 1.0f;
        pOut[0] = afIn[0] * fW;
        pOut[1] = afIn[1] * fW;
        pOut[2] = afIn[2] * fW;
        pOut[3] = fW;
        pOut[4] = fW;
    }
}

// Clears bits as it goes and stops once the mask is empty, so a mask of binary 1001 visits
// attributes 0 to 3 only. This works only while m_dwEnabledAttributes mirrors what OpenGL has
// enabled.
void CGLDevice9::DisableAttributeArrays()
{
    for (uint32_t n = 0; m_dwEnabledAttributes != 0; ++n)
    {
        if (m_dwEnabledAttributes & (1u << n))
        {
            glDisableVertexAttribArray(n);
            m_dwEnabledAttributes &= ~(1u << n);
        }
    }
}

// Collects what the array pointers depend on, so that equal keys mean the setup can be kept. The
// element list itself is not compared; the format serial stands for it and has to differ whenever
// the format does.
CGLDevice9::SArrayKey CGLDevice9::GetArrayKey(const SDrawCall& draw, bool bProgram,
                                              const CGLBufferObject* pBuffer) const
{
    SArrayKey key;
    key.m_bProgram = bProgram;
    key.m_nFormatSerial = m_nVertexFormatSerial;
    key.m_nBuffer = pBuffer ? pBuffer->m_nName : 0;
    key.m_pVertices = pBuffer ? nullptr : draw.m_pVertices;
    // With base-vertex draws the offset leaves out the draw's first vertex, which the draw call
    // adds instead. Meshes at different places in one buffer can then give equal keys.
    key.m_nOffset = pBuffer ? (m_bBaseVertex ? draw.m_nStreamOffset : draw.m_nVertexOffset) : 0;
    key.m_nStride = draw.m_nStride;
    return key;
}

void CGLDevice9::ForgetBuffer(uint32_t nName)
{
    // Deleting a buffer unbinds it everywhere; a new buffer may get the same name.
    if (m_ArrayKey.m_nBuffer == nName)
    {
        // The key may still compare equal once the name is reused, so the flag is what forces the
        // pointers to be set again.
        m_bArraysKnown = false;
    }
    if (m_nBoundIndexBuffer == nName)
    {
        m_nBoundIndexBuffer = UNKNOWN_BINDING;
    }
}

// Points the generic attributes at the draw's vertices for a vertex program. It returns early when
// the arrays already stand as this draw needs them.
void CGLDevice9::SetupProgramArrays(const SDrawCall& draw, const CGLBufferObject* pBuffer)
{
    const SArrayKey key = GetArrayKey(draw, true, pBuffer);
    if (m_bArraysKnown && key == m_ArrayKey)
    {
        return;
    }
    // Coming from fixed-function arrays, or from an unknown setup, the client arrays are switched
    // off first. Left on, they would still be fetched through their old pointers. From one program
    // setup to the next they are already off.
    if (!m_bArraysKnown || !m_ArrayKey.m_bProgram)
    {
        EnableArray(GL_VERTEX_ARRAY, false);
        EnableArray(GL_NORMAL_ARRAY, false);
        EnableArray(GL_COLOR_ARRAY, false);
        EnableArray(GL_SECONDARY_COLOR_ARRAY, false);
        EnableArray(GL_FOG_COORD_ARRAY, false);
        for (uint32_t nUnit = 0; nUnit < m_nUnits; ++nUnit)
        {
            glClientActiveTexture(GL_TEXTURE0 + nUnit);
            EnableArray(GL_TEXTURE_COORD_ARRAY, false);
        }
        glClientActiveTexture(GL_TEXTURE0);
    }

    // glVertexAttribPointer records the buffer bound at the time of the call, so this must come
    // before the loop. Name 0 makes the pointers plain memory addresses.
    glBindBuffer(GL_ARRAY_BUFFER, key.m_nBuffer);
    uint32_t dwWanted = 0;
    for (const D3DVERTEXELEMENT9& element : *draw.m_pElements)
    {
        if (element.Stream == 0xFF)
        {
            break;
        }
        const int nAttribute = CVertexProgram::AttributeForUsage(element.Usage, element.UsageIndex);
        if (nAttribute < 0)
        {
            continue;
        }
        // The same readings as CVertexProgram::LoadElement: a D3DCOLOR as normalised B, G, R, A
        // bytes, so that the program sees (R, G, B, A).
        GLint nSize = 4;
        GLenum nType = GL_FLOAT;
        GLboolean bNormalized = GL_FALSE;
        switch (element.Type)
        {
        case D3DDECLTYPE_D3DCOLOR:
            // OpenGL takes GL_BGRA as a size only for normalised data, so these three values
            // belong together.
            nSize = GL_BGRA;
            nType = GL_UNSIGNED_BYTE;
            bNormalized = GL_TRUE;
            break;
        case D3DDECLTYPE_UBYTE4:
        case D3DDECLTYPE_UBYTE4N:
            nType = GL_UNSIGNED_BYTE;
            // UBYTE4 keeps its integer value, so a byte of 255 reads as 255.0; UBYTE4N is scaled
            // and reads as 1.0.
            bNormalized = element.Type == D3DDECLTYPE_UBYTE4N ? GL_TRUE : GL_FALSE;
            break;
        case D3DDECLTYPE_SHORT2:
        case D3DDECLTYPE_SHORT4:
            nSize = element.Type == D3DDECLTYPE_SHORT2 ? 2 : 4;
            nType = GL_SHORT;
            break;
        default:
            nSize = FloatComponents(element.Type);
            break;
        }
        // A type with no reading here leaves its bit out of dwWanted, and the attribute gets the
        // constant value below.
        if (nSize == 0)
        {
            continue;
        }
        const void* pPointer =
            pBuffer ? reinterpret_cast<const void*>(static_cast<uintptr_t>(key.m_nOffset + element.Offset))
                    : static_cast<const void*>(draw.m_pVertices + element.Offset);
        glVertexAttribPointer(static_cast<GLuint>(nAttribute), nSize, nType, bNormalized,
                              static_cast<GLsizei>(draw.m_nStride), pPointer);
        dwWanted |= 1u << nAttribute;
    }
    // Only arrays whose wanted state differs from the mask are switched, while the constant is set
    // for every attribute without an array.
    for (uint32_t n = 0; n < CVertexProgram::MAX_ATTRIBUTES; ++n)
    {
        const uint32_t dwBit = 1u << n;
        if ((dwWanted & dwBit) && !(m_dwEnabledAttributes & dwBit))
        {
            glEnableVertexAttribArray(n);
        }
        else if (!(dwWanted & dwBit))
        {
            if (m_dwEnabledAttributes & dwBit)
            {
                glDisableVertexAttribArray(n);
            }
            // What a missing attribute reads.
            glVertexAttrib4f(n, 0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
    // Mask, key and flag are recorded together, after the calls they describe; the next setup
    // trusts them without asking OpenGL.
    m_dwEnabledAttributes = dwWanted;
    m_ArrayKey = key;
    m_bArraysKnown = true;
}

void CGLDevice9::SetupArrays(const SDrawCall& draw, const SVertexLayout& layout,
                             const CGLBufferObject* pBuffer)
{
    // Pre-transformed vertices are converted in memory, so they are all read from there, and
    // set up again for every draw.
    const bool bFromBuffer = pBuffer && !layout.m_bPretransformed;
    const SArrayKey key = GetArrayKey(draw, false, bFromBuffer ? pBuffer : nullptr);
    if (!layout.m_bPretransformed && m_bArraysKnown && key == m_ArrayKey)
    {
        return;
    }
    // An enabled generic attribute 0 would take the place of the fixed-function position array, so
    // the program's arrays go off first.
    DisableAttributeArrays();
    glBindBuffer(GL_ARRAY_BUFFER, key.m_nBuffer);
    const GLsizei nStride = static_cast<GLsizei>(draw.m_nStride);
    auto pointer = [&](const D3DVERTEXELEMENT9& element) -> const void*
    {
        if (bFromBuffer)
        {
            return reinterpret_cast<const void*>(static_cast<uintptr_t>(key.m_nOffset + element.Offset));
        }
        return draw.m_pVertices + element.Offset;
    };

    bool bPosition = false;
    bool bNormal = false;
    bool bDiffuse = false;
    bool bSpecular = false;
    bool bFog = false;
    const D3DVERTEXELEMENT9* apTexCoords[8] = {};
    for (const D3DVERTEXELEMENT9& element : *draw.m_pElements)
    {
        if (element.Stream == 0xFF)
        {
            break;
        }
        switch (element.Usage)
        {
        case D3DDECLUSAGE_POSITION:
            // glVertexPointer needs at least two components. The cap of three makes a FLOAT4
            // position lose its last float, so w stays 1.
            if (FloatComponents(element.Type) >= 2)
            {
                glVertexPointer(std::min(FloatComponents(element.Type), 3), GL_FLOAT, nStride,
                                pointer(element));
                bPosition = true;
            }
            break;
        case D3DDECLUSAGE_POSITIONT:
        {
            // The conversion has to run before the address is taken, because it may reallocate
            // m_afConverted.
            ConvertPretransformed(draw, element);
            // For vertices 10 to 13 the base lies 10 * 5 * 4 = 200 bytes before the array, so
            // index 10 reads its very start and the draw's indices need no change.
            const uint32_t nFirst = draw.m_bIndexed ? draw.m_nMinIndex : 0;
            // Index i reads entry i - nFirst of the converted array.
            const uintptr_t nBase =
                reinterpret_cast<uintptr_t>(m_afConverted.data()) - nFirst * 5 * sizeof(float);
            glVertexPointer(4, GL_FLOAT, 5 * sizeof(float), reinterpret_cast<const void*>(nBase));
            // The fog coordinate is the fifth float, 16 bytes into each converted vertex.
            glFogCoordPointer(GL_FLOAT, 5 * sizeof(float),
                              reinterpret_cast<const void*>(nBase + 4 * sizeof(float)));
            bPosition = true;
            bFog = true;
            break;
        }
        case D3DDECLUSAGE_NORMAL:
            if (element.Type == D3DDECLTYPE_FLOAT3)
            {
                glNormalPointer(GL_FLOAT, nStride, pointer(element));
                bNormal = true;
            }
            break;
        case D3DDECLUSAGE_COLOR:
        {
            const bool bColor = element.Type == D3DDECLTYPE_D3DCOLOR;
            // Other colour types set no array, so the default colour below is used for them.
            if (!bColor && element.Type != D3DDECLTYPE_FLOAT4)
            {
                break;
            }
            // A packed colour is stored B, G, R, A.
            if (element.UsageIndex == 0)
            {
                glColorPointer(bColor ? GL_BGRA : 4, bColor ? GL_UNSIGNED_BYTE : GL_FLOAT, nStride,
                               pointer(element));
                bDiffuse = true;
            }
            else if (element.UsageIndex == 1)
            {
                // A secondary colour array of floats has three components, so the alpha of a
                // FLOAT4 is not read; a packed colour needs GL_BGRA, which covers four bytes.
                glSecondaryColorPointer(bColor ? GL_BGRA : 3, bColor ? GL_UNSIGNED_BYTE : GL_FLOAT, nStride,
                                        pointer(element));
                bSpecular = true;
            }
            break;
        }
        case D3DDECLUSAGE_TEXCOORD:
            if (element.UsageIndex < 8 && FloatComponents(element.Type) > 0)
            {
                // Only remembered here: the stage states decide later which units read the set,
                // and several units may read the same one.
                apTexCoords[element.UsageIndex] = &element;
            }
            break;
        default:
            break;
        }
    }
    EnableArray(GL_VERTEX_ARRAY, bPosition);
    EnableArray(GL_NORMAL_ARRAY, bNormal);
    EnableArray(GL_COLOR_ARRAY, bDiffuse);
    EnableArray(GL_SECONDARY_COLOR_ARRAY, bSpecular);
    EnableArray(GL_FOG_COORD_ARRAY, bFog);
    // What the vertex lacks takes the device's defaults: white diffuse, no specular, and a
    // zero normal, which lighting turns into ambient and emissive light only.
    if (!bDiffuse)
    {
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (!bSpecular)
    {
        glSecondaryColor3f(0.0f, 0.0f, 0.0f);
    }
    if (!bNormal)
    {
        glNormal3f(0.0f, 0.0f, 0.0f);
    }
    // Each active unit reads the coordinate set its stage names.
    for (uint32_t nUnit = 0; nUnit < m_nUnits; ++nUnit)
    {
        glClientActiveTexture(GL_TEXTURE0 + nUnit);
        // The low 16 bits name the coordinate set and the high bits how coordinates are generated,
        // so 0x00020001 selects set 1.
        const uint32_t nSet = m_adwStageStates[nUnit][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
        // Units past the active ones get no element, which switches off an array that an earlier
        // draw may have left enabled.
        const D3DVERTEXELEMENT9* pElement = nUnit < m_nActiveUnits && nSet < 8 ? apTexCoords[nSet] : nullptr;
        if (pElement)
        {
            glTexCoordPointer(FloatComponents(pElement->Type), GL_FLOAT, nStride, pointer(*pElement));
        }
        EnableArray(GL_TEXTURE_COORD_ARRAY, pElement != nullptr);
    }
    glClientActiveTexture(GL_TEXTURE0);
    m_ArrayKey = key;
    // Converted vertices are overwritten by the next pre-transformed draw, so this setup is marked
    // unknown and cannot be taken for a reusable one.
    m_bArraysKnown = !layout.m_bPretransformed;
}

// Returns what the draw call expects as its index pointer: a byte offset when an index buffer is
// bound, or else a memory address.
const void* CGLDevice9::BindIndices(const SDrawCall& draw)
{
    const CGLBufferObject* pIndices =
        draw.m_pIndexBuffer ? static_cast<const CGLBufferObject*>(draw.m_pIndexBuffer->GetBackend())
                            : nullptr;
    const uint32_t nIndexBuffer = pIndices ? pIndices->m_nName : 0;
    // The cached name saves a bind, so other code that binds GL_ELEMENT_ARRAY_BUFFER has to update
    // it, as FlushFans does.
    if (nIndexBuffer != m_nBoundIndexBuffer)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, nIndexBuffer);
        m_nBoundIndexBuffer = nIndexBuffer;
    }
    return pIndices ? reinterpret_cast<const void*>(static_cast<uintptr_t>(draw.m_nIndexOffset))
                    : draw.m_pIndices;
}

// Draws all instances in one call by feeding some program registers from per-instance attributes.
// Each false return comes before the draw call, so false means that nothing was drawn.
bool CGLDevice9::OnDrawInstanced(const SDrawCall& draw, uint32_t nStartRegister, uint32_t nRegisters,
                                 const float* pInstanceConstants, uint32_t nInstances)
{
    const CD3D9VertexShader* pShader = GetBoundProgram();
    if (!m_bInstancing || !pShader || nRegisters > CVertexProgram::MAX_ATTRIBUTES || !MakeCurrent())
    {
        return false;
    }
    // The instance registers come from attributes that neither the program nor the vertex
    // format uses; each instance's registers are one stretch of the instance buffer.
    uint32_t dwUsed = pShader->GetProgram().GetAttributeMask();
    // The format's attributes count as used even if the program ignores them, because
    // SetupProgramArrays points arrays at them.
    for (const D3DVERTEXELEMENT9& element : *draw.m_pElements)
    {
        if (element.Stream == 0xFF)
        {
            break;
        }
        const int nAttribute = CVertexProgram::AttributeForUsage(element.Usage, element.UsageIndex);
        if (nAttribute >= 0)
        {
            dwUsed |= 1u << nAttribute;
        }
    }
    CVertexProgram::SAttributeRegisters registers;
    registers.m_nBegin = nStartRegister;
    // Free attributes are taken from the top down, and 0 is left alone because it doubles as the
    // vertex position. If MAX_ATTRIBUTES were 16 with 0 and 15 in use, two registers would get 14
    // and 13.
    for (int n = CVertexProgram::MAX_ATTRIBUTES - 1; n > 0 && registers.m_nCount < nRegisters; --n)
    {
        if (!(dwUsed & (1u << n)))
        {
            registers.m_anAttributes[registers.m_nCount++] = static_cast<uint8_t>(n);
        }
    }
    if (registers.m_nCount < nRegisters)
    {
        return false;
    }
    const uint32_t nVariant = GetInstancedProgram(*pShader, registers);
    if (!nVariant)
    {
        return false;
    }
    UploadDrawRanges(draw);
    const SVertexLayout layout = GetLayout(*draw.m_pElements);
    // The mode and the dirty fog group must be set before ApplyState, which is what acts on them.
    if (!m_bProgramMode)
    {
        m_dwDirty |= edFog;
        m_bProgramMode = true;
    }
    ApplyState(layout);
    // This comes before the variant is bound, since binding the ordinary program afterwards would
    // replace it.
    ApplyProgram();
    // The next program draw binds the program itself again.
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, nVariant);
    m_nBoundProgram = nVariant;
    const CGLBufferObject* pBuffer =
        draw.m_pVertexBuffer ? static_cast<const CGLBufferObject*>(draw.m_pVertexBuffer->GetBackend())
                             : nullptr;
    // The vertex arrays are set up first because this call disables attributes the format lacks,
    // among them the ones chosen for the instances.
    SetupProgramArrays(draw, pBuffer);

    // The stride spans one whole instance: three registers make 3 * 16 = 48 bytes, with register i
    // starting 16 * i bytes into it.
    const GLsizei nStride = static_cast<GLsizei>(nRegisters * 4 * sizeof(float));
    // StreamData leaves the instance buffer bound to GL_ARRAY_BUFFER, and the attribute pointers
    // below pick it up from there.
    const size_t nAt = StreamData(m_InstanceStream, GL_ARRAY_BUFFER, pInstanceConstants,
                                  static_cast<size_t>(nStride) * nInstances);
    for (uint32_t i = 0; i < nRegisters; ++i)
    {
        const GLuint nAttribute = registers.m_anAttributes[i];
        glVertexAttribPointer(nAttribute, 4, GL_FLOAT, GL_FALSE, nStride,
                              reinterpret_cast<const void*>(nAt + i * 4 * sizeof(float)));
        // A divisor of 1 moves the attribute on once per instance instead of once per vertex.
        glVertexAttribDivisor(nAttribute, 1);
        glEnableVertexAttribArray(nAttribute);
    }
    const void* pIndexData = BindIndices(draw);
    const GLint nFirstVertex = pBuffer ? draw.m_nFirstVertex : 0;
    glDrawElementsInstancedBaseVertex(PrimitiveMode(draw.m_Type), static_cast<GLsizei>(draw.m_nElementCount),
                                      draw.m_nIndexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                      pIndexData, static_cast<GLsizei>(nInstances), nFirstVertex);
    // The attributes go back to what an unused one is between draws.
    for (uint32_t i = 0; i < nRegisters; ++i)
    {
        // These attributes are not in m_dwEnabledAttributes, so no later setup would know to
        // disable them. A divisor left at 1 would make a later vertex array advance per instance.
        const GLuint nAttribute = registers.m_anAttributes[i];
        glDisableVertexAttribArray(nAttribute);
        glVertexAttribDivisor(nAttribute, 0);
        glVertexAttrib4f(nAttribute, 0.0f, 0.0f, 0.0f, 1.0f);
    }
    return true;
}

// Relies on the arrays and the index buffer already being bound; m_pIndexData is an offset or an
// address to match that binding.
void CGLDevice9::IssueDraw(const SIssuedDraw& issued)
{
    const GLenum nMode = PrimitiveMode(issued.m_Type);
    if (!issued.m_bIndexed)
    {
        glDrawArrays(nMode, issued.m_nFirstVertex, static_cast<GLsizei>(issued.m_nElementCount));
        return;
    }
    const GLenum nType = issued.m_nIndexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // The minimum and maximum describe the indices as stored, before the first vertex is added to
    // them.
    if (issued.m_nFirstVertex != 0)
    {
        glDrawRangeElementsBaseVertex(nMode, issued.m_nMinIndex, issued.m_nMaxIndex,
                                      static_cast<GLsizei>(issued.m_nElementCount), nType,
                                      issued.m_pIndexData, issued.m_nFirstVertex);
    }
    else
    {
        glDrawRangeElements(nMode, issued.m_nMinIndex, issued.m_nMaxIndex,
                            static_cast<GLsizei>(issued.m_nElementCount), nType, issued.m_pIndexData);
    }
}

bool CGLDevice9::CanJoinFan(const SArrayKey& key, bool bProgram) const
{
    // Nothing the held fans read may have changed: no state (every setter marks its group
    // dirty until the next draw applies it), no constant, the same program and the same arrays.
    // Buffer and texture contents change only through calls that draw the held fans first.
    if (m_dwDirty != 0 || bProgram != m_bProgramMode || !m_bArraysKnown || !(key == m_ArrayKey))
    {
        return false;
    }
    // Changed constants matter only below GetConstantCount(). With 90 to 96 dirty and a count of
    // 60, the test is 90 < 60, so the fan may still join.
    if (bProgram && m_nDirtyConstantsBegin < std::min(m_nDirtyConstantsEnd, GetConstantCount()))
    {
        return false;
    }
    return true;
}

// Appends one fan as 32-bit vertex numbers with the first vertex already added, so fans with
// different first vertices fit in one draw. Four unindexed vertices from vertex 100 become 100,
// 101, 102, 103 and the restart index.
void CGLDevice9::AddHeldFan(const SDrawCall& draw, int32_t nFirstVertex)
{
    // The indices are copied now: the caller may write its index memory before the fans are
    // drawn (the upload that follows the write draws them first, but the memory is already new).
    const size_t nOld = m_anHeldFanIndices.size();
    m_anHeldFanIndices.resize(nOld + draw.m_nElementCount + 1);
    uint32_t* pOut = m_anHeldFanIndices.data() + nOld;
    for (uint32_t i = 0; i < draw.m_nElementCount; ++i)
    {
        uint32_t nIndex = i;
        if (draw.m_bIndexed && draw.m_nIndexSize == 4)
        {
            // The indices come from memory even when the draw has an index buffer, so
            // draw.m_pIndices must be readable here.
            std::memcpy(&nIndex, draw.m_pIndices + static_cast<size_t>(i) * 4, 4);
        }
        else if (draw.m_bIndexed)
        {
            uint16_t nShort = 0;
            std::memcpy(&nShort, draw.m_pIndices + static_cast<size_t>(i) * 2, 2);
            nIndex = nShort;
        }
        // Added in 64 bits with sign, as the first vertex may be negative; HoldFan has checked
        // that the result fits.
        pOut[i] = static_cast<uint32_t>(static_cast<int64_t>(nIndex) + nFirstVertex);
    }
    pOut[draw.m_nElementCount] = FAN_RESTART;
    ++m_nHeldFans;
}

// Returns true once the fan is stored. If fans are already held, false tells the caller to flush
// them before changing anything; if none are, false means the draw is issued at once. After
// starting a new group the caller must also set m_FirstHeldFan.
bool CGLDevice9::HoldFan(const SDrawCall& draw, const SArrayKey& key, bool bProgram)
{
    const CGLBufferObject* pBuffer =
        draw.m_pVertexBuffer ? static_cast<const CGLBufferObject*>(draw.m_pVertexBuffer->GetBackend())
                             : nullptr;
    // Only fans read from OpenGL buffers: user and system memory may be written again before
    // the fans are drawn, without a call that would draw them first.
    if (draw.m_Type != D3DPT_TRIANGLEFAN || !pBuffer || draw.m_bPretransformed ||
        (draw.m_bIndexed && (!draw.m_pIndexBuffer || !draw.m_pIndexBuffer->GetBackend())))
    {
        return false;
    }
    // Without base-vertex draws the array offset already includes the first vertex, so adding it
    // here would count it twice.
    const int32_t nFirstVertex = m_bBaseVertex ? draw.m_nFirstVertex : 0;
    // Every vertex number must be a valid unsigned index other than the restart index.
    const int64_t nLow = static_cast<int64_t>(draw.m_bIndexed ? draw.m_nMinIndex : 0) + nFirstVertex;
    const int64_t nHigh =
        static_cast<int64_t>(draw.m_bIndexed ? draw.m_nMaxIndex : draw.m_nElementCount - 1) + nFirstVertex;
    if (nLow < 0 || nHigh >= static_cast<int64_t>(FAN_RESTART))
    {
        return false;
    }
    if (m_nHeldFans != 0)
    {
        if (!CanJoinFan(key, bProgram))
        {
            return false;
        }
        AddHeldFan(draw, nFirstVertex);
        return true;
    }
    // A negative value means not asked yet. Primitive restart is part of OpenGL from 3.1, which
    // epoxy reports as 31, and the answer is kept for later draws.
    if (m_nFanRestart < 0)
    {
        m_nFanRestart = epoxy_gl_version() >= 31 ? 1 : 0;
    }
    if (m_nFanRestart == 0)
    {
        return false;
    }
    m_anHeldFanIndices.clear();
    AddHeldFan(draw, nFirstVertex);
    return true;
}

// Draws the held fans and leaves none held. At least one must be held on entry, because the index
// count below would wrap on an empty list.
void CGLDevice9::FlushFans()
{
    const uint32_t nFans = m_nHeldFans;
    m_nHeldFans = 0;
    if (nFans == 1)
    {
        // A fan on its own is drawn as it came, from its own index buffer.
        IssueDraw(m_FirstHeldFan);
        return;
    }
    // The last fan's restart index is left off.
    const size_t nIndices = m_anHeldFanIndices.size() - 1;
    const size_t nAt = StreamData(m_FanIndexStream, GL_ELEMENT_ARRAY_BUFFER, m_anHeldFanIndices.data(),
                                  nIndices * sizeof(uint32_t));
    // StreamData has changed the index binding behind the cache, so the new name is recorded for
    // BindIndices.
    m_nBoundIndexBuffer = m_FanIndexStream.m_nName;
    glEnable(GL_PRIMITIVE_RESTART);
    glPrimitiveRestartIndex(FAN_RESTART);
    glDrawElements(GL_TRIANGLE_FAN, static_cast<GLsizei>(nIndices), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(nAt));
    // Restart is on for this draw only, so an index equal to FAN_RESTART keeps its ordinary
    // meaning elsewhere.
    glDisable(GL_PRIMITIVE_RESTART);
}

// Copies data into a buffer that is filled from front to back and then reused from the start. It
// returns the byte offset of the copy and leaves the buffer bound to nTarget.
size_t CGLDevice9::StreamData(SStreamBuffer& stream, uint32_t nTarget, const void* pData, size_t nBytes)
{
    constexpr size_t ALIGNMENT = 256;
    constexpr size_t FIRST_CAPACITY = 256 * 1024;
    if (stream.m_nName == 0)
    {
        GLuint nName = 0;
        glGenBuffers(1, &nName);
        stream.m_nName = nName;
    }
    glBindBuffer(nTarget, stream.m_nName);
    // Rounded up to whole blocks of 256, so 300 bytes take 512 and each later offset stays
    // aligned.
    const size_t nSpan = (nBytes + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
    if (nSpan > stream.m_nCapacity)
    {
        // Capacity at least doubles: at 256 KiB, a request of 300 KiB gives 512 KiB. glBufferData
        // replaces the storage, so writing starts again at 0, and draws already issued keep the
        // old contents.
        stream.m_nCapacity = std::max({nSpan, stream.m_nCapacity * 2, FIRST_CAPACITY});
        glBufferData(nTarget, static_cast<GLsizeiptr>(stream.m_nCapacity), nullptr, GL_STREAM_DRAW);
        stream.m_nOffset = 0;
    }
    else if (stream.m_nOffset + nSpan > stream.m_nCapacity)
    {
        // Old data may be overwritten from here on. OpenGL carries out its calls in order, so
        // draws issued earlier still read the bytes they were given.
        stream.m_nOffset = 0;
    }
    const size_t nAt = stream.m_nOffset;
    glBufferSubData(nTarget, static_cast<GLintptr>(nAt), static_cast<GLsizeiptr>(nBytes), pData);
    stream.m_nOffset += nSpan;
    return nAt;
}

void CGLDevice9::DeleteStreamBuffer(SStreamBuffer& stream)
{
    GLuint nName = stream.m_nName;
    if (nName != 0)
    {
        glDeleteBuffers(1, &nName);
        // The caches may still hold this name, and OpenGL can hand it out again for another
        // buffer.
        ForgetBuffer(nName);
    }
    // Back to name 0 and no capacity, so the next StreamData call creates a fresh buffer.
    stream = SStreamBuffer();
}

// The order matters: upload, try to join the held fans, flush them if that fails, and only then
// touch mode, state or arrays.
void CGLDevice9::OnDraw(const SDrawCall& draw)
{
    if (!MakeContextCurrent())
    {
        return;
    }
    UploadDrawRanges(draw);
    const SVertexLayout layout = GetLayout(*draw.m_pElements);
    // Pre-transformed vertices bypass the vertex program, so they take the fixed-function path
    // even when one is bound.
    const bool bProgram = GetBoundProgram() != nullptr && !layout.m_bPretransformed;
    // Arrays from a buffer start at the stream's offset and the draw names its first vertex,
    // so that draws of several meshes in one buffer keep one array setup. Pre-transformed and
    // user-memory vertices are read from vertex 0 of the draw.
    const CGLBufferObject* pBuffer =
        draw.m_pVertexBuffer ? static_cast<const CGLBufferObject*>(draw.m_pVertexBuffer->GetBackend())
                             : nullptr;
    if (m_nHeldFans != 0)
    {
        // The key is worked out without an OpenGL call, so the held fans' setup is still intact if
        // they have to be flushed.
        const SArrayKey key =
            GetArrayKey(draw, bProgram, pBuffer && !layout.m_bPretransformed ? pBuffer : nullptr);
        if (HoldFan(draw, key, bProgram))
        {
            return;
        }
        // Something changed: the held fans go first, with the state they were held under.
        FlushFans();
    }
    if (bProgram != m_bProgramMode)
    {
        // Fog reads the program's fog coordinate in program mode.
        m_dwDirty |= edFog;
        m_bProgramMode = bProgram;
    }
    ApplyState(layout);
    ApplyProgram();
    const bool bBaseVertex = pBuffer && !layout.m_bPretransformed && m_bBaseVertex;
    SIssuedDraw issued;
    issued.m_Type = draw.m_Type;
    issued.m_bIndexed = draw.m_bIndexed;
    issued.m_nFirstVertex = bBaseVertex ? draw.m_nFirstVertex : 0;
    issued.m_nElementCount = draw.m_nElementCount;
    if (bProgram)
    {
        SetupProgramArrays(draw, pBuffer);
    }
    else
    {
        SetupArrays(draw, layout, pBuffer);
    }
    if (draw.m_bIndexed)
    {
        issued.m_pIndexData = BindIndices(draw);
        issued.m_nIndexSize = draw.m_nIndexSize;
        issued.m_nMinIndex = draw.m_nMinIndex;
        issued.m_nMaxIndex = draw.m_nMaxIndex;
    }
    // No fans are held at this point, so this can only start a new group. It comes after the full
    // setup because CanJoinFan compares later draws with the state and m_ArrayKey left here.
    if (HoldFan(draw, m_ArrayKey, bProgram))
    {
        // Kept so that FlushFans can draw this fan directly if no other joins it.
        m_FirstHeldFan = issued;
        return;
    }
    IssueDraw(issued);
}

} // namespace Platform
