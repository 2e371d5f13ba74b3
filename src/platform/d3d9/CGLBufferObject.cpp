/*
 * Deletes the OpenGL buffer name along with its object, provided the device's context can be made
 * current.
 */
#include "platform/d3d9/CGLBufferObject.h"

#include "platform/d3d9/CGLDevice9.h"

#include <epoxy/gl.h>

namespace Platform
{

CGLBufferObject::~CGLBufferObject()
{
    if (m_pDevice->MakeCurrent())
    {
        GLuint nName = m_nName;
        glDeleteBuffers(1, &nName);
        // OpenGL may give a deleted name out again, so the device must not keep it.
        m_pDevice->ForgetBuffer(m_nName);
    }
}

} // namespace Platform
