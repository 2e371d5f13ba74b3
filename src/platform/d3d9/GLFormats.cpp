/*
 * Translates Direct3D 9 formats into OpenGL ones through two switches, one for colour and
 * compressed textures and one for depth-stencil buffers. The colour path also asks the driver
 * about two optional features: lacking one changes the internal format chosen, lacking the other
 * refuses compressed formats.
 */
#include "platform/d3d9/GLFormats.h"

#include <epoxy/gl.h>

namespace Platform
{

namespace
{

bool HasRGB565()
{
    // Asked once and kept for the whole process, so the first call must already have a context
    // current.
    static const bool s_bHas = epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_ES2_compatibility");
    return s_bHas;
}

bool HasS3TC()
{
    static const bool s_bHas = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    return s_bHas;
}

} // namespace

bool GetGLFormat(D3DFORMAT format, SGLFormat* pFormat)
{
    SGLFormat f = {0, 0, 0, false};
    switch (format)
    {
    // Direct3D names channels from the top bit down, while BGRA with a _REV type fills from the
    // lowest bit up, so both mean the same word: 0x80FF0000 is half-transparent red in either.
    case D3DFMT_A8R8G8B8:
        f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
        break;
    // An internal format without alpha drops the X bits, so sampling gives alpha 1 whatever they
    // hold.
    case D3DFMT_X8R8G8B8:
        f = {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
        break;
    case D3DFMT_R8G8B8:
        f = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, false};
        break;
    // The type without _REV puts the first channel in the top bits, hence GL_RGB here and not
    // GL_BGR.
    case D3DFMT_R5G6B5:
        f = {HasRGB565() ? static_cast<uint32_t>(GL_RGB565) : static_cast<uint32_t>(GL_RGB8), GL_RGB,
             GL_UNSIGNED_SHORT_5_6_5, false};
        break;
    case D3DFMT_X1R5G5B5:
        f = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false};
        break;
    case D3DFMT_A1R5G5B5:
        f = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false};
        break;
    case D3DFMT_A4R4G4B4:
        f = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false};
        break;
    case D3DFMT_X4R4G4B4:
        f = {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false};
        break;
    case D3DFMT_A8:
        f = {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, false};
        break;
    case D3DFMT_L8:
        f = {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, false};
        break;
    case D3DFMT_A8L8:
        f = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, false};
        break;
    case D3DFMT_A2R10G10B10:
        f = {GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, false};
        break;
    // Red is the lowest word here, so the order in memory is already RGBA.
    case D3DFMT_A16B16G16R16:
        f = {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, false};
        break;
    case D3DFMT_DXT1:
        f = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true};
        break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
        // Premultiplied alpha is the caller's business: the blocks are the same.
        f = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, true};
        break;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        f = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true};
        break;
    default:
        return false;
    }
    // Tested before the output is written, so *pFormat stays untouched whenever the answer is
    // false; a null pFormat just asks the question.
    if (f.m_bCompressed && !HasS3TC())
    {
        return false;
    }
    if (pFormat)
    {
        *pFormat = f;
    }
    return true;
}

uint32_t GetGLDepthFormat(D3DFORMAT format, bool* pbStencil)
{
    *pbStencil = false;
    switch (format)
    {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
        return GL_DEPTH_COMPONENT16;
    case D3DFMT_D24X8:
        return GL_DEPTH_COMPONENT24;
    case D3DFMT_D32:
        return GL_DEPTH_COMPONENT32;
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X4S4:
        *pbStencil = true;
        return GL_DEPTH24_STENCIL8;
    default:
        break;
    }
    return 0;
}

} // namespace Platform
