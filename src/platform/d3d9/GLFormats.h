#pragma once

// How the device's formats are held and transferred in OpenGL. Internal to the OpenGL device;
// call with a context current.

#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

namespace Platform
{

struct SGLFormat
{
    uint32_t m_nInternal; // internal format of textures and render buffers
    uint32_t m_nFormat;   // pixel transfer format (0 for compressed formats)
    uint32_t m_nType;     // pixel transfer type (0 for compressed formats)
    bool m_bCompressed;
};

// False for a format OpenGL cannot hold here (compressed formats need S3TC).
bool GetGLFormat(D3DFORMAT format, SGLFormat* pFormat);
// Render-buffer format of a depth-stencil format; 0 when unknown. *pbStencil tells whether
// it has a stencil part (formats with fewer stencil bits get eight).
uint32_t GetGLDepthFormat(D3DFORMAT format, bool* pbStencil);

} // namespace Platform
