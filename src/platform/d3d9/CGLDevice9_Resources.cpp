/*
 * Gives textures and buffers their OpenGL objects and carries later writes over from the copies in
 * memory. Creation defines the full storage once; after that only contents are replaced. A texture
 * is uploaded as soon as it is unlocked, while a buffer merely notes the written range and
 * UploadPending sends it when a draw needs it. Texture work borrows unit 0 and marks the stages
 * dirty, so that ApplyStages binds the right textures again. Sampler states are set on the texture
 * object itself, which remembers the last set it was given.
 */
#include "platform/d3d9/CD3D9BufferData.h"
#include "platform/d3d9/CD3D9TextureData.h"
#include "platform/d3d9/CGLBufferObject.h"
#include "platform/d3d9/CGLDevice9.h"
#include "platform/d3d9/CGLTextureObject.h"
#include "platform/d3d9/D3D9Formats.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <new>

namespace Platform
{

namespace
{

// Both APIs order cube faces +X, -X, +Y, -Y, +Z, -Z, and OpenGL's face targets are consecutive:
// face 3 is -Y. A 2D texture ignores nFace.
GLenum FaceTarget(const CGLTextureObject& texture, uint32_t nFace)
{
    return texture.m_nTarget == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + nFace : GL_TEXTURE_2D;
}

GLint AddressMode(uint32_t dwAddress)
{
    switch (dwAddress)
    {
    case D3DTADDRESS_WRAP:
        return GL_REPEAT;
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    // Everything else, D3DTADDRESS_CLAMP included, clamps to the edge.
    default:
        break;
    }
    return GL_CLAMP_TO_EDGE;
}

// OpenGL packs both filters into one value: linear min with point mip gives
// GL_LINEAR_MIPMAP_NEAREST. Anisotropic counts as linear here; its degree is set separately in
// ApplySamplerStates.
GLint MinFilter(uint32_t dwMin, uint32_t dwMip)
{
    const bool bLinear = dwMin == D3DTEXF_LINEAR || dwMin == D3DTEXF_ANISOTROPIC;
    switch (dwMip)
    {
    case D3DTEXF_POINT:
        return bLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case D3DTEXF_LINEAR:
    case D3DTEXF_ANISOTROPIC:
        return bLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    // No mip filter: only the base level is sampled.
    default:
        break;
    }
    return bLinear ? GL_LINEAR : GL_NEAREST;
}

} // namespace

void CGLDevice9::CreateDummyTextures()
{
    const uint32_t dwWhite = 0xFFFFFFFFu;
    GLuint anNames[2] = {0, 0};
    glGenTextures(2, anNames);
    m_nWhiteTexture = anNames[0];
    m_nWhiteCube = anNames[1];
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_nWhiteTexture);
    // The default filter expects a full mip chain. Limiting the texture to level 0 makes it
    // complete, which matters because ApplyStages binds it without applying sampler states.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &dwWhite);
    glBindTexture(GL_TEXTURE_CUBE_MAP, m_nWhiteCube);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
    // A cube texture is complete only when its six faces are defined alike.
    for (GLenum nFace = 0; nFace < 6; ++nFace)
    {
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + nFace, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     &dwWhite);
    }
    // The bindings of unit 0 were replaced, so the next draw has to set them again.
    m_dwDirty |= edStages;
}

// Leaves the texture bound on unit 0 for the caller's uploads. Marking the stages dirty is what
// brings the drawing texture back afterwards.
void CGLDevice9::BindForUpload(CGLTextureObject& texture)
{
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(texture.m_nTarget, texture.m_nName);
    m_dwDirty |= edStages | edSamplers;
}

// Replaces contents only: the texture must be bound (BindForUpload) and the level's storage must
// exist from OnCreateTexture. The rectangle is in texels of that level.
void CGLDevice9::UploadLevel(CGLTextureObject& texture, CD3D9TextureData& data, uint32_t nFace,
                             uint32_t nLevel, const RECT& rect)
{
    const GLenum nTarget = FaceTarget(texture, nFace);
    const uint8_t* pBits = data.GetBits(nFace, nLevel);
    if (texture.m_Format.m_bCompressed)
    {
        // Compressed levels go whole: their rows are rows of blocks.
        glCompressedTexSubImage2D(nTarget, static_cast<GLint>(nLevel), 0, 0,
                                  static_cast<GLsizei>(data.GetWidth(nLevel)),
                                  static_cast<GLsizei>(data.GetHeight(nLevel)), texture.m_Format.m_nInternal,
                                  static_cast<GLsizei>(GetLevelBytes(data.GetFormat(), data.GetWidth(nLevel),
                                                                     data.GetHeight(nLevel))),
                                  pBits);
        return;
    }
    SFormatInfo info;
    GetFormatInfo(data.GetFormat(), &info);
    const uint32_t nPitch = data.GetPitch(nLevel);
    // The pitch is in bytes, the row length in pixels: 1024 bytes at 4 per pixel give 256. A
    // rectangle starting at (16, 8) is then read from byte 8 * 1024 + 16 * 4 = 8256, and each row
    // steps over the texels outside it.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(nPitch / info.m_nBytesPerPixel));
    glTexSubImage2D(nTarget, static_cast<GLint>(nLevel), rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, texture.m_Format.m_nFormat, texture.m_Format.m_nType,
                    pBits + static_cast<size_t>(rect.top) * nPitch +
                        static_cast<size_t>(rect.left) * info.m_nBytesPerPixel);
    // Row length is context state; the glTexImage2D calls in OnCreateTexture count on 0, which
    // means rows as long as the image is wide.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

HRESULT CGLDevice9::OnCreateTexture(CD3D9ResourceCore& texture, CD3D9TextureData& data)
{
    // System-memory and scratch textures are never drawn with: memory is all they need.
    if (texture.GetPool() != D3DPOOL_DEFAULT && texture.GetPool() != D3DPOOL_MANAGED)
    {
        // Without a backend object OnTextureUnlocked returns early for these.
        return D3D_OK;
    }
    SGLFormat format;
    if (!MakeCurrent() || !GetGLFormat(data.GetFormat(), &format))
    {
        return D3DERR_NOTAVAILABLE;
    }
    const GLenum nTarget = data.GetFaceCount() == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    CGLTextureObject* pObject = nullptr;
    try
    {
        pObject = new CGLTextureObject(this, nTarget, format, data.GetLevelCount(), data.GetFaceCount());
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    // The resource owns the object from here on, so the error return at the end has nothing to
    // delete.
    texture.SetBackend(std::unique_ptr<CD3D9BackendObject>(pObject));
    while (glGetError() != GL_NO_ERROR)
    {
    }
    BindForUpload(*pObject);
    glTexParameteri(nTarget, GL_TEXTURE_BASE_LEVEL, 0);
    // A chain may stop before 1 x 1: with 3 levels the last is 2, and OpenGL does not wait for
    // more.
    glTexParameteri(nTarget, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(data.GetLevelCount() - 1));
    for (uint32_t nFace = 0; nFace < data.GetFaceCount(); ++nFace)
    {
        for (uint32_t nLevel = 0; nLevel < data.GetLevelCount(); ++nLevel)
        {
            const GLsizei nWidth = static_cast<GLsizei>(data.GetWidth(nLevel));
            const GLsizei nHeight = static_cast<GLsizei>(data.GetHeight(nLevel));
            if (format.m_bCompressed)
            {
                glCompressedTexImage2D(FaceTarget(*pObject, nFace), static_cast<GLint>(nLevel),
                                       format.m_nInternal, nWidth, nHeight, 0,
                                       static_cast<GLsizei>(GetLevelBytes(
                                           data.GetFormat(), data.GetWidth(nLevel), data.GetHeight(nLevel))),
                                       data.GetBits(nFace, nLevel));
            }
            else
            {
                glTexImage2D(FaceTarget(*pObject, nFace), static_cast<GLint>(nLevel),
                             static_cast<GLint>(format.m_nInternal), nWidth, nHeight, 0, format.m_nFormat,
                             format.m_nType, data.GetBits(nFace, nLevel));
            }
        }
    }
    // One check covers all faces and levels, since an error stays recorded until it is read.
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

void CGLDevice9::OnTextureUnlocked(CD3D9ResourceCore& texture, CD3D9TextureData& data, uint32_t nFace,
                                   uint32_t nLevel, const RECT& rect)
{
    CGLTextureObject* pObject = static_cast<CGLTextureObject*>(texture.GetBackend());
    if (!pObject || !MakeCurrent())
    {
        return;
    }
    BindForUpload(*pObject);
    UploadLevel(*pObject, data, nFace, nLevel, rect);
}

// The device keeps these states per sampler, whereas here they are parameters of the texture, so
// they are compared with what this texture last received. It must be bound on the active unit.
void CGLDevice9::ApplySamplerStates(CGLTextureObject& texture, uint32_t nSampler)
{
    const uint32_t* ss = m_adwSamplerStates[nSampler];
    if (texture.m_bSamplerKnown && std::equal(ss, ss + D3DSAMP_COUNT, texture.m_adwSampler.begin()))
    {
        return;
    }
    const GLenum nTarget = texture.m_nTarget;
    glTexParameteri(nTarget, GL_TEXTURE_WRAP_S, AddressMode(ss[D3DSAMP_ADDRESSU]));
    glTexParameteri(nTarget, GL_TEXTURE_WRAP_T, AddressMode(ss[D3DSAMP_ADDRESSV]));
    glTexParameteri(nTarget, GL_TEXTURE_WRAP_R, AddressMode(ss[D3DSAMP_ADDRESSW]));
    glTexParameteri(nTarget, GL_TEXTURE_MAG_FILTER,
                    ss[D3DSAMP_MAGFILTER] == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(nTarget, GL_TEXTURE_MIN_FILTER, MinFilter(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER]));
    // The colour is packed as ARGB: 0x80FF0000 becomes red 1, green 0, blue 0, alpha 128/255.
    const D3DCOLOR border = ss[D3DSAMP_BORDERCOLOR];
    const GLfloat afBorder[4] = {((border >> 16) & 0xFF) / 255.0f, ((border >> 8) & 0xFF) / 255.0f,
                                 (border & 0xFF) / 255.0f, (border >> 24) / 255.0f};
    glTexParameterfv(nTarget, GL_TEXTURE_BORDER_COLOR, afBorder);
    // The state array holds integers; this one carries the bit pattern of a float.
    glTexParameterf(nTarget, GL_TEXTURE_LOD_BIAS, AsFloat(ss[D3DSAMP_MIPMAPLODBIAS]));
    // The most detailed level allowed.
    glTexParameteri(nTarget, GL_TEXTURE_BASE_LEVEL,
                    static_cast<GLint>(std::min<uint32_t>(ss[D3DSAMP_MAXMIPLEVEL], texture.m_nLevels - 1)));
    if (m_bAnisotropy)
    {
        const bool bAnisotropic =
            ss[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || ss[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
        // A requested 0 is raised to 1. The value is written even when anisotropy is off, because
        // the texture would otherwise keep the degree from an earlier use.
        const float fMax =
            bAnisotropic
                ? static_cast<float>(std::clamp<uint32_t>(ss[D3DSAMP_MAXANISOTROPY], 1, m_Caps.MaxAnisotropy))
                : 1.0f;
        glTexParameterf(nTarget, GL_TEXTURE_MAX_ANISOTROPY_EXT, fMax);
    }
    std::copy(ss, ss + D3DSAMP_COUNT, texture.m_adwSampler.begin());
    texture.m_bSamplerKnown = true;
}

HRESULT CGLDevice9::OnCreateBuffer(CD3D9ResourceCore& buffer, CD3D9BufferData& data, bool)
{
    // System-memory buffers are drawn straight from memory.
    if (buffer.GetPool() == D3DPOOL_SYSTEMMEM)
    {
        return D3D_OK;
    }
    if (!MakeCurrent())
    {
        return D3DERR_NOTAVAILABLE;
    }
    GLuint nName = 0;
    glGenBuffers(1, &nName);
    CGLBufferObject* pObject = new (std::nothrow) CGLBufferObject(this, nName);
    if (!pObject)
    {
        // The name has no owner yet if the allocation fails.
        glDeleteBuffers(1, &nName);
        return E_OUTOFMEMORY;
    }
    buffer.SetBackend(std::unique_ptr<CD3D9BackendObject>(pObject));
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // Uploads go through the array binding; draws bind what they need themselves.
    glBindBuffer(GL_ARRAY_BUFFER, nName);
    // Fixes the size for good: UploadPending only writes inside this storage.
    glBufferData(GL_ARRAY_BUFFER, data.GetLength(), data.GetBytes(),
                 (buffer.GetUsage() & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    // With a buffer left bound, OpenGL would read a vertex pointer into system memory as an offset
    // into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

void CGLDevice9::OnBufferUnlocked(CD3D9ResourceCore& buffer, CD3D9BufferData& data, uint32_t nOffset,
                                  uint32_t nSize, uint32_t dwFlags)
{
    // The written range goes to OpenGL when a draw first reads it (UploadPending), and only as
    // far as that draw reads: a buffer locked whole every frame and drawn from in part (the
    // terrain's) costs the part. Storage is kept, discard or not: OpenGL orders a write after
    // the draws issued before it, and new storage per lock is what the driver would allocate
    // and fault in afresh each frame. Held fans are drawn first (MakeCurrent), so every draw
    // still to be issued wants the new bytes.
    (void)data;
    (void)dwFlags;
    CGLBufferObject* pObject = static_cast<CGLBufferObject*>(buffer.GetBackend());
    if (!pObject || nSize == 0 || !MakeCurrent())
    {
        return;
    }
    // Begin at or past end means nothing is pending.
    if (pObject->m_nPendingBegin >= pObject->m_nPendingEnd)
    {
        pObject->m_nPendingBegin = nOffset;
        pObject->m_nPendingEnd = nOffset + nSize;
    }
    else
    {
        // Two writes merge into the range that spans both: 0 to 100 and 300 to 350 become 0 to
        // 350. The gap is sent again from the memory copy, which costs time but changes nothing.
        pObject->m_nPendingBegin = std::min(pObject->m_nPendingBegin, nOffset);
        pObject->m_nPendingEnd = std::max(pObject->m_nPendingEnd, nOffset + nSize);
    }
}

// To be called before a draw that reads bytes nBegin up to, not including, nEnd. If these miss the
// pending range nothing is sent and it stays pending.
void CGLDevice9::UploadPending(CD3D9ResourceCore* pBuffer, uint64_t nBegin, uint64_t nEnd)
{
    CGLBufferObject* pObject = pBuffer ? static_cast<CGLBufferObject*>(pBuffer->GetBackend()) : nullptr;
    if (!pObject || pObject->m_nPendingBegin >= pObject->m_nPendingEnd || nEnd <= pObject->m_nPendingBegin ||
        nBegin >= pObject->m_nPendingEnd)
    {
        return;
    }
    // The pending range shrinks from its front, so that it stays one range: what lies between
    // its start and the bytes read goes too (a draw reading from the middle is rare).
    const uint32_t nFrom = pObject->m_nPendingBegin;
    // Capped in 64 bits before narrowing, so an end beyond 32 bits cannot wrap. With 100 to 500
    // pending and a draw reading 200 to 300, bytes 100 to 300 go over and 300 to 500 remain.
    const uint32_t nTo = static_cast<uint32_t>(std::min<uint64_t>(nEnd, pObject->m_nPendingEnd));
    glBindBuffer(GL_ARRAY_BUFFER, pObject->m_nName);
    glBufferSubData(GL_ARRAY_BUFFER, nFrom, nTo - nFrom, pBuffer->GetBufferData()->GetBytes() + nFrom);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // When the whole range went over, begin equals end, which is the empty state OnBufferUnlocked
    // tests for.
    pObject->m_nPendingBegin = nTo;
}

} // namespace Platform
