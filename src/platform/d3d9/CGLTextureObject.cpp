/*
 * Owns an OpenGL texture name and any framebuffers made for its levels. The constructor relies on
 * a context that is already current, while the destructor makes it current itself and deletes
 * nothing if that fails.
 */
#include "platform/d3d9/CGLTextureObject.h"

#include "platform/d3d9/CGLDevice9.h"

#include <epoxy/gl.h>

namespace Platform
{

CGLTextureObject::CGLTextureObject(CGLDevice9* pDevice, uint32_t nTarget, const SGLFormat& format,
                                   uint32_t nLevels, uint32_t nFaces)
    : m_pDevice(pDevice), m_nTarget(nTarget), m_Format(format), m_nLevels(nLevels),
      m_anFramebuffers(static_cast<size_t>(nLevels) * nFaces, 0)
{
    GLuint nName = 0;
    glGenTextures(1, &nName);
    m_nName = nName;
}

CGLTextureObject::~CGLTextureObject()
{
    if (!m_pDevice->MakeCurrent())
    {
        return;
    }
    // A cube map with 6 faces and 3 levels has 18 slots here.
    for (uint32_t nFramebuffer : m_anFramebuffers)
    {
        if (nFramebuffer)
        {
            GLuint nName = nFramebuffer;
            glDeleteFramebuffers(1, &nName);
        }
    }
    GLuint nName = m_nName;
    glDeleteTextures(1, &nName);
}

} // namespace Platform
