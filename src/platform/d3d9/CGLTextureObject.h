#pragma once

// The OpenGL side of a texture: its name, format, the sampler states last given to it and
// the framebuffers made to draw into its levels. Internal to the OpenGL device.

#include "platform/d3d9/CD3D9Resource.h"
#include "platform/d3d9/GLFormats.h"

#include <array>
#include <vector>

namespace Platform
{

class CGLDevice9;

class CGLTextureObject : public CD3D9BackendObject
{
public:
    // Makes the texture name; nTarget is GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP.
    CGLTextureObject(CGLDevice9* pDevice, uint32_t nTarget, const SGLFormat& format, uint32_t nLevels,
                     uint32_t nFaces);
    ~CGLTextureObject() override;

    CGLDevice9* m_pDevice;
    uint32_t m_nName = 0;
    uint32_t m_nTarget;
    SGLFormat m_Format;
    uint32_t m_nLevels;
    std::vector<uint32_t> m_anFramebuffers;     // face-major, 0 until a level is drawn into
    std::array<uint32_t, 16> m_adwSampler = {}; // sampler states last applied
    bool m_bSamplerKnown = false;
};

} // namespace Platform
